// Settings record, its built-in defaults and the settings file.
#include "copier/settings.h"

#include "copier/copier.h"
#include "copier/printers.h"
#include "copier/tables.h"

#include "dos/dos.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Loads, checks and saves the fixed-layout settings record, and spreads the chosen job type's
// block into the working copy `cur`. LoadSettings reads the file into a local record, has
// SanitizeLoadedSettings bound it, and only then replaces settingsSaved; when there is no usable
// file it offers to write settingsBuiltIn and leaves settingsSaved alone. SaveSettings goes
// through WriteSettingsFile, which builds a temporary file and copies it over the real one.
// ApplyJobTypeSettings works purely in memory on settingsLive, and nothing here copies between
// settingsSaved and settingsLive.
static_assert(std::endian::native == std::endian::little, "the settings file is little-endian");

// Every offset of the file layout.
static_assert(offsetof(SCANBLOCK, fWidthEqLength) == 8);
static_assert(offsetof(SCANBLOCK, sBrightness) == 12);
static_assert(offsetof(SCANBLOCK, usBitsPerPixel) == 20);
static_assert(offsetof(SETTINGS, usJobType) == 8);
static_assert(offsetof(SETTINGS, szScanner) == 12);
static_assert(offsetof(SETTINGS, fSameScanArea) == 28);
static_assert(offsetof(SETTINGS, usScanAreaAll) == 32);
static_assert(offsetof(SETTINGS, ulReserved1) == 34);
static_assert(offsetof(SETTINGS, cur) == 43);
// Offsets inside a block are added to the block's own start: cur begins at 43 and its scan part
// takes 22 bytes, so fForceLogNote lands at 65. Packing leaves such 4-byte fields on odd offsets,
// and a field added or widened moves everything behind it.
static_assert(offsetof(SETTINGS, cur) + offsetof(CURRENTBLOCK, fForceLogNote) == 65);
static_assert(offsetof(SETTINGS, cur) + offsetof(CURRENTBLOCK, pPrinter) == 73);
static_assert(offsetof(SETTINGS, cur) + offsetof(CURRENTBLOCK, szQueue) == 77);
static_assert(offsetof(SETTINGS, cur) + offsetof(CURRENTBLOCK, szPrinterDesc) == 93);
static_assert(offsetof(SETTINGS, cur) + offsetof(CURRENTBLOCK, fPcl5) == 173);
static_assert(offsetof(SETTINGS, cur) + offsetof(CURRENTBLOCK, fMirror) == 181);
static_assert(offsetof(SETTINGS, usCopies) == 185);
static_assert(offsetof(SETTINGS, fCollate) == 189);
static_assert(offsetof(SETTINGS, fScanOptionB) == 201);
static_assert(offsetof(SETTINGS, copy) == 205);
static_assert(offsetof(SETTINGS, copy) + offsetof(COPYBLOCK, szQueue) == 235);
static_assert(offsetof(SETTINGS, copy) + offsetof(COPYBLOCK, fPcl5) == 251);
static_assert(offsetof(SETTINGS, fax) == 263);
static_assert(offsetof(SETTINGS, fax) + offsetof(FAXBLOCK, szQueue) == 293);
static_assert(offsetof(SETTINGS, fax) + offsetof(FAXBLOCK, fMirror) == 313);
static_assert(offsetof(SETTINGS, file) == 317);
static_assert(offsetof(SETTINGS, file) + offsetof(FILEBLOCK, fPcl5) == 339);
static_assert(offsetof(SETTINGS, user) == 343);
static_assert(offsetof(SETTINGS, user) + offsetof(USERBLOCK, szQueue) == 373);
static_assert(offsetof(SETTINGS, user) + offsetof(USERBLOCK, fPcl5) == 389);
static_assert(offsetof(SETTINGS, view) == 393);
static_assert(offsetof(SETTINGS, view) + offsetof(VIEWBLOCK, szQueue) == 415);
static_assert(offsetof(SETTINGS, view) + offsetof(VIEWBLOCK, abReserved) == 435);
static_assert(offsetof(SETTINGS, szSavePath) == 443);
static_assert(offsetof(SETTINGS, fAppend) == 703);
static_assert(offsetof(SETTINGS, fTwoSidedPrint) == 711);
static_assert(offsetof(SETTINGS, ausPresets) == 715);
static_assert(offsetof(SETTINGS, usReserved3) == 723);
static_assert(offsetof(SETTINGS, usSaveFormat) == 725);
static_assert(offsetof(SETTINGS, usViewerHeight) == 727);
static_assert(offsetof(SETTINGS, usViewerY) == 733);
static_assert(offsetof(SETTINGS, fViewerWidthFromPaper) == 735);
static_assert(offsetof(SETTINGS, usDither) == 739);
static_assert(offsetof(SETTINGS, fPaintWhileLoading) == 741);
static_assert(offsetof(SETTINGS, lMiniX) == 745);
static_assert(offsetof(SETTINGS, usViewMode) == 753);
static_assert(offsetof(SETTINGS, usUserPaperWidth) == 755);
static_assert(offsetof(SETTINGS, szUserPaperName) == 759);
// The 17 bytes of szUserPaperName run from 759 to 775, and the last ULONG at 776 ends the record
// at 780, which is SETTINGS_SIZE.
static_assert(offsetof(SETTINGS, ulReserved4) == 776);

// Resolutions, widths, lengths, W=L, brightness, contrast, image type,
// scan area, bits per pixel.
#define SCANDEFAULTS(res) {res, res, 100, 100, 1, 0, 0, 0, 0, 1}

// The initialisers are positional, so they must keep the order of the struct's fields. Texts
// shorter than their field are filled up with NULs; "User Paper Size " has 16 characters and its
// NUL takes the 17th byte exactly. The eight reserved bytes of the view block are listed singly
// because a string literal would need a ninth for its NUL.
const SETTINGS settingsBuiltIn = {
    1,                      // fFirstRun
    0,                      // fMiniWindow
    JT_AUTOMATIC,           // usJobType
    JT_AUTOMATIC,           // usDefaultJobType
    "HPDEMO  ",             // szScanner
    1,                      // fSameScanArea
    0,                      // usScanAreaAll
    1,                      // ulReserved1
    {0, 0, 0, 0, 0},
    {SCANDEFAULTS(300), 0, 1, 0, ";", "", {0}, 0, 0, 0},  // cur
    1,                      // usCopies
    0,                      // usReserved2
    1,                      // fCollate
    0,                      // fNegativeOther
    0,                      // fMirrorOther
    0,                      // fScanOptionB
    {SCANDEFAULTS(300), 0, 1, ";", 1, 0, 0},          // copy
    {SCANDEFAULTS(200), 0, 1, "FxPrint;", 0, 0},      // fax
    {SCANDEFAULTS(150), 0},                           // file
    {SCANDEFAULTS(300), 0, 1, ";", 0},                // user
    {SCANDEFAULTS(300), ";", 0, {'P', 'C', 'L', '5', ' ', ' ', ' ', ' '}},  // view
    "C:\\",                 // szSavePath
    0,                      // fAppend
    0,                      // fTwoSidedScan
    0,                      // fTwoSidedPrint
    {80, 90, 110, 120},     // ausPresets
    1,                      // usReserved3
    0,                      // usSaveFormat
    460,                    // usViewerHeight
    330,                    // usViewerWidth
    200,                    // usViewerX
    10,                     // usViewerY
    1,                      // fViewerWidthFromPaper
    0,                      // usDither
    1,                      // fPaintWhileLoading
    4,                      // lMiniX
    36,                     // lMiniY
    1,                      // usViewMode
    1000,                   // usUserPaperWidth
    1500,                   // usUserPaperLength
    "User Paper Size ",     // szUserPaperName
    1,                      // ulReserved4
};

// LoadSettings changes this only after a complete read. SaveSettings writes whatever record it is
// given and does not update this one.
SETTINGS settingsSaved;
// ApplyJobTypeSettings takes both its job type and its source blocks from this record, and writes
// the result into its `cur`.
SETTINGS settingsLive;
BOOL fSettingsFileKept;

#define SETTINGS_TEMP "Quillmar.IN$"

// A text that has its NUL somewhere in its field is kept byte for byte.
template <size_t N>
static void Terminate(CHAR (&sz)[N])
{
    // N is deduced from the array, so the call works only on a real array field, not on a pointer.
    // A 16-byte queue name without a NUL loses its last character, sz[15], to the terminator.
    if (!memchr(sz, '\0', N))
        sz[N - 1] = '\0';
}

static USHORT KeepRow(USHORT usRow, USHORT cRows)
{
    // Valid rows are 0 to cRows - 1: with five rows, 4 stays and 5 becomes 0. Row 0 must therefore
    // be an acceptable choice in each table checked this way.
    return usRow < cRows ? usRow : 0;
}

static void SanitizeScanBlock(SCANBLOCK *pScan)
{
    pScan->usImageType = KeepRow(pScan->usImageType, CIMAGETYPES);
    pScan->usScanArea = KeepRow(pScan->usScanArea, CPAPERSIZES);
}

// Works in place and can be repeated without further change. It has to run before any text of a
// loaded record is read as a string; a new CHAR field or table row number in SETTINGS needs its
// own line here.
void SanitizeLoadedSettings(SETTINGS *pSettings)
{
    // A text without its NUL or a row beyond its table would lead later code
    // past a field or a table; everything else is kept as the file has it.
    Terminate(pSettings->szScanner);
    Terminate(pSettings->cur.szQueue);
    Terminate(pSettings->cur.szPrinterDesc);
    Terminate(pSettings->copy.szQueue);
    Terminate(pSettings->fax.szQueue);
    Terminate(pSettings->user.szQueue);
    Terminate(pSettings->view.szQueue);
    Terminate(pSettings->szSavePath);
    Terminate(pSettings->szUserPaperName);

    SanitizeScanBlock(&pSettings->cur.scan);
    SanitizeScanBlock(&pSettings->copy.scan);
    SanitizeScanBlock(&pSettings->fax.scan);
    SanitizeScanBlock(&pSettings->file.scan);
    SanitizeScanBlock(&pSettings->user.scan);
    SanitizeScanBlock(&pSettings->view.scan);
    // The common scan area indexes the same paper table as the scan area of each block, so it has
    // the same limit.
    pSettings->usScanAreaAll = KeepRow(pSettings->usScanAreaAll, CPAPERSIZES);
    pSettings->usSaveFormat = KeepRow(pSettings->usSaveFormat, CSAVEFORMATS);

    // The job types are consecutive, 461 to 466, so two comparisons cover them: 0 or 467 falls
    // back to JT_AUTOMATIC. A type added after JT_VIEW would be reset here unless the upper bound
    // moves too.
    if (pSettings->usJobType < JT_AUTOMATIC || pSettings->usJobType > JT_VIEW)
        pSettings->usJobType = JT_AUTOMATIC;
    if (pSettings->usDefaultJobType < JT_AUTOMATIC || pSettings->usDefaultJobType > JT_VIEW)
        pSettings->usDefaultJobType = JT_AUTOMATIC;

    // The four bytes of the printer reference mean nothing once read back.
    pSettings->cur.pPrinter = PRN_NONE;
}

// The format must hold exactly one %s, which receives the settings file name. The user's answer is
// dropped, so this suits notices but not questions.
static void ShowSettingsBox(HWND hwndOwner, PCSZ pszFormat, PCSZ pszTitle, ULONG flStyle)
{
    CHAR szText[160];
    snprintf(szText, sizeof(szText), pszFormat, SETTINGS_FILE);
    WinMessageBox(HWND_DESKTOP, hwndOwner, szText, pszTitle, 0, flStyle);
}

static ULONG AskCreateSettingsFile(HWND hwndOwner)
{
    CHAR szText[160];
    snprintf(szText, sizeof(szText), "Couldn't open %s file.  Create new one?", SETTINGS_FILE);
    return WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "INI FILE PROBLEM", 0,
                              MB_YESNO | MB_WARNING);
}

// Returns 1 only when settingsSaved now holds the file's contents. Every other path returns 0,
// even after a new default file was written, so 0 means that no settings were loaded, not that an
// error occurred.
int LoadSettings(HWND hwndOwner)
{
    // Cleared first, so that a No given in an earlier call does not outlive a later successful
    // load.
    fSettingsFileKept = FALSE;
    FILE *pf = fopen(SETTINGS_FILE, "rb");
    if (pf) {
        // Reading into a local record keeps a partial read from overwriting part of settingsSaved.
        SETTINGS settingsRead;
        // With an item size of 1 the result is a byte count, which is the only sign of an older
        // layout: 780 passes, 779 leads to the question below.
        size_t cbRead = fread(&settingsRead, 1, sizeof(settingsRead), pf);
        // Closed before the question, since a Yes makes SaveSettings replace this very file.
        fclose(pf);
        if (cbRead == sizeof(SETTINGS)) {
            SanitizeLoadedSettings(&settingsRead);
            settingsSaved = settingsRead;
            return 1;
        }
        // A short file is an older layout: none of its bytes is used.
        if (WinMessageBox(HWND_DESKTOP, hwndOwner,
                          "Version change detected.  OK to change settings to new defaults?",
                          "Quillmar/2 Default Settings", 0,
                          MB_YESNO | MB_ICONQUESTION) == MBID_YES) {
            // SaveSettings reports its own failure, so only success needs a message here.
            if (SaveSettings(hwndOwner, &settingsBuiltIn))
                ShowSettingsBox(hwndOwner, "New default settings saved to %s file.",
                                "Quillmar/2 Default Settings", MB_OK | MB_INFORMATION);
        } else {
            fSettingsFileKept = TRUE;
        }
        return 0;
    }

    // Any failure to open the file for reading ends up here, not just a missing file.
    if (AskCreateSettingsFile(hwndOwner) != MBID_YES) {
        fSettingsFileKept = TRUE;
        return 0;
    }
    pf = fopen(SETTINGS_FILE, "wb");
    if (!pf) {
        // Both buttons have the same effect, as the answer is not looked at and the function
        // returns 0 either way.
        ShowSettingsBox(hwndOwner, "Error creating %s file.  Using defaults.", "FILE ERROR",
                        MB_OKCANCEL | MB_NOICON);
        return 0;
    }
    // The open only tested that the file can be created. It is closed again because the save below
    // writes under the temporary name and copies over this one.
    fclose(pf);
    if (SaveSettings(hwndOwner, &settingsBuiltIn))
        ShowSettingsBox(hwndOwner, "New %s file created using default settings.", "NEW FILE",
                        MB_OK | MB_INFORMATION);
    return 0;
}


static BOOL IsDirectory(PCSZ pszPath)
{
    FILESTATUS3 fs;
    // A failed query counts as "not a directory", so a settings file that does not exist yet does
    // not block the copy.
    return DosQueryPathInfo(pszPath, FIL_STANDARD, &fs, sizeof(fs)) == NO_ERROR && (fs.attrFile & FILE_DIRECTORY);
}

// The record is written to a temporary name first and DosCopy puts the
// whole file in place of the old one (or leaves that alone), so a full
// disk or a failed write never leaves a truncated settings file, and a
// settings file reached through a link is replaced where it lies.
static BOOL WriteSettingsFile(const SETTINGS *pSettings)
{
    // Works on a copy because the printer role must be zeroed for the file while the caller's
    // record, possibly the constant settingsBuiltIn, stays as it is.
    SETTINGS settingsOut = *pSettings;
    settingsOut.cur.pPrinter = 0;

    // A temporary file left by a save that was killed goes first; a link
    // in its place is removed, never written through.
    DosDelete(SETTINGS_TEMP);
    // The "x" makes fopen fail if the name still exists. That is why the result of DosDelete can
    // be ignored: an undeletable leftover ends in FALSE.
    FILE *pf = fopen(SETTINGS_TEMP, "wbx");
    if (!pf)
        return FALSE;
    BOOL fOk = fwrite(&settingsOut, sizeof(settingsOut), 1, pf) == 1;
    // The call stands left of && so that it runs even after a failed write. The small record may
    // sit in the stream's buffer, so a full disk can first show up here although fwrite returned
    // 1.
    fOk = (fflush(pf) == 0) && fOk;
    // The stream must be closed on every path, and before DosCopy reads the file by name.
    fOk = (fclose(pf) == 0) && fOk;
    // DosCopy would put the record inside a directory of the settings
    // file's name: that is no save.
    if (fOk)
        fOk = !IsDirectory(SETTINGS_FILE) && DosCopy(SETTINGS_TEMP, SETTINGS_FILE, DCPY_EXISTING) == NO_ERROR;
    // Runs after success and failure alike, so the temporary file does not stay behind as a rule;
    // the next save deletes one that does.
    remove(SETTINGS_TEMP);
    return fOk;
}

// Success is silent and returns 1, so callers add their own message if they want one. A failure
// has already been shown to the user when 0 comes back.
int SaveSettings(HWND hwndOwner, const SETTINGS *pSettings)
{
    if (WriteSettingsFile(pSettings))
        return 1;
    ShowSettingsBox(hwndOwner, "Error updating %s file.  Settings changes NOT saved.",
                    "INI FILE PROBLEM", MB_OK | MB_WARNING);
    return 0;
}

static void CopyScanFields(CURRENTBLOCK *pcur, const SCANBLOCK *pScan)
{
    // The depth is saved around the struct assignment, which would overwrite it. With 8 bits in
    // cur and 1 in the job block, cur takes the block's resolution, size and image type but still
    // has 8 bits.
    USHORT usBitsPerPixel = pcur->scan.usBitsPerPixel;
    pcur->scan = *pScan;
    pcur->scan.usBitsPerPixel = usBitsPerPixel;
}

template <size_t N, size_t M>
static void CopyText(CHAR (&szTo)[N], const CHAR (&szFrom)[M])
{
    // The precision M - 1 stops reading inside the source even if it has no NUL, and N limits the
    // writing. Between two 16-byte queue fields at most 15 characters are copied.
    snprintf(szTo, N, "%.*s", (int)(M - 1), szFrom);
}

// The job blocks store no description, so it comes from the role's printer record; without a
// record the text becomes empty.
static void CopyPrinterDesc(CURRENTBLOCK *pcur, ULONG ulRole)
{
    const PRINTERINFO *pprn = PrinterFromRole(ulRole);
    snprintf(pcur->szPrinterDesc, sizeof(pcur->szPrinterDesc), "%s", pprn ? pprn->szDescription : "");
}

// Copies one way, from the job type's block to cur, so edits made only in cur are lost. With the
// built-in values JT_FAX gives 200 dpi, the queue "FxPrint;" and the PRN_FAX role. Each case sets
// every field after the scan part except the reserved bytes, because a skipped one would keep the
// previous job type's value.
void ApplyJobTypeSettings(void)
{
    SETTINGS *ps = &settingsLive;
    CURRENTBLOCK *pcur = &ps->cur;

    switch (ps->usJobType) {
    case JT_COPY:
        CopyScanFields(pcur, &ps->copy.scan);
        pcur->pPrinter = PRN_COPY;
        CopyText(pcur->szQueue, ps->copy.szQueue);
        CopyPrinterDesc(pcur, PRN_COPY);
        pcur->fPcl5 = ps->copy.fPcl5;
        pcur->fForceLogNote = ps->copy.fForceLogNote;
        pcur->fPostToLog = ps->copy.fPostToLog;
        pcur->fNegative = ps->copy.fNegative;
        pcur->fMirror = ps->copy.fMirror;
        break;
    case JT_FAX:
        CopyScanFields(pcur, &ps->fax.scan);
        pcur->pPrinter = PRN_FAX;
        CopyText(pcur->szQueue, ps->fax.szQueue);
        CopyPrinterDesc(pcur, PRN_FAX);
        // FAXBLOCK has no such field, so the mode is switched off explicitly.
        pcur->fPcl5 = 0;
        pcur->fForceLogNote = ps->fax.fForceLogNote;
        pcur->fPostToLog = ps->fax.fPostToLog;
        pcur->fNegative = ps->fax.fNegative;
        pcur->fMirror = ps->fax.fMirror;
        break;
    case JT_FILE:
        CopyScanFields(pcur, &ps->file.scan);
        // A file job has no queue of its own: the role is that of the copy printer, but queue name
        // and description are blanked.
        pcur->pPrinter = PRN_COPY;
        pcur->szQueue[0] = '\0';
        pcur->szPrinterDesc[0] = '\0';
        pcur->fPcl5 = ps->file.fPcl5;
        pcur->fForceLogNote = 0;
        pcur->fPostToLog = 0;
        // File, user and view blocks carry no negative or mirror flags and share the record-wide
        // pair. Changing it for one of these job types changes it for all three.
        pcur->fNegative = ps->fNegativeOther;
        pcur->fMirror = ps->fMirrorOther;
        break;
    case JT_USER:
        CopyScanFields(pcur, &ps->user.scan);
        pcur->pPrinter = PRN_USER;
        CopyText(pcur->szQueue, ps->user.szQueue);
        CopyPrinterDesc(pcur, PRN_USER);
        pcur->fPcl5 = ps->user.fPcl5;
        pcur->fForceLogNote = ps->user.fForceLogNote;
        pcur->fPostToLog = ps->user.fPostToLog;
        pcur->fNegative = ps->fNegativeOther;
        pcur->fMirror = ps->fMirrorOther;
        break;
    case JT_VIEW:
        CopyScanFields(pcur, &ps->view.scan);
        pcur->pPrinter = PRN_VIEW;
        CopyText(pcur->szQueue, ps->view.szQueue);
        CopyPrinterDesc(pcur, PRN_VIEW);
        pcur->fPcl5 = ps->view.fPcl5;
        // VIEWBLOCK has no log flags, so both are cleared as for file jobs.
        pcur->fForceLogNote = 0;
        pcur->fPostToLog = 0;
        pcur->fNegative = ps->fNegativeOther;
        pcur->fMirror = ps->fMirrorOther;
        break;
    // JT_AUTOMATIC also ends here and leaves cur as the last job type or load set it.
    default:
        break;
    }
}

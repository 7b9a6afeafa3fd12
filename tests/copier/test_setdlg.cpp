// The settings dialogs: job types (106..112), General (109) and Viewer (97),
// driven by their messages over the loaded main dialog.
#include "dlg_fixture.h"
#include "main_fixture.h"

#include "copier/gensetdlg.h"
#include "copier/jobsetdlg.h"
#include "copier/panel.h"
#include "copier/printers.h"
#include "copier/saveformat.h"
#include "copier/tables.h"
#include "dos/dos_test.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace {

// Builds the path a dialog picture is written to. QM_TEST_OUT picks the folder, with /tmp when it
// is unset, and the folder is created first because the caller only gets back a file path to write
// to.
std::string OutPng(const std::string &name)
{
    const char *out = getenv("QM_TEST_OUT");
    std::string base = out ? out : "/tmp";
    std::filesystem::create_directories(base);
    return base + "/" + name;
}

// Ties a job type to the dialog that edits it and to that dialog's table of control ids. Checks
// shared by the five dialogs look their controls up through pids, so one test body can drive them
// all.
struct JobDlgCase {
    const char *name;
    USHORT usJobType;
    ULONG idDlg;
    PFNWP pfn;
    const JOBSETDLGIDS *pids;
};
const JobDlgCase aJobDlgs[] = {
    {"Copy", JT_COPY, DLG_COPYSETTINGS, CopyingSettingsDlgProc, &idsCopySettings},
    {"Fax", JT_FAX, DLG_FAXSETTINGS, FaxSettingsDlgProc, &idsFaxSettings},
    {"File", JT_FILE, DLG_FILESETTINGS, FileSettingsDlgProc, &idsFileSettings},
    {"User", JT_USER, DLG_USERSETTINGS, UserSettingsDlgProc, &idsUserSettings},
    {"View", JT_VIEW, DLG_VIEWSETTINGS, ViewSettingsDlgProc, &idsViewSettings},
};

// Returns a reference into the record passed in, so a test can set values through it before a
// dialog opens and read the stored ones afterwards. A job type without a case of its own, such as
// JT_AUTOMATIC, ends at the View block.
SCANBLOCK &ScanOf(SETTINGS &s, USHORT usJobType)
{
    switch (usJobType) {
    case JT_COPY: return s.copy.scan;
    case JT_FAX: return s.fax.scan;
    case JT_FILE: return s.file.scan;
    case JT_USER: return s.user.scan;
    default: return s.view.scan;
    }
}

// Holds at most one settings dialog at a time in hwndDlg. Open loads it without running a modal
// loop, the test then works its controls directly, and Close runs the loop just long enough to
// collect the result. Tests that need the dialog gone without a command simply open the next one
// or end.
class SetDlgTest : public MainDlgTest {
protected:
    void TearDown() override
    {
        // The dialog is owned by the main dialog, so it is destroyed before the base class takes
        // down its own windows. This also covers a test that stopped at a failed assertion with
        // its dialog still open.
        if (hwndDlg)
            WinDestroyWindow(hwndDlg);
        hwndDlg = NULLHANDLE;
        MainDlgTest::TearDown();
    }
    void Open(PFNWP pfn, ULONG idDlg)
    {
        // A dialog left over from an earlier Open is destroyed without any command, so it neither
        // stores nor cancels anything.
        if (hwndDlg)
            WinDestroyWindow(hwndDlg);
        // The last argument reaches the dialog procedure with WM_INITDLG, so the dialog is given
        // the live record. Values a test wants to see in the controls must therefore be in
        // settingsLive before this call.
        hwndDlg = WinLoadDlg(HWND_DESKTOP, hwndMain, pfn, NULLHANDLE, idDlg, &settingsLive);
        ASSERT_TRUE(hwndDlg);
        PmPumpMessages();
    }
    // A command that ends the dialog: the result of its modal run.
    ULONG Close(USHORT usCmd)
    {
        // The command is posted, not sent, so that it is still waiting in the queue when
        // WinProcessDlg starts its loop. That call then returns the result the dialog was
        // dismissed with. It does not destroy the window, so that is done here and the handle is
        // cleared for TearDown.
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(usCmd), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        ULONG ul = WinProcessDlg(hwndDlg);
        WinDestroyWindow(hwndDlg);
        hwndDlg = NULLHANDLE;
        return ul;
    }
    // For commands that leave the dialog open, such as reset. The message is sent, so its handler
    // has finished on return, and the pump then delivers whatever the handler posted.
    void Command(USHORT usCmd)
    {
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(usCmd), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        PmPumpMessages();
    }
    // Gives NULLHANDLE when the dialog has no control with this id, which the tests also use to
    // check that a control is absent.
    HWND C(ULONG id) const { return WinWindowFromID(hwndDlg, id); }
    // Reads the rows back from the list box itself, first the count and then each text, so
    // duplicates and wrong order show up. A row longer than 63 characters would be cut to fit the
    // buffer.
    std::vector<std::string> Items(ULONG id) const
    {
        std::vector<std::string> v;
        LONG c = SHORT1FROMMR(WinSendMsg(C(id), LM_QUERYITEMCOUNT, MPVOID, MPVOID));
        for (LONG i = 0; i < c; i++) {
            char sz[64] = "";
            WinSendMsg(C(id), LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof(sz)), MPFROMP(sz));
            v.push_back(sz);
        }
        return v;
    }
    // A missing file reads as no bytes, so comparing before and after also notices a file that
    // appears or vanishes.
    std::string FileBytes() const { return dir.Exists(SETTINGS_FILE) ? dir.Read(SETTINGS_FILE) : ""; }
    SETTINGS FileRecord() const
    {
        SETTINGS s;
        std::string b = FileBytes();
        EXPECT_EQ(b.size(), sizeof(s));
        // The size check above does not stop the test, so the copy is limited to the shorter of
        // the two lengths and cannot run past the bytes read or past the record.
        memcpy(&s, b.data(), std::min(b.size(), sizeof(s)));
        return s;
    }

    HWND hwndDlg = NULLHANDLE;
};

// ---- job-type dialogs ----

TEST_F(SetDlgTest, JobTypeDialogsFillFromTheRecordAndStoreBack)
{
    for (const JobDlgCase &c : aJobDlgs) {
        SCOPED_TRACE(c.name);
        const JOBSETDLGIDS &ids = *c.pids;
        // This is a reference into settingsLive, not a copy: the assignments below are what the
        // dialog will load.
        SCANBLOCK &scan = ScanOf(settingsLive, c.usJobType);
        scan.usXRes = 250;  // no row: shows and stores 300
        scan.usYRes = 150;
        scan.usImageType = 1;
        scan.usWidthPct = 80;
        scan.usLengthPct = 120;
        scan.fWidthEqLength = 0;
        scan.sBrightness = -20;
        scan.sContrast = 30;
        scan.usScanArea = 4;
        // These flags are set on every pass, whichever dialog is opened. Each is then checked only
        // in the dialog whose block it belongs to.
        settingsLive.copy.fNegative = settingsLive.fax.fMirror = 1;
        settingsLive.user.fForceLogNote = 1;
        settingsLive.user.fPcl5 = 1;
        settingsLive.usSaveFormat = 29;
        settingsLive.fAppend = 1;
        // Makes the edited type the current job type. Without this, pressing OK would have no
        // reason to refresh the current block and the panel, which the end of the loop checks.
        settingsLive.usJobType = c.usJobType;
        const std::string file = FileBytes();
        Open(c.pfn, c.idDlg);

        EXPECT_EQ(Items(ids.idXRes), (std::vector<std::string>{" 75", "100", "150", "200", "300", "600"}));
        EXPECT_EQ(Items(ids.idImageType).size(), size_t(CIMAGETYPES));
        EXPECT_EQ(Items(ids.idScanArea).size(), size_t(CPAPERSIZES));
        // Rows count from 0 in the list 75, 100, 150, 200, 300, 600. The stored 250 has no row and
        // appears as 300, which is row 4, while 150 is row 2.
        EXPECT_EQ(Selection(C(ids.idXRes)), 4);
        EXPECT_EQ(Selection(C(ids.idYRes)), 2);
        EXPECT_EQ(Selection(C(ids.idImageType)), 1);
        EXPECT_EQ(Selection(C(ids.idScanArea)), 4);
        EXPECT_EQ(SpinValue(C(ids.idWidthPct)), 80);
        EXPECT_EQ(SpinValue(C(ids.idLengthPct)), 120);
        EXPECT_TRUE(WinIsWindowEnabled(C(ids.idLengthPct)));
        EXPECT_EQ(SpinValue(C(ids.idBrightness)), -20);
        EXPECT_EQ(SpinValue(C(ids.idContrast)), 30);
        if (c.usJobType == JT_COPY)
            EXPECT_TRUE(Checked(C(DID_SETNEGATIVE)));
        if (c.usJobType == JT_FAX)
            EXPECT_TRUE(Checked(C(DID_SETMIRROR)));
        if (c.usJobType == JT_USER) {
            EXPECT_TRUE(Checked(C(ids.idForceLogNote)));
            EXPECT_TRUE(Checked(C(ids.idPcl5)));
        }
        if (c.usJobType == JT_FILE) {
            EXPECT_EQ(Selection(C(DID_SAVETYPE)), 29);
            EXPECT_EQ(Items(DID_SAVETYPE).size(), size_t(CSAVEFORMATS));
            EXPECT_TRUE(Checked(C(DID_SAVEAPPEND)));
            EXPECT_EQ(Text(C(DID_SAVEPATH)), "C:\\");
        }
        // Every dialog has exactly its own controls.
        EXPECT_EQ(C(DID_SETNEGATIVE) != NULLHANDLE, c.usJobType == JT_COPY || c.usJobType == JT_FAX);
        // Comparing the two conditions for equality checks both directions at once: the File
        // dialog must lack the printer button and the other four must have it.
        EXPECT_EQ(C(CMD_CHANGEPRINTER) != NULLHANDLE, c.usJobType != JT_FILE);

        PmSelectListItem(C(ids.idImageType), 2);
        PmSelectListItem(C(ids.idScanArea), 3);
        PmTypeIntoSpin(C(ids.idContrast), "-5");
        PmTypeIntoSpin(C(ids.idWidthPct), "999");  // outside the limits: not taken
        // An id of 0 marks a dialog without this check box. One click flips the box, so the User
        // block, set to 1 above, must come back as 0.
        if (ids.idPcl5)
            PmClickButton(C(ids.idPcl5));
        PmPumpMessages();
        EXPECT_EQ(Close(DID_OKTHISJOB), 1u);

        const SCANBLOCK &after = ScanOf(settingsLive, c.usJobType);
        EXPECT_EQ(after.usXRes, 300);
        EXPECT_EQ(after.usYRes, 150);
        EXPECT_EQ(after.usImageType, 2);
        // The test never touches bits per pixel. Choosing image type 2 has to bring the matching
        // depth of 8 into the block by itself.
        EXPECT_EQ(after.usBitsPerPixel, 8);
        EXPECT_EQ(after.usScanArea, 3);
        EXPECT_EQ(after.sContrast, -5);
        EXPECT_EQ(after.usWidthPct, 80);
        if (c.usJobType == JT_COPY)
            EXPECT_EQ(settingsLive.copy.fPcl5, 0u);
        if (c.usJobType == JT_USER)
            EXPECT_EQ(settingsLive.user.fPcl5, 0u);
        // The edited type is current: the current block and the panel follow.
        EXPECT_EQ(settingsLive.cur.scan.usImageType, 2);
        EXPECT_EQ(settingsLive.cur.scan.sContrast, -5);
        EXPECT_EQ(Selection(PanelCtl(DID_IMAGETYPE)), 2);
        // OK for this job changes the record in memory and leaves the settings file as it was
        // before the dialog opened.
        EXPECT_EQ(FileBytes(), file);
    }
}

TEST_F(SetDlgTest, WidthEqualsLengthTiesTheLength)
{
    // The tie is on although the two percentages differ. Opening the dialog must not level them:
    // 110 stays until the width is edited, and typing 70 then carries the length to 70 as well.
    settingsLive.copy.scan.fWidthEqLength = 1;
    settingsLive.copy.scan.usWidthPct = 90;
    settingsLive.copy.scan.usLengthPct = 110;
    Open(CopyingSettingsDlgProc, DLG_COPYSETTINGS);
    const JOBSETDLGIDS &ids = idsCopySettings;
    EXPECT_FALSE(WinIsWindowEnabled(C(ids.idLengthPct)));
    EXPECT_EQ(SpinValue(C(ids.idLengthPct)), 110);  // the stored length is shown
    PmTypeIntoSpin(C(ids.idWidthPct), "70");
    PmPumpMessages();
    EXPECT_EQ(SpinValue(C(ids.idLengthPct)), 70);
    // Unticking the box frees the length field without changing its value, so the width typed
    // next, 60, leaves the length at 70.
    PmClickButton(C(ids.idWidthEqLength));
    PmPumpMessages();
    EXPECT_TRUE(WinIsWindowEnabled(C(ids.idLengthPct)));
    PmTypeIntoSpin(C(ids.idWidthPct), "60");
    PmPumpMessages();
    EXPECT_EQ(SpinValue(C(ids.idLengthPct)), 70);
}

TEST_F(SetDlgTest, OkAllJobsWritesTheFileOnlyAfterYes)
{
    // The No pass runs first and leaves its change in the live record, so the Yes pass starts with
    // image type 2 already there. The file bytes and the saved record are therefore taken afresh
    // in each pass.
    for (ULONG answer : {MBID_NO, MBID_YES}) {
        SCOPED_TRACE(answer);
        // Rules and recorded boxes outlive a pass. Clearing them keeps the earlier No from
        // answering the second question and makes the count of one box belong to this pass alone.
        boxes.rules.clear();
        boxes.shown.clear();
        boxes.Answer("Quillmar/2", answer);
        const std::string before = FileBytes();
        const SETTINGS savedBefore = settingsSaved;
        Open(FaxSettingsDlgProc, DLG_FAXSETTINGS);
        PmSelectListItem(C(idsFaxSettings.idImageType), 2);
        PmPumpMessages();
        // The result is 1 for both answers: No declines the saving, not the edit, so the dialog
        // still ends as accepted and the live record keeps the change.
        EXPECT_EQ(Close(CMD_OKALLJOBS), 1u);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "Change the default settings?");
        EXPECT_EQ(settingsLive.fax.scan.usImageType, 2);
        EXPECT_EQ(settingsLive.fax.scan.usBitsPerPixel, 8);
        if (answer == MBID_NO) {
            EXPECT_EQ(FileBytes(), before);
            EXPECT_EQ(memcmp(&settingsSaved, &savedBefore, sizeof(SETTINGS)), 0);
        } else {
            // Yes saves the whole live record, not just the Fax block, so the saved copy has to
            // match it byte for byte.
            EXPECT_EQ(memcmp(&settingsSaved, &settingsLive, sizeof(SETTINGS)), 0);
            EXPECT_EQ(FileRecord().fax.scan.usImageType, 2);
        }
    }
}

TEST_F(SetDlgTest, ResetLoadsTheBuiltInRecordAndSurvivesCancel)
{
    for (const JobDlgCase &c : aJobDlgs) {
        SCOPED_TRACE(c.name);
        // Moves the live record away from the built-in one in places this dialog does not edit as
        // well. The comparison at the end then shows that reset replaces the complete record.
        settingsLive.usJobType = JT_FAX;
        snprintf(settingsLive.szScanner, sizeof(settingsLive.szScanner), "OTHER");
        ScanOf(settingsLive, c.usJobType).usScanArea = 7;
        Open(c.pfn, c.idDlg);
        // Reset runs twice because it fills the lists again. If a refill added to the old rows
        // instead of replacing them, the counts below would exceed the size of one table.
        Command(CMD_SETRESET);
        Command(CMD_SETRESET);
        EXPECT_EQ(Items(c.pids->idXRes).size(), size_t(CRESOLUTIONS));
        EXPECT_EQ(Items(c.pids->idScanArea).size(), size_t(CPAPERSIZES));
        EXPECT_EQ(Selection(C(c.pids->idScanArea)), 0);
        // Cancel returns 0 but does not bring back the record from before the reset.
        EXPECT_EQ(Close(DID_CANCEL), 0u);
        EXPECT_EQ(memcmp(&settingsLive, &settingsBuiltIn, sizeof(SETTINGS)), 0);
        EXPECT_EQ(settingsLive.usJobType, JT_AUTOMATIC);
    }
}

TEST_F(SetDlgTest, AllJobsScanAreaRule)
{
    // The type is set before the call because ApplyJobTypeSettings reads it to choose the block it
    // loads. File is then the current type for both halves of this test.
    settingsLive.usJobType = JT_FILE;
    ApplyJobTypeSettings();
    settingsLive.fSameScanArea = 0;
    Open(AllJobsSettingsDlgProc, DLG_ALLJOBSETTINGS);
    EXPECT_FALSE(WinIsWindowEnabled(C(DID_ALLSCANAREA)));
    EXPECT_EQ(SpinValue(C(DID_ALLCOPIES)), 1);
    // The preset fields have consecutive ids, so adding 2 addresses the third one.
    EXPECT_EQ(SpinValue(C(DID_ALLPRESET1 + 2)), 110);
    // The list is disabled at this point, yet a row gets selected in it. On OK the check box
    // decides, not the selected row, so the shared scan area must still be 0.
    PmSelectListItem(C(DID_ALLSCANAREA), 2);
    PmClickButton(C(DID_ALLNEGATIVE));
    PmTypeIntoSpin(C(DID_ALLCOPIES), "7");
    PmPumpMessages();
    EXPECT_EQ(Close(DID_OKTHISJOB), 1u);
    // Not "same for all": no scan area changes.
    EXPECT_EQ(settingsLive.usScanAreaAll, 0);
    EXPECT_EQ(settingsLive.fax.scan.usScanArea, 0);
    EXPECT_EQ(settingsLive.usCopies, 7);
    EXPECT_EQ(SpinValue(Ctl(DID_COPIES)), 7);
    EXPECT_EQ(settingsLive.fNegativeOther, 1u);
    EXPECT_EQ(settingsLive.cur.fNegative, 0u);  // reaches the current block only at the next load

    Open(AllJobsSettingsDlgProc, DLG_ALLJOBSETTINGS);
    PmClickButton(C(DID_SAMESCANAREA));
    PmPumpMessages();
    EXPECT_TRUE(WinIsWindowEnabled(C(DID_ALLSCANAREA)));
    PmSelectListItem(C(DID_ALLSCANAREA), 3);
    PmPumpMessages();
    EXPECT_EQ(Close(DID_OKTHISJOB), 1u);
    const SETTINGS &s = settingsLive;
    // With the box ticked, one choice must reach seven places: the shared value, the five job-type
    // blocks and the current block.
    for (USHORT us : {s.usScanAreaAll, s.copy.scan.usScanArea, s.fax.scan.usScanArea, s.file.scan.usScanArea,
                      s.user.scan.usScanArea, s.view.scan.usScanArea, s.cur.scan.usScanArea})
        EXPECT_EQ(us, 3);
    EXPECT_EQ(Selection(PanelCtl(DID_SCANAREA)), 3);
}

TEST_F(SetDlgTest, SavePathOfTheFileDialog)
{
    // C: is mapped to the scratch folder, so C:\SCANS exists there and C:\NOWHERE does not. The
    // path check therefore works on real folders.
    std::filesystem::create_directories(dir.File("SCANS"));
    dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
    boxes.SetDefault(MBID_OK);
    struct {
        const char *typed;
        const char *stored;
        const char *saveDir;
        bool box;
    } cases[] = {
        {"C:\\SCANS\\\\", "C:\\SCANS", "C:\\SCANS\\", false},
        {"C:\\", "C:", "C:\\", false},
        {"", "C:\\", "C:\\", true},
        {"C:\\NOWHERE", "C:\\", "C:\\", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.shown.clear();
        // Puts a different path in the record first, so the expected value can only come from OK.
        // It also shows that the fallback is the current path and not the one stored before.
        snprintf(settingsLive.szSavePath, sizeof(settingsLive.szSavePath), "C:\\OLD");
        Open(FileSettingsDlgProc, DLG_FILESETTINGS);
        PmTypeIntoEntry(C(DID_SAVEPATH), c.typed);
        PmPumpMessages();
        EXPECT_EQ(Close(DID_OKTHISJOB), 1u);
        EXPECT_STREQ(settingsLive.szSavePath, c.stored);
        EXPECT_STREQ(szSaveDir, c.saveDir);
        ASSERT_EQ(boxes.Shown().size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes.Shown()[0].title, "INVALID FILE PATH");
            EXPECT_EQ(boxes.Shown()[0].text, "Will use current path instead - C:\\");
        }
    }
    // The map still points at this test's scratch folder, so it is dropped before other tests use
    // the drives.
    dos::test::ResetDriveState();
}

// ---- General Settings ----

TEST_F(SetDlgTest, GeneralPaperUnitsKeepInStep)
{
    Open(GeneralSettingsDlgProc, DLG_GENERALSETTINGS);
    // The spin fields show whole units with the fraction cut off, while the two texts keep it. At
    // 300 pixels per inch a width of 1000 pixels is 3.333 inches or 8.47 cm, shown as 3 and 8.
    EXPECT_EQ(SpinValue(C(DID_PAPERINCHESW)), 3);
    EXPECT_EQ(SpinValue(C(DID_PAPERINCHESL)), 5);
    EXPECT_EQ(SpinValue(C(DID_PAPERCMW)), 8);
    EXPECT_EQ(SpinValue(C(DID_PAPERCML)), 12);
    EXPECT_EQ(Text(C(DID_PAPERINCHTEXT)), " 3.333x 5.000\"");
    EXPECT_EQ(Text(C(DID_PAPERCMTEXT)), " 8.47x12.70 cm");
    EXPECT_TRUE(Checked(C(JT_COPY)));  // the default job type
    EXPECT_TRUE(Checked(C(DID_OPENBIG)));
    EXPECT_EQ(Text(C(DID_SCANNERNAME)), "HPDEMO  ");

    // Each row types into one field and expects the other units to follow. Typing 9 cm gives 9 /
    // 2.54 * 300 = 1062 pixels and 3 inches. The cm field must stay at 9, although 1062 pixels
    // converted back would be cut to 8.
    struct {
        ULONG id;
        const char *typed;
        ULONG idPixels, idInches, idCm;
        LONG lPixels, lInches, lCm;
    } cases[] = {
        {DID_PAPERCMW, "9", DID_PAPERPIXELSW, DID_PAPERINCHESW, DID_PAPERCMW, 1062, 3, 9},
        {DID_PAPERINCHESL, "14", DID_PAPERPIXELSL, DID_PAPERINCHESL, DID_PAPERCML, 4200, 14, 35},
        {DID_PAPERINCHESW, "8", DID_PAPERPIXELSW, DID_PAPERINCHESW, DID_PAPERCMW, 2400, 8, 20},
        {DID_PAPERPIXELSW, "1000", DID_PAPERPIXELSW, DID_PAPERINCHESW, DID_PAPERCMW, 1000, 3, 8},
    };
    // The rows share one open dialog and build on each other. The length of 4200 pixels from the
    // second row is still there at the end, next to the width of 1000 from the last, which gives
    // the final text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        PmTypeIntoSpin(C(c.id), c.typed);
        PmPumpMessages();
        EXPECT_EQ(SpinValue(C(c.idPixels)), c.lPixels);
        EXPECT_EQ(SpinValue(C(c.idInches)), c.lInches);
        EXPECT_EQ(SpinValue(C(c.idCm)), c.lCm);
    }
    EXPECT_EQ(Text(C(DID_PAPERINCHTEXT)), " 3.333x14.000\"");
}

TEST_F(SetDlgTest, GeneralOkThisJobAndOkAllJobs)
{
    Open(GeneralSettingsDlgProc, DLG_GENERALSETTINGS);
    PmClickButton(C(JT_FAX));
    // Both names are 20 characters long, more than their fields hold. The paper name is kept to 16
    // characters and the scanner name to 15, each followed by its NUL.
    PmTypeIntoEntry(C(DID_PAPERNAME), "Twenty characters!!!");
    PmTypeIntoEntry(C(DID_SCANNERNAME), "ABCDEFGHIJKLMNOPQRST");
    PmClickButton(C(DID_OPENMINI));
    PmPumpMessages();
    EXPECT_EQ(Close(DID_OKTHISJOB), 1u);
    // OK for this job switches the current type but leaves the default type alone. Only the
    // confirmed OK for all jobs further down sets both to Fax.
    EXPECT_EQ(settingsLive.usJobType, JT_FAX);
    EXPECT_EQ(settingsLive.usDefaultJobType, JT_COPY);
    EXPECT_STREQ(settingsLive.szUserPaperName, "Twenty character");
    EXPECT_STREQ(settingsLive.szScanner, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(settingsLive.fMiniWindow, 1u);
    // The main dialog took Fax as if its radio button had been chosen.
    EXPECT_TRUE(Checked(Ctl(JT_FAX)));
    EXPECT_TRUE(WinIsWindowVisible(hwndPanel));
    EXPECT_EQ(settingsLive.cur.scan.usXRes, 200);
    // The panel's scan-area list was filled before the name changed, so its user paper row has to
    // be renewed, and renewing it must not move the selection from row 0.
    char sz[32] = "";
    WinSendMsg(PanelCtl(DID_SCANAREA), LM_QUERYITEMTEXT, MPFROM2SHORT(PAPER_USER, sizeof(sz)), MPFROMP(sz));
    EXPECT_STREQ(sz, "Twenty character");
    EXPECT_EQ(MainDlgTest::Selection(PanelCtl(DID_SCANAREA)), 0);

    // Opened again, it shows the default job type; the new paper name is in
    // every scan-area list filled afterwards.
    Open(GeneralSettingsDlgProc, DLG_GENERALSETTINGS);
    EXPECT_TRUE(Checked(C(JT_COPY)));
    EXPECT_FALSE(Checked(C(JT_FAX)));
    PmClickButton(C(JT_FAX));
    boxes.Answer("Quillmar/2", MBID_YES);
    EXPECT_EQ(Close(CMD_OKALLJOBS), 1u);
    EXPECT_EQ(FileRecord().usJobType, JT_FAX);
    EXPECT_EQ(FileRecord().usDefaultJobType, JT_FAX);

    Open(CopyingSettingsDlgProc, DLG_COPYSETTINGS);
    EXPECT_EQ(Items(idsCopySettings.idScanArea)[PAPER_USER], "Twenty character");

    // Reset then cancel: the built-in record stays.
    Open(GeneralSettingsDlgProc, DLG_GENERALSETTINGS);
    Command(CMD_SETRESET);
    EXPECT_TRUE(Checked(C(JT_AUTOMATIC)));
    EXPECT_EQ(Text(C(DID_PAPERNAME)), "User Paper Size ");
    EXPECT_EQ(Close(DID_CANCEL), 0u);
    EXPECT_EQ(memcmp(&settingsLive, &settingsBuiltIn, sizeof(SETTINGS)), 0);
}

// ---- Viewer Settings ----

// The first start: the welcome box has cleared the first-run flag.
class FirstStartSetDlgTest : public SetDlgTest {
protected:
    // The base class makes its edits first, so nothing it does can undo the flag set here.
    void EditSettings(SETTINGS &s) override
    {
        SetDlgTest::EditSettings(s);
        s.fFirstRun = 1;
    }
};

TEST_F(FirstStartSetDlgTest, ResetAndOkAllJobsKeepTheWelcomeShown)
{
    EXPECT_EQ(boxes.Titles(), (std::vector<std::string>{"Welcome to Quillmar/2!"}));
    EXPECT_EQ(FileRecord().fFirstRun, 0u);
    // The built-in record has the first-run flag set to 1. Reset must carry over the cleared flag,
    // or the OK for all jobs below would write the 1 back to the file.
    PmClickButton(Ctl(CMD_RESET));
    PmPumpMessages();
    EXPECT_EQ(settingsLive.fFirstRun, 0u);
    boxes.Answer("Quillmar/2", MBID_YES);
    Open(CopyingSettingsDlgProc, DLG_COPYSETTINGS);
    EXPECT_EQ(Close(CMD_OKALLJOBS), 1u);
    EXPECT_EQ(boxes.Shown().back().text, "Change the default settings?");
    EXPECT_EQ(FileRecord().fFirstRun, 0u) << "the next start would welcome again";
}

TEST_F(SetDlgTest, ViewerFrameWidthFollowsThePaper)
{
    settingsLive.cur.scan.usScanArea = 0;  // US Letter
    settingsLive.usViewerWidth = 500;
    settingsLive.usDither = 2;
    Open(ViewerSettingsDlgProc, DLG_VIEWERSETTINGS);
    EXPECT_EQ(SpinValue(C(DID_VIEWERWIDTH)), 500);  // the stored width until a notification
    EXPECT_FALSE(WinIsWindowEnabled(C(DID_VIEWERWIDTH)));
    // The radio buttons of a group have consecutive ids, so the first id plus the stored value
    // names the button that should be on.
    EXPECT_TRUE(Checked(C(DID_DITHERNONE + 2)));
    EXPECT_TRUE(Checked(C(DID_VIEWMODENORMAL + 1)));
    // One step up and one step down leave the height at 460 but make the spin button send its
    // notifications, which is what moves the width from the stored 500 to 330.
    PmTypeIntoSpin(C(DID_VIEWERHEIGHT), "460");
    PmSpinArrow(C(DID_VIEWERHEIGHT), 1);
    PmSpinArrow(C(DID_VIEWERHEIGHT), -1);
    PmPumpMessages();
    EXPECT_EQ(SpinValue(C(DID_VIEWERWIDTH)), 330);
    PmClickButton(C(DID_WIDTHFROMPAPER));
    PmPumpMessages();
    EXPECT_TRUE(WinIsWindowEnabled(C(DID_VIEWERWIDTH)));
    EXPECT_EQ(SpinValue(C(DID_VIEWERWIDTH)), 330);

    // Default then Cancel: nothing stored.
    PmClickButton(C(DID_PAINTWHILELOADING));
    PmPumpMessages();
    const SETTINGS before = settingsLive;
    Command(DID_VIEWERDEFAULT);
    EXPECT_TRUE(Checked(C(DID_DITHERNONE)));
    EXPECT_TRUE(Checked(C(DID_WIDTHFROMPAPER)));
    EXPECT_FALSE(Checked(C(DID_PAINTWHILELOADING)));  // keeps its state
    EXPECT_FALSE(WinIsWindowEnabled(C(DID_VIEWERWIDTH)));
    EXPECT_EQ(Close(DID_CANCEL), 0u);
    EXPECT_EQ(memcmp(&settingsLive, &before, sizeof(SETTINGS)), 0);

    // OK answered No: used, not saved.
    const std::string file = FileBytes();
    Open(ViewerSettingsDlgProc, DLG_VIEWERSETTINGS);
    PmClickButton(C(DID_VIEWMODENORMAL + 2));
    PmTypeIntoSpin(C(DID_VIEWERX), "77");
    PmPumpMessages();
    boxes.Answer("Quillmar/2", MBID_NO);
    EXPECT_EQ(Close(DID_OK), 1u);
    EXPECT_EQ(settingsLive.usViewMode, 2);
    EXPECT_EQ(settingsLive.usViewerX, 77);
    EXPECT_EQ(FileBytes(), file);
}

// ---- through the main dialog's menu, with Change ----

TEST_F(SetDlgTest, MenuRunsTheDialogAndChangeTakesThePrinterRecord)
{
    HWND hwndSteps = CreateStepWindow(hab, 3);
    ASSERT_TRUE(hwndSteps);
    snprintf(settingsLive.copy.szQueue, sizeof(settingsLive.copy.szQueue), "Elsewhere;");
    std::string title, printerText;
    // The steps run while the dialogs are in their modal loops, each with the handle of the dialog
    // it works on. They capture title and printerText by reference, so the results outlive the
    // closed windows.
    std::vector<std::function<void(HWND)>> steps = {
        [&](HWND hwndSet) {
            title = Text(hwndSet);
            // This has to be queued before the Change button is clicked. Select Printer runs its
            // own loop inside that click, and the waiting message is what gets the second step to
            // close it.
            WinPostMsg(hwndSteps, WM_USER + 1, 0, 0);  // cancels Select Printer
            PmClickButton(WinWindowFromID(hwndSet, CMD_CHANGEPRINTER));
            PmPumpMessages();
            printerText = Text(WinWindowFromID(hwndSet, idsCopySettings.idPrinterText));
            // Escape ends the settings dialog without OK, yet the checks at the end still expect
            // the queue taken from the printer record.
            PmPressKey(hwndSet, VK_ESC);
        },
        [&](HWND hwndSel) {
            if (WinWindowFromID(hwndSel, DID_CANCEL))
                PmClickButton(WinWindowFromID(hwndSel, DID_CANCEL));
        },
    };
    boxes.SetDefault(MBID_OK);
    // The menu command is sent and returns only when the dialog has ended, so everything after
    // RunSteps sees the final state.
    RunSteps(hwndSteps, std::move(steps), [&] {
        WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(CMD_COPYSETTINGS), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    });
    WinDestroyWindow(hwndSteps);

    EXPECT_EQ(title, "Quillmar/2 Settings for Copying");
    // Cancelled or not, the block names the record's queue.
    EXPECT_EQ(std::string(settingsLive.copy.szQueue), std::string(prnCopy.szQueue) + ";");
    EXPECT_EQ(printerText, std::string(prnCopy.szDescription));
}

// ---- layout ----

TEST_F(SetDlgTest, DialogsKeepTheirLayout)
{
    struct {
        const char *png;
        PFNWP pfn;
        ULONG idDlg;
        const char *title;
        std::vector<LayoutItem> items;
    } dialogs[] = {
        {"dlg106.png", AllJobsSettingsDlgProc, 106, "Quillmar/2 Settings for All Jobs",
         {{150, 14, 98, 40, 12}, {177, 128, 50, 100, 10}, {139, 128, -28, 110, 72}, {901, 82, 4, 70, 14}}},
        {"dlg107.png", CopyingSettingsDlgProc, 107, "Quillmar/2 Settings for Copying",
         {{481, 70, 103, 50, 72}, {483, 44, 86, 40, 12}, {493, 158, 70, 126, 10}, {492, 222, 52, 50, 10}}},
        {"dlg108.png", FaxSettingsDlgProc, 108, "Quillmar/2 Settings for Faxing", {{512, 158, 70, 126, 10}}},
        {"dlg110.png", FileSettingsDlgProc, 110, "Quillmar/2 Settings for Scans to File",
         {{175, 190, 72, 164, 72}, {176, 192, 111, 160, 9}, {159, 158, 80, 60, 10}}},
        {"dlg111.png", UserSettingsDlgProc, 111, "Quillmar/2 User Defined Settings", {{553, 222, 52, 50, 10}}},
        {"dlg112.png", ViewSettingsDlgProc, 112, "Quillmar/2 Settings for Scans to Screen",
         {{570, 158, 134, 126, 10}, {14, 158, 114, 50, 14}}},
        {"dlg109.png", GeneralSettingsDlgProc, 109, "Quillmar/2 General Settings",
         {{461, 12, 148, 60, 10}, {474, 160, 112, 48, 12}, {467, 160, 82, 120, 8}, {155, 8, 30, 90, 9}}},
        {"dlg97.png", ViewerSettingsDlgProc, 97, "Quillmar/2 Viewer Settings",
         {{135, 8, 170, 160, 10}, {191, 42, 78, 44, 12}, {195, 118, 4, 50, 14}}},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.title);
        // Opening the next dialog destroys the one before it, and TearDown removes the last.
        Open(d.pfn, d.idDlg);
        EXPECT_EQ(Text(hwndDlg), d.title);
        // A fatal failure inside a helper only leaves the helper. This wrapper ends the test as
        // well, before a picture is taken of a dialog whose layout did not match.
        ASSERT_NO_FATAL_FAILURE(ExpectLayout(hwndDlg, d.items));
        EXPECT_TRUE(PmGrabWindow(hwndDlg, OutPng(d.png).c_str()));
    }
}

}  // namespace

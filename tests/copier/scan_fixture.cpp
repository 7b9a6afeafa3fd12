/*
 * Runs one scan pass on a worker thread and records the messages it posts, so that a test can
 * check them afterwards. SetUp swaps a recording window into hwndMain and installs a manual clock.
 * Run starts ScanThread and pumps this thread's queue until the pass has ended; the pump delivers
 * the posts to RecorderWndProc, which appends them to the fixture's list through pRecord. Of and
 * Status then read that list. TearDown puts the saved window and settings back, so no pass may
 * still be running by then.
 */
#include "scan_fixture.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/messages.h"
#include "copier/scan.h"
#include "dos/dos_test.h"
#include "pm/pm_test.h"

#include <cstdlib>
#include <cstring>

namespace {

std::vector<Posted> *pRecord;

MRESULT EXPENTRY RecorderWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg >= WM_USER && msg <= WM_USER + 28 && pRecord) {
        Posted p{msg, (ULONG)(uintptr_t)mp1, (ULONG)(uintptr_t)mp2, ""};
        USHORT usCode = SHORT1FROMMP(mp1);
        // Here mp2 points to a text the receiver has to free. It is copied first; the number left
        // in p.mp2 must not be used as a pointer afterwards.
        if (msg == UM_JOBERROR && ErrorCarriesText(usCode)) {
            p.text = (const char *)mp2;
            FreePostedText(mp2);
        } else if (msg == UM_SAVINGFILE) {
            p.text = (const char *)mp1;
            FreePostedText(mp1);
        }
        pRecord->push_back(p);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void ScanFixture::SetUp()
{
    dos::test::ResetDriveState();  // relative names land in the scratch folder
    clock = std::make_shared<scanner::ManualClock>();
    scanner::SetClock(clock);
    // The second after each sheet passes at once.
    dos::test::SetClock([c = clock] { return (unsigned long long)c->Now().count(); },
                        [c = clock](ULONG ms) { c->Sleep(std::chrono::milliseconds(ms)); });
    if (!hab)
        hab = WinInitialize(0);
    // This thread's queue; made again when a test before this one ended it.
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "ScanRecorder", RecorderWndProc, 0, 0);
    hwndSaved = hwndMain;
    fStarted = true;
    hwndMain = WinCreateWindow(HWND_OBJECT, "ScanRecorder", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                               nullptr);
    ASSERT_NE(hwndMain, 0u);
    pRecord = &posted;
    settingsSaved = settingsLive;
    fAbort = 0;
    usAppendPage = 0;
}

void ScanFixture::TearDown()
{
    if (!fStarted)
        return;
    // Posts still queued are delivered while pRecord is set, so their texts are freed; with
    // pRecord null they would go to the default procedure.
    PmPumpMessages();
    pRecord = nullptr;
    WinDestroyWindow(hwndMain);
    hwndMain = hwndSaved;
    settingsLive = settingsSaved;
    dos::test::SetClock({}, {});
    scanner::SetClock(nullptr);
    fAbort = 0;
    if (pjaPending) {
        free(pjaPending);
        pjaPending = nullptr;
    }
}

JOBATTR ScanFixture::CopyJob(USHORT usRes, USHORT cCopies)
{
    JOBATTR ja;
    memset(&ja, 0, sizeof ja);
    ja.usDataType = 0;
    ja.usBitsPerPixel = 1;
    ja.usScaleX = ja.usScaleY = 100;
    ja.usResX = ja.usResY = usRes;
    ja.usQuality = 1;
    ja.cCopies = cCopies;
    ja.chInput = JOBIN_SCANNER;
    ja.chOutput = JOBOUT_PRINT;
    strcpy(ja.szCurFile, TEMPFILE_FIRST);
    return ja;
}

void ScanFixture::Run(const JOBATTR &ja, const char *pszDevice)
{
    memset(settingsLive.szScanner, 0, sizeof settingsLive.szScanner);
    strncpy(settingsLive.szScanner, pszDevice, sizeof settingsLive.szScanner - 1);
    JOBATTR *pCopy = (JOBATTR *)malloc(sizeof(JOBATTR));
    *pCopy = ja;
    // Counted before the thread exists, or the loop below could see zero and end before the pass
    // began.
    ++cJobThreads;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, ScanThread, (ULONG_PTR)pCopy, 0, JOB_THREAD_STACK), 0u);
    while (cJobThreads != 0)
        PmPumpMessages();
    DosWaitThread(&tid, DCWW_WAIT);
    // Takes in what was posted between the loop's last pump and the thread's end.
    PmPumpMessages();
}

std::vector<const Posted *> ScanFixture::Of(ULONG msg) const
{
    std::vector<const Posted *> r;
    for (const Posted &p : posted)
        if (p.msg == msg)
            r.push_back(&p);
    return r;
}

SHORT ScanFixture::Status() const
{
    auto done = Of(UM_SCANDONE);
    return done.size() == 1 ? (SHORT)done[0]->mp2 : (SHORT)-99;
}

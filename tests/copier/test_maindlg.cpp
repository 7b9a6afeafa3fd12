// The main dialog driven by its controls: spins and sliders, copies, job
// types, idle and busy, refills, Reset and Stop.
#include "main_fixture.h"

#include "copier/status.h"

namespace {

// Typed values are stored and shown as typed, up to the limits, while the arm moves in coarser
// steps. The expected arms fit 5 plus value / 20 cut toward zero, held within 0 to 10: 19 gives 5,
// 20 and 37 give 6, -99 gives 1. A value passed back through the arm would lose its exact figure.
TEST_F(MainDlgTest, LevelSpinsKeepExactValuesAndMoveTheArmOnlyAcrossPositions)
{
    struct Case {
        const char *typed;
        LONG lValue;
        LONG lArm;
    };
    // 150 and -150 overshoot on purpose: the value is held at 127 or -127, and the arm stops at
    // its last position.
    const Case cases[] = {{"19", 19, 5}, {"37", 37, 6}, {"20", 20, 6}, {"150", 127, 10}, {"-150", -127, 0}, {"-99", -99, 1}};
    for (int idSpin : {DID_BRIGHTSPIN, DID_CONTRASTSPIN}) {
        ULONG idSlider = idSpin == DID_BRIGHTSPIN ? DID_BRIGHTSLIDER : DID_CONTRASTSLIDER;
        // A reference, so that the checks below read the live record after each input and not a
        // copy taken before it.
        SHORT &sStored = idSpin == DID_BRIGHTSPIN ? settingsLive.cur.scan.sBrightness : settingsLive.cur.scan.sContrast;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(idSpin) + " typed " + c.typed);
            PmTypeIntoSpin(Ctl(idSpin), c.typed);
            PmPumpMessages();
            EXPECT_EQ(sStored, c.lValue);
            EXPECT_EQ(SpinValue(Ctl(idSpin)), c.lValue);
            EXPECT_EQ(ArmPosition(Ctl(idSlider)), c.lArm);
        }
        // The arm sets the table's value, and the spin shows it.
        PmMoveSlider(Ctl(idSlider), 10);
        PmPumpMessages();
        EXPECT_EQ(sStored, 100);
        EXPECT_EQ(SpinValue(Ctl(idSpin)), 100);
        PmMoveSlider(Ctl(idSlider), 3);
        PmPumpMessages();
        EXPECT_EQ(sStored, -40);
    }
}

TEST_F(MainDlgTest, CopiesAreHeldWithinOneToNinetyNine)
{
    // 0 is raised to 1 and 100 cut to 99. The 5 before the last 99 makes that 99 come from its own
    // typing and not remain from the case before.
    const std::pair<const char *, USHORT> cases[] = {{"0", 1}, {"100", 99}, {"5", 5}, {"99", 99}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        PmTypeIntoSpin(Ctl(DID_COPIES), c.first);
        PmPumpMessages();
        EXPECT_EQ(settingsLive.usCopies, c.second);
        EXPECT_EQ(SpinValue(Ctl(DID_COPIES)), c.second);
    }
}

TEST_F(MainDlgTest, JobTypeRadiosShowThePanelAndEnableTheirControls)
{
    // The radio buttons' ids are also the job type values. The count runs downwards so that the
    // automatic type comes last, which the info line check after the loop relies on. It ends only
    // because JT_AUTOMATIC is above zero: a USHORT would wrap round.
    for (USHORT id = JT_VIEW; id >= JT_AUTOMATIC; id--) {
        SCOPED_TRACE(id);
        PmClickButton(Ctl(id));
        PmPumpMessages();
        BOOL fAuto = id == JT_AUTOMATIC;
        EXPECT_EQ(settingsLive.usJobType, id);
        EXPECT_EQ(WinIsWindowVisible(hwndPanel) != 0, !fAuto);
        for (int idCtl : {DID_BRIGHTSPIN, DID_BRIGHTSLIDER, DID_CONTRASTSPIN, DID_CONTRASTSLIDER, CMD_PRINTER})
            EXPECT_EQ(WinIsWindowEnabled(Ctl(idCtl)) != 0, !fAuto) << idCtl;
        // In the automatic type the panel is hidden, so its controls are checked for the other
        // types only.
        if (!fAuto) {
            EXPECT_EQ(WinIsWindowEnabled(PanelCtl(DID_PCL5)) != 0, id != JT_FAX);
            EXPECT_EQ(WinIsWindowEnabled(PanelCtl(DID_APPEND)) != 0, id == JT_FILE);
        }
    }
    EXPECT_EQ(Text(Ctl(DID_INFOLINE)), "Use the default settings for each type of job");
    PmClickButton(Ctl(JT_FAX));
    PmPumpMessages();
    EXPECT_EQ(Text(Ctl(DID_INFOLINE)), "Black & White 200x200 dpi");
}

TEST_F(MainDlgTest, JobControlsFollowIdleBusyAndInstalledPrinters)
{
    struct Case {
        BOOL fIdle;
        BOOL fCopyQueue;
        BOOL fFaxQueue;
    };
    // The busy row keeps both queues, so idleness alone decides there. The last row repeats the
    // first to show that the controls come back after a printer was missing.
    const Case cases[] = {{TRUE, TRUE, TRUE}, {FALSE, TRUE, TRUE}, {TRUE, FALSE, TRUE}, {TRUE, TRUE, FALSE}, {TRUE, TRUE, TRUE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.fIdle) + std::to_string(c.fCopyQueue) + std::to_string(c.fFaxQueue));
        strcpy(prnCopy.szQueue, c.fCopyQueue ? "COPIER" : "");
        strcpy(prnFax.szQueue, c.fFaxQueue ? "FxPrint" : "");
        EnableJobControls(hwndMain, c.fIdle, 0);
        EXPECT_EQ(WinIsWindowEnabled(Ctl(CMD_STOP)) != 0, !c.fIdle);
        // The copy printer's queue governs Copy and Print File, the fax printer's queue the two
        // fax commands; losing one must not disable the other pair.
        EXPECT_EQ(WinIsWindowEnabled(Ctl(CMD_COPY)) != 0, c.fIdle && c.fCopyQueue);
        EXPECT_EQ(WinIsWindowEnabled(Ctl(CMD_PRINTFILE)) != 0, c.fIdle && c.fCopyQueue);
        EXPECT_EQ(WinIsWindowEnabled(Ctl(CMD_FAX)) != 0, c.fIdle && c.fFaxQueue);
        EXPECT_EQ(WinIsWindowEnabled(Ctl(CMD_FAXFILE)) != 0, c.fIdle && c.fFaxQueue);
        // These need no queue, so they follow the idle state alone, also in the rows where a
        // printer is missing.
        for (int id : {CMD_SCANTOFILE, CMD_PREVIEW, CMD_SCANVIEW, CMD_PRINTER})
            EXPECT_EQ(WinIsWindowEnabled(Ctl(id)) != 0, c.fIdle) << id;
        for (int id : {CMD_OPENFILE, CMD_DELETEFILES, MID_LOG, CMD_OPENVIEWER})
            EXPECT_EQ(MenuItemDisabled(id), !c.fIdle) << id;
    }
}

// The values are picked so that a careless refill shows: 19 and -41 lie one off the slider steps
// 20 and -40, 250 dpi is in no list row, and length differs from width.
class FillTest : public MainDlgTest {
protected:
    void EditSettings(SETTINGS &s) override
    {
        s.usDefaultJobType = JT_COPY;
        s.copy.scan.usXRes = 250;
        s.copy.scan.usYRes = 150;
        s.copy.scan.sBrightness = 19;
        s.copy.scan.sContrast = -41;
        s.copy.scan.usWidthPct = 100;
        s.copy.scan.usLengthPct = 78;
        s.copy.scan.fWidthEqLength = 0;
        s.copy.scan.usImageType = 2;
        s.copy.scan.usScanArea = 3;
        s.usCopies = 7;
    }
};

TEST_F(FillTest, RefillShowsEveryValueOfTheCurrentBlock)
{
    EXPECT_EQ(Selection(PanelCtl(DID_XRES)), 4);  // 250 dpi has no row: 300
    EXPECT_EQ(Selection(PanelCtl(DID_YRES)), 2);
    EXPECT_EQ(Selection(PanelCtl(DID_IMAGETYPE)), 2);
    EXPECT_EQ(Selection(PanelCtl(DID_SCANAREA)), 3);
    EXPECT_EQ(SpinValue(PanelCtl(DID_WIDTHPCT)), 100);
    EXPECT_EQ(SpinValue(PanelCtl(DID_LENGTHPCT)), 78);
    // Length can be edited because fWidthEqLength is 0 in this block.
    EXPECT_TRUE(WinIsWindowEnabled(PanelCtl(DID_LENGTHPCT)));
    EXPECT_FALSE(Checked(PanelCtl(DID_PRESETNOCHANGE)));
    EXPECT_EQ(SpinValue(Ctl(DID_BRIGHTSPIN)), 19);
    EXPECT_EQ(ArmPosition(Ctl(DID_BRIGHTSLIDER)), 5);
    EXPECT_EQ(SpinValue(Ctl(DID_CONTRASTSPIN)), -41);
    EXPECT_EQ(ArmPosition(Ctl(DID_CONTRASTSLIDER)), 3);
    EXPECT_EQ(SpinValue(Ctl(DID_COPIES)), 7);
    // The fill changed nothing in the record.
    EXPECT_EQ(settingsLive.cur.scan.sBrightness, 19);
    EXPECT_EQ(settingsLive.cur.scan.usLengthPct, 78);
    // The list shows its 300 row, but the record must keep 250: selecting a row during the fill
    // must not write back.
    EXPECT_EQ(settingsLive.cur.scan.usXRes, 250);
    // The loop adds 0 to 3 to DID_PRESET1, so the four preset ids must be consecutive.
    const char *labels[] = {"80%", "90%", "110%", "120%"};
    for (ULONG i = 0; i < 4; i++)
        EXPECT_EQ(Text(PanelCtl(DID_PRESET1 + i)), labels[i]);
    EXPECT_TRUE(WinIsWindowVisible(hwndPanel));
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "");

    PmClickButton(Ctl(JT_FILE));
    PmPumpMessages();
    std::string status = Text(Ctl(DID_STATUSLINE));
    EXPECT_EQ(status.rfind("Next savefile name: ", 0), 0u) << status;
    // The ending is 14 characters long. The size is tested first because size() - 14 would wrap on
    // a shorter text and compare would throw. The savefile name between the two parts is left
    // open.
    EXPECT_TRUE(status.size() > 14 && status.compare(status.size() - 14, 14, ".  Append OFF.") == 0) << status;
    // The file job type has its own block, which EditSettings leaves alone, so the expected state
    // is read from the live record.
    EXPECT_TRUE(WinIsWindowEnabled(PanelCtl(DID_LENGTHPCT)) == !settingsLive.cur.scan.fWidthEqLength);
    PmClickButton(Ctl(JT_COPY));
    PmPumpMessages();
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "");
}

TEST_F(FillTest, ResetRestoresTheFileAndTheControlsOfItsJobType)
{
    PmTypeIntoSpin(Ctl(DID_COPIES), "3");
    PmClickButton(Ctl(JT_AUTOMATIC));
    PmPumpMessages();
    ASSERT_FALSE(WinIsWindowVisible(hwndPanel));
    // Read after the edits and before Reset, so the comparison at the end shows that Reset writes
    // nothing to the file.
    std::string before = dir.Read(SETTINGS_FILE);

    PmClickButton(Ctl(CMD_RESET));
    PmPumpMessages();
    EXPECT_EQ(settingsLive.usCopies, 7);
    EXPECT_EQ(SpinValue(Ctl(DID_COPIES)), 7);
    EXPECT_EQ(settingsLive.usJobType, settingsSaved.usJobType);
    // Taken from the record after Reset, so the panel and the spin are checked against whichever
    // job type came back.
    BOOL fAuto = settingsLive.usJobType == JT_AUTOMATIC;
    EXPECT_EQ(WinIsWindowVisible(hwndPanel) != 0, !fAuto);
    EXPECT_EQ(WinIsWindowEnabled(Ctl(DID_BRIGHTSPIN)) != 0, !fAuto);
    EXPECT_EQ(dir.Read(SETTINGS_FILE), before);
}

TEST_F(MainDlgTest, StopActsOnYesOnlyWhileAJobRuns)
{
    boxes.Answer("Quillmar", MBID_NO);
    // Raising the counter stands in for a running job; no thread is started here.
    cJobThreads = 1;
    EnableJobControls(hwndMain, FALSE, 0);
    PmClickButton(Ctl(CMD_STOP));
    PmPumpMessages();
    EXPECT_EQ(fAbort, 0u);
    EXPECT_TRUE(WinIsWindowEnabled(Ctl(CMD_STOP)));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Stop the current job?");

    // The No rule goes before Yes is added, leaving one answer for this title.
    boxes.rules.clear();
    boxes.Answer("Quillmar", MBID_YES);
    cJobThreads = 0;  // the job ended while the question was open
    PmClickButton(Ctl(CMD_STOP));
    PmPumpMessages();
    EXPECT_EQ(fAbort, 0u);

    // Stop is still enabled, since the Yes given without a job changed nothing. The same click and
    // the same answer now take effect.
    cJobThreads = 1;
    PmClickButton(Ctl(CMD_STOP));
    PmPumpMessages();
    EXPECT_EQ(fAbort, 1u);
    EXPECT_FALSE(WinIsWindowEnabled(Ctl(CMD_STOP)));
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "Stopping job...");
}

// WinDefDlgProc answers WM_COMMAND by dismissing the dialog, so a command id that reached it would
// close the main window.
TEST_F(MainDlgTest, UnknownCommandsLeaveTheDialogOpen)
{
    WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(4711), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(CMD_VIEWLOG), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    PmPumpMessages();
    EXPECT_TRUE(WinIsWindow(hab, hwndMain));
    // Dismissing a dialog hides it without necessarily destroying it, so a valid handle alone
    // would not prove that it stayed open.
    EXPECT_TRUE(WinIsWindowVisible(hwndMain));
}

}  // namespace

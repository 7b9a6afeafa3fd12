// Radio groups after every kind of refill: the main dialog's job types, the
// settings panel's presets and the settings dialogs' groups, counted over the
// whole group in the model and in the Qt widgets.
#include "main_fixture.h"

#include "copier/gensetdlg.h"
#include "copier/jobsetdlg.h"
#include "copier/panel.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The buttons of a group that are checked, as the model and as the widgets
// have them.
struct GroupChecks {
    std::vector<USHORT> model, shown;
};
// Reads each button twice, once as the model's state and once as the widget's, and collects the
// ids in the order of the given list. Two results for the same list are therefore equal exactly
// when the same buttons are checked.
GroupChecks ChecksOf(HWND hwndDlg, const std::vector<USHORT> &ids)
{
    GroupChecks g;
    for (USHORT id : ids) {
        HWND b = WinWindowFromID(hwndDlg, id);
        if (SHORT1FROMMR(WinSendMsg(b, BM_QUERYCHECK, MPVOID, MPVOID)))
            g.model.push_back(id);
        if (PmShownCheck(b) == 1)
            g.shown.push_back(id);
    }
    return g;
}
// Exactly the expected button of the group, or none for 0.
void ExpectOnly(HWND hwndDlg, const std::vector<USHORT> &ids, USHORT idExpected)
{
    // An empty list stands for the expectation 0, so a stray checked button fails it. Comparing
    // whole lists also catches a second checked button, which a look at the expected one alone
    // would miss.
    std::vector<USHORT> want;
    if (idExpected)
        want.push_back(idExpected);
    GroupChecks g = ChecksOf(hwndDlg, ids);
    EXPECT_EQ(g.model, want);
    EXPECT_EQ(g.shown, want);
}

// The ids double as the values of usJobType and usDefaultJobType, so a settings field can be
// compared with a button id directly.
const std::vector<USHORT> aJobTypes = {JT_AUTOMATIC, JT_COPY, JT_FAX, JT_FILE, JT_USER, JT_VIEW};
// The first three presets are reached by offset from DID_PRESET1: DID_PRESET1 + 1 is the button
// for the 90 set in ausPresets below.
const std::vector<USHORT> aPresets = {DID_PRESETNOCHANGE, DID_PRESET1,     DID_PRESET1 + 1, DID_PRESET1 + 2,
                                      DID_PRESET4,        DID_PRESETLEGAL, DID_PRESETA4};

class RadioGroupTest : public MainDlgTest {
protected:
    // Each block holds values of its own, several of them those of a preset.
    void EditSettings(SETTINGS &s) override
    {
        // Differs from usJobType on purpose: the dialog starts with JT_COPY checked and Reset
        // gives JT_USER, so the two cannot be confused.
        s.usDefaultJobType = JT_COPY;
        s.usJobType = JT_USER;  // what Reset brings back
        const USHORT ausPresets[4] = {50, 90, 110, 200};
        memcpy(s.ausPresets, ausPresets, sizeof(ausPresets));
        // The numbers tell which block a refill came from: 100 x 78 can only be fax and 110 x 110
        // only cur. Copy and user share 100 x 100 and differ only in the tie.
        auto set = [](SCANBLOCK &b, USHORT usWidth, USHORT usLength, ULONG fTied) {
            b.usWidthPct = usWidth;
            b.usLengthPct = usLength;
            b.fWidthEqLength = fTied;
        };
        set(s.copy.scan, 100, 100, 0);
        set(s.fax.scan, 100, 78, 0);  // Legal->Letter's values
        set(s.file.scan, 90, 90, 1);  // the second preset's, tied
        set(s.user.scan, 100, 100, 1);
        set(s.view.scan, 100, 50, 0);  // the first preset's, not tied
        set(s.cur.scan, 110, 110, 1);  // the third preset's, tied
    }

    // Runs a settings dialog modally over the main dialog: edit, then the
    // command that ends it.
    void RunDialog(PFNWP pfn, ULONG idDlg, const std::function<void(HWND)> &edit, USHORT usCmd)
    {
        // The dialog gets the address of settingsLive itself, so what a test puts there beforehand
        // is what the dialog fills from.
        HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, hwndMain, pfn, NULLHANDLE, idDlg, &settingsLive);
        ASSERT_TRUE(hwndDlg);
        PmPumpMessages();
        if (edit)
            edit(hwndDlg);
        // WinProcessDlg does not return until the dialog is dismissed, so the command that ends it
        // has to be in the queue before the modal loop starts.
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(usCmd), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        WinProcessDlg(hwndDlg);
        // Dismissing a dialog does not destroy it; without this call each run would leave a window
        // behind.
        WinDestroyWindow(hwndDlg);
        PmPumpMessages();
    }
    void Click(HWND hwnd)
    {
        // A push button posts its command, so the queue is emptied before the caller looks at the
        // result.
        PmClickButton(hwnd);
        PmPumpMessages();
    }
    void GeneralOk(USHORT usJobType, USHORT usCmd)
    {
        RunDialog(GeneralSettingsDlgProc, DLG_GENERALSETTINGS,
                  [&](HWND hwndDlg) { PmClickButton(WinWindowFromID(hwndDlg, usJobType)); }, usCmd);
    }
};

TEST_F(RadioGroupTest, OneJobTypeIsCheckedAfterEveryRefill)
{
    boxes.Answer("Quillmar/2", MBID_YES);
    struct Step {
        const char *what;
        std::function<void()> act;
        USHORT usJobType;
    };
    // The steps run in order on one dialog and build on each other. The same Reset button gives
    // JT_USER in the third step but JT_FILE in the last, because OK-All Jobs with File came
    // between; moving a step changes what later ones must expect.
    const Step steps[] = {
        {"start", [] {}, JT_COPY},
        {"Fax radio", [&] { Click(Ctl(JT_FAX)); }, JT_FAX},
        {"Reset button", [&] { Click(Ctl(CMD_RESET)); }, JT_USER},
        {"General OK-This Job with View", [&] { GeneralOk(JT_VIEW, DID_OKTHISJOB); }, JT_VIEW},
        {"Copying OK-This Job", [&] { RunDialog(CopyingSettingsDlgProc, DLG_COPYSETTINGS, nullptr, DID_OKTHISJOB); }, JT_VIEW},
        {"Automatic radio", [&] { Click(Ctl(JT_AUTOMATIC)); }, JT_AUTOMATIC},
        {"Settings Reset", [&] { WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(CMD_RESETSETTINGS), MPFROM2SHORT(CMDSRC_MENU, TRUE)); PmPumpMessages(); }, JT_USER},
        {"General OK-All Jobs with File", [&] { GeneralOk(JT_FILE, CMD_OKALLJOBS); }, JT_FILE},
        {"Reset after OK-All Jobs", [&] { Click(Ctl(CMD_RESET)); }, JT_FILE},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        // The record is checked along with the buttons, so a step that updates only one of them
        // fails.
        EXPECT_EQ(settingsLive.usJobType, s.usJobType);
        ExpectOnly(hwndMain, aJobTypes, s.usJobType);
    }
}

TEST_F(RadioGroupTest, PresetsShowTheRefilledValues)
{
    // A fill checks "No change" for 100 x 100 and no other preset, whatever
    // was clicked before and whether or not the new values are a preset's.
    struct Case {
        const char *what;
        USHORT usJobTypeBefore;
        USHORT idPreset;
        BOOL fTied;
        std::function<void()> refill;
        USHORT usWidth, usLength;
        USHORT idChecked;  // 0: none
    };
    // In the 90% case the refill brings 90 x 90, the very numbers of the preset just clicked, and
    // still no button may stay checked. A check left over from the click would go unnoticed if
    // only the numbers were compared.
    const Case cases[] = {
        {"50% then Fax radio", JT_COPY, DID_PRESET1, FALSE, [&] { Click(Ctl(JT_FAX)); }, 100, 78, 0},
        {"Legal->Letter then Copy radio", JT_FAX, DID_PRESETLEGAL, FALSE, [&] { Click(Ctl(JT_COPY)); }, 100, 100, DID_PRESETNOCHANGE},
        {"No change then Reset", JT_COPY, DID_PRESETNOCHANGE, FALSE, [&] { Click(Ctl(CMD_RESET)); }, 110, 110, 0},
        {"110% then Copying OK-This Job", JT_COPY, DID_PRESET1 + 2, TRUE,
         [&] { RunDialog(CopyingSettingsDlgProc, DLG_COPYSETTINGS, nullptr, DID_OKTHISJOB); }, 100, 100, DID_PRESETNOCHANGE},
        {"90% then General OK-This Job with File", JT_COPY, DID_PRESET1 + 1, TRUE, [&] { GeneralOk(JT_FILE, DID_OKTHISJOB); }, 90, 90, 0},
        {"200% then File OK-This Job", JT_FILE, DID_PRESET4, TRUE,
         [&] { RunDialog(FileSettingsDlgProc, DLG_FILESETTINGS, nullptr, DID_OKTHISJOB); }, 90, 90, 0},
        {"A4->Letter then View radio again", JT_VIEW, DID_PRESETA4, FALSE, [&] { Click(Ctl(JT_VIEW)); }, 100, 50, 0},
        {"50% then User radio again", JT_USER, DID_PRESET1, FALSE, [&] { Click(Ctl(JT_USER)); }, 100, 100, DID_PRESETNOCHANGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The job type comes first because its click refills the panel and would undo the tie and
        // the preset set up below.
        Click(Ctl(c.usJobTypeBefore));
        // A click toggles the box, so it is clicked only when its state differs from the one the
        // case asks for.
        if (Checked(PanelCtl(DID_WIDTHEQLENGTH)) != c.fTied)
            Click(PanelCtl(DID_WIDTHEQLENGTH));
        Click(PanelCtl(c.idPreset));
        // Shows that the preset really was checked before the refill; otherwise an empty group
        // afterwards would prove nothing.
        ASSERT_NO_FATAL_FAILURE(ExpectOnly(hwndPanel, aPresets, c.idPreset));
        c.refill();
        EXPECT_EQ(SpinValue(PanelCtl(DID_WIDTHPCT)), c.usWidth);
        EXPECT_EQ(SpinValue(PanelCtl(DID_LENGTHPCT)), c.usLength);
        ExpectOnly(hwndPanel, aPresets, c.idChecked);
    }
    // The picture shows the dialog as the last case left it, in the folder named by QM_TEST_OUT or
    // in /tmp when that is unset.
    const char *out = getenv("QM_TEST_OUT");
    EXPECT_TRUE(PmGrabWindow(hwndMain, (std::string(out ? out : "/tmp") + "/dlg1_presets_refilled.png").c_str()));
}

TEST_F(RadioGroupTest, SettingsDialogGroupsHoldOneButtonAfterFillAndReset)
{
    struct Group {
        std::vector<USHORT> ids;
        std::function<USHORT(const SETTINGS &)> shown;  // the button the record gives
    };
    const Group general[] = {
        {aJobTypes, [](const SETTINGS &s) { return s.usDefaultJobType; }},
        {{DID_OPENMINI, DID_OPENBIG}, [](const SETTINGS &s) { return USHORT(s.fMiniWindow ? DID_OPENMINI : DID_OPENBIG); }},
    };
    // The ids of each group are consecutive, so the button is the first id plus the stored number:
    // usViewMode 2 gives DID_VIEWMODENORMAL + 2.
    const Group viewer[] = {
        {{DID_VIEWMODENORMAL, DID_VIEWMODENORMAL + 1, DID_VIEWMODENORMAL + 2},
         [](const SETTINGS &s) { return USHORT(DID_VIEWMODENORMAL + s.usViewMode); }},
        {{DID_DITHERNONE, DID_DITHERNONE + 1, DID_DITHERNONE + 2}, [](const SETTINGS &s) { return USHORT(DID_DITHERNONE + s.usDither); }},
    };
    struct Case {
        const char *what;
        PFNWP pfn;
        ULONG idDlg;
        // Points at the first of exactly two groups; the loops below count to 2 and have no other
        // way to know the length.
        const Group *groups;
        USHORT usDefaultsCmd;  // refills from the built-in record
        std::function<void(SETTINGS &)> edit;
    };
    // Each dialog runs with two sets of values that differ in both groups, so a fill that ignores
    // the record cannot pass both.
    const Case cases[] = {
        {"General", GeneralSettingsDlgProc, DLG_GENERALSETTINGS, general, CMD_SETRESET,
         [](SETTINGS &s) { s.usDefaultJobType = JT_FILE; s.fMiniWindow = 1; }},
        {"General, other values", GeneralSettingsDlgProc, DLG_GENERALSETTINGS, general, CMD_SETRESET,
         [](SETTINGS &s) { s.usDefaultJobType = JT_VIEW; s.fMiniWindow = 0; }},
        {"Viewer", ViewerSettingsDlgProc, DLG_VIEWERSETTINGS, viewer, DID_VIEWERDEFAULT, [](SETTINGS &s) { s.usViewMode = 2; s.usDither = 1; }},
        {"Viewer, other values", ViewerSettingsDlgProc, DLG_VIEWERSETTINGS, viewer, DID_VIEWERDEFAULT, [](SETTINGS &s) { s.usViewMode = 0; s.usDither = 2; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts again from the saved record, so the edits of one case do not reach the next.
        settingsLive = settingsSaved;
        c.edit(settingsLive);
        // A copy, so the expected buttons stay fixed whatever happens to settingsLive while the
        // dialog is open.
        const SETTINGS filled = settingsLive;
        RunDialog(c.pfn, c.idDlg, [&](HWND hwndDlg) {
            for (int i = 0; i < 2; i++) {
                const Group &g = c.groups[i];
                ExpectOnly(hwndDlg, g.ids, g.shown(filled));
                // Another button, then the dialog refills from the built-in
                // record.
                USHORT idOther = g.ids[0] == g.shown(filled) ? g.ids[1] : g.ids[0];
                PmClickButton(WinWindowFromID(hwndDlg, idOther));
            }
            // Sent, not posted: the command has been handled when the call returns, and the dialog
            // is still open for the checks that follow.
            WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(c.usDefaultsCmd), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
            PmPumpMessages();
            for (int i = 0; i < 2; i++)
                ExpectOnly(hwndDlg, c.groups[i].ids, c.groups[i].shown(settingsBuiltIn));
        }, DID_CANCEL);
    }
}

}  // namespace

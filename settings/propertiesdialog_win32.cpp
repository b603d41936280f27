/*
 * The task properties dialog. BuildProperties creates every control by name; the constructor binds
 * its members to them, wires the handlers and sets the design state; LoadTask fills the controls
 * from a copy of the task. The trigger page is filled only on its first visit, through
 * LoadTriggerControls, and lstTriggersChange shows one option panel at a time. The hidden Security
 * page holds the values that the security and priority sub-dialogs edit; each copies them out and
 * back. OK reads every control into PropertiesValues, shows each problem ValidateProperties finds,
 * and only without problems saves through SaveProperties.
 */
#include "settings/propertiesdialog_win32.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <set>

#include "base/fileio.h"
#include "forms/application_win32.h"
#include "forms/artwork_win32.h"
#include "forms/dialogs_win32.h"
#include "forms/formstyle_win32.h"
#include "forms/inputquery_win32.h"
#include "settings/depprops_win32.h"
#include "settings/prioritydialog_win32.h"
#include "settings/propertiestexts.h"
#include "settings/securitydialog_win32.h"
#include "settings/settingstexts.h"
#include "stepeditor/stepbuilder_win32.h"
#include "settings/taskcontroller.h"

namespace zv {

using forms::TPlace;

namespace {

// Command id that the WM_COMMAND handler answers when lParam is 0; the same id is handed to
// helpKey_.
constexpr WORD kHelpCommand = 0x7F00;

forms::TFormStyle PropertiesStyle() {
    // LoadTask replaces the caption "++" with the caption text and the task's name.
    return FixedFormStyle("TfrmProperties", "++", 416, 442, forms::TBorderStyle::Single,
                          forms::TFormPosition::ScreenCenter);
}

BOOL CALLBACK AddVisibleWindowTitle(HWND hwnd, LPARAM param) {
    // Invisible and untitled windows are skipped. The buffer holds 255 characters, so longer
    // titles are cut. Returning TRUE keeps EnumWindows going through every top-level window.
    if (!IsWindowVisible(hwnd))
        return TRUE;
    char title[256] = {};
    if (GetWindowTextA(hwnd, title, sizeof title) > 0)
        reinterpret_cast<std::set<std::string>*>(param)->insert(title);
    return TRUE;
}

TStrings VisibleWindowTitles() {
    // A set, so the titles come out sorted and each appears once, even when several windows share
    // a title.
    std::set<std::string> titles;
    EnumWindows(AddVisibleWindowTitle, reinterpret_cast<LPARAM>(&titles));
    return TStrings(titles.begin(), titles.end());
}

// A label inside a panel, wrapping.
forms::TLabel& Note(forms::TForm& form, const std::string& name, forms::TControl& parent, const TPlace& place,
                    const std::string& text) {
    TPlace p = place;
    // The label gets the panel as its parent, so the given place is relative to the panel.
    p.parent = &parent;
    return form.Add<forms::TLabel>(name, p, text, true);
}

TPlace In(forms::TControl& parent, int left, int top, int width, int height) {
    return TPlace{left, top, width, height, &parent};
}

// Builds every control in the order of the form design; the members then find them by name.
void BuildProperties(forms::TForm& f) {
    using namespace forms;
    // The page order fixes the page indexes: itmHelpClick's topics follow Steps, Triggers,
    // Deployables, Details, Advanced, and Security comes last.
    auto& pg = f.Add<TPageControl>("pgProperties", TPlace{6, 6, 404, 396});
    auto& steps = pg.AddPage("tbsSettings", "Steps");
    auto& triggers = pg.AddPage("tbsTriggers", "Triggers");
    auto& deployables = pg.AddPage("tbsDeployables", "Deployables");
    auto& details = pg.AddPage("tbsDetails", "Details");
    auto& advanced = pg.AddPage("tbsAdvanced", "Advanced");
    auto& security = pg.AddPage("tbsSecurity", "Security");

    // Steps.
    f.Add<TLabel>("lblTaskName", In(steps, 6, 6, 300, 18), "").SetVisible(false);
    // The name label and the name box are hidden and lie under the step view; SetValues and Values
    // still carry the name through edtTaskName.
    f.Add<TEdit>("edtTaskName", In(steps, 6, 6, 300, 22)).SetVisible(false);
    f.Add<TStepLinesMemo>("edtMacroView", In(steps, 6, 6, 384, 320));
    f.Add<TButton>("comEditTask", In(steps, 290, 334, 100, 26), "&Edit Steps");

    // Triggers: the list and the group of the option panels.
    auto& list = f.Add<TPanel>("pnlTriggers", In(triggers, 4, 4, 388, 162));
    // A ticked check box turns a trigger on; RowSelect highlights the whole row.
    f.Add<TListView>("lstTriggers", In(list, 0, 0, 388, 162), TViewStyle::Report,
                     TListView::CheckBoxes | TListView::RowSelect);
    f.Add<TGroupBox>("grpParameters", In(triggers, 4, 170, 388, 194), "Trigger Properties");
    // Every option panel below shares this one place; ShowPanel keeps only one of them visible.
    const TPlace option = In(triggers, 12, 188, 372, 170);
    auto& def = f.Add<TPanel>("pnlDefault", option);
    Note(f, "lblDefault", def, {8, 8, 356, 40},
         "This section displays information about the triggers you click above.");
    auto& instructions = f.Add<TPanel>("pnlInstructions", option);
    Note(f, "lblInstructions", instructions, {8, 8, 356, 40},
         "Check the box to the left of the item to set the properties and activate the trigger.");
    auto& none = f.Add<TPanel>("pnlNoOptions", option);
    Note(f, "lblNoOptions", none, {8, 8, 300, 60},
         "There are no options for this trigger.  Check the box to the left of the trigger name to activate.");
    // One hidden picture for each trigger without options, all at the same spot; lstTriggersChange
    // shows the one for the selected row.
    for (const char* name :
         {"imgStartup", "imgLogout", "imgTime", "imgLowMem", "imgDevice", "imgDisplay", "imgPalette", "imgSpooler"})
        f.Add<TImage>(name, In(none, 324, 8, 32, 32)).SetVisible(false);

    auto& schedule = f.Add<TPanel>("pnlSchedule", option);
    // Six tabs in this order; the constructor hides one of them until rdgDivisionClick shows it.
    auto& pgc = f.Add<TPageControl>("pgcSchedule", In(schedule, 0, 0, 372, 170));
    auto& frequency = pgc.AddPage("tbsFrequency", "Frequency");
    auto& start = pgc.AddPage("tbsStartTime", "Start Time");
    auto& late = pgc.AddPage("tbsLateHandling", "Late Handling");
    auto& reschedule = pgc.AddPage("tbsRescheduling", "Rescheduling");
    auto& misc = pgc.AddPage("tbsMisc", "Misc");
    auto& days = pgc.AddPage("tbsDays", "Days");
    f.Add<TRadioButton>("radEvery", In(frequency, 8, 8, 72, 20), "&Every:  ", true);
    // Digits only; a problem reported for PropertiesField::Scalar brings this box forward and
    // focuses it.
    f.Add<TEdit>("edtScalar", In(frequency, 84, 7, 56, 22), TEdit::Digits);
    {
        TStrings items(DivisionCaptions().begin(), DivisionCaptions().end());
        // The unit choices, in three columns; the chosen index drives rdgDivisionClick.
        f.Add<TRadioGroup>("rdgDivision", In(frequency, 8, 32, 348, 74), "", items, 3);
    }
    // A group of its own, apart from the unit group's buttons; the two handlers keep
    // "Every" and "Once" exclusive.
    f.Add<TRadioButton>("radOnce", In(frequency, 8, 112, 348, 20),
                        "&Once, do not reschedule the task after completion", true);
    f.Add<TLabel>("lblLaunchDate", In(start, 8, 11, 118, 18), "Next Launch &Date:");
    f.Add<TDateTimePicker>("dtpLaunchDate", In(start, 130, 8, 226, 22), TDateTimePicker::Kind::Date);
    f.Add<TLabel>("lblLaunchTime", In(start, 8, 39, 118, 18), "Next Launch &Time:");
    f.Add<TDateTimePicker>("dtpLaunchTime", In(start, 130, 36, 120, 22), TDateTimePicker::Kind::Time);
    f.Add<TCheckBox>("chkEndingOn", In(start, 8, 70, 118, 20), "&End On:");
    f.Add<TDateTimePicker>("dtpEndingDate", In(start, 130, 68, 226, 22), TDateTimePicker::Kind::Date);
    f.Add<TDateTimePicker>("dtpEndingTime", In(start, 130, 96, 120, 22), TDateTimePicker::Kind::Time);
    {
        TStrings when(WhenToRunItems().begin(), WhenToRunItems().end());
        f.Add<TRadioGroup>("rdgWhenToRun", In(late, 8, 6, 348, 100), WhenToRunCaption, when);
        TStrings re(ReschedulingItems().begin(), ReschedulingItems().end());
        f.Add<TRadioGroup>("rdgRescheduling", In(reschedule, 8, 6, 348, 100), ReschedulingCaption, re);
    }
    f.Add<TLabel>("lblMisc", In(misc, 8, 8, 348, 18), "This options apply only to Windows 9x and Windows 2000:");
    f.Add<TCheckBox>("chkPowerManagement", In(misc, 8, 34, 348, 20), "Do not start if power management is active");
    f.Add<TCheckBox>("chkStopOnBattery", In(misc, 8, 58, 348, 20), "Do not start if system is running on batteries");
    // pnlDays, pnlMonths and pnlWeeks share the place on the Days tab; rdgDivisionClick hides all
    // three before it shows pnlDays where days apply.
    auto& pnlDays = f.Add<TPanel>("pnlDays", In(days, 0, 0, 364, 142));
    Note(f, "lblDays", pnlDays, {6, 4, 352, 44},
         "Select the days you would like the task to run on.  The task will reschedule to the next selected day "
         "after its first run.");
    const struct {
        const char* name;
        const char* caption;
    } dayBoxes[] = {{"chkMonday", "&Monday"},     {"chkTuesday", "&Tuesday"}, {"chkWednesday", "&Wednesday"},
                    {"chkThursday", "T&hursday"}, {"chkFriday", "&Friday"},   {"chkSaturday", "&Saturday"},
                    {"chkSunday", "S&unday"}};
    // Four boxes per row, 88 apart, with rows 24 apart: i = 5 (Saturday) lands in column 1 of row
    // 1, at 94, 78. The layout starts with Monday, while DayBoxes starts with Sunday.
    for (int i = 0; i < 7; ++i)
        f.Add<TCheckBox>(dayBoxes[i].name, In(pnlDays, 6 + (i % 4) * 88, 54 + (i / 4) * 24, 86, 20),
                         dayBoxes[i].caption);
    auto& months = f.Add<TPanel>("pnlMonths", In(days, 0, 0, 364, 142));
    const char* monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
    // The same grid: i = 11 (December) lands in column 3 of row 2, at 270, 52.
    for (int i = 0; i < 12; ++i)
        f.Add<TCheckBox>(std::string("chk") + monthNames[i], In(months, 6 + (i % 4) * 88, 4 + (i / 4) * 24, 86, 20),
                         monthNames[i]);
    auto& weeks = f.Add<TPanel>("pnlWeeks", In(days, 0, 0, 364, 142));
    const char* weekNames[] = {"First", "Second", "Third", "Fourth", "Last"};
    // One column, 24 apart, named "chkFirstWeek" through "chkLastWeek".
    for (int i = 0; i < 5; ++i)
        f.Add<TCheckBox>(std::string("chk") + weekNames[i] + "Week", In(weeks, 6, 4 + i * 24, 200, 20),
                         std::string(weekNames[i]) + " Week");

    auto& hotkey = f.Add<TPanel>("pnlHotkey", option);
    f.Add<TLabel>("lblHotkey", In(hotkey, 8, 8, 356, 18), "Launch task on this &hotkey:");
    // The constructor sets the rules for which key combinations this control accepts.
    f.Add<THotKey>("htkHotkeyS", In(hotkey, 8, 30, 200, 22));
    auto& shortkey = f.Add<TPanel>("pnlShortkey", option);
    f.Add<TLabel>("lblShortkey", In(shortkey, 8, 8, 356, 18), "&Key sequence:");
    f.Add<TEdit>("edtShortkey", In(shortkey, 8, 30, 250, 22));
    f.Add<TCheckBox>("chkEraseText", In(shortkey, 8, 60, 356, 20), "Erase text before triggering task");
    auto& watcher = f.Add<TPanel>("pnlWindowWatcher", option);
    f.Add<TLabel>("lblWindows", In(watcher, 8, 8, 356, 18),
                  "Enter the title of the &window you wish to use as the trigger:");
    // An editable drop-down: a title may be typed, and cboWindowsEnter refills the list from the
    // visible windows each time the box is entered.
    f.Add<TComboBox>("cboWindows", In(watcher, 8, 30, 356, 200), TComboBox::Style::DropDown);
    // Its checked state travels as MatchSubstring in SetValues and Values.
    f.Add<TCheckBox>("chkWFWExactMatch", In(watcher, 8, 62, 200, 20), "Match &substring");
    auto& idle = f.Add<TPanel>("pnlIdle", option);
    f.Add<TLabel>("lblIdle", In(idle, 8, 10, 356, 18), "Launch task when machine has been &idle for:");
    f.Add<TEdit>("edtIdleTime", In(idle, 8, 32, 50, 22), TEdit::Digits);
    f.Add<TLabel>("lblMinutes", In(idle, 64, 35, 100, 18), "minutes");
    auto& saver = f.Add<TPanel>("pnlScreenSaver", option);
    Note(f, "lblScreenSaver", saver, {8, 8, 356, 60},
         "The screensaver trigger starts a task when the screen saver starts.  NOTE:  This feature is not available "
         "on NT machines running the Win 9x version.");
    auto& logon = f.Add<TPanel>("pnlLogon", option);
    f.Add<TEdit>("edtLogonUsername", In(logon, 8, 8, 200, 22));

    // Deployables.
    f.Add<TListView>("ltvDeployables", In(deployables, 6, 6, 384, 320), TViewStyle::Report, TListView::RowSelect);
    f.Add<TButton>("comAddDeployable", In(deployables, 6, 334, 80, 26), "&Add");
    f.Add<TButton>("comDelete", In(deployables, 92, 334, 80, 26), "D&elete");
    f.Add<TButton>("comDProps", In(deployables, 178, 334, 80, 26), "&Properties");

    // Details.
    f.Add<TMemo>("edtDetails", In(details, 6, 6, 384, 320), true, TEdit::WantReturn);
    f.Add<TButton>("comClear", In(details, 290, 334, 100, 26), "C&lear All");

    // Advanced.
    f.Add<TGroupBox>("grpSecurity", In(advanced, 6, 6, 384, 86), "Security ");
    // The notes and buttons are children of the page itself and lie over the group boxes, which
    // only frame them.
    Note(f, "lblSecurity", advanced, {18, 26, 250, 56},
         "Protect this task with a password against changes, reading or manual launching.");
    f.Add<TButton>("comSecurity", In(advanced, 278, 40, 100, 26), "&Security");
    f.Add<TGroupBox>("grpPriority", In(advanced, 6, 100, 384, 86), "Priority");
    Note(f, "lblPriority", advanced, {18, 120, 250, 56},
         "Choose whether this task may run beside other tasks and what it does when it may not.");
    f.Add<TButton>("comPriority", In(advanced, 278, 134, 100, 26), "&Priority");
    f.Add<TCheckBox>("chkDeleteOnFinish", In(advanced, 8, 198, 300, 20), "&Delete task when finished");

    // The page whose tab is never shown: the values the sub-dialogs edit.
    f.Add<TCheckBox>("chkEnablePassword", In(security, 8, 8, 300, 20), "&Password protect this task");
    // These controls are never seen directly: comSecurityClick and comPriorityClick copy them into
    // a sub-dialog and back after OK, and SetValues and Values load and read them.
    f.Add<TEdit>("edtTaskPassword", In(security, 8, 32, 160, 22), TEdit::Password);
    f.Add<TEdit>("edtConfirmTaskPassword", In(security, 8, 58, 160, 22), TEdit::Password);
    f.Add<TCheckBox>("chkAllowReadAccess", In(security, 8, 84, 300, 20), "Allow &read access to task");
    f.Add<TCheckBox>("chkManualPassword", In(security, 8, 106, 300, 20), "Require password to &launch task manually");
    // Same names as in TfrmPriority, but these are separate controls of this form.
    f.Add<TRadioButton>("rdoAllowSimultaneous", In(security, 8, 132, 360, 20),
                        "Allow this task to run &simultaneously with other tasks", true);
    f.Add<TRadioButton>("rdoRunAlone", In(security, 8, 154, 360, 20), "This task must run &alone");
    f.Add<TGroupBox>("grpRunAlone", In(security, 8, 178, 370, 86),
                     "If another task is running when this task triggers");
    f.Add<TRadioButton>("rdoInterrupt", In(security, 16, 196, 350, 20),
                        "&Interrupt the other task so this task can run", true);
    f.Add<TRadioButton>("rdoLater", In(security, 16, 218, 350, 20),
                        "&Run this task later immediately after the other task finishes");
    f.Add<TRadioButton>("rdoReschedule", In(security, 16, 240, 350, 20),
                        "&Do not run this task this time (reschedule if scheduled)");

    // Under the pages.
    f.Add<TButton>("OKBtn", TPlace{252, 410, 75, 25}, "OK");
    f.Add<TButton>("CancelBtn", TPlace{333, 410, 75, 25}, "Cancel");
    // Ticked means the task is disabled; it maps to DisableTask.
    f.Add<TCheckBox>("chkStatus", TPlace{8, 413, 200, 20}, "&Disable task");
}

// Looks up a built control by its name and type; the constructor binds each member this way.
template <typename T> T& Built(forms::TForm& form, const char* name) {
    return form.Control<T>(name);
}

// Turns the shortcut's three flags into the hot-key control's HOTKEYF bits; Values splits them
// back the same way.
BYTE HotKeyModifiers(const forms::TShortCut& s) {
    return static_cast<BYTE>((s.shift ? HOTKEYF_SHIFT : 0) | (s.ctrl ? HOTKEYF_CONTROL : 0) |
                             (s.alt ? HOTKEYF_ALT : 0));
}

} // namespace

// Members are initialized in declaration order. The comma operator runs BuildProperties inside
// pgProperties' initializer, so this holds only while pgProperties is declared before every other
// control member.
TfrmProperties::TfrmProperties(HWND owner, PropertiesLinks links)
    : forms::TForm(owner, PropertiesStyle()),
      pgProperties((BuildProperties(*this), Built<forms::TPageControl>(*this, "pgProperties"))),
      tbsSettings(Built<forms::TPanel>(*this, "tbsSettings")), tbsTriggers(Built<forms::TPanel>(*this, "tbsTriggers")),
      tbsDeployables(Built<forms::TPanel>(*this, "tbsDeployables")),
      tbsDetails(Built<forms::TPanel>(*this, "tbsDetails")), tbsAdvanced(Built<forms::TPanel>(*this, "tbsAdvanced")),
      tbsSecurity(Built<forms::TPanel>(*this, "tbsSecurity")), lblTaskName(Built<forms::TLabel>(*this, "lblTaskName")),
      edtTaskName(Built<forms::TEdit>(*this, "edtTaskName")),
      edtMacroView(Built<TStepLinesMemo>(*this, "edtMacroView")),
      comEditTask(Built<forms::TButton>(*this, "comEditTask")), pnlTriggers(Built<forms::TPanel>(*this, "pnlTriggers")),
      lstTriggers(Built<forms::TListView>(*this, "lstTriggers")),
      grpParameters(Built<forms::TGroupBox>(*this, "grpParameters")),
      pnlDefault(Built<forms::TPanel>(*this, "pnlDefault")),
      pnlInstructions(Built<forms::TPanel>(*this, "pnlInstructions")),
      pnlNoOptions(Built<forms::TPanel>(*this, "pnlNoOptions")),
      pnlSchedule(Built<forms::TPanel>(*this, "pnlSchedule")),
      pgcSchedule(Built<forms::TPageControl>(*this, "pgcSchedule")),
      radEvery(Built<forms::TRadioButton>(*this, "radEvery")), edtScalar(Built<forms::TEdit>(*this, "edtScalar")),
      rdgDivision(Built<forms::TRadioGroup>(*this, "rdgDivision")),
      radOnce(Built<forms::TRadioButton>(*this, "radOnce")),
      dtpLaunchDate(Built<forms::TDateTimePicker>(*this, "dtpLaunchDate")),
      dtpLaunchTime(Built<forms::TDateTimePicker>(*this, "dtpLaunchTime")),
      chkEndingOn(Built<forms::TCheckBox>(*this, "chkEndingOn")),
      dtpEndingDate(Built<forms::TDateTimePicker>(*this, "dtpEndingDate")),
      dtpEndingTime(Built<forms::TDateTimePicker>(*this, "dtpEndingTime")),
      rdgWhenToRun(Built<forms::TRadioGroup>(*this, "rdgWhenToRun")),
      rdgRescheduling(Built<forms::TRadioGroup>(*this, "rdgRescheduling")),
      chkPowerManagement(Built<forms::TCheckBox>(*this, "chkPowerManagement")),
      chkStopOnBattery(Built<forms::TCheckBox>(*this, "chkStopOnBattery")),
      pnlDays(Built<forms::TPanel>(*this, "pnlDays")), pnlMonths(Built<forms::TPanel>(*this, "pnlMonths")),
      pnlWeeks(Built<forms::TPanel>(*this, "pnlWeeks")), pnlHotkey(Built<forms::TPanel>(*this, "pnlHotkey")),
      htkHotkeyS(Built<forms::THotKey>(*this, "htkHotkeyS")), pnlShortkey(Built<forms::TPanel>(*this, "pnlShortkey")),
      edtShortkey(Built<forms::TEdit>(*this, "edtShortkey")),
      chkEraseText(Built<forms::TCheckBox>(*this, "chkEraseText")),
      pnlWindowWatcher(Built<forms::TPanel>(*this, "pnlWindowWatcher")),
      cboWindows(Built<forms::TComboBox>(*this, "cboWindows")),
      chkWFWExactMatch(Built<forms::TCheckBox>(*this, "chkWFWExactMatch")),
      pnlIdle(Built<forms::TPanel>(*this, "pnlIdle")), edtIdleTime(Built<forms::TEdit>(*this, "edtIdleTime")),
      pnlScreenSaver(Built<forms::TPanel>(*this, "pnlScreenSaver")), pnlLogon(Built<forms::TPanel>(*this, "pnlLogon")),
      edtLogonUsername(Built<forms::TEdit>(*this, "edtLogonUsername")),
      ltvDeployables(Built<forms::TListView>(*this, "ltvDeployables")),
      comAddDeployable(Built<forms::TButton>(*this, "comAddDeployable")),
      comDelete(Built<forms::TButton>(*this, "comDelete")), comDProps(Built<forms::TButton>(*this, "comDProps")),
      edtDetails(Built<forms::TMemo>(*this, "edtDetails")), comClear(Built<forms::TButton>(*this, "comClear")),
      comSecurity(Built<forms::TButton>(*this, "comSecurity")),
      comPriority(Built<forms::TButton>(*this, "comPriority")),
      chkDeleteOnFinish(Built<forms::TCheckBox>(*this, "chkDeleteOnFinish")),
      chkEnablePassword(Built<forms::TCheckBox>(*this, "chkEnablePassword")),
      edtTaskPassword(Built<forms::TEdit>(*this, "edtTaskPassword")),
      edtConfirmTaskPassword(Built<forms::TEdit>(*this, "edtConfirmTaskPassword")),
      chkAllowReadAccess(Built<forms::TCheckBox>(*this, "chkAllowReadAccess")),
      chkManualPassword(Built<forms::TCheckBox>(*this, "chkManualPassword")),
      rdoAllowSimultaneous(Built<forms::TRadioButton>(*this, "rdoAllowSimultaneous")),
      rdoRunAlone(Built<forms::TRadioButton>(*this, "rdoRunAlone")),
      rdoInterrupt(Built<forms::TRadioButton>(*this, "rdoInterrupt")),
      rdoLater(Built<forms::TRadioButton>(*this, "rdoLater")),
      rdoReschedule(Built<forms::TRadioButton>(*this, "rdoReschedule")), OKBtn(Built<forms::TButton>(*this, "OKBtn")),
      CancelBtn(Built<forms::TButton>(*this, "CancelBtn")), chkStatus(Built<forms::TCheckBox>(*this, "chkStatus")),
      links_(std::move(links)), helpKey_(Handle(), kHelpCommand) {
    // Any link the opener leaves empty gets the system version: key scans from VkKeyScanA, titles
    // from the visible windows, and remote paths from an input box.
    if (!links_.KeyScan)
        links_.KeyScan = [](char c) { return static_cast<int16_t>(VkKeyScanA(c)); };
    if (!links_.WindowTitles)
        links_.WindowTitles = VisibleWindowTitles;
    if (!links_.AskRemotePath)
        links_.AskRemotePath = [this](const std::string& proposal) {
            // The proposal comes from AddDroppedFiles as the first dropped file's folder; when no
            // answer comes back, AddDroppedFiles adds nothing.
            return forms::InputQuery(Handle(), text::AddDeployablesTitle, text::AddDeployablesPrompt, proposal);
        };

    // DayBoxes runs from Sunday to Saturday, unlike the Monday-first layout; SetValues, Values and
    // itmDaysClick all index it this way.
    const char* dayNames[] = {"chkSunday",   "chkMonday", "chkTuesday", "chkWednesday",
                              "chkThursday", "chkFriday", "chkSaturday"};
    for (int i = 0; i < 7; ++i)
        DayBoxes[static_cast<size_t>(i)] = &Control<forms::TCheckBox>(dayNames[i]);
    const char* monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
    for (int i = 0; i < 12; ++i)
        MonthBoxes[static_cast<size_t>(i)] = &Control<forms::TCheckBox>(std::string("chk") + monthNames[i]);
    const char* weekNames[] = {"First", "Second", "Third", "Fourth", "Last"};
    for (int i = 0; i < 5; ++i)
        WeekBoxes[static_cast<size_t>(i)] = &Control<forms::TCheckBox>(std::string("chk") + weekNames[i] + "Week");
    // Indexed by trigger row; a null entry makes lstTriggersChange use the no-options panel and
    // the row's picture.
    OptionPanels = {&pnlSchedule, &pnlHotkey, &pnlShortkey, &pnlWindowWatcher, &pnlIdle, nullptr, &pnlScreenSaver};
    const char* pictures[] = {"imgStartup", nullptr,      "imgLogout",  "imgTime",   "imgLowMem",
                              "imgDevice",  "imgDisplay", "imgPalette", "imgSpooler"};
    // Fills NoOptionPictures from trStartup on, using pictures[row - trStartup]; each is drawn
    // from the row's glyph at size 32, the image's size.
    for (int row = trStartup; row < TriggerRowCount; ++row) {
        if (row == trScreensaver) // has its own panel
            continue;
        auto& image = Control<forms::TImage>(pictures[row - trStartup]);
        image.SetBitmap(forms::CreateGlyphBitmap(TriggerRows()[static_cast<size_t>(row)].Picture, 32));
        NoOptionPictures[static_cast<size_t>(row)] = &image;
    }

    // The trigger list: fourteen fixed rows.
    forms::AddGlyphs(ilTriggers_, 14);
    lstTriggers.SetSmallImages(&ilTriggers_);
    lstTriggers.AddColumn("Triggers", 135);
    lstTriggers.AddColumn("Run when...", 226);
    // One item for each TriggerRows entry, in order, so a row's place in the list is the trigger
    // row number that every other member uses.
    for (const TriggerRowInfo& row : TriggerRows())
        lstTriggers.AddItem(row.Caption, {row.RunWhen}, row.Picture);
    // Clearing LVS_EX_HEADERDRAGDROP keeps the columns from being reordered, and clearing
    // HDS_BUTTONS makes the header unclickable.
    ListView_SetExtendedListViewStyleEx(lstTriggers.Handle(), LVS_EX_HEADERDRAGDROP, 0);
    SetWindowLongA(ListView_GetHeader(lstTriggers.Handle()), GWL_STYLE,
                   GetWindowLongA(ListView_GetHeader(lstTriggers.Handle()), GWL_STYLE) & ~HDS_BUTTONS);

    // A single glyph, image index 0, shared by every deployable row.
    forms::AddGlyphs(ilDeployables_, 1);
    ltvDeployables.SetSmallImages(&ilDeployables_);
    ltvDeployables.AddColumn("Name", 80);
    ltvDeployables.AddColumn("Local Path", 150);
    ltvDeployables.AddColumn("Remote Path", 147);

    // The option panels lie inside the group's frame: the frame goes below them.
    SetWindowPos(grpParameters.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // Design state.
    pgProperties.SetTabVisible(pgSecurity, false);
    pgcSchedule.SetTabVisible(spDays, false);
    // pnlDefault is left as the one visible option panel at first.
    for (forms::TControl* panel : {&pnlInstructions, &pnlNoOptions, &pnlSchedule, &pnlHotkey, &pnlShortkey,
                                   &pnlWindowWatcher, &pnlIdle, &pnlScreenSaver, &pnlLogon, &pnlMonths, &pnlWeeks})
        panel->SetVisible(false);
    edtScalar.SetText("1");
    // Defaults of every 1 of the unit at index 1, kept until SetValues loads the task.
    rdgDivision.SetItemIndex(1);
    rdgWhenToRun.SetItemIndex(0);
    rdgRescheduling.SetItemIndex(0);
    dtpLaunchDate.SetFormat("dddd, MMMM dd, yyyy");
    dtpEndingDate.SetFormat("dddd, MMMM dd, yyyy");
    dtpEndingDate.SetEnabled(false);
    dtpEndingTime.SetEnabled(false);
    // Every day starts ticked.
    for (forms::TCheckBox* day : DayBoxes)
        day->SetChecked(true);
    // HKCOMB_NONE makes a key without modifiers invalid, and Alt is then added to it; the starting
    // key is Alt+A.
    SendMessageA(htkHotkeyS.Handle(), HKM_SETRULES, HKCOMB_NONE, MAKELPARAM(HOTKEYF_ALT, 0));
    htkHotkeyS.SetHotKey('A', HOTKEYF_ALT);
    chkEraseText.SetChecked(true);
    // At most three digits, so the idle time is at most 999 minutes.
    edtIdleTime.SetMaxLength(3);
    rdoAllowSimultaneous.SetChecked(true);
    rdoInterrupt.SetChecked(true);
    comDelete.SetEnabled(false);
    comDProps.SetEnabled(false);
    CurrentOptionPanel = &pnlDefault;

    // The days menu opens from WM_CONTEXTMENU over pnlDays; each item passes its choice to
    // ApplyDaysMenu through itmDaysClick.
    popDays.Add("itmDAll", "All", [this] { itmDaysClick(dmAll); });
    popDays.Add("itmDNone", "None", [this] { itmDaysClick(dmNone); });
    popDays.Add("itmDWeekdays", "Weekdays", [this] { itmDaysClick(dmWeekdays); });
    popDays.Add("itmDWeekends", "Weekends", [this] { itmDaysClick(dmWeekends); });

    // Events.
    OKBtn.OnClick = [this] { OKBtnClick(); };
    // Only Cancel has a ModalResult; OKBtnClick sets the result itself, once the values pass the
    // checks and are saved.
    CancelBtn.ModalResult = forms::mrCancel;
    SetDefaultButton(&OKBtn);
    SetCancelButton(&CancelBtn);
    pgProperties.OnChange = [this] { pgPropertiesChange(); };
    lstTriggers.OnSelectItem = [this] { lstTriggersChange(); };
    // Ticking a row's box selects the row too, so its options show at once.
    lstTriggers.OnCheck = [this](int row, bool) {
        // While loadingRows_ is set, or for a row that is already selected, only the option panel
        // is refreshed, so ticks set during loading never move the selection.
        if (!loadingRows_ && row >= 0 && !lstTriggers.Selected(row))
            SelectTriggerRow(row);
        else
            lstTriggersChange();
    };
    lstTriggers.OnClick = [this] { lstTriggersClick(); };
    cboWindows.OnEnter = [this] { cboWindowsEnter(); };
    radEvery.OnClick = [this] { radEveryClick(); };
    radOnce.OnClick = [this] { radOnceClick(); };
    rdgDivision.OnClick = [this] { rdgDivisionClick(); };
    chkEndingOn.OnClick = [this] { chkEndingOnClick(); };
    chkEnablePassword.OnClick = [this] { chkEnablePasswordClick(); };
    comEditTask.OnClick = [this] { comEditTaskClick(); };
    comSecurity.OnClick = [this] { comSecurityClick(); };
    comPriority.OnClick = [this] { comPriorityClick(); };
    comClear.OnClick = [this] { comClearClick(); };
    comAddDeployable.OnClick = [this] { comAddDeployableClick(); };
    comDProps.OnClick = [this] { EditDeployable(); };
    comDelete.OnClick = [this] { comDeleteClick(); };
    ltvDeployables.OnDblClick = [this] { EditDeployable(); };
    ltvDeployables.OnClick = [this] { ltvDeployablesClick(); };
    // Moving the selection with the keyboard updates the buttons too.
    ltvDeployables.OnSelectItem = [this] { ltvDeployablesClick(); };
    // Insert adds a deployable and Delete removes one, as the buttons do.
    ltvDeployables.OnKeyDown = [this](WORD key) {
        if (key == VK_INSERT)
            comAddDeployableClick();
        else if (key == VK_DELETE)
            comDeleteClick();
    };
    // Repaints the trigger list each time the dialog becomes active.
    OnActivate = [this] { lstTriggers.Invalidate(); };
    // Undoes the DragAcceptFiles of FormCreate.
    OnClose = [this](forms::TCloseAction&) { DragAcceptFiles(Handle(), FALSE); };
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        switch (msg) {
        case WM_COMMAND:
            // lParam is 0 for a menu or accelerator command, so a control notification that
            // carries the same id is not taken as a help request.
            if (LOWORD(wParam) == kHelpCommand && lParam == 0) {
                itmHelpClick();
                result = 0;
                return true;
            }
            return false;
        case WM_CONTEXTMENU: {
            HWND target = reinterpret_cast<HWND>(wParam);
            // Only right-clicks on pnlDays or on its child boxes open the days menu; lParam
            // carries screen coordinates.
            if (target == pnlDays.Handle() || IsChild(pnlDays.Handle(), target)) {
                popDays.Popup(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), Handle());
                result = 0;
                return true;
            }
            return false;
        }
        case WM_DROPFILES: {
            HDROP drop = reinterpret_cast<HDROP>(wParam);
            TStrings files;
            // Index 0xFFFFFFFF asks DragQueryFileA for the number of files; names that come back
            // empty are skipped.
            const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                char name[MAX_PATH] = {};
                if (DragQueryFileA(drop, i, name, sizeof name) > 0)
                    files.push_back(name);
            }
            // The drop is released in every case; files dropped while a page other than
            // Deployables is showing are ignored.
            DragFinish(drop);
            if (pgProperties.ActivePage() == pgDeployables)
                forms::Application().Guard([&] { AddDroppedFiles(files); });
            result = 0;
            return true;
        }
        default:
            return false;
        }
    };
    FormCreate();
}

// Clears the step builder's back pointer, which comEditTaskClick sets, but only while it still
// points at this dialog.
TfrmProperties::~TfrmProperties() {
    // The step builder keeps no pointer to a dialog that is gone.
    if (links_.StepBuilder && links_.StepBuilder->PropertiesDialog == this)
        links_.StepBuilder->PropertiesDialog = nullptr;
}

void TfrmProperties::FormCreate() {
    // Resets the trigger state, so the first visit to the trigger page loads it. The launch
    // pickers start at now and the ending pickers at 1.0 past now, until SetValues replaces them.
    CurrentOptionPanel = &pnlDefault;
    CurrentTriggerPicture = nullptr;
    TriggerPageFresh = true;
    TriggersLoaded = false;
    const TDateTime now = Now();
    dtpLaunchDate.SetValue(now);
    dtpLaunchTime.SetValue(now);
    dtpEndingDate.SetValue(now + 1.0);
    dtpEndingTime.SetValue(now + 1.0);
    // Lets WM_DROPFILES reach the handler in OnMessage.
    DragAcceptFiles(Handle(), TRUE);
}

uint16_t TfrmProperties::KeyNameToVirtualKey(const std::string& name, const KeyScanFn& scan) {
    return zv::KeyNameToVirtualKey(name, scan);
}

void TfrmProperties::LoadTask(const ZVTask& task, TDateTime now) {
    // The dialog works on a copy held in Task; originalName_ goes to ValidateProperties and
    // opening_ to SaveProperties when OK is pressed.
    Task = std::make_unique<ZVTask>();
    ZVTaskList::CopyTask(task, *Task, false);
    originalName_ = task.Name;
    SetCaption(text::PropertiesCaption + task.Name);
    lblTaskName.SetText(task.Name);
    opening_ = OpenProperties(*Task, now);
    // A task that belongs to a list also gets its reference in that list recorded.
    if (task.Owner)
        opening_.Task = task.Owner->RefOf(task);
    SetValues(opening_.Values);
    // Brings the enabled state of the password controls in line with the loaded check box.
    chkEnablePasswordClick();
    pgProperties.SetActivePage(pgSteps);
}

void TfrmProperties::SetValues(const PropertiesValues& v) {
    edtTaskName.SetText(v.Name);
    chkStatus.SetChecked(v.DisableTask);
    dtpLaunchDate.SetValue(v.LaunchDate);
    dtpLaunchTime.SetValue(v.LaunchTime);
    dtpEndingDate.SetValue(v.EndingDate);
    dtpEndingTime.SetValue(v.EndingTime);
    // Each branch runs its matching click handler, so the enabled states follow the loaded choice;
    // only the repeating branch updates the Days panel and tab.
    if (v.Every) {
        radEvery.SetChecked(true);
        edtScalar.SetText(v.Scalar);
        rdgDivision.SetItemIndex(v.Division);
        radEveryClick();
        rdgDivisionClick();
    } else {
        radOnce.SetChecked(true);
        radOnceClick();
    }
    rdgWhenToRun.SetItemIndex(v.WhenToRun);
    rdgRescheduling.SetItemIndex(v.Rescheduling);
    chkEndingOn.SetChecked(v.EndingOn);
    // Enables or disables the ending pickers to match the loaded check box.
    chkEndingOnClick();
    edtMacroView.SetStepLines(v.Steps);
    edtDetails.SetLines(v.Details);
    cboWindows.SetText(v.WindowTitle);
    edtIdleTime.SetText(v.IdleTime);
    edtLogonUsername.SetText(v.LogonUserName);
    edtShortkey.SetText(v.AutoKeys);
    chkEraseText.SetChecked(v.EraseText);
    chkEnablePassword.SetChecked(v.PasswordEnabled);
    edtTaskPassword.SetText(v.Password);
    edtConfirmTaskPassword.SetText(v.ConfirmPassword);
    chkAllowReadAccess.SetChecked(v.AllowReadAccess);
    chkManualPassword.SetChecked(v.ManualPassword);
    (v.RunAlone ? rdoRunAlone : rdoAllowSimultaneous).SetChecked(true);
    forms::TRadioButton* conflict[] = {&rdoInterrupt, &rdoLater, &rdoReschedule};
    // Conflict values out of range are clamped: -1 picks Interrupt and 5 picks Reschedule.
    conflict[std::clamp(v.Conflict, 0, 2)]->SetChecked(true);
    chkPowerManagement.SetChecked(v.PowerManagement);
    chkStopOnBattery.SetChecked(v.StopOnBattery);
    chkDeleteOnFinish.SetChecked(v.DeleteOnFinish);
    for (size_t i = 0; i < 7; ++i)
        DayBoxes[i]->SetChecked(v.Days[i]);
    for (size_t i = 0; i < 12; ++i)
        MonthBoxes[i]->SetChecked(v.Months[i]);
    for (size_t i = 0; i < 5; ++i)
        WeekBoxes[i]->SetChecked(v.Weeks[i]);
    ltvDeployables.Clear();
    for (const ZVDeployable& d : v.Deployables)
        ltvDeployables.AddItem(d.Name, {d.LocalPath, d.RemotePath}, 0);
    // The trigger rows, the hot key and the match box are set only when the values carry loaded
    // triggers; loadingRows_ keeps the ticks from moving the selection.
    if (v.TriggersLoaded) {
        loadingRows_ = true;
        for (int r = 0; r < TriggerRowCount; ++r)
            lstTriggers.SetChecked(r, v.Rows[static_cast<size_t>(r)]);
        loadingRows_ = false;
        htkHotkeyS.SetHotKey(v.HotKey.key, HotKeyModifiers(v.HotKey));
        chkWFWExactMatch.SetChecked(v.MatchSubstring);
    }
}

PropertiesValues TfrmProperties::Values() const {
    PropertiesValues v;
    v.Name = edtTaskName.Text();
    v.DisableTask = chkStatus.Checked();
    v.Every = radEvery.Checked();
    v.Scalar = edtScalar.Text();
    v.Division = rdgDivision.ItemIndex();
    v.LaunchDate = dtpLaunchDate.Value();
    v.LaunchTime = dtpLaunchTime.Value();
    v.EndingDate = dtpEndingDate.Value();
    v.EndingTime = dtpEndingTime.Value();
    v.EndingOn = chkEndingOn.Checked();
    v.WhenToRun = rdgWhenToRun.ItemIndex();
    v.Rescheduling = rdgRescheduling.ItemIndex();
    v.Steps = edtMacroView.StepLines();
    v.Details = edtDetails.Lines();
    v.WindowTitle = cboWindows.Text();
    v.IdleTime = edtIdleTime.Text();
    v.LogonUserName = edtLogonUsername.Text();
    v.AutoKeys = edtShortkey.Text();
    v.EraseText = chkEraseText.Checked();
    v.PasswordEnabled = chkEnablePassword.Checked();
    v.Password = edtTaskPassword.Text();
    v.ConfirmPassword = edtConfirmTaskPassword.Text();
    v.AllowReadAccess = chkAllowReadAccess.Checked();
    v.ManualPassword = chkManualPassword.Checked();
    v.RunAlone = rdoRunAlone.Checked();
    // Later takes precedence over Reschedule, and with neither checked the value is ccInterrupt.
    v.Conflict = rdoLater.Checked() ? ccLater : rdoReschedule.Checked() ? ccReschedule : ccInterrupt;
    v.PowerManagement = chkPowerManagement.Checked();
    v.StopOnBattery = chkStopOnBattery.Checked();
    v.DeleteOnFinish = chkDeleteOnFinish.Checked();
    for (size_t i = 0; i < 7; ++i)
        v.Days[i] = DayBoxes[i]->Checked();
    for (size_t i = 0; i < 12; ++i)
        v.Months[i] = MonthBoxes[i]->Checked();
    for (size_t i = 0; i < 5; ++i)
        v.Weeks[i] = WeekBoxes[i]->Checked();
    for (int i = 0; i < ltvDeployables.Count(); ++i)
        v.Deployables.push_back(
            {ltvDeployables.ItemText(i, 0), ltvDeployables.ItemText(i, 1), ltvDeployables.ItemText(i, 2)});
    // The rows are read whether or not the trigger page was ever loaded; TriggersLoaded tells
    // whether they came from the task.
    v.TriggersLoaded = TriggersLoaded;
    for (int r = 0; r < TriggerRowCount; ++r)
        v.Rows[static_cast<size_t>(r)] = lstTriggers.Checked(r);
    // The modifier bits are split back into the shift, ctrl and alt flags.
    const BYTE modifiers = htkHotkeyS.Modifiers();
    v.HotKey.key = htkHotkeyS.Key();
    v.HotKey.shift = (modifiers & HOTKEYF_SHIFT) != 0;
    v.HotKey.ctrl = (modifiers & HOTKEYF_CONTROL) != 0;
    v.HotKey.alt = (modifiers & HOTKEYF_ALT) != 0;
    v.MatchSubstring = chkWFWExactMatch.Checked();
    return v;
}

void TfrmProperties::pgPropertiesChange() {
    const int page = pgProperties.ActivePage();
    // Only the first visit to the trigger page loads its controls; later visits keep what the user
    // set.
    if (page == pgTriggers) {
        pnlTriggers.SetVisible(true);
        if (TriggerPageFresh)
            LoadTriggerControls();
    } else if (page == pgDeployables) {
        // Updates the Properties and Delete buttons for the current selection.
        ltvDeployablesClick();
    } else if (page == pgDetails) {
        tbsDetailsShow();
    }
}

void TfrmProperties::LoadTriggerControls() {
    // Both flags are set before the Task check, so a dialog without a task never tries to load
    // again.
    TriggerPageFresh = false;
    TriggersLoaded = true;
    if (!Task)
        return;
    // Only the trigger page's own controls: what the user changed on the other pages since
    // the dialog opened stays as typed.
    PropertiesValues v = Values();
    // LoadTriggerValues writes only the trigger fields of the snapshot.
    LoadTriggerValues(*Task, v, links_.KeyScan);
    loadingRows_ = true;
    for (int r = 0; r < TriggerRowCount; ++r)
        lstTriggers.SetChecked(r, v.Rows[static_cast<size_t>(r)]);
    loadingRows_ = false;
    // The hot-key control is enabled and set only when the hot-key row is ticked.
    if (v.Rows[trHotkey]) {
        htkHotkeyS.SetEnabled(true);
        htkHotkeyS.SetHotKey(v.HotKey.key, HotKeyModifiers(v.HotKey));
    }
    chkWFWExactMatch.SetChecked(v.MatchSubstring);
    // The first ticked row is chosen, or trSchedule when none is ticked: with rows 3 and 7 ticked,
    // row 3 is chosen. Either way, the selection passes through trSchedule first.
    int first = trSchedule;
    for (int r = 0; r < TriggerRowCount; ++r) {
        if (v.Rows[static_cast<size_t>(r)]) {
            first = r;
            break;
        }
    }
    SelectTriggerRow(trSchedule);
    SelectTriggerRow(first);
    lstTriggers.SetFocus();
}

void TfrmProperties::SelectTriggerRow(int row) {
    // Leaves one row selected, and refreshes the option panel directly here rather than through
    // the selection event.
    lstTriggers.ClearSelection();
    lstTriggers.SetSelected(row, true);
    lstTriggers.SetItemFocused(row);
    lstTriggers.MakeVisible(row);
    lstTriggersChange();
}

void TfrmProperties::ShowPanel(forms::TControl& panel) {
    // Hides the previous panel unless it is the same one, so two calls with one panel leave it
    // shown.
    if (CurrentOptionPanel && CurrentOptionPanel != &panel)
        CurrentOptionPanel->SetVisible(false);
    panel.SetVisible(true);
    CurrentOptionPanel = &panel;
}

void TfrmProperties::lstTriggersChange() {
    const int row = lstTriggers.SelectedIndex();
    // With nothing selected, the current panel stays as it is.
    if (row < 0)
        return;
    const bool ticked = lstTriggers.Checked(row);
    // A row with its own panel shows that panel when ticked and the instructions when not; the
    // picture is left alone here, hidden along with pnlNoOptions.
    if (forms::TPanel* panel = OptionPanels[static_cast<size_t>(row)]) {
        ShowPanel(ticked ? static_cast<forms::TControl&>(*panel) : pnlInstructions);
        return;
    }
    // A row without a panel swaps the picture: the old one is hidden, and when the row is ticked,
    // pnlNoOptions shows with the row's picture if it has one.
    if (CurrentTriggerPicture)
        CurrentTriggerPicture->SetVisible(false);
    CurrentTriggerPicture = nullptr;
    if (ticked) {
        ShowPanel(pnlNoOptions);
        if (forms::TImage* picture = NoOptionPictures[static_cast<size_t>(row)]) {
            picture->SetVisible(true);
            CurrentTriggerPicture = picture;
        }
    } else {
        ShowPanel(pnlInstructions);
    }
}

void TfrmProperties::lstTriggersClick() {
    // A click on a row's check box selects the row as well.
    const DWORD pos = GetMessagePos();
    // GetMessagePos gives the screen position of the click; it is converted to the list's
    // coordinates and kept in MouseX and MouseY.
    POINT pt{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    ScreenToClient(lstTriggers.Handle(), &pt);
    MouseX = pt.x;
    MouseY = pt.y;
    LVHITTESTINFO hit{};
    hit.pt = pt;
    const int row = ListView_HitTest(lstTriggers.Handle(), &hit);
    // Only an unselected row gets selected, so a click on the current row does not reset its
    // panel.
    if (row >= 0 && !lstTriggers.Selected(row))
        SelectTriggerRow(row);
}

void TfrmProperties::radEveryClick() {
    // radEvery and radOnce are in separate groups, so each handler unchecks the other; the handler
    // does nothing when the button was unchecked.
    if (radEvery.Checked()) {
        radOnce.SetChecked(false);
        // Repeating enables the unit group and the count box; radOnceClick disables both.
        rdgDivision.SetEnabled(true);
        edtScalar.SetEnabled(true);
    }
}

void TfrmProperties::radOnceClick() {
    if (radOnce.Checked()) {
        radEvery.SetChecked(false);
        rdgDivision.SetEnabled(false);
        edtScalar.SetEnabled(false);
    }
}

void TfrmProperties::rdgDivisionClick() {
    pnlDays.SetVisible(false);
    pnlWeeks.SetVisible(false);
    pnlMonths.SetVisible(false);
    // When DivisionShowsDays gives none, all three panels stay hidden and the Days tab keeps its
    // visibility; true shows pnlDays and the tab, and false hides the tab.
    const std::optional<bool> days = DivisionShowsDays(rdgDivision.ItemIndex());
    if (!days)
        return;
    if (*days)
        pnlDays.SetVisible(true);
    pgcSchedule.SetTabVisible(spDays, *days);
}

void TfrmProperties::chkEndingOnClick() {
    const bool on = chkEndingOn.Checked();
    dtpEndingDate.SetEnabled(on);
    dtpEndingTime.SetEnabled(on);
    // Focus moves only while this dialog is the active window, so loading values through SetValues
    // does not take focus.
    if (on && GetActiveWindow() == Handle())
        dtpEndingDate.SetFocus();
}

void TfrmProperties::chkEnablePasswordClick() {
    const bool on = chkEnablePassword.Checked();
    // The two password boxes and the two access options can be used only while protection is on.
    for (forms::TControl* c : std::initializer_list<forms::TControl*>{&edtTaskPassword, &edtConfirmTaskPassword,
                                                                      &chkAllowReadAccess, &chkManualPassword})
        c->SetEnabled(on);
}

void TfrmProperties::itmDaysClick(DaysMenuItem item) {
    // ApplyDaysMenu returns the seven ticks Sunday first, the order DayBoxes uses.
    const zv::DayBoxes days = ApplyDaysMenu(item);
    for (size_t i = 0; i < 7; ++i)
        DayBoxes[i]->SetChecked(days[i]);
}

void TfrmProperties::cboWindowsEnter() {
    // The typed text is saved before the list is refilled and put back afterwards.
    const std::string typed = cboWindows.Text();
    cboWindows.SetItems(links_.WindowTitles());
    cboWindows.SetText(typed);
}

void TfrmProperties::comEditTaskClick() {
    TfrmStepBuilder* builder = links_.StepBuilder;
    // Without a step builder or a loaded task, the button does nothing.
    if (!builder || !Task)
        return;
    // The destructor clears this back pointer again.
    builder->PropertiesDialog = this;
    // The list's current rows go into the task first, so the step editor sees deployables added
    // here.
    DeployablesFromRows(Values().Deployables, *Task);
    // A non-zero result reloads the rows from the task; zero shows the step editor error and
    // leaves the list as it was.
    if (builder->EditTaskSteps(Task.get()) != 0) {
        ltvDeployables.Clear();
        for (const ZVDeployable& d : DeployableRows(*Task))
            ltvDeployables.AddItem(d.Name, {d.LocalPath, d.RemotePath}, 0);
        ltvDeployablesClick();
    } else {
        forms::MessageBox(text::StepEditorError, text::StepEditorErrorTitle, MB_ICONEXCLAMATION, Handle());
    }
}

void TfrmProperties::comSecurityClick() {
    // Copies the hidden Security page controls into the dialog, and copies them back only after
    // OK; Cancel leaves them unchanged.
    TfrmSecurity dialog(Handle(), links_.Help);
    dialog.chkEnablePassword.SetChecked(chkEnablePassword.Checked());
    dialog.edtTaskPassword.SetText(edtTaskPassword.Text());
    dialog.edtConfirmTaskPassword.SetText(edtConfirmTaskPassword.Text());
    dialog.chkAllowReadAccess.SetChecked(chkAllowReadAccess.Checked());
    dialog.chkManualPassword.SetChecked(chkManualPassword.Checked());
    // Brings the dialog's enabled states in line before it shows; chkEnablePasswordClick below
    // does the same for this form.
    dialog.chkEnablePasswordClick();
    if (dialog.ShowModal() != forms::mrOk)
        return;
    chkEnablePassword.SetChecked(dialog.chkEnablePassword.Checked());
    edtTaskPassword.SetText(dialog.edtTaskPassword.Text());
    edtConfirmTaskPassword.SetText(dialog.edtConfirmTaskPassword.Text());
    chkAllowReadAccess.SetChecked(dialog.chkAllowReadAccess.Checked());
    chkManualPassword.SetChecked(dialog.chkManualPassword.Checked());
    chkEnablePasswordClick();
}

void TfrmProperties::comPriorityClick() {
    TfrmPriority dialog(Handle(), links_.Help);
    (rdoRunAlone.Checked() ? dialog.rdoRunAlone : dialog.rdoAllowSimultaneous).SetChecked(true);
    (rdoLater.Checked()        ? dialog.rdoLater
     : rdoReschedule.Checked() ? dialog.rdoReschedule
                               : dialog.rdoInterrupt)
        .SetChecked(true);
    // Enables the dialog's conflict choices to match the run-alone choice just set.
    dialog.rdoRunAloneClick();
    // On OK, the choices are copied back with the same precedence that Values uses: Later, then
    // Reschedule, otherwise Interrupt.
    if (dialog.ShowModal() != forms::mrOk)
        return;
    (dialog.rdoRunAlone.Checked() ? rdoRunAlone : rdoAllowSimultaneous).SetChecked(true);
    (dialog.rdoLater.Checked()        ? rdoLater
     : dialog.rdoReschedule.Checked() ? rdoReschedule
                                      : rdoInterrupt)
        .SetChecked(true);
}

void TfrmProperties::comClearClick() {
    edtDetails.SetText("");
}

void TfrmProperties::tbsDetailsShow() {
    edtDetails.SetFocus();
}

void TfrmProperties::comAddDeployableClick() {
    TfrmDepProps dialog(Handle());
    if (links_.PickFile)
        dialog.PickFile = links_.PickFile;
    // The name box gets focus when the dialog shows.
    dialog.OnShow = [&dialog] { dialog.cboDepName.SetFocus(); };
    if (dialog.ShowModal() != forms::mrOk)
        return;
    // Runs the name box's exit handler before its values are read.
    dialog.cboDepNameExit();
    // The new deployable is appended after the last row.
    ltvDeployables.AddItem(dialog.cboDepName.Text(), {dialog.edtLocalPath.Text(), dialog.edtRemotePath.Text()}, 0);
    ltvDeployablesClick();
}

void TfrmProperties::EditDeployable() {
    const int row = ltvDeployables.SelectedIndex();
    if (row < 0)
        return;
    TfrmDepProps dialog(Handle());
    if (links_.PickFile)
        dialog.PickFile = links_.PickFile;
    // For an existing row, the plain name box replaces the combo, and the three boxes are filled
    // from the row's three columns.
    dialog.cboDepName.SetVisible(false);
    dialog.edtDepName.SetVisible(true);
    dialog.edtDepName.SetText(ltvDeployables.ItemText(row, 0));
    dialog.edtLocalPath.SetText(ltvDeployables.ItemText(row, 1));
    dialog.edtRemotePath.SetText(ltvDeployables.ItemText(row, 2));
    dialog.OnShow = [&dialog] { dialog.edtDepName.SetFocus(); };
    // Cancel leaves the row as it was; OK rewrites all three columns.
    if (dialog.ShowModal() != forms::mrOk)
        return;
    ltvDeployables.SetItemText(row, 0, dialog.edtDepName.Text());
    ltvDeployables.SetItemText(row, 1, dialog.edtLocalPath.Text());
    ltvDeployables.SetItemText(row, 2, dialog.edtRemotePath.Text());
}

void TfrmProperties::comDeleteClick() {
    const int row = ltvDeployables.SelectedIndex();
    if (row >= 0) {
        // MB_DEFBUTTON2 makes No the default answer.
        const UINT flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
        bool remove = forms::MessageBox(text::RemoveDeployable, text::RemoveDeployableTitle, flags, Handle()) == IDYES;
        // A second confirmation comes only when a step of the loaded task uses the deployable's
        // name.
        if (remove && Task && DeployableInUse(Task->Steps, ltvDeployables.ItemText(row, 0)))
            remove = forms::MessageBox(text::RemoveUsedDeployable, text::RemoveUsedDeployableTitle, flags, Handle()) ==
                     IDYES;
        if (remove) {
            ltvDeployables.DeleteItem(row);
            if (ltvDeployables.Count() > 0) {
                // The row above the removed one is selected, or the new first row: removing row 2
                // of 3 selects row 1, and removing row 0 selects the new row 0.
                const int next = row > 0 ? row - 1 : 0;
                ltvDeployables.SetSelected(next, true);
                ltvDeployables.SetItemFocused(next);
            }
            ltvDeployables.SetFocus();
        }
    }
    // Runs even when nothing was selected or removed, so the buttons match the selection after
    // every call.
    ltvDeployablesClick();
}

void TfrmProperties::ltvDeployablesClick() {
    const bool selected = ltvDeployables.SelectedIndex() >= 0;
    comDProps.SetEnabled(selected);
    comDelete.SetEnabled(selected);
}

void TfrmProperties::AddDroppedFiles(const TStrings& files) {
    // An empty drop, or a remote path that is not given, adds nothing.
    if (files.empty())
        return;
    const auto entered = links_.AskRemotePath(ExtractFilePath(files[0]));
    if (!entered)
        return;
    std::string folder = *entered;
    // A non-empty folder gets a trailing backslash, so "Tools" and the file x.exe give the remote
    // path "Tools\x.exe"; an empty answer makes each remote path the same as its local path.
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    for (const std::string& file : files) {
        const std::string name = ExtractFileName(file);
        ltvDeployables.AddItem(name, {file, folder.empty() ? file : folder + name}, 0);
    }
    ltvDeployablesClick();
}

// Maps a problem's field to the control to focus; None gives null.
forms::TControl* TfrmProperties::FieldControl(PropertiesField field) {
    switch (field) {
    case PropertiesField::Name:
        return &edtTaskName;
    case PropertiesField::Scalar:
        return &edtScalar;
    case PropertiesField::HotKey:
        return &htkHotkeyS;
    case PropertiesField::AutoKeys:
        return &edtShortkey;
    case PropertiesField::WindowTitle:
        return &cboWindows;
    case PropertiesField::IdleTime:
        return &edtIdleTime;
    case PropertiesField::None:
        break;
    }
    return nullptr;
}

void TfrmProperties::ShowProblem(const PropertiesProblem& problem) {
    forms::MessageBox(problem.Text, problem.Title, MB_ICONEXCLAMATION, Handle());
    // A problem on a trigger row or on the idle time switches to the trigger page and runs
    // pgPropertiesChange, so a first visit loads the triggers.
    if (problem.Row >= 0 || problem.Focus == PropertiesField::IdleTime) {
        if (pgProperties.ActivePage() != pgTriggers) {
            pgProperties.SetActivePage(pgTriggers);
            pgPropertiesChange();
        }
    }
    if (problem.Row >= 0)
        SelectTriggerRow(problem.Row);
    if (problem.Focus == PropertiesField::Scalar) {
        // The repeat box is checked whether or not the schedule is ticked: show it either way.
        ShowPanel(pnlSchedule);
        pgcSchedule.SetActivePage(spFrequency);
    }
    // Focus is set only on a visible control, so a field on a hidden panel is skipped.
    if (forms::TControl* control = FieldControl(problem.Focus); control && IsWindowVisible(control->Handle()))
        control->SetFocus();
}

void TfrmProperties::OKBtnClick() {
    const PropertiesValues values = Values();
    TZVTaskController* controller = links_.Controller;
    // Without a controller, ValidateProperties gets null in place of the task list.
    const auto problems =
        ValidateProperties(values, originalName_, controller ? &controller->List() : nullptr, links_.KeyScan);
    // The problems are shown in turn; each may change the page and the focus, so the last one
    // decides where the dialog ends up.
    for (const PropertiesProblem& problem : problems)
        ShowProblem(problem);
    if (!problems.empty())
        return;
    // Without a controller or a task, the dialog closes as OK without saving.
    if (!controller || !Task) {
        SetModalResult(forms::mrOk);
        return;
    }
    // The result is kept in LastSave; the dialog closes only on Saved or Missing and stays open
    // for any other result.
    LastSave = SaveProperties(*controller, values, *Task, opening_, Now());
    if (*LastSave == PropertiesSaveResult::Saved || *LastSave == PropertiesSaveResult::Missing)
        SetModalResult(forms::mrOk);
}

void TfrmProperties::itmHelpClick() {
    static const char* const topics[] = {"Prop_Settings", "Prop_Triggers", "Prop_Deployables", "Prop_Details",
                                         "Prop_Advanced"};
    const int page = pgProperties.ActivePage();
    // Pages 0 to 4 have topics; the Security page shows nothing, and neither does any page when
    // there is no help link.
    if (links_.Help && page >= 0 && page < 5)
        links_.Help->ShowHelpTopic(topics[page]);
}

} // namespace zv

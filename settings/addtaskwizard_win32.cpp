/*
 * A modal wizard that builds one ZVTask. It has twelve hidden panels on one form, and ShowPage
 * shows one of them at a time. Next and Back go through Navigator, which picks the following page
 * from the checked triggers and validates the current page through ValidatePage. Answers copies
 * every control into a WizardAnswers. CheckWizardPage and CheckWizardAnswers check that copy, and
 * BuildWizardTask fills Task from it. Finish hands Task to the Commit hook and closes the form
 * with mrOk. The hooks EditSteps, ListWindowTitles, Help, Preferences, Commit and Tasks may be
 * unset, and each use of them is then skipped.
 */
#include "settings/addtaskwizard_win32.h"

#include <algorithm>
#include <set>

#include "forms/application_win32.h"
#include "forms/dialogs_win32.h"
#include "settings/wizardtexts.h"

namespace zv {

using forms::TPlace;

namespace {

constexpr int ClientWidth = 500;
constexpr int ClientHeight = 340;
// Pages fill the client area above the button row, which starts at y 304.
constexpr int PageHeight = 290;
constexpr WORD HelpCommand = 0x7E01; // the F1 accelerator

forms::TFormStyle WizardStyle() {
    forms::TFormStyle style;
    style.className = "TfrmAddTaskWizard";
    style.caption = text::WizardCaption;
    style.clientWidth = ClientWidth;
    style.clientHeight = ClientHeight;
    style.borderStyle = forms::TBorderStyle::Dialog;
    style.position = forms::TFormPosition::ScreenCenter;
    style.minimizeBox = false;
    style.maximizeBox = false;
    return style;
}

// Exclamation, and any value not listed, map to the warning icon.
UINT WizardIconFlags(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return MB_ICONINFORMATION;
    case PromptIcon::Stop:
        return MB_ICONSTOP;
    case PromptIcon::Question:
        return MB_ICONQUESTION;
    case PromptIcon::Exclamation:
        break;
    }
    return MB_ICONWARNING;
}

// EnumWindows callback. The pair carries the output set and the visible-only flag, and returning
// TRUE keeps the enumeration going.
BOOL CALLBACK CollectTitle(HWND window, LPARAM param) {
    auto* out = reinterpret_cast<std::pair<std::set<std::string>*, bool>*>(param);
    if (out->second && !IsWindowVisible(window))
        return TRUE;
    // A title longer than the buffer is cut short, and a window with an empty title adds nothing.
    char title[255] = {};
    const int length = GetWindowTextA(window, title, sizeof(title));
    if (length > 0)
        out->first->insert(std::string(title, static_cast<size_t>(length)));
    return TRUE;
}

// The titles of the desktop's top-level windows, sorted, each once.
TStrings DesktopWindowTitles(bool visibleOnly) {
    // The set both sorts the titles and drops duplicates.
    std::set<std::string> titles;
    std::pair<std::set<std::string>*, bool> param{&titles, visibleOnly};
    EnumWindows(CollectTitle, reinterpret_cast<LPARAM>(&param));
    return TStrings(titles.begin(), titles.end());
}

// Given to the wizard checks so they can map a typed character to a virtual key and shift state
// through the current keyboard layout.
int16_t KeyboardScan(char c) {
    return VkKeyScanA(c);
}

// Converts the control's HOTKEYF_ bits into shortcut flags; for example, Alt+A gives key 'A' with
// only alt set.
forms::TShortCut ShortCutOf(const forms::THotKey& box) {
    const BYTE modifiers = box.Modifiers();
    forms::TShortCut key;
    key.key = box.Key();
    key.shift = (modifiers & HOTKEYF_SHIFT) != 0;
    key.ctrl = (modifiers & HOTKEYF_CONTROL) != 0;
    key.alt = (modifiers & HOTKEYF_ALT) != 0;
    return key;
}

} // namespace

// Raises OnEnter when the combo box gains focus, then passes the notification on so normal combo
// handling still runs.
void TEnterComboBox::Command(WORD code, WORD id) {
    if (code == CBN_SETFOCUS)
        Fire(OnEnter);
    forms::TComboBox::Command(code, id);
}

TfrmAddTaskWizard::TfrmAddTaskWizard(HWND owner)
    : forms::TForm(owner, WizardStyle()),
      comBack(Add<forms::TButton>("comBack", TPlace{235, 304, 82, 26}, text::WizardBack)),
      comNext(Add<forms::TButton>("comNext", TPlace{321, 304, 82, 26}, text::WizardNext)),
      comCancel(Add<forms::TButton>("comCancel", TPlace{410, 304, 82, 26}, text::WizardCancel)) {
    // Task exists before the pages, so the step builder and Finish can both work on it.
    Task = std::make_unique<ZVTask>();
    Task->Reserved28 = 0;
    Task->StartTime = Now();
    // The pages must be built before the date pickers are set and the first page is shown.
    BuildPages();

    comBack.SetEnabled(false);
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(&comNext);
    SetCancelButton(&comCancel);
    comNext.OnClick = [this] { comNextClick(); };
    comBack.OnClick = [this] { comBackClick(); };

    // Registering the F1 accelerator with the application makes F1 arrive as a WM_COMMAND carrying
    // HelpCommand, which OnMessage intercepts.
    ACCEL help{FVIRTKEY, VK_F1, HelpCommand};
    accelerators_.reset(CreateAcceleratorTableA(&help, 1));
    forms::Application().SetAccelerators(Handle(), accelerators_.get());
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
        // A high word of 1 marks the command as coming from an accelerator.
        if (msg == WM_COMMAND && HIWORD(wParam) == 1 && LOWORD(wParam) == HelpCommand) {
            itmHelpClick();
            result = 0;
            return true;
        }
        return false;
    };

    // OpenedAt is kept so Finish can compare the chosen first start with the time the wizard
    // opened.
    const TDateTime now = OpenedAt = Now();
    dtpFirstDate->SetValue(now);
    dtpFirstTime->SetValue(now);
    dtpLastDate->SetValue(now + 7);
    dtpLastTime->SetValue(now + 7);
    ShowPage(wpTitle);
}

TfrmAddTaskWizard::~TfrmAddTaskWizard() {
    // Unregisters the table so the application stops translating keys for this form's handle.
    forms::Application().SetAccelerators(Handle(), nullptr);
}

// Each page is a hidden panel stored in Pages at its index, with a bold title taken from
// WizardTitles at that index. The index must be valid for both.
forms::TPanel& TfrmAddTaskWizard::AddPage(int page, const char* name) {
    forms::TPanel& panel = Add<forms::TPanel>(name, TPlace{0, 0, ClientWidth, PageHeight});
    Pages[static_cast<size_t>(page)] = &panel;
    forms::TLabel& title =
        Add<forms::TLabel>(std::string(name) + "Title", TPlace{20, 14, 460, 22, &panel}, text::WizardTitles[page]);
    title.SetBold(true);
    panel.SetVisible(false);
    return panel;
}

void TfrmAddTaskWizard::BuildPages() {
    using forms::TCheckBox;
    using forms::TEdit;
    using forms::TLabel;
    // Helper that parents a label's place to the given page before adding it.
    auto label = [this](const std::string& name, forms::TPanel& page, TPlace place, const std::string& caption) {
        place.parent = &page;
        return &Add<TLabel>(name, place, caption, true);
    };

    // 0: welcome.
    forms::TPanel& title = AddPage(wpTitle, "pnlTitle");
    label("lblStep1", title, {40, 56, 440, 34},
          "1.  Create the steps: the actions the task performs, one after another.");
    label("lblStep2", title, {40, 96, 440, 34},
          "2.  Choose the triggers: when the task runs (at a time, on a hotkey, when a window appears, ...).");
    label("lblStep3", title, {40, 136, 440, 34}, "3.  Give the task a name.");
    chkNoMoreWizard =
        &Add<TCheckBox>("chkNoMoreWizard", TPlace{20, 254, 460, 22, &title}, "&Do not show me this wizard again");
    chkNoMoreWizard->OnClick = [this] { chkNoMoreWizardClick(); };

    // 1: steps.
    forms::TPanel& steps = AddPage(wpSteps, "pnlSteps");
    label("lblStepsText", steps, {20, 46, 460, 44},
          "Click \"Create Steps\" to open the Step Builder and add the actions of this task.  You can also add or "
          "change steps later in the task's properties.");
    comCreateMacro = &Add<forms::TButton>("comCreateMacro", TPlace{20, 98, 140, 28, &steps}, "Create &Steps");
    comCreateMacro->OnClick = [this] { comCreateMacroClick(); };
    Add<forms::TGroupBox>("grpResources", TPlace{20, 150, 460, 100, &steps}, "Visit the Zentrova User Resource Center");
    label("lblResources", steps, {34, 174, 432, 36},
          "Sample tasks, tips and answers to common questions are waiting for you on the web.");
    lblVisitNow = &Add<TLabel>("lblVisitNow", TPlace{34, 216, 120, 20, &steps}, "Visit now!");
    lblVisitNow->SetLink(true);
    lblVisitNow->OnClick = [this] { lblVisitNowClick(); };

    // 2: triggers.
    forms::TPanel& triggers = AddPage(wpTriggers, "pnlTriggers");
    label("lblTriggersText", triggers, {20, 44, 460, 32},
          "Check each event that launches this task.  With none checked, the task runs only when you start it.");
    // The rows are added in WizardTriggerRows order, and CheckedTriggers reads them back by the
    // same index.
    lstTriggers = &Add<forms::TListView>("lstTriggers", TPlace{20, 80, 460, 200, &triggers}, forms::TViewStyle::Report,
                                         forms::TListView::CheckBoxes | forms::TListView::RowSelect);
    lstTriggers->AddColumn("Triggers", 140);
    lstTriggers->AddColumn("Run when...", 296);
    for (const WizardTriggerRow& row : WizardTriggerRows)
        lstTriggers->AddItem(row.Caption, {row.RunWhen});

    // 3: frequency.
    forms::TPanel& frequency = AddPage(wpFrequency, "pnlFrequency");
    radOnce = &Add<forms::TRadioButton>("radOnce", TPlace{20, 46, 460, 22, &frequency},
                                        "&Once, do not reschedule the task after completion", true);
    radEvery = &Add<forms::TRadioButton>("radEvery", TPlace{20, 74, 66, 22, &frequency}, "&Every");
    edtScalar = &Add<TEdit>("edtScalar", TPlace{90, 74, 56, 22, &frequency}, TEdit::Digits);
    TStrings divisions(WizardDivisions.begin(), WizardDivisions.end());
    rdgDivision = &Add<forms::TRadioGroup>("rdgDivision", TPlace{20, 104, 460, 90, &frequency}, "", divisions, 3);
    const char* days[] = {"S&unday", "&Monday", "&Tuesday", "&Wednesday", "&Thursday", "&Friday", "&Saturday"};
    const char* dayNames[] = {"chkSunday",   "chkMonday", "chkTuesday", "chkWednesday",
                              "chkThursday", "chkFriday", "chkSaturday"};
    // Days are laid out four to a row; for example, Thursday (d 4) goes to column 0, row 1, at x
    // 20, y 234. All start checked and hidden until a division that shows days is chosen.
    for (int d = 0; d < 7; ++d) {
        chkDays[static_cast<size_t>(d)] =
            &Add<TCheckBox>(dayNames[d], TPlace{20 + (d % 4) * 112, 206 + (d / 4) * 28, 108, 22, &frequency}, days[d]);
        chkDays[static_cast<size_t>(d)]->SetChecked(true);
        chkDays[static_cast<size_t>(d)]->SetVisible(false);
    }
    // The wizard opens on Once, so the repeat controls start disabled, matching what radEveryClick
    // would set.
    radOnce->SetChecked(true);
    edtScalar->SetText("1");
    edtScalar->SetEnabled(false);
    rdgDivision->SetItemIndex(WizardDivisionHours);
    rdgDivision->SetEnabled(false);
    // Each button of the group is disabled as well as the group itself, as radEveryClick also
    // does.
    for (int i = 0; i < rdgDivision->Count(); ++i)
        EnableWindow(rdgDivision->ButtonHandle(i), FALSE);
    // Both buttons share one handler, which reads radEvery's state, so either click updates the
    // controls.
    radOnce->OnClick = [this] { radEveryClick(); };
    radEvery->OnClick = [this] { radEveryClick(); };
    rdgDivision->OnClick = [this] { rdgDivisionClick(); };

    // 4: when.
    forms::TPanel& when = AddPage(wpWhen, "pnlWhen");
    label("lblFirstDate", when, {20, 54, 130, 20}, "First Launch &Date:");
    dtpFirstDate = &Add<forms::TDateTimePicker>("dtpFirstDate", TPlace{156, 50, 250, 24, &when});
    dtpFirstDate->SetFormat("dddd, MMMM dd, yyyy");
    label("lblFirstTime", when, {20, 88, 130, 20}, "First Launch &Time:");
    dtpFirstTime = &Add<forms::TDateTimePicker>("dtpFirstTime", TPlace{156, 84, 130, 24, &when},
                                                forms::TDateTimePicker::Kind::Time);
    chkEndingOn = &Add<TCheckBox>("chkEndingOn", TPlace{20, 134, 130, 22, &when}, "&End On:");
    dtpLastDate = &Add<forms::TDateTimePicker>("dtpLastDate", TPlace{156, 132, 250, 24, &when});
    dtpLastDate->SetFormat("dddd, MMMM dd, yyyy");
    dtpLastTime = &Add<forms::TDateTimePicker>("dtpLastTime", TPlace{156, 166, 130, 24, &when},
                                               forms::TDateTimePicker::Kind::Time);
    dtpLastDate->SetEnabled(false);
    dtpLastTime->SetEnabled(false);
    chkEndingOn->OnClick = [this] { chkEndingOnClick(); };

    // 5: late tasks.
    forms::TPanel& late = AddPage(wpLateTasks, "pnlLateTasks");
    rdgWhenToRun = &Add<forms::TRadioGroup>(
        "rdgWhenToRun", TPlace{20, 46, 460, 104, &late}, "When the task is &late:  ",
        TStrings{"Immediately run the task", "Don't run the task at all", "Prompt for what to do"});
    rdgRescheduling =
        &Add<forms::TRadioGroup>("rdgRescheduling", TPlace{20, 160, 460, 104, &late}, "&Reschedule the task:  ",
                                 TStrings{"Relative to the originally set time",
                                          "Relative to the time the task was launched", "Disable the task"});
    rdgWhenToRun->SetItemIndex(0);
    rdgRescheduling->SetItemIndex(0);

    // 6: hot key.
    forms::TPanel& hotkey = AddPage(wpHotkey, "pnlHotkey");
    label("lblHotkeyText", hotkey, {20, 46, 460, 36},
          "Press the keys that launch this task.  A key pressed without Ctrl, Alt or Shift is taken with Alt.");
    label("lblHotkey", hotkey, {20, 94, 300, 20}, "Launch on this &hotkey:");
    htkHotkeyS = &Add<forms::THotKey>("htkHotkeyS", TPlace{20, 116, 220, 24, &hotkey});
    // HKCOMB_NONE with HOTKEYF_ALT makes the control add Alt to a key pressed alone, as the page's
    // text says.
    SendMessageA(htkHotkeyS->Handle(), HKM_SETRULES, HKCOMB_NONE, MAKELPARAM(HOTKEYF_ALT, 0));
    htkHotkeyS->SetHotKey('A', HOTKEYF_ALT);

    // 7: window watcher.
    forms::TPanel& watcher = AddPage(wpWindow, "pnlWW");
    label("lblWindowText", watcher, {20, 46, 460, 36},
          "Type the title of the window, or choose one of the windows open now.");
    label("lblWindows", watcher, {20, 94, 460, 20}, "Launch task when this &window appears:");
    cboWindows =
        &Add<TEnterComboBox>("cboWindows", TPlace{20, 116, 460, 220, &watcher}, forms::TComboBox::Style::DropDown);
    cboWindows->OnEnter = [this] { cboWindowsEnter(); };
    chkShowVisible = &Add<TCheckBox>("chkShowVisible", TPlace{20, 150, 460, 22, &watcher},
                                     "&Show only visible windows in this display");
    // Checked and hidden, so the list always holds visible windows only.
    chkShowVisible->SetChecked(true);
    chkShowVisible->SetVisible(false);

    // 8: idle.
    forms::TPanel& idle = AddPage(wpIdle, "pnlIdle");
    label("lblIdleText", idle, {20, 46, 460, 36},
          "The task starts when nobody has used the mouse or the keyboard for this long.");
    label("lblIdle", idle, {20, 94, 460, 20}, "Launch task when machine has been &idle for:");
    edtIdleTime = &Add<TEdit>("edtIdleTime", TPlace{20, 116, 56, 22, &idle}, TEdit::Digits);
    edtIdleTime->SetMaxLength(WizardIdleMaxLength);
    label("lblMinutes", idle, {84, 119, 100, 20}, "minutes");

    // 9: AutoKeys.
    forms::TPanel& autoKeys = AddPage(wpAutoKeys, "pnlAutoKeys");
    label("lblAutoKeysText", autoKeys, {20, 46, 460, 36},
          "Type the series of keystrokes that launches this task when you type it anywhere.");
    label("lblShortkey", autoKeys, {20, 94, 300, 20}, "&Key sequence:");
    edtShortkey = &Add<TEdit>("edtShortkey", TPlace{20, 116, 240, 22, &autoKeys});
    edtShortkey->SetMaxLength(WizardAutoKeysMaxLength);
    chkEraseText =
        &Add<TCheckBox>("chkEraseText", TPlace{20, 150, 460, 22, &autoKeys}, "Erase text before triggering task");
    chkEraseText->SetChecked(true);

    // 10: name.
    forms::TPanel& name = AddPage(wpName, "pnlName");
    label("lblNameText", name, {20, 46, 460, 36}, "Give the task a name by which you will find it in the task list.");
    label("lblName", name, {20, 94, 300, 20}, "Task &name:");
    edtName = &Add<TEdit>("edtName", TPlace{20, 116, 460, 22, &name});

    // 11: finished.
    forms::TPanel& finish = AddPage(wpFinish, "pnlFinish");
    label("lblFinishText", finish, {20, 46, 460, 36}, "The task is ready.  Click Finish to add it to your task list.");
    chkOpenAdvanced =
        &Add<TCheckBox>("chkOpenAdvanced", TPlace{20, 100, 460, 22, &finish}, "&Open advanced properties when done");
    chkCreateShortcut = &Add<TCheckBox>("chkCreateShortcut", TPlace{20, 128, 460, 22, &finish},
                                        "&Create a shortcut to this task on the desktop");
    chkDeleteOnFinish =
        &Add<TCheckBox>("chkDeleteOnFinish", TPlace{20, 156, 460, 22, &finish}, "&Delete task when it completes");
}

// One entry per trigger row, in row order.
WizardTriggerChecks TfrmAddTaskWizard::CheckedTriggers() const {
    WizardTriggerChecks checked{};
    for (int row = 0; row < WizardTriggerCount; ++row)
        checked[static_cast<size_t>(row)] = lstTriggers->Checked(row);
    return checked;
}

// Reads every page's controls, including pages the navigator skipped, so the checks see the full
// state.
WizardAnswers TfrmAddTaskWizard::Answers() const {
    WizardAnswers a;
    a.Triggers = CheckedTriggers();
    a.Every = radEvery->Checked();
    a.Scalar = edtScalar->Text();
    a.Division = rdgDivision->ItemIndex();
    for (size_t d = 0; d < 7; ++d)
        a.Days[d] = chkDays[d]->Checked();
    a.FirstDate = dtpFirstDate->Value();
    a.FirstTime = dtpFirstTime->Value();
    a.LastDate = dtpLastDate->Value();
    a.LastTime = dtpLastTime->Value();
    a.EndingOn = chkEndingOn->Checked();
    a.WhenToRun = rdgWhenToRun->ItemIndex();
    a.Rescheduling = rdgRescheduling->ItemIndex();
    a.HotKey = ShortCutOf(*htkHotkeyS);
    a.WindowTitle = cboWindows->Text();
    a.IdleTime = edtIdleTime->Text();
    a.KeySequence = edtShortkey->Text();
    a.EraseText = chkEraseText->Checked();
    a.Name = edtName->Text();
    a.DeleteOnFinish = chkDeleteOnFinish->Checked();
    return a;
}

// Back is disabled only on the first page, and Next reads Finish only on the last.
void TfrmAddTaskWizard::ShowPage(int page) {
    forms::TPanel* next = Pages[static_cast<size_t>(page)];
    next->SetVisible(true);
    if (CurrentPage && CurrentPage != next)
        CurrentPage->SetVisible(false);
    CurrentPage = next;
    comBack.SetEnabled(page != wpTitle);
    comNext.SetText(page == wpFinish ? text::WizardFinish : text::WizardNext);
    switch (page) {
    case wpSteps:
        comCreateMacro->SetFocus();
        break;
    case wpTriggers:
        lstTriggers->SetFocus();
        break;
    case wpFrequency:
        // The checked button: focusing the other one would choose it.
        (radEvery->Checked() ? radEvery : radOnce)->SetFocus();
        break;
    case wpWhen:
        dtpFirstDate->SetFocus();
        break;
    case wpLateTasks:
        ::SetFocus(rdgWhenToRun->ButtonHandle(std::max(0, rdgWhenToRun->ItemIndex())));
        break;
    case wpHotkey:
        htkHotkeyS->SetFocus();
        break;
    case wpWindow:
        cboWindows->SetFocus();
        break;
    case wpIdle:
        edtIdleTime->SetFocus();
        break;
    case wpAutoKeys:
        edtShortkey->SetFocus();
        break;
    case wpName:
        edtName->SetFocus();
        break;
    case wpFinish:
        chkOpenAdvanced->SetFocus();
        break;
    default:
        comNext.SetFocus();
        break;
    }
}

// Shows the message, then focuses the control named by refusal.Focus. An edit also gets its text
// selected, so typing replaces it. If no control has that name, only the message is shown.
void TfrmAddTaskWizard::Refuse(const WizardRefusal& refusal) {
    forms::MessageBox(refusal.Text, refusal.Caption, WizardIconFlags(refusal.Icon), Handle());
    if (forms::TControl* control = FindControl(refusal.Focus)) {
        control->SetFocus();
        if (auto* edit = dynamic_cast<forms::TEdit*>(control))
            edit->SelectAll();
    }
}

bool TfrmAddTaskWizard::ValidatePage(int page) {
    // An empty list stands in when Tasks is unset, so the checks see no other tasks.
    static const ZVTaskList noTasks;
    const auto refused = CheckWizardPage(page, Answers(), Tasks ? *Tasks : noTasks, KeyboardScan);
    if (!refused)
        return true;
    Refuse(*refused);
    return false;
}

void TfrmAddTaskWizard::comNextClick() {
    // The navigator validates the page before moving. Step values other than Finish and Moved
    // leave the page unchanged, since ValidatePage has already shown the refusal.
    const WizardNavigator::Step step =
        Navigator.Next(CheckedTriggers(), [this](int page) { return ValidatePage(page); });
    if (step == WizardNavigator::Step::Finish) {
        Finish();
        return;
    }
    if (step == WizardNavigator::Step::Moved) {
        if (Navigator.Shown() == wpTriggers) { // from the steps page
            // Leaves the first row selected and focused, so the list can be used from the keyboard
            // right away.
            lstTriggers->ClearSelection();
            lstTriggers->SetSelected(0, true);
            lstTriggers->SetItemFocused(0);
        }
        if (Navigator.Shown() == wpLateTasks)
            rdgWhenToRun->SetItemIndex(0); // a choice made there is asked again each time
        ShowPage(Navigator.Shown());
    }
}

void TfrmAddTaskWizard::comBackClick() {
    if (Navigator.Back())
        ShowPage(Navigator.Shown());
}

// EditSteps edits Task in place, and its result is not used. Focus then returns to Next.
void TfrmAddTaskWizard::comCreateMacroClick() {
    if (EditSteps)
        (void)EditSteps(*Task);
    comNext.SetFocus();
}

void TfrmAddTaskWizard::radEveryClick() {
    // Shared by both radio buttons: the repeat controls are enabled only while Every is checked.
    const bool every = radEvery->Checked();
    edtScalar->SetEnabled(every);
    rdgDivision->SetEnabled(every);
    for (int i = 0; i < rdgDivision->Count(); ++i)
        EnableWindow(rdgDivision->ButtonHandle(i), every);
}

void TfrmAddTaskWizard::rdgDivisionClick() {
    // The day boxes are shown only for divisions WizardDivisionShowsDays accepts. Their checks are
    // kept while hidden, and Answers still reads them.
    const bool days = WizardDivisionShowsDays(rdgDivision->ItemIndex());
    for (forms::TCheckBox* day : chkDays)
        day->SetVisible(days);
}

void TfrmAddTaskWizard::chkEndingOnClick() {
    dtpLastDate->SetEnabled(chkEndingOn->Checked());
    dtpLastTime->SetEnabled(chkEndingOn->Checked());
}

void TfrmAddTaskWizard::cboWindowsEnter() {
    // The typed text is read first and written back after the list is replaced, so refreshing the
    // list keeps what the user typed.
    const std::string typed = cboWindows->Text();
    const bool visibleOnly = chkShowVisible->Checked();
    // A set ListWindowTitles hook replaces the desktop enumeration.
    TStrings titles = ListWindowTitles ? ListWindowTitles(visibleOnly) : DesktopWindowTitles(visibleOnly);
    // A title of more than one line cannot be stored in the task list file.
    std::erase_if(titles, [](const std::string& t) { return t.find_first_of("\r\n") != std::string::npos; });
    // Sorted and deduplicated again, since the hook's result need not be sorted or unique.
    std::sort(titles.begin(), titles.end());
    titles.erase(std::unique(titles.begin(), titles.end()), titles.end());
    cboWindows->SetItems(titles);
    SetWindowTextA(cboWindows->Handle(), typed.c_str());
}

void TfrmAddTaskWizard::lblVisitNowClick() {
    if (Help)
        Help->OpenWebPage(text::UserResourceCenter);
}

void TfrmAddTaskWizard::chkNoMoreWizardClick() {
    if (!Preferences)
        return;
    // Saved at once on each click. UseWizard is the opposite of the check box.
    Preferences->UseWizard = !chkNoMoreWizard->Checked();
    (void)Preferences->SaveToRegistry();
}

void TfrmAddTaskWizard::itmHelpClick() {
    if (Help)
        (void)Help->ShowHelpTopic(text::WizardHelpTopic);
}

void TfrmAddTaskWizard::Finish() {
    static const ZVTaskList noTasks;
    const WizardAnswers answers = Answers();
    // Every answer is checked again, not only the current page, before the task is built.
    if (const auto refused = CheckWizardAnswers(answers, Tasks ? *Tasks : noTasks, KeyboardScan)) {
        Refuse(*refused);
        return;
    }
    Task->Name = answers.Name;
    if (!BuildWizardTask(answers, *Task))
        return; // the checks above leave no number field without a number
    // Works from both OpenedAt and the current time, so time spent in the wizard is taken into
    // account for the first start.
    MoveFirstStartPastFinish(*Task, OpenedAt, Now());
    if (Commit) {
        // Without a Commit hook, the wizard finishes directly.
        switch (Commit(*Task)) {
        case WizardCommit::Added:
            break;
        case WizardCommit::NameTaken:
            // Another program took the name since the name page was left.
            forms::MessageBox(text::DuplicateTaskName, text::DuplicateTaskNameTitle, MB_ICONSTOP, Handle());
            // Steps back one page so the name can be changed.
            comBackClick();
            return;
        case WizardCommit::Busy:
        case WizardCommit::NotSaved:
            return; // told by the task list; the input stays for another try
        }
    }
    Finished = true;
    // Finished tells the caller that the task was built, and mrOk closes the modal form.
    SetModalResult(forms::mrOk);
}

} // namespace zv

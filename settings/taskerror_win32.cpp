/*
 * Builds the window that reports a failed task run: caption labels beside bold value labels, a
 * note, a checkbox and a Close button in a fixed layout. When the error text needs more height,
 * FitErrorText moves the error label and everything below it down. ShowTaskErrorWindow builds,
 * fills and shows one window, then hands it to the form framework, which keeps it until it frees
 * itself. FillTaskErrorWindow splits the "line|task" report and refits the window.
 * TaskErrorWindows keeps one window per task name in open_ and wraps each window's OnClose so that
 * its entry leaves the map when the window is freed.
 */
#include "settings/taskerror_win32.h"

#include <algorithm>
#include <memory>

#include "forms/dialogs_win32.h"
#include "settings/reportprinter_win32.h"

namespace zv {

namespace {

using forms::TPlace;

constexpr int ValueLeft = 78;
// The value labels start to the right of the 64-pixel captions placed at x 10 and end 10 pixels
// short of the client edge: 380 - 78 - 10 = 292 pixels wide, the width FitErrorText measures at.
constexpr int ValueWidth = 380 - ValueLeft - 10;
// The error text's place; what lies below it moves down by as much as the text needs more.
constexpr int ErrorTop = 100;
// In the base layout the note starts 3 pixels under the error label's bottom (100 + 54 = 154).
// FitErrorText adds the same extra to NoteTop, BoxTop, CloseTop and ClientHeight, so every gap
// stays as set here.
constexpr int ErrorHeight = 54;
constexpr int NoteTop = 157;
constexpr int BoxTop = 192;
constexpr int CloseTop = 189;
constexpr int ClientWidth = 380;
constexpr int ClientHeight = 223;

forms::TFormStyle TaskErrorStyle() {
    forms::TFormStyle s;
    s.className = "TfrmTaskError";
    s.caption = "Zentrova Task Could Not Run";
    s.clientWidth = ClientWidth;
    s.clientHeight = ClientHeight;
    s.borderStyle = forms::TBorderStyle::Dialog;
    s.position = forms::TFormPosition::ScreenCenter;
    s.minimizeBox = false;
    s.maximizeBox = false;
    s.alwaysOnTop = true;
    return s;
}

} // namespace

// Each Add places a child control and returns a reference that the form keeps. The references bind
// in member declaration order, which this initialiser list follows.
TfrmTaskError::TfrmTaskError(HWND owner, ZVPreferences* preferences)
    : forms::TForm(owner, TaskErrorStyle()), Preferences(preferences),
      lblErrorTitle(Add<forms::TLabel>(
          "lblErrorTitle", TPlace{10, 8, 360, 30},
          "There is a problem running the task.  You may need to edit your task to correct the issue.", true)),
      lblTaskName(Add<forms::TLabel>("lblTaskName", TPlace{ValueLeft, 46, ValueWidth, 16}, "-")),
      lblLineNo(Add<forms::TLabel>("lblLineNo", TPlace{ValueLeft, 64, ValueWidth, 16}, "-")),
      lblDateTime(Add<forms::TLabel>("lblDateTime", TPlace{ValueLeft, 82, ValueWidth, 16}, "-")),
      lblError(Add<forms::TLabel>("lblError", TPlace{ValueLeft, ErrorTop, ValueWidth, ErrorHeight}, "-", true)),
      lblNote(Add<forms::TLabel>("lblNote", TPlace{10, NoteTop, 360, 28},
                                 "NOTE:  These errors appear only if the Zentrova Configuration Manager is running.",
                                 true)),
      chkShowErrors(
          Add<forms::TCheckBox>("chkShowErrors", TPlace{10, BoxTop, 260, 20}, "Do not show this dialog on task errors")),
      comOK(Add<forms::TButton>("comOK", TPlace{295, CloseTop, 75, 25}, "&Close")) {
    // The caption labels never change after construction, so no reference to them is kept.
    Add<forms::TLabel>("lblTaskNameCaption", TPlace{10, 46, 64, 16}, "Task name:");
    Add<forms::TLabel>("lblLineNoCaption", TPlace{10, 64, 64, 16}, "Line #:");
    Add<forms::TLabel>("lblDateTimeCaption", TPlace{10, 82, 64, 16}, "Time:");
    Add<forms::TLabel>("lblErrorCaption", TPlace{10, 100, 64, 16}, "Error:");
    // The values are the task's own texts: an "&" in them is shown, not taken as a mnemonic.
    for (forms::TLabel* value : {&lblTaskName, &lblLineNo, &lblDateTime, &lblError}) {
        value->SetBold(true);
        SetWindowLongA(value->Handle(), GWL_STYLE, GetWindowLongA(value->Handle(), GWL_STYLE) | SS_NOPREFIX);
    }
    // The error text breaks a word too long for its line (a path) as an edit box would.
    SetWindowLongA(lblError.Handle(), GWL_STYLE, GetWindowLongA(lblError.Handle(), GWL_STYLE) | SS_EDITCONTROL);
    // A name or time too long for its line ends in "..." rather than being cut off unseen.
    for (forms::TLabel* value : {&lblTaskName, &lblLineNo, &lblDateTime})
        SetWindowLongA(value->Handle(), GWL_STYLE, GetWindowLongA(value->Handle(), GWL_STYLE) | SS_ENDELLIPSIS);
    // Both Esc and Enter go to Close, which runs FormClose.
    SetCancelButton(&comOK);
    SetDefaultButton(&comOK);
    comOK.OnClick = [this] { comOKClick(); };
    OnShow = [this] { FormShow(); };
    OnClose = [this](forms::TCloseAction& action) { FormClose(action); };
}

// The box shows the negation of ShowErrorsDialog. With no preferences it stays at its default.
void TfrmTaskError::FormShow() {
    if (Preferences)
        chkShowErrors.SetChecked(!Preferences->ShowErrorsDialog);
}

// Measures the text with DT_CALCRECT at the label's width, in the label's own font. That font must
// be selected into the DC because GetDC returns the DC with its default font. If GetDC fails,
// needed stays zero high, extra is 0 and the base layout returns. For example, a text that needs
// 80 pixels gives extra 26: label height 80, note at 183, checkbox at 218, Close at 215, client
// height 249. A later, shorter report restores the base layout, because each bound is set from the
// constants and not from the control's current place.
void TfrmTaskError::FitErrorText() {
    const std::string text = lblError.Text();
    RECT needed{0, 0, ValueWidth, 0};
    if (HDC dc = GetDC(lblError.Handle())) {
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(lblError.Handle(), WM_GETFONT, 0, 0)));
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX);
        // The previous font object goes back into the DC before the DC is released.
        SelectObject(dc, old);
        ReleaseDC(lblError.Handle(), dc);
    }
    // At most half the screen more: an error text travels in at most 255 characters.
    const int extra = std::clamp(static_cast<int>(needed.bottom) - ErrorHeight, 0, GetSystemMetrics(SM_CYSCREEN) / 2);
    lblError.SetBounds(ValueLeft, ErrorTop, ValueWidth, ErrorHeight + extra);
    lblNote.SetBounds(10, NoteTop + extra, 360, 28);
    chkShowErrors.SetBounds(10, BoxTop + extra, 260, 20);
    comOK.SetBounds(295, CloseTop + extra, 75, 25);
    SetClientSize(ClientWidth, ClientHeight + extra);
}

void TfrmTaskError::comOKClick() {
    Close();
}

// The Free action lets the framework destroy the window. TaskErrorWindows tests this value to drop
// its map entry.
void TfrmTaskError::FormClose(forms::TCloseAction& action) {
    // Reloading first keeps what other windows stored meanwhile.
    if (Preferences) {
        Preferences->LoadFromRegistry();
        Preferences->ShowErrorsDialog = !chkShowErrors.Checked();
        Preferences->SaveToRegistry();
    }
    action = forms::TCloseAction::Free;
}

TfrmTaskError* ShowTaskErrorWindow(HWND owner, ZVPreferences* preferences, const std::string& lineAndTask,
                                   const std::string& errorText) {
    // If building or filling the window throws, a message box shows the same report instead.
    try {
        auto window = std::make_unique<TfrmTaskError>(owner, preferences);
        FillTaskErrorWindow(*window, lineAndTask, errorText);
        // KeepUntilFreed takes ownership from the unique_ptr. The pointer answered refers to the
        // kept window and stays valid until the window frees itself on close.
        auto& kept = static_cast<TfrmTaskError&>(forms::TForm::KeepUntilFreed(std::move(window)));
        kept.Show();
        return &kept;
    } catch (const std::exception&) {
        forms::MessageBox("An error occured: " + lineAndTask + " - " + errorText, TaskErrorFailedTitle,
                          MB_OK | MB_ICONEXCLAMATION, owner);
        return nullptr;
    }
}

// The report splits at the first "|": "12|Backup" gives line "12" and task "Backup", and "12|a|b"
// gives task "a|b". FitErrorText runs last because it measures the text just set.
void FillTaskErrorWindow(TfrmTaskError& window, const std::string& lineAndTask, const std::string& errorText) {
    window.lblDateTime.SetText(SystemDateTimeText(Now()));
    const size_t bar = lineAndTask.find('|');
    window.lblLineNo.SetText(bar == std::string::npos ? "NA" : lineAndTask.substr(0, bar));
    window.lblTaskName.SetText(bar == std::string::npos ? "NA" : lineAndTask.substr(bar + 1));
    window.lblError.SetText(errorText);
    window.FitErrorText();
}

// Windows are keyed by the text after the first "|", so reports without a "|" all share the empty
// key and one window. A report for a task whose window is open refills that window, time included,
// and brings it forward instead of opening another.
TfrmTaskError* TaskErrorWindows::Show(HWND owner, ZVPreferences* preferences, const std::string& lineAndTask,
                                      const std::string& errorText) {
    const size_t bar = lineAndTask.find('|');
    const std::string task = bar == std::string::npos ? std::string() : lineAndTask.substr(bar + 1);
    if (auto open = open_.find(task); open != open_.end()) {
        FillTaskErrorWindow(*open->second, lineAndTask, errorText);
        open->second->BringToFront();
        return open->second;
    }
    TfrmTaskError* window = ShowTaskErrorWindow(owner, preferences, lineAndTask, errorText);
    if (!window)
        return nullptr;
    open_[task] = window;
    // The constructor's OnClose is captured and called first, so the action it sets is the one
    // tested here. The pointer comparison leaves alone an entry that by then names a different
    // window for the same task.
    window->OnClose = [this, task, window, close = window->OnClose](forms::TCloseAction& action) {
        if (close)
            close(action);
        if (action == forms::TCloseAction::Free) {
            auto open = open_.find(task);
            if (open != open_.end() && open->second == window)
                open_.erase(open);
        }
    };
    return window;
}

} // namespace zv

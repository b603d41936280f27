// The dialogs of the dialog steps on the main thread: the input box, the password prompt and
// the reminder window.
#include "interpreter/desktopdialogs_win32.h"

#include <vector>

#include "interpreter/interpreter.h"

#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "forms/formtable_win32.h"
#include "interpreter/reminder_win32.h"
#include "interpreter/runplatform.h"
#include "taskmodel/passwordprompt_win32.h"

namespace zv {

using namespace forms;

namespace {

HWND MainFormHandle() { return TApplication::Instance().MainForm(); }

// How often an open dialog looks whether its run was asked to end.
constexpr UINT RunWatchMs = 100;

// The run dialogs open in modal loops of the main thread (main thread only).
std::vector<TForm*>& OpenRunDialogs() {
    // A function-local static with no lock; the main-thread-only rule keeps it consistent. A form
    // is listed exactly as long as its EndWithRun lives.
    static std::vector<TForm*> open;
    return open;
}

// Hiding first takes the form off the screen at once, and closing then lets its modal loop return.
// A form that is already hidden is left alone, so the timer and EndRunDialogsOnMainThread together
// still end it only once.
void EndRunDialog(TForm& form) {
    if (form.Visible()) {
        form.Hide();
        form.Close();
    }
}

// Closes a modal form on the main thread once the run that opened it is asked to end (End
// Task, ending by name, shut-down): it goes off the screen at once and the run goes on to its
// end as soon as the modal loop returns.
class EndWithRun {
public:
    // The timer fires every RunWatchMs on the main thread while the modal loop pumps messages. A
    // null run never ends the form. The form must outlive this watch, which keeps a reference to
    // it.
    EndWithRun(TForm& form, ZVTaskInterpreter* run)
        : form_(form), timer_(RunWatchMs, [&form, run] {
              if (run && run->IsTerminated())
                  EndRunDialog(form);
          }) {
        timer_.SetEnabled(true);
        OpenRunDialogs().push_back(&form);
    }
    // std::erase drops every entry with this form's address.
    ~EndWithRun() { std::erase(OpenRunDialogs(), &form_); }
    EndWithRun(const EndWithRun&) = delete;
    EndWithRun& operator=(const EndWithRun&) = delete;

private:
    TForm& form_;
    TTimer timer_;
};

TFormStyle ReminderStyle() {
    TFormStyle style;
    style.className = "TfrmReminder";
    style.caption = "Zentrova Reminder";
    style.clientWidth = 329;
    style.clientHeight = 241;
    style.borderStyle = TBorderStyle::Single;
    style.position = TFormPosition::ScreenCenter;
    style.minimizeBox = false;
    style.maximizeBox = true;
    return style;
}

// Hands the same form back, so the constructor's first initializer can build the controls before
// the others look them up by name. Off is both the default and the cancel button, so Enter and
// Escape both end the reminder with mrCancel, while Snooze ends it with mrOk.
TForm& WithReminderControls(TForm& form) {
    BuildControls(form, {
                            {TControlKind::Label, "lblReminderTitle", 12, 10, 305, 18, "Reminder", coBold},
                            {TControlKind::Label, "lblScheduled", 12, 34, 305, 14, "You have a reminder scheduled:"},
                            {TControlKind::Label, "lblRemindText", 12, 54, 305, 56, "", coWordWrap},
                            {TControlKind::Label, "lblTimeLabel", 12, 116, 60, 14, "For Time:"},
                            {TControlKind::Label, "lblTime", 76, 116, 240, 14, ""},
                            {TControlKind::Label, "lblDateLabel", 12, 134, 60, 14, "For Date:"},
                            {TControlKind::Label, "lblDate", 76, 134, 240, 14, ""},
                            {TControlKind::Label, "lblRemindAgain", 12, 163, 104, 14, "Remind me again in:"},
                            {TControlKind::Edit, "edtHours", 118, 160, 30, 21, "0", coDigits},
                            {TControlKind::Label, "lblHours", 152, 163, 56, 14, "hours and"},
                            {TControlKind::Edit, "edtMinutes", 210, 160, 30, 21, "2", coDigits},
                            {TControlKind::Label, "lblMinutes", 244, 163, 60, 14, "minutes."},
                            {TControlKind::Button, "comAgain", 80, 204, 75, 25, "&Snooze", coNone, mrOk},
                            {TControlKind::Button, "comOFF", 174, 204, 75, 25, "&Off", coDefault | coCancel,
                             mrCancel},
                        });
    return form;
}

TFormStyle InputBoxStyle(const std::string& caption) {
    TFormStyle style;
    style.className = "TZVInputBox";
    style.caption = caption;
    style.clientWidth = 300;
    style.clientHeight = 96;
    style.borderStyle = TBorderStyle::Dialog;
    style.position = TFormPosition::ScreenCenter;
    style.minimizeBox = false;
    style.maximizeBox = false;
    // The input box asks for wide text; the reminder style leaves it unset.
    style.wideText = true;
    return style;
}

} // namespace

// Members are initialized in declaration order, so lblReminderTitle must stay declared first: any
// member declared before it would look up a control that does not exist yet.
TfrmReminder::TfrmReminder(HWND owner)
    : TForm(owner, ReminderStyle()),
      lblReminderTitle(WithReminderControls(*this).Control<TLabel>("lblReminderTitle")),
      lblRemindText(Control<TLabel>("lblRemindText")), lblTimeLabel(Control<TLabel>("lblTimeLabel")),
      lblTime(Control<TLabel>("lblTime")), lblDateLabel(Control<TLabel>("lblDateLabel")),
      lblDate(Control<TLabel>("lblDate")), edtHours(Control<TEdit>("edtHours")),
      edtMinutes(Control<TEdit>("edtMinutes")), comAgain(Control<TButton>("comAgain")),
      comOFF(Control<TButton>("comOFF")) {
    lblRemindText.SetAlignment(SS_CENTER);
    edtHours.SetText("0");
    edtMinutes.SetText("2");
    comAgain.OnClick = [this] { comAgainClick(); };
    comOFF.OnClick = [this] { comOFFClick(); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
}

// Closing only hides the window, so ShowReminderWindow can still read ModalResult and the edits.
// The event is signalled once and then forgotten, so a later close does not signal it again.
void TfrmReminder::FormClose(TCloseAction& action) {
    action = TCloseAction::Hide;
    if (closeEvent_) {
        SetEvent(closeEvent_);
        closeEvent_ = nullptr;
    }
}

std::optional<std::string> ShowInputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) {
    std::optional<std::string> answer;
    ZVTaskInterpreter* run = ZVTaskInterpreter::Current();
    // A run already asked to end gets nullopt without any window.
    if (run && run->IsTerminated())
        return answer;
    // answer is filled inside the lambda and read after Synchronize returns, so the run's thread
    // waits here for the dialog.
    CurrentRunPlatform().Synchronize([&] {
        TForm box(MainFormHandle(), InputBoxStyle(caption));
        BuildControls(box, {
                               {TControlKind::Label, "lblPrompt", 8, 8, 284, 14, ""},
                               {TControlKind::Edit, "edtValue", 8, 28, 284, 21, ""},
                               {TControlKind::Button, "comOK", 136, 62, 75, 25, "OK", coDefault, mrOk},
                               {TControlKind::Button, "comCancel", 217, 62, 75, 25, "Cancel", coCancel, mrCancel},
                           });
        box.Control<TLabel>("lblPrompt").SetText(prompt);
        // The default comes selected, so that what the user types replaces it.
        box.Control<TEdit>("edtValue").SetText(defaultText);
        box.Control<TEdit>("edtValue").SelectAll();
        box.OnActivate = [&box] { box.Control<TEdit>("edtValue").SetFocus(); };
        // Declared after the box, so it is destroyed first: the timer and the list entry go away
        // before the form.
        EndWithRun watch(box, run);
        // An OK that comes after the run was asked to end still counts as cancelled, so an ended
        // run never receives the text.
        if (box.ShowModal() == mrOk && !(run && run->IsTerminated()))
            answer = box.Control<TEdit>("edtValue").Text();
    });
    return answer;
}

std::optional<std::string> ShowPasswordPrompt(const std::string& description) {
    std::optional<std::string> typed;
    ZVTaskInterpreter* run = ZVTaskInterpreter::Current();
    if (run && run->IsTerminated())
        return typed;
    CurrentRunPlatform().Synchronize([&] {
        TfrmPassword prompt(MainFormHandle());
        prompt.lblPasswordDesc.SetText(description);
        prompt.lblPasswordDesc.SetAlignment(SS_CENTER);
        // The same watch as in the input box: End Task closes the prompt, and a late OK is
        // discarded.
        EndWithRun watch(prompt, run);
        if (prompt.ShowModal() == mrOk && !(run && run->IsTerminated()))
            typed = prompt.edtPassword.Text();
    });
    return typed;
}

int EndRunDialogsOnMainThread() {
    // Iterates over a copy, so a watch that erases its form from the list meanwhile cannot disturb
    // the loop. The count is of the forms listed at the call, hidden ones included.
    const std::vector<TForm*> open = OpenRunDialogs();
    for (TForm* form : open)
        EndRunDialog(*form);
    return static_cast<int>(open.size());
}

ReminderAnswer ShowReminderWindow(const ReminderRequest& request) {
    // An auto-reset event, not signalled at first; only FormClose signals it.
    UniqueHandle closed(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::unique_ptr<TfrmReminder> window;
    RunPlatform& platform = CurrentRunPlatform();
    // The window is modeless: the main thread only creates and shows it, then returns to its own
    // messages.
    platform.Synchronize([&] {
        window = std::make_unique<TfrmReminder>(MainFormHandle());
        window->SetCloseEvent(closed.get());
        window->lblTime.SetText(request.Time);
        window->lblDate.SetText(request.Date);
        window->lblRemindText.SetText(request.Text);
        window->edtMinutes.SetText(request.Minutes);
        window->Show();
        SetForegroundWindow(window->Handle());
    });
    // The run waits here, not the main thread: ending the run takes the window away at once.
    ZVTaskInterpreter* run = ZVTaskInterpreter::Current();
    bool ended = false;
    // The run's thread polls every RunWatchMs and stops waiting either when the window is closed
    // or when the run is asked to end.
    while (WaitForSingleObject(closed.get(), RunWatchMs) == WAIT_TIMEOUT)
        if (run && run->IsTerminated()) {
            ended = true;
            break;
        }
    ReminderAnswer answer;
    platform.Synchronize([&] {
        // An ended run reports mrCancel whatever the window holds. The edits are read in both
        // cases, and the window is destroyed on the main thread, the thread that created it.
        answer.ModalResult = ended ? mrCancel : window->ModalResult();
        answer.Hours = window->edtHours.Text();
        answer.Minutes = window->edtMinutes.Text();
        window.reset();
    });
    return answer;
}

} // namespace zv

// Dialog steps: MESSAGE shows a text, PROMPT asks and branches on the answer, PASSWORD lets
// the task go on only with the right password, INPUTTOVAR keeps an answer in a variable and
// REMINDER shows the reminder window until the user turns it off.
#include "base/textconv.h"
#include "interpreter/dateformat.h"
#include "interpreter/desktop.h"
#include "interpreter/desktopsteps.h"
#include "interpreter/interpreter.h"
#include "taskmodel/password.h"

namespace zv {
namespace {

// Each step reads its parameters with NextParam, shows a window on the current desktop and turns
// the user's answer into a step result: rsGoOn continues the task, while rsStopped and rsFailed
// end it. After each window the run is checked for termination. A run that ended while its window
// was open returns rsGoOn without acting on the answer. The constants hold the message box types
// and the button answers that ShowMessageBox returns.
constexpr unsigned mbOk = 0, mbSetForeground = 0x10000;
constexpr int idOk = 1, idCancel = 2, idYes = 6, idNo = 7;
// PROMPT's box types by button value: question icon, to the foreground.
constexpr unsigned PromptTypes[] = {0x10020, 0x10021, 0x10024, 0x10023};
const char* const MessageCaption = "Zentrova Message";

int DoMessage(ZVTaskInterpreter& run, const std::string& params) {
    Desktop& d = CurrentDesktop();
    std::string rest = params;
    const std::string text = run.NextParam(rest);
    const std::string toFront = run.NextParam(rest);
    // Only the exact text "0" shows the box where it opens. Any other value, the empty one
    // included, first raises the application window and then shows the box with mbSetForeground.
    if (toFront == "0") {
        d.ShowMessageBox(0, text, MessageCaption, mbOk);
    } else {
        d.BringToFront(d.ApplicationWindow(), true);
        d.ShowMessageBox(0, text, MessageCaption, mbSetForeground);
    }
    return rsGoOn;
}

int DoPrompt(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string text = run.NextParam(rest);
    // These defaults stay when a parameter cannot be read: button value 0 gives the OK box, and
    // onOk 2 neither stops the run nor starts a follow-up.
    int buttons = 0, onOk = 2;
    bool failOnCancel = false, stopOnNo = false;
    std::string taskName;
    try {
        buttons = StepParamToInt(run.NextParam(rest));
        onOk = StepParamToInt(run.NextParam(rest));
        failOnCancel = StepParamToInt(run.NextParam(rest)) != 0;
        stopOnNo = StepParamToInt(run.NextParam(rest)) != 0;
        taskName = run.NextParam(rest);
    } catch (const StepError&) {
        // A StepError ends the reading early. Parameters read before it keep their values, the
        // rest keep the defaults, and the box is still shown.
        run.CriticalError("Syntax error.");
    }
    // A button value outside the four shows the OK box.
    const unsigned type = buttons >= 0 && buttons <= 3 ? PromptTypes[buttons] : PromptTypes[0];
    const int answer = CurrentDesktop().ShowMessageBox(0, text, run.TaskName(), type);
    if (run.IsTerminated())
        return rsGoOn; // the box went with the run: no answer to act on
    // OK and Yes act alike. onOk 0 asks for taskName as a follow-up and stops this run, 1 only
    // stops it, and any other value goes on.
    if (answer == idOk || answer == idYes) {
        if (onOk == 0) {
            run.RequestFollowUp(taskName);
            return rsStopped;
        }
        return onOk == 1 ? rsStopped : rsGoOn;
    }
    // Cancel and No end the run only when their flag was nonzero. Otherwise, as with any other
    // answer, the task goes on.
    if (answer == idCancel && failOnCancel) {
        run.ReportStep(run.AtStep("Warning") + ": User failed the task by clicking 'Cancel.'", 20, 0);
        return rsFailed;
    }
    if (answer == idNo && stopOnNo) {
        run.ReportStep(run.AtStep("Warning") + ": User stopped the task by clicking 'No.'", 20, 0);
        return rsStopped;
    }
    return rsGoOn;
}

int DoPassword(ZVTaskInterpreter& run, const std::string& params) {
    Desktop& d = CurrentDesktop();
    std::string rest = params;
    const std::string prompt = run.NextParam(rest);
    // The stored password is decoded before the comparison, and the typed text must match it
    // exactly, case included.
    const std::string password = DecodePassword(run.NextParam(rest));
    std::optional<int> tries = StrToIntOpt(run.NextParam(rest));
    // An unreadable retry count is logged as a warning and replaced by 3. A count of zero or less
    // skips the loop and fails the step at once.
    if (!tries) {
        run.ReportStep(
            run.AtStep("Warning") + ": Syntax error at parameter 3.  Using default retry parameter.", 90, 0);
        tries = 3;
    }
    for (int tried = 0; tried < *tries; ++tried) {
        const std::optional<std::string> typed = d.AskPassword(prompt);
        if (run.IsTerminated())
            return rsGoOn;
        // An empty optional means the dialog was cancelled; this fails the step without using the
        // remaining tries.
        if (!typed) {
            run.ReportStep(run.AtStep("Error") + ": Password step cancelled.", 20, 0);
            return rsFailed;
        }
        if (*typed == password)
            return rsGoOn;
        d.ShowMessageBox(d.ApplicationWindow(), "Incorrect Password.", "Incorrect Password", 0x10010);
        run.ReportStep(run.AtStep("Warning") + ": Incorrect password entered.", 30, 0);
    }
    return rsFailed;
}

int DoInputToVar(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string caption = run.NextParam(rest);
    const std::string prompt = run.NextParam(rest);
    const std::string name = run.NextParam(rest);
    const std::optional<std::string> typed = CurrentDesktop().InputBox(caption, prompt, {});
    if (run.IsTerminated())
        return rsGoOn;
    // A cancelled box stores the empty text, the same as an empty answer.
    const std::string answer = typed.value_or("");
    const std::string upper = UpperCase(name);
    bool found = false;
    // Every variable whose name matches case-insensitively receives the answer. Only when none
    // matches is a new one added, under the upper-cased name.
    for (NamedValue& variable : run.Variables()) {
        if (UpperCase(variable.Name) == upper) {
            variable.Value = answer;
            found = true;
        }
    }
    if (!found)
        run.Variables().push_back({upper, answer});
    return rsGoOn;
}

int DoReminder(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    ReminderRequest request;
    request.Text = run.NextParam(rest);
    request.Minutes = run.NextParam(rest);
    // The time and date shown are the task's start time, not the moment the window opens.
    request.Time = FormatDateTime("h:nn:ss AM/PM", run.Task().StartTime);
    request.Date = FormatDateTime(ShortDateFormat, run.Task().StartTime);
    for (;;) {
        const ReminderAnswer answer = CurrentDesktop().ShowReminder(request);
        if (run.IsTerminated())
            break;
        // Snooze length in minutes. Hours "1" and Minutes "30" give 90, which the loop below waits
        // as 5400 one-second sleeps; a failing Sleep ends the step with rsGoOn.
        const long long snooze =
            static_cast<long long>(StepParamToInt(answer.Hours)) * 60 + StepParamToInt(answer.Minutes);
        // Modal result 2 closes the reminder for good. Any other result snoozes and then shows the
        // window again, at once when the snooze is zero.
        if (answer.ModalResult == 2)
            break;
        for (long long second = 0; second < snooze * 60; ++second)
            if (!run.Sleep(1000))
                return rsGoOn;
        if (run.IsTerminated())
            break;
    }
    return rsGoOn;
}

const StepEntry DialogsEntries[] = {
    {"MESSAGE", DoMessage},       {"PROMPT", DoPrompt},     {"PASSWORD", DoPassword},
    {"INPUTTOVAR", DoInputToVar}, {"REMINDER", DoReminder},
};

} // namespace

std::span<const StepEntry> DialogSteps() { return DialogsEntries; }

} // namespace zv

#pragma once
// The window that tells the user of the configuration manager that a task run by the task
// service failed. Modeless, on top, one per report; it frees itself when closed.
#include <windows.h>

#include <map>
#include <string>

#include "forms/controls_win32.h"
#include "forms/form_win32.h"
#include "taskmodel/preferences.h"

namespace zv {

class TfrmTaskError final : public forms::TForm {
public:
    // preferences: the main window's own; may be null (nothing is then written on close).
    TfrmTaskError(HWND owner, ZVPreferences* preferences);

    void FormShow();
    void FormClose(forms::TCloseAction& action);
    void comOKClick();
    // Gives the error text the lines it needs: the label, and the window below it, grow for a
    // text longer than the label's three lines (a long path) and come back for a shorter one.
    void FitErrorText();

    ZVPreferences* Preferences;
    forms::TLabel& lblErrorTitle;
    forms::TLabel& lblTaskName;
    forms::TLabel& lblLineNo;
    forms::TLabel& lblDateTime;
    forms::TLabel& lblError;
    forms::TLabel& lblNote;
    forms::TCheckBox& chkShowErrors;
    forms::TButton& comOK;
};

inline constexpr const char* TaskErrorFailedTitle = "Error In Running Task";

// Creates one error window owned by the main window, fills it from a task error report (the
// first text is the line number, "|" and the task name) and shows it without waiting; the
// window frees itself when closed. When the window cannot be built, a message box tells the
// error instead. Answers the window, or null when the box was shown.
TfrmTaskError* ShowTaskErrorWindow(HWND owner, ZVPreferences* preferences, const std::string& lineAndTask,
                                   const std::string& errorText);

// Writes a task error report into an error window: the time, the line number and task name
// (from the first text: the line number, "|" and the task name; "NA" for both without a "|")
// and the error.
void FillTaskErrorWindow(TfrmTaskError& window, const std::string& lineAndTask, const std::string& errorText);

// The error windows of the configuration manager, at most one per task: a task that fails
// again while its window is open shows the new report in that window, so a task failing in a
// loop cannot bury the desktop under windows.
class TaskErrorWindows {
public:
    TaskErrorWindows() = default;
    TaskErrorWindows(const TaskErrorWindows&) = delete;
    TaskErrorWindows& operator=(const TaskErrorWindows&) = delete;
    // The window that shows the report, or null when the message box was shown instead.
    TfrmTaskError* Show(HWND owner, ZVPreferences* preferences, const std::string& lineAndTask,
                        const std::string& errorText);
    size_t OpenCount() const { return open_.size(); }

private:
    std::map<std::string, TfrmTaskError*> open_; // by task name; a window leaves when it closes
};

} // namespace zv

#pragma once
// Windows that the task list commands open and that are filled in by their own work: the
// task properties dialog and the step builder.
// Each stands here with the names the commands use; the dialogs return the task unchanged.
#include <memory>

#include "forms/controls_win32.h"
#include "taskmodel/task.h"

namespace zv {

class TfrmProperties : public forms::TForm {
public:
    TfrmProperties(HWND owner, const ZVTask& task);
    forms::TLabel& lblTaskName;
    forms::TButton& comOK;
    forms::TButton& comCancel;
    bool Unlocked = false;
};

// Owned by the main window and hidden until a task's steps are edited.
class TfrmStepBuilder : public forms::TForm {
public:
    explicit TfrmStepBuilder(HWND owner);
    // Edits the task's steps; answers 1 (0 when the editor could not be opened). Here the
    // steps stay as they are.
    int EditTaskSteps(ZVTask* task);
};

} // namespace zv

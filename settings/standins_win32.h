#pragma once
// Windows that the task list commands open and that are filled in by their own work: the
// task properties dialog, the new-task wizard and the step builder.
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

class TfrmAddTaskWizard : public forms::TForm {
public:
    explicit TfrmAddTaskWizard(HWND owner);
    forms::TEdit& edtTaskName;
    forms::TCheckBox& chkCreateShortcut;
    forms::TCheckBox& chkOpenProperties;
    forms::TButton& comFinish;
    forms::TButton& comCancel;
    // 1 when finished; the new task then holds the name typed.
    int WizardResult = 0;
    std::unique_ptr<ZVTask> NewTask;
};

// Owned by the main window and hidden until a task's steps are edited.
class TfrmStepBuilder : public forms::TForm {
public:
    explicit TfrmStepBuilder(HWND owner);
};

} // namespace zv

#pragma once
// Windows that the task list commands open and that are filled in by their own work: the
// new-task wizard, the preferences dialog and the step builder.
// Each stands here with the names the commands use; the dialogs return the task unchanged.
#include <memory>

#include "forms/controls_win32.h"
#include "taskmodel/task.h"

namespace zv {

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

class TfrmPrefs : public forms::TForm {
public:
    explicit TfrmPrefs(HWND owner, bool enterprisePage);
    forms::TLabel& lblPage;
    forms::TButton& comOK;
    forms::TButton& comCancel;
};

class TfrmProperties;

// Owned by the main window and hidden until a task's steps are edited.
class TfrmStepBuilder : public forms::TForm {
public:
    explicit TfrmStepBuilder(HWND owner);
    // Shows the builder modally for the task's steps and leaves them as they are; 1 when it
    // was opened (0 would mean it could not be).
    int EditTaskSteps(ZVTask* task);
    // The properties dialog that opened the builder; cleared when that dialog is freed.
    TfrmProperties* PropertiesDialog = nullptr;
};

} // namespace zv

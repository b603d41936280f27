#pragma once
// Windows that the task list commands open and that are filled in by their own work: the
// step builder, which stands here with the names the commands use and returns the steps
// unchanged.
#include <memory>

#include "forms/controls_win32.h"
#include "taskmodel/task.h"

namespace zv {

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

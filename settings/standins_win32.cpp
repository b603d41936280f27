/*
 * Builds the step builder as a fixed-size, screen-centred dialog that holds only a notice and a
 * Close button. EditTaskSteps titles it with the task's name and shows it modally without touching
 * the task.
 */
#include "settings/standins_win32.h"

namespace zv {

using forms::TPlace;

namespace {
// A dialog border with no minimize or maximize box keeps the window at the given client size.
forms::TFormStyle DialogStyle(const char* className, const std::string& caption, int width, int height) {
    forms::TFormStyle style;
    style.className = className;
    style.caption = caption;
    style.clientWidth = width;
    style.clientHeight = height;
    style.borderStyle = forms::TBorderStyle::Dialog;
    style.position = forms::TFormPosition::ScreenCenter;
    style.minimizeBox = false;
    style.maximizeBox = false;
    return style;
}
} // namespace

TfrmStepBuilder::TfrmStepBuilder(HWND owner)
    : forms::TForm(owner, DialogStyle("TfrmStepBuilder", "Step Builder", 400, 110)) {
    Add<forms::TLabel>("lblNotice", TPlace{12, 12, 376, 48},
                       "The step builder is not part of this version: the steps of this task stay as they are.", true);
    auto& close = Add<forms::TButton>("comClose", TPlace{313, 76, 75, 25}, "Close");
    // The cancel result ends ShowModal, and the same button answers both Enter and Esc.
    close.ModalResult = forms::mrCancel;
    SetDefaultButton(&close);
    SetCancelButton(&close);
}

int TfrmStepBuilder::EditTaskSteps(ZVTask* task) {
    // A null task is answered with 0 and nothing is shown.
    if (!task)
        return 0;
    SetCaption("Step Builder - " + task->Name);
    ShowModal();
    return 1;
}

} // namespace zv

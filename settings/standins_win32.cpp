#include "settings/standins_win32.h"

namespace zv {

using forms::TPlace;

namespace {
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

void MakeOkCancel(forms::TForm& form, forms::TButton& ok, forms::TButton& cancel) {
    ok.ModalResult = forms::mrOk;
    cancel.ModalResult = forms::mrCancel;
    form.SetDefaultButton(&ok);
    form.SetCancelButton(&cancel);
}
} // namespace

TfrmProperties::TfrmProperties(HWND owner, const ZVTask& task)
    : forms::TForm(owner, DialogStyle("TfrmProperties", task.Name + " Properties", 360, 110)),
      lblTaskName(Add<forms::TLabel>("lblTaskName", TPlace{12, 12, 336, 40}, task.Name, true)),
      comOK(Add<forms::TButton>("comOK", TPlace{192, 76, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{273, 76, 75, 25}, "Cancel")) {
    MakeOkCancel(*this, comOK, comCancel);
}

TfrmStepBuilder::TfrmStepBuilder(HWND owner)
    : forms::TForm(owner, DialogStyle("TfrmStepBuilder", "Step Builder", 400, 300)) {}

int TfrmStepBuilder::EditTaskSteps(ZVTask* /*task*/) {
    return 1;
}

} // namespace zv

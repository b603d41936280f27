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

TfrmAddTaskWizard::TfrmAddTaskWizard(HWND owner)
    : forms::TForm(owner, DialogStyle("TfrmAddTaskWizard", "New Task Wizard", 380, 150)),
      edtTaskName((Add<forms::TLabel>("lblTaskName", TPlace{12, 12, 200, 16}, "&Task name:"),
                   Add<forms::TEdit>("edtTaskName", TPlace{12, 30, 356, 22}))),
      chkCreateShortcut(Add<forms::TCheckBox>("chkCreateShortcut", TPlace{12, 60, 356, 20},
                                              "&Create a shortcut to this task on the desktop")),
      chkOpenProperties(
          Add<forms::TCheckBox>("chkOpenProperties", TPlace{12, 82, 356, 20}, "&Open advanced properties when done")),
      comFinish(Add<forms::TButton>("comFinish", TPlace{212, 116, 75, 25}, "&Finish")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{293, 116, 75, 25}, "Cancel")) {
    edtTaskName.SetText("New Task");
    MakeOkCancel(*this, comFinish, comCancel);
    comFinish.OnClick = [this] {
        NewTask = std::make_unique<ZVTask>();
        NewTask->Name = edtTaskName.Text();
        NewTask->Enabled = true;
        WizardResult = 1;
    };
}

TfrmPrefs::TfrmPrefs(HWND owner, bool enterprisePage)
    : forms::TForm(owner, DialogStyle("TfrmPrefs", "Preferences", 320, 90)),
      lblPage(Add<forms::TLabel>("lblPage", TPlace{12, 12, 296, 30}, enterprisePage ? "Enterprise" : "General")),
      comOK(Add<forms::TButton>("comOK", TPlace{152, 56, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{233, 56, 75, 25}, "Cancel")) {
    MakeOkCancel(*this, comOK, comCancel);
}

TfrmStepBuilder::TfrmStepBuilder(HWND owner)
    : forms::TForm(owner, DialogStyle("TfrmStepBuilder", "Step Builder", 400, 300)) {}

int TfrmStepBuilder::EditTaskSteps(ZVTask* task) {
    if (!task)
        return 0;
    SetCaption("Step Builder - " + task->Name);
    ShowModal();
    return 1;
}

} // namespace zv

#pragma once
// The task security dialog: password protection of one task. The properties dialog fills
// its controls, shows it modally and reads them back when it closes with OK.
#include "forms/controls_win32.h"
#include "forms/helpkey_win32.h"
#include "forms/helplink.h"

namespace zv {

class TfrmSecurity : public forms::TForm {
public:
    explicit TfrmSecurity(HWND owner, IHelpLink* help = nullptr);

    forms::TLabel& lblTitle;
    forms::TLabel& lblText;
    forms::TCheckBox& chkEnablePassword;
    forms::TEdit& edtTaskPassword;
    forms::TEdit& edtConfirmTaskPassword;
    forms::TCheckBox& chkAllowReadAccess;
    forms::TCheckBox& chkManualPassword;
    forms::TButton& comOK;
    forms::TButton& comCancel;

    void chkEnablePasswordClick();
    void comOKClick();
    void itmHelpClick();

private:
    IHelpLink* help_;
    forms::THelpKey helpKey_;
};

} // namespace zv

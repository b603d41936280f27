#pragma once
// The machine registration form: the user, this machine, the administrator who may register
// it, the server and the connection to reach it. One page; Finish ends it with result 1.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/controls_win32.h"
#include "forms/form_win32.h"

namespace zv {

class TfrmNetSettingsWizard : public forms::TForm {
public:
    // dialUpEntries: the dial-up connections offered (the dial-up library's phone book when empty).
    explicit TfrmNetSettingsWizard(HWND owner, std::function<std::vector<std::string>()> dialUpEntries = {});

    void rdoLANClick();
    void comFinishClick();

    forms::TEdit& edtUserName;
    forms::TEdit& edtUserPassword;
    forms::TEdit& edtUserDescription;
    forms::TEdit& edtMachineName;
    forms::TEdit& edtMachineDescription;
    forms::TEdit& edtAdminName;
    forms::TEdit& edtAdminPassword;
    forms::TEdit& edtServer;
    forms::TRadioButton& rdoLAN;
    forms::TRadioButton& rdoDialUp;
    forms::TComboBox& cboDialUps;
    forms::TButton& comFinish;
    forms::TButton& comCancel;
    int FinishResult = 0; // 1 = finished
};

} // namespace zv

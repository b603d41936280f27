#pragma once
// The server log-on dialog: user name, password and the server, chosen from the servers the
// task service used last or typed.
#include <windows.h>

#include "forms/controls_win32.h"
#include "forms/form_win32.h"
#include "settings/enterpriselogon.h"

namespace zv {

class TfrmLogon : public forms::TForm {
public:
    // values: where the recent servers are read (the registry unless a test gives its own).
    explicit TfrmLogon(HWND owner, ProductValues* values = nullptr);

    void FormShow();
    void LoadServerList();

    forms::TEdit& edtUsername;
    forms::TEdit& edtPassword;
    forms::TComboBox& cboServer;
    forms::TCheckBox& chkRemember; // hidden; kept for its name
    forms::TButton& comOK;
    forms::TButton& comCancel;
    // The edit focused when the dialog shows; none unless the opener sets one.
    forms::TControl* FocusEdit = nullptr;

private:
    ProductValues* values_;
};

} // namespace zv

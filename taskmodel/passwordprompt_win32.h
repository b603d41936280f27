#pragma once
// The password prompt: a small modal window that only collects a typed password. Each
// caller sets the explanation, shows it modally, reads edtPassword's text after OK and
// compares it with the password it holds.
#include "forms/controls_win32.h"

namespace zv {

class TfrmPassword : public forms::TForm {
public:
    explicit TfrmPassword(HWND owner);

    static constexpr const char* DefaultDescription =
        "This task has been protected from read access.  Please enter the password for this task to view the "
        "properties.";

    forms::TImage& imgSecurity;
    forms::TLabel& lblPasswordDesc;
    forms::TLabel& lblPassword;
    forms::TEdit& edtPassword;
    forms::TButton& comOK;
    forms::TButton& comCancel;

    // Brings the prompt to the front even when a program in the background (the task
    // service) shows it.
    void FormActivate();
};

} // namespace zv

/*
 * Builds the task security dialog with fixed size and place. The four password controls stay
 * disabled until protection is checked, OK refuses to close on mismatched passwords, and a private
 * command id opens the help topic. The owner fills the controls after construction and reads them
 * after a modal OK; Cancel closes with mrCancel through its ModalResult alone.
 */
#include "settings/securitydialog_win32.h"

#include "forms/formstyle_win32.h"
#include "forms/dialogs_win32.h"
#include "settings/propertiestexts.h"

namespace zv {

using forms::TPlace;

namespace {
// The command id given to helpKey_ and matched in OnMessage against the low word of WM_COMMAND.
constexpr WORD kSecurityHelpCommand = 0x7F01;

forms::TFormStyle SecurityStyle() {
    return FixedFormStyle("TfrmSecurity", "Task Security", 315, 273, forms::TBorderStyle::Dialog,
                          forms::TFormPosition::ScreenCenter);
}
} // namespace

TfrmSecurity::TfrmSecurity(HWND owner, IHelpLink* help)
    : forms::TForm(owner, SecurityStyle()),
      lblTitle(Add<forms::TLabel>("lblTitle", TPlace{12, 10, 291, 18}, "Security")),
      lblText(Add<forms::TLabel>("lblText", TPlace{12, 32, 291, 46},
                                 "You can password protect a task with a user-defined password to prevent the task "
                                 "from being modified, or even read, without authorization.  ",
                                 true)),
      chkEnablePassword(
          Add<forms::TCheckBox>("chkEnablePassword", TPlace{12, 84, 291, 20}, "&Password protect this task")),
      edtTaskPassword((Add<forms::TLabel>("lblPassword", TPlace{32, 114, 110, 18}, "Password:"),
                       Add<forms::TEdit>("edtTaskPassword", TPlace{146, 111, 157, 22}, forms::TEdit::Password))),
      edtConfirmTaskPassword(
          (Add<forms::TLabel>("lblConfirm", TPlace{32, 144, 110, 18}, "Confirm Password:"),
           Add<forms::TEdit>("edtConfirmTaskPassword", TPlace{146, 141, 157, 22}, forms::TEdit::Password))),
      chkAllowReadAccess(
          Add<forms::TCheckBox>("chkAllowReadAccess", TPlace{32, 174, 271, 20}, "Allow &read access to task")),
      chkManualPassword(Add<forms::TCheckBox>("chkManualPassword", TPlace{32, 198, 271, 20},
                                              "Require password to &launch task manually")),
      comOK(Add<forms::TButton>("comOK", TPlace{147, 236, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{228, 236, 75, 25}, "Cancel")), help_(help),
      helpKey_(Handle(), kSecurityHelpCommand) {
    lblTitle.SetBold(true);
    // They start disabled to match the unchecked box; chkEnablePasswordClick is what enables them
    // again.
    for (forms::TControl* c : std::initializer_list<forms::TControl*>{&edtTaskPassword, &edtConfirmTaskPassword,
                                                                      &chkAllowReadAccess, &chkManualPassword})
        c->SetEnabled(false);
    // comOK gets no ModalResult: it closes only through comOKClick's SetModalResult, so a mismatch
    // can keep the dialog open.
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
    chkEnablePassword.OnClick = [this] { chkEnablePasswordClick(); };
    comOK.OnClick = [this] { comOKClick(); };
    // Only the help command is answered, with result 0 and true; any other message answers false
    // and goes on to the default handling.
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
        if (msg == WM_COMMAND && LOWORD(wParam) == kSecurityHelpCommand) {
            itmHelpClick();
            result = 0;
            return true;
        }
        return false;
    };
}

void TfrmSecurity::chkEnablePasswordClick() {
    const bool on = chkEnablePassword.Checked();
    for (forms::TControl* c : std::initializer_list<forms::TControl*>{&edtTaskPassword, &edtConfirmTaskPassword,
                                                                      &chkAllowReadAccess, &chkManualPassword})
        c->SetEnabled(on);
    // Focus moves only while this dialog is the active window, so a click elsewhere never pulls
    // focus into it.
    if (on && GetActiveWindow() == Handle())
        edtTaskPassword.SetFocus();
}

void TfrmSecurity::comOKClick() {
    // The match is checked only with protection on. For example, "abc" against "abd" shows the
    // message, puts focus back on the first edit and leaves the dialog open; unchecked, any texts
    // pass.
    if (chkEnablePassword.Checked() && edtTaskPassword.Text() != edtConfirmTaskPassword.Text()) {
        forms::MessageBox(text::MismatchedPasswords, text::MismatchedPasswordsTitle, MB_ICONINFORMATION, Handle());
        edtTaskPassword.SetFocus();
        return;
    }
    SetModalResult(forms::mrOk);
}

void TfrmSecurity::itmHelpClick() {
    // Without a help link the help command does nothing.
    if (help_)
        help_->ShowHelpTopic("Security");
}

} // namespace zv

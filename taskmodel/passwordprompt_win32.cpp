/*
 * Builds the password prompt window from a fixed style and a control table, then binds its
 * reference members to the created controls by name.
 */
#include "taskmodel/passwordprompt_win32.h"

#include "forms/artwork_win32.h"
#include "forms/formtable_win32.h"

namespace zv {

using namespace forms;

namespace {

TFormStyle PromptStyle() {
    TFormStyle style;
    style.className = "TfrmPassword";
    style.caption = "Protected Task";
    style.clientWidth = 329;
    style.clientHeight = 145;
    style.borderStyle = TBorderStyle::Single;
    style.position = TFormPosition::ScreenCenter;
    style.minimizeBox = false;
    style.maximizeBox = false;
    return style;
}

// The controls exist before the members that refer to them are bound.
TForm& WithControls(TForm& form) {
    // Called inside imgSecurity's initialiser, the first reference member in declaration order, so
    // every control is created before any Control lookup runs; moving another member above
    // imgSecurity in the class would break that.
    BuildControls(form, {
                            {TControlKind::Image, "imgSecurity", 12, 12, 32, 32},
                            {TControlKind::Label, "lblPasswordDesc", 56, 12, 261, 52,
                             TfrmPassword::DefaultDescription, coWordWrap},
                            {TControlKind::Label, "lblPassword", 56, 74, 120, 14, "&Password:"},
                            {TControlKind::Edit, "edtPassword", 56, 90, 261, 21, "", coPassword},
                            {TControlKind::Button, "comOK", 161, 116, 75, 23, "OK", coDefault, mrOk},
                            {TControlKind::Button, "comCancel", 242, 116, 75, 23, "Cancel", coCancel, mrCancel},
                        });
    return form;
}

} // namespace

TfrmPassword::TfrmPassword(HWND owner)
    : TForm(owner, PromptStyle()), imgSecurity(WithControls(*this).Control<TImage>("imgSecurity")),
      lblPasswordDesc(Control<TLabel>("lblPasswordDesc")), lblPassword(Control<TLabel>("lblPassword")),
      edtPassword(Control<TEdit>("edtPassword")), comOK(Control<TButton>("comOK")),
      comCancel(Control<TButton>("comCancel")) {
    // The bitmap size 32 matches the 32-by-32 image control.
    imgSecurity.SetBitmap(CreatePictureBitmap(TPicture::Security, 32));
    // Activation calls FormActivate, which brings the window to the foreground through
    // SetForegroundWindow.
    OnActivate = [this] { FormActivate(); };
}

void TfrmPassword::FormActivate() { SetForegroundWindow(Handle()); }

} // namespace zv

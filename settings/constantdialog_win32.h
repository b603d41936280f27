#pragma once
// The constant dialog: name, value and comment of one user constant, opened by the
// preferences dialog to add or modify a constant.
#include "forms/controls_win32.h"

namespace zv {

class TfrmConstant : public forms::TForm {
public:
    explicit TfrmConstant(HWND owner);

    forms::TEdit& edtConstantName;
    forms::TEdit& edtConstantValue;
    forms::TEdit& edtConstantComment;
    forms::TButton& comOK;
    forms::TButton& comCancel;

    void comOKClick();
    void comCancelClick();
    void edtConstantNameExit();
    // Drops every "%" from the name, typed or pasted, keeping the caret where it was.
    void edtConstantNameChange();
};

} // namespace zv

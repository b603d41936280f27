/*
 * Builds the constant dialog and keeps its name box in the form a constant needs: every change
 * drops "%" from the name, and leaving the box upper-cases it. OK refuses an empty name by
 * resetting the modal result and telling the user, so the dialog stays open. The value and comment
 * boxes are left to the caller.
 */
#include "settings/constantdialog_win32.h"

#include "forms/dialogs_win32.h"
#include "forms/formstyle_win32.h"
#include "taskmodel/constanttable.h"

namespace zv {

using forms::TPlace;

namespace {
forms::TFormStyle ConstantStyle() {
    return FixedFormStyle("TfrmConstant", "Constant Properties", 360, 150, forms::TBorderStyle::Dialog,
                          forms::TFormPosition::ScreenCenter);
}
} // namespace

// Each comma expression adds a label first and then binds the member reference to the edit added
// after it, so each label is created just before its edit.
TfrmConstant::TfrmConstant(HWND owner)
    : forms::TForm(owner, ConstantStyle()),
      edtConstantName((Add<forms::TLabel>("lblConstantName", TPlace{12, 15, 80, 16}, "&Name:"),
                       Add<forms::TEdit>("edtConstantName", TPlace{96, 12, 252, 22}))),
      edtConstantValue((Add<forms::TLabel>("lblConstantValue", TPlace{12, 45, 80, 16}, "&Value:"),
                        Add<forms::TEdit>("edtConstantValue", TPlace{96, 42, 252, 22}))),
      edtConstantComment((Add<forms::TLabel>("lblConstantComment", TPlace{12, 75, 80, 16}, "&Comment:"),
                          Add<forms::TEdit>("edtConstantComment", TPlace{96, 72, 252, 22}))),
      comOK(Add<forms::TButton>("comOK", TPlace{192, 114, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{273, 114, 75, 25}, "Cancel")) {
    comOK.ModalResult = forms::mrOk;
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
    comOK.OnClick = [this] { comOKClick(); };
    comCancel.OnClick = [this] { comCancelClick(); };
    edtConstantName.OnExit = [this] { edtConstantNameExit(); };
    edtConstantName.OnChange = [this] { edtConstantNameChange(); };
}

void TfrmConstant::comOKClick() {
    if (edtConstantName.Text().empty()) {
        // Clearing the result that the OK button set keeps the modal loop from closing, so the
        // user can still fill in the name.
        SetModalResult(forms::mrNone);
        forms::MessageBox("You must provide a name for the constant.", "Missing Constant Name", MB_ICONINFORMATION,
                          Handle());
    }
}

void TfrmConstant::comCancelClick() { SetModalResult(forms::mrCancel); }

void TfrmConstant::edtConstantNameExit() {
    // Closing takes the focus away too; the name then stays as the dialog ended with it.
    if (ModalResult() != forms::mrNone)
        return;
    std::string name = edtConstantName.Text();
    if (name.empty())
        return;
    // The system's conversion, so that letters of the code page are upper-cased too.
    CharUpperBuffA(name.data(), static_cast<DWORD>(name.size()));
    if (name != edtConstantName.Text())
        edtConstantName.SetText(name);
}

void TfrmConstant::edtConstantNameChange() {
    const std::string text = edtConstantName.Text();
    const std::string clean = CleanConstantName(text);
    // Nothing was dropped, so ordinary typing returns here and leaves the caret alone.
    if (clean == text)
        return;
    DWORD start = 0, end = 0;
    SendMessageA(edtConstantName.Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Every "%" before the caret moves it one place to the left.
    DWORD caret = 0;
    // Counts the characters before the selection's end that survive, so "A%B" with the caret at 3
    // puts the caret at 2 in "AB".
    for (DWORD i = 0; i < end && i < text.size(); ++i)
        caret += text[i] != '%';
    edtConstantName.SetText(clean);
    SendMessageA(edtConstantName.Handle(), EM_SETSEL, caret, caret);
}

} // namespace zv

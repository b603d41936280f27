/*
 * Builds a throwaway modal form on each call, with a prompt, one edit holding the proposal, and OK
 * and Cancel buttons. The edit's text is read after the modal loop ends, and any result other than
 * OK answers nothing.
 */
#include "settings/inputquery_win32.h"

#include "forms/controls_win32.h"

namespace zv {

std::optional<std::string> InputQuery(HWND owner, const std::string& caption, const std::string& prompt,
                                      const std::string& proposal) {
    forms::TFormStyle style;
    style.className = "TfrmInputQuery";
    style.caption = caption;
    style.clientWidth = 340;
    style.clientHeight = 96;
    style.borderStyle = forms::TBorderStyle::Dialog;
    style.position = forms::TFormPosition::OwnerCenter;
    style.minimizeBox = false;
    style.maximizeBox = false;
    forms::TForm box(owner, style);
    box.Add<forms::TLabel>("lblPrompt", forms::TPlace{8, 8, 324, 16}, prompt);
    auto& value = box.Add<forms::TEdit>("edtValue", forms::TPlace{8, 28, 324, 21});
    auto& ok = box.Add<forms::TButton>("comOK", forms::TPlace{176, 62, 75, 25}, "OK");
    auto& cancel = box.Add<forms::TButton>("comCancel", forms::TPlace{257, 62, 75, 25}, "Cancel");
    ok.ModalResult = forms::mrOk;
    cancel.ModalResult = forms::mrCancel;
    box.SetDefaultButton(&ok);
    box.SetCancelButton(&cancel);
    value.SetText(proposal);
    // Capturing the edit by reference holds because the form lives until the function returns;
    // selecting everything lets typing replace the proposal.
    box.OnActivate = [&value] {
        value.SetFocus();
        value.SelectAll();
    };
    if (box.ShowModal() != forms::mrOk)
        return std::nullopt;
    return value.Text();
}

} // namespace zv

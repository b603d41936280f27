/*
 * Builds a fixed-size, screen-centred dialog with a prompt, an edit box holding the proposal, and
 * OK and Cancel buttons. It runs the dialog modally and answers the text only when the dialog ends
 * with mrOk.
 */
#include "forms/inputquery_win32.h"

#include "forms/controls_win32.h"

namespace zv::forms {

std::optional<std::string> InputQuery(HWND owner, const std::string& caption, const std::string& prompt,
                                      const std::string& proposal) {
    TFormStyle style;
    style.className = "TInputQuery";
    style.caption = caption;
    style.clientWidth = 340;
    style.clientHeight = 104;
    style.borderStyle = TBorderStyle::Dialog;
    style.position = TFormPosition::ScreenCenter;
    style.minimizeBox = false;
    style.maximizeBox = false;
    TForm form(owner, style);
    form.Add<TLabel>("lblPrompt", TPlace{10, 10, 320, 18}, prompt);
    auto& edit = form.Add<TEdit>("edtValue", TPlace{10, 32, 320, 22});
    auto& ok = form.Add<TButton>("comOK", TPlace{174, 68, 75, 25}, "OK");
    auto& cancel = form.Add<TButton>("comCancel", TPlace{255, 68, 75, 25}, "Cancel");
    ok.ModalResult = mrOk;
    cancel.ModalResult = mrCancel;
    // Enter ends the dialog through OK and Esc through Cancel, via their modal results.
    form.SetDefaultButton(&ok);
    form.SetCancelButton(&cancel);
    edit.SetText(proposal);
    // The proposal is selected as a whole, so the first key typed replaces it.
    edit.SelectAll();
    // The edit box takes the focus when the form shows, so the user can type at once.
    form.OnShow = [&edit] { edit.SetFocus(); };
    // Any result other than mrOk gives nullopt.
    if (form.ShowModal() != mrOk)
        return std::nullopt;
    return edit.Text();
}

} // namespace zv::forms

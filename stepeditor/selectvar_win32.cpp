/*
 * Builds the single-list picker used to choose a variable or constant name, plus two helpers.
 * PickName sets the picker's captions for the kind asked, fills it, shows it modally and turns the
 * outcome into a name, an empty name or none. ReadConstantNames collects the constant names of
 * constants.ini in the given folder.
 */
#include "stepeditor/selectvar_win32.h"

#include "base/fileio.h"
#include "forms/formstyle_win32.h"
#include "stepeditor/commandtexts.h"
#include "stepeditor/fieldmenus.h"
#include "taskmodel/constanttable.h"

namespace zv {

using forms::TPlace;

namespace {
forms::TFormStyle SelectVarStyle() {
    return FixedFormStyle("TfrmSelectVar", "-", 264, 100, forms::TBorderStyle::Dialog,
                          forms::TFormPosition::ScreenCenter);
}
} // namespace

TfrmSelectVar::TfrmSelectVar(HWND owner)
    : forms::TForm(owner, SelectVarStyle()),
      lblChoose(Add<forms::TLabel>("lblChoose", TPlace{12, 12, 240, 16}, cmdtext::SelectConstantLabel)),
      cboChoose(Add<forms::TComboBox>("cboChoose", TPlace{12, 30, 240, 200}, forms::TComboBox::Style::DropDownList)),
      comOK(Add<forms::TButton>("comOK", TPlace{96, 66, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{177, 66, 75, 25}, "Cancel")) {
    // The buttons' ModalResult values end the modal loop with OK or Cancel. The default and cancel
    // buttons make Enter and Escape press them.
    comOK.ModalResult = forms::mrOk;
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
}

std::optional<std::string> PickName(HWND owner, PickerKind kind, const TStrings& names) {
    TfrmSelectVar picker(owner);
    if (kind == PickerKind::Variable) {
        picker.SetCaption(cmdtext::SelectVariableCaption);
        picker.lblChoose.SetText(cmdtext::SelectVariableLabel);
    } else {
        picker.SetCaption(cmdtext::SelectConstantCaption);
    }
    picker.cboChoose.SetItems(names);
    // The list gets the focus before showing, so the user can pick by keyboard at once.
    picker.cboChoose.SetFocus();
    if (picker.ShowModal() != forms::mrOk)
        return std::nullopt;
    // OK with nothing picked (ItemIndex -1) answers an empty string rather than none. Callers can
    // therefore tell "closed with OK but no choice" from "cancelled".
    return picker.cboChoose.ItemIndex() >= 0 ? picker.cboChoose.Text() : std::string();
}

TStrings ReadConstantNames(const std::string& programFolder) {
    TConstantTable table;
    (void)table.AddFromFile(ReadFileBytes(programFolder + "constants.ini").value_or(std::string()));
    return ConstantNames(table);
}

} // namespace zv

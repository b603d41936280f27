/*
 * Builds the deployable dialog and wires its buttons. Both browse buttons share one routine: it
 * starts the picker in the folder of the box's current path and writes back the chosen file. The
 * picker goes through the replaceable PickFile, which is set here to the system open-file dialog.
 * The name combo box and the name edit take the same place, with the edit starting hidden, and
 * leaving the combo box upper-cases its text.
 */
#include "settings/depprops_win32.h"

#include "forms/formstyle_win32.h"
#include "base/fileio.h"
#include "base/textconv.h"
#include "forms/dialogs_win32.h"

namespace zv {

using forms::TPlace;

namespace {
forms::TFormStyle DepPropsStyle() {
    return FixedFormStyle("TfrmDepProps", "Deployable Properties", 519, 293, forms::TBorderStyle::Dialog,
                          forms::TFormPosition::ScreenCenter);
}

std::optional<std::string> SystemPick(HWND owner, const std::string& title, const std::string& folder) {
    forms::TOpenDialog dialog;
    dialog.Title = title;
    dialog.Filter = "|All files (*.*)|*.*";
    dialog.DefaultExt = "*.*";
    dialog.InitialDir = folder;
    // The picker may answer the name of a file that does not exist.
    dialog.FileMustExist = false;
    // Cancelling answers nothing, so Browse leaves the box as it was.
    if (!dialog.Execute(owner))
        return std::nullopt;
    return dialog.FileName;
}
} // namespace

TfrmDepProps::TfrmDepProps(HWND owner)
    : forms::TForm(owner, DepPropsStyle()),
      lblText(Add<forms::TLabel>("lblText", TPlace{16, 14, 487, 50},
                                 "Deployables are files that are attached to your task, and contain a local and remote "
                                 "directory.  On task import, the deployables take on the remote path you specify for "
                                 "use in that task.",
                                 true)),
      cboDepName((Add<forms::TLabel>("lblName", TPlace{16, 84, 100, 18}, "&Name:"),
                  Add<forms::TComboBox>("cboDepName", TPlace{16, 104, 230, 200}, forms::TComboBox::Style::DropDown))),
      edtDepName(Add<forms::TEdit>("edtDepName", TPlace{16, 104, 230, 22})),
      edtLocalPath((Add<forms::TLabel>("lblLocalPath", TPlace{16, 140, 200, 18}, "&Local Path:"),
                    Add<forms::TEdit>("edtLocalPath", TPlace{16, 160, 452, 22}))),
      comBrowseLocal(Add<forms::TButton>("comBrowseLocal", TPlace{474, 159, 29, 24}, "...")),
      edtRemotePath((Add<forms::TLabel>("lblRemotePath", TPlace{16, 196, 200, 18}, "&Remote Path:"),
                     Add<forms::TEdit>("edtRemotePath", TPlace{16, 216, 452, 22}))),
      comBrowseRemote(Add<forms::TButton>("comBrowseRemote", TPlace{474, 215, 29, 24}, "...")),
      comOK(Add<forms::TButton>("comOK", TPlace{347, 256, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{428, 256, 75, 25}, "Cancel")) {
    // The edit shares the combo box's place, so it starts hidden and only one of the two shows.
    edtDepName.SetVisible(false);
    comOK.ModalResult = forms::mrOk;
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
    // Tests may replace PickFile after construction; the default captures this so the open dialog
    // gets the form's window as its owner.
    PickFile = [this](const std::string& title, const std::string& folder) {
        return SystemPick(Handle(), title, folder);
    };
    cboDepName.OnChange = [] {};
    comBrowseLocal.OnClick = [this] { comBrowseLocalClick(); };
    comBrowseRemote.OnClick = [this] { comBrowseRemoteClick(); };
    comCancel.OnClick = [this] { comCancelClick(); };
    cboDepName.OnExit = [this] { cboDepNameExit(); };
}

void TfrmDepProps::cboDepNameExit() {
    const std::string name = cboDepName.Text();
    // Rewrites only when upper-casing changes something, so an empty or already upper-case name is
    // left as typed.
    if (!name.empty() && UpperCase(name) != name)
        cboDepName.SetText(UpperCase(name));
}

void TfrmDepProps::Browse(forms::TEdit& box, const std::string& title) {
    const std::string current = box.Text();
    // An empty box starts the picker with no folder; otherwise the picker starts in the folder
    // part of the current path.
    const std::string folder = current.empty() ? std::string() : ExtractFilePath(current);
    if (auto chosen = PickFile(title, folder))
        box.SetText(*chosen);
}

void TfrmDepProps::comBrowseLocalClick() {
    Browse(edtLocalPath, "Select Local File");
}

void TfrmDepProps::comBrowseRemoteClick() {
    Browse(edtRemotePath, "Select Remote File");
}

} // namespace zv

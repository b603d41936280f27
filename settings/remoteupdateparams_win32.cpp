/*
 * Dialog for choosing where a remote update gets its new version: a fixed server entry, whose edit
 * is hidden and filled from UpdateFtpServer, or an install file on the network. The starting
 * choice comes from ReadUpdateChoice, using the given ProductValues or a registry-backed one when
 * none is given. OK turns the controls into a RemoteUpdateChoice and fills *UpdateOptions through
 * FillRemoteUpdateOptions, and the dialog stays open if that reports a problem. The close query
 * stores the network choice and path whenever the modal dialog ends.
 */
#include "settings/remoteupdateparams_win32.h"

#include "base/fileio.h"
#include "forms/dialogs_win32.h"
#include "forms/formstyle_win32.h"
#include "settings/productvalues_win32.h"

namespace zv {

using forms::TPlace;

TfrmRemoteUpdateParams::TfrmRemoteUpdateParams(HWND owner, RemoteUpdateOptionsStruct* options, ProductValues* values)
    : forms::TForm(owner, FixedFormStyle("TfrmRemoteUpdateParams", "Remote Update", 360, 262,
                                         forms::TBorderStyle::Dialog, forms::TFormPosition::ScreenCenter)),
      UpdateOptions(options), rdoFTPServer(Add<forms::TRadioButton>("rdoFTPServer", TPlace{10, 34, 340, 20},
                                                                    "Check Velisk for latest version", true)),
      edtFTPServer(Add<forms::TEdit>("edtFTPServer", TPlace{28, 56, 230, 21})),
      rdoNetwork(Add<forms::TRadioButton>("rdoNetwork", TPlace{10, 60, 340, 20}, "Use install file on network")),
      edtNetwork(Add<forms::TEdit>("edtNetwork", TPlace{28, 84, 236, 21})),
      comDirBrowse(Add<forms::TButton>("comDirBrowse", TPlace{270, 82, 80, 25}, "&Browse...")),
      chkShowProgress(Add<forms::TCheckBox>("chkShowProgress", TPlace{10, 116, 340, 20}, "Show progress window")),
      rdgIfReboot(Add<forms::TRadioGroup>("rdgIfReboot", TPlace{10, 142, 340, 80}, "If a reboot is necessary: ",
                                          TStrings{"Reboot machine", "Prompt for what to do", "Don't update"})),
      comOK(Add<forms::TButton>("comOK", TPlace{194, 229, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{275, 229, 75, 25}, "Cancel")), values_(values) {
    Add<forms::TLabel>("lblExplain", TPlace{10, 8, 340, 20},
                       "Choose where the Zentrova Task Service gets the new version.");
    // The server edit is hidden but keeps its text, which comOKClick still passes on as FtpServer.
    edtFTPServer.SetText(UpdateFtpServer);
    edtFTPServer.SetVisible(false);
    rdoFTPServer.SetChecked(true);
    edtNetwork.SetEnabled(false);
    comDirBrowse.SetEnabled(false);
    chkShowProgress.SetChecked(true);
    rdgIfReboot.SetItemIndex(0);
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
    rdoFTPServer.OnClick = [this] { rdoFTPServerClick(); };
    rdoNetwork.OnClick = [this] { rdoNetworkClick(); };
    comDirBrowse.OnClick = [this] { comDirBrowseClick(); };
    comOK.OnClick = [this] { comOKClick(); };
    // A modal form ends without OnClose: its close query runs once, after OK and Cancel alike.
    OnCloseQuery = [this](bool&) {
        // The action is not used afterwards and the bool is left as it is, so closing goes ahead;
        // FormClose only stores the choice.
        forms::TCloseAction action = forms::TCloseAction::Hide;
        FormClose(action);
    };
    // Runs after the defaults above, so stored values override them.
    FormCreate();
}

void TfrmRemoteUpdateParams::FormCreate() {
    RegistryProductValues registry;
    // The local registry object is used only when no values were given, and it lives only for this
    // call.
    const StoredUpdateChoice stored = ReadUpdateChoice(values_ ? *values_ : static_cast<ProductValues&>(registry));
    // A stored type of 0 selects the server and 1 selects the network; a missing or other value
    // keeps the server default set in the constructor.
    if (stored.Type && *stored.Type == 0) {
        rdoFTPServer.SetChecked(true);
        rdoFTPServerClick();
    } else if (stored.Type && *stored.Type == 1) {
        rdoNetwork.SetChecked(true);
        rdoNetworkClick();
    }
    // The stored path is filled in whichever type was chosen, so it is ready if the user switches
    // to the network.
    if (stored.NetworkPath)
        edtNetwork.SetText(*stored.NetworkPath);
}

void TfrmRemoteUpdateParams::rdoFTPServerClick() {
    // The handler acts only when its own button is checked; it clears the other button and enables
    // only the controls of its own choice.
    if (!rdoFTPServer.Checked())
        return;
    rdoNetwork.SetChecked(false);
    edtNetwork.SetEnabled(false);
    comDirBrowse.SetEnabled(false);
    edtFTPServer.SetEnabled(true);
}

void TfrmRemoteUpdateParams::rdoNetworkClick() {
    if (!rdoNetwork.Checked())
        return;
    edtNetwork.SetEnabled(true);
    comDirBrowse.SetEnabled(true);
    rdoFTPServer.SetChecked(false);
    edtFTPServer.SetEnabled(false);
}

void TfrmRemoteUpdateParams::comDirBrowseClick() {
    // The browse starts in the folder part of the current path, or wherever the dialog defaults
    // when the edit is empty.
    const std::string initialDir = edtNetwork.Text().empty() ? std::string() : ExtractFilePath(edtNetwork.Text());
    std::optional<std::string> chosen;
    // When set, PickInstallFile answers in place of the system's open dialog.
    if (PickInstallFile) {
        chosen = PickInstallFile(initialDir);
    } else {
        forms::TOpenDialog odlBrowse;
        odlBrowse.Filter = "Zentrova Installation (*.exe)|*.exe|All Files (*.*)|*.*";
        odlBrowse.InitialDir = initialDir;
        odlBrowse.FileMustExist = true;
        if (odlBrowse.Execute(Handle()))
            chosen = odlBrowse.FileName;
    }
    if (chosen)
        edtNetwork.SetText(*chosen);
}

void TfrmRemoteUpdateParams::comOKClick() {
    // Without an options struct nothing can be filled, so the dialog stays open.
    if (!UpdateOptions) {
        forms::MessageBox("Cannot start remote update.", "Interal Struct Error", MB_ICONWARNING, Handle());
        return;
    }
    RemoteUpdateChoice choice;
    choice.Network = rdoNetwork.Checked();
    choice.FtpServer = edtFTPServer.Text();
    choice.NetworkPath = edtNetwork.Text();
    choice.ShowProgress = chkShowProgress.Checked();
    // RebootChoice is the group's index in item order: 0 reboot, 1 prompt, 2 don't update.
    choice.RebootChoice = rdgIfReboot.ItemIndex();
    // A returned problem is shown, and the dialog stays open so the user can change the choice.
    if (const auto problem = FillRemoteUpdateOptions(choice, *UpdateOptions)) {
        forms::MessageBox(problem->Text, problem->Caption, MB_ICONINFORMATION, Handle());
        return;
    }
    // This is the only place the modal result becomes OK.
    SetModalResult(forms::mrOk);
}

void TfrmRemoteUpdateParams::FormClose(forms::TCloseAction&) {
    RegistryProductValues registry;
    // Runs after Cancel too, so the network choice and path are kept either way.
    StoreUpdateChoice(values_ ? *values_ : static_cast<ProductValues&>(registry), rdoNetwork.Checked(),
                      edtNetwork.Text());
}

} // namespace zv

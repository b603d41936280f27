/*
 * Builds the fixed-size log-on dialog: a user name edit, a masked password edit, an editable
 * server combo box and OK and Cancel buttons that close it with mrOk or mrCancel. Each time it
 * shows, the server list is reloaded from the recent servers of the values given to the
 * constructor, or of a registry reader when none was given, and the focus goes to FocusEdit when
 * the opener set one.
 */
#include "settings/logondialog_win32.h"

#include "forms/formstyle_win32.h"
#include "settings/productvalues_win32.h"

namespace zv {

using forms::TPlace;

TfrmLogon::TfrmLogon(HWND owner, ProductValues* values)
    : forms::TForm(owner, FixedFormStyle("TfrmLogon", "Log on Different User", 320, 178, forms::TBorderStyle::Dialog,
                                         forms::TFormPosition::ScreenCenter)),
      edtUsername(Add<forms::TEdit>("edtUsername", TPlace{122, 50, 188, 21})),
      edtPassword(Add<forms::TEdit>("edtPassword", TPlace{122, 80, 188, 21})),
      cboServer(Add<forms::TComboBox>("cboServer", TPlace{122, 110, 188, 120}, forms::TComboBox::Style::DropDown)),
      chkRemember(Add<forms::TCheckBox>("chkRemember", TPlace{10, 148, 130, 18}, "&Remember password")),
      comOK(Add<forms::TButton>("comOK", TPlace{154, 144, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{235, 144, 75, 25}, "Cancel")), values_(values) {
    Add<forms::TLabel>("lblExplain", TPlace{10, 8, 300, 32},
                       "Enter the user name and password to log on to a Zentrova Enterprise Server.", true);
    Add<forms::TLabel>("lblUsername", TPlace{10, 53, 108, 16}, "&User Name:");
    Add<forms::TLabel>("lblPassword", TPlace{10, 83, 108, 16}, "&Password:");
    Add<forms::TLabel>("lblServer", TPlace{10, 113, 108, 16}, "Connect to &Server");
    edtPassword.SetPasswordChar('*');
    chkRemember.SetVisible(false);
    // The list seen only before the first show: LoadServerList in FormShow replaces it.
    cboServer.SetItems({"localhost"});
    comOK.ModalResult = forms::mrOk;
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
    // FormShow runs on every show, so the server list is read again each time the dialog opens.
    OnShow = [this] { FormShow(); };
}

void TfrmLogon::FormShow() {
    LoadServerList();
    if (FocusEdit)
        FocusEdit->SetFocus();
}

void TfrmLogon::LoadServerList() {
    RegistryProductValues registry;
    // The local registry reader is used only when no values were given; it lives only for this
    // call, which is enough because the list is read here and copied into the box.
    ProductValues& values = values_ ? *values_ : registry;
    // Saved before the items are replaced and written back afterwards, so a server the opener put
    // in the box is not lost to the reloaded list.
    const std::string typed = cboServer.Text();
    const std::vector<std::string> servers = RecentServerList(values);
    cboServer.SetItems(TStrings(servers.begin(), servers.end()));
    // The server the opener put in stays in the box.
    if (!typed.empty())
        SetWindowTextA(cboServer.Handle(), typed.c_str());
}

} // namespace zv

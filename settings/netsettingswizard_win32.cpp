/*
 * A modal dialog that collects a user, a machine, an administrator and a server, with a choice
 * between the local network and a dial-up entry. The constructor lays out eight labelled edits in
 * rows, fills the dial-up list and wires the buttons. Finish checks the required fields and closes
 * the dialog with OK and FinishResult set to 1, while Cancel closes it through its modal result
 * alone.
 */
#include "settings/netsettingswizard_win32.h"

#include "forms/dialogs_win32.h"
#include "forms/formstyle_win32.h"
#include "interpreter/systemlinks.h"

namespace zv {

using forms::TPlace;

namespace {
// Labels sit in a left column and edits start at x 150, so the two columns are 4 pixels apart.
constexpr int LabelLeft = 10, LabelWidth = 136, EditLeft = 150, EditWidth = 230, RowHeight = 27;
// Row 0 sits at y 40 and each row adds 27, so row 8 (the LAN button) is at 256, plus the 4 added
// at its call.
int RowTop(int row) {
    return 40 + RowHeight * row;
}
} // namespace

TfrmNetSettingsWizard::TfrmNetSettingsWizard(HWND owner, std::function<std::vector<std::string>()> dialUpEntries)
    : forms::TForm(owner, FixedFormStyle("TfrmNetSettingsWizard", "Zentrova Network Setup", 390, 354,
                                         forms::TBorderStyle::Dialog)),
      edtUserName(Add<forms::TEdit>("edtUserName", TPlace{EditLeft, RowTop(0), EditWidth, 21})),
      edtUserPassword(Add<forms::TEdit>("edtUserPassword", TPlace{EditLeft, RowTop(1), EditWidth, 21})),
      edtUserDescription(Add<forms::TEdit>("edtUserDescription", TPlace{EditLeft, RowTop(2), EditWidth, 21})),
      edtMachineName(Add<forms::TEdit>("edtMachineName", TPlace{EditLeft, RowTop(3), EditWidth, 21})),
      edtMachineDescription(Add<forms::TEdit>("edtMachineDescription", TPlace{EditLeft, RowTop(4), EditWidth, 21})),
      edtAdminName(Add<forms::TEdit>("edtAdminName", TPlace{EditLeft, RowTop(5), EditWidth, 21})),
      edtAdminPassword(Add<forms::TEdit>("edtAdminPassword", TPlace{EditLeft, RowTop(6), EditWidth, 21})),
      edtServer(Add<forms::TEdit>("edtServer", TPlace{EditLeft, RowTop(7), EditWidth, 21})),
      rdoLAN(
          Add<forms::TRadioButton>("rdoLAN", TPlace{LabelLeft, RowTop(8) + 4, 370, 20}, "&Local area network", true)),
      rdoDialUp(Add<forms::TRadioButton>("rdoDialUp", TPlace{LabelLeft, RowTop(9), 136, 20}, "&Dial-up connection:")),
      cboDialUps(Add<forms::TComboBox>("cboDialUps", TPlace{EditLeft, RowTop(9), EditWidth, 160})),
      comFinish(Add<forms::TButton>("comFinish", TPlace{224, 320, 75, 25}, "&Finish")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{305, 320, 75, 25}, "Cancel")) {
    Add<forms::TLabel>("lblExplain", TPlace{10, 8, 370, 28},
                       "Register this machine and its user with the Zentrova Enterprise Server.", true);
    // These are in the same order as the eight edits, so label i lands on edit i's row and is
    // named lblField(i+1).
    const char* labels[] = {
        "&User name:",           "User &password:",      "User d&escription:",       "&Machine name:",
        "Machine desc&ription:", "&Administrator name:", "Administrator pass&word:", "&Server:"};
    for (int i = 0; i < 8; ++i)
        Add<forms::TLabel>("lblField" + std::to_string(i + 1), TPlace{LabelLeft, RowTop(i) + 3, LabelWidth, 16},
                           labels[i]);
    edtUserPassword.SetPasswordChar('*');
    edtAdminPassword.SetPasswordChar('*');
    // The given source is used when set, otherwise the system's phone book; with no entries
    // nothing is selected and the dial-up button is disabled, leaving LAN as the only choice.
    const std::vector<std::string> entries = dialUpEntries ? dialUpEntries() : DialUpPhoneBookEntries();
    cboDialUps.SetItems(TStrings(entries.begin(), entries.end()));
    if (!entries.empty())
        cboDialUps.SetItemIndex(0);
    rdoLAN.SetChecked(true);
    rdoDialUp.SetEnabled(!entries.empty());
    cboDialUps.SetEnabled(false);
    rdoLAN.OnClick = [this] { rdoLANClick(); };
    // Both buttons share one handler, which enables the list only while dial-up is checked.
    rdoDialUp.OnClick = [this] { rdoLANClick(); };
    comFinish.OnClick = [this] { comFinishClick(); };
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(&comFinish);
    SetCancelButton(&comCancel);
}

void TfrmNetSettingsWizard::rdoLANClick() {
    cboDialUps.SetEnabled(rdoDialUp.Checked());
}

void TfrmNetSettingsWizard::comFinishClick() {
    // Only these three fields are required, so the others may be left empty; when one is missing
    // the box shows and the dialog stays open.
    if (edtUserName.Text().empty() || edtMachineName.Text().empty() || edtServer.Text().empty()) {
        forms::MessageBox("Enter at least the user name, the machine name and the server.", "Network Setup",
                          MB_ICONINFORMATION, Handle());
        return;
    }
    FinishResult = 1;
    SetModalResult(forms::mrOk);
}

} // namespace zv

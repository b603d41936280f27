// The step parameter dialog's pages of steps that talk to other programs and devices: DDE Command,
// Play a Sound, Internet Commands (dial-up) and Update Zentrova.
#include "stepeditor/parametersdialog_win32.h"

#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace parameterpages {

// The service name, topic and command rows are spaced 44 apart, and the two mode radios sit on one
// row below them.
void BuildDDEPage(forms::TForm& f) {
    BuildPage(f, "pnlDDE",
              {{K::Bold, "lblDDETitle", 8, 6, 370, 18, "DDE Command"},
               {K::Wrap, "lblDDEDesc", 8, 26, 410, 32,
                "Use this step to send a command to another application through Dynamic Data Exchange (DDE)."},
               {K::Label, "lblDDEName", 8, 64, 300, 16, "&Application (Service) Name:"},
               {K::Edit, "edtDDEName", 8, 80, 410, 22},
               {K::Label, "lblDDETopic", 8, 108, 300, 16, "&Topic:"},
               {K::Edit, "edtDDETopic", 8, 124, 410, 22},
               {K::Label, "lblDDEItem", 8, 152, 300, 16, "&Command:"},
               {K::Edit, "edtDDEItem", 8, 168, 410, 22},
               {K::Radio1, "rdoRequest", 8, 200, 120, 20, "&Request"},
               {K::Radio, "rdoExecute", 136, 200, 120, 20, "&Execute"}});
}

// Every control between the two radios belongs to the play option. rdoPlaySoundClick enables or
// disables them together.
void BuildSoundPage(forms::TForm& f) {
    BuildPage(f, "pnlSound",
              {{K::Bold, "lblSoundTitle", 8, 6, 370, 18, "Play a Sound"},
               {K::Wrap, "lblSoundDesc", 8, 26, 410, 32,
                "Use this step to play a sound file, or to stop the sound that an earlier step started."},
               {K::Radio1, "rdoPlaySound", 8, 62, 300, 20, "&Start playing a sound:"},
               {K::Edit, "edtSound", 24, 86, 354, 22},
               {K::Button, "comSBrowse", 382, 86, 36, 22, "..."},
               {K::Button, "comPlay", 24, 114, 75, 25, "P&lay"},
               {K::Button, "comStopPlay", 105, 114, 75, 25, "S&top"},
               {K::Check, "chkWaitForSound", 24, 146, 394, 20, "&Wait for the sound to finish before continuing"},
               {K::Radio, "rdoStopPlay", 8, 176, 300, 20, "Sto&p last launched sound"}});
}

// The connection list is filled by SetupOutsidePages and can also be extended one entry at a time
// by ipwConnsPhonebookEntry.
void BuildInternetPage(forms::TForm& f) {
    BuildPage(
        f, "pnlInternet",
        {{K::Bold, "lblInternetTitle", 8, 6, 370, 18, "Internet Commands"},
         {K::Wrap, "lblInternetDesc", 8, 26, 410, 32, "Use this step to dial or to hang up a dial-up connection."},
         {K::Label, "lblDialups", 8, 72, 200, 16, "&Dial-up Connection:"},
         {K::Combo, "cboDialups", 8, 88, 410, 22},
         {K::Radio1, "rdoConnect", 8, 122, 300, 20, "&Establish this connection"},
         {K::Radio, "rdoDisconnect", 8, 146, 300, 20, "&Disconnect this connection"}});
}

// rdgUpdateLocation's items are "Download" at index 0 and "Install from file" at index 1. Only
// index 1 enables the install-file row.
void BuildRemoteUpdatePage(forms::TForm& f) {
    BuildPage(f, "pnlRemoteUpdate",
              {{K::Bold, "lblRemoteUpdateTitle", 8, 6, 370, 18, "Update Zentrova"},
               {K::Group, "rdgUpdateLocation", 8, 30, 410, 62,
                "Update Location|Download from Velisk|Install from file on network or local machine"},
               {K::Edit, "edtFTPServer", 8, 96, 10, 22},
               {K::Label, "lblNetwork", 8, 100, 200, 16, "&Install File:"},
               {K::Edit, "edtNetwork", 8, 116, 370, 22},
               {K::Button, "comRUFile", 382, 116, 36, 22, "..."},
               {K::Check, "chkShowProgress", 8, 148, 410, 20, "Show the &progress window"},
               {K::Check, "chkForceReboot", 8, 170, 410, 20, "&Restart the computer if necessary"}});
}

} // namespace parameterpages

// Resets the DDE, sound, internet and update pages for a new step. Returns false for types other
// than 1, 4, 10 and 65.
bool TfrmParameters::SetupOutsidePages(unsigned t) {
    switch (t) {
    case 1:
        SetCaption("DDE Command");
        ClearFields({"edtDDEName", "edtDDETopic", "edtDDEItem"});
        ShowPanel("pnlDDE");
        return true;
    case 4:
        SetCaption("Play a sound");
        ClearFields({"edtSound"});
        // The play/stop radios are not reset here. The handler only syncs the dependent controls
        // with whichever radio is currently checked.
        rdoPlaySoundClick();
        ShowPanel("pnlSound");
        return true;
    case 10: {
        SetCaption("Internet Commands");
        // The dial-up list is filled using this window's handle and Commands.DialUpEntries.
        FillDialUpList(Combo("cboDialups"), Handle(), Commands.DialUpEntries);
        ShowPanel("pnlInternet");
        return true;
    }
    case 65:
        SetCaption("Update Zentrova");
        // Download (index 0) is chosen first, and the handler is then called, so the install-file
        // box and its browse button start disabled.
        Group("rdgUpdateLocation").SetItemIndex(0);
        ClearFields({"edtFTPServer", "edtNetwork"});
        Check("chkShowProgress").SetChecked(true);
        Check("chkForceReboot").SetChecked(true);
        rdgUpdateLocationClick();
        ShowPanel("pnlRemoteUpdate");
        return true;
    default:
        return false;
    }
}

// All five play controls are enabled or disabled together from the play radio's checked state.
void TfrmParameters::rdoPlaySoundClick() {
    const bool play = Radio("rdoPlaySound").Checked();
    for (const char* n : {"edtSound", "comSBrowse", "comPlay", "comStopPlay", "chkWaitForSound"})
        FindControl(n)->SetEnabled(play);
}

// Enables the connection list when Connect is checked and leaves it as it is otherwise.
void TfrmParameters::rdoConnectClick() {
    if (Radio("rdoConnect").Checked())
        Combo("cboDialups").SetEnabled(true);
}

// Index 1 ("Install from file") enables the file box and its browse button; index 0 disables both.
void TfrmParameters::rdgUpdateLocationClick() {
    const bool file = Group("rdgUpdateLocation").ItemIndex() == 1;
    Edit("edtNetwork").SetEnabled(file);
    Button("comRUFile").SetEnabled(file);
}

// Previews whatever path is in the sound box, using this window's handle and Commands.Sound.
void TfrmParameters::comPlayClick() {
    PlaySoundPreview(Edit("edtSound").Text(), Handle(), Commands.Sound);
}

void TfrmParameters::comStopPlayClick() {
    StopSoundPreview();
}

// Empty entry names are skipped, so only named entries are added to the connection list.
void TfrmParameters::ipwConnsPhonebookEntry(const std::string& entry) {
    if (!entry.empty())
        Combo("cboDialups").AddItem(entry);
}

} // namespace zv

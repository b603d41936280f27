// The step parameter dialog's pages of Record Events: the recording file, recording, stopping and
// playing back.
#include "stepeditor/parametersdialog_win32.h"

#include <memory>

#include "forms/dialogs_win32.h"
#include "stepeditor/parameterpages_win32.h"
#include "stepeditor/recordmouse_win32.h"
#include "taskmodel/winjournal_win32.h"

namespace zv {

using namespace parameterpages;

namespace {

// The enabled states of the recording page's Start, Stop and Playback buttons, kept from one
// showing of the dialog to the next.
struct RecorderButtonStates {
    // Start is enabled and Stop and Playback are disabled, which is the state before anything has
    // been recorded.
    bool start = true;
    bool stop = false;
    bool playback = false;
};
// Kept at namespace scope, so the states outlive each TfrmParameters. SetRecorderButtons writes
// it, and the page setup restores the buttons from it.
RecorderButtonStates RecorderStates;

// Shown by comStartClick and comPlaybackClick when Journal is null, which happens when Initialize
// failed in OpenRecordingJournal.
const PageMessage CannotInitializeEngine{
    "Cannot start the mouse recording engine.  Please ensure ZVJR.DLL is present in your System directory.",
    "Cannot Initialize Engine", MessageIcon::Information, ""};
const PageMessage HotKeyTaken{
    "Zentrova couldn't start recording because another task or application is using the Control-Alt-F12 hotkey.",
    "Couldn't Register Hotkey", MessageIcon::Exclamation, ""};

} // namespace

namespace parameterpages {

void BuildRecordPage(forms::TForm& f) {
    BuildPage(f, "pnlRecord",
              {{K::Bold, "lblRecordTitle", 8, 6, 370, 18, "Record Events"},
               {K::Wrap, "lblRecordDesc", 8, 26, 410, 32,
                "Use this step to play back mouse and keyboard input recorded into a file."},
               {K::Label, "lblRFilename", 8, 72, 200, 16, "&Recording File:"},
               {K::Edit, "edtRFilename", 8, 88, 370, 22},
               {K::Button, "comRBrowse", 382, 88, 36, 22, "..."},
               {K::Button, "comStart", 8, 118, 110, 25, "&Start Recording"},
               {K::Button, "comStop", 124, 118, 110, 25, "Sto&p Recording"},
               {K::Button, "comPlayback", 240, 118, 90, 25, "Play&back"},
               {K::Check, "chkWaitUntilDone", 8, 152, 410, 20, "Wait until playback is finished before continuing"}});
}

} // namespace parameterpages

// Handles type 69 only. The wait box defaults to checked, and the buttons come back as they were
// last left rather than being reset.
bool TfrmParameters::SetupRecordingPages(unsigned t) {
    switch (t) {
    case 69:
        SetCaption("Record events");
        ClearFields({"edtRFilename"});
        Check("chkWaitUntilDone").SetChecked(true);
        ShowPanel("pnlRecord");
        SetRecorderButtons(RecorderStates.start, RecorderStates.stop, RecorderStates.playback);
        return true;
    default:
        return false;
    }
}

// Journal ends up null when Initialize fails, because the reset runs before journal_.get() is
// copied into it. The Start and Playback handlers test that pointer.
void TfrmParameters::OpenRecordingJournal() {
    journal_ = std::make_unique<TWinJournal>();
    if (!journal_->Initialize())
        journal_.reset();
    Journal = journal_.get();
    SetRecorderButtons(RecorderStates.start, RecorderStates.stop, RecorderStates.playback);
}

// Stores the three states in RecorderStates as well as on the buttons, so the next showing of the
// page can restore them.
void TfrmParameters::SetRecorderButtons(bool start, bool stop, bool playback) {
    RecorderStates = {start, stop, playback};
    Button("comStart").SetEnabled(start);
    Button("comStop").SetEnabled(stop);
    Button("comPlayback").SetEnabled(playback);
}

// When a RecorderMessage handler is set, it receives the message instead of the dialog's own
// ShowMessageOf.
void TfrmParameters::RecorderMessageOf(const PageMessage& message) {
    if (RecorderMessage)
        RecorderMessage(message);
    else
        ShowMessageOf(message);
}

// Lets the user pick a recording file for the edit. Returns false and leaves the edit unchanged
// when OpenFiles gives no file.
bool TfrmParameters::RecordingBrowse() {
    FileDialogRequest& d = odlBrowse;
    d.Title = "Enter Zentrova Recording Filename";
    d.Filter = "Zentrova Recording (*.dat)|*.dat|All files (*.*)|*.*";
    d.DefaultExt = "*.dat";
    d.FileName = "ZVRecording.dat";
    d.PathMustExist = true;
    d.FileMustExist = false;
    d.OverwritePrompt = true;
    const std::string current = Edit("edtRFilename").Text();
    // The dialog opens in the edit's folder when the edit holds a path that has one. An empty edit
    // or a bare file name falls back to the program folder.
    d.InitialDir = current.empty() || FolderOfPath(current).empty() ? Commands.ProgramFolder() : FolderOfPath(current);
    auto chosen = FileDialogs->OpenFiles(d);
    // odlBrowse is shared with the script page's EditScript call, so the overwrite prompt is
    // switched off again once the dialog returns.
    d.OverwritePrompt = false;
    if (!chosen || chosen->empty())
        return false;
    Edit("edtRFilename").SetText(chosen->front());
    return true;
}

void TfrmParameters::comRBrowseClick() {
    RecordingBrowse();
}

void TfrmParameters::comStartClick() {
    // When there is no file name yet, the browse dialog is offered first, and recording starts
    // only if it supplies a file.
    if (Edit("edtRFilename").Text().empty() && !RecordingBrowse())
        return;
    if (!Journal) {
        RecorderMessageOf(CannotInitializeEngine);
        return;
    }
    // Only Stop is enabled while recording. The callback given to TfrmRecordMouse sets the buttons
    // back to Start and Playback enabled.
    SetRecorderButtons(false, true, false);
    // Kept in a member so comStopClick can restore the windows it minimized.
    minimizer_ = std::make_unique<AppWindowsMinimizer>();
    minimizer_->Minimize();
    frmRecordMouse = std::make_unique<TfrmRecordMouse>(
        Handle(), [this] { SetRecorderButtons(true, false, true); }, minimizer_.get());
    // The hot key is registered after the indicator form exists. If registration fails, the
    // indicator is destroyed and recording never starts.
    if (!RegisterRecordingHotKey()) {
        RecorderMessageOf(HotKeyTaken);
        frmRecordMouse.reset();
        return;
    }
    const std::string file = Edit("edtRFilename").Text();
    Journal->FileName = file;
    Journal->StartRecording();
    // Chains the handler rather than replacing it: an OnShow already set on the indicator still
    // runs first, and then OnRecordingShown receives the indicator.
    if (OnRecordingShown) {
        TfrmRecordMouse& indicator = *frmRecordMouse;
        auto previous = indicator.OnShow;
        indicator.OnShow = [this, &indicator, previous] {
            if (previous)
                previous();
            OnRecordingShown(indicator);
        };
    }
    frmRecordMouse->ShowModal();
    frmRecordMouse->FormClose(); // a modal form's close box only ends its loop
    // Once the modal loop ends, the recording is stopped with the file name, and then the
    // indicator and the minimizer are released.
    if (Journal)
        Journal->StopRecording(file);
    frmRecordMouse.reset();
    minimizer_.reset();
}

void TfrmParameters::comStopClick() {
    if (Journal)
        Journal->StopRecording();
    SetRecorderButtons(true, false, true);
    if (minimizer_) {
        minimizer_->Restore();
        minimizer_.reset();
    }
}

void TfrmParameters::comPlaybackClick() {
    const std::string file = Edit("edtRFilename").Text();
    if (file.empty())
        return;
    if (!Journal) {
        RecorderMessageOf(CannotInitializeEngine);
        return;
    }
    // All three buttons stay disabled until Playback returns; after that, Start and Playback are
    // enabled again.
    SetRecorderButtons(false, false, false);
    Journal->FileName = file;
    Journal->Playback(file);
    SetRecorderButtons(true, false, true);
}

} // namespace zv

// The step parameter dialog's pages of Send Keystrokes and Paste Keys.
#include "stepeditor/parametersdialog_win32.h"

#include "stepeditor/editorhelp.h"
#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace parameterpages {

// The pause box sits beside its check, and the keystroke memo fills most of the page above the
// three buttons.
void BuildKeystrokesPage(forms::TForm& f) {
    BuildPage(f, "pnlKeystrokes",
              {{K::Bold, "lblKeystrokesTitle", 8, 6, 370, 18, "Send Keystrokes"},
               {K::Check, "chkInsertPause", 8, 30, 180, 20, "&Add a pause before send:"},
               {K::Digits, "edtPause", 190, 29, 60, 22},
               {K::Label, "lblPauseUnit", 256, 32, 100, 16, "milliseconds"},
               {K::Label, "lblKeystrokes", 8, 58, 200, 16, "&Keystrokes:"},
               {K::Memo, "edtKeystrokes", 8, 74, 410, 118},
               {K::Button, "comInsert", 8, 200, 90, 25, "&Insert   "},
               {K::Button, "comFields", 104, 200, 90, 25, "&Field   "},
               {K::Button, "comReference", 286, 200, 132, 25, "Keystroke &Reference"}});
}

void BuildPasteKeystrokesPage(forms::TForm& f) {
    BuildPage(f, "pnlPasteKeystrokes",
              {{K::Bold, "lblPasteTitle", 8, 6, 370, 18, "Paste Keys"},
               {K::Wrap, "lblPasteDesc", 8, 26, 410, 18, "The text below is pasted into the active window."},
               {K::Memo, "memPasteKeystrokes", 8, 48, 410, 144},
               {K::Button, "BitBtn1", 8, 200, 90, 25, "&Field   "}});
}

} // namespace parameterpages

// Resets the keystroke and paste pages for a new step. Returns false for types other than 8 and
// 67.
bool TfrmParameters::SetupKeyPages(unsigned t) {
    switch (t) {
    case 8:
        SetCaption("Send keystrokes");
        ClearFields({"edtKeystrokes"});
        // A new keystroke step starts with a 50 ms pause switched on. The click handler is then
        // called so the pause box's enabled state matches the check.
        Check("chkInsertPause").SetChecked(true);
        Edit("edtPause").SetText("50");
        chkInsertPauseClick();
        ShowPanel("pnlKeystrokes");
        return true;
    case 67:
        SetCaption("Paste Keys");
        ClearFields({"memPasteKeystrokes"});
        ShowPanel("pnlPasteKeystrokes");
        return true;
    default:
        return false;
    }
}

// The pause box can be edited only while its check is ticked.
void TfrmParameters::chkInsertPauseClick() {
    Edit("edtPause").SetEnabled(Check("chkInsertPause").Checked());
}

// Does nothing when Help is not set. StepType is passed on to the reference view.
void TfrmParameters::comReferenceClick() {
    if (Help)
        ShowKeystrokeReference(*Help, StepType);
}

} // namespace zv

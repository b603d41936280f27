// The step parameter dialog's pages of Run a Basic Script: the script file, a new script, the
// script editor.
#include "stepeditor/parametersdialog_win32.h"

#include "stepeditor/editorhelp.h"
#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace parameterpages {

void BuildBASICPage(forms::TForm& f) {
    BuildPage(f, "pnlBASIC",
              {{K::Bold, "lblBASICTitle", 8, 6, 370, 18, "Run a Basic Script"},
               {K::Wrap, "lblBASICDesc", 8, 26, 410, 44,
                "Use this step to run a Zentrova Basic script.  Choose an existing script, create a new one, or "
                "open the chosen script in the script editor."},
               {K::Label, "lblBASIC", 8, 84, 300, 16, "&Script File:"},
               {K::Edit, "edtBASIC", 8, 100, 370, 22},
               {K::Button, "comScriptBrowse", 382, 100, 36, 22, "..."},
               {K::Button, "comCreate", 8, 136, 150, 25, "Create a &New Script"},
               {K::Button, "comEditScript", 166, 136, 110, 25, "&Edit Script"}});
}

} // namespace parameterpages

// Handles type 3 only: it clears the script file edit and shows the panel.
bool TfrmParameters::SetupScriptPages(unsigned t) {
    switch (t) {
    case 3:
        SetCaption("Run an Zentrova Basic Script");
        ClearFields({"edtBASIC"});
        ShowPanel("pnlBASIC");
        return true;
    default:
        return false;
    }
}

// Does nothing without a Help object; otherwise it starts a new script from the program folder.
void TfrmParameters::comCreateClick() {
    if (Help)
        StartNewScript(*Help, Commands.ProgramFolder());
}

void TfrmParameters::comEditScriptClick() {
    if (!Help)
        return;
    auto& field = Edit("edtBASIC");
    std::string script = field.Text();
    // The default script path is passed only when Commands provides DefaultScriptPath; otherwise
    // an empty string is passed.
    EditScript(script, odlBrowse, *FileDialogs, *Help, Commands.ProgramFolder(),
               Commands.DefaultScriptPath ? Commands.DefaultScriptPath() : std::string(), Commands.QuoteScriptFile);
    // The edit is rewritten only when the script name differs afterwards, so an unchanged name
    // leaves the field untouched.
    if (script != field.Text())
        field.SetText(script);
}

} // namespace zv

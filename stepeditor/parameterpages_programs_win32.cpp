// The step parameter dialog's pages of Start an Application, Open and Print a Document, Open
// Webpage, OS Commands and Login.
#include "stepeditor/parametersdialog_win32.h"

#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace {

// Description for type 0; ShowProgramPages puts it into lblStartAppDesc, whose row in
// BuildExecutePage carries no text of its own.
constexpr const char* StartAppDesc =
    "Select this action to have Zentrova launch a specific program.  This program may be any .exe, .cmd, com, .bat, "
    ".pif or other \x91"
    "executable\x92 file.";

// Controls that only the Start an Application page uses: ShowProgramPages shows them for type 0
// and hides them for the document types 12 and 13. Each name must match a row of BuildExecutePage,
// because FindControl looks them up by name.
const char* const ProgramOnlyControls[] = {"lblDefaultDir",      "edtDefaultDir",   "lblParameters",  "edtParams",
                                           "chkWaitForComplete", "chkWaitForInput", "lblWindowState", "cboWindowState"};

} // namespace

namespace parameterpages {

void BuildExecutePage(forms::TForm& f) {
    // One panel serves types 0, 12 and 13. The three pictures share the same spot at Pic, and
    // SetupProgramPages hides all of them before showing the one for the type. The title, the
    // description and the command-line label are rewritten for each type, so the texts given here
    // are only the starting ones.
    BuildPage(f, "pnlExecute",
              {{K::Image, "imgStartApp", Pic, 4, 32, 32},
               {K::Image, "imgOpenDoc", Pic, 4, 32, 32},
               {K::Image, "imgPrintDoc", Pic, 4, 32, 32},
               {K::Bold, "lblExecuteTitle", 8, 6, 370, 18, "Start an Application"},
               {K::Wrap, "lblStartAppDesc", 8, 26, 370, 42},
               {K::Label, "lblExecute3", 8, 72, 200, 16, "&Command Line:"},
               {K::Edit, "edtCommandLine", 8, 88, 370, 22},
               {K::Button, "comBrowse", 382, 88, 36, 22, "..."},
               {K::Label, "lblParameters", 8, 114, 200, 16, "&Parameters:"},
               {K::Edit, "edtParams", 8, 130, 200, 22},
               {K::Label, "lblWindowState", 216, 114, 200, 16, "&Run:"},
               {K::List, "cboWindowState", 216, 130, 202, 22, "Normal|Maximized|Minimized|Hidden"},
               {K::Label, "lblDefaultDir", 8, 156, 200, 16, "&Default Directory:"},
               {K::Edit, "edtDefaultDir", 8, 172, 410, 22},
               {K::Check, "chkWaitForComplete", 8, 197, 410, 17, "&Wait for application to end before continuing"},
               {K::Check, "chkWaitForInput", 8, 214, 410, 17,
                "Wait until application is ready for &input before continuing"}});
}

// The radio group's text starts with "|", which gives it an empty caption and the two items Login
// and Logout, laid out in two columns. The user-name, password and domain rows go into the inner
// panel pnlOSCommands1, so rdgWinClick can hide all of them at once when Logout is chosen.
void BuildSystemPage(forms::TForm& f) {
    BuildPage(f, "pnlSystem",
              {{K::Bold, "lblSystemTitle", 8, 6, 370, 18, "OS Commands"},
               {K::Wrap, "lblSystemDesc", 8, 26, 410, 32,
                "Use this step to log on to the system as another user or to log the current user off."},
               {K::Group, "rdgWin", 8, 60, 410, 44, "|Login to system|Logout of system", 2},
               {K::Panel, "pnlOSCommands1", 8, 110, 410, 100},
               {K::Label, "lblUsername", 0, 7, 90, 16, "&User Name:", 1, "pnlOSCommands1"},
               {K::Edit, "edtUsername", 96, 4, 314, 22, "", 1, "pnlOSCommands1"},
               {K::Label, "lblPassword", 0, 37, 90, 16, "&Password:", 1, "pnlOSCommands1"},
               {K::Password, "edtPassword", 96, 34, 314, 22, "", 1, "pnlOSCommands1"},
               {K::Label, "lblDomain", 0, 67, 90, 16, "&Domain:", 1, "pnlOSCommands1"},
               {K::Edit, "edtDomain", 96, 64, 314, 22, "", 1, "pnlOSCommands1"}});
}

// chkInteractive and chkLaunchExplorer are indented under chkNewDesktop because chkNewDesktopClick
// enables them only while that box is checked.
void BuildLoginPage(forms::TForm& f) {
    BuildPage(f, "pnlLogin",
              {{K::Bold, "lblLoginTitle", 8, 6, 370, 18, "Login"},
               {K::Label, "lblUsernameLogin", 8, 35, 90, 16, "&User Name:"},
               {K::Edit, "edtUsernameLogin", 100, 32, 318, 22},
               {K::Label, "lblPasswordLogin", 8, 61, 90, 16, "&Password:"},
               {K::Password, "edtPasswordLogin", 100, 58, 318, 22},
               {K::Label, "lblDomainLogin", 8, 87, 90, 16, "&Domain:"},
               {K::Edit, "edtDomainLogin", 100, 84, 318, 22},
               {K::Check, "chkNewDesktop", 8, 116, 200, 20, "&Create desktop"},
               {K::Check, "chkInteractive", 24, 138, 200, 20, "&Reveal it and make it interactive"},
               {K::Check, "chkLaunchExplorer", 24, 160, 200, 20, "&Set up the desktop"},
               {K::Check, "chkLockMouse", 240, 116, 178, 20, "Lock the &mouse"},
               {K::Check, "chkLockKeyboard", 240, 138, 178, 20, "Lock the &keyboard"}});
}

void BuildWebsitePage(forms::TForm& f) {
    BuildPage(f, "pnlWebsite",
              {{K::Bold, "lblWebsiteTitle", 8, 6, 370, 18, "Open Webpage"},
               {K::Wrap, "lblWebsiteDesc", 8, 26, 410, 32, "Use this step to open a web page in the default browser."},
               {K::Label, "lblWebsite", 8, 72, 200, 16, "&Web Address:"},
               {K::Edit, "edtWebsite", 8, 88, 410, 22}});
}

} // namespace parameterpages

// Resets the page for step type t to its defaults and shows its panel. Any type other than 0, 12,
// 13, 7, 47 and 61 returns false and leaves the dialog as it was.
bool TfrmParameters::SetupProgramPages(unsigned t) {
    switch (t) {
    case 0:
    case 12:
    case 13: {
        // Types 12 and 13 reuse this caption as the page title further down; type 0 gets the title
        // "Start an Application" instead.
        const char* caption = t == 0 ? "Start an application" : t == 12 ? "Open a document" : "Print a document";
        SetCaption(caption);
        ClearFields({"edtCommandLine", "edtDefaultDir"});
        // All three pictures are hidden first, so after ShowPicture only the picture for this type
        // stays visible.
        for (const char* pic : {"imgStartApp", "imgOpenDoc", "imgPrintDoc"})
            Image(pic).SetVisible(false);
        if (t == 0) {
            ClearFields({"edtParams"});
            ShowPicture("imgStartApp");
            // Item 0 is "Normal" in the list that BuildExecutePage builds.
            Combo("cboWindowState").SetItemIndex(0);
            Combo("cboWindowState").SetVisible(true);
            Label("lblWindowState").SetVisible(true);
            Check("chkWaitForComplete").SetChecked(false);
            Check("chkWaitForInput").SetChecked(false);
            // Re-applies the rule that chkWaitForInput is enabled only while chkWaitForComplete is
            // unchecked. After the reset above, that leaves chkWaitForInput enabled.
            chkWaitForCompleteClick();
            Label("lblExecuteTitle").SetText("Start an Application");
            Label("lblExecute3").SetText("&Command Line:");
        } else {
            // Document types have no window state, so the index is reset to 0 and the combo is
            // hidden. The parameters, directory and wait controls are hidden by ShowProgramPages
            // through ProgramOnlyControls.
            Combo("cboWindowState").SetItemIndex(0);
            Combo("cboWindowState").SetVisible(false);
            ShowPicture(t == 12 ? "imgOpenDoc" : "imgPrintDoc");
            Label("lblExecuteTitle").SetText(caption);
            Label("lblExecute3").SetText("&Document:");
        }
        ShowPanel("pnlExecute");
        return true;
    }
    // rdgWinClick shows the credentials panel only when item 0, Login, is selected. The radio
    // group itself is not reset here, so its last choice stays.
    case 7:
        SetCaption("OS Commands");
        rdgWinClick();
        ShowPanel("pnlSystem");
        return true;
    case 47:
        SetCaption("Login");
        ClearFields({"edtUsernameLogin", "edtPasswordLogin", "edtDomainLogin"});
        for (const char* n :
             {"chkNewDesktop", "chkInteractive", "chkLaunchExplorer", "chkLockMouse", "chkLockKeyboard"})
            Check(n).SetChecked(false);
        // All five boxes were just unchecked, so this disables chkInteractive and
        // chkLaunchExplorer.
        chkNewDesktopClick();
        ShowPanel("pnlLogin");
        return true;
    case 61:
        SetCaption("Open Webpage");
        ClearFields({"edtWebsite"});
        ShowPanel("pnlWebsite");
        return true;
    default:
        return false;
    }
}

// Finishes the pages of types 0, 12 and 13 by setting the description, the visibility of the
// program-only controls and the focus. Every other type returns false.
bool TfrmParameters::ShowProgramPages(unsigned t) {
    switch (t) {
    case 0:
    case 12:
    case 13:
        Label("lblStartAppDesc")
            .SetText(t == 0 ? StartAppDesc
                     : t == 12
                         ? "Select this action to have Zentrova open a document, such as a spreadsheet or database."
                         : "Select this action to have Zentrova print a document, such as a word processing file.");
        // For example, type 12 hides the parameters edit, the default directory, both wait boxes
        // and the window-state label and combo. That leaves only the document edit and its browse
        // button.
        for (const char* n : ProgramOnlyControls)
            FindControl(n)->SetVisible(t == 0);
        FocusControl("edtCommandLine");
        return true;
    default:
        return false;
    }
}

void TfrmParameters::chkNewDesktopClick() {
    const bool on = Check("chkNewDesktop").Checked();
    Check("chkInteractive").SetEnabled(on);
    Check("chkLaunchExplorer").SetEnabled(on);
}

void TfrmParameters::rdgWinClick() {
    Panel("pnlOSCommands1").SetVisible(Group("rdgWin").ItemIndex() == 0);
}

// This handler and chkWaitForInputClick make the two wait boxes exclusive: checking either one
// disables the other, and unchecking it enables the other again.
void TfrmParameters::chkWaitForCompleteClick() {
    Check("chkWaitForInput").SetEnabled(!Check("chkWaitForComplete").Checked());
}

void TfrmParameters::chkWaitForInputClick() {
    Check("chkWaitForComplete").SetEnabled(!Check("chkWaitForInput").Checked());
}

} // namespace zv

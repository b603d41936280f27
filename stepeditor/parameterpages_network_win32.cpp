// The step parameter dialog's pages of FTP (Login, Upload, Download and the file commands), mail
// (Check for Mail, MAPI Mail Send, SMTP) and Ping Machine.
#include "stepeditor/parametersdialog_win32.h"

#include <map>
#include <tuple>

#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace parameterpages {

// Each group has a caption followed by "Stop this task" at index 0 and "Continue this task" at
// index 1.
void BuildCheckMailPage(forms::TForm& f) {
    BuildPage(f, "pnlcheckMail",
              {{K::Bold, "lblCheckMailTitle", 8, 6, 370, 18, "Check for Mail"},
               {K::Label, "lblServer", 8, 35, 100, 16, "POP3 &Server:"},
               {K::Edit, "edtServer", 112, 32, 306, 22},
               {K::Label, "lblPOPUsername", 8, 63, 100, 16, "&User Name:"},
               {K::Edit, "edtPOPUsername", 112, 60, 306, 22},
               {K::Label, "lblPOPPassword", 8, 91, 100, 16, "&Password:"},
               {K::Password, "edtPOPPassword", 112, 88, 306, 22},
               {K::Group, "rdgWaitingMail", 8, 122, 200, 70, "When mail is waiting|Stop this task|Continue this task"},
               {K::Group, "rdgNoWaitingMail", 218, 122, 200, 70,
                "When no mail is waiting|Stop this task|Continue this task"}});
}

// Upload and download share this page. Both pictures are created at the same spot, and
// SetupNetworkPages shows only one of them.
void BuildFTPUploadPage(forms::TForm& f) {
    BuildPage(f, "pnlFTPUpload",
              {{K::Image, "imgFTPUpload", Pic, 4, 32, 32},
               {K::Image, "imgFTPDownload", Pic, 4, 32, 32},
               {K::Bold, "lblFTPTitle", 8, 6, 370, 18, "FTP Upload"},
               {K::Label, "lblFTPHost", 8, 43, 80, 16, "&Host:"},
               {K::Edit, "edtFTPHost", 92, 40, 190, 22},
               {K::Label, "lblFTPPort", 290, 43, 40, 16, "P&ort:"},
               {K::Digits, "edtFTPPort", 332, 40, 50, 22},
               {K::Label, "lblFTPUsername", 8, 69, 80, 16, "&User Name:"},
               {K::Edit, "edtFTPUsername", 92, 66, 290, 22},
               {K::Label, "lblFTPPassword", 8, 95, 80, 16, "&Password:"},
               {K::Password, "edtFTPPassword", 92, 92, 290, 22},
               {K::Label, "lblLocal", 8, 121, 80, 16, "&Local File:"},
               {K::Edit, "edtLocal", 92, 118, 290, 22},
               {K::Button, "comFTPUpBrowse", 386, 118, 32, 22, "..."},
               {K::Label, "lblRemote", 8, 147, 80, 16, "&Remote File:"},
               {K::Edit, "edtRemote", 92, 144, 290, 22},
               {K::Label, "lblFTPLogFile", 8, 173, 80, 16, "Lo&g File:"},
               {K::Edit, "edtFTPLogFile", 92, 170, 290, 22},
               {K::Button, "comFTPLogBrowse", 386, 170, 32, 22, "..."},
               {K::Check, "chkOverwrite", 92, 200, 320, 20, "O&verwrite an existing file"}});
}

// The two browse buttons at x 366 overlap the right end of the 386-wide edits. When a button is
// shown, the edit next to it is narrowed to 346 so the two do not overlap.
void BuildFTPFileIOPage(forms::TForm& f) {
    BuildPage(f, "pnlFTPFileIO",
              {{K::Image, "imgFTPRename", Pic, 4, 32, 32},
               {K::Image, "imgFTPDelete", Pic, 4, 32, 32},
               {K::Image, "imgFTPMakeDir", Pic, 4, 32, 32},
               {K::Image, "imgFTPRemoveDir", Pic, 4, 32, 32},
               {K::Image, "imgFTPUpload1", Pic, 4, 32, 32},
               {K::Image, "imgFTPDownload1", Pic, 4, 32, 32},
               {K::Bold, "lblFTPFileIO", 8, 6, 370, 18, "FTP Rename File"},
               {K::Label, "lblFTPSource", 16, 44, 200, 16, "&Source:"},
               {K::Edit, "edtFTPSource", 16, 60, 386, 22},
               {K::Button, "comFTPFileIOSourceBrowse", 366, 60, 36, 22, "..."},
               {K::Label, "lblFTPDest", 16, 92, 200, 16, "&Destination:"},
               {K::Edit, "edtFTPDest", 16, 108, 386, 22},
               {K::Button, "comFTPFileIODestBrowse", 366, 108, 36, 22, "..."},
               {K::Group, "rdoTransferType", 16, 142, 386, 44, "Transfer Type|Default|ASCII|Binary", 3}});
}

// Host and port share one row: the host box ends at x 282 and the port label starts at x 290.
void BuildFTPLoginPage(forms::TForm& f) {
    BuildPage(f, "pnlFTPLogin",
              {{K::Bold, "lblFTPLoginTitle", 8, 6, 370, 18, "FTP Login"},
               {K::Label, "lblLoginHost", 8, 43, 80, 16, "&Host:"},
               {K::Edit, "edtLoginHost", 92, 40, 190, 22},
               {K::Label, "lblLoginPort", 290, 43, 40, 16, "P&ort:"},
               {K::Digits, "edtLoginPort", 332, 40, 50, 22},
               {K::Label, "lblLoginUsername", 8, 69, 80, 16, "&User Name:"},
               {K::Edit, "edtLoginUsername", 92, 66, 290, 22},
               {K::Label, "lblLoginPassword", 8, 95, 80, 16, "&Password:"},
               {K::Password, "edtLoginPassword", 92, 92, 290, 22},
               {K::Label, "lblFTPLogFilename", 8, 121, 80, 16, "Lo&g File:"},
               {K::Edit, "edtFTPLogFilename", 92, 118, 290, 22},
               {K::Button, "comLogFileBrowse", 386, 118, 32, 22, "..."},
               {K::Check, "chkFTPLogOverwrite", 92, 148, 320, 20, "O&verwrite the log file"},
               {K::Check, "chkUsePassive", 92, 170, 320, 20, "Use p&assive mode"}});
}

// Several recipients or attachments go into a single box each, separated as the note says.
void BuildMAPISendPage(forms::TForm& f) {
    BuildPage(f, "pnlMAPISend",
              {{K::Bold, "lblMAPITitle", 8, 6, 370, 18, "MAPI Mail Send"},
               {K::Label, "lblSenderName", 8, 37, 110, 16, "Your &Name:"},
               {K::Edit, "edtSenderName", 120, 34, 298, 22},
               {K::Label, "lblSenderAddress", 8, 65, 110, 16, "Your &Address:"},
               {K::Edit, "edtSenderAddress", 120, 62, 298, 22},
               {K::Label, "lblRecipients", 8, 93, 110, 16, "&Recipients:"},
               {K::Edit, "edtRecipients", 120, 90, 298, 22},
               {K::Label, "lblAttachments", 8, 121, 110, 16, "A&ttachments:"},
               {K::Edit, "edtAttachments", 120, 118, 262, 22},
               {K::Button, "comAttachments", 386, 118, 32, 22, "..."},
               {K::Wrap, "lblMAPINote", 8, 152, 410, 32, "Separate several recipients or attachments with \";\"."}});
}

// Each action list has a task combo beside it at x 216. That combo is visible only while item 0 is
// selected in its list.
void BuildPingMachinePage(forms::TForm& f) {
    BuildPage(f, "pnlPingMachine",
              {{K::Bold, "lblPingTitle", 8, 6, 370, 18, "Ping Machine"},
               {K::Label, "lblMachine", 8, 35, 110, 16, "&Machine:"},
               {K::Edit, "edtMachine", 120, 32, 298, 22},
               {K::Label, "lblPingTimeout", 8, 63, 110, 16, "&Time-out (ms):"},
               {K::Edit, "edtPingTimeout", 120, 60, 80, 22},
               {K::Label, "lblPingVarNameToSet", 8, 91, 110, 16, "&Reply time into:"},
               {K::Combo, "cboPingVarNameToSet", 120, 88, 298, 22},
               {K::Label, "lblPingAction", 8, 120, 300, 16, "If the machine re&sponds:"},
               {K::List, "cboPingAction", 8, 136, 200, 22, ActionItems},
               {K::Combo, "cboPingTaskToStart", 216, 136, 202, 22},
               {K::Label, "lblNoPingAction", 8, 166, 300, 16, "If it does &not respond:"},
               {K::List, "cboNoPingAction", 8, 182, 200, 22, ActionItems},
               {K::Combo, "cboNoPingTaskToStart", 216, 182, 202, 22}});
}

// Unlike the other pages, this one has no bold title. Rows are 24 apart, starting at y 4.
void BuildSMTPPage(forms::TForm& f) {
    BuildPage(f, "pnlSMTP",
              {{K::Label, "lblSMTPServer", 8, 7, 76, 16, "Mail &Server:"},
               {K::Edit, "edtSMTPServer", 86, 4, 332, 22},
               {K::Label, "lblSMTPUsername", 8, 31, 76, 16, "&From:"},
               {K::Edit, "edtSMTPUsername", 86, 28, 332, 22},
               {K::Label, "lblSMTPTo", 8, 55, 76, 16, "&To:"},
               {K::Edit, "edtSMTPTo", 86, 52, 332, 22},
               {K::Label, "lblSMTPCC", 8, 79, 76, 16, "&Cc:"},
               {K::Edit, "edtSMTPCC", 86, 76, 332, 22},
               {K::Label, "lblSMTPSubject", 8, 103, 76, 16, "S&ubject:"},
               {K::Edit, "edtSMTPSubject", 86, 100, 332, 22},
               {K::Label, "lblBody", 8, 127, 76, 16, "&Message:"},
               {K::Memo, "memBody", 86, 124, 332, 74},
               {K::Label, "lblSMTPAttachments", 8, 207, 76, 16, "&Attach:"},
               {K::Edit, "edtSMTPAttachments", 86, 204, 296, 22},
               {K::Button, "comSMTPAttach", 386, 204, 32, 22, "..."}});
}

} // namespace parameterpages

// Loads defaults for each network step type and shows its panel. Returns false for any type that
// this switch does not handle.
bool TfrmParameters::SetupNetworkPages(unsigned t) {
    switch (t) {
    case 16:
        SetCaption("Check for mail");
        ClearFields({"edtServer", "edtPOPUsername", "edtPOPPassword"});
        // Both the mail-waiting and the no-mail-waiting choices default to item 0, "Stop this
        // task".
        Group("rdgWaitingMail").SetItemIndex(0);
        Group("rdgNoWaitingMail").SetItemIndex(0);
        ShowPanel("pnlcheckMail");
        return true;
    case 20:
    case 21: {
        const char* caption = t == 20 ? "FTP Upload" : "FTP Download";
        SetCaption(caption);
        Label("lblFTPTitle").SetText(caption);
        // Both pictures are hidden first, so only the one passed to ShowPicture stays visible.
        Image("imgFTPUpload").SetVisible(false);
        Image("imgFTPDownload").SetVisible(false);
        ShowPicture(t == 20 ? "imgFTPUpload" : "imgFTPDownload");
        ClearFields({"edtFTPHost", "edtFTPUsername", "edtFTPPassword", "edtLocal", "edtRemote", "edtFTPLogFile"});
        // A new upload or download defaults to port 21.
        Edit("edtFTPPort").SetText("21");
        ShowPanel("pnlFTPUpload");
        return true;
    }
    case 25:
    case 26:
    case 27:
    case 28:
    case 32:
    case 33: {
        // Maps each step type to its window caption, page heading and picture. Because it is
        // static it is built only once, and the case labels match its keys, so at() finds every
        // type.
        static const std::map<unsigned, std::tuple<const char*, const char*, const char*>> texts = {
            {25, {"FTP Rename File", "FTP Rename File", "imgFTPRename"}},
            {26, {"FTP Delete File", "FTP Delete File", "imgFTPDelete"}},
            {27, {"FTP Create Directory", "FTP Create Directory", "imgFTPMakeDir"}},
            {28, {"FTP Remove Directory", "FTP Remove Directory", "imgFTPRemoveDir"}},
            {32, {"FTP Upload File(s)", "FTP Upload File(s)", "imgFTPUpload1"}},
            {33, {"FTP Download Files(s)", "FTP Download File(s)", "imgFTPDownload1"}}};
        const auto& [caption, title, picture] = texts.at(t);
        SetCaption(caption);
        Label("lblFTPFileIO").SetText(title);
        ClearFields({"edtFTPSource", "edtFTPDest"});
        // All six pictures in the map are hidden before the step's own picture is shown.
        for (const auto& [type, entry] : texts)
            Image(std::get<2>(entry)).SetVisible(false);
        ShowPicture(picture);
        auto& source = Edit("edtFTPSource");
        auto& dest = Edit("edtFTPDest");
        // The height of each edit is kept as bottom minus top, and only the width changes. For
        // example, with type 32 the source edit is 346 wide and ends at x 362, just before its
        // browse button at x 366. The destination edit stays 386 wide, ending at x 402.
        const RECT s = source.Bounds();
        const RECT d = dest.Bounds();
        Button("comFTPFileIOSourceBrowse").SetVisible(t == 32);
        Button("comFTPFileIODestBrowse").SetVisible(t == 33);
        source.SetBounds(s.left, s.top, t == 32 ? 346 : 386, s.bottom - s.top);
        dest.SetBounds(d.left, d.top, t == 33 ? 346 : 386, d.bottom - d.top);
        ShowPanel("pnlFTPFileIO");
        return true;
    }
    case 30:
        SetCaption("FTP Login");
        ClearFields({"edtLoginHost", "edtLoginPassword", "edtFTPLogFilename"});
        // A new FTP login defaults to the anonymous user on port 21, with log overwrite and
        // passive mode both turned on.
        Edit("edtLoginUsername").SetText("anonymous");
        Edit("edtLoginPort").SetText("21");
        Check("chkFTPLogOverwrite").SetChecked(true);
        Check("chkUsePassive").SetChecked(true);
        ShowPanel("pnlFTPLogin");
        return true;
    case 60:
        SetCaption("MAPI Mail Send");
        ClearFields({"edtSenderName", "edtSenderAddress", "edtRecipients", "edtAttachments"});
        ShowPanel("pnlMAPISend");
        return true;
    case 70: {
        SetCaption("Ping Machine");
        // Each task combo is filled with no selection and starts hidden. cboPingActionChange and
        // cboNoPingActionChange show it again only while action item 0 is chosen.
        for (const char* name : {"cboPingTaskToStart", "cboNoPingTaskToStart"}) {
            FillTaskList(name);
            Combo(name).SetItemIndex(-1);
            Combo(name).SetVisible(false);
        }
        TStrings names;
        GetVariableNames(names);
        // The variable list is refreshed from GetVariableNames and its text is cleared.
        Combo("cboPingVarNameToSet").SetItems(names);
        Combo("cboPingVarNameToSet").SetText("");
        // The response action defaults to item 2 and the no-response action to item 1. Neither is
        // item 0, so both task combos stay hidden.
        Combo("cboPingAction").SetItemIndex(2);
        Combo("cboNoPingAction").SetItemIndex(1);
        Edit("edtPingTimeout").SetText("1500");
        ClearFields({"edtMachine"});
        ShowPanel("pnlPingMachine");
        return true;
    }
    case 72:
        SetCaption("Send An SMTP Message");
        ClearFields(
            {"edtSMTPServer", "edtSMTPUsername", "edtSMTPTo", "edtSMTPCC", "edtSMTPSubject", "edtSMTPAttachments"});
        // Clears the mail file name, resets MailOrigin to SmtpMailFolder and empties the body
        // memo, so nothing from an earlier message carries over.
        MailFileName.clear();
        MailOrigin = MailBodyOrigin::SmtpMailFolder;
        Memo("memBody").SetLines({});
        ShowPanel("pnlSMTP");
        return true;
    default:
        return false;
    }
}

// Adjusts the network pages each time one is shown. Returns false for any type not listed here.
bool TfrmParameters::ShowNetworkPages(unsigned t) {
    switch (t) {
    case 20:
    case 21:
        // Only an upload picks its local file from this machine.
        Button("comFTPUpBrowse").SetVisible(t == 20);
        return true;
    case 16:
        SetCaption("Check for mail");
        return true;
    case 25:
    case 26:
    case 27:
    case 28:
    case 32:
    case 33: {
        // Only rename (25), upload (32) and download (33) have a destination. Delete, create
        // directory and remove directory show only the source.
        ShowControls({"lblFTPDest", "edtFTPDest"}, t == 25 || t == 32 || t == 33);
        // The transfer type applies only to uploads and downloads.
        Group("rdoTransferType").SetVisible(t == 32 || t == 33);
        Label("lblFTPSource").SetText(t == 27 || t == 28 ? "&Directory Name:" : "&Source:");
        Button("comFTPFileIOSourceBrowse").SetVisible(t == 32);
        Button("comFTPFileIODestBrowse").SetVisible(t == 33);
        auto& source = Edit("edtFTPSource");
        auto& dest = Edit("edtFTPDest");
        const RECT s = source.Bounds();
        const RECT d = dest.Bounds();
        // Applies the same 346 or 386 widths as SetupNetworkPages, so the edit beside a visible
        // browse button leaves room for that button.
        source.SetBounds(s.left, s.top, t == 32 ? 346 : 386, s.bottom - s.top);
        dest.SetBounds(d.left, d.top, t == 33 ? 346 : 386, d.bottom - d.top);
        FocusControl("edtFTPSource");
        return true;
    }
    default:
        return false;
    }
}

// The task combo is shown only for action item 0 and hidden for every other item.
void TfrmParameters::cboPingActionChange() {
    Combo("cboPingTaskToStart").SetVisible(Combo("cboPingAction").ItemIndex() == 0);
}

void TfrmParameters::cboNoPingActionChange() {
    Combo("cboNoPingTaskToStart").SetVisible(Combo("cboNoPingAction").ItemIndex() == 0);
}

} // namespace zv

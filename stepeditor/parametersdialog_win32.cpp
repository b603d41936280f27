#include "stepeditor/parametersdialog_win32.h"

#include <shellapi.h>

#include <algorithm>
#include <map>

#include "base/datetime.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "forms/artwork_win32.h"
#include "forms/dialogs_win32.h"
#include "forms/formstyle_win32.h"
#include "stepeditor/fieldmenus.h"
#include "stepeditor/recordmouse_win32.h"
#include "taskmodel/winjournal_win32.h"
#include "stepeditor/mailbody.h"
#include "stepeditor/steptypes.h"
#include "stepeditor/stepwriter.h"

namespace zv {

using forms::TPlace;

namespace {

// ---- the pages ----

enum class K {
    Label,
    Bold,
    Wrap,
    Edit,
    Digits,
    Password,
    Memo,
    Check,
    Radio,
    Radio1,
    Group,
    Combo,
    List,
    Button,
    Image,
    Panel
};

// One control of a page: kind, name, place in the page, text (for a radio group its caption,
// then its items, "|"-separated), radio-group columns, and an inner panel to go into.
struct Row {
    K kind;
    const char* name;
    int left, top, width, height;
    const char* text = "";
    int columns = 1;
    const char* parent = nullptr;
};

constexpr int PageWidth = 427;
constexpr int PageHeight = 232;
constexpr int Pic = 387; // left of a page's picture

TStrings SplitBar(const std::string& text) {
    TStrings parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

void BuildPage(forms::TForm& f, const char* panelName, std::initializer_list<Row> rows) {
    using namespace forms;
    auto& panel = f.Add<TPanel>(panelName, TPlace{0, 0, PageWidth, PageHeight});
    panel.SetVisible(false);
    for (const Row& r : rows) {
        TControl* parent = &panel;
        if (r.parent)
            parent = f.FindControl(r.parent);
        const TPlace p{r.left, r.top, r.width, r.height, parent};
        switch (r.kind) {
        case K::Label:
        case K::Bold:
        case K::Wrap: {
            auto& l = f.Add<TLabel>(r.name, p, r.text, r.kind == K::Wrap);
            if (r.kind == K::Bold)
                l.SetBold(true);
            break;
        }
        case K::Edit:
            f.Add<TEdit>(r.name, p);
            break;
        case K::Digits:
            f.Add<TEdit>(r.name, p, TEdit::Digits);
            break;
        case K::Password:
            f.Add<TEdit>(r.name, p, TEdit::Password);
            break;
        case K::Memo:
            f.Add<TMemo>(r.name, p, true);
            break;
        case K::Check:
            f.Add<TCheckBox>(r.name, p, r.text);
            break;
        case K::Radio:
        case K::Radio1:
            f.Add<TRadioButton>(r.name, p, r.text, r.kind == K::Radio1);
            break;
        case K::Group: {
            TStrings parts = SplitBar(r.text);
            const std::string caption = parts.front();
            parts.erase(parts.begin());
            f.Add<TRadioGroup>(r.name, p, caption, parts, r.columns);
            break;
        }
        case K::Combo:
        case K::List: {
            auto& c = f.Add<TComboBox>(
                r.name, p, r.kind == K::Combo ? TComboBox::Style::DropDown : TComboBox::Style::DropDownList);
            if (*r.text)
                c.SetItems(SplitBar(r.text));
            break;
        }
        case K::Button:
            f.Add<TButton>(r.name, p, r.text);
            break;
        case K::Image:
            f.Add<TImage>(r.name, p).SetVisible(false);
            break;
        case K::Panel:
            f.Add<TPanel>(r.name, p);
            break;
        }
    }
}

// The pictures of the pages, each drawn from a glyph of our artwork.
const std::map<std::string, int, std::less<>>& PictureGlyphs() {
    static const std::map<std::string, int, std::less<>> glyphs = {
        {"imgStartApp", 0},       {"imgOpenDoc", 1},
        {"imgPrintDoc", 2},       {"imgFocus", 3},
        {"imgMaximize", 4},       {"imgMinimize", 5},
        {"imgRestore", 6},        {"imgCloseWind", 7},
        {"imgHide", 8},           {"imgUnhide", 9},
        {"imgCopyFile", 10},      {"imgRename", 11},
        {"imgMove", 12},          {"imgDelete", 13},
        {"imgMakeDir", 14},       {"imgRemoveDir", 15},
        {"imgFTPUpload", 16},     {"imgFTPDownload", 17},
        {"imgFTPRename", 18},     {"imgFTPDelete", 19},
        {"imgFTPMakeDir", 20},    {"imgFTPRemoveDir", 21},
        {"imgFTPUpload1", 22},    {"imgFTPDownload1", 23},
        {"imgFTPCD", 24},         {"imgCD", 25},
        {"imgStartService", 26},  {"imgStopService", 27},
        {"imgPauseService", 28},  {"imgContinueService", 29},
        {"imgRemoveService", 30}, {"imgCreateVariable", 31},
        {"imgSetVariable", 32},   {"imgSendVariable", 33},
    };
    return glyphs;
}

constexpr const char* ActionItems = "Start this task:|Stop the current task|Continue the current task";
constexpr const char* NotHidden = "Don't display hidden windows in the Window Title list.";

void BuildAllPages(forms::TForm& f) {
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
    BuildPage(f, "pnlWait",
              {{K::Bold, "lblWaitTitle", 8, 6, 370, 18, "Wait"},
               {K::Wrap, "lblWaitDesc", 8, 26, 410, 32,
                "Use this step to pause the task for a set time before its next step runs."},
               {K::Label, "lblScalar", 8, 76, 200, 16, "&Wait for:"},
               {K::Digits, "edtScalar", 8, 92, 80, 22},
               {K::List, "cboDivision", 96, 92, 140, 22, "milliseconds|seconds|minutes"}});
    BuildPage(f, "pnlFocus",
              {{K::Image, "imgFocus", Pic, 4, 32, 32},
               {K::Image, "imgMaximize", Pic, 4, 32, 32},
               {K::Image, "imgMinimize", Pic, 4, 32, 32},
               {K::Image, "imgRestore", Pic, 4, 32, 32},
               {K::Image, "imgCloseWind", Pic, 4, 32, 32},
               {K::Image, "imgHide", Pic, 4, 32, 32},
               {K::Image, "imgUnhide", Pic, 4, 32, 32},
               {K::Bold, "lblFocusTitle", 8, 6, 370, 18, "Focus a Window"},
               {K::Wrap, "lblFocusDesc", 8, 26, 370, 44},
               {K::Label, "lblWindowTitle", 8, 80, 200, 16, "&Window Title:"},
               {K::Combo, "cboWindows", 8, 96, 410, 22},
               {K::Check, "chkFocusExact", 8, 126, 410, 20, "Window title must match &exactly"},
               {K::Check, "chkFShowOnlyOpen", 8, 150, 410, 20, NotHidden}});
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
    BuildPage(f, "pnlCondition",
              {{K::Bold, "lblConditionTitle", 8, 6, 370, 18, "Wait for a Window"},
               {K::Label, "lblWaitWindow", 8, 28, 200, 16, "&Window Title:"},
               {K::Combo, "cboWaitWindow", 8, 44, 410, 22},
               {K::Check, "chkWaitMatchSubstring", 8, 72, 200, 20, "&Match a substring of the title"},
               {K::Check, "chkEnumAllWindows", 216, 72, 200, 20, "Include &child windows"},
               {K::Label, "lblHowLong", 8, 103, 80, 16, "Wait &for:"},
               {K::Digits, "edtHowLong", 96, 100, 60, 22},
               {K::List, "cboUnits", 162, 100, 110, 22, "seconds|minutes"},
               {K::Label, "lblCheckInterval", 8, 131, 80, 16, "Check &every:"},
               {K::Digits, "edtCheckInterval", 96, 128, 60, 22},
               {K::Label, "lblCheckUnit", 162, 131, 100, 16, "seconds"},
               {K::Label, "lblIfNoWindow", 8, 158, 300, 16, "&If the window does not appear:"},
               {K::List, "cboIfNoWindow", 8, 174, 200, 22, ActionItems},
               {K::Combo, "cboTaskToStart", 216, 174, 202, 22}});
    BuildPage(
        f, "pnlInternet",
        {{K::Bold, "lblInternetTitle", 8, 6, 370, 18, "Internet Commands"},
         {K::Wrap, "lblInternetDesc", 8, 26, 410, 32, "Use this step to dial or to hang up a dial-up connection."},
         {K::Label, "lblDialups", 8, 72, 200, 16, "&Dial-up Connection:"},
         {K::Combo, "cboDialups", 8, 88, 410, 22},
         {K::Radio1, "rdoConnect", 8, 122, 300, 20, "&Establish this connection"},
         {K::Radio, "rdoDisconnect", 8, 146, 300, 20, "&Disconnect this connection"}});
    BuildPage(f, "pnlMessage",
              {{K::Bold, "lblMessageTitle", 8, 6, 370, 18, "Display a Message"},
               {K::Wrap, "lblMessageDesc", 8, 26, 410, 32,
                "Use this step to show a message; the task goes on once the message is closed."},
               {K::Label, "lblMessage", 8, 72, 200, 16, "&Message:"},
               {K::Edit, "edtMessage", 8, 88, 410, 22},
               {K::Check, "chkWaitForAck", 8, 118, 410, 20, "&Bring the message to the front"}});
    BuildPage(f, "pnlReminder",
              {{K::Bold, "lblReminderTitle", 8, 6, 370, 18, "Display a Reminder"},
               {K::Wrap, "lblReminderDesc", 8, 26, 410, 32,
                "Use this step to show a reminder that comes back after the given minutes until it is dismissed."},
               {K::Label, "lblReminder", 8, 72, 200, 16, "&Reminder Text:"},
               {K::Edit, "edtReminder", 8, 88, 410, 22},
               {K::Label, "lblRewaitFor", 8, 123, 150, 16, "Remind &again after:"},
               {K::Digits, "edtRewaitFor", 160, 120, 60, 22},
               {K::Label, "lblRewaitUnit", 226, 123, 100, 16, "minutes"}});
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
    BuildPage(f, "pnlFileIO",
              {{K::Image, "imgCopyFile", Pic, 4, 32, 32},
               {K::Image, "imgRename", Pic, 4, 32, 32},
               {K::Image, "imgMove", Pic, 4, 32, 32},
               {K::Image, "imgDelete", Pic, 4, 32, 32},
               {K::Image, "imgMakeDir", Pic, 4, 32, 32},
               {K::Image, "imgRemoveDir", Pic, 4, 32, 32},
               {K::Bold, "lblFileIOTitle", 8, 6, 370, 18, "Copy a file"},
               {K::Label, "lblIOSource", 8, 44, 200, 16, "&Source:"},
               {K::Edit, "edtSourceFile", 8, 60, 370, 22},
               {K::Button, "comSrcBrowse", 382, 60, 36, 22, "..."},
               {K::Label, "lblDestination", 8, 92, 200, 16, "&Destination:"},
               {K::Edit, "edtDestFile", 8, 108, 370, 22},
               {K::Button, "comDestBrowse", 382, 108, 36, 22, "..."},
               {K::Wrap, "lblIONote", 8, 142, 410, 32,
                "NOTE:  The destination file will be overwritten without warning if it already exists."}});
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
    BuildPage(f, "pnlChangeDir",
              {{K::Image, "imgFTPCD", Pic, 4, 32, 32},
               {K::Image, "imgCD", Pic, 4, 32, 32},
               {K::Bold, "lblChangeDirTitle", 8, 6, 370, 18, "Change Current Directory"},
               {K::Wrap, "lblCDText", 8, 26, 370, 32},
               {K::Label, "lblDirectory", 8, 72, 200, 16, "&Directory:"},
               {K::Edit, "edtDirectory", 8, 88, 370, 22},
               {K::Button, "comDirBrowse", 382, 88, 36, 22, "..."}});
    BuildPage(f, "pnlComment",
              {{K::Bold, "lblCommentTitle", 8, 6, 370, 18, "Comment Your Task"},
               {K::Wrap, "lblCommentDesc", 8, 26, 410, 32,
                "A comment does nothing when the task runs; use it to say what the steps around it do."},
               {K::Label, "lblComment", 8, 72, 200, 16, "&Comment:"},
               {K::Edit, "edtComment", 8, 88, 410, 22}});
    BuildPage(f, "pnlLoop",
              {{K::Bold, "lblLoopTitle", 8, 6, 370, 18, "Loop"},
               {K::Wrap, "lblLoopDesc", 8, 26, 410, 32,
                "The steps from the start of the loop up to this step run the given number of times."},
               {K::Label, "lblLoop", 8, 75, 130, 16, "&Number of passes:"},
               {K::Digits, "edtLoop", 140, 72, 70, 22}});
    BuildPage(f, "pnlFindText",
              {{K::Bold, "lblFindTextTitle", 8, 6, 370, 18, "Focus Window Containing"},
               {K::Label, "lblFindTextWindow", 8, 30, 200, 16, "&Window Title:"},
               {K::Combo, "cboFindTextWindow", 8, 46, 410, 22},
               {K::Check, "chkFindTextExact", 8, 74, 410, 20, "Window title must match &exactly"},
               {K::Check, "chkFindTextAll", 8, 96, 410, 20, NotHidden},
               {K::Label, "lblTextToFind", 8, 126, 200, 16, "&Text to find:"},
               {K::Edit, "edtTextToFind", 8, 142, 410, 22},
               {K::Check, "chkTextMatchExact", 8, 170, 410, 20, "The text may match &partially"}});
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
    BuildPage(f, "pnlPassword",
              {{K::Bold, "lblPasswordTitle", 8, 6, 370, 18, "Password"},
               {K::Wrap, "lblPasswordDesc", 8, 26, 410, 32,
                "The task asks for this password and stops when it is not given within the tries allowed."},
               {K::Label, "lblPasswordText", 8, 69, 110, 16, "&Prompt:"},
               {K::Edit, "edtPasswordText", 120, 66, 298, 22},
               {K::Label, "lblStepPassword", 8, 97, 110, 16, "P&assword:"},
               {K::Password, "edtStepPassword", 120, 94, 200, 22},
               {K::Label, "lblConfirmStepPassword", 8, 125, 110, 16, "&Confirm:"},
               {K::Password, "edtConfirmStepPassword", 120, 122, 200, 22},
               {K::Label, "lblRetries", 8, 153, 110, 16, "&Tries allowed:"},
               {K::Digits, "edtRetries", 120, 150, 60, 22}});
    BuildPage(f, "pnlPrompt",
              {{K::Bold, "lblPromptTitle", 8, 6, 370, 18, "Prompt User"},
               {K::Label, "lblPromptText", 8, 30, 200, 16, "&Message:"},
               {K::Edit, "edtPromptText", 8, 46, 410, 22},
               {K::Group, "rdoPromptType", 8, 76, 200, 100, "Buttons|OK Only|OK, Cancel|Yes, No|Yes, No, Cancel"},
               {K::Group, "rdoPromptOnOK", 218, 76, 200, 78, "On OK: |Start:|Stop task|Continue"},
               {K::Combo, "cboPromptStartTask", 218, 158, 200, 22},
               {K::Check, "chkPromptFailOnCancel", 8, 184, 200, 20, "Fail the task on &Cancel"},
               {K::Check, "chkPromptFailOnNo", 8, 206, 200, 20, "Fail the task on &No"}});
    BuildPage(f, "pnlDisappear",
              {{K::Bold, "lblDisappearTitle", 8, 6, 370, 18, "Wait for a Window to Disappear"},
               {K::Label, "lblDisappearWindows", 8, 28, 200, 16, "&Window Title:"},
               {K::Combo, "cboDisappearWindows", 8, 44, 410, 22},
               {K::Check, "chkDisappearSubstring", 8, 72, 200, 20, "&Match a substring of the title"},
               {K::Check, "chkEnumDisappearWindows", 216, 72, 200, 20, "Include &child windows"},
               {K::Check, "chkDisappearCheck", 8, 102, 86, 20, "&Wait for:"},
               {K::Digits, "edtDisappearWait", 96, 100, 60, 22},
               {K::List, "cboDisappearUnits", 162, 100, 110, 22, "seconds|minutes"},
               {K::Label, "lblDisappearInterval", 8, 131, 84, 16, "Check &every:"},
               {K::Digits, "edtDisappearInterval", 96, 128, 60, 22},
               {K::Label, "lblDisappearUnit", 162, 131, 100, 16, "seconds"},
               {K::Label, "lblWindowStillThere", 8, 158, 300, 16, "&If the window is still there:"},
               {K::List, "cboWindowStillThere", 8, 174, 200, 22, ActionItems},
               {K::Combo, "cboDisappearTasks", 216, 174, 202, 22}});
    BuildPage(f, "pnlMouse",
              {{K::Bold, "lblMouseTitle", 8, 6, 370, 18, "Move Mouse To Location"},
               {K::Wrap, "lblMouseDesc", 8, 26, 410, 32,
                "Use this step to move the mouse pointer to a point of the screen, in pixels from its top left."},
               {K::Label, "lblX", 8, 75, 20, 16, "&X:"},
               {K::Edit, "edtX", 30, 72, 70, 22},
               {K::Label, "lblY", 116, 75, 20, 16, "&Y:"},
               {K::Edit, "edtY", 138, 72, 70, 22},
               {K::Label, "lblCapture", 8, 102, 300, 16, "(Press the insert key to capture)"},
               {K::Label, "lblCurrentCaption", 8, 130, 110, 16, "Current location:"},
               {K::Label, "lblCurrentLocation", 120, 130, 150, 16, "0, 0"}});
    BuildPage(
        f, "pnlInstallService",
        {{K::Bold, "lblInstallServiceTitle", 8, 4, 370, 18, "Install a Service"},
         {K::Label, "lblServiceExecutable", 8, 29, 110, 16, "&Executable:"},
         {K::Edit, "edtServiceExecutable", 120, 26, 298, 22},
         {K::Label, "lblServiceDisplayName", 8, 53, 110, 16, "&Display Name:"},
         {K::Edit, "edtServiceDisplayName", 120, 50, 298, 22},
         {K::Label, "lblServiceUsername", 8, 77, 110, 16, "&User Name:"},
         {K::Edit, "edtServiceUsername", 120, 74, 298, 22},
         {K::Label, "lblServicePassword", 8, 101, 110, 16, "&Password:"},
         {K::Password, "edtServicePassword", 120, 98, 298, 22},
         {K::Label, "lblServiceError", 8, 125, 110, 16, "Error &Control:"},
         {K::List, "cboServiceError", 120, 122, 200, 22, "Ignore Error|Normal Error|Critical Error|Severe Error"},
         {K::Label, "lblServiceType", 8, 149, 110, 16, "Service &Type:"},
         {K::List, "cboServiceType", 120, 146, 200, 22,
          "Runs in own process|Shared process|Kernel driver|File system driver"},
         {K::Label, "lblServiceRunType", 8, 173, 110, 16, "&Start:"},
         {K::List, "cboServiceRunType", 120, 170, 200, 22, "Automatic|Manual|Disabled|Boot|System"},
         {K::Check, "chkServiceInteractive", 120, 198, 298, 20, "Allow the service to &interact with the desktop"}});
    BuildPage(f, "pnlServices",
              {{K::Image, "imgStartService", Pic, 4, 32, 32},
               {K::Image, "imgStopService", Pic, 4, 32, 32},
               {K::Image, "imgPauseService", Pic, 4, 32, 32},
               {K::Image, "imgContinueService", Pic, 4, 32, 32},
               {K::Image, "imgRemoveService", Pic, 4, 32, 32},
               {K::Bold, "lblServicesTitle", 8, 6, 370, 18, "Start a service"},
               {K::Wrap, "lblServicesDesc", 8, 26, 370, 46},
               {K::Label, "lblServiceName", 8, 80, 200, 16, "&Service To Start:"},
               {K::Combo, "cboServices", 8, 96, 410, 22},
               {K::Check, "chkStopServiceFirst", 8, 126, 410, 20, "&Try to stop the service first"}});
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
    BuildPage(f, "pnlWebsite",
              {{K::Bold, "lblWebsiteTitle", 8, 6, 370, 18, "Open Webpage"},
               {K::Wrap, "lblWebsiteDesc", 8, 26, 410, 32, "Use this step to open a web page in the default browser."},
               {K::Label, "lblWebsite", 8, 72, 200, 16, "&Web Address:"},
               {K::Edit, "edtWebsite", 8, 88, 410, 22}});
    BuildPage(f, "pnlCreateVariable",
              {{K::Image, "imgCreateVariable", Pic, 4, 32, 32},
               {K::Image, "imgSetVariable", Pic, 4, 32, 32},
               {K::Image, "imgSendVariable", Pic, 4, 32, 32},
               {K::Bold, "lblSetVariableTitle", 8, 6, 370, 18, "Create Variable"},
               {K::Wrap, "lblCreateVariableDesc", 8, 26, 370, 32,
                "Use this step to create a variable of the task and give it its first value."},
               {K::Wrap, "lblSetVarDesc", 8, 26, 370, 32, "Use this step to give a variable of the task a new value."},
               {K::Wrap, "lblSendVarDesc", 8, 26, 370, 32,
                "Use this step to type the value of a variable into the active window."},
               {K::Label, "lblVarName", 8, 68, 200, 16, "Variable &Name:"},
               {K::Edit, "edtVarName", 8, 84, 410, 22},
               {K::Label, "lblInitialValue", 8, 114, 200, 16, "&Initial Value:"},
               {K::Edit, "edtInitialValue", 8, 130, 410, 22},
               {K::Label, "lblSetVarName", 8, 68, 200, 16, "Variable &Name:"},
               {K::Combo, "cboVarNameToSet", 8, 84, 410, 22},
               {K::Label, "lblSetVarValue", 8, 114, 200, 16, "&New Value:"},
               {K::Edit, "edtNewValue", 8, 130, 410, 22},
               {K::Button, "comSetVarField", 8, 162, 90, 25, "&Field   "}});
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
    BuildPage(f, "pnlInputToVar",
              {{K::Bold, "lblInputToVarTitle", 8, 6, 370, 18, "Input Value To Variable"},
               {K::Label, "lblITVTitle", 8, 37, 100, 16, "&Title:"},
               {K::Edit, "edtITVTitle", 110, 34, 308, 22},
               {K::Label, "lblITVText", 8, 65, 100, 16, "&Prompt:"},
               {K::Edit, "edtITVText", 110, 62, 308, 22},
               {K::Label, "lblVarNameToInput", 8, 93, 100, 16, "&Variable:"},
               {K::Combo, "cboVarNameToInput", 110, 90, 308, 22},
               {K::List, "cboITVIcon", 110, 118, 200, 22, "Question|Asterisk|Exclamation|Warning|Information|Stop"}});
    BuildPage(f, "pnlPasteKeystrokes",
              {{K::Bold, "lblPasteTitle", 8, 6, 370, 18, "Paste Keys"},
               {K::Wrap, "lblPasteDesc", 8, 26, 410, 18, "The text below is pasted into the active window."},
               {K::Memo, "memPasteKeystrokes", 8, 48, 410, 144},
               {K::Button, "BitBtn1", 8, 200, 90, 25, "&Field   "}});
    BuildPage(f, "pnlStartAnotherTask",
              {{K::Bold, "lblStartAnotherTaskTitle", 8, 6, 370, 18, "Start Another Task"},
               {K::Label, "lblStartAnotherTask", 8, 34, 200, 16, "&Task to start:"},
               {K::Combo, "cboStartAnotherTask", 8, 50, 410, 22},
               {K::Radio1, "rdoContinueThisTask", 8, 84, 410, 20, "&Continue on with this task immediately"},
               {K::Radio, "cboWaitToFinish", 8, 108, 410, 20, "&Wait for the task to finish"},
               {K::Check, "chkFailTask", 24, 132, 394, 20, "Fail this task if the started task fails"}});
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

// ---- the texts of the set-up and the show handler ----

struct WindowPageText {
    unsigned type;
    const char* picture;
    const char* title;
    const char* description;
};
constexpr WindowPageText WindowPages[] = {
    {6, "imgFocus", "Focus a Window",
     "Use this step to focus a window.  The window must be open and available while the task is running, or the task "
     "will fail."},
    {40, "imgMaximize", "Maximize a Window",
     "Use this step to resize a window to its maximize state.  The window must be open and available while the task is "
     "running, or the task will fail."},
    {41, "imgMinimize", "Minimize a Window",
     "Use this step to resize a window to its minimized state.  The window must be open and available while the task "
     "is running, or the task will fail."},
    {42, "imgRestore", "Restore a Window",
     "Use this step to restore a window to its normal state.  The window must be open and available while the task is "
     "running, or the task will fail."},
    {44, "imgCloseWind", "Close a Window",
     "Use this step to close a window.  The window must be open and available while the task is running, or the task "
     "will fail."},
    {45, "imgHide", "Hide a Window",
     "Use this step to hide a window.  The window must be open while the task is running.  Note that some hidden "
     "windows can only be closed with Ctrl-Alt-Del."},
    {46, "imgUnhide", "Unhide a Window",
     "Use this step to unhide an invisible window.  The window must be open and available while the task is running, "
     "or the task will fail."},
};

const WindowPageText* WindowPageOf(unsigned type) {
    for (const auto& p : WindowPages)
        if (p.type == type)
            return &p;
    return nullptr;
}

struct ServicePageText {
    unsigned type;
    const char* picture;
    const char* title;
    const char* description;
    const char* nameLabel;
};
constexpr ServicePageText ServicePages[] = {
    {55, "imgRemoveService", "Remove a service",
     "Use this step to remove a service on an NT Workstation.  Note that you must have administrator privileges to "
     "remove a service.",
     "&Service To Remove:"},
    {56, "imgStartService", "Start a service",
     "Use this step to start a service on an NT Workstation.  Note that you usually must have administrator privileges "
     "to start a service.",
     "&Service To Start:"},
    {57, "imgPauseService", "Pause a service",
     "Use this step to pause a service on an NT Workstation.  Note that you usually must have administrator privileges "
     "to pause a running service.",
     "&Service To Pause:"},
    {58, "imgStopService", "Stop a service",
     "Use this step to stop a service on an NT Workstation.  Note that you must have administrator privileges to stop "
     "a "
     "running service.",
     "&Service To Stop:"},
    {59, "imgContinueService", "Continue a service",
     "Use this step to continue a paused service on an NT Workstation.  Note that you usually must have administrator "
     "privileges to continue a paused service.",
     "&Service To Continue:"},
};

const ServicePageText* ServicePageOf(unsigned type) {
    for (const auto& p : ServicePages)
        if (p.type == type)
            return &p;
    return nullptr;
}

// Pictures that FormShow puts in front for a step type, and that the close handler hides again.
const char* ShownPictureOf(unsigned type) {
    switch (type) {
    case 0:
        return "imgStartApp";
    case 12:
        return "imgOpenDoc";
    case 13:
        return "imgPrintDoc";
    case 17:
        return "imgCopyFile";
    case 18:
        return "imgRename";
    case 19:
        return "imgMove";
    case 22:
        return "imgDelete";
    case 23:
        return "imgMakeDir";
    case 24:
        return "imgRemoveDir";
    case 25:
        return "imgFTPRename";
    case 26:
        return "imgFTPDelete";
    case 27:
        return "imgFTPMakeDir";
    case 28:
        return "imgFTPRemoveDir";
    case 32:
        return "imgFTPUpload1";
    case 33:
        return "imgFTPDownload1";
    case 34:
        return "imgFTPCD";
    case 35:
        return "imgCD";
    default:
        break;
    }
    if (const WindowPageText* w = WindowPageOf(type))
        return w->picture;
    return nullptr;
}

// The control FormShow gives the focus to, for the types whose focus is all it sets.
const char* FocusOf(unsigned type) {
    switch (type) {
    case 1:
        return "edtDDEName";
    case 3:
        return "edtBASIC";
    case 4:
        return "edtSound";
    case 5:
        return "edtScalar";
    case 7:
        return "rdgWin";
    case 8:
        return "edtKeystrokes";
    case 10:
        return "cboDialups";
    case 14:
        return "edtMessage";
    case 15:
        return "edtReminder";
    case 16:
        return "edtServer";
    case 20:
    case 21:
        return "edtFTPHost";
    case 30:
        return "edtLoginHost";
    case 36:
        return "edtComment";
    case 38:
        return "edtLoop";
    case 47:
        return "edtUsernameLogin";
    case 49:
        return "edtPasswordText";
    case 50:
        return "edtPromptText";
    case 52:
        return "edtX";
    case 54:
        return "edtServiceExecutable";
    case 60:
        return "edtSenderName";
    case 61:
        return "edtWebsite";
    case 65:
        return "rdgUpdateLocation";
    case 66:
        return "edtITVTitle";
    case 67:
        return "memPasteKeystrokes";
    case 69:
        return "comStart";
    case 70:
        return "edtMachine";
    default:
        return nullptr;
    }
}

constexpr const char* StartAppDesc =
    "Select this action to have Zentrova launch a specific program.  This program may be any .exe, .cmd, com, .bat, "
    ".pif or other \x91"
    "executable\x92 file.";

const char* const ProgramOnlyControls[] = {"lblDefaultDir",      "edtDefaultDir",   "lblParameters",  "edtParams",
                                           "chkWaitForComplete", "chkWaitForInput", "lblWindowState", "cboWindowState"};

UINT IconFlag(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Exclamation:
        return MB_ICONEXCLAMATION;
    case MessageIcon::Warning:
        return MB_ICONWARNING;
    case MessageIcon::Information:
        break;
    }
    return MB_ICONINFORMATION;
}

// The form's look: a fixed dialog whose client area leaves the window 433 by 292.
forms::TFormStyle ParametersStyle() {
    return FixedFormStyle("TfrmParameters", "---", 427, 263, forms::TBorderStyle::Dialog,
                          forms::TFormPosition::ScreenCenter);
}

constexpr WORD kHelpCommand = 0x7F10;

} // namespace

ParameterCommands SystemParameterCommands() {
    ParameterCommands c;
    c.WindowTitles = WindowTitles;
    c.ServiceNames = [] { return ServiceDisplayNames(); };
    c.ProgramFolder = [] {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        return ExtractFilePath(path);
    };
    c.TaskNames = [] { return TStrings{}; };
    c.DefaultScriptPath = [] { return std::string(); };
    c.QuoteScriptFile = [](const std::string& file) { return "\"" + file + "\""; };
    return c;
}

TfrmParameters::TfrmParameters(HWND owner, TfrmStepBuilder* builder, ParameterCommands commands)
    : forms::TForm(owner, ParametersStyle()), Builder(builder), Commands(std::move(commands)),
      comOK(Add<forms::TButton>("comOK", TPlace{262, 237, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{343, 237, 75, 25}, "Cancel")),
      chkDeployable(Add<forms::TCheckBox>("chkDeployable", TPlace{8, 240, 200, 20}, "Make this a deployable")),
      grpDeployable(Add<forms::TGroupBox>("grpDeployable", TPlace{8, 268, 410, 190}, "Deployable")),
      cboDepName(Add<forms::TComboBox>("cboDepName", TPlace{104, 292, 200, 22}, forms::TComboBox::Style::DropDown)),
      edtLocalPath(Add<forms::TEdit>("edtLocalPath", TPlace{104, 330, 270, 22})),
      edtRemotePath(Add<forms::TEdit>("edtRemotePath", TPlace{104, 368, 270, 22})),
      comBrowseLocal(Add<forms::TButton>("comBrowseLocal", TPlace{378, 330, 32, 22}, "...")),
      comBrowseRemote(Add<forms::TButton>("comBrowseRemote", TPlace{378, 368, 32, 22}, "...")), Menus(*this),
      FileDialogs(&systemDialogs_), helpKey_(Handle(), kHelpCommand) {
    systemDialogs_.SetOwner(Handle());
    Add<forms::TLabel>("lblDepName", TPlace{18, 295, 84, 16}, "&Name:");
    Add<forms::TLabel>("lblLocalPath", TPlace{18, 333, 84, 16}, "&Local Path:");
    Add<forms::TLabel>("lblRemotePath", TPlace{18, 371, 84, 16}, "&Remote Path:");
    Add<forms::TLabel>("lblDepNote", TPlace{18, 402, 390, 48},
                       "The file travels with the task: it is taken from the local path and placed at the remote path "
                       "on every machine the task is sent to.",
                       true);
    BuildPages();
    BuildMenus();
    WireHandlers();

    chkDeployable.SetVisible(false);
    for (forms::TControl* c : std::initializer_list<forms::TControl*>{&cboDepName, &edtLocalPath, &edtRemotePath,
                                                                      &comBrowseLocal, &comBrowseRemote})
        c->SetEnabled(false);
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
    comCancel.ModalResult = forms::mrCancel;
    SetWindowBounds(WindowBounds().left, WindowBounds().top, FormWidth, FoldedHeight);
    CenterOnScreen();
    PlaceButtons();
}

TfrmParameters::~TfrmParameters() {
    CursorTimer.reset();
    keyHooks_.clear();
    frmRecordMouse.reset();
    Journal = nullptr;
    journal_.reset();
}

namespace {
// The enabled states of the recording page's Start, Stop and Playback buttons, kept from one
// showing of the dialog to the next.
struct RecorderButtonStates {
    bool start = true;
    bool stop = false;
    bool playback = false;
};
RecorderButtonStates RecorderStates;

const PageMessage CannotInitializeEngine{
    "Cannot start the mouse recording engine.  Please ensure ZVJR.DLL is present in your System directory.",
    "Cannot Initialize Engine", MessageIcon::Information, ""};
const PageMessage HotKeyTaken{
    "Zentrova couldn't start recording because another task or application is using the Control-Alt-F12 hotkey.",
    "Couldn't Register Hotkey", MessageIcon::Exclamation, ""};
} // namespace

void TfrmParameters::SetRecorderButtons(bool start, bool stop, bool playback) {
    RecorderStates = {start, stop, playback};
    Button("comStart").SetEnabled(start);
    Button("comStop").SetEnabled(stop);
    Button("comPlayback").SetEnabled(playback);
}

void TfrmParameters::RecorderMessageOf(const PageMessage& message) {
    if (RecorderMessage)
        RecorderMessage(message);
    else
        ShowMessageOf(message);
}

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
    d.InitialDir = current.empty() || FolderOfPath(current).empty() ? Commands.ProgramFolder() : FolderOfPath(current);
    auto chosen = FileDialogs->OpenFiles(d);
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
    if (Edit("edtRFilename").Text().empty() && !RecordingBrowse())
        return;
    if (!Journal) {
        RecorderMessageOf(CannotInitializeEngine);
        return;
    }
    SetRecorderButtons(false, true, false);
    minimizer_ = std::make_unique<AppWindowsMinimizer>();
    minimizer_->Minimize();
    frmRecordMouse = std::make_unique<TfrmRecordMouse>(
        Handle(), [this] { SetRecorderButtons(true, false, true); }, minimizer_.get());
    if (!RegisterRecordingHotKey()) {
        RecorderMessageOf(HotKeyTaken);
        frmRecordMouse.reset();
        return;
    }
    const std::string file = Edit("edtRFilename").Text();
    Journal->FileName = file;
    Journal->StartRecording();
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
    SetRecorderButtons(false, false, false);
    Journal->FileName = file;
    Journal->Playback(file);
    SetRecorderButtons(true, false, true);
}

void TfrmParameters::BuildPages() {
    BuildAllPages(*this);
    for (const auto& [name, glyph] : PictureGlyphs())
        Image(name).SetBitmap(forms::CreateGlyphBitmap(glyph, 32));
    // Designed states of the pages.
    Check("chkFShowOnlyOpen").SetChecked(true);
    Check("chkFindTextAll").SetChecked(true);
    Group("rdgWin").SetItemIndex(0);
    Radio("rdoRequest").SetChecked(true);
    Radio("rdoRequest").SetVisible(false);
    Radio("rdoExecute").SetVisible(false);
    Radio("rdoPlaySound").SetChecked(true);
    Radio("rdoConnect").SetChecked(true);
    Group("rdoTransferType").SetItemIndex(0);
    Group("rdoPromptOnOK").SetItemIndex(2);
    Edit("edtFTPServer").SetVisible(false);
    Combo("cboITVIcon").SetVisible(false);
    Combo("cboTaskToStart").SetVisible(false);
    Combo("cboDisappearTasks").SetVisible(false);
    Check("chkDisappearCheck").SetChecked(true);
    Label("lblSetVarDesc").SetVisible(false);
    Label("lblSendVarDesc").SetVisible(false);
}

void TfrmParameters::BuildMenus() {
    popHelp.Add("tdf1", "Help").SetShortCut("F1");
    popHelp.OnPopup = [this] { tdf1Click(); };
    SetPopupMenu(&popHelp);
    Menus.StepType = [this] { return StepType; };
    Menus.GetVariableNames = [this] {
        TStrings names;
        GetVariableNames(names);
        return names;
    };
    Menus.GetConstantNames = [this] {
        TStrings names;
        GetConstantNames(names);
        return names;
    };
}

LRESULT TfrmParameters::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A right click on a menu button opens its menu; elsewhere the help menu.
    if (msg == WM_CONTEXTMENU && Menus.ContextMenu(wParam, lParam))
        return 0;
    return forms::TForm::WndProc(msg, wParam, lParam);
}

void TfrmParameters::WireHandlers() {
    OnShow = [this] { FormShow(); };
    OnHide = [this] { FormClose(); };
    OnResize = [this] { FormResize(); };
    OnCloseQuery = [this](bool&) {
        // Whatever ends the dialog without OK leaves no line behind.
        if (ModalResult() != forms::mrOk)
            ResultLine.clear();
    };
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
        if (msg == WM_COMMAND && LOWORD(wParam) == kHelpCommand) {
            tdf1Click();
            result = 0;
            return true;
        }
        return false;
    };
    comOK.OnClick = [this] { comOKClick(); };
    comCancel.OnClick = [this] { comCancelClick(); };
    chkDeployable.OnClick = [this] { chkDeployableClick(); };
    cboDepName.OnChange = [this] { cboDepNameChange(); };
    cboDepName.OnExit = [this] { cboDepNameExit(); };
    edtLocalPath.OnExit = [this] { edtLocalPathExit(); };
    comBrowseLocal.OnClick = [this] { comBrowseLocalClick(); };
    comBrowseRemote.OnClick = [this] { comBrowseRemoteClick(); };

    Check("chkFShowOnlyOpen").OnClick = [this] { chkFShowOnlyOpenClick(); };
    Check("chkFindTextAll").OnClick = [this] { chkFindTextAllClick(); };
    Check("chkNewDesktop").OnClick = [this] { chkNewDesktopClick(); };
    Group("rdoPromptType").OnClick = [this] { rdoPromptTypeClick(); };
    Group("rdoPromptOnOK").OnClick = [this] { rdoPromptOnOKClick(); };
    Radio("rdoPlaySound").OnClick = [this] { rdoPlaySoundClick(); };
    Radio("rdoStopPlay").OnClick = [this] { rdoPlaySoundClick(); };
    Radio("rdoConnect").OnClick = [this] { rdoConnectClick(); };
    Group("rdgWin").OnClick = [this] { rdgWinClick(); };
    Check("chkInsertPause").OnClick = [this] { chkInsertPauseClick(); };
    Check("chkWaitForComplete").OnClick = [this] { chkWaitForCompleteClick(); };
    Check("chkWaitForInput").OnClick = [this] { chkWaitForInputClick(); };
    Combo("cboIfNoWindow").OnChange = [this] { cboIfNoWindowChange(); };
    Check("chkDisappearCheck").OnClick = [this] { chkDisappearCheckClick(); };
    Combo("cboWindowStillThere").OnChange = [this] { cboWindowStillThereClick(); };
    Combo("cboPingAction").OnChange = [this] { cboPingActionChange(); };
    Combo("cboNoPingAction").OnChange = [this] { cboNoPingActionChange(); };
    Radio("rdoContinueThisTask").OnClick = [this] { rdoContinueThisTaskClick(); };
    Radio("cboWaitToFinish").OnClick = [this] { rdoContinueThisTaskClick(); };
    Group("rdgUpdateLocation").OnClick = [this] { rdgUpdateLocationClick(); };
    Button("comCreate").OnClick = [this] { comCreateClick(); };
    Button("comEditScript").OnClick = [this] { comEditScriptClick(); };
    Button("comPlay").OnClick = [this] { comPlayClick(); };
    Button("comStopPlay").OnClick = [this] { comStopPlayClick(); };
    Button("comStart").OnClick = [this] { comStartClick(); };
    Button("comStop").OnClick = [this] { comStopClick(); };
    Button("comPlayback").OnClick = [this] { comPlaybackClick(); };
    Button("comReference").OnClick = [this] { comReferenceClick(); };
    Button("comInsert").OnClick = [this] { Menus.PopupFieldsMenu(Button("comInsert"), Menus.popMenuBar); };
    for (const char* name : {"comFields", "BitBtn1", "comSetVarField"})
        Button(name).OnClick = [this, name] { Menus.PopupFieldsMenu(Button(name), Menus.popFields); };

    // Browse buttons: each prepares the shared dialog as its row of the browse table says.
    Button("comRBrowse").OnClick = [this] { comRBrowseClick(); };
    for (const char* name :
         {"comBrowse", "comSBrowse", "comScriptBrowse", "comSrcBrowse", "comDestBrowse", "comDirBrowse",
          "comFTPUpBrowse", "comFTPLogBrowse", "comLogFileBrowse", "comFTPFileIOSourceBrowse", "comFTPFileIODestBrowse",
          "comAttachments", "comSMTPAttach", "comRUFile"})
        Button(name).OnClick = [this, name] { BrowseButton(name); };

    // Key filters: digit-only fields refuse other characters through their edit style; these
    // drop typed double quotes, and the mouse page captures the pointer on Insert.
    for (const char* name : {"edtSourceFile", "edtDestFile", "edtFTPDest", "edtSenderName", "edtSenderAddress",
                             "edtRecipients", "edtAttachments"}) {
        auto& hook = *keyHooks_.emplace_back(std::make_unique<forms::TKeyHook>(Edit(name)));
        hook.OnKeyPress = [](char& key) {
            if (key == '"')
                key = 0;
        };
    }
    for (const char* name : {"edtX", "edtY"}) {
        auto& hook = *keyHooks_.emplace_back(std::make_unique<forms::TKeyHook>(Edit(name)));
        hook.OnKeyUp = [this](WORD key) { edtXKeyUp(key); };
    }
    // Variable names are upper case once the field is left.
    Edit("edtVarName").OnExit = [this] {
        auto& e = Edit("edtVarName");
        const std::string upper = UpperCase(e.Text());
        if (upper != e.Text())
            e.SetText(upper);
    };
    for (const char* name : {"cboVarNameToSet", "cboVarNameToInput"}) {
        Combo(name).OnExit = [this, name] {
            auto& c = Combo(name);
            const std::string upper = UpperCase(c.Text());
            if (upper != c.Text())
                c.SetText(upper);
        };
    }
}

// ---- state of the controls as the portable core sees it ----

PageValues TfrmParameters::ReadValues() const {
    PageValues page;
    for (const auto& control : Controls()) {
        forms::TControl* c = control.get();
        const LONG style = GetWindowLongA(c->Handle(), GWL_STYLE);
        ControlState state;
        state.Enabled = c->Enabled();
        state.Visible = (style & WS_VISIBLE) != 0; // its own state, whatever the page's
        if (auto* edit = dynamic_cast<forms::TEdit*>(c)) {
            state.Text = edit->Text();
        } else if (auto* combo = dynamic_cast<forms::TComboBox*>(c)) {
            state.Text = combo->Text();
            state.ItemIndex = combo->ItemIndex();
        } else if (auto* check = dynamic_cast<forms::TCheckBox*>(c)) {
            state.Checked = check->Checked();
        } else if (auto* radio = dynamic_cast<forms::TRadioButton*>(c)) {
            state.Checked = radio->Checked();
        } else if (auto* group = dynamic_cast<forms::TRadioGroup*>(c)) {
            state.ItemIndex = group->ItemIndex();
        } else if (auto* label = dynamic_cast<forms::TLabel*>(c)) {
            state.Text = label->Text();
        } else {
            continue;
        }
        page[c->Name()] = std::move(state);
    }
    return page;
}

void TfrmParameters::WriteValues(const PageValues& before, const PageValues& after) {
    for (const auto& [name, state] : after.All()) {
        forms::TControl* c = FindControl(name);
        if (!c)
            continue;
        const ControlState* old = before.Find(name);
        const bool textChanged = !old || old->Text != state.Text;
        const bool checkChanged = !old || old->Checked != state.Checked;
        const bool indexChanged = !old || old->ItemIndex != state.ItemIndex;
        if (auto* combo = dynamic_cast<forms::TComboBox*>(c)) {
            if (indexChanged)
                combo->SetItemIndex(state.ItemIndex);
            if (textChanged)
                combo->SetText(state.Text);
        } else if (auto* edit = dynamic_cast<forms::TEdit*>(c)) {
            if (textChanged)
                edit->SetText(state.Text);
        } else if (auto* check = dynamic_cast<forms::TCheckBox*>(c)) {
            if (checkChanged)
                check->SetChecked(state.Checked);
        } else if (auto* radio = dynamic_cast<forms::TRadioButton*>(c)) {
            if (checkChanged)
                radio->SetChecked(state.Checked);
        } else if (auto* group = dynamic_cast<forms::TRadioGroup*>(c)) {
            if (indexChanged)
                group->SetItemIndex(state.ItemIndex);
        }
    }
}

// ---- interfaces ----

void TfrmParameters::ShowPanel(const std::string& name) {
    auto& panel = Panel(name);
    panel.SetVisible(true);
    CurrentPanel = &panel;
}

void TfrmParameters::ShowPicture(const std::string& picture) {
    auto& image = Image(picture);
    image.SetVisible(true);
    SetWindowPos(image.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TfrmParameters::FillWindowList(forms::TComboBox& list, bool visibleOnly) {
    if (!Commands.WindowTitles) {
        ::zv::FillWindowList(list, visibleOnly);
        return;
    }
    const HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const std::string text = list.Text();
    list.SetItems(Commands.WindowTitles(visibleOnly));
    list.SetText(text);
    SetCursor(old);
}

TStrings TfrmParameters::TaskNames() const {
    if (TaskController)
        return TaskController->GetTaskNames();
    return Commands.TaskNames ? Commands.TaskNames() : TStrings{};
}

std::string TfrmParameters::FileField() const {
    return StepType < 0 ? std::string() : std::string(FileFieldOfStepType(static_cast<unsigned>(StepType)));
}

void TfrmParameters::ClearDeployable() {
    chkDeployable.SetChecked(false);
    chkDeployable.SetVisible(false);
    cboDepName.SetText("");
    edtLocalPath.SetText("");
    edtRemotePath.SetText("");
    chkDeployableClick();
}

void TfrmParameters::SetupPage(unsigned t) {
    ClearDeployable();
    StepType = static_cast<int>(t);
    if (CurrentPanel)
        CurrentPanel->SetVisible(false);
    CurrentPanel = nullptr;
    auto clear = [this](std::initializer_list<const char*> names) {
        for (const char* n : names)
            FindControl(n)->SetText("");
    };
    auto tasks = [this](const char* name) { Combo(name).SetItems(TaskNames()); };
    switch (t) {
    case 0:
    case 12:
    case 13: {
        const char* caption = t == 0 ? "Start an application" : t == 12 ? "Open a document" : "Print a document";
        SetCaption(caption);
        clear({"edtCommandLine", "edtDefaultDir"});
        for (const char* pic : {"imgStartApp", "imgOpenDoc", "imgPrintDoc"})
            Image(pic).SetVisible(false);
        if (t == 0) {
            clear({"edtParams"});
            ShowPicture("imgStartApp");
            Combo("cboWindowState").SetItemIndex(0);
            Combo("cboWindowState").SetVisible(true);
            Label("lblWindowState").SetVisible(true);
            Check("chkWaitForComplete").SetChecked(false);
            Check("chkWaitForInput").SetChecked(false);
            chkWaitForCompleteClick();
            Label("lblExecuteTitle").SetText("Start an Application");
            Label("lblExecute3").SetText("&Command Line:");
        } else {
            Combo("cboWindowState").SetItemIndex(0);
            Combo("cboWindowState").SetVisible(false);
            ShowPicture(t == 12 ? "imgOpenDoc" : "imgPrintDoc");
            Label("lblExecuteTitle").SetText(caption);
            Label("lblExecute3").SetText("&Document:");
        }
        ShowPanel("pnlExecute");
        break;
    }
    case 1:
        SetCaption("DDE Command");
        clear({"edtDDEName", "edtDDETopic", "edtDDEItem"});
        ShowPanel("pnlDDE");
        break;
    case 3:
        SetCaption("Run an Zentrova Basic Script");
        clear({"edtBASIC"});
        ShowPanel("pnlBASIC");
        break;
    case 4:
        SetCaption("Play a sound");
        clear({"edtSound"});
        rdoPlaySoundClick();
        ShowPanel("pnlSound");
        break;
    case 5:
        SetCaption("Wait");
        Edit("edtScalar").SetText("1");
        Combo("cboDivision").SetItemIndex(1);
        ShowPanel("pnlWait");
        break;
    case 6:
    case 40:
    case 41:
    case 42:
    case 44:
    case 45:
    case 46:
        for (const auto& p : WindowPages)
            Image(p.picture).SetVisible(false);
        ShowPicture(WindowPageOf(t)->picture);
        FillWindowList(Combo("cboWindows"), Check("chkFShowOnlyOpen").Checked());
        Combo("cboWindows").SetText("");
        ShowPanel("pnlFocus");
        break;
    case 7:
        SetCaption("OS Commands");
        rdgWinClick();
        ShowPanel("pnlSystem");
        break;
    case 8:
        SetCaption("Send keystrokes");
        clear({"edtKeystrokes"});
        Check("chkInsertPause").SetChecked(true);
        Edit("edtPause").SetText("50");
        chkInsertPauseClick();
        ShowPanel("pnlKeystrokes");
        break;
    case 9:
        SetCaption("Wait for a window");
        FillWindowList(Combo("cboWaitWindow"), false);
        tasks("cboTaskToStart");
        Combo("cboUnits").SetItemIndex(0);
        Check("chkWaitMatchSubstring").SetChecked(false);
        Check("chkEnumAllWindows").SetChecked(false);
        Combo("cboIfNoWindow").SetItemIndex(2);
        cboIfNoWindowChange();
        ShowPanel("pnlCondition");
        break;
    case 10: {
        SetCaption("Internet Commands");
        FillDialUpList(Combo("cboDialups"), Handle(), Commands.DialUpEntries);
        ShowPanel("pnlInternet");
        break;
    }
    case 14:
        SetCaption("Display a message");
        clear({"edtMessage"});
        Check("chkWaitForAck").SetChecked(true);
        ShowPanel("pnlMessage");
        break;
    case 15:
        SetCaption("Display a reminder");
        clear({"edtReminder"});
        Edit("edtRewaitFor").SetText("2");
        ShowPanel("pnlReminder");
        break;
    case 16:
        SetCaption("Check for mail");
        clear({"edtServer", "edtPOPUsername", "edtPOPPassword"});
        Group("rdgWaitingMail").SetItemIndex(0);
        Group("rdgNoWaitingMail").SetItemIndex(0);
        ShowPanel("pnlcheckMail");
        break;
    case 17:
    case 18:
    case 19:
    case 22:
    case 23:
    case 24: {
        static const std::map<unsigned, std::pair<const char*, const char*>> texts = {
            {17, {"Copy a file", "imgCopyFile"}},       {18, {"Rename a file", "imgRename"}},
            {19, {"Move a file", "imgMove"}},           {22, {"Delete a file", "imgDelete"}},
            {23, {"Create a directory", "imgMakeDir"}}, {24, {"Remove a directory", "imgRemoveDir"}}};
        const auto& [caption, picture] = texts.at(t);
        SetCaption(caption);
        Label("lblFileIOTitle").SetText(caption);
        clear({"edtSourceFile", "edtDestFile"});
        for (const auto& [type, entry] : texts)
            Image(entry.second).SetVisible(false);
        ShowPicture(picture);
        ShowPanel("pnlFileIO");
        break;
    }
    case 20:
    case 21: {
        const char* caption = t == 20 ? "FTP Upload" : "FTP Download";
        SetCaption(caption);
        Label("lblFTPTitle").SetText(caption);
        Image("imgFTPUpload").SetVisible(false);
        Image("imgFTPDownload").SetVisible(false);
        ShowPicture(t == 20 ? "imgFTPUpload" : "imgFTPDownload");
        clear({"edtFTPHost", "edtFTPUsername", "edtFTPPassword", "edtLocal", "edtRemote", "edtFTPLogFile"});
        Edit("edtFTPPort").SetText("21");
        ShowPanel("pnlFTPUpload");
        break;
    }
    case 25:
    case 26:
    case 27:
    case 28:
    case 32:
    case 33: {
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
        clear({"edtFTPSource", "edtFTPDest"});
        for (const auto& [type, entry] : texts)
            Image(std::get<2>(entry)).SetVisible(false);
        ShowPicture(picture);
        auto& source = Edit("edtFTPSource");
        auto& dest = Edit("edtFTPDest");
        const RECT s = source.Bounds();
        const RECT d = dest.Bounds();
        Button("comFTPFileIOSourceBrowse").SetVisible(t == 32);
        Button("comFTPFileIODestBrowse").SetVisible(t == 33);
        source.SetBounds(s.left, s.top, t == 32 ? 346 : 386, s.bottom - s.top);
        dest.SetBounds(d.left, d.top, t == 33 ? 346 : 386, d.bottom - d.top);
        ShowPanel("pnlFTPFileIO");
        break;
    }
    case 30:
        SetCaption("FTP Login");
        clear({"edtLoginHost", "edtLoginPassword", "edtFTPLogFilename"});
        Edit("edtLoginUsername").SetText("anonymous");
        Edit("edtLoginPort").SetText("21");
        Check("chkFTPLogOverwrite").SetChecked(true);
        Check("chkUsePassive").SetChecked(true);
        ShowPanel("pnlFTPLogin");
        break;
    case 34:
    case 35: {
        const char* caption = t == 34 ? "Change FTP Directory" : "Change Current Directory";
        SetCaption(caption);
        Label("lblChangeDirTitle").SetText(caption);
        Label("lblCDText")
            .SetText(t == 34 ? "Use this command to change the current working directory of the connected FTP server."
                             : "Use this command to change the current working directory of the system.");
        clear({"edtDirectory"});
        ShowPanel("pnlChangeDir");
        break;
    }
    case 36:
        SetCaption("Comment Your Task");
        clear({"edtComment"});
        ShowPanel("pnlComment");
        break;
    case 38:
        SetCaption("Loop");
        Edit("edtLoop").SetText("1");
        ShowPanel("pnlLoop");
        break;
    case 43:
        FillWindowList(Combo("cboFindTextWindow"), Check("chkFindTextAll").Checked());
        clear({"edtTextToFind"});
        Check("chkTextMatchExact").SetChecked(false);
        Combo("cboFindTextWindow").SetText("");
        ShowPanel("pnlFindText");
        break;
    case 47:
        SetCaption("Login");
        clear({"edtUsernameLogin", "edtPasswordLogin", "edtDomainLogin"});
        for (const char* n :
             {"chkNewDesktop", "chkInteractive", "chkLaunchExplorer", "chkLockMouse", "chkLockKeyboard"})
            Check(n).SetChecked(false);
        chkNewDesktopClick();
        ShowPanel("pnlLogin");
        break;
    case 49:
        SetCaption("Password");
        clear({"edtPasswordText", "edtStepPassword", "edtConfirmStepPassword"});
        Edit("edtRetries").SetText("3");
        ShowPanel("pnlPassword");
        break;
    case 50:
        SetCaption("Prompt User");
        clear({"edtPromptText"});
        Group("rdoPromptType").SetItemIndex(0);
        rdoPromptTypeClick();
        tasks("cboPromptStartTask");
        rdoPromptOnOKClick();
        ShowPanel("pnlPrompt");
        break;
    case 51:
        SetCaption("Wait for a window to disappear");
        FillWindowList(Combo("cboDisappearWindows"), false);
        tasks("cboDisappearTasks");
        Combo("cboDisappearUnits").SetItemIndex(0);
        Check("chkDisappearSubstring").SetChecked(false);
        Check("chkEnumDisappearWindows").SetChecked(false);
        Combo("cboWindowStillThere").SetItemIndex(2);
        cboWindowStillThereClick();
        chkDisappearCheckClick();
        ShowPanel("pnlDisappear");
        break;
    case 52:
        SetCaption("Move Mouse To Location");
        CursorTimer = std::make_unique<forms::TTimer>();
        CursorTimer->SetInterval(10);
        CursorTimer->OnTimer = [this] { ShowCursorPosition(); };
        ShowPanel("pnlMouse");
        CursorTimer->SetEnabled(true);
        break;
    case 54:
        SetCaption("Install a service");
        clear({"edtServiceExecutable", "edtServiceDisplayName", "edtServiceUsername", "edtServicePassword"});
        Combo("cboServiceError").SetItemIndex(1);
        Combo("cboServiceType").SetItemIndex(0);
        Combo("cboServiceRunType").SetItemIndex(0);
        Check("chkServiceInteractive").SetChecked(false);
        ShowPanel("pnlInstallService");
        break;
    case 55:
    case 56:
    case 57:
    case 58:
    case 59: {
        const ServicePageText* s = ServicePageOf(t);
        SetCaption(s->title);
        Label("lblServicesTitle").SetText(s->title);
        Label("lblServicesDesc").SetText(s->description);
        Label("lblServiceName").SetText(s->nameLabel);
        Combo("cboServices").SetText("");
        FillServiceList();
        ShowPanel("pnlServices");
        break;
    }
    case 60:
        SetCaption("MAPI Mail Send");
        clear({"edtSenderName", "edtSenderAddress", "edtRecipients", "edtAttachments"});
        ShowPanel("pnlMAPISend");
        break;
    case 61:
        SetCaption("Open Webpage");
        clear({"edtWebsite"});
        ShowPanel("pnlWebsite");
        break;
    case 62:
    case 63:
    case 64:
        SetCaption(t == 62 ? "Create Variable" : t == 63 ? "Set Variable" : "Send Variable");
        if (t == 63) {
            Combo("cboVarNameToSet").SetText("");
            clear({"edtNewValue"});
        } else {
            clear({"edtVarName", "edtInitialValue"});
        }
        Button("comSetVarField").SetVisible(t != 64);
        ShowPanel("pnlCreateVariable");
        break;
    case 65:
        SetCaption("Update Zentrova");
        Group("rdgUpdateLocation").SetItemIndex(0);
        clear({"edtFTPServer", "edtNetwork"});
        Check("chkShowProgress").SetChecked(true);
        Check("chkForceReboot").SetChecked(true);
        rdgUpdateLocationClick();
        ShowPanel("pnlRemoteUpdate");
        break;
    case 66:
        SetCaption("Input Value To Variable");
        clear({"edtITVTitle", "edtITVText"});
        Combo("cboVarNameToInput").SetText("");
        Combo("cboITVIcon").SetItemIndex(0);
        ShowPanel("pnlInputToVar");
        break;
    case 67:
        SetCaption("Paste Keys");
        clear({"memPasteKeystrokes"});
        ShowPanel("pnlPasteKeystrokes");
        break;
    case 68:
        SetCaption("Start Another Task");
        tasks("cboStartAnotherTask");
        Combo("cboStartAnotherTask").SetItemIndex(0);
        Check("chkFailTask").SetChecked(false);
        Radio("rdoContinueThisTask").SetChecked(true);
        rdoContinueThisTaskClick();
        ShowPanel("pnlStartAnotherTask");
        break;
    case 69:
        SetCaption("Record events");
        clear({"edtRFilename"});
        Check("chkWaitUntilDone").SetChecked(true);
        ShowPanel("pnlRecord");
        SetRecorderButtons(RecorderStates.start, RecorderStates.stop, RecorderStates.playback);
        break;
    case 70: {
        SetCaption("Ping Machine");
        for (const char* name : {"cboPingTaskToStart", "cboNoPingTaskToStart"}) {
            tasks(name);
            Combo(name).SetItemIndex(-1);
            Combo(name).SetVisible(false);
        }
        TStrings names;
        GetVariableNames(names);
        Combo("cboPingVarNameToSet").SetItems(names);
        Combo("cboPingVarNameToSet").SetText("");
        Combo("cboPingAction").SetItemIndex(2);
        Combo("cboNoPingAction").SetItemIndex(1);
        Edit("edtPingTimeout").SetText("1500");
        clear({"edtMachine"});
        ShowPanel("pnlPingMachine");
        break;
    }
    case 72:
        SetCaption("Send An SMTP Message");
        clear({"edtSMTPServer", "edtSMTPUsername", "edtSMTPTo", "edtSMTPCC", "edtSMTPSubject", "edtSMTPAttachments"});
        MailFileName.clear();
        MailOrigin = MailBodyOrigin::SmtpMailFolder;
        Memo("memBody").SetLines({});
        ShowPanel("pnlSMTP");
        break;
    default:
        break;
    }
}

void TfrmParameters::ShowMessageOf(const PageMessage& message) {
    forms::MessageBox(message.Text, message.Caption, MB_OK | IconFlag(message.Icon), Handle());
    if (!message.Focus.empty())
        if (forms::TControl* c = FindControl(message.Focus))
            c->SetFocus();
}

bool TfrmParameters::AttachDeployable(unsigned stepType) {
    const PageValues before = ReadValues();
    PageValues page = before;
    const PageCheck check = ::zv::AttachDeployable(stepType, page, Task);
    WriteValues(before, page);
    if (check.Message)
        ShowMessageOf(*check.Message);
    return check.Passed;
}

std::optional<std::string> TfrmParameters::BuildStepLine(unsigned stepType) {
    const PageValues page = ReadValues();
    MailBodyState mail{MailFileName, MailOrigin};
    const TMailBodyStore store(Commands.ProgramFolder(), [] { return Now(); });
    const MailBodySaver save =
        MakeMailBodySaver(store, mail, page.Text("memBody"), [this](const PageMessage& m) { ShowMessageOf(m); });
    bool mailWritten = true;
    const std::string line = ::zv::BuildStepLine(stepType, page, [&] {
        std::string name = save();
        mailWritten = !name.empty();
        return name;
    });
    MailFileName = mail.MailFileName;
    MailOrigin = mail.Origin;
    if (!mailWritten)
        return std::nullopt; // a step without its body would send an empty mail
    return line;
}

void TfrmParameters::GetVariableNames(TStrings& names) const {
    names.clear();
    if (BuilderLines)
        names = VariableNames(BuilderLines());
}

void TfrmParameters::GetConstantNames(TStrings& names) const {
    names = ReadConstantNames(Commands.ProgramFolder());
}

void TfrmParameters::FillServiceList() {
    auto& list = Combo("cboServices");
    if (!Commands.ServiceNames) {
        ::zv::FillServiceList(list);
        return;
    }
    list.Clear();
    for (const std::string& name : Commands.ServiceNames())
        list.AddItem(name);
}

void TfrmParameters::ShowCursorPosition() {
    POINT p{};
    if (!GetCursorPos(&p))
        return;
    CursorX = p.x;
    CursorY = p.y;
    const std::string text = IntToStr(CursorX) + ", " + IntToStr(CursorY);
    auto& label = Label("lblCurrentLocation");
    if (label.Text() != text)
        label.SetText(text);
}

void TfrmParameters::ipwConnsPhonebookEntry(const std::string& entry) {
    if (!entry.empty())
        Combo("cboDialups").AddItem(entry);
}

// ---- OK, Cancel, show, close, size ----

void TfrmParameters::comOKClick() {
    if (StepType < 0 || !AttachDeployable(static_cast<unsigned>(StepType)))
        return;
    std::optional<std::string> line = BuildStepLine(static_cast<unsigned>(StepType));
    if (!line)
        return; // the dialog stays open; Cancel leaves the step as it was
    ResultLine = std::move(*line);
    SetModalResult(forms::mrOk);
}

void TfrmParameters::comCancelClick() {
    ResultLine.clear();
    SetModalResult(forms::mrCancel);
}

void TfrmParameters::FormShow() {
    ResultLine.clear();
    TStrings names;
    if (Task)
        Task->GetDeployableNames(names);
    const std::string depName = cboDepName.Text();
    cboDepName.SetItems(names);
    cboDepName.SetText(depName);
    if (StepType < 0)
        return;
    const unsigned t = static_cast<unsigned>(StepType);
    if (t == 69) {
        journal_ = std::make_unique<TWinJournal>();
        if (!journal_->Initialize())
            journal_.reset();
        Journal = journal_.get();
        SetRecorderButtons(RecorderStates.start, RecorderStates.stop, RecorderStates.playback);
    }
    auto focus = [this](const char* name) {
        if (forms::TControl* c = FindControl(name))
            c->SetFocus();
    };
    auto show = [this](std::initializer_list<const char*> names, bool visible) {
        for (const char* n : names)
            FindControl(n)->SetVisible(visible);
    };
    shownPicture_.clear();
    if (const char* picture = ShownPictureOf(t)) {
        shownPicture_ = picture;
        ShowPicture(picture);
    }
    chkDeployable.SetVisible(!FileFieldOfStepType(t).empty());
    switch (t) {
    case 0:
    case 12:
    case 13:
        Label("lblStartAppDesc")
            .SetText(t == 0 ? StartAppDesc
                     : t == 12
                         ? "Select this action to have Zentrova open a document, such as a spreadsheet or database."
                         : "Select this action to have Zentrova print a document, such as a word processing file.");
        for (const char* n : ProgramOnlyControls)
            FindControl(n)->SetVisible(t == 0);
        focus("edtCommandLine");
        break;
    case 6:
    case 40:
    case 41:
    case 42:
    case 44:
    case 45:
    case 46: {
        const WindowPageText* w = WindowPageOf(t);
        SetCaption(w->title);
        Label("lblFocusTitle").SetText(w->title);
        Label("lblFocusDesc").SetText(w->description);
        focus("cboWindows");
        chkFShowOnlyOpenClick();
        break;
    }
    case 43:
        SetCaption("Focus Window Containing");
        focus("cboFindTextWindow");
        chkFindTextAllClick();
        break;
    case 20:
    case 21:
        // Only an upload picks its local file from this machine.
        Button("comFTPUpBrowse").SetVisible(t == 20);
        break;
    case 5:
        SetCaption("Wait");
        break;
    case 14:
        SetCaption("Display a message");
        break;
    case 15:
        SetCaption("Display a reminder");
        break;
    case 16:
        SetCaption("Check for mail");
        break;
    case 17:
    case 18:
    case 19:
        show({"lblDestination", "edtDestFile", "comDestBrowse", "lblIONote"}, true);
        Label("lblIOSource").SetText("&Source:");
        focus("edtSourceFile");
        break;
    case 22:
    case 23:
    case 24:
        show({"lblDestination", "edtDestFile", "comDestBrowse", "lblIONote"}, false);
        Label("lblIOSource").SetText(t == 22 ? "&Source:" : "&Directory Name:");
        focus("edtSourceFile");
        break;
    case 25:
    case 26:
    case 27:
    case 28:
    case 32:
    case 33: {
        show({"lblFTPDest", "edtFTPDest"}, t == 25 || t == 32 || t == 33);
        Group("rdoTransferType").SetVisible(t == 32 || t == 33);
        Label("lblFTPSource").SetText(t == 27 || t == 28 ? "&Directory Name:" : "&Source:");
        Button("comFTPFileIOSourceBrowse").SetVisible(t == 32);
        Button("comFTPFileIODestBrowse").SetVisible(t == 33);
        auto& source = Edit("edtFTPSource");
        auto& dest = Edit("edtFTPDest");
        const RECT s = source.Bounds();
        const RECT d = dest.Bounds();
        source.SetBounds(s.left, s.top, t == 32 ? 346 : 386, s.bottom - s.top);
        dest.SetBounds(d.left, d.top, t == 33 ? 346 : 386, d.bottom - d.top);
        focus("edtFTPSource");
        break;
    }
    case 34:
    case 35:
        Button("comDirBrowse").SetVisible(t == 35);
        focus("edtDirectory");
        break;
    case 9:
        FillWindowList(Combo("cboWaitWindow"), false);
        focus("edtHowLong");
        break;
    case 51:
        FillWindowList(Combo("cboDisappearWindows"), false);
        focus(Edit("edtDisappearWait").Enabled() ? "edtDisappearWait" : "cboDisappearWindows");
        break;
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
        for (const auto& s : ServicePages)
            Image(s.picture).SetVisible(s.type == t);
        Check("chkStopServiceFirst").SetVisible(t == 55);
        focus("cboServices");
        break;
    case 62:
    case 63:
    case 64: {
        static const char* const create[] = {"lblVarName", "edtVarName", "lblInitialValue", "edtInitialValue",
                                             "lblCreateVariableDesc"};
        static const char* const set[] = {"lblSetVarDesc", "lblSetVarName", "lblSetVarValue", "cboVarNameToSet",
                                          "edtNewValue"};
        Label("lblSetVariableTitle").SetText(t == 62 ? "Create Variable" : t == 63 ? "Set Variable" : "Send Variable");
        for (const char* n : create) {
            FindControl(n)->SetVisible(t == 62);
            FindControl(n)->SetEnabled(t == 62);
        }
        for (const char* n : set) {
            FindControl(n)->SetVisible(t == 63);
            FindControl(n)->SetEnabled(t == 63);
        }
        Label("lblSendVarDesc").SetVisible(t == 64);
        if (t == 64) {
            show({"lblSetVarName", "cboVarNameToSet"}, true);
            Combo("cboVarNameToSet").SetEnabled(true);
            Label("lblSetVarName").SetEnabled(true);
        }
        Image("imgCreateVariable").SetVisible(t == 62);
        Image("imgSetVariable").SetVisible(t == 63);
        Image("imgSendVariable").SetVisible(t == 64);
        if (t != 62) {
            TStrings names;
            GetVariableNames(names);
            auto& list = Combo("cboVarNameToSet");
            const std::string text = list.Text();
            list.SetItems(names);
            list.SetText(text);
        }
        focus(t == 62 ? "edtVarName" : "cboVarNameToSet");
        break;
    }
    case 66: {
        TStrings names;
        GetVariableNames(names);
        auto& list = Combo("cboVarNameToInput");
        const std::string text = list.Text();
        list.SetItems(names);
        list.SetText(text);
        focus("edtITVTitle");
        break;
    }
    default:
        break;
    }
    if (const char* f = FocusOf(t))
        focus(f);
}

void TfrmParameters::FormClose() {
    if (!shownPicture_.empty()) {
        Image(shownPicture_).SetVisible(false);
        shownPicture_.clear();
    }
    if (StepType == 52 && CursorTimer) {
        CursorTimer->SetEnabled(false);
        CursorTimer.reset();
    }
    if (StepType == 69) {
        Journal = nullptr;
        journal_.reset();
    }
}

void TfrmParameters::PlaceButtons() {
    const int top = chkDeployable.Checked() ? 469 : 237;
    const RECT ok = comOK.Bounds();
    const RECT cancel = comCancel.Bounds();
    comOK.SetBounds(ok.left, top, ok.right - ok.left, ok.bottom - ok.top);
    comCancel.SetBounds(cancel.left, top, cancel.right - cancel.left, cancel.bottom - cancel.top);
}

void TfrmParameters::FormResize() {
    if (resizing_)
        return;
    const int height = chkDeployable.Checked() ? UnfoldedHeight : FoldedHeight;
    const RECT r = WindowBounds();
    if (r.right - r.left == FormWidth && r.bottom - r.top == height)
        return;
    resizing_ = true;
    SetWindowBounds(r.left, r.top, FormWidth, height);
    resizing_ = false;
}

// ---- the deployable section ----

void TfrmParameters::chkDeployableClick() {
    const bool on = chkDeployable.Checked();
    const std::string field = FileField();
    forms::TEdit* file = field.empty() ? nullptr : &Edit(field);
    if (on) {
        FormResize();
        for (forms::TControl* c : std::initializer_list<forms::TControl*>{&cboDepName, &edtLocalPath, &edtRemotePath,
                                                                          &comBrowseLocal, &comBrowseRemote})
            c->SetEnabled(true);
        if (Visible())
            cboDepName.SetFocus();
        if (Task && cboDepName.Text().empty())
            cboDepName.SetText(ProposeDeployableName(*Task));
        if (file && !file->Text().empty() && edtLocalPath.Text().empty())
            edtLocalPath.SetText(file->Text());
        if (edtRemotePath.Text().empty())
            edtRemotePath.SetText(edtLocalPath.Text());
    } else {
        for (forms::TControl* c : std::initializer_list<forms::TControl*>{&cboDepName, &edtLocalPath, &edtRemotePath,
                                                                          &comBrowseLocal, &comBrowseRemote})
            c->SetEnabled(false);
        FormResize();
        if (file && file->Text().empty() && !edtLocalPath.Text().empty())
            file->SetText(edtLocalPath.Text());
    }
    PlaceButtons();
}

void TfrmParameters::cboDepNameChange() {
    if (!Task)
        return;
    if (const ZVDeployable* d = Task->FindDeployable(cboDepName.Text())) {
        edtLocalPath.SetText(d->LocalPath);
        edtRemotePath.SetText(d->RemotePath);
    }
}

void TfrmParameters::cboDepNameExit() {
    const std::string name = cboDepName.Text();
    if (!name.empty() && UpperCase(name) != name)
        cboDepName.SetText(UpperCase(name));
}

void TfrmParameters::edtLocalPathExit() {
    if (edtRemotePath.Text().empty())
        edtRemotePath.SetText(edtLocalPath.Text());
}

void TfrmParameters::comBrowseLocalClick() {
    if (BrowseButton("comBrowseLocal"))
        edtLocalPathExit();
}

void TfrmParameters::comBrowseRemoteClick() {
    BrowseButton("comBrowseRemote");
}

// ---- browse buttons ----

bool TfrmParameters::BrowseButton(const std::string& button) {
    if (StepType < 0)
        return false;
    return BrowseInto(*this, button, static_cast<unsigned>(StepType), odlBrowse, *FileDialogs,
                      Commands.DefaultScriptPath ? Commands.DefaultScriptPath() : std::string());
}

// ---- page toggles ----

void TfrmParameters::chkFShowOnlyOpenClick() {
    FillWindowList(Combo("cboWindows"), Check("chkFShowOnlyOpen").Checked());
}

void TfrmParameters::chkFindTextAllClick() {
    FillWindowList(Combo("cboFindTextWindow"), Check("chkFindTextAll").Checked());
}

void TfrmParameters::chkNewDesktopClick() {
    const bool on = Check("chkNewDesktop").Checked();
    Check("chkInteractive").SetEnabled(on);
    Check("chkLaunchExplorer").SetEnabled(on);
}

void TfrmParameters::rdoPromptTypeClick() {
    const int style = Group("rdoPromptType").ItemIndex();
    Group("rdoPromptOnOK").SetText(style >= 2 ? "On Yes: " : "On OK: ");
    Check("chkPromptFailOnCancel").SetEnabled(style == 1 || style == 3);
    Check("chkPromptFailOnNo").SetEnabled(style == 2 || style == 3);
}

void TfrmParameters::rdoPromptOnOKClick() {
    Combo("cboPromptStartTask").SetEnabled(Group("rdoPromptOnOK").ItemIndex() == 0);
}

void TfrmParameters::rdoPlaySoundClick() {
    const bool play = Radio("rdoPlaySound").Checked();
    for (const char* n : {"edtSound", "comSBrowse", "comPlay", "comStopPlay", "chkWaitForSound"})
        FindControl(n)->SetEnabled(play);
}

void TfrmParameters::rdoConnectClick() {
    if (Radio("rdoConnect").Checked())
        Combo("cboDialups").SetEnabled(true);
}

void TfrmParameters::rdgWinClick() {
    Panel("pnlOSCommands1").SetVisible(Group("rdgWin").ItemIndex() == 0);
}

void TfrmParameters::chkInsertPauseClick() {
    Edit("edtPause").SetEnabled(Check("chkInsertPause").Checked());
}

void TfrmParameters::chkWaitForCompleteClick() {
    Check("chkWaitForInput").SetEnabled(!Check("chkWaitForComplete").Checked());
}

void TfrmParameters::chkWaitForInputClick() {
    Check("chkWaitForComplete").SetEnabled(!Check("chkWaitForInput").Checked());
}

void TfrmParameters::cboIfNoWindowChange() {
    Combo("cboTaskToStart").SetVisible(Combo("cboIfNoWindow").ItemIndex() == 0);
}

void TfrmParameters::chkDisappearCheckClick() {
    const bool on = Check("chkDisappearCheck").Checked();
    Edit("edtDisappearWait").SetEnabled(on);
    Combo("cboDisappearUnits").SetEnabled(on);
}

void TfrmParameters::cboWindowStillThereClick() {
    Combo("cboDisappearTasks").SetVisible(Combo("cboWindowStillThere").ItemIndex() == 0);
}

void TfrmParameters::cboPingActionChange() {
    Combo("cboPingTaskToStart").SetVisible(Combo("cboPingAction").ItemIndex() == 0);
}

void TfrmParameters::cboNoPingActionChange() {
    Combo("cboNoPingTaskToStart").SetVisible(Combo("cboNoPingAction").ItemIndex() == 0);
}

void TfrmParameters::rdoContinueThisTaskClick() {
    Check("chkFailTask").SetEnabled(Radio("cboWaitToFinish").Checked());
}

void TfrmParameters::rdgUpdateLocationClick() {
    const bool file = Group("rdgUpdateLocation").ItemIndex() == 1;
    Edit("edtNetwork").SetEnabled(file);
    Button("comRUFile").SetEnabled(file);
}

void TfrmParameters::edtXKeyUp(WORD key) {
    if (key != VK_INSERT)
        return;
    Edit("edtX").SetText(IntToStr(CursorX));
    Edit("edtY").SetText(IntToStr(CursorY));
}

// ---- script editor, sound, help, menus ----

void TfrmParameters::comCreateClick() {
    if (Help)
        StartNewScript(*Help, Commands.ProgramFolder());
}

void TfrmParameters::comEditScriptClick() {
    if (!Help)
        return;
    auto& field = Edit("edtBASIC");
    std::string script = field.Text();
    EditScript(script, odlBrowse, *FileDialogs, *Help, Commands.ProgramFolder(),
               Commands.DefaultScriptPath ? Commands.DefaultScriptPath() : std::string(), Commands.QuoteScriptFile);
    if (script != field.Text())
        field.SetText(script);
}

void TfrmParameters::comPlayClick() {
    PlaySoundPreview(Edit("edtSound").Text(), Handle(), Commands.Sound);
}

void TfrmParameters::comStopPlayClick() {
    StopSoundPreview();
}

void TfrmParameters::comReferenceClick() {
    if (Help)
        ShowKeystrokeReference(*Help, StepType);
}

void TfrmParameters::tdf1Click() {
    if (Help)
        ShowStepHelp(*Help, StepType);
}

} // namespace zv

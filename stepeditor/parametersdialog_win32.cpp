/*
 * Implements the step-parameters dialog: one fixed form with a hidden panel for each step page,
 * built from row tables, and a foldable deployable section below the OK and Cancel buttons.
 * SetupPage asks each page family in turn to set up the page for a step type. FormShow then raises
 * that type's picture, shows the deployable checkbox when the type has a file field, and moves the
 * focus to the page's first field. Control values reach the portable core as PageValues snapshots:
 * ReadValues takes one, the core edits a copy, and WriteValues writes back only what differs. OK
 * stores ResultLine and closes with mrOk only when both AttachDeployable and BuildStepLine
 * succeed; any other close clears ResultLine.
 */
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
#include "stepeditor/mailbody.h"
#include "stepeditor/parameterpages_win32.h"
#include "stepeditor/recordmouse_win32.h"
#include "stepeditor/steptypes.h"
#include "stepeditor/stepwriter.h"
#include "taskmodel/winjournal_win32.h"

namespace zv {

using forms::TPlace;
using namespace parameterpages;

namespace {

// ---- the pages ----

TStrings SplitBar(const std::string& text) {
    // Splits a bar-separated row text into its pieces, keeping empty pieces. For example
    // "Caption|A|B" gives {"Caption","A","B"}, "a|" gives {"a",""}, and "" gives a single empty
    // piece, never an empty list.
    TStrings parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        // When no bar is left, npos as the length takes the rest of the string. Otherwise bar -
        // start is the length of the piece before the bar.
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

} // namespace

// Adds one page as a hidden panel that fills the page area, then adds each row's control on it. A
// row naming a parent is placed on that control instead, so the parent must appear in an earlier
// row, because FindControl only sees controls already added.
void parameterpages::BuildPage(forms::TForm& f, const char* panelName, std::initializer_list<Row> rows) {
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
            // Wrap rows create a word-wrapping label and Bold rows a bold one; plain Label rows
            // get neither.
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
            // Radio1 differs from Radio only in the true passed as the last argument.
            f.Add<TRadioButton>(r.name, p, r.text, r.kind == K::Radio1);
            break;
        case K::Group: {
            // The first piece of a group's text is its caption and the rest are its items. For
            // example "Window|Title|Class" gives the caption "Window" and the two items "Title"
            // and "Class", laid out in r.columns columns.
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
            // Items are set only for a non-empty text, because SplitBar on "" would add one blank
            // item to the list.
            if (*r.text)
                c.SetItems(SplitBar(r.text));
            break;
        }
        case K::Button:
            f.Add<TButton>(r.name, p, r.text);
            break;
        case K::Image:
            // Images start hidden; ShowPicture brings up the picture of the current step type.
            f.Add<TImage>(r.name, p).SetVisible(false);
            break;
        case K::Panel:
            f.Add<TPanel>(r.name, p);
            break;
        }
    }
}

namespace {

// The pictures of the pages, each drawn from a glyph of our artwork.
const std::map<std::string, int, std::less<>>& PictureGlyphs() {
    // Built once on first call and shared after that. BuildPages gives each named image a 32-pixel
    // bitmap of its glyph.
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

// Each builder adds its own hidden panel and controls. All pages exist from construction on, so
// later lookups by name always find them.
void BuildAllPages(forms::TForm& f) {
    BuildExecutePage(f);
    BuildDDEPage(f);
    BuildBASICPage(f);
    BuildSoundPage(f);
    BuildWaitPage(f);
    BuildFocusPage(f);
    BuildSystemPage(f);
    BuildKeystrokesPage(f);
    BuildConditionPage(f);
    BuildInternetPage(f);
    BuildMessagePage(f);
    BuildReminderPage(f);
    BuildCheckMailPage(f);
    BuildFileIOPage(f);
    BuildFTPUploadPage(f);
    BuildFTPFileIOPage(f);
    BuildFTPLoginPage(f);
    BuildChangeDirPage(f);
    BuildCommentPage(f);
    BuildLoopPage(f);
    BuildFindTextPage(f);
    BuildLoginPage(f);
    BuildPasswordPage(f);
    BuildPromptPage(f);
    BuildDisappearPage(f);
    BuildMousePage(f);
    BuildInstallServicePage(f);
    BuildServicesPage(f);
    BuildMAPISendPage(f);
    BuildWebsitePage(f);
    BuildCreateVariablePage(f);
    BuildRemoteUpdatePage(f);
    BuildInputToVarPage(f);
    BuildPasteKeystrokesPage(f);
    BuildStartAnotherTaskPage(f);
    BuildRecordPage(f);
    BuildPingMachinePage(f);
    BuildSMTPPage(f);
}

// ---- the texts of the set-up and the show handler ----

// Pictures that FormShow puts in front for a step type, and that the close handler hides again.
const char* ShownPictureOf(unsigned type) {
    // Only the listed types have a picture of their own. Any other type falls back to the picture
    // of its window page, if it has one; null means no picture is shown.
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
    // WindowPageOf gives null for types without a window page, so those types end up with no
    // picture.
    if (const WindowPageText* w = WindowPageOf(type))
        return w->picture;
    return nullptr;
}

// The control FormShow gives the focus to, for the types whose focus is all it sets.
const char* FocusOf(unsigned type) {
    // Null means FormShow sets no focus itself, which leaves the focus to the page family's show
    // handler or the form.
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

// Information and any value not listed both map to MB_ICONINFORMATION.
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

// The command id sent by helpKey_; the OnMessage handler matches it and opens help.
constexpr WORD kHelpCommand = 0x7F10;

} // namespace

// Default commands for a dialog run outside a builder. Window titles come from the shared
// WindowTitles function, the program folder from the running module's path, and task names and the
// default script path are empty.
ParameterCommands SystemParameterCommands() {
    ParameterCommands c;
    c.WindowTitles = WindowTitles;
    c.ServiceNames = [] { return ServiceDisplayNames(); };
    c.ProgramFolder = [] {
        char path[MAX_PATH] = {};
        // A null module handle gives the path of the running executable; ExtractFilePath then
        // keeps only its folder.
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        return ExtractFilePath(path);
    };
    c.TaskNames = [] { return TStrings{}; };
    c.DefaultScriptPath = [] { return std::string(); };
    // Wraps the file in double quotes, so C:\my scripts\a.bas becomes "C:\my scripts\a.bas".
    c.QuoteScriptFile = [](const std::string& file) { return "\"" + file + "\""; };
    return c;
}

// The deployable controls are placed at y=268 and below, which is outside the folded height. They
// only come into view when the checkbox unfolds the form.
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
    // BuildPages has to run before WireHandlers, because the handlers look up page controls by
    // name and those controls must already exist.
    BuildPages();
    BuildMenus();
    WireHandlers();

    // The checkbox stays hidden until FormShow finds that the step type has a file field.
    chkDeployable.SetVisible(false);
    for (forms::TControl* c : std::initializer_list<forms::TControl*>{&cboDepName, &edtLocalPath, &edtRemotePath,
                                                                      &comBrowseLocal, &comBrowseRemote})
        c->SetEnabled(false);
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
    // Cancel closes with mrCancel on its own, so OnCloseQuery then clears ResultLine.
    comCancel.ModalResult = forms::mrCancel;
    // Starts folded at the fixed width. PlaceButtons then puts OK and Cancel at the folded row,
    // because the checkbox is unchecked.
    SetWindowBounds(WindowBounds().left, WindowBounds().top, FormWidth, FoldedHeight);
    CenterOnScreen();
    PlaceButtons();
}

// The body runs before the base form is destroyed. The timer, key hooks, recording form and
// journal are therefore released while the window and its controls still exist.
TfrmParameters::~TfrmParameters() {
    CursorTimer.reset();
    keyHooks_.clear();
    frmRecordMouse.reset();
    Journal = nullptr;
    journal_.reset();
}

void TfrmParameters::BuildPages() {
    BuildAllPages(*this);
    // Each picture image gets its glyph as a 32-pixel bitmap. All images stay hidden until
    // ShowPicture is called.
    for (const auto& [name, glyph] : PictureGlyphs())
        Image(name).SetBitmap(forms::CreateGlyphBitmap(glyph, 32));
    // Designed states of the pages.
    Check("chkFShowOnlyOpen").SetChecked(true);
    Check("chkFindTextAll").SetChecked(true);
    Group("rdgWin").SetItemIndex(0);
    // rdoRequest starts checked but hidden, so a reader of its state sees it as selected even
    // though the user cannot change it.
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
    // The popup has a single Help item with F1 as its shortcut, and opening the popup itself calls
    // tdf1Click.
    popHelp.Add("tdf1", "Help").SetShortCut("F1");
    popHelp.OnPopup = [this] { tdf1Click(); };
    SetPopupMenu(&popHelp);
    // These callbacks read StepType and the name lists when they are called, not when they are
    // set, so the field menus follow the page currently shown.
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
    // Both the Close box and Escape reach this handler, so ResultLine is cleared on every path
    // except OK.
    OnCloseQuery = [this](bool&) {
        // Whatever ends the dialog without OK leaves no line behind.
        if (ModalResult() != forms::mrOk)
            ResultLine.clear();
    };
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
        // helpKey_ sends this command, so help opens without the popup menu.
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
    // Both sound radio buttons share one handler, so switching between play and stop always runs
    // the same update.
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
    // A radio button named cboWaitToFinish shares the handler of rdoContinueThisTask.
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
    // comInsert opens the menu bar menu; the three buttons below open the fields menu, each under
    // its own button.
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
        // The hooks are kept in keyHooks_ so they live as long as the form. The destructor clears
        // them before the edits they wrap go away.
        auto& hook = *keyHooks_.emplace_back(std::make_unique<forms::TKeyHook>(Edit(name)));
        hook.OnKeyPress = [](char& key) {
            // Setting the key to 0 drops the typed quote, so these fields cannot hold a double
            // quote.
            if (key == '"')
                key = 0;
        };
    }
    for (const char* name : {"edtX", "edtY"}) {
        auto& hook = *keyHooks_.emplace_back(std::make_unique<forms::TKeyHook>(Edit(name)));
        // Both coordinate fields pass key releases to edtXKeyUp, which handles the Insert capture
        // mentioned above.
        hook.OnKeyUp = [this](WORD key) { edtXKeyUp(key); };
    }
    // Variable names are upper case once the field is left.
    Edit("edtVarName").OnExit = [this] {
        // The text is replaced only when upper-casing changes it, so a name that is already upper
        // case does not trigger a second change.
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
    // Takes a snapshot of every control of a kind the core knows, keyed by control name. Buttons,
    // panels, images and other kinds are skipped by the continue below.
    PageValues page;
    for (const auto& control : Controls()) {
        forms::TControl* c = control.get();
        const LONG style = GetWindowLongA(c->Handle(), GWL_STYLE);
        ControlState state;
        state.Enabled = c->Enabled();
        // The WS_VISIBLE style bit is the control's own flag. A control on a hidden page still
        // reads as visible here if it was shown itself.
        state.Visible = (style & WS_VISIBLE) != 0; // its own state, whatever the page's
        if (auto* edit = dynamic_cast<forms::TEdit*>(c)) {
            state.Text = edit->Text();
        } else if (auto* combo = dynamic_cast<forms::TComboBox*>(c)) {
            state.Text = combo->Text();
            // Combo boxes report both their text and their item index, because a drop-down combo
            // can hold text that is not in its list.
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

// Writes the core's changes back to the controls. Only properties that differ from the snapshot
// taken before are set, so untouched controls get no setter calls and no change events. Names that
// match no control are skipped, and a name that is missing from before is written in full.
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
            // The index is set before the text, so when the core changes both, the text it gave is
            // what remains in the box.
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
    // The panel is remembered so the next SetupPage can hide it before showing another one.
    auto& panel = Panel(name);
    panel.SetVisible(true);
    CurrentPanel = &panel;
}

void TfrmParameters::ShowPicture(const std::string& picture) {
    auto& image = Image(picture);
    image.SetVisible(true);
    // HWND_TOP raises the image above overlapping sibling controls; the NOMOVE and NOSIZE flags
    // keep its place and size.
    SetWindowPos(image.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TfrmParameters::FillWindowList(forms::TComboBox& list, bool visibleOnly) {
    // Without a WindowTitles command the list is filled by the shared FillWindowList function
    // instead.
    if (!Commands.WindowTitles) {
        ::zv::FillWindowList(list, visibleOnly);
        return;
    }
    const HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // Replacing the items clears the edit text, so the typed text is saved first and put back
    // afterwards. The wait cursor is shown while titles are collected and restored at the end.
    const std::string text = list.Text();
    list.SetItems(Commands.WindowTitles(visibleOnly));
    list.SetText(text);
    SetCursor(old);
}

TStrings TfrmParameters::TaskNames() const {
    // A task controller takes priority. Without one the TaskNames command is used, and an empty
    // list is returned if neither exists.
    if (TaskController)
        return TaskController->GetTaskNames();
    return Commands.TaskNames ? Commands.TaskNames() : TStrings{};
}

std::string TfrmParameters::FileField() const {
    // A negative StepType means no page is set up yet, which gives an empty field name.
    return StepType < 0 ? std::string() : std::string(FileFieldOfStepType(static_cast<unsigned>(StepType)));
}

// Resets the deployable section to unchecked and empty. chkDeployableClick then disables the
// section's controls, folds the form and places the buttons.
void TfrmParameters::ClearDeployable() {
    chkDeployable.SetChecked(false);
    chkDeployable.SetVisible(false);
    cboDepName.SetText("");
    edtLocalPath.SetText("");
    edtRemotePath.SetText("");
    chkDeployableClick();
}

void TfrmParameters::ClearFields(std::initializer_list<const char*> names) {
    for (const char* n : names)
        FindControl(n)->SetText("");
}

void TfrmParameters::FillTaskList(const char* name) {
    Combo(name).SetItems(TaskNames());
}

void TfrmParameters::FocusControl(const char* name) {
    if (forms::TControl* c = FindControl(name))
        c->SetFocus();
}

void TfrmParameters::ShowControls(std::initializer_list<const char*> names, bool visible) {
    for (const char* n : names)
        FindControl(n)->SetVisible(visible);
}

void TfrmParameters::SetupPage(unsigned t) {
    // This runs while StepType still holds the previous type. The paths are cleared first, so the
    // unchecked branch of chkDeployableClick copies nothing into the old page's file field.
    ClearDeployable();
    StepType = static_cast<int>(t);
    // Hides the previous page before a family shows the new one, so at most one page panel is
    // visible at a time.
    if (CurrentPanel)
        CurrentPanel->SetVisible(false);
    CurrentPanel = nullptr;
    // The family of the step type sets its page up; a type of none shows no page.
    for (const auto setup :
         {&TfrmParameters::SetupControlPages, &TfrmParameters::SetupDialogPages, &TfrmParameters::SetupFilePages,
          &TfrmParameters::SetupKeyPages, &TfrmParameters::SetupMousePages, &TfrmParameters::SetupNetworkPages,
          &TfrmParameters::SetupOutsidePages, &TfrmParameters::SetupProgramPages, &TfrmParameters::SetupRecordingPages,
          &TfrmParameters::SetupScriptPages, &TfrmParameters::SetupServicePages, &TfrmParameters::SetupWindowPages})
        if ((this->*setup)(t))
            return;
}

void TfrmParameters::ShowMessageOf(const PageMessage& message) {
    // The caption, text and icon all come from the core's message. MB_OK is always added.
    forms::MessageBox(message.Text, message.Caption, MB_OK | IconFlag(message.Icon), Handle());
    if (!message.Focus.empty())
        if (forms::TControl* c = FindControl(message.Focus))
            c->SetFocus();
}

bool TfrmParameters::AttachDeployable(unsigned stepType) {
    // The core edits a copy of the snapshot and Task. WriteValues then applies only its changes,
    // and any message is shown before the pass or fail result is returned.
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
    // The body store is rooted at the program folder and uses Now for its time. The saver writes
    // memBody and reports its failures through ShowMessageOf.
    const TMailBodyStore store(Commands.ProgramFolder(), [] { return Now(); });
    const MailBodySaver save =
        MakeMailBodySaver(store, mail, page.Text("memBody"), [this](const PageMessage& m) { ShowMessageOf(m); });
    bool mailWritten = true;
    // The core calls this lambda only for steps that need a mail body. mailWritten therefore stays
    // true for every other step, and an empty saved name marks a failed save.
    const std::string line = ::zv::BuildStepLine(stepType, page, [&] {
        std::string name = save();
        mailWritten = !name.empty();
        return name;
    });
    // The mail file name and origin are kept even when the save fails, so the next OK starts from
    // the updated state.
    MailFileName = mail.MailFileName;
    MailOrigin = mail.Origin;
    if (!mailWritten)
        return std::nullopt; // a step without its body would send an empty mail
    return line;
}

void TfrmParameters::GetVariableNames(TStrings& names) const {
    names.clear();
    // Without a BuilderLines callback the list stays empty.
    if (BuilderLines)
        names = VariableNames(BuilderLines());
}

void TfrmParameters::GetConstantNames(TStrings& names) const {
    names = ReadConstantNames(Commands.ProgramFolder());
}

// ---- OK, Cancel, show, close, size ----

void TfrmParameters::comOKClick() {
    // With no step type, or when the deployable check fails, the click does nothing and the dialog
    // stays open.
    if (StepType < 0 || !AttachDeployable(static_cast<unsigned>(StepType)))
        return;
    std::optional<std::string> line = BuildStepLine(static_cast<unsigned>(StepType));
    if (!line)
        return; // the dialog stays open; Cancel leaves the step as it was
    ResultLine = std::move(*line);
    // ResultLine is set before the modal result, so OnCloseQuery sees mrOk and keeps it.
    SetModalResult(forms::mrOk);
}

void TfrmParameters::comCancelClick() {
    ResultLine.clear();
    SetModalResult(forms::mrCancel);
}

void TfrmParameters::FormShow() {
    // A line left over from an earlier showing never survives into this one.
    ResultLine.clear();
    TStrings names;
    if (Task)
        Task->GetDeployableNames(names);
    // Replacing the items clears the combo's text, so the deployable name already entered is saved
    // and put back.
    const std::string depName = cboDepName.Text();
    cboDepName.SetItems(names);
    cboDepName.SetText(depName);
    if (StepType < 0)
        return;
    const unsigned t = static_cast<unsigned>(StepType);
    // For type 69 the recording journal is opened before the page is shown; FormClose releases it.
    if (t == 69)
        OpenRecordingJournal();
    // The picture's name is kept so FormClose can hide exactly the image shown here.
    shownPicture_.clear();
    if (const char* picture = ShownPictureOf(t)) {
        shownPicture_ = picture;
        ShowPicture(picture);
    }
    // The deployable checkbox is only offered for step types that have a file field.
    chkDeployable.SetVisible(!FileFieldOfStepType(t).empty());
    for (const auto show :
         {&TfrmParameters::ShowControlPages, &TfrmParameters::ShowDialogPages, &TfrmParameters::ShowFilePages,
          &TfrmParameters::ShowNetworkPages, &TfrmParameters::ShowProgramPages, &TfrmParameters::ShowServicePages,
          &TfrmParameters::ShowWindowPages})
        if ((this->*show)(t))
            break;
    // The focus is set last, after the family handlers have shown or enabled their controls.
    if (const char* f = FocusOf(t))
        FocusControl(f);
}

void TfrmParameters::FormClose() {
    if (!shownPicture_.empty()) {
        // Only the picture that FormShow raised is hidden, and the name is cleared so a second
        // close does nothing.
        Image(shownPicture_).SetVisible(false);
        shownPicture_.clear();
    }
    // For type 52 the cursor timer is stopped before it is released.
    if (StepType == 52 && CursorTimer) {
        CursorTimer->SetEnabled(false);
        CursorTimer.reset();
    }
    if (StepType == 69) {
        // Journal is cleared before journal_ is reset, so both are empty once the dialog is
        // hidden.
        Journal = nullptr;
        journal_.reset();
    }
}

void TfrmParameters::PlaceButtons() {
    // The buttons sit at y=469 below the unfolded deployable section, or at y=237 when it is
    // folded. Only their top changes; the left edge and size are kept.
    const int top = chkDeployable.Checked() ? 469 : 237;
    const RECT ok = comOK.Bounds();
    const RECT cancel = comCancel.Bounds();
    comOK.SetBounds(ok.left, top, ok.right - ok.left, ok.bottom - ok.top);
    comCancel.SetBounds(cancel.left, top, cancel.right - cancel.left, cancel.bottom - cancel.top);
}

void TfrmParameters::FormResize() {
    // SetWindowBounds below raises OnResize again; resizing_ stops that nested call from running.
    if (resizing_)
        return;
    const int height = chkDeployable.Checked() ? UnfoldedHeight : FoldedHeight;
    const RECT r = WindowBounds();
    // If the window already has the target size it is left alone, which also ends any chain of
    // resize events.
    if (r.right - r.left == FormWidth && r.bottom - r.top == height)
        return;
    resizing_ = true;
    SetWindowBounds(r.left, r.top, FormWidth, height);
    resizing_ = false;
}

// ---- the deployable section ----

void TfrmParameters::chkDeployableClick() {
    // When the section is switched on, the form unfolds before the controls are enabled, and empty
    // fields are given defaults. When it is switched off, the controls are disabled before the
    // form folds, and an empty file field gets the local path back. The buttons are placed again
    // in both cases.
    const bool on = chkDeployable.Checked();
    const std::string field = FileField();
    forms::TEdit* file = field.empty() ? nullptr : &Edit(field);
    if (on) {
        FormResize();
        for (forms::TControl* c : std::initializer_list<forms::TControl*>{&cboDepName, &edtLocalPath, &edtRemotePath,
                                                                          &comBrowseLocal, &comBrowseRemote})
            c->SetEnabled(true);
        // The focus is only moved while the form is shown; during set-up the form may still be
        // hidden.
        if (Visible())
            cboDepName.SetFocus();
        if (Task && cboDepName.Text().empty())
            cboDepName.SetText(ProposeDeployableName(*Task));
        // For example, a file field holding C:\data\a.txt with both paths empty fills the local
        // path and then the remote path with C:\data\a.txt.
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
    // Only a name that matches an existing deployable fills the paths; any other name leaves them
    // as typed.
    if (const ZVDeployable* d = Task->FindDeployable(cboDepName.Text())) {
        edtLocalPath.SetText(d->LocalPath);
        edtRemotePath.SetText(d->RemotePath);
    }
}

void TfrmParameters::cboDepNameExit() {
    const std::string name = cboDepName.Text();
    // Deployable names are kept upper case. The text is only set when it actually changes.
    if (!name.empty() && UpperCase(name) != name)
        cboDepName.SetText(UpperCase(name));
}

void TfrmParameters::edtLocalPathExit() {
    // An empty remote path defaults to the local path, which is also what chkDeployableClick does.
    if (edtRemotePath.Text().empty())
        edtRemotePath.SetText(edtLocalPath.Text());
}

void TfrmParameters::comBrowseLocalClick() {
    // The remote path is only filled when the browse returned true.
    if (BrowseButton("comBrowseLocal"))
        edtLocalPathExit();
}

void TfrmParameters::comBrowseRemoteClick() {
    BrowseButton("comBrowseRemote");
}

// ---- browse buttons ----

bool TfrmParameters::BrowseButton(const std::string& button) {
    // No step type means no browse table row applies, so the button reports that nothing was
    // chosen.
    if (StepType < 0)
        return false;
    // Every browse button shares odlBrowse and FileDialogs. BrowseInto looks up the button's row
    // for the current step type, and the default script path is empty when no command supplies
    // one.
    return BrowseInto(*this, button, static_cast<unsigned>(StepType), odlBrowse, *FileDialogs,
                      Commands.DefaultScriptPath ? Commands.DefaultScriptPath() : std::string());
}

// ---- page toggles ----

// ---- script editor, sound, help, menus ----

void TfrmParameters::tdf1Click() {
    // Help is only shown when a help source is set; it opens the help for the current StepType.
    if (Help)
        ShowStepHelp(*Help, StepType);
}

} // namespace zv

/*
 * Builds and runs a six-tab preferences dialog covering task timing, display options, file
 * locations, user constants, the enterprise server logon and task list protection. The constructor
 * lays out every control, wires the handlers and loads the constants file. LoadFromPreferences
 * then fills the other pages from the preferences object, the stored logon settings, the product
 * registry key and the task list. OK runs validation first and then the save steps, keeping the
 * dialog open while validation or the constants save fails. Dial-up enumeration, file and folder
 * pickers, help and posting to the service all go through replaceable callable members.
 */
#include "settings/prefsdialog_win32.h"

#include <commctrl.h>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "forms/dialogs_win32.h"
#include "settings/constantdialog_win32.h"
#include "settings/prefstexts.h"
#include "taskmodel/password.h"
#include "taskmodel/zvmessages.h"
#include "taskmodel/mainwindows_win32.h"

namespace zv {

using forms::TPlace;
namespace txt = prefstext;

namespace {

// Sizes both the tab name and caption arrays in WithPages.
constexpr int PageCount = 6;

// The frame is a fixed-size, screen-centred dialog with no minimize or maximize box, and a 560 by
// 388 client area that the control positions below assume.
forms::TFormStyle PrefsStyle() {
    forms::TFormStyle style;
    style.className = "TfrmPrefs";
    style.caption = txt::Caption;
    style.clientWidth = 560;
    style.clientHeight = 388;
    style.borderStyle = forms::TBorderStyle::Dialog;
    style.position = forms::TFormPosition::ScreenCenter;
    style.minimizeBox = false;
    style.maximizeBox = false;
    return style;
}

// Tabs are added in index order, and the constructor relies on it: Page(0) tolerances, 1 options,
// 2 file locations, 3 constants, 4 enterprise, 5 security.
forms::TPageControl& WithPages(forms::TPageControl& pages) {
    const char* names[PageCount] = {"tbsTolerances", "tbsOptions",    "tbsFilepaths",
                                    "tbsConstants",  "tbsEnterprise", "tbsSecurity"};
    const char* captions[PageCount] = {"Tolerances", "Options",             "Folder / File Locations",
                                       "Constants",  "Zentrova Enterprise", "Security"};
    for (int i = 0; i < PageCount; ++i)
        pages.AddPage(names[i], captions[i]);
    return pages;
}

// The entry names of the phone book, through the dial-up library loaded for the call.
std::optional<TStrings> SystemDialUpEntries() {
    // The entry layout the call is made with: a size field and a name of 257 characters.
    struct EntryName {
        // Must hold sizeof(EntryName) before the call, so the library knows which entry layout the
        // buffer uses.
        DWORD dwSize;
        char szEntryName[257];
    };
    // Four bytes of size plus 257 name bytes is 261, padded to 264 for DWORD alignment; the
    // library requires this exact layout.
    static_assert(sizeof(EntryName) == 264);
    using EnumEntries = DWORD(WINAPI*)(LPCSTR, LPCSTR, void*, LPDWORD, LPDWORD);
    // A null module means the dial-up library is not present, which is reported as no list at all
    // rather than an empty one.
    const UniqueModule ras{LoadLibraryA("rasapi32")};
    if (!ras)
        return std::nullopt;
    // GetProcAddress returns a generic procedure pointer, converted here to the five-argument
    // signature declared above.
    auto enumEntries = reinterpret_cast<EnumEntries>(reinterpret_cast<void*>(GetProcAddress(ras.get(), "RasEnumEntriesA")));
    if (!enumEntries)
        return std::nullopt;
    // Ten fixed slots. Any nonzero return, including a buffer too small for the phone book, yields
    // nullopt.
    EntryName entries[10] = {};
    entries[0].dwSize = sizeof(EntryName);
    // In: the byte size of the whole buffer. Out: the library's byte count.
    DWORD bytes = sizeof(entries);
    DWORD count = 0;
    // Null for both the reserved argument and the phone book path selects the default phone book.
    if (enumEntries(nullptr, nullptr, entries, &bytes, &count) != 0)
        return std::nullopt;
    // A successful call that reports count 0 returns an empty list, which FillDialUpList treats
    // differently from nullopt.
    TStrings names;
    // Also capped at 10 so a larger reported count cannot index past the array.
    for (DWORD i = 0; i < count && i < 10; ++i)
        names.emplace_back(entries[i].szEntryName, strnlen(entries[i].szEntryName, sizeof entries[i].szEntryName));
    return names;
}

} // namespace

// The member for each slider or edit with a caption is built by a comma expression: the label is
// added and discarded, and the member binds to the control after it. Every control sits on
// pgcPreferences.Page(n) or on a group box, so the page control and both group boxes must exist
// before the controls placed on them. A TPlace without a parent places the control on the form
// itself.
TfrmPrefs::TfrmPrefs(HWND owner, std::string programFolder)
    : forms::TForm(owner, PrefsStyle()), ProgramFolder(std::move(programFolder)),
      pgcPreferences(WithPages(Add<forms::TPageControl>("pgcPreferences", TPlace{8, 8, 544, 336}))),
      tbrTaskSpeed((Add<forms::TLabel>("lblTaskSpeedCaption", TPlace{12, 10, 200, 16, &pgcPreferences.Page(0)},
                                       "&Task Speed"),
                    Add<forms::TTrackBar>("tbrTaskSpeed", TPlace{12, 28, 370, 32, &pgcPreferences.Page(0)}, 0, 2000))),
      lblTaskSpeed(Add<forms::TLabel>("lblTaskSpeed", TPlace{392, 34, 130, 16, &pgcPreferences.Page(0)}, "")),
      tbrSendkeysSpeed((Add<forms::TLabel>("lblSendkeysSpeedCaption", TPlace{12, 76, 200, 16, &pgcPreferences.Page(0)},
                                           "&Sendkeys Speed"),
                        Add<forms::TTrackBar>("tbrSendkeysSpeed", TPlace{12, 94, 370, 32, &pgcPreferences.Page(0)}, 0,
                                              3000))),
      lblSendKeysSpeed(Add<forms::TLabel>("lblSendKeysSpeed", TPlace{392, 100, 130, 16, &pgcPreferences.Page(0)}, "")),
      tbrScanTime((Add<forms::TLabel>("lblScanTimeCaption", TPlace{12, 142, 200, 16, &pgcPreferences.Page(0)},
                                      "Task Scan &Rate"),
                   Add<forms::TTrackBar>("tbrScanTime", TPlace{12, 160, 370, 32, &pgcPreferences.Page(0)}, 1, 120))),
      lblScanRate(Add<forms::TLabel>("lblScanRate", TPlace{392, 166, 130, 16, &pgcPreferences.Page(0)}, "")),
      tbrLoggingLevel((Add<forms::TLabel>("lblLoggingLevelCaption", TPlace{12, 208, 200, 16, &pgcPreferences.Page(0)},
                                          "&Logging Level"),
                       Add<forms::TTrackBar>("tbrLoggingLevel", TPlace{12, 226, 370, 32, &pgcPreferences.Page(0)}, 0,
                                             LoggingLevels - 1))),
      lblLoggingLevel(Add<forms::TLabel>("lblLoggingLevel", TPlace{392, 232, 130, 16, &pgcPreferences.Page(0)}, "")),
      chkWarnNoZentrova(Add<forms::TCheckBox>("chkWarnNoZentrova", TPlace{12, 12, 500, 20, &pgcPreferences.Page(1)},
                                              "&Prompt to run Task Service on Configuration Manager startup")),
      chkWarnOnShutdown(Add<forms::TCheckBox>("chkWarnOnShutdown", TPlace{12, 40, 500, 20, &pgcPreferences.Page(1)},
                                              "Display confirmation on &Task Service shut down")),
      chkWarnOnDelete(Add<forms::TCheckBox>("chkWarnOnDelete", TPlace{12, 68, 500, 20, &pgcPreferences.Page(1)},
                                            "&Display confirmation on delete task")),
      chkEnableDragAndDrop(Add<forms::TCheckBox>("chkEnableDragAndDrop",
                                                 TPlace{12, 96, 500, 20, &pgcPreferences.Page(1)},
                                                 "&Enable \"drag and drop\" operations in Step Builder")),
      chkShowTaskWindow(Add<forms::TCheckBox>("chkShowTaskWindow", TPlace{12, 124, 500, 20, &pgcPreferences.Page(1)},
                                              "Display indicator &window when task is running")),
      chkTrayIcon(Add<forms::TCheckBox>("chkTrayIcon", TPlace{12, 152, 500, 20, &pgcPreferences.Page(1)},
                                        "Display Zentrova tray &icon")),
      chkUseWizard(Add<forms::TCheckBox>("chkUseWizard", TPlace{12, 180, 500, 20, &pgcPreferences.Page(1)},
                                         "Enable wizard when creating &new tasks")),
      chkShowErrorsDialog(Add<forms::TCheckBox>("chkShowErrorsDialog", TPlace{12, 208, 500, 20, &pgcPreferences.Page(1)},
                                                "Display e&rrors from running tasks when Configuration Manager is open")),
      edtTaskfile((Add<forms::TLabel>("lblTaskfile", TPlace{12, 12, 300, 16, &pgcPreferences.Page(2)}, "&Task File:"),
                   Add<forms::TEdit>("edtTaskfile", TPlace{12, 30, 420, 22, &pgcPreferences.Page(2)}))),
      comBrowse(Add<forms::TButton>("comBrowse", TPlace{440, 29, 80, 24, &pgcPreferences.Page(2)}, "Browse...")),
      edtLogFilename((Add<forms::TLabel>("lblLogFilename", TPlace{12, 68, 300, 16, &pgcPreferences.Page(2)},
                                         "&Log File:"),
                      Add<forms::TEdit>("edtLogFilename", TPlace{12, 86, 420, 22, &pgcPreferences.Page(2)}))),
      comLEBrowse(Add<forms::TButton>("comLEBrowse", TPlace{440, 85, 80, 24, &pgcPreferences.Page(2)}, "Browse...")),
      edtDefaultScriptPath((Add<forms::TLabel>("lblDefaultScriptPath", TPlace{12, 124, 300, 16, &pgcPreferences.Page(2)},
                                               "Default &Script Folder:"),
                            Add<forms::TEdit>("edtDefaultScriptPath", TPlace{12, 142, 420, 22, &pgcPreferences.Page(2)}))),
      comSPBrowse(Add<forms::TButton>("comSPBrowse", TPlace{440, 141, 80, 24, &pgcPreferences.Page(2)}, "Browse...")),
      lsvConstants(Add<forms::TListView>("lsvConstants", TPlace{12, 12, 508, 234, &pgcPreferences.Page(3)},
                                         forms::TViewStyle::Report,
                                         forms::TListView::RowSelect | forms::TListView::HideSelection)),
      comAddConstant(Add<forms::TButton>("comAddConstant", TPlace{12, 256, 80, 25, &pgcPreferences.Page(3)}, "&Add")),
      comModifyConstant(
          Add<forms::TButton>("comModifyConstant", TPlace{100, 256, 80, 25, &pgcPreferences.Page(3)}, "&Modify")),
      comDeleteConstant(
          Add<forms::TButton>("comDeleteConstant", TPlace{188, 256, 80, 25, &pgcPreferences.Page(3)}, "&Delete")),
      rdoStandalone(Add<forms::TRadioButton>("rdoStandalone", TPlace{12, 10, 500, 20, &pgcPreferences.Page(4)},
                                             "This is a standalone machine", true)),
      rdoConnect(Add<forms::TRadioButton>("rdoConnect", TPlace{12, 34, 500, 20, &pgcPreferences.Page(4)},
                                          "&Connect to the following Zentrova Enterprise Server")),
      grpConnect(Add<forms::TGroupBox>("grpConnect", TPlace{12, 60, 508, 226, &pgcPreferences.Page(4)}, "")),
      lblServer(Add<forms::TLabel>("lblServer", TPlace{16, 24, 110, 16, &grpConnect}, "&Server Address:")),
      edtServer(Add<forms::TEdit>("edtServer", TPlace{130, 21, 360, 22, &grpConnect})),
      lblClientName(Add<forms::TLabel>("lblClientName", TPlace{16, 52, 110, 16, &grpConnect}, "Display Name:")),
      edtClientName(Add<forms::TEdit>("edtClientName", TPlace{130, 49, 360, 22, &grpConnect})),
      lblUsername(Add<forms::TLabel>("lblUsername", TPlace{16, 80, 110, 16, &grpConnect}, "&Username:")),
      edtUsername(Add<forms::TEdit>("edtUsername", TPlace{130, 77, 360, 22, &grpConnect})),
      lblPassword(Add<forms::TLabel>("lblPassword", TPlace{16, 108, 110, 16, &grpConnect}, "&Password:")),
      edtPassword(Add<forms::TEdit>("edtPassword", TPlace{130, 105, 360, 22, &grpConnect}, forms::TEdit::Password)),
      chkRemember(Add<forms::TCheckBox>("chkRemember", TPlace{130, 133, 360, 20, &grpConnect}, "&Remember password")),
      chkOnlyIfConnection(Add<forms::TCheckBox>("chkOnlyIfConnection", TPlace{16, 165, 470, 20, &grpConnect},
                                                "Logon only when this connection is active")),
      cboDialUps(Add<forms::TComboBox>("cboDialUps", TPlace{34, 189, 300, 200, &grpConnect})),
      grpProtection(Add<forms::TGroupBox>("grpProtection", TPlace{12, 12, 508, 150, &pgcPreferences.Page(5)},
                                          "&Task List Protection: ")),
      rdoNoPassword(Add<forms::TRadioButton>("rdoNoPassword", TPlace{16, 22, 470, 20, &grpProtection},
                                             "Do not password protect the task list", true)),
      rdoPassword(Add<forms::TRadioButton>("rdoPassword", TPlace{16, 46, 470, 20, &grpProtection},
                                           "Password protect the task list:")),
      edtTaskListPassword((Add<forms::TLabel>("lblTaskListPassword", TPlace{36, 81, 90, 16, &grpProtection},
                                              "&Password:"),
                           Add<forms::TEdit>("edtTaskListPassword", TPlace{130, 78, 220, 22, &grpProtection},
                                             forms::TEdit::Password))),
      edtConfirmPassword((Add<forms::TLabel>("lblConfirmPassword", TPlace{36, 111, 90, 16, &grpProtection},
                                             "&Confirm:"),
                          Add<forms::TEdit>("edtConfirmPassword", TPlace{130, 108, 220, 22, &grpProtection},
                                            forms::TEdit::Password))),
      comOK(Add<forms::TButton>("comOK", TPlace{396, 354, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{477, 354, 75, 25}, "Cancel")) {
    // These give OK and Cancel their default modal results; comOKClick overrides OK's so that
    // validation can keep the dialog open.
    comOK.ModalResult = forms::mrOk;
    comCancel.ModalResult = forms::mrCancel;
    // Enter activates OK and Escape activates Cancel.
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);

    // Slider steps: the arrow keys and page keys move by these.
    auto steps = [](forms::TTrackBar& bar, int line, int page, int ticks) {
        // Line size is the step for the arrow keys and page size the step for Page Up and Page
        // Down, both in lParam. Tick frequency goes in wParam.
        SendMessageA(bar.Handle(), TBM_SETLINESIZE, 0, line);
        SendMessageA(bar.Handle(), TBM_SETPAGESIZE, 0, page);
        SendMessageA(bar.Handle(), TBM_SETTICFREQ, static_cast<WPARAM>(ticks), 0);
    };
    // On the 0 to 2000 range this puts a tick every 100, 21 in all.
    steps(tbrTaskSpeed, 100, 100, 100);
    steps(tbrSendkeysSpeed, 100, 100, 100);
    // The scan rate (1 to 120) moves by 2 with the arrows, 1 with the page keys, and shows a tick
    // every 5.
    steps(tbrScanTime, 2, 1, 5);
    steps(tbrLoggingLevel, 1, 1, 1);
    // Starts at the scan range minimum until LoadFromPreferences sets the stored value.
    tbrScanTime.SetPosition(1);

    lsvConstants.AddColumn("Name", 110);
    lsvConstants.AddColumn("Value", 110);
    lsvConstants.AddColumn("Comment", 284);
    // A zero-width column holds the "1" or "0" system-defined flag for each row, out of sight.
    lsvConstants.AddColumn("SystemDefined", 0);
    // Both stay disabled until RefreshConstantButtons sees a user row selected.
    comModifyConstant.SetEnabled(false);
    comDeleteConstant.SetEnabled(false);

    rdoStandalone.SetChecked(true);
    // A single placeholder entry; FillDialUpList replaces the list once logon settings load.
    cboDialUps.SetItems({txt::SelectDialUp});
    cboDialUps.SetItemIndex(0);
    cboDialUps.SetEnabled(false);
    rdoNoPassword.SetChecked(true);
    edtTaskListPassword.SetEnabled(false);
    edtConfirmPassword.SetEnabled(false);
    // The enterprise tab stays hidden unless LoadFromPreferences runs.
    pgcPreferences.SetTabVisible(tbsEnterprise, false);
    pgcPreferences.SetActivePage(tbsTolerances);

    // The load and save steps reach the registry, the phone book, the file dialogs and the service
    // only through these members, so replacing one redirects that step.
    ClientSettings = SystemClientSettings();
    EnumDialUps = SystemDialUpEntries;
    // Returns nullopt when the dialog is cancelled. FileMustExist is off so a new task or log file
    // name can be typed.
    PickFile = [this](const std::string& filter, const std::string& defaultExt) -> std::optional<std::string> {
        forms::TOpenDialog dialog;
        dialog.Filter = filter;
        dialog.DefaultExt = defaultExt;
        dialog.FileMustExist = false;
        if (!dialog.Execute(Handle()))
            return std::nullopt;
        return dialog.FileName;
    };
    // The folder browser is parented to this dialog so it stays modal over it.
    BrowseFolder = [this](const std::string& title) { return forms::BrowseForFolder(Handle(), title); };
    // Posts nothing when the service window cannot be found. PostMessage queues the message
    // without waiting for it to be handled.
    PostToService = [](UINT msg, WPARAM wParam) {
        if (HWND service = FindServiceWindow())
            PostMessageA(service, msg, wParam, 0);
    };

    // All four sliders refresh their caption labels on every move.
    tbrScanTime.OnChange = [this] { tbrScanTimeChange(); };
    tbrTaskSpeed.OnChange = [this] { tbrTaskSpeedChange(); };
    tbrSendkeysSpeed.OnChange = [this] { tbrSendkeysSpeedChange(); };
    tbrLoggingLevel.OnChange = [this] { tbrLoggingLevelChange(); };
    comOK.OnClick = [this] { comOKClick(); };
    comAddConstant.OnClick = [this] { comAddConstantClick(); };
    comModifyConstant.OnClick = [this] { comModifyConstantClick(); };
    comDeleteConstant.OnClick = [this] { comDeleteConstantClick(); };
    // Both a click and a selection change re-check which constant buttons apply.
    lsvConstants.OnClick = [this] { RefreshConstantButtons(); };
    lsvConstants.OnSelectItem = [this] { RefreshConstantButtons(); };
    lsvConstants.OnDblClick = [this] { lsvConstantsDblClick(); };
    rdoConnect.OnClick = [this] { rdoConnectClick(); };
    rdoStandalone.OnClick = [this] { rdoStandaloneClick(); };
    chkOnlyIfConnection.OnClick = [this] { chkOnlyIfConnectionClick(); };
    // Both radios share one handler, which reads rdoPassword's state, so either click updates the
    // password edits.
    rdoPassword.OnClick = [this] { rdoPasswordClick(); };
    rdoNoPassword.OnClick = [this] { rdoPasswordClick(); };
    comBrowse.OnClick = [this] { comBrowseClick(); };
    comLEBrowse.OnClick = [this] { comLEBrowseClick(); };
    comSPBrowse.OnClick = [this] { comSPBrowseClick(); };
    pgcPreferences.OnChange = [this] { PageChanged(); };
    // Only WM_CONTEXTMENU, and only when ShowHelp is set, is marked handled with result 0.
    // Returning false leaves every other message to the normal handling.
    OnMessage = [this](UINT msg, WPARAM, LPARAM, LRESULT& result) {
        if (msg != WM_CONTEXTMENU || !ShowHelp)
            return false;
        ShowHelp("Preferences");
        result = 0;
        return true;
    };

    // Fills the four caption labels for the starting positions, since no OnChange has fired yet.
    tbrScanTimeChange();
    tbrTaskSpeedChange();
    tbrSendkeysSpeedChange();
    tbrLoggingLevelChange();
    // Loads the constants at construction, so the constants page is filled even if
    // LoadFromPreferences is never called.
    LoadConstantList();
}

// ---- loading ----

void TfrmPrefs::LoadFromPreferences(ZVPreferences* prefs) {
    // Runs on every load, so the enterprise tab shows even when prefs is null.
    pgcPreferences.SetTabVisible(tbsEnterprise, true);
    // Does not use Prefs, so it can run before the pointer is stored.
    LoadLogonSettings();
    Prefs = prefs;
    // LoadShowOptions reads through Prefs, so it must come after the assignment above.
    LoadShowOptions();
    LoadListPassword();
    // With null prefs the sliders, check boxes and paths keep their constructor defaults.
    if (!prefs)
        return;
    tbrScanTime.SetPosition(prefs->ScanTime);
    tbrTaskSpeed.SetPosition(prefs->TaskSpeed);
    tbrSendkeysSpeed.SetPosition(prefs->SendkeysSpeed);
    // The slider shows a level index that is converted from the stored threshold; comOKClick
    // applies the reverse conversion.
    tbrLoggingLevel.SetPosition(LoggingLevelOfThreshold(prefs->LogThreshold));
    chkWarnNoZentrova.SetChecked(prefs->WarnNoZentrova);
    chkWarnOnShutdown.SetChecked(prefs->WarnOnShutdown);
    chkWarnOnDelete.SetChecked(prefs->WarnOnDelete);
    chkEnableDragAndDrop.SetChecked(prefs->EnableDragAndDrop);
    chkUseWizard.SetChecked(prefs->UseWizard);
    chkShowErrorsDialog.SetChecked(prefs->ShowErrorsDialog);
    edtTaskfile.SetText(prefs->TaskFile);
    edtLogFilename.SetText(prefs->LogFile);
    edtDefaultScriptPath.SetText(prefs->DefaultScriptPath);
    // Refreshed here so the labels match the loaded positions whether or not SetPosition raises
    // OnChange.
    tbrScanTimeChange();
    tbrTaskSpeedChange();
    tbrSendkeysSpeedChange();
    tbrLoggingLevelChange();
}

void TfrmPrefs::LoadConstantList() {
    // ProgramFolder is joined with no separator added, so it must end with one: "C:\\Zv\\" gives
    // "C:\\Zv\\constants.ini".
    const std::string file = ProgramFolder + "constants.ini";
    // A missing file is created empty. If that fails the user is warned and loading goes on with
    // no file text.
    if (!FileExists(file) && !CreateEmptyFile(file))
        forms::MessageBox(txt::CreateConstantsFailed, txt::CreateConstantsFailedTitle, MB_ICONWARNING, Handle());
    // An unreadable file counts as empty text.
    const int added = constants_.AddFromFile(ReadFileBytes(file).value_or(std::string()));
    // Selects the first row only when the file added at least one row; -1 leaves nothing selected.
    ShowConstantRows(added > 0 ? 0 : -1);
}

// Rebuilds the whole list from constants_.Rows in order, so a list index is always the matching
// row index. The constant handlers rely on this when they pass SelectedIndex to constants_.
void TfrmPrefs::ShowConstantRows(int select) {
    lsvConstants.Clear();
    for (const auto& row : constants_.Rows)
        lsvConstants.AddItem(row.Name, {row.Value, row.Comment, row.SystemDefined ? "1" : "0"});
    // An out-of-range index, such as -1 or a Find miss, just shows the list with nothing selected.
    if (select >= 0 && select < lsvConstants.Count()) {
        lsvConstants.SetSelected(select, true);
        lsvConstants.SetItemFocused(select);
        lsvConstants.MakeVisible(select);
    }
    RefreshConstantButtons();
}

// Item 0 is always a prompt or a status message and never a connection name.
void TfrmPrefs::FillDialUpList() {
    TStrings items;
    std::optional<TStrings> entries;
    if (!RasAvailable) {
        items = {txt::RasNotInstalled};
    } else if (!RasEnumEntries) {
        items = {txt::NoDialUpEntries};
    } else {
        items = {txt::SelectDialUp};
        // A failed enumeration (nullopt) leaves only the prompt. A successful one appends the
        // names after it.
        if ((entries = EnumDialUps ? EnumDialUps() : std::nullopt))
            items.insert(items.end(), entries->begin(), entries->end());
        // A phone book read whole that holds no entry has nothing to choose from.
        if (entries && entries->empty())
            items = {txt::NoDialUpEntries};
    }
    // Always selects item 0, the prompt or message, before any stored choice is applied.
    cboDialUps.SetItems(items);
    cboDialUps.SetItemIndex(0);
    // Only enables chkOnlyIfConnection. The combo box is only disabled here, and rdoConnectClick
    // decides its enabled state afterwards.
    const bool listed = RasAvailable && RasEnumEntries;
    chkOnlyIfConnection.SetEnabled(listed);
    if (!listed)
        cboDialUps.SetEnabled(false);
}

void TfrmPrefs::LoadLogonSettings() {
    FillDialUpList();
    // Skips item 0, so {prompt, "Work", "Home"} gives {"Work", "Home"}. When only a message is
    // listed, entries is empty.
    const TStrings items = cboDialUps.Items();
    const TStrings entries(items.begin() + (items.empty() ? 0 : 1), items.end());
    // With no settings store, or a failed read, only the enabled states are brought in line with
    // the radio buttons.
    const auto loaded = ClientSettings ? ReadLogonSettings(*ClientSettings, entries) : std::nullopt;
    if (!loaded) {
        rdoConnectClick();
        return;
    }
    const LogonSettings& s = loaded->Settings;
    chkOnlyIfConnection.SetChecked(s.OnlyIfConnection);
    if (s.OnlyIfConnection) {
        // A stored connection name missing from the list leaves the combo box with no selection
        // (-1) instead of the prompt.
        if (loaded->DialUpFound)
            cboDialUps.SetText(s.DialUpName);
        else
            cboDialUps.SetItemIndex(-1);
        cboDialUps.SetEnabled(true);
    }
    edtUsername.SetText(s.Username);
    edtPassword.SetText(s.Password);
    edtServer.SetText(s.Server);
    chkRemember.SetChecked(s.Remember);
    if (s.Connect)
        rdoConnect.SetChecked(true);
    else
        rdoStandalone.SetChecked(true);
    // Runs after the radios are set and re-applies every enabled state on the page, including the
    // combo box enabled just above.
    rdoConnectClick();
    edtClientName.SetText(s.ClientName);
}

void TfrmPrefs::LoadShowOptions() {
    // Both default to shown. The tray icon is turned off if the product key cannot be opened.
    chkShowTaskWindow.SetChecked(true);
    chkTrayIcon.SetChecked(true);
    if (!Prefs)
        return;
    PreferenceStore& store = Prefs->Store();
    // Opened with false here and with true in SaveShowOptions.
    if (!store.OpenProductKey(false)) {
        chkTrayIcon.SetChecked(false);
        return;
    }
    // A value missing from the key leaves its check box at the default.
    if (auto shown = store.ReadInteger("ShowTaskWindow"))
        chkShowTaskWindow.SetChecked(*shown != 0);
    if (auto tray = store.ReadInteger("ShowTrayIcon"))
        chkTrayIcon.SetChecked(*tray != 0);
}

// A null TaskList is handled as an unprotected list.
void TfrmPrefs::LoadListPassword() {
    const bool protectedList = TaskList && TaskList->PasswordProtected;
    if (protectedList) {
        rdoPassword.SetChecked(true);
        const std::string password = TaskList->GetListPassword();
        // The same password goes into both boxes, so an unchanged protected list confirms on OK.
        edtTaskListPassword.SetText(password);
        edtConfirmPassword.SetText(password);
    } else {
        rdoNoPassword.SetChecked(true);
        edtTaskListPassword.SetText("");
        edtConfirmPassword.SetText("");
    }
    // Enables or disables the password edits to match the radio just set.
    rdoPasswordClick();
}

// ---- OK ----

bool TfrmPrefs::ValidatePrefs() {
    // Gathers the control state and the dial-up availability into one input; CheckPrefs decides
    // from it, relative to ProgramFolder.
    PrefsCheckInput in;
    in.LoggingLevel = tbrLoggingLevel.Position();
    in.LogFile = edtLogFilename.Text();
    in.ScriptPath = edtDefaultScriptPath.Text();
    in.Connect = rdoConnect.Checked();
    in.RasAvailable = RasAvailable;
    in.OnlyIfConnection = chkOnlyIfConnection.Checked();
    in.DialUpIndex = cboDialUps.ItemIndex();
    in.ClientName = edtClientName.Text();
    in.ProtectList = rdoPassword.Checked();
    in.ListPassword = edtTaskListPassword.Text();
    in.ConfirmPassword = edtConfirmPassword.Text();
    const PrefsCheckResult result = CheckPrefs(in, ProgramFolder);
    // CheckPrefs may return replacement texts for the log file and script path, which are written
    // back into the edits.
    if (result.LogFile)
        edtLogFilename.SetText(*result.LogFile);
    if (result.ScriptPath)
        edtDefaultScriptPath.SetText(*result.ScriptPath);
    // Each message is shown in order before any page is switched.
    for (const auto& message : result.Messages)
        forms::MessageBox(message.Text, message.Title, MB_ICONINFORMATION, Handle());
    // When both pages are requested the security page wins and the client name gets no focus.
    if (result.ShowSecurityPage) {
        pgcPreferences.SetActivePage(tbsSecurity);
    } else if (result.ShowClientName) {
        pgcPreferences.SetActivePage(tbsEnterprise);
        edtClientName.SetFocus();
    }
    return result.Ok;
}

bool TfrmPrefs::SaveConstantList() {
    // Writes only the text for user rows, replacing the file.
    if (WriteFileReplacing(ProgramFolder + "constants.ini", constants_.UserFileText()))
        return true;
    // A failed write returns false, and comOKClick then keeps the dialog open.
    forms::MessageBox(txt::SaveConstantsFailed, txt::SaveConstantsFailedTitle, MB_ICONWARNING, Handle());
    return false;
}

void TfrmPrefs::SaveLogonSettings() {
    LogonSettings s;
    s.Username = edtUsername.Text();
    s.Password = edtPassword.Text();
    s.Remember = chkRemember.Checked();
    s.Connect = rdoConnect.Checked();
    s.Server = edtServer.Text();
    s.ClientName = edtClientName.Text();
    s.OnlyIfConnection = chkOnlyIfConnection.Checked();
    s.DialUpName = cboDialUps.Text();
    // Without a settings store nothing is written.
    const bool written = ClientSettings && WriteLogonSettings(*ClientSettings, s);
    // A failed write is reported only when the password was to be remembered; otherwise the dialog
    // closes with no message.
    if (!written && s.Remember)
        forms::MessageBox(txt::LogonSaveFailed, txt::RegistryWriteTitle, MB_ICONWARNING, Handle());
}

// Fails silently: a null Prefs, an unopened key and the write results all leave no message.
void TfrmPrefs::SaveShowOptions() {
    if (!Prefs)
        return;
    PreferenceStore& store = Prefs->Store();
    if (!store.OpenProductKey(true))
        return;
    (void)store.WriteInteger("ShowTaskWindow", chkShowTaskWindow.Checked() ? 1 : 0);
    (void)store.WriteInteger("ShowTrayIcon", chkTrayIcon.Checked() ? 1 : 0);
}

// Without a task list there is nothing to save.
void TfrmPrefs::SaveListPassword() {
    if (!TaskList)
        return;
    const bool protect = rdoPassword.Checked();
    TaskFileLock lock;
    Status why;
    // The password is saved only when LockTaskFile returns 1; any other result shows the reason
    // from why and changes nothing.
    if (TaskList->LockTaskFile(1, lock, &why) != 1) {
        forms::MessageBox(txt::ListPasswordNotSaved + why.message(), txt::ListPasswordNotSavedTitle, MB_ICONWARNING,
                          Handle());
        return;
    }
    TaskList->PasswordProtected = protect;
    // Turning protection off also clears the stored password.
    TaskList->SetListPassword(protect ? edtTaskListPassword.Text() : std::string());
    const Status saved = TaskList->SaveTaskFile();
    // Unlocks whether or not the save succeeded, then reports any failure with its status message.
    TaskList->UnlockTaskFile(lock);
    if (!saved)
        forms::MessageBox(txt::ListPasswordNotSaved + saved.message(), txt::ListPasswordNotSavedTitle, MB_ICONWARNING,
                          Handle());
}

// Validation and the constants save are the only steps that stop OK. The logon, show option and
// list password saves run in turn and report their own failures without stopping the close.
void TfrmPrefs::comOKClick() {
    // The dialog stays open unless everything below runs.
    SetModalResult(forms::mrNone);
    if (!ValidatePrefs())
        return;
    if (!SaveConstantList())
        return;
    SaveLogonSettings();
    SaveShowOptions();
    SaveListPassword();
    if (Prefs) {
        ZVPreferences& p = *Prefs;
        // Every field is copied from the controls except the ones set to fixed values in the block
        // below.
        p.ShowErrorsDialog = chkShowErrorsDialog.Checked();
        p.UseWizard = chkUseWizard.Checked();
        // This dialog has no controls for these and always resets them.
        p.ShowPrompt = false;
        p.AdvanceManual = false;
        p.PromptForReminders = false;
        p.ShowTips = false;
        p.PlaySound = false;
        p.SoundToPlay = "0";
        p.ScanTime = tbrScanTime.Position();
        // Logging counts as on for any level above the leftmost, level 0.
        p.LogEvents = tbrLoggingLevel.Position() != 0;
        p.LogFile = edtLogFilename.Text();
        p.WarnNoZentrova = chkWarnNoZentrova.Checked();
        p.WarnOnShutdown = chkWarnOnShutdown.Checked();
        p.WarnOnDelete = chkWarnOnDelete.Checked();
        p.EnableDragAndDrop = chkEnableDragAndDrop.Checked();
        p.LogThreshold = ThresholdOfLoggingLevel(tbrLoggingLevel.Position());
        p.TaskSpeed = tbrTaskSpeed.Position();
        p.SendkeysSpeed = tbrSendkeysSpeed.Position();
        p.DefaultScriptPath = edtDefaultScriptPath.Text();
        // A blank task file box keeps the task file already set.
        if (!edtTaskfile.Text().empty())
            p.TaskFile = edtTaskfile.Text();
        // A failed registry save warns but does not keep the dialog open. The change flag is set
        // either way.
        if (!p.SaveToRegistry())
            forms::MessageBox(txt::PrefsSaveFailed, txt::RegistryWriteTitle, MB_ICONWARNING, Handle());
        (void)p.SetChangeFlag(cfPrefsChanged, true);
    }
    if (PostToService) {
        // The service is told to reload preferences and then to show (1) or hide (0) the tray
        // icon.
        PostToService(ZVM_PREFSCHANGED, 0);
        PostToService(ZVM_SHOWTRAYICON, chkTrayIcon.Checked() ? 1 : 0);
    }
    // The caller's scan status text is updated to match the saved scan rate.
    if (SetScanStatus)
        SetScanStatus(ScanStatusText(tbrScanTime.Position()));
    // Closes the dialog, and is reached only when validation and the constants save have both
    // passed.
    SetModalResult(forms::mrOk);
}

// ---- constants page ----

void TfrmPrefs::RefreshConstantButtons() {
    // Passes the selected index (negative when nothing is selected) straight to IsUserRow. Modify
    // and Delete are enabled only for a user row.
    const bool user = constants_.IsUserRow(lsvConstants.SelectedIndex());
    comModifyConstant.SetEnabled(user);
    comDeleteConstant.SetEnabled(user);
}

// -1 opens the editor blank and adds a new constant.
void TfrmPrefs::comAddConstantClick() { EditConstant(-1); }

// Unlike a double-click, Modify explains why it cannot act when nothing is selected.
void TfrmPrefs::comModifyConstantClick() {
    const int row = lsvConstants.SelectedIndex();
    if (row < 0)
        forms::MessageBox(txt::SelectToModify, txt::NoConstantSelected, MB_ICONINFORMATION, Handle());
    else if (!constants_.IsUserRow(row))
        forms::MessageBox(txt::CannotModify, txt::SystemConstantTitle, MB_ICONINFORMATION, Handle());
    else
        EditConstant(row);
}

void TfrmPrefs::lsvConstantsDblClick() {
    const int row = lsvConstants.SelectedIndex();
    // A double-click on empty space does nothing and shows no message.
    if (row < 0)
        return;
    if (!constants_.IsUserRow(row))
        forms::MessageBox(txt::CannotModify, txt::SystemConstantTitle, MB_ICONINFORMATION, Handle());
    else
        EditConstant(row);
}

void TfrmPrefs::comDeleteConstantClick() {
    const int row = lsvConstants.SelectedIndex();
    if (row < 0)
        forms::MessageBox(txt::SelectToDelete, txt::NoConstantSelected, MB_ICONINFORMATION, Handle());
    else if (!constants_.IsUserRow(row))
        forms::MessageBox(txt::CannotDelete, txt::SystemConstantTitle, MB_ICONINFORMATION, Handle());
    else if (constants_.Delete(row))
        ShowConstantRows(-1);
    // Runs in every case, so the buttons follow the selection after a delete or a refusal.
    RefreshConstantButtons();
}

void TfrmPrefs::EditConstant(int row) {
    // Modal editor owned by this dialog. Its fields are filled before it is shown.
    TfrmConstant dialog(Handle());
    if (constants_.IsUserRow(row)) {
        const ConstantRow& r = constants_.Rows[static_cast<size_t>(row)];
        // The name shows in upper case and cannot be edited, so modifying a constant never renames
        // it.
        dialog.edtConstantName.SetText(UpperCase(r.Name));
        dialog.edtConstantValue.SetText(r.Value);
        dialog.edtConstantComment.SetText(r.Comment);
        dialog.edtConstantName.SetEnabled(false);
    } else {
        // Any row that is not a user row is treated as a new constant.
        row = -1;
    }
    // Cancelling the editor changes nothing.
    if (dialog.ShowModal() != forms::mrOk)
        return;
    // The name is cleaned before Apply, which gets -1 to add or the row index to modify.
    const std::string name = CleanConstantName(dialog.edtConstantName.Text());
    switch (constants_.Apply(row, name, dialog.edtConstantValue.Text(), dialog.edtConstantComment.Text())) {
    case TConstantTable::EditResult::AlreadyExists:
        // The table is unchanged and the list keeps its current selection.
        forms::MessageBox(txt::ConstantExists, txt::ConstantExistsTitle, MB_ICONINFORMATION, Handle());
        break;
    case TConstantTable::EditResult::Added:
        // Selects the last row, where the added constant is shown.
        ShowConstantRows(static_cast<int>(constants_.Rows.size()) - 1);
        break;
    case TConstantTable::EditResult::Modified:
        // Finds the modified row by its upper-case name. A miss leaves no selection.
        ShowConstantRows(constants_.Find(UpperCase(name)));
        break;
    }
}

// ---- enterprise and security pages ----

void TfrmPrefs::rdoConnectClick() {
    // Re-reads the radio instead of assuming a click, so load code and page changes can call it to
    // sync the page.
    const bool connect = rdoConnect.Checked();
    // Keeps the pair exclusive when rdoConnect is set from code.
    if (connect)
        rdoStandalone.SetChecked(false);
    for (forms::TControl* c : std::initializer_list<forms::TControl*>{&edtServer, &lblServer, &edtClientName,
                                                                      &lblClientName, &edtUsername, &lblUsername,
                                                                      &edtPassword, &lblPassword, &chkRemember})
        c->SetEnabled(connect);
    // The dial-up controls also need the dial-up library, and the combo box also needs the
    // only-if-connected box checked.
    chkOnlyIfConnection.SetEnabled(connect && RasAvailable);
    cboDialUps.SetEnabled(connect && RasAvailable && chkOnlyIfConnection.Checked());
    // Focus moves only while the enterprise tab is showing and the dialog is visible, so the calls
    // during loading move no focus.
    if (connect && pgcPreferences.ActivePage() == tbsEnterprise && Visible())
        edtServer.SetFocus();
}

void TfrmPrefs::rdoStandaloneClick() {
    // Unchecking rdoConnect and re-running its handler disables the server logon controls.
    if (rdoStandalone.Checked()) {
        rdoConnect.SetChecked(false);
        rdoConnectClick();
    }
}

// Enables the combo box from the check box alone.
void TfrmPrefs::chkOnlyIfConnectionClick() { cboDialUps.SetEnabled(chkOnlyIfConnection.Checked()); }

// Both password edits follow rdoPassword, whichever radio was clicked.
void TfrmPrefs::rdoPasswordClick() {
    const bool protect = rdoPassword.Checked();
    edtTaskListPassword.SetEnabled(protect);
    edtConfirmPassword.SetEnabled(protect);
}

void TfrmPrefs::PageChanged() {
    // Entering the constants or enterprise tab re-applies its enabled states.
    switch (pgcPreferences.ActivePage()) {
    case tbsConstants:
        RefreshConstantButtons();
        break;
    case tbsEnterprise:
        rdoConnectClick();
        break;
    default:
        break;
    }
}

// ---- file page and sliders ----

void TfrmPrefs::comBrowseClick() {
    // "zvd" is added when the typed name has no extension. Cancelling leaves the box unchanged.
    if (auto file = PickFile(txt::TaskFileFilter, "zvd"))
        edtTaskfile.SetText(*file);
}

void TfrmPrefs::comLEBrowseClick() {
    // "log" is added to a name typed without an extension.
    if (auto file = PickFile(txt::LogFileFilter, "log"))
        edtLogFilename.SetText(*file);
}

void TfrmPrefs::comSPBrowseClick() {
    // A cancelled folder browse leaves the path unchanged.
    if (auto folder = BrowseFolder(txt::ScriptFolderTitle))
        edtDefaultScriptPath.SetText(*folder);
}

// Each caption is formatted from the slider's current position by its helper. These run from
// OnChange and again after each load.
void TfrmPrefs::tbrScanTimeChange() { lblScanRate.SetText(ScanRateCaption(tbrScanTime.Position())); }
void TfrmPrefs::tbrTaskSpeedChange() { lblTaskSpeed.SetText(DelayCaption(tbrTaskSpeed.Position())); }
void TfrmPrefs::tbrSendkeysSpeedChange() { lblSendKeysSpeed.SetText(DelayCaption(tbrSendkeysSpeed.Position())); }
void TfrmPrefs::tbrLoggingLevelChange() { lblLoggingLevel.SetText(LoggingLevelCaption(tbrLoggingLevel.Position())); }

} // namespace zv

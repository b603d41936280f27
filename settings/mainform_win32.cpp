/*
 * Implements the configuration manager's main window: a toolbar, a virtual task list whose rows
 * VirtualTaskRows holds and TaskListView presents, the menus, a status bar and the connection
 * indicators. The constructor builds the controls and menus, fills the environment's empty parts
 * with system defaults and calls FormCreate, which loads the preferences and the task file and
 * fills the list; only a FormCreate that reaches its end sets started_, which starts the DDE
 * server and lets RunSettings show the window. Commands act on the selected rows through
 * TaskController and the service link. Service, DDE and update-reader messages arrive through
 * OnMessage; closing writes layout and state back to the preferences.
 */
#include "settings/mainform_win32.h"
#include "taskmodel/logonrecords.h"

#include "settings/addtaskwizard_win32.h"

#include "settings/propertiesdialog_win32.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/atomtext_win32.h"
#include "base/systemtime_win32.h"
#include "base/fileio.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "base/textconv.h"
#include "forms/application_win32.h"
#include "forms/artwork_win32.h"
#include "forms/dialogs_win32.h"
#include "forms/keyboardreturn_win32.h"
#include "settings/chooser_win32.h"
#include "settings/reportprinter_win32.h"
#include "settings/servicelinkrules.h"
#include "settings/shortcut_win32.h"
#include "settings/taskerror_win32.h"
#include "base/usersecurity_win32.h"
#include "settings/servicelink_win32.h"
#include "settings/settingsmacros.h"
#include "settings/settingstexts.h"
#include "taskmodel/messages.h"
#include "taskmodel/passwordprompt_win32.h"
#include "taskmodel/zvmessages.h"

namespace zv {

// Points to the one main window while it lives; the destructor clears it only if it still points
// there.
TfrmSettings* frmSettings = nullptr;

using forms::TPlace;

namespace {

// The toolbar's width; the product picture panel starts at this x and takes the rest of the band.
constexpr int ToolbarLeftWidth = 400;
// Posted by the DDE server when a macro waits.
constexpr UINT DdeMacroArrived = WM_APP + 0x31;
// Posted by the update reader thread once its result is stored, so FinishUpdateRead runs on the
// window's thread.
constexpr UINT UpdateReadDone = WM_APP + 0x32;

// A client area of 651 by 322, the size the constructor's control places are laid out for.
forms::TFormStyle MainStyle() {
    forms::TFormStyle style;
    style.className = SettingsWindowClass;
    style.caption = SettingsWindowCaption;
    style.clientWidth = 651;
    style.clientHeight = 322;
    return style;
}

// The task list takes Enter itself (it opens the selected task's properties): without this the
// window's dialog keys would turn it into a press of a default button the window does not have.
// Put in front of the list's own procedure by hand, not through comctl32's subclassing, which
// keeps its chain in a window property: Wine asks its server for that property at every message
// the list gets (about 0.15 ms, and far more while a thousand runs start and keep the server
// busy), and Settings sends the list dozens of messages at every pass of run starts.
std::vector<std::pair<HWND, WNDPROC>> g_taskListProcs; // each list's own procedure

// Finds the list's own procedure by handle; a window missing from the table goes to
// DefWindowProcW. Every message goes to the own procedure first, and only the WM_GETDLGCODE answer
// for an Enter key-down is widened with DLGC_WANTALLKEYS.
LRESULT CALLBACK TaskListKeysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto own = std::find_if(g_taskListProcs.begin(), g_taskListProcs.end(),
                                  [hwnd](const auto& list) { return list.first == hwnd; });
    if (own == g_taskListProcs.end())
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    const WNDPROC proc = own->second;
    // The own procedure is put back and the entry erased before WM_NCDESTROY is passed on; proc
    // was copied out first, so the erase does not affect the call below.
    if (msg == WM_NCDESTROY) { // the window goes: its own procedure again, as it was
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
        g_taskListProcs.erase(own);
    }
    const LRESULT result = CallWindowProcW(proc, hwnd, msg, wParam, lParam);
    // lParam of WM_GETDLGCODE is the message being checked, or 0 when there is none.
    if (msg == WM_GETDLGCODE && lParam) {
        const auto* keyMsg = reinterpret_cast<const MSG*>(lParam);
        if (keyMsg->message == WM_KEYDOWN && keyMsg->wParam == VK_RETURN)
            return result | DLGC_WANTALLKEYS;
    }
    return result;
}

// A second call on the same list gets our own procedure back and adds no entry, so the table never
// makes the list call itself.
void TakeTaskListKeys(HWND list) {
    const auto proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TaskListKeysProc)));
    if (proc && proc != &TaskListKeysProc)
        g_taskListProcs.emplace_back(list, proc);
}

// Undoes TakeTaskListKeys from the destructor; a list whose window is already gone was removed at
// its WM_NCDESTROY.
void ReleaseTaskListKeys(HWND list) {
    const auto own = std::find_if(g_taskListProcs.begin(), g_taskListProcs.end(),
                                  [list](const auto& entry) { return entry.first == list; });
    if (own == g_taskListProcs.end())
        return;
    // Only where nobody put a procedure of its own in front of ours since.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(list, GWLP_WNDPROC)) == &TaskListKeysProc) {
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own->second));
        g_taskListProcs.erase(own);
    }
}

// Maps PromptIcon to a message-box icon; any other value gives no icon.
UINT IconFlags(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return MB_ICONINFORMATION;
    case PromptIcon::Exclamation:
        return MB_ICONEXCLAMATION;
    case PromptIcon::Stop:
        return MB_ICONSTOP;
    case PromptIcon::Question:
        return MB_ICONQUESTION;
    }
    return 0;
}

// Formats the time, or the short date, in the user's locale into an 80-character buffer; an empty
// string when the API fails.
std::string LocaleText(TDateTime value, bool time) {
    const SYSTEMTIME st = ToSystemTime(value);
    char buffer[80] = {};
    const int n = time ? GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, sizeof buffer)
                       : GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer) : std::string();
}

// The virtual task list view: the rows live in the program (VirtualTaskRows); the view keeps
// their count, selection and focus and asks for the texts of the rows it draws.
class TaskListView : public VirtualListView {
public:
    explicit TaskListView(forms::TListView& view) : view_(view) {}
    int Count() const override { return view_.Count(); }
    void SetCount(int count) override { view_.SetVirtualCount(count); }
    void Redraw(int first, int last) override { view_.RedrawItems(first, last); }
    // FALSE: the page is repainted without first erasing its background.
    void RedrawPage() override { InvalidateRect(view_.Handle(), nullptr, FALSE); }
    // The icon views find each row's place anew for each row they are told of (under Wine 0.5-2 ms
    // a row at 100,000 rows while many runs start): past a few rows apart, one repaint of the
    // page (10-50 ms) costs less. The details view leaves out the rows off its page at once.
    size_t MostRedrawsApart() const override {
        const forms::TViewStyle style = view_.ViewStyle();
        return style == forms::TViewStyle::Icon || style == forms::TViewStyle::SmallIcon ? 8 : SIZE_MAX;
    }
    std::pair<int, int> RowsOnPage() const override { return view_.ItemsOnPage(); }
    std::vector<int> SelectedIndices() const override { return view_.SelectedIndices(); }
    void SetSelected(int index, bool selected) override { view_.SetSelected(index, selected); }
    int Focused() const override { return view_.ItemFocused(); }
    void SetFocused(int index) override { view_.SetItemFocused(index); }

private:
    forms::TListView& view_;
};

// Help and outside programs through the shell.
class ShellHelpLink : public IHelpLink {
public:
    explicit ShellHelpLink(std::string folder) : folder_(std::move(folder)) {}
    // Opens the one help file in the program folder whatever topic is asked; false when the file
    // is missing or the shell fails.
    bool ShowHelpTopic(const std::string&) override {
        const std::string file = folder_ + text::HelpFile;
        if (!FileExists(file))
            return false;
        // ShellExecuteA reports success with a value above 32.
        return reinterpret_cast<INT_PTR>(
                   ShellExecuteA(nullptr, "open", file.c_str(), nullptr, folder_.c_str(), SW_SHOWNORMAL)) > 32;
    }
    void OpenWebPage(const std::string& address) override {
        ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    // Empty arguments are passed as null; the program starts in the program folder.
    bool StartProgram(const std::string& program, const std::string& arguments) override {
        return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", program.c_str(),
                                                       arguments.empty() ? nullptr : arguments.c_str(), folder_.c_str(),
                                                       SW_SHOWNORMAL)) > 32;
    }

private:
    std::string folder_;
};

// A flag of the saved enterprise log-on settings; absent or unreadable counts as off.
bool ClientFlag(const char* name) {
    // Read from HKEY_CURRENT_USER under regpath::Client. A boolean value wins; otherwise a string
    // counts as on unless it is empty or "0", so "1" or "yes" are on.
    TRegistry client(HKEY_CURRENT_USER, KEY_READ);
    if (!client.OpenKeyReadOnly(regpath::Client))
        return false;
    if (auto value = client.ReadBool(name))
        return *value;
    auto text = client.ReadString(name);
    return text && !text->empty() && *text != "0";
}
// The running executable's folder as ExtractFilePath gives it; file names are appended straight to
// it elsewhere here.
std::string ProgramFolderOfProcess() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return ExtractFilePath(path);
}

} // namespace

TfrmSettings::TfrmSettings(SettingsEnvironment environment)
    : forms::TForm(nullptr, MainStyle()), tlbMain(Add<forms::TToolBar>("tlbMain", TPlace{0, 0, ToolbarLeftWidth, 48})),
      pnlImage(Add<forms::TPanel>("pnlImage", TPlace{ToolbarLeftWidth, 0, 241, 48})),
      imgZentrova4(Add<forms::TImage>("imgZentrova4", TPlace{0, 0, 48, 48, &pnlImage})),
      lblZentrova4(Add<forms::TImage>("lblZentrova4", TPlace{0, 0, 24, 24, &pnlImage})),
      lstProcesses(Add<forms::TListView>("lstProcesses", TPlace{0, 48, 651, 252}, forms::TViewStyle::Report,
                                         forms::TListView::MultiSelect | forms::TListView::EditLabels |
                                             forms::TListView::RowSelect | forms::TListView::OwnerData)),
      pnlBottom(Add<forms::TPanel>("pnlBottom", TPlace{0, 300, 651, 22})),
      stbStatusBar(Add<forms::TStatusBar>("stbStatusBar", &pnlBottom)),
      imgConnectStatus(Add<forms::TImage>("imgConnectStatus", TPlace{630, 3, 17, 17, &pnlBottom})),
      imgActiveStatus(Add<forms::TImage>("imgActiveStatus", TPlace{610, 3, 17, 17, &pnlBottom})),
      env_(std::move(environment)) {
    // Set before anything else, so code reached from the constructor already finds the window
    // through frmSettings.
    frmSettings = this;
    // Only the parts the caller left empty are filled with the system's own.
    if (env_.ProgramFolder.empty())
        env_.ProgramFolder = ProgramFolderOfProcess();
    if (!env_.Printer)
        env_.Printer = std::make_shared<TReportPrinter>();
    if (!env_.Store)
        env_.Store = SystemPreferenceStore();
    if (!env_.Service)
        env_.Service = std::make_shared<SettingsServiceLink>(env_.ProgramFolder);
    if (!env_.Help)
        env_.Help = std::make_shared<ShellHelpLink>(env_.ProgramFolder);
    if (env_.CommandLine.empty())
        env_.CommandLine = GetCommandLineA();
    SetMinSize(510, 200);
    imgConnectStatus.SetVisible(false);
    imgActiveStatus.SetVisible(false);
    // Three panels: 130 for the scan time, up to 405 for messages and hints, and the rest; -1
    // stretches the last to the edge.
    stbStatusBar.SetPanels({130, 405, -1});
    stbStatusBar.SetPanelText(0, "ScanTime");
    stbStatusBar.SetPanelText(1, "Welcome to Zentrova 4");
    // A double-click on the status bar does what the Real Time Status item does, opening or
    // closing that window.
    stbStatusBar.OnDblClick = [this] { Item("itmRecentMessages").Click(); };
    imgZentrova4.SetBitmap(forms::CreatePictureBitmap(forms::TPicture::Product, 48));
    lblZentrova4.SetBitmap(forms::CreatePictureBitmap(forms::TPicture::ProductSmall, 24));
    lblZentrova4.SetVisible(false);

    // Seventeen glyphs in each size; rows_->Image picks among them.
    forms::AddGlyphs(imlSmallIcons, 17);
    forms::AddGlyphs(imlLargeIcons, 17);
    lstProcesses.SetSmallImages(&imlSmallIcons);
    lstProcesses.SetLargeImages(&imlLargeIcons);
    const struct {
        const char* caption;
        int width;
    } columns[] = {{"Task Name", 165}, {"Hotkey", 80},     {"Next Time", 80},
                   {"Next Date", 70},  {"Frequency", 100}, {"Status", 60}};
    for (const auto& c : columns)
        lstProcesses.AddColumn(c.caption, c.width);
    // Full-row select and double buffering are added to the list's existing extended styles;
    // LVS_SHOWSELALWAYS keeps the selection drawn while the list lacks the focus.
    LONG exStyle = static_cast<LONG>(ListView_GetExtendedListViewStyle(lstProcesses.Handle()));
    ListView_SetExtendedListViewStyle(lstProcesses.Handle(), exStyle | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    LONG style = GetWindowLongA(lstProcesses.Handle(), GWL_STYLE);
    SetWindowLongA(lstProcesses.Handle(), GWL_STYLE, style | LVS_SHOWSELALWAYS);

    // Built before any call to Item, which throws for a name the menus do not have.
    BuildToolbar();
    BuildMenus();

    // rows_ reads the sort order through the callback each time it sorts, so later changes of
    // SortColumn and SortDirection take effect on the next Sort.
    rowsView_ = std::make_unique<TaskListView>(lstProcesses);
    rows_ = std::make_unique<VirtualTaskRows>(
        *rowsView_, [this] { return VirtualTaskRows::SortOrder{SortColumn, SortDirection}; }, CompareText, SortKey);
    rows_->OnSelectionChanged = [this] { lstProcessesClick(); };
    // The list is owner-data: it keeps no texts and asks rows_ for each cell it draws.
    lstProcesses.OnItemText = [this](int index, int column) { return rows_->Text(index, column); };
    lstProcesses.OnItemImage = [this](int index) { return rows_->Image(index); };
    lstProcesses.OnClick = [this] { lstProcessesClick(); };
    lstProcesses.OnSelectItem = [this] { lstProcessesClick(); };
    lstProcesses.OnDblClick = [this] {
        if (!lstProcesses.SelectedIndices().empty())
            ShowProperties(false);
    };
    // Installed once the list's handle exists; the destructor releases it.
    TakeTaskListKeys(lstProcesses.Handle());
    lstProcesses.OnKeyDown = [this](WORD key) {
        // The GetActiveWindow check keeps Enter from opening properties while another window of
        // the program is active.
        if (key == VK_RETURN && GetActiveWindow() == Handle() && lstProcesses.SelectedIndex() >= 0)
            ShowProperties(false);
    };
    lstProcesses.OnColumnClick = [this](int column) { lstProcessesColumnClick(column); };
    // accept tells the list whether to keep the typed caption; rows_ learns the new caption only
    // when the controller renamed the task.
    lstProcesses.OnEdited = [this](int index, std::string& newText, bool& accept) {
        const TaskRef old = rows_->Task(index);
        const std::string oldName = old.Name;
        accept = TaskController->RenameTask(old, newText);
        if (accept) {
            rows_->CaptionEdited(index, newText);
        } else if (TaskController->LastRename == EditResult::Busy ||
                   TaskController->LastRename == EditResult::NotSaved) {
            // The file could not take the name now: the edit opens again with what was typed.
            forms::Application().Queue([this, oldName, typed = newText] {
                // Found again by the old name, as the rows may have moved before the queued call
                // runs; nothing happens when the task is gone.
                const int row = lstProcesses.FindCaption(oldName);
                if (row < 0)
                    return;
                lstProcesses.SetFocus();
                if (HWND edit = ListView_EditLabel(lstProcesses.Handle(), row))
                    SetWindowTextA(edit, typed.c_str());
            });
        }
    };
    // Right-clicks on the list open this menu; popTaskListPopup sets its items first.
    SetPopupMenu(&popTaskList);
    popTaskList.OnPopup = [this] { popTaskListPopup(); };

    OnShow = [this] { FormShow(); };
    OnActivate = [this] { FormActivate(); };
    OnResize = [this] { FormResize(); };
    OnClose = [this](forms::TCloseAction&) { FormClose(); };
    // Hints of menu items and controls go through ShowHint to the message panel.
    forms::Application().OnHint = [this](const std::string& hint) { ShowHint(hint); };
    // The toolbar's band: the toolbar, the product picture beside it (with the empty part of its
    // panel) and the window's own strip between them and the edge.
    const auto onToolbarArea = [this](HWND window, LPARAM point) {
        if (!InClientArea(point))
            return false;
        for (HWND area : {tlbMain.Handle(), pnlImage.Handle()})
            if (window && (window == area || IsChild(area, window)))
                return true;
        POINT at{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
        // For the main window itself a keyboard menu (-1, -1) or a hidden toolbar never counts; a
        // click at client y 30 under the 48-high toolbar does.
        if (window != Handle() || !tlbMain.Visible() || (at.x == -1 && at.y == -1))
            return false;
        ScreenToClient(Handle(), &at);
        return at.y < tlbMain.Bounds().bottom;
    };
    OnMessage = [this, onToolbarArea](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (msg == WM_CONTEXTMENU && onToolbarArea(reinterpret_cast<HWND>(wParam), lParam)) {
            // The toolbar and the product picture beside it have the toolbar's own menu.
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Opened from the keyboard, the menu appears under the toolbar's left edge.
            if (at.x == -1 && at.y == -1) {
                const RECT r = tlbMain.Bounds();
                at = {r.left, r.bottom};
                ClientToScreen(Handle(), &at);
            }
            popToolbar.Popup(at.x, at.y, Handle());
            result = 0;
            return true;
        }
        // Messages of the service link are answered by ServiceMessageToWindow and go no further.
        if (IsSettingsLinkMessage(msg)) {
            result = ServiceMessageToWindow(msg, wParam, lParam);
            return true;
        }
        if (msg == UpdateReadDone) {
            FinishUpdateRead();
            result = 0;
            return true;
        }
        // Any other message goes on to the window's normal handling.
        if (msg != DdeMacroArrived)
            return false;
        TStrings lines;
        // Several macros may be queued before this message arrives; all are run, in order.
        while (System.TakeMacro(lines))
            SystemExecuteMacro(lines);
        result = 0;
        return true;
    };
    // FormCreate may end the program and return early; started_ then stays false and the DDE
    // server is not started.
    FormCreate();
    if (started_)
        (void)System.Start("Settings", "System", Handle(), DdeMacroArrived);
}

// The threads are joined first, so the update reader is done with the service link and the list
// freer with its list before anything is torn down.
TfrmSettings::~TfrmSettings() {
    if (updateReader_.joinable())
        updateReader_.join();
    if (readListFreer_.joinable())
        readListFreer_.join();
    // Preferences are saved only after a FormCreate that ran to its end.
    if (started_)
        FormDestroy();
    DestroyConnectionWindows();
    ReleaseTaskListKeys(lstProcesses.Handle());
    // The hook and hint handler capture this, so they are removed before the window goes.
    forms::Application().SetMessageHook({});
    forms::Application().OnHint = {};
    if (frmSettings == this)
        frmSettings = nullptr;
}

// Searches the main menu, then the list's pop-up, then the toolbar's; an unknown name throws
// std::logic_error, so every name passed must exist in one of them.
forms::TMenuItem& TfrmSettings::Item(const std::string& name) {
    forms::TMenuItem* item = mnuMain.Find(name);
    if (!item)
        item = popTaskList.Find(name);
    if (!item)
        item = popToolbar.Find(name);
    if (!item)
        throw std::logic_error("no menu item " + name);
    return *item;
}

// Nine glyphs in three states each; the image numbers given to AddButton index these lists.
void TfrmSettings::BuildToolbar() {
    forms::AddGlyphs(imlTaskCold, 9, forms::TArtState::Cold);
    forms::AddGlyphs(imlTaskHot, 9, forms::TArtState::Hot);
    forms::AddGlyphs(imlDisabledTask, 9, forms::TArtState::Disabled);
    tlbMain.SetImages(&imlTaskCold, &imlTaskHot, &imlDisabledTask);
    tlbMain.SetButtonSize(54, 46);
    tlbMain.AddButton(
        "comNew", "New", 0, [this] { NewTask(); }, "Create a New Task");
    tlbMain.AddButton(
        "comLaunch", "Run", 2, [this] { RunOrStopSelectedTasks(); }, "Run Selected Task");
    tlbMain.AddButton(
        "comProperties", "Properties", 1, [this] { ShowProperties(true); }, "Task's Properties");
    tlbMain.AddButton(
        "comDelete", "Delete", 3, [this] { DeleteCommand(); }, "Delete Selected Task");
    tlbMain.AddButton(
        "comDeploy", "Deploy", 5, [this] { comDeployClick(); }, "Deploy This Task To Remote Zentrova");
    tlbMain.AddButton(
        "comToggle", "Pause", 7, [this] { comToggleClick(); }, "Stop All Automated Processing");
    tlbMain.AddButton(
        "comViewLog", "View Log", 6, [this] { mnuViewLogClick(); }, "View Event Log");
}

// Items are reached later only by these names through Item. Several are created hidden and shown
// by mnuFileClick, popTaskListPopup, Tools1Click or FormShow.
void TfrmSettings::BuildMenus() {
    using forms::TMenuItem;
    TMenuItem& file = mnuMain.Add("mnuFile", "&File", [this] { mnuFileClick(); });
    TMenuItem& fileNew = file.Add("itmFileNew", "&New");
    fileNew
        .Add("mnuNewTask", "&Task...",
             [this] {
                 // Insert typed while a name is being edited belongs to the edit.
                 if (GetActiveWindow() == Handle() && !Editing())
                     NewTask();
             })
        .SetShortCut("Ins");
    fileNew.Add("mnuNewScript", "Zentrova BASIC &Script...", [this] { StartScriptEditor(true); });
    file.Add("Open1", "&Open...").SetVisible(false);
    TMenuItem& print = file.Add("itmPrint", "&Print");
    print.Add("intPrintTaskList", "Task &List", [this] { intPrintTaskListClick(); });
    print.Add("itmPrintProperties", "&Properties", [this] { itmPrintPropertiesClick(); });
    print.Add("itmPrintSteps", "&Steps", [this] { itmPrintStepsClick(); });
    file.Add("N1", "-");
    file.Add("itmRename", "Re&name...", [this] { RenameCommand(); });
    file.Add("mnuDeleteTask", "&Delete...", [this] { DeleteCommand(); }).SetShortCut("Del");
    file.Add("mnuLaunch", "&Run Task", [this] { RunOrStopSelectedTasks(); }).SetShortCut("Ctrl+F5");
    file.Add("mnuEndTask", "&End Task", [this] { mnuEndTaskClick(); }).SetVisible(false);
    file.Add("mnuClone", "&Copy Task", [this] { CloneCommand(); }).SetShortCut("Ctrl+C");
    file.Add("mnuStatus", "E&nable/Disable Task", [this] { ToggleSelectedTasks(); });
    TMenuItem& shortcut = file.Add("itmCreateShortcut", "Create S&hortcut");
    shortcut.Add("itmOnDesktop", "On &Desktop", [this] { CreateTaskShortcut(0); });
    shortcut.Add("OnStartMenu1", "On &Start Menu", [this] { CreateTaskShortcut(11); });
    shortcut.Add("itmInStartup", "In Start&up Group", [this] { CreateTaskShortcut(7); });
    shortcut.Add("itmInPersonal", "In &My Documents", [this] { CreateTaskShortcut(5); });
    TMenuItem& importExport = file.Add("itmImportExport", "&Import / Export");
    importExport.Add("itmImportTask", "&Import Task...", [this] { ImportTaskWithDialog(); });
    importExport.Add("itmExportTask", "&Export Task", [this] {
        if (const auto ref = SelectedTask())
            ExportSelectedTask(*ref);
    });
    file.Add("N2", "-");
    file.Add("mnuTaskProperties", "&Properties...", [this] {
        if (!lstProcesses.SelectedIndices().empty())
            ShowProperties(false);
    });
    // Hidden until mnuFileClick shows it; its caption decides between log-on and log-off.
    file.Add("itmLogon", "&Logon...", [this] { itmLogonClick(); }).SetVisible(false);
    file.Add("itmPushTaskSeperator", "-").SetVisible(false);
    file.Add("itmPushTask", "De&ploy Task...", [this] { OpenPushTasks(); }).SetVisible(false);
    file.Add("N3", "-");
    file.Add("Exit1", "E&xit...", [] { forms::Application().Terminate(); });

    TMenuItem& view = mnuMain.Add("mnuView", "&View");
    TMenuItem& toolbar = view.Add("itmToolbar", "&Toolbar");
    const char* styleNames[] = {"itmBoth", "itmPictures", "itmText", "itmNone"};
    const char* styleCaptions[] = {"Text && &Pictures", "&Pictures Only", "&Text Only", "&Off"};
    // Toolbar styles are indexes 0 to 3 in the same order here, in ApplyToolbarStyle and in
    // FormDestroy.
    for (int s = 0; s < 4; ++s) {
        TMenuItem& item = toolbar.Add(styleNames[s], styleCaptions[s], [this, s] { ApplyToolbarStyle(s); });
        item.SetRadioGroup(1);
    }
    view.Add("itmViewToolbar", "Tool&bar", [this] { itmViewToolbarClick(); }).SetVisible(false);
    view.Add("itmStatusbar", "&Status Bar", [this] { itmStatusbarClick(); }).SetChecked(true);
    view.Add("N4", "-");
    const char* viewNames[] = {"itmDetails", "itmLargeIcons", "itmList", "itmSmallIcons"};
    const char* viewCaptions[] = {"&Details", "Lar&ge Icons", "&List", "S&mall Icons"};
    // Added in the order Large Icons, Small Icons, List, Details while each keeps its index s, the
    // one ApplyViewStyle and ViewStyleIndex use.
    for (int s : {1, 3, 2, 0}) {
        TMenuItem& item = view.Add(viewNames[s], viewCaptions[s], [this, s] { ApplyViewStyle(s); });
        item.SetRadioGroup(2);
    }
    view.Add("N5", "-");
    // Only flips its check; AutoRefresh reads it for the controller.
    view.Add("mnuAutoRefresh", "&Auto Refresh",
             [this] {
                 auto& item = Item("mnuAutoRefresh");
                 item.SetChecked(!item.Checked());
             })
        .SetChecked(true);
    view.Add("itmRefreshNow", "&Refresh", [this] { TaskController->RefreshTaskList(false, true); }).SetShortCut("F5");

    TMenuItem& tools = mnuMain.Add("Tools1", "&Tools", [this] { Tools1Click(); });
    tools.Add("EnableAutomatedProcessing1", "&Enable Automated Processing", [this] { comToggleClick(); });
    tools.Add("mnuStartLauncher", "&Start Zentrova Task Service", [this] { mnuStartLauncherClick(); });
    tools.Add("ResetTask1", "R&eset Task(s)", [this] { ResetTasks(); });
    tools.Add("N6", "-");
    tools.Add("mnuStartIDE", "&Zentrova BASIC Scripting IDE", [this] { StartScriptEditor(true); });
    tools.Add("mnuViewLog", "Task &Log...", [this] { mnuViewLogClick(); });
    tools.Add("itmClearLog", "&Clear Task Log...", [this] { itmClearLogClick(); });
    tools.Add("itmRecentMessages", "Real &Time Status...", [this] { itmRecentMessagesClick(); });
    tools.Add("itmViewClientStats", "&Connection Information...", [this] { ShowConnectionInformation(); })
        .SetVisible(false);
    tools.Add("itmRemoteUpdate", "&Net-Update", [this] { itmRemoteUpdateClick(); });
    tools.Add("N7", "-");
    tools.Add("GeneralPreferences1", "&Preferences...", [this] { GeneralPreferences1Click(); });

    // Opening the Help menu makes the Net-Update item in Tools visible.
    TMenuItem& help = mnuMain.Add("Help1", "&Help", [this] { Item("itmRemoteUpdate").SetVisible(true); });
    help.Add("HelpContents1", "&Contents...", [this] { ShowHelpTopic("Welcome"); }).SetShortCut("F1");
    help.Add("OnlineZentrovaUserResource1", "&User Resource Center on the Web...",
             [this] { env_.Help->OpenWebPage("https://www.velisk.example/zentrova/resources"); });
    help.Add("itmUpdate", "&Patches && Updates...",
             [this] { env_.Help->OpenWebPage("https://www.velisk.example/zentrova/updates"); });
    help.Add("itmTutorial", "&Tutorial").SetVisible(false);
    help.Add("N8", "-");
    help.Add("AboutZentrova1", "&About...", [this] { AboutZentrova1Click(); });

    // Hints of the menu items go to the message panel.
    Item("mnuNewTask").Hint = "Create a new task";
    Item("mnuDeleteTask").Hint = "Delete the selected tasks";
    Item("mnuLaunch").Hint = "Run the selected tasks";
    Item("mnuClone").Hint = "Copy the selected task";
    Item("mnuStatus").Hint = "Enable or disable the selected tasks";
    Item("mnuTaskProperties").Hint = "View the properties of the selected task";
    Item("itmRefreshNow").Hint = "Refresh the task list";
    // Attached after every item and hint is set.
    mnuMain.AttachTo(*this);

    // The list's pop-up menu.
    popTaskList.Add("itmProperties", "&Properties...", [this] { ShowProperties(false); }).SetDefault(true);
    popTaskList.Add("itmStatToggle", "&Enable/Disable Task", [this] { ToggleSelectedTasks(); });
    popTaskList.Add("P1", "-");
    popTaskList.Add("itmNew", "&New...", [this] { NewTask(); });
    popTaskList.Add("itmRun", "&Run", [this] { RunOrStopSelectedTasks(); });
    TMenuItem& popPrint = popTaskList.Add("itmPopPrint", "Pr&int...");
    popPrint.Add("itmPopPrintProperties", "&Properties", [this] { Item("itmPrintProperties").Click(); });
    popPrint.Add("itmPopPrintSteps", "&Steps", [this] { Item("itmPrintSteps").Click(); });
    TMenuItem& popShortcut = popTaskList.Add("itmPopShortcut", "Create S&hortcut");
    popShortcut.Add("itmPopDesktop", "On &Desktop", [this] { CreateTaskShortcut(0); });
    popShortcut.Add("itmPopStartMenu", "On &Start Menu", [this] { CreateTaskShortcut(11); });
    popShortcut.Add("itmPopStartup", "In Start&up Group", [this] { CreateTaskShortcut(7); });
    popShortcut.Add("itmPopPersonal", "In &My Documents", [this] { CreateTaskShortcut(5); });
    popTaskList.Add("P2", "-");
    popTaskList.Add("itmPopRename", "Re&name...", [this] { RenameCommand(); });
    popTaskList.Add("itmDelete", "&Delete...", [this] { DeleteCommand(); });
    popTaskList.Add("P3", "-");
    // The Export and Import items of the pop-up each hold one Task item.
    popTaskList.Add("itmExport", "E&xport").Add("itmSaveAs", "&Task...", [this] {
        if (const auto ref = SelectedTask())
            ExportSelectedTask(*ref);
    });
    popTaskList.Add("itmImport", "I&mport").Add("itmLoad", "&Task...", [this] { ImportTaskWithDialog(); });
    popTaskList.Add("itmDeployBar", "-").SetVisible(false);
    popTaskList.Add("itmPushTask2", "De&ploy Task...", [this] { OpenPushTasks(); }).SetVisible(false);

    // The toolbar's pop-up menu.
    for (int s = 0; s < 4; ++s) {
        const char* names[] = {"itmBoth1", "PicturesOnly1", "itmText1", "Off1"};
        const char* captions[] = {"Text && &Pictures", "&Pictures Only", "&Text Only", "&Off"};
        popToolbar.Add(names[s], captions[s], [this, s] { ApplyToolbarStyle(s); });
    }
}

// Creates the controller and preferences, the events, shared block and connection windows, applies
// the saved layout, finds and loads the task file and asks for the list password. started_ is set
// only at the very end, so each early return leaves it false.
void TfrmSettings::FormCreate() {
    // Preferences is assigned inside the argument, so the controller gets a reference to the
    // object this window now owns.
    TaskController = std::make_unique<TZVTaskController>(
        GlobalTaskList, *(Preferences = std::make_unique<ZVPreferences>(true, env_.Store)), Service(), *this);
    TaskController->Rows = rows_.get();
    // RAS counts as available only when rasapi32 loads and exports RasEnumEntriesA; the module is
    // freed again at the end of the statement.
    if (const UniqueModule ras{LoadLibraryA("rasapi32")})
        RasAvailable = GetProcAddress(ras.get(), "RasEnumEntriesA") != nullptr;
    SetCaption(SettingsWindowCaption);
    FirstActivation = true;
    {
        // The named events are the current user's and the system's only, like the shared block.
        UserAndSystemSecurity security;
        // Without the security descriptor the two named events are not created at all.
        if (security.get()) {
            NetworkWaitEvent.reset(CreateEventA(security.get(), FALSE, FALSE, "ZV_NetworkWaitEvent"));
            TimerEvent.reset(CreateEventA(security.get(), FALSE, FALSE, "ZV_TimerEvent"));
        }
    }
    // Unnamed auto-reset events, private to this process.
    ReplyEvent.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    ReplyTimeoutEvent.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    tlbMain.SetButtonVisible("comDeploy", true);
    MapFileMemory(static_cast<int>(SharedBlockSize)); // the block the two programs share
    Ready = false;
    // Removed again in the destructor, as it captures this.
    forms::Application().SetMessageHook([this](MSG& msg) { return HandleServiceMessage(msg); });
    CreateConnectionWindows();

    ZVPreferences& prefs = *Preferences;
    prefs.SetChangeFlag(cfKillSet, false);
    // With no service running, a leftover running key and file lock are cleared.
    if (Service().ServiceRunning()) {
        Item("mnuStartLauncher").SetEnabled(false);
    } else {
        prefs.DeleteRunningKey();
        prefs.ClearFileLocked();
        Item("mnuStartLauncher").SetEnabled(true);
    }
    SetProcessingButton(prefs.TestChangeFlag(cfProcessing));

    // A stored -1 in either coordinate means no saved place: the saved size is kept and the window
    // is centred.
    if (prefs.SettingsTop == -1 || prefs.SettingsLeft == -1) {
        const RECT r = WindowBounds();
        SetWindowBounds(r.left, r.top, prefs.SettingsWidth, prefs.SettingsHeight);
        CenterOnScreen();
    } else {
        SetWindowBounds(prefs.SettingsLeft, prefs.SettingsTop, prefs.SettingsWidth, prefs.SettingsHeight);
    }
    // The size above is the one a restore comes back to; the first show maximises.
    showMaximized_ = prefs.SettingsMaxed;
    if (prefs.ShowToolbar) {
        // A style outside 0 to 3 is skipped and the toolbar keeps the constructor's layout.
        if (prefs.ToolbarStyle >= 0 && prefs.ToolbarStyle <= 3)
            ApplyToolbarStyle(prefs.ToolbarStyle);
        FormResize();
    } else {
        tlbMain.SetVisible(false);
        Item("itmViewToolbar").SetChecked(false);
    }
    if (!prefs.ShowStatusbar) {
        pnlBottom.SetVisible(false);
        Item("itmStatusbar").SetChecked(false);
    }
    const int widths[] = {prefs.Column1, prefs.Column2, prefs.Column3, prefs.Column4, prefs.Column5, prefs.Column6};
    // A stored 0 (or less) is no width a person chose: the column keeps its default width.
    for (int c = 0; c < 6; ++c)
        if (widths[c] > 0)
            ListView_SetColumnWidth(lstProcesses.Handle(), c, widths[c]);
    // An out-of-range stored view falls back to details (0).
    ApplyViewStyle(prefs.DisplayStyle >= 0 && prefs.DisplayStyle <= 3 ? prefs.DisplayStyle : 0);

    // Without a task file the program ends here; started_ stays false, so the window is never
    // shown.
    if (!FindTaskFile()) {
        forms::MessageBox(text::NoTaskFile, text::NoTaskFileTitle, MB_ICONSTOP, Handle());
        Hide();
        forms::Application().Terminate();
        return;
    }
    // Owned by the desktop, as the main window is not shown yet; the service is started with no
    // pause.
    if (!Service().ServiceRunning() && prefs.WarnNoZentrova &&
        forms::MessageBox(text::StartServiceQuestion, text::StartServiceTitle, MB_ICONQUESTION | MB_YESNO,
                          HWND_DESKTOP) == IDYES)
        (void)Service().StartService(0, true);
    // The first panel shows the stored scan interval.
    stbStatusBar.SetPanelText(0, "Scan: Every " + IntToStr(prefs.ScanTime) + " seconds");

    // On a checksum mismatch while loading, the user's Yes or No is returned to the task list to
    // decide how loading goes on.
    GlobalTaskList.OnChecksumMismatch = [this] {
        return forms::MessageBox(msg::InvalidatePasswords, msg::InvalidatePasswordsTitle, MB_ICONQUESTION | MB_YESNO,
                                 Handle()) == IDYES;
    };
    // A failed load is shown in a box, but the program goes on.
    if (Status loaded = TaskController->LoadTaskList(); !loaded) {
        forms::MessageBox(loaded.message(), loaded.title().empty() ? text::AppTitle : loaded.title(),
                          MB_ICONEXCLAMATION, Handle());
    } else {
        // The backup is the copy the user is told to fall back on: only a file that loaded is
        // kept, by the same rules as the task service's (never a damaged file, never an empty
        // list over one with tasks, never after a checksum mismatch was accepted).
        (void)GlobalTaskList.BackUpTaskFile();
    }
    SortColumn = prefs.SortedColumn;
    SortDirection = prefs.SortedDirection;
    // The recent-messages window is made hidden at its stored bounds.
    RecentMessages = std::make_unique<TfrmRecentMessages>(Handle());
    RecentMessages->SetWindowBounds(prefs.StatusLogLeft, prefs.StatusLogTop, prefs.StatusLogWidth,
                                    prefs.StatusLogHeight);
    {
        // Never placed (the stored place is the corner the defaults give) or placed on a screen
        // that is gone: the window opens over this one instead.
        const RECT r = RecentMessages->WindowBounds();
        // A stored place of 0, 0, or bounds on no current monitor, make the first open centre the
        // window over this one.
        placeRecentMessages_ = (prefs.StatusLogTop == 0 && prefs.StatusLogLeft == 0) ||
                               MonitorFromRect(&r, MONITOR_DEFAULTTONULL) == nullptr;
    }
    RecentMessages->OnHide = [this] {
        if (Visible())
            Item("itmRecentMessages").SetChecked(false);
    };
    // Unchecked first, so itmRecentMessagesClick opens the window rather than closing it.
    Item("itmRecentMessages").SetChecked(false);
    if (prefs.StatusLogOpen)
        itmRecentMessagesClick();

    // Up to three tries; a cancel or three wrong entries end the program.
    if (!CheckTaskListPassword()) {
        forms::MessageBox(text::ListPasswordFailed, text::IncorrectPassword, MB_ICONEXCLAMATION, Handle());
        forms::Application().Terminate();
        return;
    }
    // The large icons view places every row it gets: it is filled in the details view and
    // then shown, which places the whole list at once, far quicker than row by row.
    const int viewStyle = ViewStyleIndex();
    // Large icons (1) only; the other views are filled as they are.
    if (viewStyle == 1)
        ApplyViewStyle(0);
    // Fills the rows from the loaded task list.
    TaskController->RefreshTaskList(true, true);
    if (viewStyle == 1)
        ApplyViewStyle(viewStyle);
    // The first row is selected and focused, so the commands have a target from the start.
    if (lstProcesses.Count() > 0) {
        lstProcesses.SetSelected(0, true);
        lstProcesses.SetItemFocused(0);
    }
    lstProcessesClick();
    started_ = true;
}

// Called once by RunSettings, with minimised true when the process was started minimised.
void TfrmSettings::ShowAsLeft(bool minimised) {
    if (showMaximized_ || minimised) {
        // Shown in its state at once, with the stored place as the one to restore to: a window
        // shown at its size and maximised afterwards has been seen to restore to the maximised size.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (GetWindowPlacement(Handle(), &placement)) {
            // A window minimised from a saved maximised state restores to maximised; in either
            // case the saved bounds stay the restore size.
            placement.showCmd = minimised ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED;
            if (minimised && showMaximized_)
                placement.flags |= WPF_RESTORETOMAXIMIZED;
            SetWindowPlacement(Handle(), &placement);
        }
        // Cleared so a later Show does not maximise again.
        showMaximized_ = false;
    }
    Show();
}

// Tries the stored file, then TASKS.ZVD beside the program when it is a task list, then the
// chooser; a newly found file is saved to the registry. false only when the chooser gives no file
// name.
bool TfrmSettings::FindTaskFile() {
    ZVPreferences& prefs = *Preferences;
    if (!prefs.TaskFile.empty() && FileExists(prefs.TaskFile))
        return true;
    const std::string beside = env_.ProgramFolder + "TASKS.ZVD";
    if (FileExists(beside) && TfrmGetTaskFile::IsTaskListFile(beside)) {
        prefs.TaskFile = beside;
        prefs.SaveToRegistry();
        return true;
    }
    TfrmGetTaskFile chooser(Handle());
    // An environment picker replaces the chooser's own file dialog.
    if (env_.PickTaskFile)
        chooser.PickFile = env_.PickTaskFile;
    chooser.ShowModal();
    if (chooser.FileName.empty())
        return false;
    prefs.TaskFile = chooser.FileName;
    prefs.SaveToRegistry();
    return true;
}

// The list password is fetched once and compared with what is typed; the edit is emptied before
// each try.
bool TfrmSettings::CheckTaskListPassword() {
    if (!GlobalTaskList.PasswordProtected)
        return true;
    TfrmPassword prompt(Handle());
    prompt.lblPasswordDesc.SetText(text::ListPasswordPrompt);
    const std::string password = GlobalTaskList.GetListPassword();
    for (int attempt = 0; attempt < 3; ++attempt) {
        prompt.edtPassword.SetText("");
        if (prompt.ShowModal() != forms::mrOk)
            return false;
        if (prompt.edtPassword.Text() == password)
            return true;
        prompt.lblPasswordDesc.SetText(text::ListPasswordRetry);
    }
    return false;
}

// Ready is set here, FormCreate having set it false.
void TfrmSettings::FormShow() {
    Ready = true;
    if (lstProcesses.Count() > 0) {
        if (lstProcesses.SelectedIndex() < 0)
            lstProcesses.SetSelected(0, true);
        lstProcesses.SetItemFocused(0);
        lstProcesses.SetFocus();
        lstProcessesClick();
    }
    // Files dropped on the window are accepted from now on.
    DragAcceptFiles(Handle(), TRUE);
    // On the run that first stores AlreadyRan the rest is skipped: no connection icon and no
    // preferences from the command line.
    if (MarkAlreadyRan())
        return;
    if (AttemptLogonSet()) {
        // 0 for connected, 1 for not connected in SetConnectStatus's tables.
        SetConnectStatus(Connected ? 0 : 1, "");
        imgConnectStatus.SetVisible(true);
        Item("itmViewClientStats").SetVisible(true);
    }
    // A start switch on the command line opens the preferences, on the enterprise page for that
    // switch.
    const StartSwitch start = ParseStartSwitch(SplitCommandLine(env_.CommandLine));
    if (start != StartSwitch::None)
        ShowPreferences(Handle(), start == StartSwitch::EnterprisePreferences);
}

// The first activation paints the whole window at once, creates the step builder and, on a first
// network run, offers to start the service and asks it to register. Every activation asks a
// running service whether it is online when log-on is set.
void TfrmSettings::FormActivate() {
    if (FirstActivation) {
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        StepBuilder = std::make_unique<TfrmStepBuilder>(Handle());
        StepBuilder->TaskController = TaskController.get();
        StepBuilder->Preferences = Preferences.get();
        StepBuilder->Help = env_.Help.get();
        FirstActivation = false;
        // Read from the registry at the first activation; the registration request goes only to a
        // running service.
        if (ClientFlag("FirstNetworkRun")) {
            bool running = Service().ServiceRunning();
            if (!running && forms::MessageBox(text::RegisterStart, text::RegisterStartTitle, MB_ICONQUESTION | MB_YESNO,
                                              Handle()) == IDYES) {
                running = Service().StartService(RegistrationStartPauseMs, false);
                if (!running)
                    forms::MessageBox(text::RegisterFailed, text::RegisterFailedTitle, MB_ICONEXCLAMATION, Handle());
            }
            if (running)
                Service().RequestRegistration();
        }
    }
    if (AttemptLogonSet() && Service().ServiceRunning())
        Service().QueryOnline();
}

// Only copies the window's state into Preferences; writing to the registry is FormDestroy's, which
// calls this too.
void TfrmSettings::FormClose() {
    ZVPreferences& prefs = *Preferences;
    if (RecentMessages) {
        const RECT r = RecentMessages->WindowBounds();
        prefs.StatusLogTop = r.top;
        prefs.StatusLogLeft = r.left;
        prefs.StatusLogWidth = r.right - r.left;
        prefs.StatusLogHeight = r.bottom - r.top;
    }
    prefs.StatusLogOpen = Item("itmRecentMessages").Checked();
    prefs.SortedColumn = SortColumn;
    prefs.SortedDirection = SortDirection;
    prefs.DisplayStyle = ViewStyleIndex();
}

// Runs from the destructor, only after a complete start.
void TfrmSettings::FormDestroy() {
    ZVPreferences& prefs = *Preferences;
    FormClose();
    const RECT r = WindowBounds();
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // A window minimised from maximised comes back maximised: so it opens next time.
    prefs.SettingsMaxed = WindowState() == forms::TWindowState::Maximized ||
                          (WindowState() == forms::TWindowState::Minimized &&
                           GetWindowPlacement(Handle(), &placement) && (placement.flags & WPF_RESTORETOMAXIMIZED));
    // Top and left are saved only when not maximised, keeping the last restored place; width and
    // height are saved in both cases.
    if (!prefs.SettingsMaxed) {
        prefs.SettingsTop = r.top;
        prefs.SettingsLeft = r.left;
    }
    prefs.SettingsWidth = r.right - r.left;
    prefs.SettingsHeight = r.bottom - r.top;
    // Only the details view has columns to measure; the other views report them as 0 wide.
    if (lstProcesses.ViewStyle() == forms::TViewStyle::Report) {
        int* widths[] = {&prefs.Column1, &prefs.Column2, &prefs.Column3,
                         &prefs.Column4, &prefs.Column5, &prefs.Column6};
        for (int c = 0; c < 6; ++c)
            *widths[c] = ListView_GetColumnWidth(lstProcesses.Handle(), c);
    }
    prefs.ShowToolbar = tlbMain.Visible();
    // The checked radio item gives the style; with none checked ToolbarStyle keeps its loaded
    // value.
    const char* styles[] = {"itmBoth", "itmPictures", "itmText", "itmNone"};
    for (int s = 0; s < 4; ++s)
        if (Item(styles[s]).Checked())
            prefs.ToolbarStyle = s;
    prefs.ShowStatusbar = pnlBottom.Visible();
    prefs.SaveToRegistry();
    // Events and the shared view are released only after the preferences are saved.
    for (UniqueHandle* event : {&NetworkWaitEvent, &TimerEvent, &ReplyEvent, &ReplyTimeoutEvent})
        event->reset();
    EnMapFileMemory();
    started_ = false;
}

// Lays out by hand: the toolbar band on top, the list below it and the 22-high status panel at the
// bottom, the list height never below 0. With the 651 by 322 client, the 48-high toolbar and the
// status bar, the list gets 322 - 48 - 22 = 252, as in the constructor.
void TfrmSettings::FormResize() {
    RECT client{};
    GetClientRect(Handle(), &client);
    const int width = client.right;
    const int bottomHeight = pnlBottom.Visible() ? 22 : 0;
    const int top = tlbMain.Visible() ? tlbMain.Bounds().bottom - tlbMain.Bounds().top : 0;
    if (tlbMain.Visible()) {
        tlbMain.SetBounds(0, 0, ToolbarLeftWidth, top);
        // The picture panel stops 10 pixels short of the right edge; both pictures are
        // right-aligned in it.
        pnlImage.SetBounds(ToolbarLeftWidth, 0, std::max(0, width - ToolbarLeftWidth - 10), top);
        pnlImage.SetVisible(true);
        const RECT panel = pnlImage.Bounds();
        lblZentrova4.SetBounds(panel.right - panel.left - 24, 0, 24, 24);
        imgZentrova4.SetBounds(panel.right - panel.left - 48, 0, 48, 48);
    } else {
        pnlImage.SetVisible(false);
    }
    lstProcesses.SetBounds(0, top, width, std::max(0, static_cast<int>(client.bottom) - top - bottomHeight));
    // Placed at the bottom even while hidden.
    pnlBottom.SetBounds(0, client.bottom - 22, width, 22);
    stbStatusBar.Realign();
    // The connection icon stays 20 pixels from the right edge.
    imgConnectStatus.SetBounds(width - 20, 3, 17, 17);
}

// Checks the matching item in both menus and sets captions, images, button size and height: 0
// pictures and text, 48 high; 1 pictures only, 35; 2 text only, 26; 3 hides the toolbar. Any other
// value only unchecks every item.
void TfrmSettings::ApplyToolbarStyle(int style) {
    const char* names[] = {"itmBoth", "itmPictures", "itmText", "itmNone"};
    const char* popupNames[] = {"itmBoth1", "PicturesOnly1", "itmText1", "Off1"};
    for (int s = 0; s < 4; ++s) {
        Item(names[s]).SetChecked(s == style);
        Item(popupNames[s]).SetChecked(s == style);
    }
    switch (style) {
    case 0:
        tlbMain.SetVisible(true);
        tlbMain.SetShowCaptions(true);
        tlbMain.SetImages(&imlTaskCold, &imlTaskHot, &imlDisabledTask);
        tlbMain.SetButtonSize(54, 46);
        tlbMain.SetBounds(0, 0, ToolbarLeftWidth, 48);
        // Only the 48-high band fits the large picture; the shorter ones show the 24 picture.
        imgZentrova4.SetVisible(true);
        lblZentrova4.SetVisible(false);
        break;
    case 1:
        tlbMain.SetVisible(true);
        tlbMain.SetShowCaptions(false);
        tlbMain.SetImages(&imlTaskCold, &imlTaskHot, &imlDisabledTask);
        tlbMain.SetButtonSize(30, 35);
        tlbMain.SetBounds(0, 0, ToolbarLeftWidth, 35);
        imgZentrova4.SetVisible(false);
        lblZentrova4.SetVisible(true);
        break;
    case 2:
        tlbMain.SetVisible(true);
        tlbMain.SetShowCaptions(true);
        tlbMain.SetImages(nullptr);
        tlbMain.SetButtonSize(54, 26);
        tlbMain.SetBounds(0, 0, ToolbarLeftWidth, 26);
        imgZentrova4.SetVisible(false);
        lblZentrova4.SetVisible(true);
        break;
    case 3:
        tlbMain.SetVisible(false);
        break;
    default:
        break;
    }
    // The band's new height moves the list.
    FormResize();
}

// Flips the check and the visibility each from its own state.
void TfrmSettings::itmViewToolbarClick() {
    auto& item = Item("itmViewToolbar");
    item.SetChecked(!item.Checked());
    tlbMain.SetVisible(!tlbMain.Visible());
    FormResize();
}

// The panel and the status bar follow the item's new check.
void TfrmSettings::itmStatusbarClick() {
    auto& item = Item("itmStatusbar");
    item.SetChecked(!item.Checked());
    pnlBottom.SetVisible(item.Checked());
    stbStatusBar.SetVisible(item.Checked());
    FormResize();
}

// style indexes views[] as ViewStyleIndex does: 0 details, 1 large icons, 2 list, 3 small icons;
// callers keep it within 0 to 3.
void TfrmSettings::ApplyViewStyle(int style) {
    const char* names[] = {"itmDetails", "itmLargeIcons", "itmList", "itmSmallIcons"};
    const forms::TViewStyle views[] = {forms::TViewStyle::Report, forms::TViewStyle::Icon, forms::TViewStyle::List,
                                       forms::TViewStyle::SmallIcon};
    for (int s = 0; s < 4; ++s)
        Item(names[s]).SetChecked(s == style);
    // The icon views place every row anew; drawn at the end, not row by row.
    SendMessageA(lstProcesses.Handle(), WM_SETREDRAW, FALSE, 0);
    lstProcesses.SetViewStyle(views[style]);
    // The report view has no border of its own; the others are framed.
    LONG exStyle = GetWindowLongA(lstProcesses.Handle(), GWL_EXSTYLE);
    exStyle = style == 0 ? exStyle & ~WS_EX_CLIENTEDGE : exStyle | WS_EX_CLIENTEDGE;
    SetWindowLongA(lstProcesses.Handle(), GWL_EXSTYLE, exStyle);
    // SWP_FRAMECHANGED makes the changed border take effect.
    SetWindowPos(lstProcesses.Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SendMessageA(lstProcesses.Handle(), WM_SETREDRAW, TRUE, 0);
    lstProcesses.Invalidate();
}

// Any other view reads as 0, details.
int TfrmSettings::ViewStyleIndex() const {
    switch (lstProcesses.ViewStyle()) {
    case forms::TViewStyle::Report:
        return 0;
    case forms::TViewStyle::Icon:
        return 1;
    case forms::TViewStyle::List:
        return 2;
    case forms::TViewStyle::SmallIcon:
        return 3;
    }
    return 0;
}

// Sets the menu check, the toggle button's caption and hint, and its image: 7 while processing is
// on, 8 while off.
void TfrmSettings::SetProcessingButton(bool on) {
    Item("EnableAutomatedProcessing1").SetChecked(on);
    tlbMain.SetButtonCaption("comToggle", on ? "Pause" : "Resume");
    tlbMain.SetButtonHint("comToggle", on ? "Stop All Automated Processing" : "Resume All Automated Processing");
    SendMessageA(tlbMain.Handle(), TB_CHANGEBITMAP, static_cast<WPARAM>(tlbMain.ButtonCommand("comToggle")),
                 on ? 7 : 8);
}

// status 0 to 2 picks the picture and the default hint; any other value only refreshes the
// buttons. A text of "" or "0" gives the default hint.
void TfrmSettings::SetConnectStatus(int status, const std::string& text) {
    const char* hints[] = {"Connected", "Not Connected", "Attempting connection..."};
    const forms::TPicture pictures[] = {forms::TPicture::Connected, forms::TPicture::Unconnected,
                                        forms::TPicture::Attempting};
    if (status >= 0 && status <= 2) {
        imgConnectStatus.SetBitmap(forms::CreatePictureBitmap(pictures[status], 17));
        imgConnectStatus.SetHint(text.empty() || text == "0" ? hints[status] : text);
    }
    // The buttons are refreshed because DeployEnabled follows Connected there.
    lstProcessesClick();
}

// Only the long part of a hint goes to the message panel; an empty one leaves the panel as it was.
void TfrmSettings::ShowHint(const std::string& hint) {
    const std::string longHint = forms::TApplication::LongHint(hint);
    if (!longHint.empty())
        stbStatusBar.SetPanelText(1, longHint);
}

// true only on the run that writes AlreadyRan; false when the key cannot be opened, when the value
// exists, or when the write fails.
bool TfrmSettings::MarkAlreadyRan() {
    PreferenceStore& store = Preferences->Store();
    if (!store.OpenProductKey(false))
        return false;
    if (store.ValueExists("AlreadyRan"))
        return false;
    return store.WriteInteger("AlreadyRan", 1);
}

void TfrmSettings::SetStatusText(const std::string& text) { SetStatusTexts({text}); }

// Only the last text shows in the panel; all of them go to the recent messages.
void TfrmSettings::SetStatusTexts(const std::vector<std::string>& texts) {
    if (texts.empty())
        return;
    stbStatusBar.SetPanelText(1, texts.back());
    AddRecentMessages(texts);
}

// The service link's callback is preferred; before CreateConnectionWindows sets it, the registry
// flag is read directly.
bool TfrmSettings::AttemptLogonSet() {
    return LinkWindows.IsAttemptLogonSet ? LinkWindows.IsAttemptLogonSet() : ClientFlag("AttemptLogon");
}

std::string TfrmSettings::SelectedName() const {
    const int index = lstProcesses.SelectedIndex();
    return index >= 0 ? lstProcesses.ItemText(index, 0) : std::string();
}

// A selection at or past the rows' count yields no task.
std::optional<TaskRef> TfrmSettings::SelectedTask() const {
    const int index = lstProcesses.SelectedIndex();
    if (index < 0 || index >= rows_->Count())
        return std::nullopt;
    return rows_->Task(index);
}

// Column 5 is the Status column.
std::string TfrmSettings::StatusOf(int row) const {
    return lstProcesses.ItemText(row, 5);
}

// Enables run, delete and deploy for any selection and properties for exactly one; DeployEnabled
// follows Connected only while something is selected. With one running row the run button reads
// Stop with image 4, otherwise Run with image 2.
void TfrmSettings::lstProcessesClick() {
    const std::vector<int> selected = lstProcesses.SelectedIndices();
    const bool one = selected.size() == 1;
    const bool any = !selected.empty();
    tlbMain.SetButtonEnabled("comLaunch", any);
    tlbMain.SetButtonEnabled("comDelete", any);
    tlbMain.SetButtonEnabled("comDeploy", any);
    tlbMain.SetButtonEnabled("comProperties", one);
    if (any)
        DeployEnabled = Connected;
    if (one) {
        const bool running = StatusOf(selected[0]) == StatusRunning;
        tlbMain.SetButtonCaption("comLaunch", running ? "Stop" : "Run");
        const auto launch = static_cast<WPARAM>(tlbMain.ButtonCommand("comLaunch"));
        const LPARAM image = running ? 4 : 2;
        // The image is changed only when it differs from the current one.
        if (SendMessageA(tlbMain.Handle(), TB_GETBITMAP, launch, 0) != image)
            SendMessageA(tlbMain.Handle(), TB_CHANGEBITMAP, launch, image);
    }
}

void TfrmSettings::Tools1Click() {
    Item("mnuStartLauncher").SetEnabled(!Service().ServiceRunning());
    // Log-on may have been set up since the window was shown (in the preferences, say).
    auto& stats = Item("itmViewClientStats");
    if (AttemptLogonSet())
        stats.SetVisible(true);
    // Enabled unless the stats window is showing.
    stats.SetEnabled(!(ClientStats && ClientStats->Visible()));
}

// The check tracks whether the window shows; the window's OnHide unchecks it as well.
void TfrmSettings::itmRecentMessagesClick() {
    auto& item = Item("itmRecentMessages");
    if (item.Checked()) {
        RecentMessages->Hide();
        item.SetChecked(false);
        return;
    }
    if (placeRecentMessages_) {
        placeRecentMessages_ = false;
        RECT main{}, own = RecentMessages->WindowBounds();
        GetWindowRect(Handle(), &main);
        const int width = own.right - own.left, height = own.bottom - own.top;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& area = monitor.rcWork;
        // Centred on the main window, then clamped into the work area: a 400-wide window over a
        // main window from x 0 to 651 gets left 125 when the area is wide enough.
        const int left = std::clamp<int>((main.left + main.right - width) / 2, area.left,
                                         std::max<int>(area.left, area.right - width));
        const int top = std::clamp<int>((main.top + main.bottom - height) / 2, area.top,
                                        std::max<int>(area.top, area.bottom - height));
        RecentMessages->SetWindowBounds(left, top, width, height);
    }
    RecentMessages->Show();
    item.SetChecked(true);
}

// Shows the hidden enterprise items each time the File menu opens and enables the items for the
// selection.
void TfrmSettings::mnuFileClick() {
    for (const char* name : {"itmPushTask", "itmPushTaskSeperator", "itmLogon"})
        Item(name).SetVisible(true);
    Item("itmViewClientStats").SetVisible(true);
    Item("itmViewClientStats").SetEnabled(!(ClientStats && ClientStats->Visible()));
    // The caption itmLogonClick tests: "&Logout..." while connected.
    Item("itmLogon").SetCaption(Connected ? "&Logout..." : "&Logon...");
    const std::vector<int> selected = lstProcesses.SelectedIndices();
    const bool none = selected.empty();
    const bool one = selected.size() == 1;
    const bool running = one && StatusOf(selected[0]) == StatusRunning;
    Item("mnuDeleteTask").SetEnabled(!none);
    Item("mnuStatus").SetEnabled(!none);
    for (const char* name : {"mnuTaskProperties", "itmPrintProperties", "itmPrintSteps", "mnuLaunch"})
        Item(name).SetEnabled(one);
    // A running task cannot be run again; End Task is enabled for it instead.
    if (running)
        Item("mnuLaunch").SetEnabled(false);
    Item("mnuEndTask").SetEnabled(running);
    Item("mnuClone").SetEnabled(one);
    Item("itmCreateShortcut").SetEnabled(one);
    Item("itmRename").SetEnabled(one);
    Item("itmExportTask").SetEnabled(one);
    Item("itmPushTask").SetEnabled(!none && Connected);
}

// Refreshes the toolbar for one row, then enables the pop-up items as the File menu does and shows
// its deploy items.
void TfrmSettings::popTaskListPopup() {
    const std::vector<int> selected = lstProcesses.SelectedIndices();
    const bool one = selected.size() == 1;
    if (one)
        lstProcessesClick();
    for (const char* name : {"itmProperties", "itmPopPrint", "itmExport", "itmRun", "itmPopRename", "itmPopShortcut"})
        Item(name).SetEnabled(one);
    for (const char* name : {"itmDelete", "itmStatToggle"})
        Item(name).SetEnabled(!selected.empty());
    Item("itmPushTask2").SetEnabled(!selected.empty() && Connected);
    Item("itmPushTask2").SetVisible(true);
    Item("itmDeployBar").SetVisible(true);
}

// true while a caption is being edited in the list.
bool TfrmSettings::Editing() const {
    return ListView_GetEditControl(lstProcesses.Handle()) != nullptr;
}

void TfrmSettings::NewTask() {
    if (Preferences->UseWizard)
        NewTaskWithWizard();
    else
        CreateUntitledTask();
}

// An empty name means nothing was created; otherwise the new row opens for renaming.
void TfrmSettings::CreateUntitledTask() {
    const std::string name = TaskController->CreateUntitledTask();
    if (!name.empty())
        SelectTaskItem(name, true);
}

// Does nothing when no row has the caption; otherwise the row becomes the only selection and is
// scrolled into view.
void TfrmSettings::SelectTaskItem(const std::string& name, bool edit) {
    const int index = lstProcesses.FindCaption(name);
    if (index < 0)
        return;
    lstProcesses.ClearSelection();
    lstProcesses.SetSelected(index, true);
    lstProcesses.SetItemFocused(index);
    lstProcesses.MakeVisible(index);
    if (edit) {
        lstProcesses.SetFocus();
        lstProcesses.EditLabel(index);
    }
}

void TfrmSettings::NewTaskWithWizard() {
    TfrmAddTaskWizard wizard(Handle());
    wizard.Preferences = Preferences.get();
    wizard.Tasks = &GlobalTaskList;
    wizard.Help = env_.Help.get();
    // 0 while the step builder does not exist, before the first activation.
    wizard.EditSteps = [this](ZVTask& task) { return StepBuilder ? StepBuilder->EditTaskSteps(&task) : 0; };
    // Finish adds the task under the lock and stays open when it cannot.
    wizard.Commit = [this](const ZVTask& task) { return CommitWizardTask(*TaskController, task); };
    wizard.ShowModal();
    if (!wizard.Finished)
        return;
    TaskController->RefreshTaskList(false, true);
    lstProcesses.ClearSelection();
    SelectTaskItem(wizard.Task->Name, false);
    // A new row not found by name gets neither a shortcut nor the properties.
    if (lstProcesses.SelectedIndex() < 0)
        return;
    if (wizard.chkCreateShortcut->Checked())
        CreateTaskShortcut(0);
    if (wizard.chkOpenAdvanced->Checked())
        ShowProperties(false);
}

// exactlyOne, from the toolbar, insists on one row; otherwise the first selected row is used even
// when several are selected.
void TfrmSettings::ShowProperties(bool exactlyOne) {
    const std::vector<int> selected = lstProcesses.SelectedIndices();
    if (exactlyOne && selected.size() != 1) {
        forms::MessageBox(text::SelectOneTask, text::SelectOneTaskTitle, MB_ICONINFORMATION, Handle());
        return;
    }
    if (!selected.empty() && selected[0] < rows_->Count())
        ShowTaskProperties(rows_->Task(selected[0]));
}

void TfrmSettings::ShowTaskProperties(const TaskRef& ref) {
    const ZVTask* task = GlobalTaskList.FindTask(ref);
    if (!task)
        return;
    // The scan timer stays off while the dialog is open; the dialog edits a copy of the task.
    const bool scanning = tmrScan.Enabled();
    tmrScan.SetEnabled(false);
    // Puts the timer back on every return, a refused read password included.
    struct Restart {
        forms::TTimer& timer;
        bool on;
        ~Restart() { timer.SetEnabled(on); }
    } restart{tmrScan, scanning};
    bool unlocked = true;
    // With read access allowed the dialog opens locked; otherwise the read password must be given
    // first.
    if (task->PasswordEnabled) {
        if (task->AllowReadAccess)
            unlocked = false; // saving asks for the write password
        else if (!TaskController->PromptTaskPassword("read", task->Password))
            return;
    }
    PropertiesLinks links;
    links.Controller = TaskController.get();
    links.StepBuilder = StepBuilder.get();
    links.Help = env_.Help.get();
    TfrmProperties dialog(Handle(), links);
    dialog.LoadTask(*task, Now());
    dialog.Unlocked = unlocked;
    // The controller's flags mark the dialog open only while ShowModal runs.
    TaskController->PropertiesOpen = true;
    TaskController->PropertiesUnlocked = unlocked;
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    dialog.ShowModal();
    TaskController->PropertiesOpen = false;
    TaskController->PropertiesUnlocked = false;
}

// Acts only when this window is active or hidden. While a caption is edited, the Delete key goes
// to the edit, since the menu's Del shortcut takes the key.
void TfrmSettings::DeleteCommand() {
    if (GetActiveWindow() != Handle() && IsWindowVisible(Handle()))
        return;
    if (Editing()) {
        HWND edit = ListView_GetEditControl(lstProcesses.Handle());
        SendMessageA(edit, WM_KEYDOWN, VK_DELETE, 0);
        SendMessageA(edit, WM_KEYUP, VK_DELETE, 0);
        return;
    }
    if (lstProcesses.SelectedIndices().empty())
        return;
    // Asks first only when the preferences say so.
    if (Preferences->WarnOnDelete &&
        forms::MessageBox(text::DeleteQuestion, text::DeleteTitle, MB_ICONEXCLAMATION | MB_YESNO, Handle()) != IDYES)
        return;
    TaskController->DeleteSelectedTasks();
}

void TfrmSettings::ToggleSelectedTasks() {
    TaskController->ToggleSelectedTasks();
}

// While a caption is edited Ctrl+C copies its text; otherwise the selected task is copied.
void TfrmSettings::CloneCommand() {
    if (Editing()) {
        SendMessageA(ListView_GetEditControl(lstProcesses.Handle()), WM_COPY, 0, 0);
        return;
    }
    if (const auto ref = SelectedTask())
        (void)TaskController->CloneTask(*ref);
}

void TfrmSettings::RenameCommand() {
    const int index = lstProcesses.SelectedIndex();
    if (index < 0)
        return;
    lstProcesses.SetFocus();
    lstProcesses.EditLabel(index);
}

// Collects the requests first, so any password prompts come before the service is started. Rows
// past the count, tasks no longer in the list and refused passwords are skipped; a row showing
// StatusRunning is stopped and any other is run.
void TfrmSettings::RunOrStopSelectedTasks() {
    const std::vector<int> selected = lstProcesses.SelectedIndices();
    if (selected.empty())
        return;
    struct Request {
        std::string name;
        bool stop;
    };
    std::vector<Request> requests;
    for (int index : selected) {
        if (index >= rows_->Count())
            continue;
        // The service runs and stops a task by its name.
        const TaskRef ref = rows_->Task(index);
        const std::string& name = ref.Name;
        const ZVTask* task = GlobalTaskList.FindTask(ref);
        if (!task)
            continue;
        if (task->ManualPassword && !TaskController->CheckTaskAccess("execute", *task, false, true))
            continue;
        requests.push_back({name, StatusOf(index) == StatusRunning});
    }
    if (requests.empty())
        return;
    // Nothing is sent when the service cannot be started.
    if (!Service().ServiceRunning() && !Service().StartService(RunOrStopStartPauseMs, true))
        return;
    for (const Request& r : requests) {
        if (r.stop)
            Service().KillTask(r.name);
        else
            Service().RunTask(r.name);
    }
}

// With the service running only the service is told and the button is left unchanged here; without
// it the change flag and the button are set directly.
void TfrmSettings::comToggleClick() {
    const bool on = Item("EnableAutomatedProcessing1").Checked();
    if (on) {
        Item("EnableAutomatedProcessing1").SetChecked(false);
        if (Service().ServiceRunning()) {
            Service().StopProcessing();
        } else {
            SetProcessingButton(false);
            Preferences->SetChangeFlag(cfProcessing, false);
        }
    } else {
        Item("EnableAutomatedProcessing1").SetChecked(true);
        if (Service().ServiceRunning()) {
            Service().StartProcessing();
        } else {
            SetProcessingButton(true);
            Preferences->SetChangeFlag(cfProcessing, true);
        }
    }
}

void TfrmSettings::ExportSelectedTask(const TaskRef& ref) {
    const std::string proposal = ExportFileNameFor(ref.Name);
    std::optional<std::string> file;
    // An environment picker replaces the save dialog; nullopt or an empty name means cancelled.
    if (env_.PickExportFile) {
        file = env_.PickExportFile(proposal);
    } else {
        forms::TSaveDialog dialog;
        dialog.Filter = text::ExportFilter;
        dialog.DefaultExt = "zvt";
        dialog.FileName = proposal;
        dialog.OverwritePrompt = true;
        if (dialog.Execute(Handle()))
            file = dialog.FileName;
    }
    if (file && !file->empty())
        (void)TaskController->ExportTask(ref, *file);
}

void TfrmSettings::ImportTaskWithDialog() {
    std::optional<std::string> file;
    if (env_.PickImportFile) {
        file = env_.PickImportFile();
    } else {
        forms::TOpenDialog dialog;
        dialog.Filter = text::ExportFilter;
        dialog.DefaultExt = "zvt";
        if (dialog.Execute(Handle()))
            file = dialog.FileName;
    }
    if (file && !file->empty())
        ImportTaskFile(*file);
}

// A task AddTaskCopy refuses (an empty name) leaves the list as it was.
void TfrmSettings::ImportTaskFile(const std::string& fileName) {
    int code = 0;
    auto task = GlobalTaskList.ImportTask(fileName, true, &code, this);
    if (!task)
        return;
    if (TaskController->AddTaskCopy(*task, false, true).empty())
        return;
    (void)TaskController->ReloadTaskList();
}

// Unlike ImportTaskFile, a file that does not load is reported, and the new task's properties
// open.
void TfrmSettings::ImportAndEditTask(const std::string& fileName) {
    auto task = GlobalTaskList.LoadTaskFromFile(fileName, this);
    if (!task) {
        forms::MessageBox(text::CouldNotImport, text::CouldNotImportTitle, MB_ICONINFORMATION, Handle());
        return;
    }
    const std::string name = TaskController->AddTaskCopy(*task, false, true);
    if (name.empty())
        return;
    (void)TaskController->ReloadTaskList();
    SelectTaskItem(name, false);
    ShowProperties(false);
}

// Exceptions from the shortcut code are shown in a box rather than passed on.
void TfrmSettings::CreateTaskShortcut(int specialFolder) {
    const auto ref = SelectedTask();
    if (!ref || !GlobalTaskList.FindTask(*ref))
        return;
    const std::string& name = ref->Name;
    try {
        (void)zv::CreateTaskShortcut(Handle(), name, specialFolder, env_.ProgramFolder);
    } catch (const std::exception& e) {
        forms::MessageBox(e.what(), "Create Shortcut", MB_ICONEXCLAMATION, Handle());
    }
}

// The log opens in Notepad; logViewer_ watches only when the program started.
void TfrmSettings::mnuViewLogClick() {
    if (env_.Help->StartProgram("notepad.exe", Preferences->LogFile))
        logViewer_.Watch("Notepad");
}

// Opening with "w" empties the file; a file that cannot be opened gets a box.
void TfrmSettings::itmClearLogClick() {
    if (forms::MessageBox(text::ClearLogQuestion, text::ClearLogTitle, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2,
                          Handle()) != IDYES)
        return;
    FILE* log = std::fopen(Preferences->LogFile.c_str(), "w");
    if (!log) {
        forms::MessageBox(text::CannotClearLog, text::CannotClearLogTitle, MB_ICONEXCLAMATION, Handle());
        return;
    }
    std::fclose(log);
}

// With checkPresent false, a missing editor shows only as StartProgram's failure.
void TfrmSettings::StartScriptEditor(bool checkPresent) {
    const std::string editor = env_.ProgramFolder + "OSTREVAN.EXE";
    if ((checkPresent && !FileExists(editor)) || !env_.Help->StartProgram(editor, ""))
        forms::MessageBox(text::NoEditor, text::NoEditorTitle, MB_ICONINFORMATION, Handle());
}

void TfrmSettings::mnuStartLauncherClick() {
    (void)Service().StartService(0, true);
}

void TfrmSettings::ResetTasks() {
    (void)TaskController->ResetSelectedTasks();
}

void TfrmSettings::ShowHelpTopic(const std::string& topic) {
    if (!env_.Help->ShowHelpTopic(topic))
        forms::MessageBox(text::NoHelp, text::NoHelpTitle, MB_ICONINFORMATION, Handle());
}

// aboutOpen_ keeps a second About box from opening while one is open.
void TfrmSettings::AboutZentrova1Click() {
    if (aboutOpen_)
        return;
    aboutOpen_ = true;
    TfrmAbout about(Handle(), env_.ProgramFolder);
    about.OpenAddress = [this](const std::string& address) { env_.Help->OpenWebPage(address); };
    about.ShowModal();
    aboutOpen_ = false;
}

// Not connected: with log-on set, the user is told to check the settings; without it, the help
// topic is offered.
void TfrmSettings::comDeployClick() {
    if (DeployEnabled) {
        OpenPushTasks();
        return;
    }
    LogonPrefsStruct logon;
    if (GetLogonPreferences(logon) && logon.AttemptLogon) {
        forms::MessageBox("You are currently not connected to an Zentrova Enterprise Server.  Check your Zentrova "
                          "Enterprise settings in Preferences and try logging on again.",
                          "Not connected", MB_ICONINFORMATION, Handle());
        return;
    }
    if (forms::MessageBox("This action requires that you configure Zentrova to connect to an Zentrova Enterprise "
                          "Server, and successfully connect to that server. Would you like to see the help file for "
                          "more information?",
                          "Not connected", MB_ICONINFORMATION | MB_YESNO, Handle()) == IDYES)
        ShowHelpTopic("What_is_Zentrova_Enterprise_");
}

// Without a connection the user is offered a log-on from the saved settings. That request may not
// connect at once, so the push window opens only when Connected is already true on return.
void TfrmSettings::OpenPushTasks() {
    if (!Connected) {
        const char* ask = Service().ServiceRunning()
                              ? "Zentrova must logon to an Enterprise Server before deploying tasks.  Would you like "
                                "to do this now?"
                              : "Zentrova must start the Zentrova Task Service and logon to an Enterprise Server "
                                "before deploying tasks.  Would you like to do this now?";
        if (forms::MessageBox(ask, "Logon To Server?", MB_ICONQUESTION | MB_YESNOCANCEL, Handle()) == IDYES) {
            RequestLogon(false, false);
        } else {
            forms::MessageBox("Zentrova cannot deploy tasks unless it is connected to an Zentrova Enterprise Server.  "
                              "Select 'Logon' from the File menu, and try deploying your task again.",
                              "Could Not Connect", MB_ICONINFORMATION, Handle());
            return;
        }
        if (!Connected)
            return;
    }
    if (env_.ShowPushTasks)
        env_.ShowPushTasks(*this);
}

void TfrmSettings::itmRemoteUpdateClick() {
    // The Net-Update dialog chooses the source and the restart; without it no request is sent,
    // so the service never updates from a source nobody chose.
    if (!LinkWindows.RemoteUpdateOptions) {
        forms::MessageBox(text::NetUpdateUnavailable, text::NetUpdateTitle, MB_ICONINFORMATION, Handle());
        return;
    }
    const std::optional<RemoteUpdateOptionsStruct> options = LinkWindows.RemoteUpdateOptions();
    if (!options || options->Location.empty() || options->Location.size() > MaxAtomText)
        return; // cancelled, or a location no atom can carry
    // Asks again for as long as the service is not running, until the user answers No.
    while (!Service().ServiceRunning()) {
        if (forms::MessageBox(text::RemoteUpdateStart, text::RemoteUpdateStartTitle, MB_ICONQUESTION | MB_YESNO,
                              Handle()) != IDYES)
            return;
        (void)Service().StartService(RemoteUpdateStartPauseMs, true);
    }
    // Sent only to a running service, with the options the dialog chose.
    Service().RemoteUpdate(options->Flags, options->Location);
}

void TfrmSettings::mnuEndTaskClick() {
    const std::string name = SelectedName();
    // Nothing happens without a selection or a running service.
    if (!name.empty() && Service().ServiceRunning())
        (void)Service().EndTask(name);
}

void TfrmSettings::intPrintTaskListClick() {
    (void)PrintTaskListReport(TaskListRowsOf(lstProcesses), *env_.Printer, this, SystemReportFormat());
}

void TfrmSettings::itmPrintStepsClick() {
    const auto ref = SelectedTask();
    if (const ZVTask* task = ref ? GlobalTaskList.FindTask(*ref) : nullptr)
        (void)PrintTaskStepsReport(*task, ReadPasswordPrompt(), *env_.Printer, this, SystemReportFormat());
}

void TfrmSettings::itmPrintPropertiesClick() {
    const auto ref = SelectedTask();
    if (const ZVTask* task = ref ? GlobalTaskList.FindTask(*ref) : nullptr)
        (void)PrintTaskPropertiesReport(*task, ReadPasswordPrompt(), *env_.Printer, this, SystemReportFormat());
}

// The prompt captures this and calls the controller whenever a report needs a task password.
TaskPasswordPrompt TfrmSettings::ReadPasswordPrompt() {
    return [this](const std::string& access, const std::string& password) {
        return TaskController->PromptTaskPassword(access, password);
    };
}

void TfrmSettings::PrintTaskProperties(const ZVTask* task) {
    (void)zv::PrintTaskProperties(task, *env_.Printer, this, SystemReportFormat());
}

void TfrmSettings::PrintTaskFile(const std::string& fileName) {
    (void)zv::PrintTaskFile(fileName, *env_.Printer, this, SystemReportFormat());
}

void TfrmSettings::GeneralPreferences1Click() { ShowPreferences(nullptr, false); }

// env_.ConfigurePreferences runs after the defaults above and before the values are loaded, so it
// can replace any callback set here.
void TfrmSettings::SetUpPreferences(TfrmPrefs& prefs) {
    prefs.RasAvailable = RasAvailable;
    prefs.RasEnumEntries = RasAvailable;
    prefs.TaskList = &GlobalTaskList;
    prefs.SetScanStatus = [this](const std::string& text) { stbStatusBar.SetPanelText(0, text); };
    prefs.ShowHelp = [this](const std::string& topic) { ShowHelpTopic(topic); };
    if (env_.ConfigurePreferences)
        env_.ConfigurePreferences(prefs);
    prefs.LoadFromPreferences(Preferences.get());
}

// owner null for the Tools menu, the main window for the start switch; the result is the dialog's
// modal result.
int TfrmSettings::ShowPreferences(HWND owner, bool enterprisePage) {
    TfrmPrefs prefs(owner, env_.ProgramFolder);
    SetUpPreferences(prefs);
    if (enterprisePage)
        prefs.pgcPreferences.SetActivePage(TfrmPrefs::tbsEnterprise);
    return prefs.ShowModal();
}

// The first call measures, the second fills; a size of 0 from a failure gives an empty key.
std::string TfrmSettings::SortKey(const std::string& text) {
    const int size =
        LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::string key(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size > 0)
        LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text.c_str(), static_cast<int>(text.size()), key.data(), size);
    return key;
}

// CompareStringA answers 1, 2 or 3 for less, equal or greater; minus 2 gives -1, 0 or 1.
int TfrmSettings::CompareText(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_USER_DEFAULT, 0, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) -
           2;
}

void TfrmSettings::SortTaskList() {
    rows_->Sort();
}

// Each header click flips the direction, on a new column as well.
void TfrmSettings::lstProcessesColumnClick(int column) {
    SortDirection = !SortDirection;
    SortColumn = column;
    // The rows are rewritten in their new order: the selection follows the names.
    std::vector<std::string> selected;
    for (int i : rows_->SelectedIndices())
        selected.push_back(rows_->Caption(i));
    // The whole sort and reselection is one update of the view.
    rows_->BeginUpdate();
    rows_->Sort();
    rows_->ClearSelection();
    for (int i = 0; i < rows_->Count(); ++i)
        if (std::find(selected.begin(), selected.end(), rows_->Caption(i)) != selected.end())
            rows_->SetSelected(i, true);
    rows_->EndUpdate();
}

// Only the first line is parsed; one macro can ask for several actions, taken in this order with
// Shutdown last.
void TfrmSettings::SystemExecuteMacro(const TStrings& lines) {
    if (lines.empty())
        return;
    const SettingsMacro macro = ParseSettingsMacro(lines[0]);
    if (macro.EditFile && forms::MessageBox(text::ImportQuestionEdit, text::ImportEditTitle, MB_ICONQUESTION | MB_YESNO,
                                            Handle()) == IDYES)
        ImportAndEditTask(*macro.EditFile);
    if (macro.PrintFile)
        PrintTaskFile(*macro.PrintFile);
    if (macro.TaskStarted) {
        TaskController->RunsStarted({*macro.TaskStarted});
        SetStatusText("Task started: " + *macro.TaskStarted);
    }
    if (macro.Message) {
        SetStatusText(*macro.Message);
    }
    if (macro.Shutdown)
        forms::Application().Terminate();
}

void TfrmSettings::ShowTaskError(const std::string& lineAndName, const std::string& error) {
    (void)errorWindows_.Show(Handle(), Preferences.get(), lineAndName, error);
}

// TaskControllerHost
void TfrmSettings::Show(const std::string& text, const std::string& title, PromptIcon icon) {
    forms::MessageBox(text, title, IconFlags(icon), Handle());
}

bool TfrmSettings::AskYesNo(const std::string& text, const std::string& title) {
    // The default button is No.
    return forms::MessageBox(text, title, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2, Handle()) == IDYES;
}

std::optional<std::string> TfrmSettings::AskPassword(const std::string& description) {
    TfrmPassword prompt(Handle());
    prompt.lblPasswordDesc.SetText(description);
    if (prompt.ShowModal() != forms::mrOk)
        return std::nullopt;
    return prompt.edtPassword.Text();
}

bool TfrmSettings::AutoRefresh() {
    return Item("mnuAutoRefresh").Checked();
}

void TfrmSettings::PostUpdateToSelf() {
    PostMessageA(Handle(), ZVM_UPDATE, 0, 0);
}

// One read at a time: a request during a read only marks another, which FinishUpdateRead asks for
// with ZVM_UPDATE. The thread reads away from the window's thread, stores its result under the
// lock and posts UpdateReadDone.
bool TfrmSettings::StartUpdateRead(const UpdateReadRequest& request) {
    if (updateReading_) {
        updateReadAgain_ = true; // read again once this one is applied
        return true;
    }
    // The last finished thread is joined before a new one takes its place; assigning over a
    // joinable std::thread would terminate the program.
    if (updateReader_.joinable())
        updateReader_.join();
    updateReading_ = true;
    IServiceLink& service = Service();
    const HWND window = Handle();
    // service is captured by reference, so the link must outlive the thread; the destructor joins
    // it first.
    updateReader_ = std::thread([this, request, &service, window] {
        TZVTaskController::UpdateRead read = TZVTaskController::ReadForUpdate(request, service);
        {
            std::lock_guard<std::mutex> hold(updateReadLock_);
            updateRead_ = std::move(read);
        }
        PostMessageA(window, UpdateReadDone, 0, 0);
    });
    return true;
}

// Takes the result under the lock; a message with no result waiting does nothing.
void TfrmSettings::FinishUpdateRead() {
    std::optional<TZVTaskController::UpdateRead> read;
    {
        std::lock_guard<std::mutex> hold(updateReadLock_);
        read = std::exchange(updateRead_, std::nullopt);
    }
    if (!read)
        return;
    // The thread has stored its result, so the join returns at once.
    if (updateReader_.joinable())
        updateReader_.join();
    updateReading_ = false;
    if (Status applied = TaskController->ApplyUpdateRead(std::move(*read)); !applied)
        SetStatusText(applied.message());
    // A request that came during the read causes one more.
    if (std::exchange(updateReadAgain_, false))
        PostUpdateToSelf();
}

void TfrmSettings::DiscardReadList(std::unique_ptr<ZVTaskList> list) {
    // The list before is long freed by the time the next read is applied (a wait here only when
    // reads come faster than a list is freed).
    if (readListFreer_.joinable())
        readListFreer_.join();
    try {
        // spent is released on the other thread, away from the window's thread.
        readListFreer_ = std::thread([spent = std::move(list)]() mutable { spent.reset(); });
    } catch (const std::system_error&) {
        // No thread to be had: the list goes here, as the lambda that held it does.
    }
}

// The caches are shared by the copies of the functions and live as long as the format does.
TaskRowFormat TfrmSettings::RowFormat() {
    TaskRowFormat format;
    // Tasks share their times of day and often their days: each is formatted once per refresh.
    auto times = std::make_shared<std::unordered_map<long long, std::string>>();
    auto dates = std::make_shared<std::unordered_map<long long, std::string>>();
    format.Time = [times](TDateTime v) {
        const DateParts p = DecodeDateTime(v);
        // Seconds of the day: 13:05:30 gives (13 * 60 + 5) * 60 + 30 = 47130.
        const long long key = (p.Hour * 60LL + p.Minute) * 60 + p.Second;
        auto found = times->find(key);
        return found != times->end() ? found->second : times->emplace(key, LocaleText(v, true)).first->second;
    };
    format.Date = [dates](TDateTime v) {
        const DateParts p = DecodeDateTime(v);
        // Month below 13 and day below 32 give each date its own key.
        const long long key = (p.Year * 13LL + p.Month) * 32 + p.Day;
        auto found = dates->find(key);
        return found != dates->end() ? found->second : dates->emplace(key, LocaleText(v, false)).first->second;
    };
    // The keyboard layout does not change during a refresh: each character is scanned once.
    auto scanned = std::make_shared<std::array<int32_t, 256>>();
    // INT32_MIN marks a character not scanned yet; VkKeyScanA answers a 16-bit value, so it never
    // returns that mark.
    scanned->fill(INT32_MIN);
    format.KeyScan = [scanned](char c) {
        int32_t& slot = (*scanned)[static_cast<unsigned char>(c)];
        if (slot == INT32_MIN)
            slot = VkKeyScanA(c);
        return static_cast<int16_t>(slot);
    };
    return format;
}

// A second instance finds the mutex already there, brings the first window forward, restoring it
// from an icon, and returns 0.
int RunSettings(SettingsEnvironment environment) {
    UniqueHandle mutex(CreateMutexA(nullptr, TRUE, text::SettingsMutexName));
    if (!mutex || GetLastError() != ERROR_SUCCESS) {
        if (HWND first = FindWindowA(SettingsWindowClass, SettingsWindowCaption)) {
            if (IsIconic(first))
                ShowWindow(first, SW_RESTORE);
            SetForegroundWindow(first);
        }
        return 0;
    }
    const HeldMutex held(mutex.get()); // released before the handle closes
    int code = 0;
    auto& app = forms::Application();
    app.SetTitle(text::AppTitle);
    app.Guard([&] {
        TfrmSettings form(std::move(environment));
        // Started() false means FormCreate ended early; the program ends without showing the
        // window.
        if (!form.Started())
            return;
        app.SetMainForm(form.Handle());
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        GetStartupInfoA(&startup);
        // The show command of the starter, SW_SHOWNORMAL when none was given; any minimising
        // command shows the window minimised.
        const WORD asked = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : WORD{SW_SHOWNORMAL};
        form.ShowAsLeft(asked == SW_SHOWMINIMIZED || asked == SW_MINIMIZE || asked == SW_SHOWMINNOACTIVE ||
                        asked == SW_FORCEMINIMIZE);
        // The console of a program a task starts takes the keyboard as it shows and, where no
        // window manager runs, leaves it to nobody as it closes: the window being typed into
        // takes it back.
        const forms::TKeyboardReturn keyboard;
        // The message loop runs inside Guard while form and keyboard live.
        code = app.Run();
    });
    return code;
}

} // namespace zv

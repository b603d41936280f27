/*
 * Builds the service's own windows and its tray part. The running-task manager lists the runs a
 * RunningTaskView reports and ends them by the tracker slot stored in each row. While it is shown
 * modally, the triggers and runs are paused and the tray menu is detached, and one guard object
 * restores all of them. The corner notice belongs to the service's second thread: TServiceShell
 * makes it there once through Call, then shows or hides it there through Post. Each std::function
 * in MainWindowLinks is tested before it is called.
 */
#include "service/servicewindows_win32.h"
#include "base/registrypaths.h"

#include <shellapi.h>

#include "base/fileio.h"
#include "base/registry_win32.h"
#include "base/textconv.h"
#include "forms/application_win32.h"
#include "forms/artwork_win32.h"
#include "forms/formstyle_win32.h"
#include "forms/helplink.h"
#include "interpreter/unifunctions_win32.h"
#include "taskmodel/mainwindows_win32.h"
#include "taskmodel/programfolder.h"

namespace zv {

using forms::TPlace;

namespace {

// No is the default button, so Enter declines.
constexpr UINT QuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND;

forms::TFormStyle RunningTasksStyle() {
    return FixedFormStyle("TfrmRunningTasks", "Zentrova Tasks", 420, 262, forms::TBorderStyle::Dialog,
                          forms::TFormPosition::ScreenCenter);
}

// No position is given; FormShow moves the notice near the screen's lower-right corner each time
// it shows.
forms::TFormStyle TaskRunningStyle() {
    forms::TFormStyle s =
        FixedFormStyle("TfrmTaskRunning", "Zentrova Task Running...", 242, 62, forms::TBorderStyle::ToolWindow);
    s.alwaysOnTop = true;
    return s;
}

// The shell's result is ignored; a failed open shows nothing.
void OpenWebPage(const char* address) {
    ShellExecuteA(nullptr, nullptr, address, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

bool Win98SetForegroundWindow(HWND window, bool hide) { return UniFunctions::BringWindowToFront(window, hide); }

// --- the running-task manager -------------------------------------------------------------------

TfrmRunningTasks::TfrmRunningTasks(HWND owner, RunningTaskView* running)
    : forms::TForm(owner, RunningTasksStyle()),
      lstRunningTasks(Add<forms::TListView>("lstRunningTasks", TPlace{10, 84, 400, 130}, forms::TViewStyle::Report,
                                            forms::TListView::RowSelect)),
      comKillTask(Add<forms::TButton>("comKillTask", TPlace{10, 226, 90, 26}, "&End Task")),
      comKillAll(Add<forms::TButton>("comKillAll", TPlace{110, 226, 90, 26}, "End &All")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{320, 226, 90, 26}, "&Cancel")), running_(running) {
    auto& image = Add<forms::TImage>("Image1", TPlace{10, 10, 32, 32});
    image.SetBitmap(forms::CreatePictureBitmap(forms::TPicture::ProductSmall, 32));
    Add<forms::TLabel>("Label1", TPlace{52, 10, 358, 40},
                       "Highlight an entry below and select 'End Task' to stop a running task.  This option is useful "
                       "to halt errant tasks.",
                       true);
    Add<forms::TLabel>("lblRunningTasks", TPlace{10, 64, 200, 16}, "&Running Tasks");
    // The "Line" column shows the current step out of the step count; see AddRow.
    lstRunningTasks.AddColumn("Task Name", 130);
    lstRunningTasks.AddColumn("Line", 40);
    lstRunningTasks.AddColumn("Started", 139);
    comCancel.ModalResult = forms::mrCancel;
    // Enter ends the selected task, while Escape only closes the window.
    SetDefaultButton(&comKillTask);
    SetCancelButton(&comCancel);
    comKillTask.OnClick = [this] { comKillTaskClick(); };
    comKillAll.OnClick = [this] { comKillAllClick(); };
    OnActivate = [this] { FormActivate(); };
}

// The tracker slot rides along as item data, so a row keeps naming its run after other rows are
// deleted. A StepIndex of 2 with a StepCount of 5 shows "3/5", and a Started of 0 leaves that
// column empty.
void TfrmRunningTasks::AddRow(const RunningTaskView::Row& row) {
    lstRunningTasks.AddItem(row.TaskName,
                            {IntToStr(row.StepIndex + 1) + "/" + IntToStr(row.StepCount),
                             row.Started != 0 ? FormatDateTimeShort(row.Started) : std::string()},
                            -1, static_cast<LPARAM>(row.Slot));
}

int TfrmRunningTasks::SlotOf(int row) const { return static_cast<int>(lstRunningTasks.ItemData(row)); }

// Nothing happens without a selection. After a Yes the row leaves the list even when no view is
// linked.
void TfrmRunningTasks::comKillTaskClick() {
    const int row = lstRunningTasks.SelectedIndex();
    if (row < 0)
        return;
    const std::string text = swmsg::StopTaskBefore + lstRunningTasks.ItemText(row) + "?";
    if (MessageBoxA(nullptr, text.c_str(), swmsg::StopTaskTitle, QuestionStyle) != IDYES)
        return;
    if (running_)
        running_->Terminate(SlotOf(row));
    lstRunningTasks.DeleteItem(row);
}

void TfrmRunningTasks::comKillAllClick() {
    if (lstRunningTasks.Count() == 0)
        return;
    if (MessageBoxA(nullptr, swmsg::StopAll, swmsg::StopAllTitle, QuestionStyle) != IDYES)
        return;
    // The slots are read from the list before it is cleared, and every listed run is asked to end.
    for (int row = 0; row < lstRunningTasks.Count(); ++row)
        if (running_)
            running_->Terminate(SlotOf(row));
    lstRunningTasks.Clear();
}

// Each activation focuses and selects the first row, so End Task acts on it at once; an empty list
// keeps the default focus.
void TfrmRunningTasks::FormActivate() {
    if (lstRunningTasks.Count() == 0)
        return;
    lstRunningTasks.SetFocus();
    lstRunningTasks.SetSelected(0, true);
    lstRunningTasks.SetItemFocused(0);
}

// --- the corner notice ---------------------------------------------------------------------------

TfrmTaskRunning::TfrmTaskRunning(HWND owner)
    : forms::TForm(owner, TaskRunningStyle()),
      lblText(Add<forms::TLabel>("lblText", TPlace{8, 4, 230, 14}, "Zentrova is currently running a task.")),
      lblToPress(Add<forms::TLabel>("lblToPress", TPlace{8, 18, 230, 26},
                                    "Press Ctrl+Alt+PageDown to view the Zentrova Running Task Manager.", true)),
      chkNeverAgain(Add<forms::TCheckBox>("chkNeverAgain", TPlace{8, 44, 230, 16}, "Do not show this screen")) {
    OnShow = [this] { FormShow(); };
    chkNeverAgain.OnClick = [this] { chkNeverAgainClick(); };
}

void TfrmTaskRunning::FormShow() {
    RECT bounds{};
    GetWindowRect(Handle(), &bounds);
    // Fixed offsets from the screen's lower-right corner: on a 1024 by 768 screen the notice's top
    // left lands at 754, 658. The size stays as it is.
    const int top = GetSystemMetrics(SM_CYSCREEN) - 110;
    const int left = GetSystemMetrics(SM_CXSCREEN) - 270;
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmTaskRunning::ShowInactive() {
    // Shown many times while tasks start, on the thread that answers the input hooks: without
    // activating it there is no foreground to take and give back each time.
    if (!Visible())
        ShowWindow(Handle(), SW_SHOWNOACTIVATE);
}

// Stores the inverse of the box: ticking it writes ShowTaskWindow false, which ShowNotice reads in
// order to skip later showings.
void TfrmTaskRunning::chkNeverAgainClick() {
    TRegistry registry;
    if (registry.OpenKey(regpath::Product, true))
        registry.WriteBool("ShowTaskWindow", !chkNeverAgain.Checked());
}

// --- the shell part of the main window -----------------------------------------------------------

TServiceShell::TServiceShell(MainWindowLinks& links) : links_(links), worker_(links.Worker) {
    // The menu is built before it is handed to the tray window. The tray starts hidden, and only a
    // right click opens the menu.
    BuildMenu();
    trayWindow_.SetPopupMenu(&pumTrayMenu);
    TTrayComp& tray = trayWindow_.Tray();
    tray.SetHide(true);
    tray.RestoreOn = arNone;
    tray.PopupMenuOn = arRightClick;
    tray.OnLButtonDblClick = [this] { TrayIconLButtonDblClick(); };
    // Images: 0 processing off, 1 a task runs, 2 processing on, 3 deployables downloading.
    std::vector<IconHandle> handles;
    // icons_ owns the icons for the shell's lifetime. The tray gets their raw handles in the same
    // order, so an image number given to SetTrayState indexes this list.
    for (forms::TPicture picture : {forms::TPicture::TrayDisabled, forms::TPicture::TrayBusy,
                                    forms::TPicture::TrayEnabled, forms::TPicture::Attempting}) {
        icons_.emplace_back(forms::CreatePictureIcon(picture, 16));
        handles.push_back(reinterpret_cast<IconHandle>(icons_.back().get()));
    }
    tray.SetIcons(handles);
    // The corner notice is made when it first shows, on the service's second thread: showing a
    // window takes Wine tens of milliseconds, which the main thread, answering the input hooks,
    // must not spend; and a service that runs no task does without the window and the thread.
    // It is shown and hidden there too, and freed there below.
}

TServiceShell::~TServiceShell() {
    // A notice made on the second thread is freed there while the thread still runs.
    if (worker_ && worker_->Started())
        (void)worker_->Call([this] {
            TaskRunningWindow.reset();
            return true;
        });
    // This reset covers a notice made on this thread, with no worker linked or with Call running
    // the job inline. It does nothing once the notice is gone.
    TaskRunningWindow.reset();
    trayWindow_.SetPopupMenu(nullptr);
    trayWindow_.Tray().SetVisible(false);
}

void TServiceShell::BuildMenu() {
    // Items are found again by name (SetTrayState looks up "menuEnable"), so the names must stay
    // as they are.
    auto& open = pumTrayMenu.Add("mnuOpen", "Open", [this] { mnuOpenClick(); });
    open.SetDefault(true);
    pumTrayMenu.Add("menuEnable", "&Enable Automated Processing", [this] { menuEnableClick(); }).SetChecked(true);
    pumTrayMenu.Add("ViewEventLog1", "View Event &Log...").SetVisible(false);
    pumTrayMenu.Add("mnuHelp", "Help", [this] { mnuHelpClick(); });
    // The enterprise side shows and handles these.
    pumTrayMenu.Add("itmEnterpriseDivider", "-").SetVisible(false);
    pumTrayMenu.Add("itmIPAddress", "IP: ").SetVisible(false);
    pumTrayMenu.Add("itmConnections", "View Connections").SetVisible(false);
    auto& accept = pumTrayMenu.Add("itmAutoAcceptPushedTasks", "Auto Accept Pushed Tasks");
    accept.SetChecked(true);
    accept.SetVisible(false);
    pumTrayMenu.Add("itmServerActivity", "View Task Server Activity").SetVisible(false);
    pumTrayMenu.Add("mnuBreak1", "-");
    auto& web = pumTrayMenu.Add("mnuWeb", "Velisk On The Web...");
    web.Add("mnuHomePage", "www.velisk.com", [] { OpenWebPage("http://www.velisk.com/"); });
    web.Add("mnuTechSupport", "Technical Support", [] { OpenWebPage("http://www.velisk.com/support/"); });
    web.Add("mnuSubscribe", "Subscribe to our newsletter", [] { OpenWebPage("http://www.velisk.com/newsletter/"); });
    web.Add("mnuScripts", "Sample BASIC Scripts", [] { OpenWebPage("http://www.velisk.com/scripts/"); });
    web.Add("itmUserResource", "Zentrova User &Resource Center...",
            [] { OpenWebPage("http://www.velisk.com/zentrova/resources/"); });
    web.Add("itmUpgrades", "Upgrades", [] { OpenWebPage("http://www.velisk.com/zentrova/upgrades/"); });
    pumTrayMenu.Add("mnuBreak2", "-");
    pumTrayMenu.Add("mnuExit", "Exit", [this] { mnuExitClick(); });
}

void TServiceShell::SetTrayVisible(bool visible) { trayWindow_.Tray().SetVisible(visible); }

void TServiceShell::SetTrayState(const std::string& hint, int image) {
    // The Enable item is ticked only when ProcessingOn is linked and answers true.
    if (auto* item = pumTrayMenu.Find("menuEnable"))
        item->SetChecked(links_.ProcessingOn && links_.ProcessingOn());
    trayWindow_.Tray().SetHint(hint);
    trayWindow_.Tray().SetIconIndex(image);
}

namespace {

// A minimised or hidden configuration manager is restored by its own thread (which activates it
// as it restores it; the service never waits for it) and brought to the front.
void BringSettingsBack(HWND settings) {
    if (IsIconic(settings) || !IsWindowVisible(settings))
        ShowWindowAsync(settings, SW_RESTORE);
    SetForegroundWindow(settings);
}

} // namespace

void TServiceShell::mnuOpenClick() {
    // A running configuration manager is brought back rather than started again. Otherwise it is
    // started from the program folder, with that folder as its working directory.
    if (HWND settings = FindSettingsWindow()) {
        BringSettingsBack(settings);
        return;
    }
    const std::string folder = GetProgramFolder();
    const std::string exe = folder + "SETTINGS.EXE";
    ShellExecuteA(nullptr, "open", exe.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
}

void TServiceShell::TrayIconLButtonDblClick() {
    // Same outcome as Open, with the window looked up here.
    HWND settings = FindSettingsWindow();
    if (!settings) {
        mnuOpenClick();
        return;
    }
    BringSettingsBack(settings);
}

void TServiceShell::menuEnableClick() {
    // Toggles processing. An unlinked ProcessingOn counts as off, so the click asks to turn
    // processing on.
    if (links_.SetProcessing)
        links_.SetProcessing(!(links_.ProcessingOn && links_.ProcessingOn()));
}

void TServiceShell::mnuHelpClick() {
    // As the configuration manager opens it: through the shell, or a word that it is missing.
    const std::string folder = GetProgramFolder();
    const std::string help = folder + text::HelpFile;
    if (!FileExists(help)) {
        MessageBoxA(nullptr, text::NoHelp, text::NoHelpTitle, MB_ICONINFORMATION | MB_SETFOREGROUND);
        return;
    }
    ShellExecuteA(nullptr, "open", help.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
}

void TServiceShell::mnuExitClick() {
    // Without the warning preference, or with it unlinked, the service shuts down at once.
    if (links_.WarnOnShutdown && links_.WarnOnShutdown()) {
        // The menu is detached while the question shows. Pending messages are handled first, and
        // the application is brought forward so that the box appears in front.
        trayWindow_.SetPopupMenu(nullptr);
        forms::Application().ProcessMessages();
        SetForegroundWindow(forms::Application().Handle());
        const int answer = MessageBoxA(nullptr, swmsg::QuitQuestion, swmsg::QuitTitle,
                                       QuestionStyle | MB_TOPMOST);
        // The menu is reattached before the answer is checked, so both answers leave it in place.
        trayWindow_.SetPopupMenu(&pumTrayMenu);
        if (answer != IDYES)
            return;
    }
    if (links_.ShutdownFromTray)
        links_.ShutdownFromTray();
}

void TServiceShell::ShowRunningTaskManager() {
    // A second request while the window is open is ignored; only the guard below clears
    // RunningTasksWindow.
    if (RunningTasksWindow)
        return;
    // The window lives on this stack frame for the length of the modal run.
    TfrmRunningTasks window(nullptr, links_.Running);
    RunningTasksWindow = &window;
    // Triggers are paused first, then the runs, and rows are read only after that. So no new run
    // appears in the list and no listed slot is freed while the window is open.
    if (links_.PauseTriggers)
        links_.PauseTriggers(true);
    if (links_.Running)
        links_.Running->Pause(true);
    trayWindow_.SetPopupMenu(nullptr);
    // Everything comes back on every way out, also when the window fails.
    struct Resume {
        TServiceShell& shell;
        // Declared after the window, the guard runs before the window is destroyed, on a normal
        // return or an exception alike. The triggers resume last.
        ~Resume() {
            shell.trayWindow_.SetPopupMenu(&shell.pumTrayMenu);
            if (shell.links_.UpdateTrayIcon)
                shell.links_.UpdateTrayIcon();
            if (shell.links_.Running)
                shell.links_.Running->Pause(false);
            shell.RunningTasksWindow = nullptr;
            if (shell.links_.PauseTriggers)
                shell.links_.PauseTriggers(false);
        }
    } resume{*this};
    if (links_.Running)
        for (const auto& row : links_.Running->Rows())
            window.AddRow(row);
    // Brings the application forward, with hide as true, so that the modal window opens in front.
    Win98SetForegroundWindow(forms::Application().Handle(), true);
    window.ShowModal();
}

void TServiceShell::DisplayProcessingWindow(bool show) {
    // The notice is made only on the first request to show it. The flag is set even if making
    // fails, so there is no second attempt. A hide before that finds no window and does nothing.
    if (show && !TaskRunningWindowMade) {
        TaskRunningWindowMade = true;
        // Made while this thread waits: the application's list of dialog windows, which this
        // thread reads for every message it dispatches, changes only then.
        auto make = [this] {
            TaskRunningWindow = std::make_unique<TfrmTaskRunning>(nullptr);
            return true;
        };
        (void)(worker_ ? worker_->Call(make) : make());
    }
    // Handed over in order: the last request decides whether the notice ends up shown.
    if (worker_)
        worker_->Post([this, show] { ShowNotice(show); });
    else
        ShowNotice(show);
}

void TServiceShell::ShowNotice(bool show) {
    if (!TaskRunningWindow)
        return;
    if (!show) {
        TaskRunningWindow->Hide();
        return;
    }
    TRegistry registry;
    // A missing key or value leaves the notice shown; only a stored false skips it.
    if (registry.OpenKeyReadOnly(regpath::Product) && !registry.ReadBool("ShowTaskWindow").value_or(true))
        return;
    // The foreground window is read before showing so that it can be handed back.
    HWND previous = GetForegroundWindow();
    // The box starts unticked at each showing.
    TaskRunningWindow->chkNeverAgain.SetChecked(false);
    TaskRunningWindow->ShowInactive();
    // The notice never takes the foreground: it is given back when the notice took it, never when
    // another window did meanwhile (the message the starting run shows must stay in front).
    if (previous && GetForegroundWindow() == TaskRunningWindow->Handle())
        Win98SetForegroundWindow(previous, false);
}

std::unique_ptr<ShellSide> MakeServiceShell(MainWindowLinks& links) { return std::make_unique<TServiceShell>(links); }

} // namespace zv

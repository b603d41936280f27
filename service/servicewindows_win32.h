#pragma once
// The service's own windows: the running-task manager TfrmRunningTasks (Ctrl+Alt+PageDown)
// and the corner notice TfrmTaskRunning shown while tasks run; and TServiceShell, the tray
// icon with its menu and these windows as one part of the main window.
#include <windows.h>

#include <functional>
#include <memory>

#include "forms/controls_win32.h"
#include "forms/form_win32.h"
#include "forms/menu_win32.h"
#include "service/serviceparts_win32.h"
#include "service/servicethread_win32.h"
#include "service/trayicon_win32.h"

namespace zv {

namespace swmsg {
inline constexpr const char* StopTaskBefore = "Are you sure you want stop task ";
inline constexpr const char* StopTaskTitle = "Stop task?";
inline constexpr const char* StopAll = "Are you sure you want stop ALL the tasks?";
inline constexpr const char* StopAllTitle = "Stop ALL tasks?";
inline constexpr const char* QuitQuestion =
    "If you close Zentrova your tasks will not be performed! Are you sure you want to quit?";
inline constexpr const char* QuitTitle = "Quit Zentrova";
} // namespace swmsg

class TfrmRunningTasks final : public forms::TForm {
public:
    TfrmRunningTasks(HWND owner, RunningTaskView* running);

    void AddRow(const RunningTaskView::Row& row);
    void comKillTaskClick();
    void comKillAllClick();
    void FormActivate();

    forms::TListView& lstRunningTasks;
    forms::TButton& comKillTask;
    forms::TButton& comKillAll;
    forms::TButton& comCancel;

private:
    int SlotOf(int row) const;
    RunningTaskView* running_;
};

class TfrmTaskRunning final : public forms::TForm {
public:
    explicit TfrmTaskRunning(HWND owner);
    void FormShow();
    void chkNeverAgainClick();
    // Shows the notice where FormShow places it, leaving the foreground window as it is.
    void ShowInactive();

    forms::TLabel& lblText;
    forms::TLabel& lblToPress;
    forms::TCheckBox& chkNeverAgain;
};

// Brings a window to the foreground; on the oldest systems the foreground lock is lifted for it.
bool Win98SetForegroundWindow(HWND window, bool hide);

class TServiceShell final : public ShellSide {
public:
    TServiceShell(MainWindowLinks& links);
    ~TServiceShell() override;

    void SetTrayVisible(bool visible) override;
    void SetTrayState(const std::string& hint, int image) override;
    void ShowRunningTaskManager() override;
    void DisplayProcessingWindow(bool show) override;

    // Tray menu handlers.
    void mnuOpenClick();
    void menuEnableClick();
    void mnuHelpClick();
    void mnuExitClick();
    void TrayIconLButtonDblClick();

    TTrayComp& TrayIcon() { return trayWindow_.Tray(); }
    forms::TPopupMenu pumTrayMenu;

private:
    void BuildMenu();
    // On the notice's thread: the corner notice shown or closed.
    void ShowNotice(bool show);

    MainWindowLinks& links_;
    TServiceThread* const worker_;
    TTrayIconWindow trayWindow_;
    std::vector<UniqueIcon> icons_;
    // Made, shown, hidden and freed on the worker's thread (on this one without a worker).
    std::unique_ptr<TfrmTaskRunning> TaskRunningWindow;
    bool TaskRunningWindowMade = false; // read and set on the main thread only
    TfrmRunningTasks* RunningTasksWindow = nullptr;
};

} // namespace zv

#pragma once
// The event and window triggers, the tray icon with its menu, the service windows and the end
// of the user session, as parts of the service's main window (hostparts_win32.h). The main window
// hands them what they need of it in MainWindowLinks.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "service/hostparts_win32.h"
#include "service/runningview.h"

namespace zv {

class ZVTaskList;
class TZVLogger;
class TServiceThread;

struct MainWindowLinks {
    TaskRunner* Runner = nullptr;               // every start of a task goes through it
    RunningTaskView* Running = nullptr;          // null: the window lists nothing
    std::function<ZVTaskList*()> TaskList;
    std::function<TZVLogger*()> Logger;
    std::function<bool()> ProcessingOn;
    std::function<void(bool on)> SetProcessing;
    std::function<void()> UpdateTrayIcon;
    std::function<bool()> WarnOnShutdown;        // the preference
    std::function<void()> ShutdownFromTray;      // log, clean up and end the service
    // Remembers and stops all three triggers (true), or returns each to its state (false).
    std::function<void(bool pause)> PauseTriggers;
    std::function<void()> AttemptDisconnect;    // log off the enterprise server
    // The service's second thread (the corner notice lives there); null: everything on the
    // calling thread. It outlives the parts made with these links.
    TServiceThread* Worker = nullptr;
};

// The main window's extra entries: system broadcasts and the end of the session.
class SessionSide {
public:
    virtual ~SessionSide() = default;
    // WM_TIMECHANGE, WM_COMPACTING, WM_DEVMODECHANGE, WM_DISPLAYCHANGE, WM_PALETTECHANGED,
    // WM_SPOOLERSTATUS, WM_QUERYENDSESSION and WM_ENDSESSION of the main window; true with the
    // result when handled.
    virtual bool HandleMainWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
};

class TServiceTriggers;

// The links of this process's main window; the main window fills them before it creates its
// parts, so that the parts can be made without arguments.
MainWindowLinks& ServiceLinks();

std::unique_ptr<TServiceTriggers> MakeServiceTriggers(MainWindowLinks& links);
std::unique_ptr<ShellSide> MakeServiceShell(MainWindowLinks& links);
// triggers: the broadcasts' tasks run through them (null: broadcasts do nothing).
std::unique_ptr<SessionSide> MakeServiceSession(MainWindowLinks& links, TServiceTriggers* triggers);

} // namespace zv

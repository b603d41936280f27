#pragma once
// What the console windows use of the configuration manager's main window: the shared block's
// two views, the reply event pairs, the task service's window, the selected tasks and the
// application's message hook. The main window fills it in; tests give their own block, events
// and service window.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "taskmodel/mainwindows_win32.h"

namespace zv {

struct ConsoleHost {
    // Owner of the status windows, which open 30 pixels right of and below its top-left corner.
    HWND MainWindow = nullptr;
    // Both views show the same bytes of "ZVEntMapFile"; null when the block could not be made.
    char* EntMapView = nullptr;
    char* EntMapView2 = nullptr;
    std::size_t BlockSize = 8000;
    // The list replies' pair and the deploy authorisation's pair (auto-reset events).
    HANDLE ReplyEvent = nullptr;
    HANDLE ReplyTimeoutEvent = nullptr;
    HANDLE NetworkWaitEvent = nullptr;
    HANDLE TimerEvent = nullptr;
    // The task service's main window, null when it is not running (by default looked up by its
    // class and caption).
    std::function<HWND()> FindService;
    // This machine's client identifier, empty when it has none (by default the client identity).
    std::function<std::string()> OwnClientId;
    // Captions of the selected rows of the main window's task list view, in list order.
    std::function<std::vector<std::string>()> SelectedTasks;
    // Gives the application's message hook back to the main window's handler.
    std::function<void()> RestoreMessageHook;
};

// FindService, or the default look-up when the host gives none.
HWND FindServiceOf(const ConsoleHost& host);

// The current date and time in the user's short date and long time formats.
std::string DeployTimeText();

} // namespace zv

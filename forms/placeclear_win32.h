#pragma once
// A window another program is about to show (Notepad with the log) placed clear of the
// notification area, so that the tray icon stays in reach while it is open.
#include <windows.h>

#include <vector>

#include "forms/form_win32.h"

namespace zv::forms {

class TClearOfTray {
public:
    TClearOfTray() : timer_(100, [this] { Look(); }) {}
    // Watches for up to timeoutMs for a shown top-level window of that class that is not on the
    // screen now, and moves the first one clear of the notification area (it stays where it is
    // when it is clear already). A watch asked for meanwhile takes the place of the one before.
    void Watch(const char* windowClass, DWORD timeoutMs = 15000);

private:
    void Look();

    const char* class_ = nullptr;
    std::vector<HWND> before_;
    DWORD until_ = 0;
    TTimer timer_;
};

} // namespace zv::forms

#pragma once
// Windows of the test process: a plain top-level one to watch, type into or find, and hidden stand-ins for main windows.
#include <windows.h>

#include <string>

#include "base/handles_win32.h"

namespace zv::testing {

class PlainWindow {
public:
    // Shown and brought to the front unless visible is false.
    explicit PlainWindow(const std::string& title, bool visible = true);
    void Show();
    HWND Handle() const { return hwnd_.get(); }

private:
    UniqueWindow hwnd_;
};

// A hidden window of that class and caption, served by proc, standing in for a program's main window
// that other code finds by its class; the class is registered on first use.
UniqueWindow StandInWindow(const char* className, const char* caption, WNDPROC proc = DefWindowProcA);

} // namespace zv::testing

#pragma once
// A plain top-level window of the test process with a given title, for tests that need one to watch, type into or find.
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

} // namespace zv::testing

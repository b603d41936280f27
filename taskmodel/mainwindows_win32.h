#pragma once
// The configuration manager's and the task service's main windows, found by their class and
// caption. Looked up before each message: either program may come and go.
#include <windows.h>

namespace zv {

HWND FindSettingsWindow();
HWND FindServiceWindow();

} // namespace zv

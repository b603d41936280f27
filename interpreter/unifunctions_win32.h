#pragma once
// Bringing a window of another program to the foreground from the background task service,
// and the version tests that decide whether the foreground lock must be lifted for it.
#include <windows.h>

namespace zv {

class UniFunctions {
public:
    // Shows the window and brings it to the front; answers SetForegroundWindow's result.
    static bool ForceForegroundWindow(HWND window) { return BringWindowToFront(window, false); }
    // The same, the window shown hidden instead on the older systems when hide is set.
    static bool BringWindowToFront(HWND window, bool hide);
    static bool IsOldWin9x();
    static bool IsOldWinNT();
};

} // namespace zv

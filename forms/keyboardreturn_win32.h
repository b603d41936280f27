#pragma once
// The window of this program that had the keyboard takes it back when a window of another
// program closes and leaves it to nobody, where Wine's windows are unmanaged (no window manager
// gives the keyboard to the next window then). Elsewhere it does nothing.
#include <windows.h>

#include "forms/form_win32.h"
#include "forms/keyboardreturn.h"

namespace zv::forms {

class TKeyboardReturn {
public:
    // Looks at the front window every 50 ms on the calling thread (also inside modal loops: menus,
    // message boxes, common dialogs) while this object lives, where windows are unmanaged.
    TKeyboardReturn();
    TKeyboardReturn(const TKeyboardReturn&) = delete;
    TKeyboardReturn& operator=(const TKeyboardReturn&) = delete;

    // Wine draws and places this program's windows itself, no window manager handing out the
    // keyboard: its X11 driver's "Managed" setting is "N", for this program or for all.
    static bool WindowsUnmanaged();

private:
    void Look();

    KeyboardReturn keeper_;
    HWND focus_ = nullptr; // the control of ours that had the focus when ours was last in front
    bool hasSelection_ = false; // that control is an edit box; its selection then:
    DWORD selStart_ = 0, selEnd_ = 0;
    TTimer timer_;
};

} // namespace zv::forms

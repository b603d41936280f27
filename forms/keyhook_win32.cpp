/*
 * Subclasses one control's window so typed characters and released keys reach the TKeyHook's
 * handlers before the control. The object's address travels as the subclass's reference data, and
 * Proc gets back to the handlers through it.
 */
#include "forms/keyhook_win32.h"

#include <commctrl.h>

#include "forms/application_win32.h"

namespace zv::forms {

namespace {
constexpr UINT_PTR kHookId = 0x4B48; // one hook per control
}

TKeyHook::TKeyHook(TControl& control) : hwnd_(control.Handle()) {
    SetWindowSubclass(hwnd_, Proc, kHookId, reinterpret_cast<DWORD_PTR>(this));
}

TKeyHook::~TKeyHook() {
    if (IsWindow(hwnd_))
        RemoveWindowSubclass(hwnd_, Proc, kHookId);
}

LRESULT CALLBACK TKeyHook::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TKeyHook*>(data);
    if (msg == WM_CHAR && self->OnKeyPress) {
        char key = static_cast<char>(wParam);
        Application().Guard([&] { self->OnKeyPress(key); });
        // A handler that set the character to 0 swallows it, and the control never sees this
        // WM_CHAR.
        if (key == 0)
            return 0;
        // Whatever the handler left is passed on in place of the typed character, so a filter can
        // also replace a key.
        wParam = static_cast<unsigned char>(key);
    } else if (msg == WM_KEYUP && self->OnKeyUp) {
        const WORD key = static_cast<WORD>(wParam);
        Application().Guard([&] { self->OnKeyUp(key); });
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

} // namespace zv::forms

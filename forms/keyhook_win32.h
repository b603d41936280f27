#pragma once
// Keys typed into a control before the control sees them: a filter may drop a typed character,
// and released keys are reported (edit controls have no such events of their own).
#include <windows.h>

#include <functional>

#include "forms/form_win32.h"

namespace zv::forms {

class TKeyHook {
public:
    explicit TKeyHook(TControl& control);
    ~TKeyHook();
    TKeyHook(const TKeyHook&) = delete;
    TKeyHook& operator=(const TKeyHook&) = delete;

    // A typed character (WM_CHAR); set it to 0 to discard it.
    std::function<void(char& key)> OnKeyPress;
    // A released key (WM_KEYUP), by virtual key code.
    std::function<void(WORD key)> OnKeyUp;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    HWND hwnd_;
};

} // namespace zv::forms

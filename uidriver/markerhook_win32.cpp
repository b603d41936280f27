// The UI driver's message hook, a library of its own so that it can run on a thread of another
// process: it watches the messages a thread takes from its queue for the driver's marker (see
// WaitUntilHandled), tells the driver through a named event that the marker, and so every
// message posted before it, has been taken, and hands the window a WM_NULL in its place.
#include <windows.h>

#include <cstdio>

#include "base/handles_win32.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK ZvUiDriverMarkerHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        static const UINT marker = RegisterWindowMessageA("ZentrovaUiDriverMarker");
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (marker != 0 && msg->message == marker) {
            char name[64];
            std::snprintf(name, sizeof name, "ZentrovaUiDriverMarker-%lu-%lu", static_cast<unsigned long>(msg->wParam),
                          static_cast<unsigned long>(msg->lParam));
            if (const zv::UniqueHandle seen(OpenEventA(EVENT_MODIFY_STATE, FALSE, name)); seen)
                SetEvent(seen.get());
            msg->message = WM_NULL;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

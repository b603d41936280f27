/*
 * Registers a window class for the forms' own controls unless GetClassInfoA already finds it under
 * the application's instance, and answers the name for window creation.
 */
#include "forms/childclass_win32.h"

#include "forms/application_win32.h"

namespace zv::forms {

const char* RegisterChildClass(const char* name, WNDPROC proc, LPCSTR cursor) {
    WNDCLASSA existing{};
    if (!GetClassInfoA(Application().HInstance(), name, &existing)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = Application().HInstance();
        wc.hCursor = LoadCursor(nullptr, cursor);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    return name;
}

} // namespace zv::forms

/*
 * Looks up each program's main window by class and caption with FindWindowA, which gives null when
 * none is open.
 */
#include "taskmodel/mainwindows_win32.h"

#include "taskmodel/zvmessages.h"

namespace zv {

HWND FindSettingsWindow() { return FindWindowA(SettingsWindowClass, SettingsWindowCaption); }
HWND FindServiceWindow() { return FindWindowA(ServiceWindowClass, ServiceWindowCaption); }

} // namespace zv

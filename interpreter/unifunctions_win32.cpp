#include "interpreter/unifunctions_win32.h"

#include <cstdint>

#include "interpreter/osversion.h"

namespace zv {
namespace {

bool VersionInfo(OSVERSIONINFOA& info) {
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExA(&info) != FALSE;
#pragma GCC diagnostic pop
}

} // namespace

bool UniFunctions::IsOldWin9x() {
    OSVERSIONINFOA v;
    return VersionInfo(v) && IsOldWin9xVersion(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion);
}

bool UniFunctions::IsOldWinNT() {
    OSVERSIONINFOA v;
    return VersionInfo(v) && IsOldWinNTVersion(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion);
}

bool UniFunctions::BringWindowToFront(HWND window, bool hide) {
    if (!IsOldWin9x() && !IsOldWinNT())
        return SetForegroundWindow(window) != FALSE;
    DWORD timeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    ShowWindow(window, hide ? SW_HIDE : SW_SHOW);
    const bool result = SetForegroundWindow(window) != FALSE;
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(timeout)), 0);
    return result;
}

} // namespace zv

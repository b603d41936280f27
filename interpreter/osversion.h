#pragma once
// The Windows versions that refuse the foreground to a background program unless the
// foreground lock time-out is lifted: Windows 95 and 98, and NT up to 4.0.
namespace zv {

inline constexpr unsigned PlatformWin9x = 1; // VER_PLATFORM_WIN32_WINDOWS
inline constexpr unsigned PlatformNT = 2;    // VER_PLATFORM_WIN32_NT

constexpr bool IsOldWin9xVersion(unsigned platform, unsigned major, unsigned minor) {
    return platform == PlatformWin9x && major <= 4 && minor <= 10;
}
constexpr bool IsOldWinNTVersion(unsigned platform, unsigned major, unsigned minor) {
    return platform == PlatformNT && major <= 4 && minor <= 10;
}

} // namespace zv

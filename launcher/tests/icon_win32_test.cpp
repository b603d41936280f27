/*
 * Checks that the icon file beside the test program loads from disk at both 16 and 32 pixels.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

TEST(ShortcutIcon, TheProgramFolderIconLoadsInBothSizes) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string icon(path);
    // Keeps the folder and its trailing backslash.
    icon.resize(icon.find_last_of('\\') + 1);
    icon += "Zentrova.ico";
    for (int size : {16, 32}) {
        HANDLE loaded = LoadImageA(nullptr, icon.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE);
        ASSERT_NE(loaded, nullptr) << icon << " at " << size;
        DestroyIcon(static_cast<HICON>(loaded));
    }
}

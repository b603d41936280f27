// Settings.exe: the configuration manager.
#include <windows.h>

#include "settings/mainform_win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return zv::RunSettings();
}

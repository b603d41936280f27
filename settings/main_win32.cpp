// Settings.exe: the configuration manager.
#include <windows.h>

#include "settings/mainform_win32.h"
#include "settings/pushopen_win32.h"

// Only the push-task window is supplied; TfrmSettings fills every other empty part of the
// environment with defaults.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    zv::SettingsEnvironment environment;
    environment.ShowPushTasks = [](zv::TfrmSettings& settings) { zv::ShowPushTasks(settings); };
    return zv::RunSettings(std::move(environment));
}

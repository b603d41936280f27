// Zentrova.exe: the task service.
#include <windows.h>

#include "service/mainform_win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return zv::RunTaskService(); }

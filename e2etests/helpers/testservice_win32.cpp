// A Windows service for the service steps' tests: it runs until asked to stop, can be paused
// and continued, and writes each state it reaches to "zvtestservice.log" beside its program.
#include <windows.h>

#include <string>

#include "base/handles_win32.h"

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
SERVICE_STATUS g_state = {};
HANDLE g_stop = nullptr;

void Log(const char* line) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string file(path);
    file.resize(file.find_last_of('\\') + 1);
    file += "zvtestservice.log";
    const zv::UniqueHandle h(CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h)
        return;
    const std::string text = std::string(line) + "\r\n";
    DWORD written = 0;
    WriteFile(h.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Written down before it is reported, so that whoever sees the state finds the line.
void Report(DWORD state, const char* name) {
    Log(name);
    g_state.dwCurrentState = state;
    SetServiceStatus(g_status, &g_state);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        Report(SERVICE_STOP_PENDING, "STOP_PENDING");
        SetEvent(g_stop);
        return NO_ERROR;
    case SERVICE_CONTROL_PAUSE: Report(SERVICE_PAUSED, "PAUSED"); return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE: Report(SERVICE_RUNNING, "RUNNING"); return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE: SetServiceStatus(g_status, &g_state); return NO_ERROR;
    default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, char** names) {
    g_status = RegisterServiceCtrlHandlerExA(names && names[0] ? names[0] : "", Handler, nullptr);
    if (!g_status)
        return;
    g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_state.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_state.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    Report(SERVICE_RUNNING, "RUNNING");
    // Bounded: a service left behind by a broken test ends by itself.
    WaitForSingleObject(g_stop, 10 * 60 * 1000);
    Report(SERVICE_STOPPED, "STOPPED");
}

} // namespace

int main() {
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

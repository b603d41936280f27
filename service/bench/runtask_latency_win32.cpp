// Time from a posted ZVM_RUNTASK to the start of the task's first step, under Wine. Run by
// hand: it starts Zentrova.exe from its own folder with a task file in a temporary folder
// and measures the run's ZVM_TASKSTART, which the interpreter posts just before the first step.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "testsupport/servicefixture_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

int main() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "zvlatency";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string taskFile = folder + "\\TASKS.ZVD";
    {
        ZVTaskList list(taskFile);
        ZVTask* t = list.AddTask();
        t->Name = "Latency";
        t->Steps = {"CREATEVAR: \"x\",\"1\""};
        t->StepCount = 1;
        if (!list.SaveTaskFile().ok())
            return 1;
    }
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string bin(exe);
    bin.resize(bin.find_last_of('\\'));

    // Without a window manager each hide of the corner notice would wait for it in vain.
    uidriver::PrepareWineWindows("Zentrova.exe");
    SettingsStandIn settings;
    ResetProductKey({{"TaskFile", taskFile}, {"LogFile", folder + "\\Zentrova.log"}},
                    {{"ScanTime", 1}, {"LogThreshold", 1}, {"LogEvents", 0}, {"ShowTrayIcon", 0}, {"FirstRun", 0}});
    ServiceProcess service;
    if (!service.Start(bin))
        return 1;
    HWND window = service.WaitWindow();
    if (!window || !WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 10000))
        return 1;

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        const int before = settings.Count(ZVM_TASKSTART, "Latency");
        LARGE_INTEGER start, end;
        const ATOM atom = GlobalAddAtomA("Latency");
        QueryPerformanceCounter(&start);
        PostMessageA(window, ZVM_RUNTASK, atom, 8);
        while (settings.Count(ZVM_TASKSTART, "Latency") == before) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
        QueryPerformanceCounter(&end);
        ms.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
        Pump(50);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("ZVM_RUNTASK to first step, %zu runs: min %.1f ms, median %.1f ms, max %.1f ms\n", ms.size(), ms.front(),
                ms[ms.size() / 2], ms.back());
    service.Stop();
    return 0;
}

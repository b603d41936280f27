// The configuration manager's task list with 10,000 tasks, measured under Wine beside the task
// list load alone, in one run. Run by hand:
//
//   tools/wine-run build/win64/bin/settings_list_bench_win32.exe           (the test build)
//   tools/wine-run build/win64-release/bin/settings_list_bench_win32.exe   (as shipped)
//
// It writes a task list file of 10,000 tasks (schedules, hot keys, some disabled, some holding)
// into the temporary folder and reports, as the median of 5 runs each:
//   load alone   ZVTaskList::LoadTaskFile of that file (the baseline);
//   reload       what Settings does on ZVM_UPDATE: TZVTaskController::ReloadTaskList, the
//                file read again and every row of the visible main window brought up to date;
//   refresh      TZVTaskController::RefreshTaskList forced on the filled view (the status
//                column rewritten, the rows found by name);
//   refill       the view emptied and filled again (RefreshTaskList with clearFirst), as at start.
// The target is a reload within 3 times the load alone.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "forms/application_win32.h"
#include "settings/mainform_win32.h"

using namespace zv;

namespace {

constexpr int TaskCount = 10000;
constexpr int Runs = 5;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename F> double Median(F run) {
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        run();
        QueryPerformanceCounter(&b);
        times.push_back(Milliseconds(a, b));
        forms::Application().ProcessMessages();
    }
    std::sort(times.begin(), times.end());
    return times[Runs / 2];
}

} // namespace

int main() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string file = std::string(temp) + "settings_list_bench.zvd";
    {
        ZVTaskList list(file);
        for (int i = 0; i < TaskCount; ++i) {
            ZVTask* t = list.AddTask();
            t->Name = "Task number " + std::to_string(i);
            t->Enabled = i % 7 != 0;
            t->Holding = i % 11 == 0;
            t->TriggerFlags = i % 3 == 0 ? tfSchedule | tfHotKey : tfSchedule;
            t->HotKey = "%^f5";
            t->StartTime = 46000.5 + i;
            t->Repeating = 1;
            t->Interval = 1 + i % 5;
            t->IntervalUnit = iuDay;
            t->Steps = {"MESSAGE: \"Hello\",1", "PAUSE: 1 seconds"};
            t->StepCount = 2;
        }
        if (!list.SaveTaskFile()) {
            std::printf("could not write %s\n", file.c_str());
            return 1;
        }
    }

    const double loadAlone = Median([&] {
        ZVTaskList list(file);
        (void)list.LoadTaskFile();
    });

    auto store = std::make_shared<MemoryPreferenceStore>();
    store->KeyExists = true;
    store->Values["TaskFile"] = {true, 0, file};
    store->Values["WarnNoZentrova"] = {false, 0, ""};
    store->Values["AlreadyRan"] = {false, 1, ""};
    SettingsEnvironment env;
    env.Store = store;
    env.CommandLine = "Settings.exe";
    TfrmSettings form(std::move(env));
    if (!form.Started() || form.lstProcesses.Count() != TaskCount) {
        std::printf("the main window did not start with %d rows\n", TaskCount);
        return 1;
    }
    form.Show();
    forms::Application().ProcessMessages();

    const double reload = Median([&] { (void)form.TaskController->ReloadTaskList(); });
    const double refresh = Median([&] { form.TaskController->RefreshTaskList(false, true); });
    const double refill = Median([&] { form.TaskController->RefreshTaskList(true, true); });

    std::printf("Settings task list, %d tasks, median of %d runs (ms)\n", TaskCount, Runs);
    std::printf("  load alone (baseline)      %9.1f\n", loadAlone);
    std::printf("  reload on ZVM_UPDATE       %9.1f   %.2fx the load alone (target: within 3x)\n", reload,
                reload / loadAlone);
    std::printf("  refresh, rows in place     %9.1f   %.2fx\n", refresh, refresh / loadAlone);
    std::printf("  refill, view emptied first %9.1f   %.2fx\n", refill, refill / loadAlone);
    form.Close();
    (void)DeleteFileIfExists(file);
    return 0;
}

// The configuration manager's task list measured under Wine beside the task list load alone,
// in one run. Run by hand, with the number of tasks (10,000 when none) and the view the window
// opens in ("icons", the first start's, when none; "details", "list", "small"):
//
//   tools/wine-run build/win64/bin/settings_list_bench_win32.exe 100000 details  (the test build)
//   tools/wine-run build/win64-release/bin/settings_list_bench_win32.exe 100000  (as shipped)
//
// It writes a task list file of that many tasks (schedules, hot keys, some disabled, some
// holding) into a temporary folder of its own, so that two runs side by side never share a
// file, and reports the median of several runs each:
//   load alone   ZVTaskList::LoadTaskFile of that file (the baseline);
//   open         the main window made, its rows filled and shown, as at start;
//   run          what Settings does after the task service ran a task and rescheduled it: the
//                file changed in one task, then TZVTaskController::ReloadTaskList on ZVM_UPDATE
//                (the file read again and the rows brought up to date), timed until the read,
//                on its own thread where it goes there, was applied to the list and its rows;
//   no change    the same reload when nothing in the file changed;
//   refresh      TZVTaskController::RefreshTaskList forced on the filled view;
//   refill       the view emptied and filled again (RefreshTaskList with clearFirst).
// Targets: open within 3 times the load alone, run within 1.5 times.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "forms/application_win32.h"
#include "settings/mainform_win32.h"

using namespace zv;

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The median time of run, each run preceded by prepare (not timed).
template <typename P, typename F> double Median(int runs, P prepare, F run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare(i);
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        run();
        QueryPerformanceCounter(&b);
        times.push_back(Milliseconds(a, b));
        forms::Application().ProcessMessages();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
template <typename F> double Median(int runs, F run) {
    return Median(runs, [](int) {}, run);
}

std::unique_ptr<TfrmSettings> OpenSettings(const std::string& file, int view) {
    auto store = std::make_shared<MemoryPreferenceStore>();
    store->KeyExists = true;
    store->Values["TaskFile"] = {true, 0, file};
    store->Values["WarnNoZentrova"] = {false, 0, ""};
    store->Values["AlreadyRan"] = {false, 1, ""};
    store->Values["DisplayStyle"] = {false, view, ""};
    SettingsEnvironment env;
    env.Store = store;
    env.CommandLine = "Settings.exe";
    return std::make_unique<TfrmSettings>(std::move(env));
}

} // namespace

int main(int argc, char** argv) {
    const int taskCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = taskCount > 20000 ? 3 : 5;
    const std::string viewName = argc > 2 ? argv[2] : "icons";
    const char* views[] = {"details", "icons", "list", "small"};
    const auto named = std::find(std::begin(views), std::end(views), viewName);
    if (named == std::end(views)) {
        std::printf("the view is one of details, icons, list, small\n");
        return 1;
    }
    const int view = static_cast<int>(named - std::begin(views));

    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "zv-settings-bench-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(GetTickCount64());
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
        std::printf("could not make the folder %s\n", folder.c_str());
        return 1;
    }
    const std::string file = folder + "\\TASKS.ZVD";
    // The task service's side: the list it rewrites after each run.
    ZVTaskList service(file);
    for (int i = 0; i < taskCount; ++i) {
        ZVTask* t = service.AddTask();
        t->Name = "Task number " + std::to_string(i);
        t->Enabled = i % 7 != 0;
        t->Holding = i % 11 == 0;
        t->TriggerFlags = i % 3 == 0 ? tfSchedule | tfHotKey : tfSchedule;
        t->HotKey = "%^f5";
        t->StartTime = 46000.5 + i % 400 + (i % 24) / 24.0;
        t->Repeating = 1;
        t->Interval = 1 + i % 5;
        t->IntervalUnit = iuDay;
        t->Steps = {"MESSAGE: \"Hello\",1", "PAUSE: 1 seconds"};
        t->StepCount = 2;
    }
    if (!service.SaveTaskFile()) {
        std::printf("could not write %s\n", file.c_str());
        return 1;
    }

    const double loadAlone = Median(runs, [&] {
        ZVTaskList list(file);
        (void)list.LoadTaskFile();
    });

    std::unique_ptr<TfrmSettings> form;
    const double open = Median(
        runs,
        [&](int) {
            if (form)
                form->Close();
            form.reset();
            forms::Application().ProcessMessages();
        },
        [&] {
            form = OpenSettings(file, view);
            if (form->Started())
                form->Show();
            forms::Application().ProcessMessages();
        });
    if (!form->Started() || form->lstProcesses.Count() != taskCount) {
        std::printf("the main window did not start with %d rows\n", taskCount);
        return 1;
    }

    // The reload as ZVM_UPDATE makes it, until what it read is in the list and its rows.
    const auto reload = [&] {
        (void)form->TaskController->ReloadTaskList();
        while (form->UpdateReadUnderWay())
            forms::Application().HandleMessage(); // the read's end is a message to the window
    };
    // One task run and rescheduled: its next start moves a day on.
    const double afterRun = Median(
        runs,
        [&](int i) {
            ZVTask* t = service.GetTask((i * 7919) % taskCount);
            t->StartTime += 1;
            (void)service.SaveTaskFile();
        },
        reload);
    const double noChange = Median(runs, reload);
    const double refresh = Median(runs, [&] { form->TaskController->RefreshTaskList(false, true); });
    const double refill = Median(runs, [&] { form->TaskController->RefreshTaskList(true, true); });

    std::printf("Settings task list, %d tasks, opened in the %s view, median of %d runs (ms)\n", taskCount,
                viewName.c_str(), runs);
    std::printf("  load alone (baseline)        %9.1f\n", loadAlone);
    std::printf("  open with its rows           %9.1f   %.2fx the load alone (target: within 3x)\n", open,
                open / loadAlone);
    std::printf("  reload after a run           %9.1f   %.2fx (target: within 1.5x)\n", afterRun, afterRun / loadAlone);
    std::printf("  reload, nothing changed      %9.1f   %.2fx\n", noChange, noChange / loadAlone);
    std::printf("  refresh, rows in place       %9.1f   %.2fx\n", refresh, refresh / loadAlone);
    std::printf("  refill, view emptied first   %9.1f   %.2fx\n", refill, refill / loadAlone);
    form->Close();
    form.reset();
    forms::Application().ProcessMessages();
    (void)DeleteFileIfExists(file);
    (void)DeleteFileIfExists(ZVTaskList::BackupFileName(file));
    RemoveDirectoryA(folder.c_str());
    return 0;
}

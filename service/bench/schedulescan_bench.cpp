// One schedule scan over a large task list when no task is due (target: under 1 ms for 10,000),
// and a scan that finds 100 tasks due at once in a 10,000-task file: the time the service's
// main thread is held (target: under 50 ms) and the saves it makes (target: one).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "service/timertrigger.h"

using namespace zv;

namespace {

constexpr TDateTime Second = 1.0 / 86400.0;

struct QuietHost : ScheduleHost {
    TDateTime Clock = Now();
    int Runs = 0;
    int Saves = 0;
    TDateTime Now() override { return Clock; }
    bool AskLateRun(const std::string&) override { return false; }
    void RunTask(ZVTask&) override { ++Runs; }
    void ComputeNextRun(ZVTask& task, bool) override { task.StartTime += 60 * Second; }
    void SetRunningMark(const std::string&, bool) override {}
    void TaskFileChanged() override { ++Saves; }
    void Log(const std::string&, int) override {}
};

void BM_ScanNoneDue(benchmark::State& state) {
    ZVTaskList list;
    QuietHost host;
    for (int i = 0; i < state.range(0); ++i) {
        ZVTask* t = list.AddTask();
        t->Name = "Task " + std::to_string(i);
        t->Enabled = (i % 3) != 0;
        t->TriggerFlags = (i % 2) ? tfSchedule : tfHotKey;
        t->StartTime = host.Clock + 1.0 + i / 86400.0; // all in the future
    }
    TZVTimerTrigger trigger;
    trigger.ScanTime = 1000;
    trigger.SetTaskList(&list);
    trigger.SetHost(&host);
    for (auto _ : state)
        trigger.ScanForTasks();
}
BENCHMARK(BM_ScanNoneDue)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 100 of 10,000 tasks due in the same scan; every round the clock moves a minute on and the
// due tasks' next runs with it, so each scan finds them due (and on time) again.
void BM_ScanHundredDue(benchmark::State& state) {
    const std::string file = (std::filesystem::temp_directory_path() / "zv-scan-bench.zvd").string();
    ZVTaskList list(file);
    QuietHost host;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        ZVTask* t = list.AddTask();
        t->Name = "Task " + std::to_string(i);
        t->Enabled = true;
        t->Repeating = true;
        t->Interval = 1;
        t->TriggerFlags = tfSchedule;
        t->LateFlags = lfRunImmediately | lfRescheduleFromSetTime;
        t->Steps = {"RUN: \"notepad.exe\",\"\",0,0", "SEND: 0,0,Hello {ENTER}", "PAUSE: 2 seconds"};
        t->StepCount = 3;
        const bool due = i % (count / 100) == 0;
        t->StartTime = due ? host.Clock - 0.5 * Second : host.Clock + 30.0;
    }
    if (!list.SaveTaskFile().ok()) {
        state.SkipWithError("cannot write the task file");
        return;
    }
    TZVTimerTrigger trigger;
    trigger.ScanTime = 1000;
    trigger.SetTaskList(&list);
    trigger.SetHost(&host);
    int scans = 0;
    for (auto _ : state) {
        host.Clock += 60 * Second;
        trigger.ScanForTasks();
        ++scans;
    }
    state.counters["runs/scan"] = static_cast<double>(host.Runs) / scans;
    state.counters["saves/scan"] = static_cast<double>(host.Saves) / scans;
    std::remove(file.c_str());
    std::remove(ZVTaskList::BackupFileName(file).c_str());
}
BENCHMARK(BM_ScanHundredDue)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

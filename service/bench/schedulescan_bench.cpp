// One schedule scan over a large task list when no task is due (target: under 1 ms for 10,000).
#include <benchmark/benchmark.h>

#include "service/timertrigger.h"

using namespace zv;

namespace {

struct QuietHost : ScheduleHost {
    TDateTime Clock = Now();
    TDateTime Now() override { return Clock; }
    bool AskLateRun(const std::string&) override { return false; }
    void RunTask(ZVTask&) override {}
    void ComputeNextRun(ZVTask&, bool) override {}
    void SetRunningMark(const std::string&, bool) override {}
    void TaskFileChanged() override {}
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

} // namespace

BENCHMARK_MAIN();

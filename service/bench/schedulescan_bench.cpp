// The schedule scan over a large task list, each figure beside its floor in the same run.
//   ScanNoneDue/N        one scan of N tasks when none is due (target: under 1 ms for 10,000);
//   ScanDue/N/D          a scan that finds D of N tasks due at once, and the saves it makes
//                        (target: one). "held ms" is the time the service's main thread is held
//                        (target: under 50 ms for 100,000 tasks with 1,000 due): the round less
//                        "write ms", the list's write, which the service runs on a thread of its own;
//   SaveAfterOneChange/N the floor of a due scan: one task rescheduled and the list saved, as
//                        the scan does once whatever the number due.
// The arguments are the task count and the due count. The task files live in a folder of this
// run's own, so two runs side by side never share a file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "service/timertrigger.h"

using namespace zv;

namespace {

constexpr TDateTime Second = 1.0 / 86400.0;

const std::string& BenchFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/zv-scan-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        return std::string(pattern);
    }();
    return folder;
}

struct RemoveFolder {
    ~RemoveFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(BenchFolder(), ignored);
    }
};

struct QuietHost : ScheduleHost {
    TDateTime Clock = Now();
    int Runs = 0;
    int Saves = 0;
    TDateTime Now() override { return Clock; }
    bool AskLateRun(const std::string&) override { return false; }
    void RunTask(ZVTask&) override { ++Runs; }
    void ComputeNextRun(ZVTask& task, bool, TDateTime) override { task.StartTime += 60 * Second; }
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
BENCHMARK(BM_ScanNoneDue)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The time spent in the list's writes, which the service runs on a thread of its own while its
// main thread answers the input hooks: the time of a round less this is what holds that thread.
struct WriteClock {
    using Clock = std::chrono::steady_clock;
    Clock::duration InWrites{};
    Clock::time_point Start = Clock::now();
    explicit WriteClock(ZVTaskList& list) {
        list.RunWrite = [this](const std::function<bool()>& write) {
            const auto t0 = Clock::now();
            const bool ok = write();
            InWrites += Clock::now() - t0;
            return ok;
        };
    }
    void Report(benchmark::State& state, int rounds) const {
        using Ms = std::chrono::duration<double, std::milli>;
        const double all = Ms(Clock::now() - Start).count(), writing = Ms(InWrites).count();
        state.counters["held ms"] = (all - writing) / std::max(rounds, 1);
        state.counters["write ms"] = writing / std::max(rounds, 1);
    }
};

// `count` scheduled tasks, `due` of them spread evenly through the list and due half a second ago.
void FillList(ZVTaskList& list, TDateTime now, int count, int due) {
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
        const bool isDue = due > 0 && i % (count / due) == 0 && i / (count / due) < due;
        t->StartTime = isDue ? now - 0.5 * Second : now + 30.0;
    }
}

// Every round the clock moves a minute on and the due tasks' next runs with it, so each scan
// finds them due (and on time) again.
void BM_ScanDue(benchmark::State& state) {
    const std::string file = BenchFolder() + "/scan-" + std::to_string(state.range(0)) + "-" +
                             std::to_string(state.range(1)) + ".zvd";
    ZVTaskList list(file);
    QuietHost host;
    FillList(list, host.Clock, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!list.SaveTaskFile().ok()) {
        state.SkipWithError("cannot write the task file");
        return;
    }
    TZVTimerTrigger trigger;
    trigger.ScanTime = 1000;
    trigger.SetTaskList(&list);
    trigger.SetHost(&host);
    WriteClock writes(list);
    int scans = 0;
    for (auto _ : state) {
        host.Clock += 60 * Second;
        trigger.ScanForTasks();
        ++scans;
    }
    writes.Report(state, scans);
    state.counters["runs/scan"] = static_cast<double>(host.Runs) / scans;
    state.counters["saves/scan"] = static_cast<double>(host.Saves) / scans;
    std::remove(file.c_str());
    std::remove(ZVTaskList::BackupFileName(file).c_str());
}
BENCHMARK(BM_ScanDue)
    ->Args({10000, 100})
    ->Args({100000, 0})
    ->Args({100000, 100})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond);

// What a due scan cannot do without: one task's next run moved on and the list saved under the
// lock.
void BM_SaveAfterOneChange(benchmark::State& state) {
    const std::string file = BenchFolder() + "/save-" + std::to_string(state.range(0)) + ".zvd";
    ZVTaskList list(file);
    FillList(list, zv::Now(), static_cast<int>(state.range(0)), 1);
    WriteClock writes(list);
    if (!list.SaveTaskFile().ok()) {
        state.SkipWithError("cannot write the task file");
        return;
    }
    int saves = 0;
    for (auto _ : state) {
        ++saves;
        TaskFileLock lock;
        if (list.LockTaskFile(1, lock) != 1) {
            state.SkipWithError("cannot lock the task file");
            return;
        }
        list.First->StartTime += 60 * Second;
        if (!list.SaveTaskFile().ok()) {
            state.SkipWithError("cannot write the task file");
            return;
        }
    }
    writes.Report(state, saves);
    std::remove(file.c_str());
    std::remove(ZVTaskList::BackupFileName(file).c_str());
}
BENCHMARK(BM_SaveAfterOneChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const RemoveFolder removeAtEnd;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

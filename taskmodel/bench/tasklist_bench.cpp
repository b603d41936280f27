// Load, merge and save of a 10,000-task list, beside a plain read and write of the same bytes.
// Targets: FullCycle (another program changed the file: read, parse, merge, save with backup)
// within 2.5x PlainReadWrite; CommonCycle (the file is as this list wrote it; one task changes)
// within 1.2x PlainWrite; MergeOnly linear in the number of tasks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/fileio.h"
#include "taskmodel/tasklist.h"

namespace {

std::string MakeListFile(int tasks) {
    std::string p = "/tmp/zv-bench-tasks-" + std::to_string(tasks) + ".zvd";
    zv::ZVTaskList list(p);
    for (int i = 0; i < tasks; ++i) {
        zv::ZVTask* t = list.AddTask();
        t->Name = "Task number " + std::to_string(i);
        t->Repeating = 1;
        t->Interval = i % 7;
        t->Steps = {"SEND: \"Hello {ENTER}\"", "COPY: \"C:\\in\\*.txt\",\"D:\\out\",1", "PAUSE: 5"};
        t->Details = {"A task of the benchmark"};
        t->Password = "pw";
        zv::ZVDeployable* d = t->AddDeployable();
        d->Name = "tool";
        d->LocalPath = "C:\\tools\\tool.exe";
        d->RemotePath = "%TEMP%\\tool.exe";
    }
    if (!list.SaveTaskFile())
        std::abort();
    return p;
}

const std::string& ListFile() {
    static const std::string path = MakeListFile(10000);
    return path;
}

void PlainReadWrite(benchmark::State& state) {
    const std::string& file = ListFile();
    const std::string copy = file + ".plain";
    for (auto _ : state) {
        auto bytes = zv::ReadFileBytes(file);
        benchmark::DoNotOptimize(bytes);
        if (!zv::WriteFileReplacing(copy, *bytes))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(PlainReadWrite)->Unit(benchmark::kMillisecond);

void PlainWrite(benchmark::State& state) {
    const std::string& file = ListFile();
    const std::string copy = file + ".plain";
    const auto bytes = zv::ReadFileBytes(file);
    for (auto _ : state)
        if (!zv::WriteFileReplacing(copy, *bytes))
            state.SkipWithError("write failed");
}
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);

// The same write keeping the file before as the backup, as every save of the list does.
void PlainWriteWithBackup(benchmark::State& state) {
    const std::string& file = ListFile();
    const std::string copy = file + ".plain";
    const auto bytes = zv::ReadFileBytes(file);
    if (!zv::WriteFileReplacing(copy, *bytes))
        state.SkipWithError("write failed");
    for (auto _ : state)
        if (!zv::WriteFileKeepingBackup(copy, *bytes, copy + ".backup"))
            state.SkipWithError("write failed");
}
BENCHMARK(PlainWriteWithBackup)->Unit(benchmark::kMillisecond);

// Another program changed the file before each round (untimed): the whole file is read,
// parsed and merged, then saved with its backup.
void FullCycle(benchmark::State& state) {
    const std::string& file = ListFile();
    zv::ZVTaskList list(file);
    zv::ZVTaskList other(file);
    if (!list.LoadTaskFile() || !other.LoadTaskFile())
        state.SkipWithError("load failed");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        other.GetTask(round++ % other.Count)->Enabled ^= true;
        if (!other.SaveTaskFile())
            state.SkipWithError("save failed");
        state.ResumeTiming();
        if (!list.ReloadTaskFile())
            state.SkipWithError("merge failed");
        if (!list.SaveTaskFile())
            state.SkipWithError("save failed");
    }
    state.counters["tasks"] = list.Count;
}
BENCHMARK(FullCycle)->Unit(benchmark::kMillisecond);

// The file is as this list last wrote it: the reload under the lock finds nothing to merge and
// the save writes out only the task that changed.
void CommonCycle(benchmark::State& state) {
    const std::string& file = ListFile();
    zv::ZVTaskList list(file);
    if (!list.LoadTaskFile() || !list.SaveTaskFile())
        state.SkipWithError("load failed");
    int round = 0;
    for (auto _ : state) {
        if (!list.ReloadTaskFile())
            state.SkipWithError("merge failed");
        list.GetTask(round++ % list.Count)->StartTime += 1.0 / 86400;
        if (!list.SaveTaskFile())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(CommonCycle)->Unit(benchmark::kMillisecond);

// What the common cycle spends on proving which tasks changed: one fingerprint of every task
// (the cycle takes two, one in the reload and one in the save).
void ChangeCheck(benchmark::State& state) {
    zv::ZVTaskList list(ListFile());
    if (!list.LoadTaskFile())
        state.SkipWithError("load failed");
    for (auto _ : state) {
        uint64_t all = 0;
        for (int i = 0; i < list.Count; ++i)
            all ^= list.GetTask(i)->TextFingerprint();
        benchmark::DoNotOptimize(all);
    }
}
BENCHMARK(ChangeCheck)->Unit(benchmark::kMillisecond);

// The merge by name must stay linear: time per task is the same at every size.
void MergeOnly(benchmark::State& state) {
    zv::ZVTaskList list(MakeListFile(static_cast<int>(state.range(0))));
    if (!list.LoadTaskFile())
        state.SkipWithError("load failed");
    for (auto _ : state)
        if (!list.ReadTaskFile(true))
            state.SkipWithError("merge failed");
    state.counters["us/task"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(MergeOnly)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Every task formatted anew (a list that has not written the file yet).
void SaveOnly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<zv::ZVTaskList>(ListFile());
        if (!list->LoadTaskFile())
            state.SkipWithError("load failed");
        state.ResumeTiming();
        if (!list->SaveTaskFile())
            state.SkipWithError("save failed");
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SaveOnly)->Unit(benchmark::kMillisecond);

void FormatOnly(benchmark::State& state) {
    zv::ZVTaskList list(ListFile());
    if (!list.LoadTaskFile())
        state.SkipWithError("load failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(list.BuildFileText());
}
BENCHMARK(FormatOnly)->Unit(benchmark::kMillisecond);

void LoadFresh(benchmark::State& state) {
    const std::string& file = ListFile();
    for (auto _ : state) {
        zv::ZVTaskList list(file);
        if (!list.LoadTaskFile())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(list.Count);
    }
}
BENCHMARK(LoadFresh)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Load, merge and save of a 10,000-task list, beside a plain read and write of the same bytes.
// Targets: FullCycle (another program changed the file: read, parse, merge, save with backup)
// within 2.5x PlainReadWrite; CommonCycle (the file is as this list wrote it; one task changes)
// within 1.2x PlainWrite; MergeOnly linear in the number of tasks; MergeAfterInsertOrDelete/1
// within 1.3x MergeAfterInsertOrDelete/0; FirstCycleAfterLoad within 1.3x FullCycle; FindByName flat in
// the number of tasks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/fileio.h"
#include "taskmodel/tasklist.h"

namespace {

// A folder of this run's own: two runs side by side never share a file.
const std::string& BenchFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/zv-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        return std::string(pattern);
    }();
    return folder;
}

// The list file of `tasks` tasks; `skip` leaves out the task of that number (none when -1).
std::string MakeListFile(int tasks, int skip = -1, const std::string& suffix = "") {
    std::string p = BenchFolder() + "/tasks-" + std::to_string(tasks) + suffix + ".zvd";
    zv::ZVTaskList list(p);
    for (int i = 0; i < tasks; ++i) {
        if (i == skip)
            continue;
        zv::ZVTask* t = list.AddTask();
        t->Name = "Task number " + std::to_string(i);
        t->StartTime = 45000.5 + i / 1440.0; // the same in every file made, not the time of making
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

// The file alternates between the list and the list without its second task: each merge follows
// an insert or a delete near the top, which must not send the records after it the slow way.
// Argument 0 is its baseline: the same file written anew before each merge, unchanged.
void MergeAfterInsertOrDelete(benchmark::State& state) {
    const std::string& file = ListFile();
    const auto whole = zv::ReadFileBytes(file);
    const auto without = zv::ReadFileBytes(MakeListFile(10000, 1, "-without"));
    const std::string target = BenchFolder() + "/alternating.zvd";
    if (!whole || !without || !zv::WriteFileReplacing(target, *whole))
        state.SkipWithError("setup failed");
    zv::ZVTaskList list(target);
    if (!list.LoadTaskFile())
        state.SkipWithError("load failed");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!zv::WriteFileReplacing(target, state.range(0) && ++round % 2 ? *without : *whole))
            state.SkipWithError("write failed");
        state.ResumeTiming();
        if (!list.ReadTaskFile(true))
            state.SkipWithError("merge failed");
    }
    state.counters["tasks"] = list.Count;
}
BENCHMARK(MergeAfterInsertOrDelete)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// FullCycle's first round on a list that was just loaded.
void FirstCycleAfterLoad(benchmark::State& state) {
    const std::string& file = ListFile();
    zv::ZVTaskList other(file);
    if (!other.LoadTaskFile())
        state.SkipWithError("load failed");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<zv::ZVTaskList>(file);
        if (!list->LoadTaskFile())
            state.SkipWithError("load failed");
        other.GetTask(round++ % other.Count)->Enabled ^= true;
        if (!other.SaveTaskFile())
            state.SkipWithError("save failed");
        state.ResumeTiming();
        if (!list->ReloadTaskFile())
            state.SkipWithError("merge failed");
        if (!list->SaveTaskFile())
            state.SkipWithError("save failed");
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstCycleAfterLoad)->Unit(benchmark::kMillisecond);

// One search by name, spread over the list: as the schedule scan looks up each due task.
void FindByName(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    zv::ZVTaskList list;
    for (int i = 0; i < tasks; ++i)
        list.AddTask()->Name = "Task number " + std::to_string(i);
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i)
        names.push_back("Task number " + std::to_string((i * 7919) % tasks));
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.FindTask(names[at]));
        at = (at + 1) % names.size();
    }
}
BENCHMARK(FindByName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(BenchFolder(), ignored);
    return 0;
}

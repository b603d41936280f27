// Steps per second of one run (a loop of variable steps, no desktop input or output), and the
// check of an FTP listing's local names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "interpreter/interpreter.h"
#include "interpreter/networksteps.h"

namespace {

void BM_VariableLoop(benchmark::State& state) {
    const int passes = static_cast<int>(state.range(0));
    zv::ZVTask task;
    task.Name = "Bench";
    task.Steps = {"CREATEVAR: \"counter\",\"0\"", "BEGINLOOP: \"\"", "SETVAR: \"counter\",\"{VAR counter}\"",
                  "SETVAR: \"Counter\",\"x\"", "ENDLOOP: " + std::to_string(passes)};
    const int stepsPerRun = 2 + 3 * passes;
    for (auto _ : state) {
        zv::ZVTaskInterpreter run(true, task, nullptr, nullptr, false);
        benchmark::DoNotOptimize(run.RunSteps());
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(stepsPerRun) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VariableLoop)->Arg(10000)->Unit(benchmark::kMillisecond);

// The local files of an FTPDNLOADEX listing that Windows would store as one file: 10,000 names
// of a listing and the clash at their end, found through StoredNames, beside the pairwise
// comparison it replaced (a listing of 10,001 names took a minute before the step failed).
std::vector<std::string> ListedTargets(int count) {
    std::vector<std::string> locals;
    for (int n = 0; n < count; ++n)
        locals.push_back("C:\\in\\report-" + std::to_string(n) + ".txt");
    locals.push_back("C:\\in\\REPORT-0.TXT.");
    return locals;
}

void BM_MergedNamesThroughStoredNames(benchmark::State& state) {
    const auto locals = ListedTargets(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        zv::StoredNames written;
        size_t clash = 0;
        while (written.Add(locals[clash]))
            ++clash;
        benchmark::DoNotOptimize(clash);
    }
}
BENCHMARK(BM_MergedNamesThroughStoredNames)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MergedNamesPairwise(benchmark::State& state) {
    const auto locals = ListedTargets(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        size_t clash = 1;
        for (bool found = false;; ++clash) {
            for (size_t earlier = 0; earlier < clash && !found; ++earlier)
                found = zv::StoredNameKey(locals[earlier]) == zv::StoredNameKey(locals[clash]);
            if (found)
                break;
        }
        benchmark::DoNotOptimize(clash);
    }
}
BENCHMARK(BM_MergedNamesPairwise)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

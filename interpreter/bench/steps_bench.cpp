// Steps per second of one run: a loop of variable steps, no desktop input or output.
#include <benchmark/benchmark.h>

#include "interpreter/interpreter.h"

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

} // namespace

BENCHMARK_MAIN();

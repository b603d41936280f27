// The engine's speed on the loops that scripts spend their time in: arithmetic, building
// texts and calling functions. The same loops run under Wine against Wine's own VBScript in
// wine_vs_vbscript.sh.
#include <benchmark/benchmark.h>

#include <string>

#include "basic/engine.h"

namespace {

void RunScript(benchmark::State& state, const std::string& code) {
    zv::basic::BasicEngine engine;
    for (auto _ : state) {
        if (!engine.RunThis(code)) state.SkipWithError(engine.ErrorText().c_str());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_ModLoop(benchmark::State& state) {
    RunScript(state, "Dim s, i\ns = 0\nFor i = 1 To 1000000: s = s + i Mod 7: Next\n");
}

void BM_StringLoop(benchmark::State& state) {
    RunScript(state,
              "Dim s, i, n\ns = \"\": n = 0\nFor i = 1 To 1000000\n  s = s & Chr(65 + i Mod 26)\n"
              "  If Len(s) >= 1000 Then n = n + Len(s): s = \"\"\nNext\n");
}

void BM_CallLoop(benchmark::State& state) {
    RunScript(state,
              "Function Add(a, b)\n  Add = a + b\nEnd Function\nDim s, i\ns = 0\n"
              "For i = 1 To 1000000: s = Add(s, i Mod 7): Next\n");
}

// Growing an array of long texts one element at a time: each ReDim Preserve moves the texts
// it keeps, so the loop takes time in proportion to its length, not to its square.
void BM_ReDimPreserveTexts(benchmark::State& state) {
    RunScript(state,
              "Dim a(), i\nbig = Space(16384)\nFor i = 0 To 999\n  ReDim Preserve a(i)\n  a(i) = big\nNext\n"
              "Erase a\n");
}

} // namespace

BENCHMARK(BM_ModLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReDimPreserveTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Steps per second of one run under Windows: a loop of variable steps, measured without and
// with a stand-in configuration manager window that takes the status texts of the run.
// Run by hand: interpreter_bench_win32 [passes]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "interpreter/interpreter.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/standinwindow_win32.h"

namespace {

LRESULT CALLBACK SettingsStandIn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == zv::ZVM_STATUSTEXT || msg == zv::ZVM_TASKSTART) {
        const zv::UniqueGlobalAtom atom(static_cast<ATOM>(wParam));
        char text[256];
        GlobalGetAtomNameA(atom.get(), text, sizeof text);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

double StepsPerSecond(int passes) {
    zv::ZVTask task;
    task.Name = "Bench";
    task.Steps = {"CREATEVAR: \"counter\",\"0\"", "BEGINLOOP: \"\"", "SETVAR: \"counter\",\"{VAR counter}\"",
                  "SETVAR: \"Counter\",\"x\"", "ENDLOOP: " + std::to_string(passes)};
    const double steps = 2.0 + 3.0 * passes;
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    zv::ZVTaskInterpreter run(true, task, nullptr, nullptr, false);
    QueryPerformanceCounter(&a);
    run.RunSteps();
    QueryPerformanceCounter(&b);
    zv::forms::Application().ProcessMessages();
    return steps * static_cast<double>(freq.QuadPart) / static_cast<double>(b.QuadPart - a.QuadPart);
}

} // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : 20000;
    zv::forms::Application();
    std::printf("without a configuration manager window: %.0f steps/s\n", StepsPerSecond(passes));
    const zv::UniqueWindow window =
        zv::testing::StandInWindow(zv::SettingsWindowClass, zv::SettingsWindowCaption, SettingsStandIn);
    std::printf("with a stand-in configuration manager window: %.0f steps/s\n", StepsPerSecond(passes));
    return 0;
}

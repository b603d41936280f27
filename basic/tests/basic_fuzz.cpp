// Any text as a script: it compiles or fails with a syntax error, runs or fails with a run-time
// error, and never crashes or hangs (endless scripts are stopped through the running flag).
#include <cstddef>
#include <cstdint>
#include <string>

#include "basic/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    zv::basic::BasicEngine engine;
    engine.DoEventsPeriod = std::chrono::milliseconds(0);
    int polls = 0;
    engine.OnDoEvents = [&] {
        if (++polls > 20) engine.SetRun(false);
    };
    engine.MaxCallDepth = 200;
    engine.RunThis(std::string(reinterpret_cast<const char*>(data), size));
    const auto& e = engine.LastError();
    if (e.Number != 0 && e.Text.empty()) __builtin_trap();
    return 0;
}

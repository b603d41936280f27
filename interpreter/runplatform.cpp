#include "interpreter/runplatform.h"

#include <atomic>

namespace zv {

RunPlatform& DefaultRunPlatform();

namespace {
std::atomic<RunPlatform*> g_platform{nullptr};
} // namespace

RunPlatform& CurrentRunPlatform() {
    RunPlatform* p = g_platform.load();
    return p ? *p : DefaultRunPlatform();
}

void SetRunPlatform(RunPlatform* platform) { g_platform = platform; }

} // namespace zv

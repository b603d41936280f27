#include "interpreter/runplatform.h"

#include <atomic>
#include <mutex>

#include "taskmodel/constants.h"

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

bool SystemBuiltinConstant(const std::string& upperName, std::string& value) {
    if (!TZVConstants::IsBuiltinName(upperName))
        return false;
    static std::mutex lock;
    static TZVConstants builtins(SystemConstantSources());
    std::lock_guard<std::mutex> hold(lock);
    return builtins.GetConstantValue(upperName, value);
}

} // namespace zv

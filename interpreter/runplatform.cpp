#include "interpreter/runplatform.h"

#include <atomic>
#include <map>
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

namespace {

struct OpenMarks {
    std::mutex Lock;
    std::map<std::string, int> Count;
};

OpenMarks& Marks() {
    static OpenMarks marks;
    return marks;
}

} // namespace

void OpenRunningMark(RunPlatform& platform, const std::string& name) {
    OpenMarks& marks = Marks();
    std::lock_guard<std::mutex> hold(marks.Lock);
    ++marks.Count[name];
    // Written with every one: another program may have taken the mark away meanwhile.
    platform.MarkTaskRunning(name);
}

void CloseRunningMark(RunPlatform& platform, const std::string& name) {
    OpenMarks& marks = Marks();
    std::lock_guard<std::mutex> hold(marks.Lock);
    const auto it = marks.Count.find(name);
    if (it != marks.Count.end() && --it->second > 0)
        return;
    if (it != marks.Count.end())
        marks.Count.erase(it);
    platform.ClearTaskRunning(name);
}

bool SystemBuiltinConstant(const std::string& upperName, std::string& value) {
    if (!TZVConstants::IsBuiltinName(upperName))
        return false;
    static std::mutex lock;
    static TZVConstants builtins(SystemConstantSources());
    std::lock_guard<std::mutex> hold(lock);
    return builtins.GetConstantValue(upperName, value);
}

} // namespace zv

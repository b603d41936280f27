/*
 * Gives each mutex name one timed mutex shared by every opener in this process, so task lists here
 * shut one another out but never another process. The registry is filled under its own guard. Each
 * opener notes whether it holds the lock, so Release and destruction unlock only what it took.
 */
#include "taskmodel/taskfilemutex.h"

#include <chrono>
#include <map>
#include <mutex>

namespace zv {
namespace {

// Named mutexes shared by every list in this process: enough for the portable tests.
std::mutex& Registry() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<std::timed_mutex>>& Named() {
    static std::map<std::string, std::shared_ptr<std::timed_mutex>> named;
    return named;
}

class ProcessMutex final : public TaskFileMutex {
public:
    explicit ProcessMutex(std::shared_ptr<std::timed_mutex> m) : mutex_(std::move(m)) {}
    ~ProcessMutex() override { Release(); }

    MutexWait Wait(unsigned milliseconds) override {
        if (mutex_->try_lock_for(std::chrono::milliseconds(milliseconds))) {
            held_ = true;
            return MutexWait::Acquired;
        }
        return MutexWait::TimedOut;
    }

    void Release() override {
        if (held_) {
            mutex_->unlock();
            held_ = false;
        }
    }

private:
    std::shared_ptr<std::timed_mutex> mutex_;
    bool held_ = false;
};

} // namespace

std::unique_ptr<TaskFileMutex> OpenTaskFileMutex(const std::string& name) {
    std::lock_guard<std::mutex> guard(Registry());
    // Indexing adds an empty pointer for a new name; the guard keeps two first opens from making
    // two mutexes.
    auto& slot = Named()[name];
    if (!slot)
        slot = std::make_shared<std::timed_mutex>();
    return std::make_unique<ProcessMutex>(slot);
}

} // namespace zv

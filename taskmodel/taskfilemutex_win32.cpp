/*
 * Wraps a named Windows mutex that other processes open by the same name. A wait that succeeds, or
 * finds the mutex abandoned, is recorded as held; Release clears that record.
 */
#include "taskmodel/taskfilemutex.h"

#include <windows.h>

#include "base/handles_win32.h"

namespace zv {
namespace {

class NamedMutex final : public TaskFileMutex {
public:
    explicit NamedMutex(HANDLE handle) : handle_(handle) {}

    MutexWait Wait(unsigned milliseconds) override {
        switch (WaitForSingleObject(handle_.get(), milliseconds)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            held_.reset(handle_.get());
            return MutexWait::Acquired;
        case WAIT_TIMEOUT:
            return MutexWait::TimedOut;
        default:
            return MutexWait::Failed;
        }
    }

    void Release() override { held_.reset(); }

private:
    UniqueHandle handle_;
    HeldMutex held_; // declared after the handle: released before it is closed

};

} // namespace

std::unique_ptr<TaskFileMutex> OpenTaskFileMutex(const std::string& name) {
    // FALSE leaves the mutex unowned on creation; when one of this name exists already, it is
    // opened instead.
    HANDLE handle = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!handle)
        return nullptr;
    return std::make_unique<NamedMutex>(handle);
}

} // namespace zv

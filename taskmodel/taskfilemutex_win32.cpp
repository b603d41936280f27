#include "taskmodel/taskfilemutex.h"

#include <windows.h>

#include "base/handles_win32.h"

namespace zv {
namespace {

class NamedMutex final : public TaskFileMutex {
public:
    explicit NamedMutex(HANDLE handle) : handle_(handle) {}
    ~NamedMutex() override {
        if (held_)
            ReleaseMutex(handle_.get());
    }

    MutexWait Wait(unsigned milliseconds) override {
        switch (WaitForSingleObject(handle_.get(), milliseconds)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            held_ = true;
            return MutexWait::Acquired;
        case WAIT_TIMEOUT:
            return MutexWait::TimedOut;
        default:
            return MutexWait::Failed;
        }
    }

    void Release() override {
        if (held_) {
            ReleaseMutex(handle_.get());
            held_ = false;
        }
    }

private:
    UniqueHandle handle_;
    bool held_ = false;
};

} // namespace

std::unique_ptr<TaskFileMutex> OpenTaskFileMutex(const std::string& name) {
    HANDLE handle = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!handle)
        return nullptr;
    return std::make_unique<NamedMutex>(handle);
}

} // namespace zv

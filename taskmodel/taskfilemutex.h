#pragma once
// The cross-process guard of the task list file, behind a small interface: a named mutex
// on Windows, an in-process stand-in for the portable build.
#include <memory>
#include <string>

namespace zv {

enum class MutexWait { Acquired, TimedOut, Failed };

class TaskFileMutex {
public:
    virtual ~TaskFileMutex() = default;
    // A mutex left abandoned by a dead holder counts as acquired.
    virtual MutexWait Wait(unsigned milliseconds) = 0;
    virtual void Release() = 0;
};

inline constexpr const char* TaskFileMutexName = "ZVTaskFileMutex";

// Opens or creates the named mutex; null when it cannot be had.
std::unique_ptr<TaskFileMutex> OpenTaskFileMutex(const std::string& name = TaskFileMutexName);

} // namespace zv

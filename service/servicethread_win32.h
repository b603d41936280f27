#pragma once
// The task service's second thread: it writes the task list file and shows the corner notice,
// the two jobs of the service that take milliseconds under Wine, so that the main thread, which
// answers the low-level input hooks, does not wait for them.
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "base/handles_win32.h"

namespace zv {

// The thread is made on first use: a service that never writes nor runs a task does without it.
class TServiceThread {
public:
    TServiceThread();
    ~TServiceThread();
    TServiceThread(const TServiceThread&) = delete;
    TServiceThread& operator=(const TServiceThread&) = delete;

    // Runs the job on the thread and answers its result. The thread that made this object waits
    // for it while answering the messages sent to it (the input hooks among them) and nothing
    // else: no posted message, no timer. Called on any other thread, from inside a waiting Call,
    // or when the thread could not be made, the job runs at once on the caller. An exception of
    // the job counts as false.
    bool Call(const std::function<bool()>& job);
    // Queues the job for the thread, after the jobs queued before; runs it at once when the
    // thread could not be made. Exceptions of the job are dropped.
    void Post(std::function<void()> job);
    // Windows made by jobs belong to the thread, whose loop dispatches their messages.

    // The thread has been made (a job was handed to it).
    bool Started();

private:
    static DWORD WINAPI Main(void* param);
    void Loop();
    // Makes the thread once; false when it cannot be had (jobs then run on their callers).
    bool Start();

    UniqueHandle wake_, done_, thread_;
    const DWORD owner_;
    std::mutex lock_;
    std::deque<std::function<void()>> queue_; // guarded by lock_
    bool stop_ = false;                       // guarded by lock_
    bool tried_ = false;                      // guarded by lock_: Start ran
    bool calling_ = false;                    // inside Call, on the owner's thread
};

} // namespace zv

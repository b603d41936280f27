#pragma once
// LogoutThread, the log-off task runner: on a thread of its own it starts every enabled
// log-off task (through the main thread, like every other start), waits until those runs have
// ended (a bounded wait, after which the runs are ended), marks the log-off tasks done and asks
// the system to end the session again the way the refused query asked for.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "taskmodel/tasklist.h"

namespace zv {

// ENDSESSION_LOGOFF in the end-session query's lParam.
inline constexpr uint32_t EndSessionLogoff = 0x80000000u;

namespace lomsg {
inline constexpr const char* WaitExpired = "Log-off tasks did not finish in time and were ended: ";
inline constexpr const char* EndSessionFailed = "Could not end the user session: ";
} // namespace lomsg

// The service around the runner. OnMainThread is called on the runner's thread; everything it
// runs, and the calls marked so, happen on the main thread.
class LogoffHost {
public:
    virtual ~LogoffHost() = default;
    virtual void OnMainThread(const std::function<void()>& fn) = 0;
    virtual void RunTask(ZVTask& task) = 0;                      // main thread
    virtual bool IsTaskRunning(const std::string& name) = 0;     // main thread
    virtual void TerminateTask(const std::string& name) = 0;     // main thread
    // Asks the system to end the session (log-off or shut-down); an error text on failure.
    virtual bool EndSession(bool logoff, std::string& error) = 0; // main thread
    virtual void TerminateService() = 0;                         // main thread
    virtual void Log(const std::string& text, int level) = 0;    // any thread
    virtual void Sleep(unsigned ms) = 0;                          // runner thread
};

struct LogoffTimings {
    unsigned StartPauseMs = 1500; // the constructor's pause on the main thread
    unsigned PollMs = 2000;
    unsigned MaxWaitMs = 120000;  // then the runs are ended
    unsigned EndDelayMs = 2000;   // before the session is ended again
};

class LogoutThread {
public:
    LogoutThread(LogoffHost& host, ZVTaskList* list, std::atomic<bool>* doneFlag, uint32_t endSessionKind,
                 LogoffTimings timings = {});
    ~LogoutThread();
    LogoutThread(const LogoutThread&) = delete;
    LogoutThread& operator=(const LogoutThread&) = delete;

    void WaitFor();
    // The thread has done all it will do.
    bool Finished() const { return finished_.load(); }
    // The names of the runs it started (for tests).
    const std::vector<std::string>& Started() const { return started_; }

private:
    void Execute();
    void EndSession();

    LogoffHost& host_;
    ZVTaskList* list_;
    std::atomic<bool>* doneFlag_;
    uint32_t kind_;
    LogoffTimings timings_;
    std::vector<std::string> started_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace zv

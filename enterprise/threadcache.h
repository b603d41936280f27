#pragma once
// Threads kept for work that comes one piece at a time (a receive on the transfer port): each
// piece starts at once on a thread that waits for work, or on a new thread when none waits, and
// the thread then waits for the next. Making a thread costs the system many calls (under Wine,
// calls into its server, shared with every socket); under a flood of connections, making one for
// each receive was most of what the listening thread did. A thread that has waited keepIdle
// without work ends. Thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {

class TThreadCache {
public:
    static constexpr std::chrono::milliseconds DefaultKeepIdle{60'000};

    explicit TThreadCache(std::chrono::milliseconds keepIdle = DefaultKeepIdle);
    // Lets the work given run to its end, then ends every thread.
    ~TThreadCache();
    TThreadCache(const TThreadCache&) = delete;
    TThreadCache& operator=(const TThreadCache&) = delete;

    // Starts work on a waiting thread, or on a new one; throws (std::system_error) when no thread
    // can be made, and the work is not run. What the work throws is dropped.
    void Run(std::function<void()> work);
    // Threads there now (at work or waiting), and those waiting.
    size_t Threads() const;
    size_t Waiting() const;

private:
    struct Worker {
        std::thread Thread;
        bool Ended = false; // its loop is over: only the join is left
    };
    void Work(Worker& self);
    // Joins the workers whose loop is over (outside the lock: they end at once).
    void JoinEnded();

    const std::chrono::milliseconds keepIdle_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_; // given, not yet taken
    size_t waiting_ = 0;
    bool ending_ = false;
    std::list<Worker> workers_; // stable: each worker knows its own entry
};

} // namespace zv

/*
 * Runs each piece of work given to Run on an idle worker, or on a new thread when queued work
 * outnumbers idle workers. Workers share one locked deque of work, a waiter count and a list of
 * entries. A worker idle for keepIdle marks its entry Ended, and the next Run joins it. The
 * destructor lets queued work drain, then joins every thread.
 */
#include "enterprise/threadcache.h"

#include <algorithm>

namespace zv {

TThreadCache::TThreadCache(std::chrono::milliseconds keepIdle)
    : keepIdle_(std::max(keepIdle, std::chrono::milliseconds(1))) {}

TThreadCache::~TThreadCache() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    wake_.notify_all();
    for (Worker& w : workers_)
        if (w.Thread.joinable())
            w.Thread.join();
}

void TThreadCache::Run(std::function<void()> work) {
    JoinEnded();
    std::unique_lock<std::mutex> guard(lock_);
    work_.push_back(std::move(work));
    // A waiting thread takes it, unless more work waits than threads do.
    if (work_.size() <= waiting_) {
        guard.unlock();
        wake_.notify_one();
        return;
    }
    Worker& w = workers_.emplace_back();
    try {
        w.Thread = std::thread([this, &w] { Work(w); });
    } catch (...) {
        workers_.pop_back();
        // The lock is still held, so no worker can have taken the piece just pushed; removing both
        // restores the state.
        work_.pop_back();
        throw;
    }
}

void TThreadCache::Work(Worker& self) {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        ++waiting_;
        wake_.wait_for(guard, keepIdle_, [this] { return !work_.empty() || ending_; });
        --waiting_;
        // Ending, or idle for its whole time: its entry waits to be joined. Work given before the
        // end still runs.
        if (work_.empty())
            break;
        std::function<void()> work = std::move(work_.front());
        work_.pop_front();
        guard.unlock();
        try {
            work();
        } catch (...) {
        }
        work = nullptr; // what it holds goes before the thread waits again
        guard.lock();
    }
    // Set under the lock just before the thread returns, so the join in JoinEnded is brief.
    self.Ended = true;
}

void TThreadCache::JoinEnded() {
    std::list<Worker> ended;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            if (it->Ended)
                ended.splice(ended.end(), workers_, it);
            it = next;
        }
    }
    for (Worker& w : ended)
        w.Thread.join();
}

size_t TThreadCache::Threads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<size_t>(
        std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.Ended; }));
}

size_t TThreadCache::Waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_;
}

} // namespace zv

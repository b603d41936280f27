#include "interpreter/threadtrack.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "interpreter/interpreter.h"

namespace zv {

ZVThreadTrack::ZVThreadTrack(bool startTimer) : reaps_(startTimer) {}

void ZVThreadTrack::ArmReaper() {
    // The reaper ticks only while it has something to free: an idle service stays asleep.
    if (reaps_ && !reapTimer_)
        reapTimer_ = CurrentRunPlatform().StartTimer(ReapPeriodMs, [this] { ReapFinished(); });
}

ZVThreadTrack::~ZVThreadTrack() {
    reapTimer_.reset();
    // The runs reaped so far are freed before the tracker goes.
    if (freer_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(freeLock_);
            stopFreeing_ = true;
        }
        freeWork_.notify_one();
        freer_.join();
    }
    std::vector<std::unique_ptr<ZVTaskInterpreter>> runs;
    {
        std::lock_guard<std::mutex> hold(lock_);
        runs.swap(threads_);
    }
    for (auto& run : runs)
        if (run)
            run->Terminate();
    // Every step and wait checks the terminate request; meanwhile the runs may still need
    // the main thread for a synchronised call, so it is served while waiting.
    RunPlatform& platform = CurrentRunPlatform();
    for (auto& run : runs) {
        while (run && !run->HasEnded()) {
            platform.ServeMainThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        run.reset();
    }
}

ZVTaskInterpreter* ZVThreadTrack::GetThread(int index) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (index < 0 || index >= static_cast<int>(threads_.size()))
        return nullptr;
    return threads_[static_cast<size_t>(index)].get();
}

int ZVThreadTrack::GetLength() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(threads_.size());
}

int ZVThreadTrack::GetCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count_if(threads_.begin(), threads_.end(), [](auto& t) { return t != nullptr; }));
}

int ZVThreadTrack::AddThread(std::unique_ptr<ZVTaskInterpreter> interpreter) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        threads_.push_back(std::move(interpreter));
    }
    ArmReaper();
    return 1;
}

void ZVThreadTrack::TerminateThread(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    if (index >= 0 && index < static_cast<int>(threads_.size()) && threads_[static_cast<size_t>(index)])
        threads_[static_cast<size_t>(index)]->Terminate();
}

void ZVThreadTrack::TerminateRunning() {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& t : threads_)
        if (t && !t->IsWaitingForTurn())
            t->Terminate();
}

void ZVThreadTrack::TerminateTaskByName(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& t : threads_)
        if (t && t->TaskName() == name)
            t->Terminate();
}

int ZVThreadTrack::SetAllPaused(bool paused) {
    std::lock_guard<std::mutex> hold(lock_);
    int count = 0;
    for (auto& t : threads_)
        if (t) {
            t->SetPaused(paused);
            ++count;
        }
    return count;
}

int ZVThreadTrack::SuspendAll() { return SetAllPaused(true); }
int ZVThreadTrack::ResumeAll() { return SetAllPaused(false); }

bool ZVThreadTrack::QueueSyncTask(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    if (std::find(syncQueue_.begin(), syncQueue_.end(), name) != syncQueue_.end())
        return false;
    syncQueue_.push_back(name);
    return true;
}

std::string ZVThreadTrack::PeekSyncTask() const {
    std::lock_guard<std::mutex> hold(lock_);
    return syncQueue_.empty() ? std::string() : syncQueue_.front();
}

void ZVThreadTrack::PopSyncTask() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!syncQueue_.empty())
        syncQueue_.erase(syncQueue_.begin());
}

bool ZVThreadTrack::IsQueued(const std::string& name) const {
    std::lock_guard<std::mutex> hold(lock_);
    return std::find(syncQueue_.begin(), syncQueue_.end(), name) != syncQueue_.end();
}

void ZVThreadTrack::RemoveQueued(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    std::erase(syncQueue_, name);
}

void ZVThreadTrack::ReapFinished() {
    std::vector<std::unique_ptr<ZVTaskInterpreter>> done;
    bool idle = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (ReapPaused)
            return;
        for (auto& t : threads_)
            if (t && t->HasEnded())
                done.push_back(std::move(t));
        std::erase(threads_, nullptr);
        threads_.shrink_to_fit();
        idle = threads_.empty();
    }
    // Freed outside the lock, on the freeing thread: their threads have returned or never started.
    FreeElsewhere(std::move(done));
    // Stopping the timer from its own handler is safe: the handler runs from a copy.
    if (idle)
        reapTimer_.reset();
}

void ZVThreadTrack::FreeElsewhere(std::vector<std::unique_ptr<ZVTaskInterpreter>> runs) {
    if (runs.empty())
        return;
    {
        std::lock_guard<std::mutex> hold(freeLock_);
        for (auto& run : runs)
            toFree_.push_back(std::move(run));
        if (!freer_.joinable()) {
            try {
                freer_ = std::thread([this] { FreeRuns(); });
            } catch (...) {
                // No thread to be had: the runs are freed here.
                runs.swap(toFree_);
                toFree_.clear();
            }
        }
    }
    freeWork_.notify_one();
    runs.clear();
}

void ZVThreadTrack::FreeRuns() {
    std::unique_lock<std::mutex> hold(freeLock_);
    for (;;) {
        freeWork_.wait(hold, [this] { return !toFree_.empty() || stopFreeing_; });
        if (toFree_.empty())
            return; // asked to stop, with nothing left
        std::vector<std::unique_ptr<ZVTaskInterpreter>> runs;
        runs.swap(toFree_);
        hold.unlock();
        runs.clear();
        hold.lock();
    }
}

int ZVThreadTrack::CountActive(const ZVTaskInterpreter* except) const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count_if(threads_.begin(), threads_.end(), [&](auto& t) {
        return t && t.get() != except && !t->IsTerminated() && !t->IsWaitingForTurn();
    }));
}

int ZVThreadTrack::CountLive(const ZVTaskInterpreter* except) const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count_if(threads_.begin(), threads_.end(), [&](auto& t) {
        return t && t.get() != except && !t->HasEnded() && !t->IsWaitingForTurn();
    }));
}

bool ZVThreadTrack::IsQueuedBehind(const std::string& name, const ZVTaskInterpreter* run) const {
    std::lock_guard<std::mutex> hold(lock_);
    // The same test as a queued run's wait for its turn (CountLive): every live run that is
    // not itself waiting holds the queue up.
    const bool holdsUp = std::any_of(threads_.begin(), threads_.end(), [&](auto& t) {
        return t && t.get() == run && !t->HasEnded() && !t->IsWaitingForTurn();
    });
    return holdsUp && std::any_of(threads_.begin(), threads_.end(), [&](auto& t) {
               return t && t.get() != run && t->TaskName() == name && t->IsWaitingForTurn() && !t->IsTerminated();
           });
}

} // namespace zv

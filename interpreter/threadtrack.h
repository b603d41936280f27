#pragma once
// The running-task tracker: owns the interpreters of the running tasks, frees each once its
// thread has ended, ends runs by position or by task name, pauses and resumes them all, and
// keeps the first-in, first-out queue of run-alone tasks waiting for the others to finish.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/runplatform.h"

namespace zv {

class ZVTaskInterpreter;

class ZVThreadTrack {
public:
    // With startTimer, a 5-second reaper timer on the main thread runs while the tracker
    // holds runs (armed by AddThread, stopped by the pass that frees the last one).
    explicit ZVThreadTrack(bool startTimer = true);
    static constexpr unsigned ReapPeriodMs = 5000;
    ~ZVThreadTrack();
    ZVThreadTrack(const ZVThreadTrack&) = delete;
    ZVThreadTrack& operator=(const ZVThreadTrack&) = delete;

    // Null for an index outside the list. The pointer stays valid until the next reaper pass
    // on the main thread.
    ZVTaskInterpreter* GetThread(int index) const;
    int GetLength() const;
    int GetCount() const;
    // Answers 1. Called on the main thread (it may arm the reaper).
    int AddThread(std::unique_ptr<ZVTaskInterpreter> interpreter);
    void TerminateThread(int index);
    // Every run under way; runs still waiting for their turn in the queue are left waiting.
    void TerminateRunning();
    // Exact, case-sensitive comparison with each run's task name.
    void TerminateTaskByName(const std::string& name);
    // Pausing is a gate each run checks before every step and inside every wait.
    int SuspendAll();
    int ResumeAll();

    // The queue of run-alone tasks, by task name; a name already queued is not queued again.
    bool QueueSyncTask(const std::string& name);
    std::string PeekSyncTask() const; // empty when the queue is empty
    void PopSyncTask();
    bool IsQueued(const std::string& name) const;
    void RemoveQueued(const std::string& name);

    // Takes the runs whose thread has ended (never one still running) out of the tracker and
    // frees them on a thread of its own; the timer's handler. Freeing a run joins its thread, a
    // wait on the system for each run, and many runs may end together: the main thread, which
    // runs the reaper, never waits for that.
    void ReapFinished();
    bool ReapPaused = false;

    // Runs that are neither ended, asked to end, nor still waiting for their turn.
    int CountActive(const ZVTaskInterpreter* except = nullptr) const;
    // Runs whose thread has not yet ended.
    int CountLive(const ZVTaskInterpreter* except = nullptr) const;
    // A run of the named task waits in the queue for its turn while the given run counts among
    // the runs it waits for: that task can only run once the given run has ended.
    bool IsQueuedBehind(const std::string& name, const ZVTaskInterpreter* run) const;

private:
    int SetAllPaused(bool paused);
    void ArmReaper();
    void FreeElsewhere(std::vector<std::unique_ptr<ZVTaskInterpreter>> runs);
    void FreeRuns();

    bool reaps_;
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<ZVTaskInterpreter>> threads_;
    std::vector<std::string> syncQueue_;
    std::unique_ptr<MainThreadTimer> reapTimer_;
    // The reaped runs waiting to be freed, and the thread that frees them (made by the first reap).
    std::mutex freeLock_;
    std::condition_variable freeWork_;
    std::vector<std::unique_ptr<ZVTaskInterpreter>> toFree_;
    bool stopFreeing_ = false;
    std::thread freer_;
};

} // namespace zv

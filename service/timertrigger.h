#pragma once
// The schedule trigger: scans the task list every ScanTime milliseconds and starts the tasks
// whose next run has come, on time or late, rescheduling them in the task list file.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "taskmodel/preferences.h"
#include "taskmodel/tasklist.h"

namespace zv {

// What the trigger needs from the service around it; the service's main window supplies the
// real clock, question box, run operation and registry, the tests a recording fake.
class ScheduleHost {
public:
    virtual ~ScheduleHost() = default;
    virtual TDateTime Now() = 0;
    // The modal late-run question; true for Yes.
    virtual bool AskLateRun(const std::string& taskName) = 0;
    virtual void RunTask(ZVTask& task) = 0;
    // `now` is the present as the scan read it (the clock is read once per scan: under Wine
    // each reading costs a look at the time zone).
    virtual void ComputeNextRun(ZVTask& task, bool fromNow, TDateTime now) = 0;
    // The per-task "Running" value under which Settings shows a task as busy.
    virtual void SetRunningMark(const std::string& taskName, bool on) = 0;
    // Change flag 0 "ZentrovaChange": the task file was changed by the service.
    virtual void TaskFileChanged() = 0;
    // The scan's save moved only the next start times of its due tasks on: the list's change count
    // went from `before` (as the scan found it, and its lock's reload left it) to `after`, with no
    // change that any other trigger watches. A reload would find nothing the triggers need.
    virtual void ScheduleMovedOn(uint64_t before, uint64_t after) {
        (void)before;
        (void)after;
    }
    virtual void Log(const std::string& text, int level) = 0;
    // Calls `next` on this thread soon, after the messages waiting now have been answered;
    // false when the host cannot, and the caller then does the work at once.
    virtual bool CallSoon(std::function<void()> next) {
        (void)next;
        return false;
    }
};

// The periodic timer behind the trigger (a window timer in the service).
class ScanTimer {
public:
    virtual ~ScanTimer() = default;
    virtual void Start(unsigned intervalMs) = 0;
    virtual void Stop() = 0;
};

// The scan period in milliseconds for a ScanTime in seconds, computed wide and bounded to
// 0 .. MaxScanTimeSeconds seconds whatever the caller hands in.
int ScanPeriodMs(int seconds);

class TZVTimerTrigger {
public:
    TZVTimerTrigger() = default;
    TZVTimerTrigger(const TZVTimerTrigger&) = delete;
    TZVTimerTrigger& operator=(const TZVTimerTrigger&) = delete;

    int ScanTime = 0; // milliseconds

    bool Active() const { return active_; }
    void ToggleEnable(bool on);

    void SetTaskList(ZVTaskList* list) { taskList_ = list; }
    ZVTaskList* TaskList() const { return taskList_; }
    void SetHost(ScheduleHost* host) { host_ = host; }
    void SetTimer(ScanTimer* timer) { timer_ = timer; }

    // The timer's handler.
    void CheckTasks() { ScanForTasks(); }
    void ScanForTasks();
    bool HandleOnTimeTask(ZVTask* task);
    bool HandleLateTask(ZVTask* task);

    // The whole seconds of tolerance of one scan period: ScanTime div 1000, at least 1.
    int PeriodSeconds() const;
    // An enabled task with the schedule trigger is in the list (the timer runs only then).
    bool HasScheduledTask() const;
    // The clock was set: the wait for the next due task is measured again.
    void ClockChanged();

    // The longest wait between two scans while no task comes due (milliseconds): a scan that
    // can find nothing is skipped, but the clock is looked at again at least this often.
    static constexpr unsigned MaxQuietMs = 30000;

    // The runs a scan decided on start in list order, as many at a time as start within this
    // many milliseconds (at least one): the first while the file is written, the rest through
    // the host's CallSoon, so the thread answers its messages in between. Tests set 0: one run
    // at a time.
    unsigned RunSliceMs = 10;
    // Starts the next runs decided on (see RunSliceMs).
    void StartPendingRuns();
    size_t PendingRunCount() const { return pendingRuns_.size(); }

private:
    // Sets the timer for the next scan: one scan period while a task is due or comes due within
    // it, else until the first task comes due (at most MaxQuietMs); off without a task to watch.
    void Arm();
    void StartTimer(unsigned ms);
    void StopTimer();
    // Reschedules, disables or leaves a task after a decision to run it (or not).
    void ApplySchedule(ZVTask& task, bool expired, bool rescheduleRunAlone, TDateTime now);
    // Saves the list (logging the first failure of a streak and the first success after one),
    // then unlocks and, when saved, tells Settings.
    bool SaveAndNotify(TaskFileLock& lock); // true when saved
    [[nodiscard]] bool Save();
    // Logs the first failure of a streak.
    void SaveFailed(const Status& why);
    // The schedule changed in memory without the file (its lock or its reload failed, `why`): the
    // list keeps the change through reloads and the next scan tries to save it.
    void KeptInMemory(const Status& why);
    // A save that failed is tried again once a scan until it succeeds: the schedule the runs
    // moved on in memory reaches the file as soon as it can be written.
    void RetryFailedSave();
    // Starts pending runs within one slice; beforeSave: only up to the first task that runs
    // alone, and the rest waits for the caller.
    void StartRuns(bool beforeSave);
    // A task by its name and how many tasks before it bear that name: a file may hold a name
    // twice, and the reload under the lock keeps the tasks of a name in their order.
    struct TaskRef {
        std::string Name;
        int Nth = 0;
        bool operator<(const TaskRef& other) const {
            return Name != other.Name ? Name < other.Name : Nth < other.Nth;
        }
    };
    TaskRef RefOf(const ZVTask& task) const;
    ZVTask* Find(const TaskRef& ref) const;
    struct DueTask {
        TaskRef Task;
        bool OnTime;
        bool Expired; // the end date had passed when the scan found it (on-time tasks)
    };
    // The due tasks of one scan under one lock, reload and save.
    void HandleDueTasks(const std::vector<DueTask>& due);

    bool active_ = false;
    ZVTaskList* taskList_ = nullptr;
    ScheduleHost* host_ = nullptr;
    ScanTimer* timer_ = nullptr;
    std::optional<TDateTime> lastScan_;
    // While the timer waits longer than a period: the earliest next-run time it waits for.
    // Until then scans would have found nothing, so the list counts as scanned up to it.
    std::optional<TDateTime> quietUntil_;
    unsigned armedMs_ = 0; // the interval the timer runs at, 0 while it is stopped
    std::optional<TDateTime> pausedAt_;
    // On-time tasks whose file lock timed out: they stay on time for the next scan.
    std::set<TaskRef> deferredOnTime_;
    // Runs decided on and not yet started, in the order they start.
    std::deque<TaskRef> pendingRuns_;
    bool startingRuns_ = false;
    bool saveFailing_ = false; // the last save of the schedule failed
    bool savedThisScan_ = false;
};

} // namespace zv

#include "service/timertrigger.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zv {

namespace {

constexpr TDateTime OneSecond = 1.0 / 86400.0;

bool IsDue(const ZVTask& task, TDateTime now) {
    return task.Enabled && (task.TriggerFlags & tfSchedule) != 0 && now > task.StartTime && !task.Holding;
}

bool EndDatePassed(const ZVTask& task, TDateTime now) {
    return (task.LateFlags & lfEndTimeInForce) != 0 && now > task.EndTime;
}

} // namespace

bool TZVTimerTrigger::HasScheduledTask() const {
    // Without a list the timer runs, as it always did: the scan itself then does nothing.
    if (!taskList_)
        return true;
    for (ZVTask* task = taskList_->First; task; task = task->Next)
        if (task->Enabled && (task->TriggerFlags & tfSchedule))
            return true;
    return false;
}

int ScanPeriodMs(int seconds) {
    const int64_t ms = static_cast<int64_t>(seconds) * 1000;
    return static_cast<int>(std::clamp<int64_t>(ms, 0, int64_t{MaxScanTimeSeconds} * 1000));
}

int TZVTimerTrigger::PeriodSeconds() const { return std::max(ScanTime / 1000, 1); }

void TZVTimerTrigger::ToggleEnable(bool on) {
    if (on) {
        // The list counts as scanned when the trigger begins to watch it: a task that comes due
        // later is on time at the first scan, however late that scan comes. A short pause (a
        // reload) keeps the memory of the last scan; after a longer one (processing was off) the
        // tasks that came due meanwhile are late.
        if (host_) {
            const TDateTime now = host_->Now();
            if (!lastScan_ || (pausedAt_ && now - *pausedAt_ > PeriodSeconds() * OneSecond))
                lastScan_ = now;
        }
        pausedAt_.reset();
        active_ = true;
        Arm();
    } else {
        if (active_ && host_) {
            pausedAt_ = host_->Now();
            // The scans skipped during a quiet wait, or while no task was scheduled, would have
            // found nothing: the list counts as scanned up to the pause, as it would with a
            // scan every period.
            if (lastScan_ && quietUntil_)
                lastScan_ = std::max(*lastScan_, std::min(*pausedAt_, *quietUntil_));
            else if (lastScan_ && !HasScheduledTask())
                lastScan_ = std::max(*lastScan_, *pausedAt_);
        }
        quietUntil_.reset();
        active_ = false;
        StopTimer();
    }
}

void TZVTimerTrigger::StartTimer(unsigned ms) {
    // A timer already running at that interval keeps its rhythm.
    if (timer_ && armedMs_ != ms) {
        timer_->Start(ms);
        armedMs_ = ms;
    }
}

void TZVTimerTrigger::StopTimer() {
    if (timer_)
        timer_->Stop();
    armedMs_ = 0;
}

void TZVTimerTrigger::ClockChanged() {
    if (active_)
        Arm();
}

void TZVTimerTrigger::Arm() {
    quietUntil_.reset();
    if (!timer_ || !active_)
        return;
    // A period below one second counts as one second, for the timer as for the tolerance.
    const unsigned period = static_cast<unsigned>(std::max(ScanTime, 1000));
    if (!taskList_ || !host_) {
        StartTimer(period);
        return;
    }
    // A list whose file went missing or empty is written anew at the next scan, not at the next due
    // time: until then the service's memory is the only whole copy.
    if (taskList_->FileWasLost()) {
        StartTimer(period);
        return;
    }
    // Without a task to watch the timer stays off: every change of the list re-arms the
    // trigger (reload, processing, the running-tasks window).
    bool watching = false;
    std::optional<TDateTime> next; // tasks held by an open late-run question wait for its answer
    for (ZVTask* task = taskList_->First; task; task = task->Next) {
        if (!task->Enabled || !(task->TriggerFlags & tfSchedule))
            continue;
        watching = true;
        if (!task->Holding && (!next || task->StartTime < *next))
            next = task->StartTime;
    }
    if (!watching) {
        StopTimer();
        return;
    }
    unsigned wait = MaxQuietMs;
    if (next) {
        // One millisecond past the next-run time: a task is due only once the present is later.
        const double untilDue = std::ceil((*next - host_->Now()) * 86400000.0) + 1;
        wait = untilDue <= MaxQuietMs ? static_cast<unsigned>(std::max(untilDue, 0.0)) : MaxQuietMs;
    }
    if (!deferredOnTime_.empty() || wait <= period) {
        StartTimer(period);
        return;
    }
    if (next)
        quietUntil_ = *next;
    else
        quietUntil_ = host_->Now() + wait / 1000.0 * OneSecond;
    StartTimer(wait);
}

void TZVTimerTrigger::ScanForTasks() {
    if (!taskList_ || !host_)
        return;
    const TDateTime now = host_->Now();
    // Scans inside a late-run question come every period again until the list is looked at
    // anew at the end of this one.
    if (quietUntil_ && active_) {
        quietUntil_.reset();
        StartTimer(static_cast<unsigned>(std::max(ScanTime, 1000)));
    }
    // On time: due since the previous scan, or within one scan period, whichever reaches
    // further back, so a late timer tick never makes an on-time task late.
    TDateTime onTimeFrom = now - PeriodSeconds() * OneSecond;
    if (lastScan_ && *lastScan_ < onTimeFrom)
        onTimeFrom = *lastScan_;
    lastScan_ = now;

    savedThisScan_ = false;
    // Every due task is taken by name: the reload under the lock may replace the task objects.
    std::vector<DueTask> due;
    std::vector<TaskRef> asked; // late tasks whose question is put to the user
    for (ZVTask* task = taskList_->First; task; task = task->Next) {
        if (!IsDue(*task, now))
            continue;
        const TaskRef ref = RefOf(*task);
        const bool deferred = deferredOnTime_.erase(ref) > 0;
        if (deferred || task->StartTime >= onTimeFrom)
            due.push_back({ref, true, EndDatePassed(*task, now)});
        else if ((task->LateFlags & lfPrompt) && !EndDatePassed(*task, now))
            asked.push_back(ref);
        else
            due.push_back({ref, false, false});
    }
    if (!due.empty())
        HandleDueTasks(due);

    // The late-run questions are modal, one task at a time; other scans run inside them.
    for (const TaskRef& ref : asked)
        if (ZVTask* task = Find(ref); task && IsDue(*task, host_->Now()))
            HandleLateTask(task);
    if (!savedThisScan_)
        RetryFailedSave();
    // The list may have changed (rescheduled, reloaded under the lock): wait for it as it is now.
    Arm();
}

void TZVTimerTrigger::ApplySchedule(ZVTask& task, bool expired, bool skipReschedule, TDateTime now) {
    if (expired || !task.Repeating) {
        task.Enabled = false;
        return;
    }
    if (skipReschedule)
        return;
    if (task.LateFlags & lfRescheduleFromSetTime)
        host_->ComputeNextRun(task, false, now);
    if (task.LateFlags & lfRescheduleFromLaunch)
        host_->ComputeNextRun(task, true, now);
    if (task.LateFlags & lfDisableInstead)
        task.Enabled = false;
}

TZVTimerTrigger::TaskRef TZVTimerTrigger::RefOf(const ZVTask& task) const {
    return {task.Name, std::max(taskList_->OrdinalOfTask(&task), 0)};
}

ZVTask* TZVTimerTrigger::Find(const TaskRef& ref) const { return taskList_->FindTask(ref.Name, ref.Nth); }

void TZVTimerTrigger::SaveFailed(const Status& why) {
    // Once per streak of failures, not at every scan that tries again.
    if (!saveFailing_)
        host_->Log("Could not save the schedule of the task file: " + why.logText(), 90);
    saveFailing_ = true;
}

void TZVTimerTrigger::KeptInMemory(const Status& why) {
    // The schedule moved on in memory while the file could not be locked or read: reloads keep it
    // as after a failed save, and the save is tried again at the next scan.
    savedThisScan_ = true;
    taskList_->KeepUnsavedChanges();
    SaveFailed(why.ok() ? Status::Error(tfLockTimedOut, "The task file could not be locked.") : why);
}

bool TZVTimerTrigger::Save() {
    savedThisScan_ = true;
    Status saved = taskList_->SaveTaskFile();
    if (!saved) {
        SaveFailed(saved);
        return false;
    }
    if (saveFailing_)
        host_->Log("The schedule of the task file could be saved again.", 20);
    saveFailing_ = false;
    return true;
}

bool TZVTimerTrigger::SaveAndNotify(TaskFileLock& lock) {
    const bool saved = Save();
    taskList_->UnlockTaskFile(lock);
    // A save that failed changed nothing the other program could read.
    if (saved)
        host_->TaskFileChanged();
    return saved;
}

void TZVTimerTrigger::RetryFailedSave() {
    if (!taskList_->HasUnsavedChanges()) {
        // Another save (a run's, a reload's) wrote the changes meanwhile.
        if (saveFailing_)
            host_->Log("The schedule of the task file could be saved again.", 20);
        saveFailing_ = false;
        return;
    }
    // The reload under the lock keeps the changes the file lacks.
    TaskFileLock lock;
    if (taskList_->LockTaskFile(1, lock) == 1)
        (void)SaveAndNotify(lock);
}

void TZVTimerTrigger::HandleDueTasks(const std::vector<DueTask>& due) {
    // All the tasks due in one scan share one lock, one reload and one save; the runs start
    // after the lock is released, in list order.
    const uint64_t countBefore = taskList_->ChangeCount();
    TaskFileLock lock;
    Status why;
    const int locked = taskList_->LockTaskFile(1, lock, &why);
    if (locked == -2) {
        // Another program holds the file: nothing changes now, the next scan tries again.
        for (const DueTask& d : due)
            if (d.OnTime)
                deferredOnTime_.insert(d.Task);
        return;
    }
    const TDateTime now = host_->Now();
    std::vector<TaskRef> runs;
    std::vector<TaskRef> asked;
    bool changed = false;
    // Only next start times moved on, in a list the lock's reload left as it was.
    bool onlyTimes = taskList_->ChangeCount() == countBefore;
    for (const DueTask& d : due) {
        ZVTask* found = Find(d.Task);
        if (!found)
            continue; // deleted meanwhile: neither changed nor run
        if (d.OnTime) {
            // Without the lock the schedule still moves on in memory, so that the task does
            // not fire again at every scan.
            const bool wasEnabled = found->Enabled;
            ApplySchedule(*found, d.Expired, (found->Options & opRunAlone) != 0, now);
            onlyTimes = onlyTimes && found->Enabled == wasEnabled;
            changed = true;
            if (!d.Expired)
                runs.push_back(d.Task);
            continue;
        }
        const bool expired = EndDatePassed(*found, now);
        if (!expired && (found->LateFlags & lfPrompt)) {
            asked.push_back(d.Task); // the other program asked for the question meanwhile
            continue;
        }
        const bool runNow = !expired && (found->LateFlags & lfRunImmediately);
        onlyTimes = false;
        found->Holding = false;
        ApplySchedule(*found, expired, (found->Options & opRunAlone) != 0 && runNow, now);
        changed = true;
        if (runNow)
            runs.push_back(d.Task);
    }
    // The first runs start while the file is written: they are decided and the schedule has
    // moved on in the list, and a large file takes a while to write.
    pendingRuns_.insert(pendingRuns_.end(), runs.begin(), runs.end());
    if (changed && locked == 1) {
        StartRuns(true);
        // The runs started meanwhile may have let a message change the list.
        onlyTimes = onlyTimes && taskList_->ChangeCount() == countBefore;
        if (SaveAndNotify(lock) && onlyTimes)
            host_->ScheduleMovedOn(countBefore, taskList_->ChangeCount());
    } else if (changed) {
        KeptInMemory(why);
    }
    lock.reset();
    // The rest after the messages that waited during the save.
    if (!pendingRuns_.empty() && !host_->CallSoon([this] { StartPendingRuns(); }))
        StartPendingRuns();
    for (const TaskRef& ref : asked)
        if (ZVTask* task = Find(ref))
            HandleLateTask(task);
}

void TZVTimerTrigger::StartPendingRuns() { StartRuns(false); }

void TZVTimerTrigger::StartRuns(bool beforeSave) {
    // Reached again from inside a run (a message answered meanwhile): the loop below goes on.
    if (startingRuns_)
        return;
    startingRuns_ = true;
    struct Reset {
        bool& Flag;
        ~Reset() { Flag = false; }
    } reset{startingRuns_};
    const auto start = std::chrono::steady_clock::now();
    const auto budget = std::chrono::milliseconds(RunSliceMs);
    while (!pendingRuns_.empty()) {
        // Each run is looked up when it starts: a reload in between may have deleted the task.
        ZVTask* found = taskList_ && host_ ? Find(pendingRuns_.front()) : nullptr;
        // Before the save only runs that store nothing start: a task that runs alone stores
        // its schedule in the file as it starts, and must find this scan's changes there.
        if (beforeSave && found && (found->Options & opRunAlone))
            return;
        pendingRuns_.pop_front();
        if (found)
            host_->RunTask(*found);
        if (pendingRuns_.empty() || std::chrono::steady_clock::now() - start < budget)
            continue;
        // The rest after the save, and after the messages that waited meanwhile; a host that
        // cannot wait has them start now.
        if (beforeSave || (host_ && host_->CallSoon([this] { StartPendingRuns(); })))
            return;
    }
}

bool TZVTimerTrigger::HandleOnTimeTask(ZVTask* task) {
    const TDateTime now = host_->Now();
    const TaskRef ref = RefOf(*task);
    const bool run = !EndDatePassed(*task, now);

    TaskFileLock lock;
    Status why;
    const int locked = taskList_->LockTaskFile(1, lock, &why);
    if (locked == -2) {
        // Another program holds the file: nothing changes now, the next scan tries again.
        deferredOnTime_.insert(ref);
        return true;
    }
    if (ZVTask* found = Find(ref)) {
        // Without the lock the schedule still moves on in memory, so that the task does not
        // fire again at every scan.
        ApplySchedule(*found, !run, (found->Options & opRunAlone) != 0, host_->Now());
        if (locked == 1)
            (void)SaveAndNotify(lock);
        else
            KeptInMemory(why);
    }
    lock.reset();

    ZVTask* found = Find(ref);
    if (found && run)
        host_->RunTask(*found);
    return true;
}

bool TZVTimerTrigger::HandleLateTask(ZVTask* task) {
    bool answer = false;
    bool runNow = false;
    bool expired = false;
    bool asked = false; // the question's mark is still held
    const TaskRef ref = RefOf(*task);
    const std::string& name = ref.Name;

    {
        TaskFileLock lock;
        const int locked = taskList_->LockTaskFile(1, lock);
        if (locked == -2)
            return false; // tried again on the next scan
        ZVTask* found = Find(ref);
        if (!found)
            return false;
        if (EndDatePassed(*found, host_->Now())) {
            expired = true;
            found->Enabled = false;
        }
        if (!expired && (found->LateFlags & lfPrompt)) {
            host_->SetRunningMark(name, true);
            found->Holding = true;
            if (locked == 1)
                (void)Save();
            lock.reset();
            // Scans keep running inside the question; Holding makes them pass this task by.
            const bool yes = host_->AskLateRun(name);
            answer = yes;
            TaskFileLock relock;
            const int again = taskList_->LockTaskFile(1, relock);
            if (ZVTask* back = Find(ref)) {
                back->Holding = false;
                if (again == 1)
                    (void)Save();
            }
            if (yes)
                runNow = true;
            else
                host_->SetRunningMark(name, false);
            asked = yes;
        } else if (!expired && (found->LateFlags & lfRunImmediately)) {
            runNow = true;
            answer = true;
        }
    }

    {
        TaskFileLock lock;
        Status why;
        const int locked = taskList_->LockTaskFile(1, lock, &why);
        if (ZVTask* found = Find(ref)) {
            // The file holds the Holding mark from before the question when the first lock
            // failed; the answer has been given, so it goes.
            found->Holding = false;
            ApplySchedule(*found, expired, (found->Options & opRunAlone) != 0 && runNow, host_->Now());
            if (locked == 1)
                (void)SaveAndNotify(lock);
            else
                KeptInMemory(why);
        }
    }

    ZVTask* found = Find(ref);
    if (found && runNow)
        host_->RunTask(*found);
    // The run holds the mark the question held (it marks itself as it starts).
    if (asked)
        host_->SetRunningMark(name, false);
    return answer;
}

} // namespace zv

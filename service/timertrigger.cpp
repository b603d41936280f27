#include "service/timertrigger.h"

#include <algorithm>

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

int ScanPeriodMs(int seconds) {
    const int64_t ms = static_cast<int64_t>(seconds) * 1000;
    return static_cast<int>(std::clamp<int64_t>(ms, 0, int64_t{MaxScanTimeSeconds} * 1000));
}

int TZVTimerTrigger::PeriodSeconds() const { return std::max(ScanTime / 1000, 1); }

void TZVTimerTrigger::ToggleEnable(bool on) {
    if (on) {
        // A short pause (a reload) keeps the memory of the last scan; after a longer one
        // (processing was off) the tasks that came due meanwhile are late.
        if (host_ && lastScan_ && pausedAt_ && host_->Now() - *pausedAt_ > PeriodSeconds() * OneSecond)
            lastScan_.reset();
        pausedAt_.reset();
        active_ = true;
        // A period below one second counts as one second, for the timer as for the tolerance.
        if (timer_)
            timer_->Start(static_cast<unsigned>(std::max(ScanTime, 1000)));
    } else {
        if (active_ && host_)
            pausedAt_ = host_->Now();
        active_ = false;
        if (timer_)
            timer_->Stop();
    }
}

void TZVTimerTrigger::ScanForTasks() {
    if (!taskList_ || !host_)
        return;
    const TDateTime now = host_->Now();
    // On time: due since the previous scan, or within one scan period, whichever reaches
    // further back, so a late timer tick never makes an on-time task late.
    TDateTime onTimeFrom = now - PeriodSeconds() * OneSecond;
    if (lastScan_ && *lastScan_ < onTimeFrom)
        onTimeFrom = *lastScan_;
    lastScan_ = now;

    // The count is read again each round: a late-run question lets other scans and reloads run.
    for (int i = 0; i < taskList_->Count; ++i) {
        ZVTask* task = taskList_->GetTask(i);
        if (!task || !IsDue(*task, now))
            continue;
        const bool deferred = deferredOnTime_.erase(task->Name) > 0;
        if (deferred || task->StartTime >= onTimeFrom)
            HandleOnTimeTask(task);
        else
            HandleLateTask(task);
    }
}

void TZVTimerTrigger::ApplySchedule(ZVTask& task, bool expired, bool skipReschedule) {
    if (expired || !task.Repeating) {
        task.Enabled = false;
        return;
    }
    if (skipReschedule)
        return;
    if (task.LateFlags & lfRescheduleFromSetTime)
        host_->ComputeNextRun(task, false);
    if (task.LateFlags & lfRescheduleFromLaunch)
        host_->ComputeNextRun(task, true);
    if (task.LateFlags & lfDisableInstead)
        task.Enabled = false;
}

void TZVTimerTrigger::SaveAndNotify(TaskFileLock& lock) {
    Status saved = taskList_->SaveTaskFile();
    if (!saved)
        host_->Log("Could not save the schedule of the task file: " + saved.message(), 90);
    taskList_->UnlockTaskFile(lock);
    host_->TaskFileChanged();
}

bool TZVTimerTrigger::HandleOnTimeTask(ZVTask* task) {
    const TDateTime now = host_->Now();
    const std::string name = task->Name;
    const bool run = !EndDatePassed(*task, now);

    TaskFileLock lock;
    const int locked = taskList_->LockTaskFile(1, lock);
    if (locked == -2) {
        // Another program holds the file: nothing changes now, the next scan tries again.
        deferredOnTime_.insert(name);
        return true;
    }
    if (ZVTask* found = taskList_->FindTask(name)) {
        // Without the lock the schedule still moves on in memory, so that the task does not
        // fire again at every scan.
        ApplySchedule(*found, !run, (found->Options & opRunAlone) != 0);
        if (locked == 1)
            SaveAndNotify(lock);
    }
    lock.reset();

    ZVTask* found = taskList_->FindTask(name);
    if (found && run)
        host_->RunTask(*found);
    return true;
}

bool TZVTimerTrigger::HandleLateTask(ZVTask* task) {
    bool answer = false;
    bool runNow = false;
    bool expired = false;
    const std::string name = task->Name;

    {
        TaskFileLock lock;
        const int locked = taskList_->LockTaskFile(1, lock);
        if (locked == -2)
            return false; // tried again on the next scan
        ZVTask* found = taskList_->FindTask(name);
        if (!found)
            return false;
        if (EndDatePassed(*found, host_->Now())) {
            expired = true;
            found->Enabled = false;
        }
        if (!expired && (found->LateFlags & lfPrompt)) {
            host_->SetRunningMark(name, true);
            found->Holding = true;
            if (locked == 1) {
                Status saved = taskList_->SaveTaskFile();
                if (!saved)
                    host_->Log("Could not save the task file: " + saved.message(), 90);
            }
            lock.reset();
            // Scans keep running inside the question; Holding makes them pass this task by.
            const bool yes = host_->AskLateRun(name);
            answer = yes;
            TaskFileLock relock;
            const int again = taskList_->LockTaskFile(1, relock);
            if (ZVTask* back = taskList_->FindTask(name)) {
                back->Holding = false;
                if (again == 1) {
                    Status saved = taskList_->SaveTaskFile();
                    if (!saved)
                        host_->Log("Could not save the task file: " + saved.message(), 90);
                }
            }
            if (yes)
                runNow = true;
            else
                host_->SetRunningMark(name, false);
        } else if (!expired && (found->LateFlags & lfRunImmediately)) {
            runNow = true;
            answer = true;
        }
    }

    {
        TaskFileLock lock;
        const int locked = taskList_->LockTaskFile(1, lock);
        if (ZVTask* found = taskList_->FindTask(name)) {
            // The file holds the Holding mark from before the question when the first lock
            // failed; the answer has been given, so it goes.
            found->Holding = false;
            ApplySchedule(*found, expired, (found->Options & opRunAlone) != 0 && runNow);
            if (locked == 1)
                SaveAndNotify(lock);
        }
    }

    ZVTask* found = taskList_->FindTask(name);
    if (found && runNow)
        host_->RunTask(*found);
    return answer;
}

} // namespace zv

// The run operation of a task: its run policy, the interpreter it starts, and the schedule
// state it stores in the task list file.
#include "interpreter/interpreter.h"
#include "interpreter/threadtrack.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"

namespace zv {
namespace {

constexpr uint32_t kPauseBeforeRunMs = 250;

// Reschedules by the late flags; answers the new start time cut to whole seconds, taken
// apart from the task because the file lock reloads the list into the same task objects.
TDateTime Reschedule(ZVTask& task) {
    if (task.LateFlags & lfRescheduleFromSetTime)
        task.ComputeNextRun(false);
    else if (task.LateFlags & lfRescheduleFromLaunch)
        task.ComputeNextRun(true);
    else if (task.LateFlags & lfDisableInstead)
        task.Enabled = false;
    return FileTextToDateTime(DateTimeToFileText(task.StartTime)).value_or(task.StartTime);
}

// A lock that could not be had leaves the file as it was; the log says so.
void ReportStoreFailure(TZVLogger* logger, const std::string& name, const Status& status) {
    if (!status.ok() && logger)
        CurrentRunPlatform().LogEvent(
            logger, "The schedule of task \"" + name + "\" could not be stored: " + status.message(), 90);
}

void StoreRescheduled(ZVTask& task, TZVLogger* logger) {
    const TDateTime next = task.StartTime;
    const std::string name = task.Name;
    ReportStoreFailure(logger, name, task.StoreScheduleState(false, &next, task.Enabled));
}

} // namespace

bool RescheduleForRun(ZVTask& task) {
    if (!(task.TriggerFlags & tfSchedule))
        return false;
    task.StartTime = Reschedule(task);
    return true;
}

int ZVTask::CountRunningInterpreters(ZVThreadTrack* tracker) { return tracker ? tracker->CountActive() : 0; }

int ZVTask::Run(TZVLogger* logger, ZVThreadTrack* tracker, bool report, int callerNumber,
                const std::string& callerText) {
    // Storing the schedule state reloads the task list, which may free this task when the
    // other program deleted it meanwhile: every interpreter is made (a copy of the task)
    // before the store, and nothing here touches the task after it.
    auto create = [&](bool waitForTurn) {
        auto run = std::make_unique<ZVTaskInterpreter>(true, *this, logger, tracker, waitForTurn);
        run->SetReporting(report, callerNumber, callerText);
        // A queued run counts as running only once its turn has come.
        if (!waitForTurn)
            run->MarkRunning();
        return run;
    };
    // A registered run belongs to the tracker; any other frees itself when it ends.
    auto start = [tracker](std::unique_ptr<ZVTaskInterpreter> run, bool registered) {
        if (registered) {
            ZVTaskInterpreter& started = *run;
            tracker->AddThread(std::move(run));
            started.Resume();
        } else {
            run.release()->ResumeDetached();
        }
    };
    // The pause before a run is taken by the run's own thread once it is registered: the
    // caller (the service's main thread, which also answers the input hooks) never waits.
    auto pause = [](ZVTaskInterpreter& run) { run.SetStartPause(kPauseBeforeRunMs); };
    RunPlatform& platform = CurrentRunPlatform();
    const bool holding = Holding;

    if (!(Options & opRunAlone)) {
        auto run = create(false);
        pause(*run);
        start(std::move(run), tracker && !holding);
        return 1;
    }
    if (!tracker) {
        if (logger)
            platform.LogEvent(logger, "Cannot run synchronous task because the Thread Manager is not defined.", 90);
        return 1;
    }
    const int options = Options;
    if (CountRunningInterpreters(tracker) == 0) {
        const bool store = RescheduleForRun(*this);
        auto run = create(false);
        if (store)
            StoreRescheduled(*this, logger);
        pause(*run);
        start(std::move(run), !holding);
        return 1;
    }
    if (options & opInterruptOthers) {
        tracker->TerminateRunning();
        const bool store = RescheduleForRun(*this);
        auto run = create(false);
        if (store)
            StoreRescheduled(*this, logger);
        start(std::move(run), !holding);
        return 1;
    }
    if ((options & opWaitForOthers) && !holding) {
        if (!tracker->QueueSyncTask(Name))
            return 1;
        // Registered at once, so the tracker ends it with the others; it counts as running
        // only once its turn has come.
        auto run = create(true);
        const TDateTime same = StartTime;
        const std::string name = Name;
        ReportStoreFailure(logger, name, StoreScheduleState(true, &same, Enabled));
        start(std::move(run), true);
        return 1;
    }
    if (options & opSkipWhenOthersRun) {
        if (logger)
            platform.LogEvent(logger,
                              "Synchronous task \"" + Name +
                                  "\" did not start because at least one other task was currently running.",
                              20);
        if (RescheduleForRun(*this))
            StoreRescheduled(*this, logger);
    }
    return 1;
}

Status ZVTask::StoreScheduleState(bool holding, const TDateTime* nextRun, bool enabled) {
    if (!Owner)
        return Status::Ok();
    ZVTaskList* list = Owner;
    const std::string name = Name;
    const TDateTime startTime = nextRun ? *nextRun : StartTime;
    // A task of the list itself is reloaded in place by the lock (or freed when the file no
    // longer holds it); a run's own copy is not in the list and keeps its values. A list may hold
    // the name more than once: the task is found again by its place among the tasks of its name.
    const int nth = list->OrdinalOfTask(this);
    const bool inList = nth >= 0;
    TaskFileLock lock;
    Status why;
    if (list->LockTaskFile(1, lock, &why) != 1) {
        // The task of the list moved on in memory before the store: reloads keep that until a
        // save writes it, so that the task does not come due again.
        if (inList)
            list->KeepUnsavedChanges();
        return why.ok() ? Status::Error(tfLockTimedOut, "The task file could not be locked.") : why;
    }
    Status saved;
    ZVTask* found = list->FindTask(name, inList ? nth : 0);
    if (found) {
        found->Holding = holding;
        found->StartTime = startTime;
        found->Enabled = enabled;
        saved = list->SaveTaskFile();
    }
    if (!inList) {
        Holding = holding;
        StartTime = startTime;
        Enabled = enabled;
    }
    list->UnlockTaskFile(lock);
    if (found && saved.ok())
        CurrentRunPlatform().Post(MainWindow::Settings, ZVM_UPDATE, 0, 0);
    return saved;
}

} // namespace zv

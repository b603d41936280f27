#include "interpreter/interpreter.h"
#include "base/registrypaths.h"
#include "interpreter/scripttask.h"

#include <chrono>
#include <deque>
#include <exception>
#include <functional>

#include "base/fileio.h"
#include "base/textconv.h"
#include "interpreter/dateformat.h"
#include "interpreter/desktopsteps.h"
#include "interpreter/fileops.h"
#include "interpreter/steptable.h"
#include "interpreter/threadtrack.h"
#include "taskmodel/constants.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
} // namespace

int StepParamToInt(const std::string& text) {
    if (auto n = StrToIntOpt(text))
        return *n;
    throw StepError("'" + text + "' is not a valid integer value.");
}

ZVTaskInterpreter::ZVTaskInterpreter(bool createSuspended, const ZVTask& task, TZVLogger* logger,
                                     ZVThreadTrack* tracker, bool waitForTurn)
    : logger_(logger), tracker_(tracker), platform_(CurrentRunPlatform()),
      expander_(platform_, variables_, constants_, &task_) {
    startedAt_ = platform_.Now();
    CopyTaskFields(task, task_);
    task_.Owner = task.Owner;
    task_.SuccessEvent = task.SuccessEvent;
    task_.FailureEvent = task.FailureEvent;
    task_.OnStepStatus = task.OnStepStatus;
    task_.OnTaskFinished = task.OnTaskFinished;
    task_.RunOnce = task.RunOnce;
    task_.Pushed = task.Pushed;
    taskList_ = task.Owner;
    if (taskList_)
        taskFileName_ = taskList_->FileName;
    waitingForTurn_ = waitForTurn;
    LoadConstants();
    if (!createSuspended)
        Resume();
}

ZVTaskInterpreter::~ZVTaskInterpreter() {
    Terminate();
    {
        // A started run's thread may still be in the making on the starter thread.
        std::unique_lock<std::mutex> hold(gateLock_);
        gate_.wait(hold, [this] { return !started_ || threadMade_; });
    }
    if (thread_.joinable())
        thread_.join();
    if (!finished_)
        FinishRun();
}

void ZVTaskInterpreter::LoadConstants() {
    if (auto bytes = ReadFileBytes(platform_.ProgramDir() + "constants.ini"))
        for (const ConstantRecord& record : TZVConstants::ParseConstantsFile(*bytes))
            constants_.push_back({UpperCase(record.Name), record.Value});
}

void ZVTaskInterpreter::SetReporting(bool report, int number, const std::string& text) {
    reportSteps_ = report;
    reportNumber_ = number;
    reportText_ = text;
}

bool ZVTaskInterpreter::MarkStarted() {
    std::lock_guard<std::mutex> hold(gateLock_);
    if (started_ || ended_)
        return false;
    started_ = true;
    return true;
}

namespace {

// The runs' threads are made by one starter thread: making a thread costs milliseconds under
// Wine, and the thread that starts a run (the service's main thread, which also answers the
// input hooks) must not wait for a hundred of them when a hundred tasks come due at once.
// A few runs at a time are in their start (the thread's first moments, the running mark, the
// main windows told): a thousand runs starting together would each ask the system's server at
// once (under Wine one process serves the calls of every program), and every other program's
// calls, the configuration manager's among them, would wait behind them all. A start that takes
// long holds the next one back only for a moment.
class ThreadStarter {
public:
    static constexpr int MostStarting = 4;
    static constexpr auto LongestHold = std::chrono::milliseconds(20);

    static ThreadStarter& Instance() {
        static ThreadStarter starter;
        return starter;
    }
    void Post(std::function<void()> make) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            queue_.push_back(std::move(make));
        }
        wake_.notify_one();
    }
    // A run made by the starter is past its start.
    void Started() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (starting_ > 0)
                --starting_;
        }
        wake_.notify_one();
    }
    ~ThreadStarter() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

private:
    ThreadStarter() : thread_([this] { Loop(); }) {}
    void Loop() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty())
                return; // stopping, and nothing left to start
            if (!stop_ && starting_ >= MostStarting &&
                !wake_.wait_for(hold, LongestHold, [this] { return stop_ || starting_ < MostStarting; }))
                starting_ = MostStarting - 1; // the slowest start no longer holds the others back
            auto make = std::move(queue_.front());
            queue_.pop_front();
            ++starting_;
            hold.unlock();
            make();
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    int starting_ = 0; // runs made whose start is under way
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

void ZVTaskInterpreter::Resume() {
    if (!MarkStarted())
        return;
    ThreadStarter::Instance().Post([this] {
        std::thread made;
        inStart_ = true;
        try {
            made = std::thread([this] { ThreadBody(); });
        } catch (...) {
            // No thread to be had: the run never starts and counts as ended.
            LeaveStart();
            terminated_ = true;
            ended_ = true;
        }
        {
            std::lock_guard<std::mutex> hold(gateLock_);
            thread_ = std::move(made);
            threadMade_ = true;
        }
        gate_.notify_all();
    });
}

void ZVTaskInterpreter::ResumeDetached() {
    if (!MarkStarted()) {
        delete this; // ended before it started: nobody else holds it
        return;
    }
    ThreadStarter::Instance().Post([this] {
        inStart_ = true;
        try {
            std::thread([this] {
                ThreadBody();
                delete this;
            }).detach();
        } catch (...) {
            LeaveStart();
            delete this; // no thread to be had: the run never starts
        }
    });
}

void ZVTaskInterpreter::LeaveStart() {
    if (inStart_.exchange(false))
        ThreadStarter::Instance().Started();
}

namespace {
thread_local ZVTaskInterpreter* t_currentRun = nullptr;
}

ZVTaskInterpreter* ZVTaskInterpreter::Current() { return t_currentRun; }

void ZVTaskInterpreter::ThreadBody() {
    t_currentRun = this;
    try {
        Execute();
    } catch (...) {
        // Nothing escapes a run; the end-of-run work below still happens.
    }
    LeaveStart();
    if (!finished_)
        FinishRun();
    ReleaseInputLocksAtThreadEnd();
    terminated_ = true;
    waitingForTurn_ = false;
    ended_ = true;
    t_currentRun = nullptr;
    gate_.notify_all();
}

void ZVTaskInterpreter::Terminate() {
    {
        std::lock_guard<std::mutex> hold(gateLock_);
        terminated_ = true;
        // A run that never started never will: it counts as ended.
        if (!started_)
            ended_ = true;
    }
    gate_.notify_all();
}

void ZVTaskInterpreter::SetPaused(bool paused) {
    {
        std::lock_guard<std::mutex> hold(gateLock_);
        paused_ = paused;
    }
    gate_.notify_all();
}

bool ZVTaskInterpreter::IsPaused() const {
    std::lock_guard<std::mutex> hold(gateLock_);
    return paused_;
}

bool ZVTaskInterpreter::PassGate() {
    std::unique_lock<std::mutex> hold(gateLock_);
    gate_.wait(hold, [this] { return !paused_ || terminated_; });
    return !terminated_;
}

bool ZVTaskInterpreter::Sleep(uint32_t ms) {
    std::unique_lock<std::mutex> hold(gateLock_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    gate_.wait_until(hold, until, [this] { return terminated_.load(); });
    gate_.wait(hold, [this] { return !paused_ || terminated_; });
    return !terminated_;
}

// --- the thread body --------------------------------------------------------------------

void ZVTaskInterpreter::Execute() {
    // Ended during the pause: as a run that never started.
    if (startPauseMs_ > 0) {
        LeaveStart();
        if (!Sleep(startPauseMs_))
            return;
    }
    if (!PowerChecksPass()) {
        runState_ = rsFailed;
        FinishRun();
        return;
    }
    if (waitingForTurn_) {
        LeaveStart();
        if (!WaitForTurn())
            return;
    }
    RunSteps();
    FinishRun();
}

bool ZVTaskInterpreter::PowerChecksPass() {
    if (!(task_.Options & (opNotOnPowerManagement | opNotOnBatteries)))
        return true;
    const auto power = platform_.GetPowerStatus();
    if (!power)
        return true;
    const std::string who = "Task: " + task_.Name;
    if ((task_.Options & opNotOnPowerManagement) && power->ACLineStatus == 0 && power->BatteryFlag != 255 &&
        (power->BatteryFlag & (2 | 4))) {
        ReportStep(who + " did not execute because the system batteries are low.", 30, 0);
        SetStatusText("Task ignored because the system batteries are low.", stError);
        return false;
    }
    if (task_.Options & opNotOnBatteries) {
        if (power->ACLineStatus == 0) {
            ReportStep(who + " did not execute because the system is running on batteries.", 30, 0);
            SetStatusText("Task ignored because system is running on batteries.", stError);
            return false;
        }
        if (power->ACLineStatus == 255) {
            ReportStep(who + " will run because battery state cannot be determined.", 30, 0);
            SetStatusText("Task will run, although battery state cannot be determined.", stError);
        }
    }
    return true;
}

bool ZVTaskInterpreter::WaitForTurn() {
    // The other runs are polled every 200 ms; a terminate request ends the wait at once.
    for (;;) {
        // Alone means alone: a run asked to end counts until its thread has ended.
        if (!tracker_ || (tracker_->CountLive(this) == 0 && tracker_->PeekSyncTask() == task_.Name))
            break;
        if (!Sleep(200) || !PassGate()) {
            // Ended while waiting: leave the queue so that the tasks behind it get their turn.
            if (tracker_)
                tracker_->RemoveQueued(task_.Name);
            platform_.Synchronize([this] { (void)task_.StoreScheduleState(false, nullptr, task_.Enabled); });
            return false;
        }
    }
    RescheduleForRun(task_);
    const TDateTime next = task_.StartTime;
    Status stored;
    platform_.Synchronize([&] { stored = task_.StoreScheduleState(false, &next, task_.Enabled); });
    if (!stored.ok())
        LogMessage("The schedule of the task could not be stored: " + stored.message(), 90);
    // Counted as running before it leaves the queue, so that no one sees it in neither.
    waitingForTurn_ = false;
    if (tracker_)
        tracker_->PopSyncTask();
    return true;
}

std::string ZVTaskInterpreter::MaskedLine(const std::string& line) { return ZVTaskList::MaskStepPassword(line); }

bool ZVTaskInterpreter::RunSteps() {
    runState_ = rsGoOn;
    ReportStep("Task Started", 10, 1);
    SetStatusText("Task " + Quoted(task_.Name) + " started.", stStatus | stNoTaskName);
    stepIndex_ = 0;
    task_.Running = true;
    runTaskName_ = task_.Name;
    MarkRunning();
    // Written before the main windows hear of the start: the configuration manager reads it then.
    WriteRunningMark(platform_, markedName_);
    NotifyTaskStarted();
    if (!platform_.ReadSpeeds(TaskSpeed, SendkeysSpeed))
        LogMessage("Task " + Quoted(task_.Name) + " couldn't read registry key " + regpath::Product + ".", 90);
    LeaveStart();

    const int count = static_cast<int>(task_.Steps.size());
    while (stepIndex_ < count && stepIndex_ < static_cast<int>(task_.Steps.size()) && runState_ == rsGoOn &&
           PassGate()) {
        const int index = stepIndex_;
        // A copy: a SCRIPT step may replace the run's step lines.
        const std::string line = task_.Steps[static_cast<size_t>(index)];
        const bool disabled = [&] {
            for (const auto& d : task_.DisabledSteps)
                if (StrToIntOpt(d) == index)
                    return true;
            return false;
        }();
        stepErrorPosted_ = false;
        stepLine_ = line;
        if (!disabled && GetStepKeyword(line) != "REM")
            RunOneStep(line);
        if (TaskSpeed > 0)
            Sleep(static_cast<uint32_t>(TaskSpeed));
        ++stepIndex_;
    }
    // No input lock outlives its task, however the run ended.
    ReleaseInputLocks(*this);

    const std::string n = IntToStr(stepIndex_);
    switch (runState_) {
    case rsGoOn:
        SetStatusText("Task " + Quoted(task_.Name) + " ended.", stStatus | stNoTaskName);
        ReportStep("Task ended: " + task_.Name, 10, 4);
        break;
    case rsFailed: {
        const std::string text = "Task " + Quoted(task_.Name) + " failed at line " + n;
        // A step that fails without a text of its own (MAKEDIR on an existing folder) still
        // opens the configuration manager's error window, as every other failed run does.
        if (!stepErrorPosted_) {
            statusLine_ = n + "|" + task_.Name;
            errorMessage_ = "The step failed: " + MaskedLine(stepLine_);
            PostErrorText();
        }
        SetStatusText(text, stStatus | stNoTaskName);
        ReportStep(text, 30, 8);
        break;
    }
    default: {
        const std::string text = "Task " + Quoted(task_.Name) + " programatically stopped at line " + n;
        SetStatusText(text, stStatus | stNoTaskName);
        ReportStep(text, 10, 16);
        break;
    }
    }

    WriteBackScriptChanges();
    task_.Running = false;
    if (!notified_) {
        notified_ = true;
        NotifyTaskEnded();
    }
    if (followUpRequested_)
        StartFollowUpTask();
    if (task_.Options & opDeleteWhenFinished)
        DeleteTaskAfterRun();
    return runState_ != rsFailed;
}

void ZVTaskInterpreter::RunOneStep(const std::string& line) {
    const std::string shown = MaskedLine(line);
    ReportStep(shown, 0, 1);
    const std::string keyword = GetStepKeyword(line);
    try {
        runState_ = DispatchStep(keyword, line);
    } catch (const std::exception& e) {
        runState_ = FailStep(e.what());
    } catch (...) {
        runState_ = FailStep("The step could not be carried out.");
    }
    switch (runState_) {
    case rsGoOn:
        // A step that the end of the run cut short (a pause, a script, a wait) did not do its
        // work: it ended, it did not succeed.
        if (IsTerminated())
            ReportStep(shown + " Step Ended: cut short by the end of the run.", 0, 0);
        else
            ReportStep(shown + " Step Okay", 0, 0);
        break;
    case rsFailed:
        ReportStep("Step Failed.", 0, 2);
        ReportStep("(!) " + keyword + " command failed!", 90, 8);
        break;
    default: {
        const std::string n = IntToStr(stepIndex_ + 1);
        ReportStep("Step #" + n + " caused task to stop programmatically.", 0, 16);
        ReportStep("Step #" + n + " caused task " + task_.Name + " to stop programmatically.", 0, 2);
        runState_ = rsStopped;
        break;
    }
    }
}

int ZVTaskInterpreter::DispatchStep(const std::string& keyword, const std::string& line) {
    const StepEntry* entry = FindStep(keyword);
    if (!entry)
        return FailStep("Unknown step '" + keyword + "'.");
    if (!entry->Handler)
        return FailStep("The step " + keyword + " is not available in this version.");
    return entry->Handler(*this, GetStepParams(line, keyword));
}

int ZVTaskInterpreter::FailStep(const std::string& message, const char* prefix) {
    ReportStep(prefix + StepNumber() + ": " + message, 90, 0);
    SetStatusText(message, stError);
    return rsFailed;
}

std::string ZVTaskInterpreter::StepNumber() const { return IntToStr(stepIndex_); }

std::string ZVTaskInterpreter::AtStep(const char* kind) const { return std::string(kind) + " at Step " + StepNumber(); }

void ZVTaskInterpreter::CriticalError(const std::string& text) {
    ReportStep(AtStep("Critical Error") + ": " + text, 90, 0);
}

void ZVTaskInterpreter::SyntaxError() {
    CriticalError("Syntax error.");
    SetStatusText("Syntax error at line " + StepNumber(), stError);
}

void ZVTaskInterpreter::FinishRun() {
    if (finished_)
        return;
    finished_ = true;
    if (runState_ == rsGoOn)
        platform_.SignalEvent(task_.SuccessEvent);
    else
        platform_.SignalEvent(task_.FailureEvent);
    if (task_.OnTaskFinished)
        task_.OnTaskFinished(&task_, runState_);
    if (!notified_) {
        notified_ = true;
        NotifyTaskEnded();
    }
    variables_.clear();
    FileOperation.reset();
    // An FTP session still open is closed by the run that opened it, on its own thread.
    NetworkState.reset();
}

// --- reporting ------------------------------------------------------------------------

void ZVTaskInterpreter::LogMessage(const std::string& text, int level) {
    const std::string line = task_.Name + "::" + text;
    if (logger_)
        platform_.LogEvent(logger_, line, level);
    if (reportSteps_)
        CallStepStatus(line, 0);
}

void ZVTaskInterpreter::ReportStep(const std::string& text, int level, int flags) {
    if (logger_)
        platform_.LogEvent(logger_, task_.Name + "::" + text, level);
    if (flags == 0 || !reportSteps_)
        return;
    if (flags & 1)
        CallStepStatus("Executing step: " + text, 2);
    else
        CallStepStatus(text, (flags & 4) ? ssSucceeded : (flags & 8) ? ssFailed : (flags & 16) ? ssStopped : 0);
}

void ZVTaskInterpreter::CallStepStatus(const std::string& text, int code) {
    if (task_.OnStepStatus)
        task_.OnStepStatus(text, reportNumber_, reportText_, code);
}

void ZVTaskInterpreter::SetStatusText(const std::string& text, int flags) {
    std::string prefix = "(";
    prefix += FormatDateTimeShort(platform_.Now());
    prefix += ") ";
    if (!(flags & stNoTaskName))
        prefix += task_.Name + "::";
    if (flags & stStatus) {
        statusLine_ = prefix + text;
        PostStatusText();
    }
    if (flags & stError) {
        stepErrorPosted_ = true;
        const std::string lineNo = IntToStr(stepIndex_ + 1);
        statusLine_ = lineNo + "|" + task_.Name;
        errorMessage_ = text;
        PostErrorText();
        statusLine_ = prefix + text + " (Line " + lineNo + ")";
        PostStatusText();
    }
}

void ZVTaskInterpreter::PostStatusText() { platform_.PostText(MainWindow::Settings, ZVM_STATUSTEXT, statusLine_); }

void ZVTaskInterpreter::PostErrorText() {
    platform_.PostTwoTexts(MainWindow::Settings, ZVM_TASKERROR, statusLine_, errorMessage_);
}

namespace {
std::atomic<int> openRuns{0};
} // namespace

int ZVTaskInterpreter::OpenRunCount() { return openRuns.load(); }

void ZVTaskInterpreter::NotifyTaskStarted() {
    if (!counted_) {
        counted_ = true;
        ++openRuns;
    }
    platform_.PostText(MainWindow::Settings, ZVM_TASKSTART, task_.Name);
    platform_.Post(MainWindow::Service, ZVM_TASKSTART, 0, 0);
}

void ZVTaskInterpreter::MarkRunning() {
    if (marked_)
        return;
    marked_ = true;
    markedName_ = task_.Name;
    // Counted now (the run operation marks a run as it makes it, on the main thread); written by
    // the run's own thread as its steps begin.
    OpenRunningMark(platform_, markedName_, MarkWrite::ByTheRun);
}

void ZVTaskInterpreter::NotifyTaskEnded() {
    if (marked_) {
        marked_ = false;
        // Deleted before the main windows hear of the end, which read the marks then; a run that
        // never started ends on the thread that frees it (the main thread, or the tracker's
        // freeing thread), which hands it on.
        CloseRunningMark(platform_, markedName_, Current() == this ? MarkWrite::Here : MarkWrite::Later);
    }
    if (counted_) {
        counted_ = false;
        --openRuns;
    }
    const auto length = static_cast<intptr_t>(task_.Name.size() + 1);
    platform_.Post(MainWindow::Service, ZVM_TASKEND, 0, length);
    platform_.Post(MainWindow::Service, ZVM_UPDATE, 0, 0);
    platform_.Post(MainWindow::Settings, ZVM_TASKEND, 0, length);
    platform_.Post(MainWindow::Settings, ZVM_UPDATE, 0, 0);
}

void ZVTaskInterpreter::RequestFollowUp(const std::string& taskName) {
    followUpRequested_ = true;
    followUpTaskName_ = taskName;
}

void ZVTaskInterpreter::StartFollowUpTask() {
    if (!taskList_) {
        ReportStep("(!) Could not locate parent TaskList!", 90, 0);
        return;
    }
    // The list belongs to the main thread: look the task up and start it there.
    platform_.Synchronize([this] {
        ZVTask* next = taskList_->FindTask(followUpTaskName_);
        if (!next) {
            ReportStep("(!) Could not start task " + Quoted(followUpTaskName_) + " referenced in task " +
                           Quoted(task_.Name) + ". Task not found.",
                       90, 0);
            return;
        }
        next->Run(logger_, tracker_, false, 0, "0");
    });
}

ZVTaskInterpreter::StartOutcome ZVTaskInterpreter::StartTaskByName(const std::string& name,
                                                                   TaskFinishedCallback onEnd) {
    if (!taskList_)
        return StartOutcome::NoList;
    StartOutcome outcome = StartOutcome::NotFound;
    platform_.Synchronize([&] {
        ZVTask* task = taskList_->FindTask(name);
        if (!task)
            return;
        outcome = StartOutcome::Started;
        const TaskFinishedCallback saved = task->OnTaskFinished;
        if (onEnd)
            task->OnTaskFinished = [saved, onEnd](ZVTask* t, int state) {
                if (saved)
                    saved(t, state);
                onEnd(t, state);
            };
        task->Run(logger_, tracker_, false, 0, "0");
        // The run copied the callbacks; storing the schedule may have reloaded the list, so the
        // task is looked up again to take the added callback off.
        if (ZVTask* again = taskList_->FindTask(name))
            again->OnTaskFinished = saved;
    });
    return outcome;
}

void ZVTaskInterpreter::DeleteTaskAfterRun() {
    if (taskFileName_.empty())
        return;
    ZVTaskList list(taskFileName_);
    TaskFileLock lock;
    Status why;
    if (list.LockTaskFile(0, lock, &why) != 0) {
        ReportStep("Task " + Quoted(task_.Name) + " could not be deleted after its run: " + why.message(), 90, 0);
        return;
    }
    const int index = list.IndexOfTask(task_.Name);
    bool saved = false;
    if (index >= 0) {
        list.DeleteTaskAt(index);
        saved = list.SaveTaskFile().ok();
    }
    list.UnlockTaskFile(lock);
    if (saved) {
        platform_.SetChangeFlag(0, true);
        platform_.Post(MainWindow::Settings, ZVM_UPDATE, 0, 0);
    }
}

int ZVTaskInterpreter::OwnerTaskCount() const { return taskList_ ? taskList_->Count : -1; }

std::string ZVTaskInterpreter::ScriptComparableText() {
    const bool running = task_.Running, holding = task_.Holding;
    task_.Running = task_.Holding = false;
    std::string text;
    task_.AppendText(text, false);
    task_.Running = running;
    task_.Holding = holding;
    return text;
}

void ZVTaskInterpreter::WriteBackScriptChanges() {
    // The temporary task of single steps has no place in the task list.
    if (!ScriptChanged || runTaskName_ == "Task Interpreter")
        return;
    ScriptChanged = false;
    if (ScriptComparableText() == ScriptOriginalText)
        return;
    Status written;
    platform_.Synchronize([&] { written = WriteScriptChanges(taskFileName_, runTaskName_, task_); });
    if (!written.ok()) {
        SetStatusText(written.message(), stStatus);
        LogMessage(written.message(), 90);
        return;
    }
    platform_.SetChangeFlag(0, true);
    platform_.Post(MainWindow::Settings, ZVM_UPDATE, 0, 0);
}

std::string ZVTaskInterpreter::ResolvePath(const std::string& path) const { return ResolvePathIn(currentDir_, path); }

std::string ResolvePathIn(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.empty())
        return path;
    const bool absolute = path[0] == '\\' || path[0] == '/' || (path.size() >= 2 && path[1] == ':');
    if (absolute)
        return path;
    const char last = folder.back();
    if (last == '\\' || last == '/')
        return folder + path;
    // A folder written with forward slashes alone keeps to them.
    const bool forward = folder.find('\\') == std::string::npos && folder.find('/') != std::string::npos;
    return folder + (forward ? "/" : "\\") + path;
}

} // namespace zv

#pragma once
// The interpreter of one task run: a thread that checks the power options, waits for its
// turn when queued, runs the step lines one by one through the keyword table, reports to
// the event log, the callbacks and the two main windows, and does the end-of-run work.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "interpreter/runplatform.h"
#include "interpreter/stepexpand.h"
#include "taskmodel/task.h"

namespace zv {

class ZVThreadTrack;
class ZVTaskList;
class clsFileIO2;

// Run states, also the results of step handlers.
enum : int { rsFailed = 0, rsGoOn = 1, rsStopped = 2 };

// SetStatusText flags.
enum : int { stStatus = 1, stError = 2, stNoTaskName = 4 };

// A step that cannot go on with its parameters (a number that is not a number); the run
// fails at that step.
class StepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a step family keeps for the whole run (the FTP session of the network steps); freed
// when the run ends.
class StepFamilyState {
public:
    virtual ~StepFamilyState() = default;
};

// Conversions for step parameters; they throw StepError naming the text.
int StepParamToInt(const std::string& text);

// Moves a task with the schedule trigger on by its late flags (from the set time, from now,
// or disabled), its start time cut to whole seconds; true when its state is to be stored.
bool RescheduleForRun(ZVTask& task);

class ZVTaskInterpreter {
public:
    // Copies the task (steps, disabled indices, fields, deployables, callbacks, events) so that
    // a reload of the task list during the run never touches what the run reads.
    ZVTaskInterpreter(bool createSuspended, const ZVTask& task, TZVLogger* logger, ZVThreadTrack* tracker,
                      bool waitForTurn);
    ~ZVTaskInterpreter();
    ZVTaskInterpreter(const ZVTaskInterpreter&) = delete;
    ZVTaskInterpreter& operator=(const ZVTaskInterpreter&) = delete;

    void SetReporting(bool report, int number, const std::string& text);
    // A pause the thread takes before anything else (the run operation's pause before a run),
    // so that the thread that starts the run never waits; ended early by Terminate.
    void SetStartPause(uint32_t ms) { startPauseMs_ = ms; }
    // Marks the task as running from now until the run ends (once; the run marks itself when
    // its steps begin otherwise). The run operation marks a run it starts at once, so that the
    // mark never lapses between what asked for the run and the run's first step.
    void MarkRunning();
    // Starts the thread (once; never after Terminate). A run started detached frees itself
    // when it ends.
    void Resume();
    void ResumeDetached();

    // Asks the run to end: every step and every wait checks this.
    void Terminate();
    // Asked to end, or ended.
    bool IsTerminated() const { return terminated_.load(); }
    // The run whose thread calls, or null on any other thread: the dialogs a run opens watch
    // it and close themselves once it is asked to end.
    static ZVTaskInterpreter* Current();
    // Runs of this process whose steps have begun and that have not ended yet: each counts from
    // just before its start is posted until just before its end is; a run that ends before its
    // steps begin (ended while it waited for its turn or its pause) never counts.
    static int OpenRunCount();
    // The thread has returned (or never started and never will).
    bool HasEnded() const { return ended_.load(); }
    bool IsWaitingForTurn() const { return waitingForTurn_.load(); }
    void SetPaused(bool paused);
    bool IsPaused() const;
    // Blocks while the run is paused; false once the run is asked to end.
    bool PassGate();
    // Waits ms (a bound) or until the run is asked to end; false when asked to end.
    bool Sleep(uint32_t ms);

    int GetStepCount() const { return static_cast<int>(task_.Steps.size()); }
    // When the run was started (its creation), as the running-task window shows it.
    TDateTime StartedAt() const { return startedAt_; }
    const std::string& TaskName() const { return task_.Name; }
    ZVTask& Task() { return task_; }
    const std::string& TaskFileName() const { return taskFileName_; }
    ZVThreadTrack* Tracker() const { return tracker_; }
    RunPlatform& Platform() { return platform_; }

    // The steps of one run, as the thread body runs them (public for benchmarks and tests).
    bool RunSteps();
    void FinishRun();
    int DispatchStep(const std::string& keyword, const std::string& line);

    // --- used by step handlers -----------------------------------------------------
    int StepIndex() const { return stepIndex_; }
    void SetStepIndex(int index) { stepIndex_ = index; }
    int RunState() const { return runState_; }

    std::string NextParam(std::string& rest) { return expander_.NextParam(rest); }
    std::string ExpandParam(const std::string& text) { return expander_.ExpandParam(text); }
    std::string ExpandReferences(const std::string& text) { return expander_.ExpandReferences(text); }
    std::string ExpandBraces(const std::string& text, bool& ok) { return expander_.ExpandBraces(text, ok); }
    bool GetVariableValue(const std::string& name, std::string& value) const {
        return expander_.GetVariableValue(name, value);
    }
    bool GetConstantValue(const std::string& name, std::string& value) {
        return expander_.GetConstantValue(name, value);
    }
    NamedValues& Variables() { return variables_; }

    void LogMessage(const std::string& text, int level);
    void ReportStep(const std::string& text, int level, int flags);
    void CallStepStatus(const std::string& text, int code);
    void SetStatusText(const std::string& text, int flags);
    // "Error at Step <n>: " + message at level 90, and the message as the error text.
    int FailStep(const std::string& message, const char* prefix = "Error at Step ");
    // The step under way as text ("... at line <n>").
    std::string StepNumber() const;
    // "<kind> at Step <n>" for the step under way, e.g. "Warning at Step 4".
    std::string AtStep(const char* kind) const;
    // Reports "Critical Error at Step <n>: " + text at level 90.
    void CriticalError(const std::string& text);
    // The critical "Syntax error." report and the status "Syntax error at line <n>".
    void SyntaxError();
    std::string ErrorText(uint32_t code) { return platform_.ErrorText(code); }

    void RequestFollowUp(const std::string& taskName);

    // Starts a task of this run's task list by name, on the main thread and the way the LAUNCH
    // macro does; onEnd (when set) is called with the started run's end state. Whether a run
    // was made at all shows in onEnd's copies: the started run holds one until it is freed.
    enum class StartOutcome { Started, NotFound, NoList };
    StartOutcome StartTaskByName(const std::string& name, TaskFinishedCallback onEnd);

    // The current folder of this run (CD); empty until a CD step sets it.
    const std::string& CurrentDir() const { return currentDir_; }
    void SetCurrentDir(const std::string& dir) { currentDir_ = dir; }
    // A relative path resolved against the run's current folder.
    std::string ResolvePath(const std::string& path) const;

    // Loop state of the single-level loop.
    int LoopStart = -1;
    int LoopPass = 0;
    int LoopCount = 0;
    int TaskSpeed = 0;
    int SendkeysSpeed = 0;

    // Step-family state: the file operation under way.
    std::unique_ptr<clsFileIO2> FileOperation;
    // Step-family state: the FTP session, its entry list and trail file.
    std::unique_ptr<StepFamilyState> NetworkState;

    // SCRIPT step state: set once a script's changes were read back into the run's task;
    // the end of the run writes them into the task list file when they differ from what
    // the first script was handed.
    bool ScriptChanged = false;
    std::string ScriptOriginalText;
    // The task text without the run's own Running and Holding marks, for that comparison.
    std::string ScriptComparableText();
    // The number of tasks in the list that holds the task; -1 when it belongs to none.
    int OwnerTaskCount() const;

    // The text sent for a step line: password parameters blanked.
    static std::string MaskedLine(const std::string& line);

private:
    void Execute();
    void ThreadBody();
    bool PowerChecksPass();
    bool WaitForTurn();
    void NotifyTaskStarted();
    void NotifyTaskEnded();
    void StartFollowUpTask();
    void DeleteTaskAfterRun();
    void WriteBackScriptChanges();
    void LoadConstants();
    void PostStatusText();
    void PostErrorText();
    void RunOneStep(const std::string& line);
    bool MarkStarted();
    void LeaveStart(); // the run's start is done: the starter may make the next runs' threads

    ZVTask task_; // the run's own copy
    std::string taskFileName_;
    ZVTaskList* taskList_ = nullptr; // the owner list; touched only on the main thread
    TZVLogger* logger_;
    ZVThreadTrack* tracker_;
    RunPlatform& platform_;
    TDateTime startedAt_ = 0;
    NamedValues variables_;
    NamedValues constants_;
    StepExpander expander_;

    std::atomic<int> stepIndex_{-1}; // read by the running-tasks window
    int runState_ = rsGoOn;
    bool finished_ = false;
    bool notified_ = false;
    bool counted_ = false; // among OpenRunCount
    std::string markedName_;
    bool marked_ = false;
    bool followUpRequested_ = false;
    std::string followUpTaskName_;
    std::string statusLine_;
    std::string errorMessage_;
    // Whether the step running now has told the configuration manager of an error, and its line.
    bool stepErrorPosted_ = false;
    std::string stepLine_;
    std::string runTaskName_;
    std::string currentDir_;
    bool reportSteps_ = false;
    uint32_t startPauseMs_ = 0;
    int reportNumber_ = 0;
    std::string reportText_;

    std::atomic<bool> terminated_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> waitingForTurn_{false};
    bool paused_ = false;
    bool started_ = false;
    std::atomic<bool> inStart_{false}; // counted among the starter's runs in their start
    bool threadMade_ = false; // the starter thread has made (or failed to make) the run's thread
    mutable std::mutex gateLock_;
    std::condition_variable gate_;
    std::thread thread_;
};

// A relative path resolved against a folder (an empty folder leaves it as it is): an absolute
// path stays, and the folder's own separator joins them.
std::string ResolvePathIn(const std::string& folder, const std::string& path);

} // namespace zv

// Task variables (CREATEVAR, SETVAR, SENDVAR), the single-level loop (BEGINLOOP, ENDLOOP),
// PAUSE, DISABLETASK and STARTTASK.
#include <atomic>
#include <climits>
#include <memory>

#include "base/textconv.h"
#include "interpreter/interpreter.h"
#include "interpreter/steptable.h"
#include "interpreter/threadtrack.h"
#include "taskmodel/tasklist.h"

namespace zv {
namespace {

// The value of CREATEVAR and SETVAR: the raw rest without its quotes, brace tokens
// replaced, then 0x02 turned back into double quotes.
std::string VariableValue(ZVTaskInterpreter& run, const std::string& rest, bool& ok) {
    return DecodeQuotes(run.ExpandBraces(StripEnclosing(rest), ok));
}

int VariableMissing(ZVTaskInterpreter& run, const std::string& name) {
    run.CriticalError("Variable '" + name + "' does not exist.");
    run.SetStatusText("Variable '" + name + "' does not exist error at line " + run.StepNumber(), stError);
    return rsFailed;
}

int DoCreateVar(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string name = UpperCase(run.NextParam(rest));
    bool ok = true;
    const std::string value = VariableValue(run, rest, ok);
    if (FindNamedValue(run.Variables(), name)) {
        run.CriticalError("Variable '" + name + "' already exists.");
        run.SetStatusText("Variable '" + name + "' already exists error at line " + run.StepNumber(), stError);
        return rsFailed;
    }
    run.Variables().push_back({name, value});
    return rsGoOn;
}

int DoSetVar(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string name = run.NextParam(rest);
    NamedValue* variable = FindNamedValue(run.Variables(), name);
    bool ok = true;
    const std::string value = VariableValue(run, rest, ok);
    if (!ok) {
        run.SyntaxError();
        return rsFailed;
    }
    if (!variable)
        return VariableMissing(run, name);
    variable->Value = value;
    return rsGoOn;
}

int DoSendVar(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string name = run.NextParam(rest);
    std::string value;
    if (!run.GetVariableValue(name, value))
        return VariableMissing(run, name);
    if (!SendKeysEntry)
        return run.FailStep("The step SEND is not available in this version.");
    return SendKeysEntry(run, false, 0, value);
}

int DoBeginLoop(ZVTaskInterpreter& run, const std::string&) {
    run.LoopStart = run.StepIndex();
    run.ReportStep("Begin loop block at line " + run.StepNumber(), 0, 0);
    return rsGoOn;
}

int DoEndLoop(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    run.LoopCount = StepParamToInt(run.NextParam(rest));
    ++run.LoopPass;
    if (run.LoopStart == -1) {
        run.ReportStep("Illegal loop block", 90, 0);
        run.SetStatusText("Improper loop block.", stError);
        return rsFailed;
    }
    if (run.LoopPass < run.LoopCount)
        run.SetStepIndex(run.LoopStart);
    else
        run.LoopPass = 0;
    return rsGoOn;
}

// Milliseconds of a PAUSE text ("2 seconds", "1 minute", "30 milliseconds"); 64 bits wide,
// so that long pauses neither overflow nor turn negative.
long long PauseMilliseconds(const std::string& text) {
    long long factor = 0;
    size_t at = std::string::npos;
    auto unit = [&](const char* word, long long ms) {
        const size_t pos = text.find(word);
        if (pos != std::string::npos) {
            at = pos;
            factor = ms;
            return true;
        }
        return false;
    };
    unit("minute", 60000);
    if (!unit("millisecond", 1))
        unit("second", 1000);
    if (at == std::string::npos)
        return 0;
    const std::string number = at >= 1 ? text.substr(0, at - 1) : std::string();
    return static_cast<long long>(StepParamToInt(number)) * factor;
}

int DoPause(ZVTaskInterpreter& run, const std::string& params) {
    long long ms = PauseMilliseconds(params);
    if (ms < 50)
        return rsGoOn;
    // The wait ends early when the run is asked to end.
    while (ms > 0) {
        const uint32_t slice = ms > INT_MAX ? INT_MAX : static_cast<uint32_t>(ms);
        if (!run.Sleep(slice))
            break;
        ms -= slice;
    }
    return rsGoOn;
}

int DoDisableTask(ZVTaskInterpreter& run, const std::string&) {
    if (run.TaskFileName().empty())
        return rsGoOn;
    ZVTaskList list(run.TaskFileName());
    TaskFileLock lock;
    const char* failure = "Couldn't write new Task Active state to task file.";
    if (list.LockTaskFile(0, lock) != 0) {
        run.SetStatusText(failure, stError);
        run.LogMessage(failure, 90);
        return rsFailed;
    }
    bool saved = true;
    if (ZVTask* task = list.FindTask(run.TaskName())) {
        task->Enabled = false;
        saved = list.SaveTaskFile().ok();
    }
    list.UnlockTaskFile(lock);
    if (!saved) {
        run.SetStatusText(failure, stError);
        run.LogMessage(failure, 90);
        return rsFailed;
    }
    return rsGoOn;
}

// STARTTASK: wait flag ("0" go on at once, any other value wait for the started run's end),
// fail flag (fail this task when the started one fails; only with waiting), task name.
int DoStartTask(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const bool wait = run.NextParam(rest) != "0";
    const bool failWithIt = run.NextParam(rest) != "0";
    // A missing parameter reads as "0": a line without a name would ask for a task "0".
    const std::string name = rest.empty() ? std::string() : run.NextParam(rest);
    if (name.empty())
        return run.FailStep("Could not start a task: the step names none. STARTTASK takes the wait flag, the fail "
                            "flag and the task name, as in STARTTASK: 1,0,\"Task name\".");
    struct Ended {
        std::atomic<bool> Done{false};
        std::atomic<int> State{rsGoOn};
    };
    auto ended = std::make_shared<Ended>();
    TaskFinishedCallback onEnd;
    if (wait)
        onEnd = [ended](ZVTask*, int state) {
            ended->State = state;
            ended->Done = true;
        };
    const auto outcome = run.StartTaskByName(name, std::move(onEnd));
    if (outcome == ZVTaskInterpreter::StartOutcome::NoList)
        return run.FailStep("Could not start task \"" + name + "\": this task belongs to no task list.");
    if (outcome == ZVTaskInterpreter::StartOutcome::NotFound)
        return run.FailStep("Could not start task \"" + name + "\". Task not found.");
    if (!wait)
        return rsGoOn;
    // A wait that cannot end: the log says why, and the step goes on or fails by its flag.
    auto noWait = [&](const std::string& text) -> int {
        if (failWithIt)
            return run.FailStep(text);
        run.ReportStep(run.AtStep("Warning") + ": " + text, 20, 0);
        return rsGoOn;
    };
    ZVThreadTrack* tracker = run.Tracker();
    while (!ended->Done) {
        // A run-alone task that waits for the others queues behind this run, so it starts only
        // once this run has ended: waiting for it here would wait for ever.
        if (tracker && tracker->IsQueuedBehind(name, &run))
            return noWait(
                "Task \"" + name + "\" runs alone after this task has ended" +
                (failWithIt ? ", so this task cannot wait for it." : "; this task goes on without waiting for it."));
        // The started run holds a copy of the callback until it is freed: once no copy is left
        // and no end was reported, no run was made (a run-alone task that skips while others run).
        if (ended.use_count() == 1 && !ended->Done)
            return noWait("Task \"" + name + "\" did not run.");
        if (!run.Sleep(100))
            return rsGoOn; // this run is ending: stop waiting
    }
    if (ended->State == rsFailed && failWithIt)
        return run.FailStep("Task \"" + name + "\" failed.");
    return rsGoOn;
}

const StepEntry ControlEntries[] = {
    {"STARTTASK", DoStartTask},
    {"DISABLETASK", DoDisableTask}, {"SENDVAR", DoSendVar}, {"SETVAR", DoSetVar},   {"CREATEVAR", DoCreateVar},
    {"BEGINLOOP", DoBeginLoop},     {"ENDLOOP", DoEndLoop}, {"PAUSE", DoPause},
};

} // namespace

std::span<const StepEntry> ControlSteps() { return ControlEntries; }

} // namespace zv

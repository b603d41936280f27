#pragma once
// The parts of the service's main window that other pieces of the service fill in: the
// enterprise side, the tray icon and service windows, the event and window triggers, and the
// run operation. Each comes with a do-nothing form until its own code replaces it.
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "taskmodel/task.h"

namespace zv {

class ZVTaskList;
class ZVPreferences;
class TZVLogger;

// The enterprise link of the main window: log-on, relays, pushed tasks, shared block.
class EnterpriseSide {
public:
    virtual ~EnterpriseSide() = default;
    virtual void MapFileMemory(int /*size*/) {}
    virtual void EnMapFileMemory() {}
    virtual void SetConnectedToRegistry() {}
    virtual void GetWatchdogPrefs() {}
    // Reads the command line; true when it held " /r" (the log-on then came from it).
    virtual bool GetCommandLineParams() { return false; }
    virtual bool IsRASConnected() { return false; }
    virtual void LogonMain() {}
    virtual bool AttemptDisconnect() { return true; }
    // Frees the deployment thread, the task-file receiver and the enterprise clients.
    virtual void Shutdown() {}
    virtual bool Connected() const { return false; }
    // The messages of the enterprise ranges and the enterprise-only requests; answers whether
    // it took the message. The do-nothing side still deletes the atoms that messages carry.
    virtual bool HandleMessage(MSG& msg);
};

// The tray icon and the service's own windows.
class ShellSide {
public:
    virtual ~ShellSide() = default;
    virtual void SetTrayVisible(bool /*visible*/) {}
    virtual void SetTrayState(const std::string& /*hint*/, int /*image*/) {}
    virtual void ShowRunningTaskManager() {}
    virtual void DisplayProcessingWindow(bool /*show*/) {}
};

// The event trigger (system events, hot keys, typed text, idle) and the window trigger.
class EventTriggerSide {
public:
    virtual ~EventTriggerSide() = default;
    virtual void Wire(ZVTaskList* /*list*/, ZVPreferences* /*prefs*/, TZVLogger* /*logger*/) {}
    virtual bool Active() const { return false; }
    virtual void SetActive(bool /*on*/) {}
    // The application's messages while processing is on (hot keys of tasks among them).
    virtual void HandleAppMessage(const MSG& /*msg*/) {}
};

// The run operation: starts a task's run on a thread of its own.
class ZVThreadTrack;

class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void Run(ZVTask& task) = 0;
    // A task that belongs to no list (played steps); the runner frees it after its run.
    virtual void RunTemporary(std::unique_ptr<ZVTask> task) = 0;
    // The same with the run's progress reported through the task's step-status callback (a
    // pushed task, whose pusher follows its run).
    virtual void RunTemporaryReported(std::unique_ptr<ZVTask> task) { RunTemporary(std::move(task)); }
    virtual void TerminateTaskByName(const std::string& name) = 0;
    virtual void ComputeNextRun(ZVTask& task, bool fromNow, TDateTime now) = 0;
    virtual void Shutdown() {}
    // The runner's tracker, for the running-task window; null when the runner keeps none.
    virtual ZVThreadTrack* Tracker() { return nullptr; }
};

// The do-nothing side unless the program chose another with UseEnterpriseSide before its main
// window was made.
std::unique_ptr<EnterpriseSide> MakeEnterpriseSide();
void UseEnterpriseSide(std::unique_ptr<EnterpriseSide> (*make)());
std::unique_ptr<TaskRunner> MakeTaskRunner(TZVLogger* logger, ZVPreferences* prefs);

} // namespace zv

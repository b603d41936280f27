#pragma once
// TfrmMain: the hidden main window of the task service. It owns the task list, the
// preferences, the event log, the schedule trigger and the message protocol; the enterprise
// side, tray icon, service windows, event triggers and run operation plug in through the
// parts of hostparts_win32.h.
#include <windows.h>

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/handles_win32.h"
#include "base/textconv.h"
#include "forms/form_win32.h"
#include "base/ddeserver_win32.h"
#include "service/hostparts_win32.h"
#include "service/runningview.h"
#include "service/serviceparts_win32.h"
#include "service/timertrigger.h"
#include "taskmodel/logger.h"
#include "taskmodel/preferences.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/userprompt.h"

namespace zv {

// Message boxes of the service: always set to the foreground, since it has no visible window.
class ServicePrompt final : public UserPrompt {
public:
    void Show(const std::string& text, const std::string& title, PromptIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
};

class TfrmMain final : public forms::TForm, private ScheduleHost {
public:
    TfrmMain();
    ~TfrmMain() override;

    // The start-up; false when the service ended during it (no usable task file).
    bool FormCreate();
    bool CatchUserMessages(MSG& msg);

    bool LaunchStartupTasks();
    bool ShouldBeProcessing();
    bool CheckIfFirstRun();
    void SetProcessing(bool on);
    void UpdateTrayIcon();
    void ReloadAndRefresh();
    // The reload a run's end (or the configuration manager) asks for: left out while the file is
    // as the list last read or wrote it and nothing changed the list since the last reload.
    void ReloadIfChanged();
    void CleanUp();
    // Appends the exception to zverr.log (or shows it when the log cannot be opened).
    void AppException(const std::string& className, const std::string& message);

    void SystemExecuteMacro(const TStrings& lines);
    void LoadSingleTask(const std::string& path);
    void RunSingleTask(const std::string& path);
    // Runs step lines as the temporary task "Task Interpreter".
    void PlaySteps(const std::string& stepText);

    static std::string GetExeDir();
    bool ProcessingOn() const { return processingOn_; }

private:
    class TriggerTimer;

    // ScheduleHost
    TDateTime Now() override;
    bool AskLateRun(const std::string& taskName) override;
    void RunTask(ZVTask& task) override;
    void ComputeNextRun(ZVTask& task, bool fromNow, TDateTime now) override;
    void SetRunningMark(const std::string& taskName, bool on) override;
    void TaskFileChanged() override;
    void ScheduleMovedOn(uint64_t before, uint64_t after) override;
    void Log(const std::string& text, int level) override;
    bool CallSoon(std::function<void()> next) override;

    // What a handler of the application's messages leaves for the event triggers: the message
    // goes on to them, was taken, or ended the service.
    enum class Routed { PassOn, Taken, Ended };
    struct AppMessageRoute {
        UINT Message;
        Routed (*Handle)(TfrmMain& form, MSG& msg);
    };
    static std::span<const AppMessageRoute> AppMessageRoutes();
    // The main window's messages: the system broadcasts, the end of the session and its own.
    bool HandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The broadcasts whose triggers start runs: WM_TIMECHANGE, WM_COMPACTING, WM_DEVMODECHANGE,
    // WM_DISPLAYCHANGE, WM_PALETTECHANGED and WM_SPOOLERSTATUS.
    static bool IsSystemBroadcast(UINT msg);
    bool HandleOwnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The start-up's steps, in the order FormCreate takes them.
    enum class TaskFileChoice { TaskList, NotATaskList, None };
    void StartEnterpriseSide();
    void CreateReplyEvents();
    void CreateServiceParts();
    void ClearLeftoverMarks();
    void CreateTaskList();
    TaskFileChoice ChooseTaskFile();
    // Loads the task list and starts the triggers, the log and the message hook; false when the
    // user refused to go on with a damaged file (the service then ends).
    bool StartWithTaskFile();
    void WireTriggers();
    void AskForTaskFile();
    // A start-up that cannot go on: frees the task list and shuts down.
    void EndStartUp();
    void RegisterRunningTasksHotKey();
    void LogOnAtStart();
    void RunTaskByName(const std::string& name);
    void StartSettings(bool hidden, const char* verb, bool workingFolder);
    void ClearHoldingMarks();
    void Shutdown(const char* statusText);
    // True when the shut-down has to wait for run dialogs of the main thread to close first.
    bool EndRunDialogsFirst();
    void FillServiceLinks();
    void PauseTriggers(bool pause);
    // Runs a handler; exceptions go to zverr.log.
    template <typename F> void Guarded(F&& handler);

    ServicePrompt prompt_;
    // The second thread (file writes, the corner notice): made before and freed after the
    // parts that use it.
    std::shared_ptr<TServiceThread> worker_;
    std::unique_ptr<ZVPreferences> Preferences;
    std::unique_ptr<ZVTaskList> TaskList;
    TZVLogger ZVLogObj;
    TZVTimerTrigger ZVTTrigger;
    std::unique_ptr<TriggerTimer> scanTimer_;
    std::unique_ptr<EnterpriseSide> enterprise_;
    std::unique_ptr<ShellSide> shell_;
    std::unique_ptr<TaskRunner> runner_;
    std::unique_ptr<RunningTaskView> runningView_;
    std::unique_ptr<TServiceTriggers> events_;
    std::unique_ptr<SessionSide> session_;
    bool pausedSchedule_ = false;
    bool pausedEvents_ = false;
    DdeMacroServer System;
    UniqueHandle ReplyEvent;
    UniqueHandle TimeoutEvent;
    int RunningTaskCount = 0;
    int TransferCount = 0;
    bool processingOn_ = false;
    bool hookInstalled_ = false;
    bool checksumRefused_ = false; // the user declined to go on with a damaged task file
    bool cleanedUp_ = false;
    bool takingUpdates_ = false; // the update requests waiting in the queue are being taken off
    std::string reloadFailure_;  // why the last reload failed; empty after one that succeeded
    // The list's change count when a reload last succeeded and re-armed the triggers.
    std::optional<uint64_t> reloadedAt_;
    bool hotKeyRegistered_ = false;
    std::optional<ComInitScope> ole_;
};

// The program: single instance, main window, message loop. Answers the exit code.
int RunTaskService();

} // namespace zv

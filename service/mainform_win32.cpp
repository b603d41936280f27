#include "service/mainform_win32.h"
#include "base/registrypaths.h"

#include <cxxabi.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <typeinfo>

#include "base/fileio.h"
#include "base/ownplaces.h"
#include "base/registry_win32.h"
#include "base/win32error_win32.h"
#include "forms/application_win32.h"
#include "guardedwrite/partfile.h"
#include "interpreter/desktopdialogs_win32.h"
#include "interpreter/interpreter.h"
#include "interpreter/runplatform.h"
#include "interpreter/threadtrack.h"
#include "service/atoms_win32.h"
#include "service/ddemacro.h"
#include "service/errorlog.h"
#include "service/eventtriggers_win32.h"
#include "service/filewriter_win32.h"
#include "service/servicepreferences_win32.h"
#include "service/servicethread_win32.h"
#include "service/servicetexts_win32.h"
#include "taskmodel/messages.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

constexpr int RunningTasksHotKey = 48059; // 0xBBBB
// How long the service's end waits for the running marks still to be written (the text says it).
constexpr std::chrono::milliseconds RunningMarksEndBound{5000};
constexpr UINT WM_DDEMACRO = WM_APP + 1;
// Raised only when the environment asks for it: lets the end-to-end tests reach zverr.log.
constexpr UINT ZVM_TESTFAULT = ZVM_BASE - 1;

std::string DemangledName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && name) ? name : type.name();
    std::free(name);
    return out;
}

forms::TFormStyle MainFormStyle() {
    forms::TFormStyle style;
    style.className = ServiceWindowClass;
    style.caption = ServiceWindowCaption;
    style.borderStyle = forms::TBorderStyle::Single;
    style.systemMenu = false;
    style.minimizeBox = false;
    style.maximizeBox = false;
    return style;
}

bool IsEnterpriseRange(UINT msg) {
    return (msg >= ENT_INCOMING_MSG && msg <= ENT_INCOMING_FIRST_RANGE_END) ||
           (msg >= ENT_INCOMING_SECOND_RANGE_BEGIN && msg <= ENT_INCOMING_SECOND_RANGE_END);
}

} // namespace

// --- prompt -------------------------------------------------------------------------------

void ServicePrompt::Show(const std::string& text, const std::string& title, PromptIcon icon) {
    UINT flags = MB_OK | MB_SETFOREGROUND;
    switch (icon) {
    case PromptIcon::Information: flags |= MB_ICONINFORMATION; break;
    case PromptIcon::Exclamation: flags |= MB_ICONEXCLAMATION; break;
    case PromptIcon::Stop: flags |= MB_ICONSTOP; break;
    case PromptIcon::Question: flags |= MB_ICONQUESTION; break;
    }
    MessageBoxA(nullptr, text.c_str(), title.c_str(), flags);
}

bool ServicePrompt::AskYesNo(const std::string& text, const std::string& title) {
    return MessageBoxA(nullptr, text.c_str(), title.c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND) == IDYES;
}

// --- the trigger's timer --------------------------------------------------------------------

class TfrmMain::TriggerTimer final : public ScanTimer {
public:
    explicit TriggerTimer(TfrmMain& form) : form_(form) {
        timer_.OnTimer = [this] { form_.Guarded([this] { form_.ZVTTrigger.CheckTasks(); }); };
    }
    void Start(unsigned intervalMs) override {
        timer_.SetInterval(intervalMs);
        timer_.SetEnabled(true);
    }
    void Stop() override { timer_.SetEnabled(false); }

private:
    TfrmMain& form_;
    forms::TTimer timer_;
};

// --- construction -----------------------------------------------------------------------------

TfrmMain::TfrmMain() : forms::TForm(nullptr, MainFormStyle()) {
    // The window never shows.
    OnShow = [this] { Hide(); };
    OnActivate = [this] { Hide(); };
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        bool handled = false;
        Guarded([&] {
            // A system broadcast is sent, so it is answered also while the task list is being
            // written (the main thread then answers sent messages only) and the writer reads the
            // tasks: the runs it starts, which reschedule their tasks, wait until the write is done.
            if (TaskList && TaskList->Writing() && IsSystemBroadcast(msg)) {
                CallSoon([this, msg, wParam, lParam] {
                    LRESULT ignored = 0;
                    HandleWindowMessage(msg, wParam, lParam, ignored);
                });
                result = 0;
                handled = true;
                return;
            }
            handled = HandleWindowMessage(msg, wParam, lParam, result);
        });
        return handled;
    };
}

bool TfrmMain::IsSystemBroadcast(UINT msg) {
    switch (msg) {
    case WM_TIMECHANGE:
    case WM_COMPACTING:
    case WM_DEVMODECHANGE:
    case WM_DISPLAYCHANGE:
    case WM_PALETTECHANGED:
    case WM_SPOOLERSTATUS: return true;
    default: return false;
    }
}

bool TfrmMain::HandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The schedule scan waits for the next due task by the clock as it was.
    if (msg == WM_TIMECHANGE)
        ZVTTrigger.ClockChanged();
    return (session_ && session_->HandleMainWindowMessage(msg, wParam, lParam, result)) ||
           HandleOwnMessage(msg, wParam, lParam, result);
}

TfrmMain::~TfrmMain() {
    // The window's destruction only logs off the enterprise server.
    if (enterprise_)
        enterprise_->AttemptDisconnect();
    if (!cleanedUp_)
        CleanUp();
}

template <typename F> void TfrmMain::Guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        AppException(DemangledName(typeid(e)), e.what());
    } catch (...) {
        AppException("Exception", "Unknown exception");
    }
}

std::string TfrmMain::GetExeDir() { return GetProgramFolder(); }

// --- start-up ---------------------------------------------------------------------------------

bool TfrmMain::FormCreate() {
    ole_.emplace(ComInitScope::Kind::Ole);
    StartEnterpriseSide();
    CreateReplyEvents();
    forms::Application().SetOnException([this](const std::string& what) { AppException("Exception", what); });
    CreateServiceParts();
    ClearLeftoverMarks();
    // The downloads' part files are recorded beside the program; what a run that ended midway
    // left goes now.
    KeepPartFileRecordIn(GetExeDir());
    CreateTaskList();
    if (Preferences->SettingsOpen)
        StartSettings(false, "open", true);
    ZVTTrigger.ScanTime = ScanPeriodMs(Preferences->ScanTime);

    switch (ChooseTaskFile()) {
    case TaskFileChoice::TaskList:
        if (!StartWithTaskFile())
            return false;
        break;
    case TaskFileChoice::NotATaskList:
        prompt_.Show(svctext::InvalidTaskFile, svctext::InvalidTaskFileTitle, PromptIcon::Stop);
        EndStartUp();
        return false;
    case TaskFileChoice::None:
        AskForTaskFile();
        EndStartUp();
        return false;
    }

    // From here on the start-up's prompts and the log-on's wait serve the window's messages: an
    // end asked for meanwhile takes the service down there, and the start-up stops.
    RegisterRunningTasksHotKey();
    if (cleanedUp_)
        return false;
    shell_->SetTrayVisible(FileExists(GetExeDir() + svctext::SettingsExe) && Preferences->ShowTrayIcon);
    if (HWND settings = FindSettingsWindow())
        PostMessageA(settings, ZVM_UPDATE, 0, 0);
    LogOnAtStart();
    if (cleanedUp_)
        return false;
    LaunchStartupTasks();
    return true;
}

void TfrmMain::StartEnterpriseSide() {
    enterprise_ = MakeEnterpriseSide();
    enterprise_->MapFileMemory(8000);
    enterprise_->SetConnectedToRegistry();
    enterprise_->GetWatchdogPrefs();
}

void TfrmMain::CreateReplyEvents() {
    ReplyEvent.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    TimeoutEvent.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}

void TfrmMain::CreateServiceParts() {
    worker_ = std::make_shared<TServiceThread>();
    Preferences = std::make_unique<ZVPreferences>(true);
    runner_ = MakeTaskRunner(&ZVLogObj, Preferences.get());
    if (ZVThreadTrack* tracker = runner_->Tracker())
        runningView_ = std::make_unique<TTrackerView>(*tracker);
    FillServiceLinks();
    shell_ = MakeServiceShell(ServiceLinks());
    events_ = MakeServiceTriggers(ServiceLinks());
    session_ = MakeServiceSession(ServiceLinks(), events_.get());
}

void TfrmMain::ClearLeftoverMarks() {
    ShutdownRequested(true);
    Preferences->DeleteRunningKey();
    if (!FindServiceWindow() || FindServiceWindow() == Handle())
        Preferences->ClearFileLocked();
}

void TfrmMain::CreateTaskList() {
    TaskList = std::make_unique<ZVTaskList>();
    TaskList->RunWrite = MakeBackgroundFileWriter(worker_);
    // A reload that kept the tasks of a file found gone or empty, and the save that wrote it anew.
    TaskList->OnNotice = [this](const std::string& text) { Log(text, llWarning); };
    TaskList->OnChecksumMismatch = [this] {
        if (prompt_.AskYesNo(msg::InvalidatePasswords, msg::InvalidatePasswordsTitle))
            return true;
        // No: the service ends, at start-up at once, later through the message loop.
        checksumRefused_ = true;
        if (hookInstalled_)
            PostMessageA(Handle(), ZVM_KILLZENTROVA, 0, 0);
        return false;
    };
}

TfrmMain::TaskFileChoice TfrmMain::ChooseTaskFile() {
    // The preference, else TASKS.ZVD beside the program.
    if (!Preferences->TaskFile.empty() && FileExists(Preferences->TaskFile))
        return ZVTaskList::IsTaskListFile(Preferences->TaskFile) ? TaskFileChoice::TaskList
                                                                 : TaskFileChoice::NotATaskList;
    const std::string beside = GetExeDir() + svctext::DefaultTaskFile;
    if (!FileExists(beside))
        return TaskFileChoice::None;
    Preferences->TaskFile = beside;
    if (!ZVTaskList::IsTaskListFile(beside))
        return TaskFileChoice::None;
    Preferences->SaveToRegistry();
    return TaskFileChoice::TaskList;
}

bool TfrmMain::StartWithTaskFile() {
    TaskList->FileName = Preferences->TaskFile;
    KeepServiceTaskFile(TaskList->FileName);
    Status loaded = TaskList->LoadTaskFile();
    if (checksumRefused_) {
        EndStartUp();
        return false;
    }
    if (loaded) {
        // Only a sound file replaces the last good backup (not one whose checksum failed).
        if (!TaskList->BackUpTaskFile())
            Log("Could not back up the task file " + TaskList->FileName + ".", llError);
        ClearHoldingMarks();
    } else {
        prompt_.Show(loaded.message(), loaded.title(), PromptIcon::Stop);
    }
    WireTriggers();
    ZVLogObj.SetLogFile(Preferences->LogFile);
    ZVLogObj.SetThreshold(Preferences->LogThreshold);
    if (Preferences->LogEvents)
        ZVLogObj.SetEnabled(true);
    SetProcessing(ShouldBeProcessing());
    // The triggers are armed from the list as it was loaded: the first run's end finds nothing new.
    if (loaded)
        reloadedAt_ = TaskList->ChangeCount();
    Log(svctext::Started, llNotice);
    SendStatusText(svctext::StartedStatus);
    ShowWindow(forms::Application().Handle(), SW_HIDE);
    if (CheckIfFirstRun())
        StartSettings(true, nullptr, false);
    forms::Application().SetMessageHook([this](MSG& m) { return CatchUserMessages(m); });
    hookInstalled_ = true;
    if (!System.Start(svctext::DdeService, svctext::DdeTopic, Handle(), WM_DDEMACRO))
        Log("The DDE service \"Zentrova\" could not be registered.", llError);
    return true;
}

void TfrmMain::WireTriggers() {
    scanTimer_ = std::make_unique<TriggerTimer>(*this);
    ZVTTrigger.SetTimer(scanTimer_.get());
    ZVTTrigger.SetTaskList(TaskList.get());
    ZVTTrigger.SetHost(this);
    events_->Wire(TaskList.get(), Preferences.get(), &ZVLogObj);
}

void TfrmMain::AskForTaskFile() {
    const bool yes = MessageBoxA(nullptr, svctext::NoTaskFile, svctext::InvalidTaskFileTitle,
                                 MB_YESNO | MB_ICONEXCLAMATION | MB_SETFOREGROUND) == IDYES;
    if (yes)
        StartSettings(true, "open", false);
}

void TfrmMain::EndStartUp() {
    TaskList.reset();
    CleanUp();
}

void TfrmMain::RegisterRunningTasksHotKey() {
    if (RegisterHotKey(Handle(), RunningTasksHotKey, MOD_ALT | MOD_CONTROL, VK_NEXT))
        hotKeyRegistered_ = true;
    else
        prompt_.Show(svctext::HotKeyFailed, svctext::HotKeyTitle, PromptIcon::Information);
}

void TfrmMain::LogOnAtStart() {
    const bool commandLineLogon = enterprise_->GetCommandLineParams();
    if (!commandLineLogon && enterprise_->IsRASConnected())
        enterprise_->LogonMain();
}

void TfrmMain::FillServiceLinks() {
    MainWindowLinks& links = ServiceLinks();
    links.Runner = runner_.get();
    links.Running = runningView_.get();
    links.TaskList = [this] { return TaskList.get(); };
    links.Logger = [this] { return &ZVLogObj; };
    links.ProcessingOn = [this] { return processingOn_; };
    links.SetProcessing = [this](bool on) { SetProcessing(on); };
    links.UpdateTrayIcon = [this] { UpdateTrayIcon(); };
    links.WarnOnShutdown = [this] { return Preferences && Preferences->WarnOnShutdown; };
    links.ShutdownFromTray = [this] {
        if (EndRunDialogsFirst())
            return;
        Log(svctext::Shutdown, llNotice);
        CleanUp();
        forms::Application().Terminate(0);
    };
    links.PauseTriggers = [this](bool pause) { PauseTriggers(pause); };
    links.AttemptDisconnect = [this] { enterprise_->AttemptDisconnect(); };
    links.Worker = worker_.get();
}

void TfrmMain::PauseTriggers(bool pause) {
    if (pause) {
        pausedSchedule_ = ZVTTrigger.Active();
        pausedEvents_ = events_->Active();
        ZVTTrigger.ToggleEnable(false);
        events_->SetActive(false);
    } else {
        ZVTTrigger.ToggleEnable(pausedSchedule_);
        events_->SetActive(pausedEvents_);
    }
}

void TfrmMain::ClearHoldingMarks() {
    // Marks left by a service that ended while its late-run question was open.
    bool any = false;
    for (int i = 0; i < TaskList->Count && !any; ++i)
        any = TaskList->GetTask(i)->Holding;
    if (!any)
        return;
    TaskFileLock lock;
    if (TaskList->LockTaskFile(1, lock) != 1)
        return;
    for (int i = 0; i < TaskList->Count; ++i)
        TaskList->GetTask(i)->Holding = false;
    Status saved = TaskList->SaveTaskFile();
    if (!saved)
        Log(saved.logText(), llError);
}

void TfrmMain::StartSettings(bool hidden, const char* verb, bool workingFolder) {
    const std::string folder = GetExeDir();
    const std::string exe = folder + (hidden ? svctext::SettingsExeLower : svctext::SettingsExe);
    const HINSTANCE started = ShellExecuteA(Handle(), verb, exe.c_str(), nullptr,
                                            workingFolder ? folder.c_str() : nullptr, hidden ? SW_HIDE : SW_SHOWNORMAL);
    // Values up to 32 are failures.
    if (reinterpret_cast<INT_PTR>(started) <= 32)
        Log(exe + " could not be started: " + Win32Failure("ShellExecute"), llError);
}

bool TfrmMain::LaunchStartupTasks() {
    bool any = false;
    for (int i = 0; i < TaskList->Count; ++i) {
        ZVTask* task = TaskList->GetTask(i);
        if (task->Enabled && (task->TriggerFlags & tfServiceStart)) {
            runner_->Run(*task);
            any = true;
        }
    }
    return any;
}

bool TfrmMain::ShouldBeProcessing() { return Preferences->TestChangeFlag(cfProcessing); }

bool TfrmMain::CheckIfFirstRun() {
    TRegistry registry;
    if (!registry.OpenKey(regpath::Product, false) || !registry.ValueExists("FirstRun"))
        return false;
    const bool value = registry.ReadBool("FirstRun").value_or(false);
    registry.DeleteValue("FirstRun");
    return value;
}

// --- processing state ---------------------------------------------------------------------------

void TfrmMain::SetProcessing(bool on) {
    events_->SetActive(on);
    ZVTTrigger.ToggleEnable(on);
    processingOn_ = on;
    if (HWND settings = FindSettingsWindow())
        PostMessageA(settings, on ? ZVM_PROCESSINGON : ZVM_PROCESSINGOFF, 0, 0);
    Preferences->SetChangeFlag(cfProcessing, on);
    const char* text = on ? svctext::Enabled : svctext::Disabled;
    Log(text, llNotice);
    SendStatusMessage(text);
    UpdateTrayIcon();
}

void TfrmMain::UpdateTrayIcon() {
    if (TransferCount > 0)
        shell_->SetTrayState(svctext::TrayDownloadingPrefix + IntToStr(TransferCount) + svctext::TrayDownloadingSuffix,
                             3);
    else if (processingOn_)
        shell_->SetTrayState(svctext::TrayEnabled, 2);
    else
        shell_->SetTrayState(svctext::TrayDisabled, 0);
}

// --- reload and shut-down -------------------------------------------------------------------------

void TfrmMain::ReloadAndRefresh() {
    if (!TaskList)
        return;
    const bool scheduleWasActive = ZVTTrigger.Active();
    const bool eventsWereActive = events_->Active();
    ZVTTrigger.ToggleEnable(false);
    events_->SetActive(false);
    // The triggers come back on every path out, also when the reload fails.
    struct Restore {
        TfrmMain& form;
        bool schedule, events;
        ~Restore() {
            form.ZVTTrigger.ToggleEnable(schedule);
            form.events_->SetActive(events);
        }
    } restore{*this, scheduleWasActive, eventsWereActive};

    TaskList->FileName = Preferences->TaskFile;
    KeepServiceTaskFile(TaskList->FileName);
    TaskFileLock lock;
    Status why;
    if (TaskList->LockTaskFile(0, lock, &why) == 0) {
        ZVTTrigger.SetTaskList(TaskList.get());
        events_->Wire(TaskList.get(), Preferences.get(), &ZVLogObj);
        reloadedAt_ = TaskList->ChangeCount();
        if (!reloadFailure_.empty())
            Log("The task list was reloaded again.", llNotice);
        reloadFailure_.clear();
    } else {
        reloadedAt_.reset();
        if (why.message() != reloadFailure_) {
            // Once while the same reason lasts: every run's end asks for a reload.
            reloadFailure_ = why.message();
            Log("The task list was not reloaded: " + reloadFailure_, llError);
        }
    }
}

void TfrmMain::ReloadIfChanged() {
    // Every run's end asks for a reload, and each would re-arm every trigger from the whole list
    // (a pass over every task per trigger) while the main thread answers nothing. A reload that
    // can find nothing is left out: the file is as the list last read or wrote it, the list has
    // not changed since the last reload, and that reload succeeded. The schedule's own changes
    // count (its save moves the change count on), so the next request after them reloads, unless
    // the save moved only next start times on (ScheduleMovedOn).
    if (TaskList && reloadedAt_ && *reloadedAt_ == TaskList->ChangeCount() && reloadFailure_.empty() &&
        TaskList->FileName == Preferences->TaskFile && TaskList->FileIsAsWritten())
        return;
    ReloadAndRefresh();
}

void TfrmMain::CleanUp() {
    if (cleanedUp_)
        return;
    cleanedUp_ = true;
    if (hookInstalled_) {
        forms::Application().SetMessageHook({});
        hookInstalled_ = false;
    }
    forms::Application().ProcessMessages();
    ZVTTrigger.ToggleEnable(false);
    if (events_)
        events_->SetActive(false);
    System.Stop();
    if (hotKeyRegistered_)
        UnregisterHotKey(Handle(), RunningTasksHotKey);
    hotKeyRegistered_ = false;
    ole_.reset();
    // No mark written late by the marks' own thread outlives the key; but a registry that does
    // not answer does not keep the service from ending.
    if (!SettleRunningMarks(RunningMarksEndBound))
        Log(svctext::RunningMarksNotSettled, llWarning);
    if (Preferences)
        Preferences->DeleteRunningKey();
    if (enterprise_) {
        enterprise_->AttemptDisconnect();
        enterprise_->Shutdown();
    }
    ReplyEvent.reset();
    TimeoutEvent.reset();
    if (enterprise_)
        enterprise_->EnMapFileMemory();
    HWND settings = FindSettingsWindow();
    TRegistry registry;
    if (registry.OpenKey(regpath::Product, false))
        registry.WriteBool("SettingsOpen", settings != nullptr);
    if (settings)
        PostMessageA(settings, ZVM_CLOSESETTINGS, 0, 0);
    ServiceLinks().Running = nullptr;
    runningView_.reset();
    if (runner_)
        runner_->Shutdown();
    ZVTTrigger.SetTaskList(nullptr);
    TaskList.reset();
}

bool TfrmMain::EndRunDialogsFirst() {
    // Asked inside a run's input box or password prompt, whose modal loop lies below on this
    // thread's stack: end the runs and close those dialogs, and come back once the loops have
    // returned; waiting for the runs here would wait for ever.
    ZVThreadTrack* tracker = runner_ ? runner_->Tracker() : nullptr;
    if (cleanedUp_ || !tracker)
        return false;
    tracker->TerminateRunning();
    if (EndRunDialogsOnMainThread() == 0)
        return false;
    PostMessageA(Handle(), ZVM_KILLZENTROVA, 0, 0);
    return true;
}

void TfrmMain::Shutdown(const char* statusText) {
    if (EndRunDialogsFirst())
        return;
    Log(svctext::Shutdown, llNotice);
    SendStatusText(statusText);
    enterprise_->AttemptDisconnect();
    CleanUp();
    forms::Application().Terminate(0);
}

void TfrmMain::AppException(const std::string& className, const std::string& message) {
    const std::string text = ExceptionErrorMessage(className, "Zentrova.exe", 0, message);
    const std::string record = ErrorLogRecord(FormatDateTimeShort(zv::Now()), text);
    const std::string path = GetExeDir() + ErrorLogName;
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fwrite(record.data(), 1, record.size(), file);
        std::fclose(file);
    } else {
        MessageBoxA(nullptr, text.c_str(), svctext::AppTitle, MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    }
}

// --- schedule host ---------------------------------------------------------------------------------

TDateTime TfrmMain::Now() { return zv::Now(); }

bool TfrmMain::AskLateRun(const std::string& taskName) {
    return MessageBoxA(nullptr, svctext::LateQuestion, taskName.c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

void TfrmMain::RunTask(ZVTask& task) { runner_->Run(task); }
void TfrmMain::ComputeNextRun(ZVTask& task, bool fromNow, TDateTime now) {
    runner_->ComputeNextRun(task, fromNow, now);
}

void TfrmMain::SetRunningMark(const std::string& taskName, bool on) {
    // Counted with the runs of the task: the mark stays while one of them is open.
    if (on)
        OpenRunningMark(CurrentRunPlatform(), taskName);
    else
        CloseRunningMark(CurrentRunPlatform(), taskName);
}

void TfrmMain::TaskFileChanged() {
    Preferences->SetChangeFlag(cfZentrovaChange, true);
    // Settings reads no change flag: it shows the next run times the schedule stored once it is
    // told, as after every other change the service makes.
    if (HWND settings = FindSettingsWindow())
        PostMessageA(settings, ZVM_UPDATE, 0, 0);
}
void TfrmMain::ScheduleMovedOn(uint64_t before, uint64_t after) {
    // The triggers were armed from the list as the scan found it, and the schedule arms itself
    // anew after its scan: the reload that the next request would make for this save (a pass over
    // every task per trigger, while many runs start and end) would find nothing to re-arm.
    if (reloadedAt_ && *reloadedAt_ == before && reloadFailure_.empty())
        reloadedAt_ = after;
}
void TfrmMain::Log(const std::string& text, int level) { ZVLogObj.LogEvent(text, level); }

bool TfrmMain::CallSoon(std::function<void()> next) {
    // Behind the messages posted meanwhile: the input hooks and the other messages are answered
    // before the rest of the runs start. Nothing more starts once the service cleans up.
    forms::Application().Queue([this, next = std::move(next)] {
        if (!cleanedUp_)
            Guarded(next);
    });
    return true;
}

// --- tasks by name, played steps and macros ------------------------------------------------------------

void TfrmMain::RunTaskByName(const std::string& name) {
    if (!TaskList)
        return;
    if (ZVTask* task = TaskList->FindTask(name))
        runner_->Run(*task);
}

void TfrmMain::PlaySteps(const std::string& stepText) {
    // A task of no list: nothing it does can reach a stored task of the same name.
    auto task = std::make_unique<ZVTask>();
    task->Name = svctext::TemporaryTaskName;
    task->Steps = SplitLines(stepText);
    task->StepCount = static_cast<int32_t>(task->Steps.size());
    task->DisabledSteps.clear();
    task->DisabledStepCount = 0;
    task->Owner = nullptr;
    runner_->RunTemporary(std::move(task));
}

void TfrmMain::SystemExecuteMacro(const TStrings& lines) {
    for (const MacroAction& action : ParseServiceMacro(lines)) {
        switch (action.Kind) {
        case MacroActionKind::Import: LoadSingleTask(action.Text); break;
        case MacroActionKind::RunFile: RunSingleTask(action.Text); break;
        case MacroActionKind::ClearLog: ZVLogObj.ClearLog(&prompt_); break;
        case MacroActionKind::Launch: RunTaskByName(action.Text); break;
        case MacroActionKind::Update: ReloadAndRefresh(); break;
        case MacroActionKind::Kill: runner_->TerminateTaskByName(action.Text); break;
        case MacroActionKind::KillZentrova: Shutdown(svctext::ShutdownByTask); return;
        case MacroActionKind::PlaySteps: PlaySteps(action.Text); break;
        }
    }
}

void TfrmMain::LoadSingleTask(const std::string& path) {
    if (!TaskList)
        return;
    int code = 0;
    std::unique_ptr<ZVTask> imported = TaskList->ImportTask(path, true, &code, &prompt_);
    if (!imported)
        return;
    TaskFileLock lock;
    if (TaskList->LockTaskFile(0, lock) == 0) {
        const std::string oldName = imported->Name;
        while (TaskList->FindTask(imported->Name))
            imported->Name += "+";
        if (imported->Name != oldName)
            MessageBoxA(nullptr,
                        ("A task with the name \"" + oldName +
                         "\" already exists in your taskfile.  Zentrova has changed the name of this new task to \"" +
                         imported->Name + "\"")
                            .c_str(),
                        svctext::LoadedTaskTitle, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
        ZVTask* added = TaskList->AddTask();
        // The import already made each attachment's local path the file it wrote.
        ZVTaskList::CopyTask(*imported, *added, false);
        Status saved = TaskList->SaveTaskFile();
        if (!saved)
            Log(saved.logText(), llError);
        TaskList->UnlockTaskFile(lock);
        Preferences->SetChangeFlag(cfSettingsChange, true);
    }
    if (HWND settings = FindSettingsWindow())
        PostMessageA(settings, ZVM_UPDATE, 0, 0);
    ReloadAndRefresh();
}

void TfrmMain::RunSingleTask(const std::string& path) {
    std::unique_ptr<ZVTask> task = TaskList ? TaskList->LoadTaskFromFile(path, &prompt_) : nullptr;
    if (!task) {
        prompt_.Show(svctext::CouldNotRun, svctext::CouldNotRunTitle, PromptIcon::Information);
        return;
    }
    task->Owner = nullptr; // run once, never added to the list
    runner_->RunTemporary(std::move(task));
}

// --- the message hook --------------------------------------------------------------------------------

// Each private message of the application's queue and what it does. A message that is not
// taken goes on to the event triggers while processing is on.
std::span<const TfrmMain::AppMessageRoute> TfrmMain::AppMessageRoutes() {
    using R = Routed;
    // The enterprise side's requests from the configuration manager.
    constexpr auto enterprise = [](TfrmMain& f, MSG& m) {
        f.enterprise_->HandleMessage(m);
        return R::PassOn;
    };
    static const AppMessageRoute routes[] = {
        {WM_HOTKEY,
         [](TfrmMain& f, MSG& m) {
             if (m.wParam != RunningTasksHotKey)
                 return R::PassOn;
             f.shell_->ShowRunningTaskManager();
             return R::Taken;
         }},
        // The runs are counted by the runs themselves, not by these messages: the end of a run
        // that never began (ended while it waited for its turn) comes without a start, and the
        // count stays right whatever order the messages of overlapping runs are taken in. Each
        // start is taken before its own end, so the last end taken finds no run open.
        {ZVM_TASKSTART,
         [](TfrmMain& f, MSG&) {
             const bool first = f.RunningTaskCount == 0;
             f.RunningTaskCount = std::max(1, ZVTaskInterpreter::OpenRunCount());
             if (first) {
                 f.shell_->SetTrayState(svctext::TrayProcessing, 1);
                 f.shell_->DisplayProcessingWindow(true);
             }
             return R::PassOn;
         }},
        {ZVM_TASKEND,
         [](TfrmMain& f, MSG&) {
             const bool wasOpen = f.RunningTaskCount > 0;
             f.RunningTaskCount = ZVTaskInterpreter::OpenRunCount();
             if (wasOpen && f.RunningTaskCount == 0) {
                 f.UpdateTrayIcon();
                 f.shell_->DisplayProcessingWindow(false);
             }
             return R::PassOn;
         }},
        {ZVM_UPDATE,
         [](TfrmMain& f, MSG& m) {
             // Every run that ends asks for a reload: one reload answers all the requests that
             // wait in the queue, since it reads the file as it is now. The requests taken off
             // pass through this handler again and do nothing.
             if (f.takingUpdates_)
                 return R::Taken;
             f.takingUpdates_ = true;
             MSG waiting;
             while (m.hwnd && PeekMessageA(&waiting, m.hwnd, ZVM_UPDATE, ZVM_UPDATE, PM_REMOVE)) {
             }
             f.takingUpdates_ = false;
             f.ReloadIfChanged();
             return R::PassOn;
         }},
        {ZVM_KILLTASK,
         [](TfrmMain& f, MSG& m) {
             f.runner_->TerminateTaskByName(TakeAtomText(static_cast<ATOM>(m.wParam)));
             return R::PassOn;
         }},
        {ZVM_STARTPROCESSING,
         [](TfrmMain& f, MSG&) {
             f.SetProcessing(true);
             return R::PassOn;
         }},
        {ZVM_STOPPROCESSING,
         [](TfrmMain& f, MSG&) {
             f.SetProcessing(false);
             return R::PassOn;
         }},
        {ZVM_KILLZENTROVA,
         [](TfrmMain& f, MSG&) {
             f.Shutdown(svctext::ShutdownByTask);
             return R::Ended;
         }},
        {ZVM_PLAYSTEPS,
         [](TfrmMain& f, MSG& m) {
             const std::string text = TakeAtomText(static_cast<ATOM>(m.wParam));
             if (m.wParam != 0)
                 f.PlaySteps(text.size() > 11 ? text.substr(11) : std::string());
             return R::PassOn;
         }},
        {ZVM_CLEARLOG,
         [](TfrmMain& f, MSG&) {
             f.ZVLogObj.ClearLog(&f.prompt_);
             return R::PassOn;
         }},
        {ZVM_PREFSCHANGED,
         [](TfrmMain& f, MSG&) {
             f.Preferences->LoadFromRegistry();
             f.ZVLogObj.SetThreshold(f.Preferences->LogThreshold);
             f.ReloadAndRefresh();
             f.Preferences->SetChangeFlag(cfPrefsChanged, false);
             return R::PassOn;
         }},
        {ZVM_KILLSETTINGS,
         [](TfrmMain&, MSG&) {
             if (HWND settings = FindSettingsWindow())
                 PostMessageA(settings, ZVM_CLOSESETTINGS, 0, 0);
             return R::PassOn;
         }},
        {ZVM_GETREMOTENIC,
         [](TfrmMain&, MSG& m) {
             TakeAtomText(static_cast<ATOM>(m.wParam));
             return R::PassOn;
         }},
        {ZVM_DEPLOYUPDONE, [](TfrmMain&, MSG&) { return R::PassOn; }},
        {ZVM_TRANSFERSTART,
         [](TfrmMain& f, MSG&) {
             ++f.TransferCount;
             f.UpdateTrayIcon();
             return R::PassOn;
         }},
        {ZVM_TRANSFERCOMPLETE,
         [](TfrmMain& f, MSG& m) {
             if (f.TransferCount > 0)
                 --f.TransferCount;
             f.UpdateTrayIcon();
             f.enterprise_->HandleMessage(m);
             return R::PassOn;
         }},
        {ZVM_SHOWTRAYICON,
         [](TfrmMain& f, MSG& m) {
             if (m.wParam)
                 f.UpdateTrayIcon();
             f.shell_->SetTrayVisible(m.wParam != 0);
             return R::PassOn;
         }},
        {ZVM_RUNTASK,
         [](TfrmMain& f, MSG& m) {
             f.RunTaskByName(TakeAtomText(static_cast<ATOM>(m.wParam)));
             return R::PassOn;
         }},
        {ZVM_TESTFAULT,
         [](TfrmMain&, MSG&) {
             if (std::getenv("ZENTROVA_TEST_FAULTS"))
                 throw std::runtime_error("Test fault raised on request");
             return R::PassOn;
         }},
        {ZVM_REMOTEUPDATE, enterprise},
        {ZVM_ATTEMPTLOGON, enterprise},
        {ZVM_ENUMCLIENTS, enterprise},
        {ZVM_ENUMCONNECTIONS, enterprise},
        {ZVM_AUTHORIZEDEPLOY, enterprise},
        {ZVM_STARTDEPLOY, enterprise},
        {ZVM_ATTEMPTLOGOFF, enterprise},
        {ZVM_ATTEMPTLOGONMANUAL, enterprise},
        {ZVM_ABORTTRANSFER, enterprise},
        {ZVM_ENUMERATECLIENTGROUPS, enterprise},
        {ZVM_ABORTLOGONATTEMPT, enterprise},
        {ZVM_ENUMERATEGROUPMEMBERS, enterprise},
        {ZVM_SETNETWORKPREFS, enterprise},
        {ZVM_FEELTHENEEDTOREGISTER, enterprise},
    };
    return routes;
}

bool TfrmMain::CatchUserMessages(MSG& msg) {
    bool handled = false;
    Guarded([&] {
        if (IsEnterpriseRange(msg.message)) {
            handled = enterprise_->HandleMessage(msg);
            return;
        }
        Routed routed = Routed::PassOn;
        for (const AppMessageRoute& route : AppMessageRoutes())
            if (route.Message == msg.message) {
                routed = route.Handle(*this, msg);
                break;
            }
        handled = routed == Routed::Taken;
        if (routed == Routed::PassOn && processingOn_)
            events_->HandleAppMessage(msg);
    });
    return handled;
}

bool TfrmMain::HandleOwnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
    switch (msg) {
    case ZVM_QUERYONLINE:
        if (HWND settings = FindSettingsWindow())
            PostMessageA(settings, ZVM_ONLINESTATE, enterprise_->Connected(), 0);
        result = 0;
        return true;
    case ZVM_QUERYENABLED:
        if (HWND settings = FindSettingsWindow())
            PostMessageA(settings, ZVM_ENABLEDSTATE, processingOn_, 0);
        result = 0;
        return true;
    case WM_DDEMACRO: {
        TStrings lines;
        while (!cleanedUp_ && System.TakeMacro(lines))
            SystemExecuteMacro(lines);
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

// --- program entry -------------------------------------------------------------------------------------

int RunTaskService() {
    UniqueHandle mutex(CreateMutexA(nullptr, FALSE, svctext::MutexName));
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
        return 0; // a second start ends at once and silently
    forms::TApplication& app = forms::Application();
    app.SetTitle(svctext::AppTitle);
    auto form = std::make_unique<TfrmMain>();
    app.SetMainForm(form->Handle());
    bool started = false;
    app.Guard([&] { started = form->FormCreate(); });
    if (started)
        app.Run();
    form.reset();
    return 0;
}

} // namespace zv

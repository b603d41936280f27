#include "service/mainform_win32.h"

#include <cxxabi.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "base/fileio.h"
#include "base/registry_win32.h"
#include "forms/application.h"
#include "interpreter/desktopdialogs_win32.h"
#include "interpreter/threadtrack.h"
#include "service/atoms_win32.h"
#include "service/ddemacro.h"
#include "service/errorlog.h"
#include "service/eventtriggers_win32.h"
#include "service/filewriter_win32.h"
#include "service/servicepreferences_win32.h"
#include "service/servicetexts.h"
#include "taskmodel/messages.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

constexpr int RunningTasksHotKey = 48059; // 0xBBBB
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
            handled = (session_ && session_->HandleMainWindowMessage(msg, wParam, lParam, result)) ||
                      HandleOwnMessage(msg, wParam, lParam, result);
        });
        return handled;
    };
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
    oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));
    enterprise_ = MakeEnterpriseSide();
    enterprise_->MapFileMemory(8000);
    enterprise_->SetConnectedToRegistry();
    enterprise_->GetWatchdogPrefs();
    ReplyEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    TimeoutEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    forms::Application().SetOnException([this](const std::string& what) { AppException("Exception", what); });

    Preferences = std::make_unique<ZVPreferences>(true);
    runner_ = MakeTaskRunner(&ZVLogObj, Preferences.get());
    if (ZVThreadTrack* tracker = TrackerOf(*runner_))
        runningView_ = std::make_unique<TTrackerView>(*tracker);
    FillServiceLinks();
    shell_ = MakeServiceShell(ServiceLinks());
    events_ = MakeServiceTriggers(ServiceLinks());
    session_ = MakeServiceSession(ServiceLinks(), events_.get());
    ShutdownRequested(true);
    Preferences->DeleteRunningKey();
    if (!FindServiceWindow() || FindServiceWindow() == Handle())
        Preferences->ClearFileLocked();
    TaskList = std::make_unique<ZVTaskList>();
    TaskList->RunWrite = MakeBackgroundFileWriter();
    TaskList->OnChecksumMismatch = [this] {
        if (prompt_.AskYesNo(msg::InvalidatePasswords, msg::InvalidatePasswordsTitle))
            return true;
        // No: the service ends, at start-up at once, later through the message loop.
        checksumRefused_ = true;
        if (hookInstalled_)
            PostMessageA(Handle(), ZVM_KILLZENTROVA, 0, 0);
        return false;
    };

    if (Preferences->SettingsOpen)
        StartSettings(false, "open", true);
    ZVTTrigger.ScanTime = ScanPeriodMs(Preferences->ScanTime);

    // The task file: the preference, else TASKS.ZVD beside the program.
    bool usable = !Preferences->TaskFile.empty() && FileExists(Preferences->TaskFile);
    bool isList = usable && ZVTaskList::IsTaskListFile(Preferences->TaskFile);
    if (!usable) {
        const std::string beside = GetExeDir() + svctext::DefaultTaskFile;
        if (FileExists(beside)) {
            Preferences->TaskFile = beside;
            if (ZVTaskList::IsTaskListFile(beside)) {
                Preferences->SaveToRegistry();
                usable = isList = true;
            }
        }
    }

    if (usable && isList) {
        TaskList->FileName = Preferences->TaskFile;
        Status loaded = TaskList->LoadTaskFile();
        if (checksumRefused_) {
            TaskList.reset();
            CleanUp();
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
        scanTimer_ = std::make_unique<TriggerTimer>(*this);
        ZVTTrigger.SetTimer(scanTimer_.get());
        ZVTTrigger.SetTaskList(TaskList.get());
        ZVTTrigger.SetHost(this);
        events_->Wire(TaskList.get(), Preferences.get(), &ZVLogObj);
        ZVLogObj.SetLogFile(Preferences->LogFile);
        ZVLogObj.SetThreshold(Preferences->LogThreshold);
        if (Preferences->LogEvents)
            ZVLogObj.SetEnabled(true);
        SetProcessing(ShouldBeProcessing());
        Log(svctext::Started, llNotice);
        SendStatusText(svctext::StartedStatus);
        ShowWindow(forms::Application().Handle(), SW_HIDE);
        if (CheckIfFirstRun())
            StartSettings(true, nullptr, false);
        forms::Application().SetMessageHook([this](MSG& m) { return CatchUserMessages(m); });
        hookInstalled_ = true;
        if (!System.Start(svctext::DdeService, svctext::DdeTopic, Handle(), WM_DDEMACRO))
            Log("The DDE service \"Zentrova\" could not be registered.", llError);
    } else if (usable) {
        prompt_.Show(svctext::InvalidTaskFile, svctext::InvalidTaskFileTitle, PromptIcon::Stop);
        TaskList.reset();
        CleanUp();
        return false;
    } else {
        const bool yes = MessageBoxA(nullptr, svctext::NoTaskFile, svctext::InvalidTaskFileTitle,
                                     MB_YESNO | MB_ICONEXCLAMATION | MB_SETFOREGROUND) == IDYES;
        if (yes)
            StartSettings(true, "open", false);
        TaskList.reset();
        CleanUp();
        return false;
    }

    if (RegisterHotKey(Handle(), RunningTasksHotKey, MOD_ALT | MOD_CONTROL, VK_NEXT))
        hotKeyRegistered_ = true;
    else
        prompt_.Show(svctext::HotKeyFailed, svctext::HotKeyTitle, PromptIcon::Information);

    shell_->SetTrayVisible(FileExists(GetExeDir() + svctext::SettingsExe) && Preferences->ShowTrayIcon);
    if (HWND settings = FindSettingsWindow())
        PostMessageA(settings, ZVM_UPDATE, 0, 0);
    const bool commandLineLogon = enterprise_->GetCommandLineParams();
    if (!commandLineLogon && enterprise_->IsRASConnected())
        enterprise_->LogonMain();

    LaunchStartupTasks();
    return true;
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
        Log(saved.message(), llError);
}

void TfrmMain::StartSettings(bool hidden, const char* verb, bool workingFolder) {
    const std::string folder = GetExeDir();
    const std::string exe = folder + (hidden ? svctext::SettingsExeLower : svctext::SettingsExe);
    ShellExecuteA(Handle(), verb, exe.c_str(), nullptr, workingFolder ? folder.c_str() : nullptr,
                  hidden ? SW_HIDE : SW_SHOWNORMAL);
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
    if (!registry.OpenKey("Software\\Velisk\\Zentrova", false) || !registry.ValueExists("FirstRun"))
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
    TaskFileLock lock;
    Status why;
    if (TaskList->LockTaskFile(0, lock, &why) == 0) {
        ZVTTrigger.SetTaskList(TaskList.get());
        events_->Wire(TaskList.get(), Preferences.get(), &ZVLogObj);
    } else {
        Log("The task list was not reloaded: " + why.message(), llError);
    }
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
    if (oleInitialized_)
        OleUninitialize();
    oleInitialized_ = false;
    if (Preferences)
        Preferences->DeleteRunningKey();
    if (enterprise_) {
        enterprise_->AttemptDisconnect();
        enterprise_->Shutdown();
    }
    if (ReplyEvent)
        CloseHandle(ReplyEvent);
    if (TimeoutEvent)
        CloseHandle(TimeoutEvent);
    ReplyEvent = TimeoutEvent = nullptr;
    if (enterprise_)
        enterprise_->EnMapFileMemory();
    HWND settings = FindSettingsWindow();
    TRegistry registry;
    if (registry.OpenKey("Software\\Velisk\\Zentrova", false))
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
    ZVThreadTrack* tracker = runner_ ? TrackerOf(*runner_) : nullptr;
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
void TfrmMain::ComputeNextRun(ZVTask& task, bool fromNow) { runner_->ComputeNextRun(task, fromNow); }

void TfrmMain::SetRunningMark(const std::string& taskName, bool on) {
    if (on)
        SetRunningValue(taskName);
    else
        DeleteRunningValue(taskName);
}

void TfrmMain::TaskFileChanged() { Preferences->SetChangeFlag(cfZentrovaChange, true); }
void TfrmMain::Log(const std::string& text, int level) { ZVLogObj.LogEvent(text, level); }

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
            Log(saved.message(), llError);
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

bool TfrmMain::CatchUserMessages(MSG& msg) {
    bool handled = false;
    Guarded([&] {
        const UINT number = msg.message;
        if (IsEnterpriseRange(number)) {
            handled = enterprise_->HandleMessage(msg);
            return;
        }
        switch (number) {
        case WM_HOTKEY:
            if (msg.wParam == RunningTasksHotKey) {
                shell_->ShowRunningTaskManager();
                handled = true;
            }
            break;
        case ZVM_TASKSTART:
            if (RunningTaskCount == 0) {
                shell_->SetTrayState(svctext::TrayProcessing, 1);
                shell_->DisplayProcessingWindow(true);
            }
            ++RunningTaskCount;
            break;
        case ZVM_TASKEND:
            if (RunningTaskCount > 0)
                --RunningTaskCount;
            if (RunningTaskCount == 0) {
                UpdateTrayIcon();
                shell_->DisplayProcessingWindow(false);
            }
            break;
        case ZVM_UPDATE: ReloadAndRefresh(); break;
        case ZVM_KILLTASK: runner_->TerminateTaskByName(TakeAtomText(static_cast<ATOM>(msg.wParam))); break;
        case ZVM_STARTPROCESSING: SetProcessing(true); break;
        case ZVM_STOPPROCESSING: SetProcessing(false); break;
        case ZVM_KILLZENTROVA:
            Shutdown(svctext::ShutdownByTask);
            return;
        case ZVM_PLAYSTEPS: {
            const std::string text = TakeAtomText(static_cast<ATOM>(msg.wParam));
            if (msg.wParam != 0)
                PlaySteps(text.size() > 11 ? text.substr(11) : std::string());
            break;
        }
        case ZVM_CLEARLOG: ZVLogObj.ClearLog(&prompt_); break;
        case ZVM_PREFSCHANGED:
            Preferences->LoadFromRegistry();
            ZVLogObj.SetThreshold(Preferences->LogThreshold);
            ReloadAndRefresh();
            Preferences->SetChangeFlag(cfPrefsChanged, false);
            break;
        case ZVM_KILLSETTINGS:
            if (HWND settings = FindSettingsWindow())
                PostMessageA(settings, ZVM_CLOSESETTINGS, 0, 0);
            break;
        case ZVM_GETREMOTENIC: TakeAtomText(static_cast<ATOM>(msg.wParam)); break;
        case ZVM_DEPLOYUPDONE: break;
        case ZVM_TRANSFERSTART:
            ++TransferCount;
            UpdateTrayIcon();
            break;
        case ZVM_TRANSFERCOMPLETE:
            if (TransferCount > 0)
                --TransferCount;
            UpdateTrayIcon();
            enterprise_->HandleMessage(msg);
            break;
        case ZVM_SHOWTRAYICON:
            if (msg.wParam) {
                UpdateTrayIcon();
                shell_->SetTrayVisible(true);
            } else {
                shell_->SetTrayVisible(false);
            }
            break;
        case ZVM_RUNTASK: RunTaskByName(TakeAtomText(static_cast<ATOM>(msg.wParam))); break;
        case ZVM_TESTFAULT:
            if (std::getenv("ZENTROVA_TEST_FAULTS"))
                throw std::runtime_error("Test fault raised on request");
            break;
        case ZVM_REMOTEUPDATE:
        case ZVM_ATTEMPTLOGON:
        case ZVM_ENUMCLIENTS:
        case ZVM_ENUMCONNECTIONS:
        case ZVM_AUTHORIZEDEPLOY:
        case ZVM_STARTDEPLOY:
        case ZVM_ATTEMPTLOGOFF:
        case ZVM_ATTEMPTLOGONMANUAL:
        case ZVM_ABORTTRANSFER:
        case ZVM_ENUMERATECLIENTGROUPS:
        case ZVM_ABORTLOGONATTEMPT:
        case ZVM_ENUMERATEGROUPMEMBERS:
        case ZVM_SETNETWORKPREFS:
        case ZVM_FEELTHENEEDTOREGISTER:
            enterprise_->HandleMessage(msg);
            break;
        default:
            break;
        }
        if (!handled && processingOn_)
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

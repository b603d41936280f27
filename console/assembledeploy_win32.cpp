/*
 * Runs one push deployment on a worker thread. RunDeploy reads the chosen rows, task names and
 * option bits in one main-thread step, expands groups into members and asks the service which
 * machines are connected. Then, for each task, it opens a status window, writes an authorisation
 * request to the shared block, posts a message, waits for the reply event, builds the package file
 * and hands it off under a named mutex with a global atom carrying the path. Main-thread work goes
 * through Synchronize, and every wait also watches the abort event. A locked global list of
 * running assemblers lets AbortAll abort them and wait until they leave.
 */
#include "console/assembledeploy.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "base/datetime.h"
#include "base/handles_win32.h"
#include "base/systemtime_win32.h"
#include "base/textconv.h"
#include "forms/application_win32.h"
#include "forms/dialogs_win32.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

// The time stamp used in status captions and status rows.
std::string NowText() {
    return SystemDateTimeText(Now());
}

// Questions of the package export (a missing attached file), asked on the main thread.
class MainThreadPrompt final : public UserPrompt {
public:
    // Only used inside Synchronize in CreatePackage, so its message boxes open on the main thread.
    explicit MainThreadPrompt(HWND owner) : owner_(owner) {}
    void Show(const std::string& text, const std::string& title, PromptIcon icon) override {
        forms::MessageBox(text, title, IconFlag(icon), owner_);
    }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        // MB_DEFBUTTON2 makes No the default button, so pressing Enter declines; only IDYES
        // answers true.
        return forms::MessageBox(text, title, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2, owner_) == IDYES;
    }

private:
    // Any icon value not listed falls back to the information icon.
    static UINT IconFlag(PromptIcon icon) {
        switch (icon) {
        case PromptIcon::Exclamation:
            return MB_ICONEXCLAMATION;
        case PromptIcon::Stop:
            return MB_ICONSTOP;
        case PromptIcon::Question:
            return MB_ICONQUESTION;
        default:
            return MB_ICONINFORMATION;
        }
    }
    HWND owner_;
};

// Creates the folder and every missing parent.
bool ForceFolder(const std::string& folder) {
    // Trailing separators are dropped so that "C:\a\b\" and "C:\a\b" are handled the same way.
    std::string path = folder;
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // An existing path succeeds only if it is a directory; a file with that name fails.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t cut = path.find_last_of("\\/");
    // Recursion stops at the drive root: for "C:\a\b" the parent "C:\a" is forced first, while for
    // "C:\a" the character before the cut is ':' and nothing recurses. cut > 0 skips a leading
    // separator.
    if (cut != std::string::npos && cut > 0 && path[cut - 1] != ':' && !ForceFolder(path.substr(0, cut)))
        return false;
    // ERROR_ALREADY_EXISTS counts as success, for when the folder appeared between the check and
    // the create.
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Copies a NUL-ended text (already checked against the block's size) to the block's start.
void WriteBlock(char* block, const std::string& textWithNul) {
    // The NUL is copied too, so the reader finds where the text ends.
    std::copy(textWithNul.begin(), textWithNul.end(), block);
}

// The deployments running now, for AbortAll.
std::mutex g_runningLock;
// Execute adds an entry on start and removes it on exit; every access holds g_runningLock.
std::vector<TAssembleDeploy*> g_running;

} // namespace

DeployLinksToService DeployLinksToService::FromHost(const ConsoleHost& host) {
    DeployLinksToService links;
    // A host without FindService falls back to FindServiceWindow; the time-outs and ShowMessage
    // keep their defaults.
    links.ServiceWindow = host.FindService ? host.FindService : std::function<HWND()>(FindServiceWindow);
    links.Request = host.EntMapView;
    links.Reply = host.EntMapView2;
    links.BlockSize = host.BlockSize;
    links.NetworkWaitEvent = host.NetworkWaitEvent;
    links.TimerEvent = host.TimerEvent;
    links.ReplyEvent = host.ReplyEvent;
    links.ReplyTimeoutEvent = host.ReplyTimeoutEvent;
    links.SelectedTasks = host.SelectedTasks;
    links.MainForm = host.MainWindow;
    links.ProgramFolder = GetProgramFolder();
    return links;
}

TAssembleDeploy::TAssembleDeploy(TDeployHost& host, DeployLinksToService links)
    : PushWindow(host), links_(std::move(links)), abortEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

void TAssembleDeploy::Abort() {
    // The flag is set before the event, so a thread woken by the event already sees aborted_.
    aborted_ = true;
    if (abortEvent_)
        SetEvent(abortEvent_.get());
}

bool TAssembleDeploy::AbortAll(uint32_t timeoutMs) {
    {
        const std::lock_guard<std::mutex> lock(g_runningLock);
        for (TAssembleDeploy* running : g_running)
            running->Abort();
    }
    // The deadline counts from after the aborts. On the main thread the loop pumps messages, so
    // threads blocked in Synchronize can finish and leave the list.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(g_runningLock);
            if (g_running.empty())
                return true;
        }
        if (GetTickCount64() >= deadline)
            return false;
        if (forms::Application().IsMainThread())
            forms::Application().WaitFor({}, 20, true);
        else
            ::Sleep(20);
    }
}

TAssembleDeploy::~TAssembleDeploy() {
    // Joins only a thread that Start made and WaitFor has not joined; Launch's assemblers have
    // none.
    if (thread_.joinable())
        thread_.join();
}

void TAssembleDeploy::Start() {
    // The thread uses this, so the object must outlive it; the destructor joins.
    thread_ = std::thread([this] { Execute(); });
}

// Returns at once when there is no thread or it was already joined.
void TAssembleDeploy::WaitFor() {
    if (!thread_.joinable())
        return;
    // The thread's steps run on the main thread: keep serving them while waiting.
    if (forms::Application().IsMainThread())
        while (!finished_)
            forms::Application().WaitFor({}, 20, true);
    thread_.join();
}

void TAssembleDeploy::Launch(TDeployHost& host, DeployLinksToService links) {
    auto assembler = std::make_unique<TAssembleDeploy>(host, std::move(links));
    // The detached thread's lambda owns the assembler and frees it once Execute returns.
    std::thread([owned = std::move(assembler)] { owned->Execute(); }).detach();
}

void TAssembleDeploy::Execute() {
    {
        const std::lock_guard<std::mutex> lock(g_runningLock);
        g_running.push_back(this);
    }
    // Exceptions go to the application's handler, so the entry is always removed and finished_
    // set, in that order.
    try {
        RunDeploy();
    } catch (...) {
        forms::Application().HandleException(std::current_exception());
    }
    {
        const std::lock_guard<std::mutex> lock(g_runningLock);
        g_running.erase(std::remove(g_running.begin(), g_running.end(), this), g_running.end());
    }
    finished_ = true;
}

void TAssembleDeploy::Message(const std::string& text, const std::string& caption) {
    // After an abort no message box appears; otherwise ShowMessage is used if given, else an
    // information box owned by MainForm.
    if (aborted_)
        return;
    forms::Application().Synchronize([&] {
        if (links_.ShowMessage)
            links_.ShowMessage(text, caption);
        else
            forms::MessageBox(text, caption, MB_ICONINFORMATION, links_.MainForm);
    });
}

void TAssembleDeploy::RunDeploy() {
    auto& app = forms::Application();
    const HWND service = links_.ServiceWindow ? links_.ServiceWindow() : nullptr;
    if (!service) {
        Message(deploytext::NoService, deploytext::NoServiceCaption);
        return;
    }
    std::vector<std::string> tasks;
    std::vector<ChosenRow> rows;
    uint16_t checkBoxes = 0;
    // The task names, rows and option bits are read together, so later changes in the window do
    // not affect this run.
    app.Synchronize([&] {
        if (links_.SelectedTasks)
            tasks = links_.SelectedTasks();
        rows = PushWindow.SelectedClients();
        checkBoxes = PushWindow.DeployOptions();
    });
    // With no chosen row it returns silently, before the wait cursor is set.
    if (rows.empty())
        return;
    // The wait cursor is set on the main thread and the arrow restored on every way out, including
    // exceptions.
    struct WaitCursor {
        WaitCursor() { forms::Application().Synchronize([] { SetCursor(LoadCursor(nullptr, IDC_WAIT)); }); }
        ~WaitCursor() { forms::Application().Synchronize([] { SetCursor(LoadCursor(nullptr, IDC_ARROW)); }); }
    } cursor;

    std::vector<std::string> groupIds;
    CollectChosenRows(rows, Chosen, groupIds);
    for (size_t i = 0; i < Chosen.Size(); ++i)
        ChosenIds.push_back(EntryField(Chosen[i].Id));
    if (!groupIds.empty()) {
        // GroupMembers goes in holding group numbers; the host replaces them with member names and
        // appends their ids.
        GroupMembers = groupIds;
        MemberIds.clear();
        app.Synchronize([&] { PushWindow.GetGroupMembers(GroupMembers, MemberIds); });
        AddGroupMembers(GroupMembers, MemberIds, Chosen);
    }
    if (Chosen.Empty())
        return;
    // The whole check, including its wait, runs on the main thread, where the wait pumps messages.
    app.Synchronize([&] { VerifyClientsOnline(); });

    for (size_t j = 0; j < tasks.size() && !aborted_; ++j) {
        const std::string& name = tasks[j];
        // Reset so a name missing from the list does not reuse the previous task.
        Task = nullptr;
        taskName_ = name;
        app.Synchronize([&] {
            ZVTaskList* list = PushWindow.DeployTaskList();
            TaskIndex = list ? list->IndexOfTask(name) : -1;
            if (TaskIndex >= 0)
                Task = list->GetTask(TaskIndex);
        });
        if (!Task) {
            Message(deploytext::NoTask, deploytext::NoTaskCaption);
            continue;
        }
        OpenStatusWindow();
        ShowRows(StatusStepKind::Authorizing);

        // Null when the request does not fit the block; that task shows RequestTooLong and the
        // next one is tried.
        const auto request = BlockText(AuthorizationRequestLines(Chosen, groupIds), links_.BlockSize);
        if (!request || !links_.Request) {
            ShowRows(StatusStepKind::RequestTooLong);
            continue;
        }
        WriteBlock(links_.Request, *request);
        // A reply that came after an earlier time-out must not answer this request.
        if (links_.NetworkWaitEvent)
            ResetEvent(links_.NetworkWaitEvent);
        if (links_.TimerEvent)
            ResetEvent(links_.TimerEvent);
        // Looked up again; when the window is gone nothing is posted and the wait ends by
        // time-out.
        if (const HWND window = links_.ServiceWindow())
            PostMessageA(window, ZVM_AUTHORIZEDEPLOY, 0, 0);
        // Only 1 means the reply arrived. On an abort ShowRows writes nothing, and the loop
        // condition ends the run.
        if (WaitForAuthorization() != 1) {
            ShowRows(StatusStepKind::TimedOut);
            continue;
        }
        if (aborted_)
            break;
        Reply = links_.Reply ? ReadBlockLines(links_.Reply, links_.BlockSize) : TStrings{};
        // Only a RESULT of exactly "1" authorises; anything else, including a missing key, shows
        // Refused with ERRORTEXT.
        if (ReplyValue(Reply, "RESULT") != "1") {
            ShowRows(StatusStepKind::Refused, ReplyValue(Reply, "ERRORTEXT"));
            continue;
        }

        const DeployTargets targets = TargetsOf(Chosen);
        TargetNames = targets.Names;
        ShowRows(StatusStepKind::Building);
        if (!CreatePackage(*Task, PackagePath)) {
            ShowRows(StatusStepKind::PackageFailed);
            continue;
        }
        if (aborted_) {
            // The package exists, but no one will take it after an abort.
            DeleteFileA(PackagePath.c_str());
            break;
        }
        ShowRows(StatusStepKind::Queued);

        Reply = DeployRecordLines(StatusIndex, name, targets);
        // Only the last name gets the last-task bit: with three names, only j == 2, even if it
        // fails.
        const bool lastTask = j + 1 == tasks.size();
        const uint16_t options = DeployOptionBits(checkBoxes, lastTask);
        const auto record = BlockText(Reply, links_.BlockSize);
        // The service takes the path from a global atom, which holds at most 255 characters.
        if (!record || PackagePath.size() > MaxAtomText) {
            // A path that is too long shows PackageFailed; a record that is too long shows
            // RecordTooLong.
            ShowRows(record ? StatusStepKind::PackageFailed : StatusStepKind::RecordTooLong);
            DeleteFileA(PackagePath.c_str()); // the service never sees it
            continue;
        }
        HandOff(*record, options);
    }
}

void TAssembleDeploy::HandOff(const std::string& record, uint16_t options) {
    // Made here when the service has not made it yet; either side opens the other's otherwise.
    UniqueHandle mutex(CreateMutexA(nullptr, FALSE, "ZentrovaMFMutex"));
    HeldMutex held;
    if (mutex) {
        const HANDLE handles[] = {mutex.get(), abortEvent_.get()};
        // An abandoned mutex is owned too. After a time-out with no abort, the hand-off goes on
        // without the mutex.
        const DWORD wait = WaitForMultipleObjects(abortEvent_ ? 2 : 1, handles, FALSE, links_.HandOffTimeoutMs);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0)
            held.reset(mutex.get());
        else if (aborted_) {
            DeleteFileA(PackagePath.c_str());
            return;
        }
    }
    // Auto-reset, so one signal ends one wait.
    UniqueHandle event(CreateEventA(nullptr, FALSE, FALSE, "ZentrovaMFEvent"));
    // The record replaces the request in the block while the mutex is held.
    if (links_.Request)
        WriteBlock(links_.Request, record);
    UniqueGlobalAtom atom(GlobalAddAtomA(PackagePath.c_str()));
    const HWND service = links_.ServiceWindow ? links_.ServiceWindow() : nullptr;
    // The atom is released only after a successful post; otherwise UniqueGlobalAtom deletes it.
    if (atom && service && PostMessageA(service, ZVM_STARTDEPLOY, options, atom.get())) {
        (void)atom.release(); // the service deletes it
        if (event) {
            const HANDLE handles[] = {event.get(), abortEvent_.get()};
            // The result is ignored: a time-out still goes on to release the mutex.
            WaitForMultipleObjects(abortEvent_ ? 2 : 1, handles, FALSE, links_.HandOffTimeoutMs);
        }
    } else {
        DeleteFileA(PackagePath.c_str()); // nobody will take it
    }
    // Released before the handle closes (declared after it).
}

void TAssembleDeploy::VerifyClientsOnline() {
    const HWND service = links_.ServiceWindow ? links_.ServiceWindow() : nullptr;
    if (!service)
        return;
    // Both events are reset before posting, so an earlier signal is not taken as this reply.
    if (links_.ReplyEvent)
        ResetEvent(links_.ReplyEvent);
    if (links_.ReplyTimeoutEvent)
        ResetEvent(links_.ReplyTimeoutEvent);
    PostMessageA(service, ZVM_ENUMCONNECTIONS, 0, 0);
    // Without a reply, Chosen stays as it was.
    if (WaitForListReply() != 1)
        return;
    Connections = links_.Reply ? ReadBlockLines(links_.Reply, links_.BlockSize) : TStrings{};
    ApplyConnections(Connections, PushWindow.GetServerName(), Chosen);
}

int TAssembleDeploy::WaitForAuthorization() {
    return WaitForReply(links_.NetworkWaitEvent, links_.TimerEvent);
}

int TAssembleDeploy::WaitForListReply() {
    return WaitForReply(links_.ReplyEvent, links_.ReplyTimeoutEvent);
}

int TAssembleDeploy::WaitForReply(HANDLE replyEvent, HANDLE timeoutEvent) {
    // Returns 1 when the reply event is signalled and 2 otherwise; with no reply event, 2 at once.
    if (!replyEvent)
        return 2;
    auto& app = forms::Application();
    // The reply is handle 0, so when several objects are signalled the reply wins.
    std::vector<HANDLE> handles{replyEvent};
    if (timeoutEvent)
        handles.push_back(timeoutEvent);
    if (abortEvent_)
        handles.push_back(abortEvent_.get());
    const ULONGLONG deadline = GetTickCount64() + links_.ReplyTimeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        // At the deadline the time-out event is signalled here, and a zero-length wait then
        // reports it unless the reply came too.
        if (now >= deadline) {
            // The time-out's tick: it sets the time-out event, and the wait sees it.
            if (!timeoutEvent)
                return WaitForSingleObject(replyEvent, 0) == WAIT_OBJECT_0 ? 1 : 2;
            SetEvent(timeoutEvent);
        }
        // Waits in slices of at most 10 s: with 15000 ms left, one slice of 10000 and then one of
        // 5000.
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(10000, now >= deadline ? 0 : deadline - now));
        DWORD result;
        if (app.IsMainThread()) {
            result = app.WaitFor(handles, slice, true);
            // A slice that times out after the application has terminated gives up.
            if (result == WAIT_TIMEOUT && app.Terminated())
                return 2;
        } else {
            result = MsgWaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, slice,
                                               QS_ALLINPUT);
            // Index count means messages arrived; they are dispatched, and the wait resumes with
            // the remaining time.
            if (result == WAIT_OBJECT_0 + handles.size()) {
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
                continue;
            }
        }
        if (result == WAIT_OBJECT_0)
            return 1;
        // Any later index is the time-out or abort event.
        if ((result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size()) || result == WAIT_FAILED)
            return 2; // the time-out, or an abort
    }
}

bool TAssembleDeploy::CreatePackage(const ZVTask& task, std::string& path) {
    (void)task; // looked up again on the main thread: the list may have been reloaded meanwhile
    // TempFolder overrides the program folder's "temp\" subfolder.
    std::string folder = TempFolder;
    if (folder.empty()) {
        folder = links_.ProgramFolder.empty() ? GetProgramFolder() : links_.ProgramFolder;
        if (!folder.empty() && folder.back() != '\\')
            folder += '\\';
        folder += "temp\\";
    }
    char name[MAX_PATH] = {};
    // GetTempFileNameA with unique 0 creates an empty file with a unique "zvt" name.
    if (ForceFolder(folder) && GetTempFileNameA(folder.c_str(), "zvt", 0, name) != 0) {
        path = name;
    } else {
        char temp[MAX_PATH] = {};
        const DWORD n = GetTempPathA(MAX_PATH, temp);
        // If the system temp path does not fit, the name is relative to the current folder.
        path = std::string(temp, n > 0 && n < MAX_PATH ? n : 0) + "temptask.zvt";
    }
    bool written = false;
    // The task is looked up by name again on the main thread; if it is gone, nothing is written.
    forms::Application().Synchronize([&] {
        ZVTaskList* list = PushWindow.DeployTaskList();
        const int index = list ? list->IndexOfTask(taskName_) : -1;
        const ZVTask* current = index >= 0 ? list->GetTask(index) : nullptr;
        MainThreadPrompt prompt(links_.MainForm);
        written = current && list->ExportTask(path, *current, &prompt);
    });
    return written;
}

void TAssembleDeploy::OpenStatusWindow() {
    // Each task's window starts with no rows; StatusIndex then refers to the new window.
    rows_.clear();
    forms::Application().Synchronize([&] {
        StatusIndex = PushWindow.OpenStatusWindow(StatusCaption(taskName_, NowText()));
    });
    ShowRows(StatusStepKind::Opened);
}

void TAssembleDeploy::ShowRows(StatusStepKind kind, const std::string& errorText) {
    if (aborted_)
        return;
    forms::Application().Synchronize([&] {
        // The rows build on the previous ones and are kept even when the window has closed; only
        // open windows are written.
        rows_ = StatusRowsAfter(kind, rows_, NowText(), errorText, TargetNames);
        if (PushWindow.StatusWindowOpen(StatusIndex))
            PushWindow.SetStatusRows(StatusIndex, rows_);
    });
}

} // namespace zv

#pragma once
// The deployment package assembler: one thread per click on the push-tasks window's deploy
// button. It works out the machines to serve (the chosen clients and the members of the chosen
// groups), keeps those the local task service reports as connected, and then, task by task, has
// the enterprise server authorise the deployment, packs the task with its attached files and
// hands the package to the task service, which sends it to the targets. Every request goes
// through the task service: the shared block "ZVEntMapFile", a private message to the service's
// window and a reply event.
//
// The thread reaches the push-tasks window and its status windows only through TDeployHost, so
// the window supplies its selection, its check boxes, its task list and the rows of its status
// windows; every host call runs on the main thread (the assembler synchronises).
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/handles_win32.h"
#include "console/consolehost_win32.h"
#include "console/deployplan.h"

namespace zv {

class ZVTask;
class ZVTaskList;

// What the assembler asks of the push-tasks window. All calls come on the main thread.
class TDeployHost {
public:
    virtual ~TDeployHost() = default;
    // The selected rows of lstClients in list order: image (0/1 client, 2 group) and record.
    virtual std::vector<ChosenRow> SelectedClients() = 0;
    // ZVM_STARTDEPLOY's option bits from the check boxes (doRunImmediately, doKeepCopy,
    // doAskPermission, doOverwrite); the assembler adds doLastTask itself.
    virtual uint16_t DeployOptions() = 0;
    // The task list the tasks to deploy are looked up in (TfrmPushTasks::TaskList); may be null.
    virtual ZVTaskList* DeployTaskList() = 0;
    // TfrmPushTasks::GetGroupMembers: groups holds one group number per line; on return it holds
    // the member names, and memberIds has their identifiers appended in the same order.
    virtual void GetGroupMembers(std::vector<std::string>& groups, std::vector<std::string>& memberIds) = 0;
    // TfrmPushTasks::GetServerName: the enterprise server of the log-on settings.
    virtual std::string GetServerName() = 0;

    // Status windows. OpenStatusWindow creates a TfrmPushStatus owned by the main form with this
    // caption, appends it to the list of status windows, tells it that list and its index, places
    // it 30 pixels right of and below the main form's top-left corner unless it placed itself,
    // and shows it; the answer is its index in the list (StatusIndex).
    virtual int32_t OpenStatusWindow(const std::string& caption) = 0;
    // False once the window at that index was closed (its entry in the list is null).
    virtual bool StatusWindowOpen(int32_t index) = 0;
    // Replaces every row of an open status window (the assembler is the only writer of the rows
    // until the hand-off, so it keeps them and gives them whole at every step).
    virtual void SetStatusRows(int32_t index, const std::vector<StatusRow>& rows) = 0;
};

// Where the assembler meets the task service and the main window. FromHost takes them from the
// console's host: the main window's views, events and task selection and the service's window.
struct DeployLinksToService {
    std::function<HWND()> ServiceWindow;    // class "TfrmMain", caption "Zentrova Task Service"
    char* Request = nullptr;                // ConsoleHost::EntMapView (the block, written)
    const char* Reply = nullptr;            // ConsoleHost::EntMapView2 (the block, read)
    size_t BlockSize = 8000;
    HANDLE NetworkWaitEvent = nullptr;      // set on ZVM_AUTHORIZEDEPLOYREPLY
    HANDLE TimerEvent = nullptr;            // the authorisation wait's time-out
    HANDLE ReplyEvent = nullptr;            // set on ZVM_ENUMCONNECTIONSREPLY
    HANDLE ReplyTimeoutEvent = nullptr;     // the connection list wait's time-out
    // Captions of the selected rows of the main window's task list view, in list order.
    std::function<std::vector<std::string>()> SelectedTasks;
    HWND MainForm = nullptr;                // owner of the message boxes
    std::string ProgramFolder;              // ends with "\"; its "temp\" holds the packages
    uint32_t ReplyTimeoutMs = 15000;        // how long a reply may take
    uint32_t HandOffTimeoutMs = 180000;     // the hand-off mutex and event waits
    // Message boxes (text, caption); the default shows an information box.
    std::function<void(const std::string&, const std::string&)> ShowMessage;

    // The links of the main window the console's host describes.
    static DeployLinksToService FromHost(const ConsoleHost& host);
};

class TAssembleDeploy {
public:
    // Created suspended: Start runs the thread (the push-tasks window's Resume).
    TAssembleDeploy(TDeployHost& host, DeployLinksToService links);
    ~TAssembleDeploy();
    TAssembleDeploy(const TAssembleDeploy&) = delete;
    TAssembleDeploy& operator=(const TAssembleDeploy&) = delete;

    // Runs Execute on a thread of its own; WaitFor waits for it to end.
    void Start();
    void WaitFor();
    // The push-tasks window's way: a thread that owns the assembler and frees it when it ends.
    static void Launch(TDeployHost& host, DeployLinksToService links);
    // Whether Execute has returned.
    bool Finished() const { return finished_; }
    // Ends the deployment at its next step: every wait ends at once, no further task is
    // authorised or handed off, no further row is written.
    void Abort();
    bool Aborted() const { return aborted_; }
    // Aborts every deployment still running and waits (serving their main-thread steps) until
    // they have ended: call it before the main window and the push-tasks window go away, since
    // the threads use their block, events and rows. Answers whether all ended within timeoutMs.
    static bool AbortAll(uint32_t timeoutMs = 30000);

    void Execute();
    void RunDeploy();
    void VerifyClientsOnline();
    int WaitForAuthorization();
    int WaitForListReply();
    bool CreatePackage(const ZVTask& task, std::string& path);
    void OpenStatusWindow();

    // The members as the deployment goes (read them after WaitFor in tests).
    const ZVTask* Task = nullptr;
    int32_t StatusIndex = -1;
    int32_t TaskIndex = 0;
    std::vector<std::string> TargetNames;
    std::vector<std::string> Reply;
    std::vector<std::string> ChosenIds;
    std::vector<std::string> GroupMembers;
    std::vector<std::string> MemberIds;
    ChosenMachines Chosen;
    std::string TempFolder;
    std::string PackagePath;
    std::vector<std::string> Connections;
    TDeployHost& PushWindow;

private:
    int WaitForReply(HANDLE replyEvent, HANDLE timeoutEvent);
    // A status step on the main thread; nothing once the window was closed.
    void ShowRows(StatusStepKind kind, const std::string& errorText = {});
    void HandOff(const std::string& record, uint16_t options);
    void Message(const std::string& text, const std::string& caption);

    DeployLinksToService links_;
    std::vector<StatusRow> rows_; // the current status window's rows
    std::string taskName_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> aborted_{false};
    UniqueHandle abortEvent_; // manual-reset, set by Abort
};

} // namespace zv

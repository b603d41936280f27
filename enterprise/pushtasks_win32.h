#pragma once
// The service's handling of a task pushed to it. A notice waits in a queue, without holding the
// main thread, until the package its sender delivered to the transfer port has arrived (or its own
// limit has passed); then the notices are handled one at a time: the package is checked, its task
// imported, asked about unless pushed tasks are accepted without asking, kept and/or run, and every
// outcome is reported to the pusher. Each trust decision stands on its own (see the steps of
// Handle). The work on files (reading and unpacking the package, resolving and staging its files,
// writing them once accepted) runs on a worker thread while the main thread answers its messages;
// what that work has to say is said on the main thread when it is done, and the next notice waits
// for the end of the one before. Reports about this machine's own pushes are relayed to Settings
// as deployment messages.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "enterprise/entmessages.h"
#include "enterprise/logthrottle.h"
#include "enterprise/noticequeue.h"
#include "enterprise/pushtasks.h"
#include "enterprise/receivedfiles.h"
#include "forms/form_win32.h"

namespace zv {

class TZVLogger;
class TReceivedFiles;
class TStagingFolder;
class ZVEntClient;
class ZVTask;
class ZVTaskList;

// Registry values (under the service's key): 1 accepts pushed tasks without asking the user; the
// seconds a notice waits for its package while one from its sender is still arriving.
inline constexpr const char* AutoAcceptPushedTasksValue = "AutoAcceptPushedTasks";
inline constexpr const char* PushedFileWaitSecondsValue = "PushedFileWaitSeconds";
bool ReadAutoAcceptPushedTasks();
std::chrono::milliseconds ReadPushedFileWait();

struct PushTaskLinks {
    std::function<ZVEntClient*()> Client;    // client 0 while it can be used, else null
    std::function<TZVLogger*()> Logger;      // may give null
    std::function<ZVTaskList*()> TaskList;   // the service's list (its file name is used)
    std::function<TReceivedFiles*()> Files;  // the transfer port's received files
    std::function<void(std::unique_ptr<ZVTask>)> Run; // runs a task that belongs to no list
    std::function<bool()> AutoAccept = ReadAutoAcceptPushedTasks;
    // Asks the user; true to accept, else reason holds why ("no reason" when none was given).
    // With explicitYes only the question's OK accepts.
    std::function<bool(const std::string& details, std::string& reason, bool explicitYes)> Ask;
    // The enterprise server's own addresses: a pusher on the server's machine sends from them.
    // Looked up off the main thread: nothing while the lookup runs.
    std::function<std::optional<std::vector<std::string>>()> ServerAddresses;
    std::function<HWND()> OwnWindow;         // receives ZVM_UPDATE after a task was kept
    std::function<HWND()> SettingsWindow;
    std::chrono::milliseconds FileWaitLimit = push::DefaultFileWaitLimit;
    // How long a notice waits for the server to say from which address its sender is connected.
    std::chrono::milliseconds ListWaitLimit{10'000};
};

// The reports of pushed tasks' runs go through this. A run goes on, on a thread of its own, after
// its push was handled, and may outlive the client it reports through: the service frees that
// (and unloads its library) when it ends. Once detached, nothing more is sent.
class TPushRunReports {
public:
    void Attach(ZVEntClient* client);
    void Detach() { Attach(nullptr); }
    void Send(const std::string& pusher, const EntLines& lines);

private:
    std::mutex lock_; // held while a report is sent: a detach waits for it
    ZVEntClient* client_ = nullptr;
};

class TPushTaskReceiver {
public:
    explicit TPushTaskReceiver(PushTaskLinks links);
    ~TPushTaskReceiver();
    TPushTaskReceiver(const TPushTaskReceiver&) = delete;
    TPushTaskReceiver& operator=(const TPushTaskReceiver&) = delete;

    // A "PUSHTASK" notice, with the sender the server's relay header names (none when it names
    // nobody). It joins the queue; the receiver's timer does the rest.
    void PushTaskResponse(const EntLines& lines, const std::optional<std::string>& relaySender = std::nullopt);
    // A "PUSHTASKSTATUS" report about one of this machine's pushes.
    void PushTaskStatusResponse(const EntLines& lines);

    // Reports to the pusher.
    void InformDeployer(const std::string& taskName, const PushTaskParams& params, const std::string& tag,
                        int32_t status);

    // Looks at the waiting notices and handles those that are ready, one at a time.
    void Pump();
    // Before the client goes: the runs of pushed tasks still going send no more reports.
    void DetachRuns() { runReports_->Detach(); }
    size_t Waiting() const { return queue_.Waiting(); }

    // A package was dropped before any notice claimed it (from any thread). Answers the alias of
    // the pusher whose waiting notice awaited that package (by its fingerprint, or by its address
    // when the notice names none), or nothing. Remembered a while either way: a notice that comes
    // later learns why its package did not come.
    std::optional<std::string> PackageDropped(const ReceivedFile& file, const std::string& why);

private:
    // A package claimed for a notice: the notice's own until it is handled, deleted with it.
    struct ClaimedPackage {
        ReceivedFile File;
        explicit ClaimedPackage(ReceivedFile file) : File(std::move(file)) {}
        ~ClaimedPackage();
        ClaimedPackage(const ClaimedPackage&) = delete;
        ClaimedPackage& operator=(const ClaimedPackage&) = delete;
    };
    struct Notice {
        uint64_t Id = 0;
        EntLines Lines;
        PushTaskParams Params;
        std::optional<std::string> Fingerprint;
        std::shared_ptr<EntLines> ConnectionList; // the server's answer comes into it
        bool ListAsked = false;
        bool AddressesKnown = false;
        std::optional<std::string> Peer;
        std::vector<std::string> Addresses;
        std::unique_ptr<ClaimedPackage> Package;
        std::optional<ReceivedFile> Failed; // a receive from the sender that failed
        // Why no package could be tied to the notice, when the reason is not that none came.
        std::string Untied;
    };
    struct Unpacked;
    // What a step on the worker thread has to say (its log lines, the status that refuses the
    // push), kept in order and said on the main thread, whose are the client and the log.
    class Sayings {
    public:
        void Log(std::string text, int level = 0);
        void Fail(const PushTaskParams& params, std::string taskName, std::string why, int32_t status = psImportFailed);
        void RefuseFile(const PushTaskParams& params, std::string taskName, std::string shown, std::string why);
        void Then(std::function<void(TPushTaskReceiver&)> said) { items_.push_back(std::move(said)); }
        // Says them all, in the order they came, and forgets them.
        void SayTo(TPushTaskReceiver& receiver);

    private:
        std::vector<std::function<void(TPushTaskReceiver&)>> items_;
    };
    // The notice being handled, from its package to its last status.
    struct Job;

    // Whether a waiting notice can be handled: its sender's addresses are known and its package
    // has come, or nothing more will come within its limit.
    bool Ready(Notice& notice, std::chrono::milliseconds waited);
    void Handle(Notice& notice);
    void HandleNotice(Notice& notice);
    // Runs the handling step; a failure that no step reported is reported to the pusher.
    void Guarded(const Notice& notice, const std::function<void()>& step);
    // The steps of the handling; each answers false when it has refused the push (and reported it).
    // Those that take a Job run on the worker thread and say what they have to say through it.
    bool CheckTransfer(const Notice& notice);
    bool Unpack(Job& job);
    std::optional<std::string> ReadPackage(Job& job);
    bool CheckAnnouncedTask(Job& job);
    bool ResolveTargets(Job& job);
    // After the package was unpacked: asks the user when that is the way, then starts the writing;
    // false when the handling ended here.
    bool Decide(Job& job);
    bool WriteFiles(Job& job);
    // After the files were written: keeps the task and/or runs it, and says how it went.
    void Finish(Job& job);
    // Starts the step on the worker thread; Pump resumes the job on the main thread once it ended.
    void StartWork(bool (TPushTaskReceiver::*step)(Job&));
    void Resume();
    // Reports a push that failed here with a tag that says why.
    void Fail(const PushTaskParams& params, const std::string& taskName, const std::string& why,
              int32_t status = psImportFailed);
    // Logs a refused file and refuses the push with a tag that names the file and why.
    void RefuseFile(const PushTaskParams& params, const std::string& taskName, const std::string& shown,
                    const std::string& why);
    bool Stage(Job& job);
    bool AskUser(const Notice& notice, const std::string& name, const std::string& details, bool explicitYes);
    bool WriteAcceptedFiles(Job& job);
    // The status of the keep, with the tag that says why when it failed.
    int32_t KeepCopy(const PushTaskParams& params, const ZVTask& task, std::string& tag);
    void RunOrReport(const PushTaskParams& params, std::unique_ptr<ZVTask> task);
    void Log(const std::string& text, int level = 0);
    // A line of a kind that another client can make come by the thousand.
    void LogThrottled(const std::string& kind, const std::string& text, int level);

    // What the waiting notices await, told to the threads that drop packages.
    void Await(const Notice& notice);
    void StopAwaiting(uint64_t id);
    // The drop of the package this notice awaited, when one was dropped lately.
    std::optional<std::string> DropOf(const Notice& notice);
    // A notice that leaves without being handled still ends in a status to its pusher; flood: one
    // of many that a flood of notices pushed out, logged through the throttle.
    void RefuseNotice(const Notice& notice, const std::string& why, bool flood = false);

    struct Awaited {
        std::string From;
        std::vector<std::string> Addresses;
        std::optional<std::string> Fingerprint;
    };
    struct Dropped {
        std::string Peer;
        std::string Sha256;
        std::string Why;
    };
    static constexpr size_t MostDropsRemembered = 64;
    std::mutex awaitLock_;
    std::map<uint64_t, Awaited> awaited_; // guarded by awaitLock_
    std::deque<Dropped> drops_;           // guarded by awaitLock_, the latest last

    PushTaskLinks links_;
    TLogThrottle log_;
    uint64_t lastNoticeId_ = 0;
    // The connection list asked for last, and the last notice that had come when it was asked: the
    // server's answer lists the senders of that notice and of every one before it, which wait for
    // it together rather than each asking again.
    std::shared_ptr<EntLines> sharedList_;
    uint64_t sharedListCovers_ = 0;
    push::TNoticeQueue<Notice> queue_;
    std::shared_ptr<TPushRunReports> runReports_ = std::make_shared<TPushRunReports>();
    // The notice being handled, out of the queue; the next is not taken before it ended.
    std::unique_ptr<Job> job_;
    std::thread worker_;                // runs a step of job_, joined by Resume or at the end
    std::atomic<bool> workDone_{false}; // the worker's step has ended
    forms::TTimer timer_;
};

// The question with its details and, on refusal, the reason dialog. With explicitYes (a package
// that cannot be tied to its notice) the question warns of it first, Cancel is its default, and
// only the OK button accepts; any other way out of the question refuses.
bool AskAcceptPushedTask(HWND owner, const std::string& details, std::string& reason, bool explicitYes = false);

} // namespace zv

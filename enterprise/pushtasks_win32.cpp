#include "enterprise/pushtasks_win32.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "base/atomtext_win32.h"
#include "base/fileio.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "base/textconv.h"
#include "base/win32error_win32.h"
#include "enterprise/entclient_win32.h"
#include "enterprise/pushstaging_win32.h"
#include "enterprise/receivedfiles.h"
#include "enterprise/receiveleftovers_win32.h"
#include "forms/application_win32.h"
#include "guardedwrite/guardedwriter_win32.h"
#include "guardedwrite/protectedplaces_win32.h"
#include "service/servicedialogs_win32.h"
#include "taskmodel/constants.h"
#include "taskmodel/folders.h"
#include "taskmodel/logger.h"
#include "taskmodel/password.h"
#include "taskmodel/task.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/taskpackage.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

// How often the waiting notices are looked at.
constexpr UINT QueueTickMs = 100;
// How long one pass handles ready notices before the main thread sees to its other messages.
constexpr ULONGLONG HandleBudgetMs = 50;

// Posts text (as an atom) and state to Settings for one target.
void PostDeployReport(HWND settings, const push::PushProgressReport& report) {
    if (!settings)
        return;
    UniqueGlobalAtom atom = AddExactAtom(report.Text);
    if (atom && PostMessageA(settings, ZVM_DEPLOYSTATUSTEXT, static_cast<WPARAM>(atom.get()),
                             static_cast<LPARAM>(report.TargetId)))
        (void)atom.release();
    PostMessageA(settings, ZVM_DEPLOYSTATE, static_cast<WPARAM>(report.State), static_cast<LPARAM>(report.TargetId));
}

} // namespace

// A package read and checked: its task (password decoded) and one attachment per deployable.
struct TPushTaskReceiver::Unpacked {
    int Code = icImported;
    int Version = -1;
    std::unique_ptr<ZVTask> Task;
    std::vector<PackageAttachment> Attachments;

    explicit Unpacked(const std::string& bytes) {
        const PackageParse parse = ParsePackageText(bytes);
        Code = parse.Code;
        Version = parse.Version;
        if (parse.Code != icImported)
            return;
        auto task = std::make_unique<ZVTask>();
        if (!task->FromText(parse.Package.TaskText, parse.Version, false).ok() ||
            !ParsePackageAttachments(bytes, parse.AttachmentsAt, task->Deployables.size(), Attachments)) {
            Code = icInvalidFormat;
            return;
        }
        // Older packages hold the password as it is; decoding passes such text through.
        task->Password = DecodePassword(task->Password);
        Task = std::move(task);
    }
};

// The notice being handled and what its steps found. While a step runs on the worker thread only
// that thread touches it; the main thread takes it back after joining the worker.
struct TPushTaskReceiver::Job {
    Notice Note;
    std::string ListFile;             // the service's task list: with the program folder, the places never written
    bool Written = false;             // the files were written: what is left is the keep and the run
    bool WentOn = false;              // the worker's step answered that the handling goes on
    std::optional<std::string> Crash; // the worker's step ended with an exception (its text)
    Sayings Said;
    std::unique_ptr<Unpacked> Package;
    std::string Name;
    std::vector<std::string> Targets;
    std::unique_ptr<TStagingFolder> Staging;
    std::unique_ptr<ZVTask> Task;
};

void TPushTaskReceiver::Sayings::Log(std::string text, int level) {
    Then([text = std::move(text), level](TPushTaskReceiver& r) { r.Log(text, level); });
}

void TPushTaskReceiver::Sayings::Fail(const PushTaskParams& params, std::string taskName, std::string why,
                                      int32_t status) {
    Then([params, taskName = std::move(taskName), why = std::move(why), status](TPushTaskReceiver& r) {
        r.Fail(params, taskName, why, status);
    });
}

void TPushTaskReceiver::Sayings::RefuseFile(const PushTaskParams& params, std::string taskName, std::string shown,
                                            std::string why) {
    Then([params, taskName = std::move(taskName), shown = std::move(shown),
          why = std::move(why)](TPushTaskReceiver& r) { r.RefuseFile(params, taskName, shown, why); });
}

void TPushTaskReceiver::Sayings::SayTo(TPushTaskReceiver& receiver) {
    std::vector<std::function<void(TPushTaskReceiver&)>> items;
    items.swap(items_);
    for (const auto& said : items)
        said(receiver);
}

bool ReadAutoAcceptPushedTasks() {
    TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
    if (!reg.OpenKeyReadOnly(regpath::Product))
        return false;
    const auto v = reg.ReadInteger(AutoAcceptPushedTasksValue);
    return v && *v != 0;
}

std::chrono::milliseconds ReadPushedFileWait() {
    TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
    if (!reg.OpenKeyReadOnly(regpath::Product))
        return push::DefaultFileWaitLimit;
    const auto v = reg.ReadInteger(PushedFileWaitSecondsValue);
    return v && *v > 0 ? std::chrono::milliseconds(static_cast<int64_t>(*v) * 1000) : push::DefaultFileWaitLimit;
}

bool AskAcceptPushedTask(HWND owner, const std::string& details, std::string& reason, bool explicitYes) {
    TfrmDetailsMessage question(owner, push::AskCaption, push::AskMessage(explicitYes), details, explicitYes);
    const int answer = question.ShowModal();
    if (explicitYes ? answer == forms::mrOk : answer != forms::mrCancel)
        return true;
    TfrmReason why(owner);
    reason = push::NoReason;
    if (why.ShowModal() == forms::mrOk) {
        reason = why.cboReason.Text();
        std::transform(reason.begin(), reason.end(), reason.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return false;
}

void TPushRunReports::Attach(ZVEntClient* client) {
    std::lock_guard<std::mutex> guard(lock_);
    client_ = client;
}

void TPushRunReports::Send(const std::string& pusher, const EntLines& lines) {
    std::lock_guard<std::mutex> guard(lock_);
    if (client_)
        client_->SendPushTaskStatus(pusher, lines);
}

TPushTaskReceiver::ClaimedPackage::~ClaimedPackage() {
    if (!File.Path.empty())
        DeleteReceiveFile(File.Path);
}

TPushTaskReceiver::TPushTaskReceiver(PushTaskLinks links)
    : links_(std::move(links)),
      queue_([this](Notice& notice, std::chrono::milliseconds waited) { return Ready(notice, waited); },
             [this](Notice& notice) { Handle(notice); }, {},
             [](const Notice& notice) { return UpperCase(notice.Params.From); }),
      timer_(QueueTickMs) {
    timer_.OnTimer = [this] { Pump(); };
}

TPushTaskReceiver::~TPushTaskReceiver() {
    timer_.SetEnabled(false);
    // A step still on the worker thread ends first: it works on the job. What it had to say goes
    // unsaid, as the service ends.
    if (worker_.joinable())
        worker_.join();
}

void TPushTaskReceiver::Log(const std::string& text, int level) {
    if (TZVLogger* logger = links_.Logger ? links_.Logger() : nullptr)
        logger->LogEvent(text, level);
}

void TPushTaskReceiver::LogThrottled(const std::string& kind, const std::string& text, int level) {
    const auto now = std::chrono::milliseconds(GetTickCount64());
    for (const std::string& line : log_.Note(kind, text, now))
        Log(line, level);
    // The count of the lines left out is written from the timer once their period is over.
    if (log_.Holding())
        timer_.SetEnabled(true);
}

void TPushTaskReceiver::InformDeployer(const std::string& taskName, const PushTaskParams& params,
                                       const std::string& tag, int32_t status) {
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    const bool sent =
        client && client->SendPushTaskStatus(params.From, push::BuildPushStatusReport(params, taskName, tag, status));
    Log("Pushed task " + taskName + " from " + params.From + ": status " + std::to_string(status) +
        (sent ? " reported." : " could not be reported.") + (tag.empty() || tag == "0" ? "" : " " + tag));
}

void TPushTaskReceiver::PushTaskResponse(const EntLines& lines, const std::optional<std::string>& relaySender) {
    const auto params = push::DecodePushTaskParams(lines);
    if (!params) {
        Log("Dropped a pushed task notice whose options could not be read.", llNotice);
        return;
    }
    // Who pushed decides whom the question names and whom the statuses go to: only the client
    // that sent the notice may be that.
    if (const std::string why = push::NoticeSenderRefusal(params->From, relaySender); !why.empty()) {
        LogThrottled("refused", "Refused a pushed task notice from " + relaySender.value_or("") + ": " + why + ".",
                     llWarning);
        return;
    }
    Notice notice;
    notice.Id = ++lastNoticeId_;
    notice.Lines = lines;
    notice.Params = *params;
    notice.Fingerprint = push::NoticeFingerprint(lines);
    notice.ConnectionList = std::make_shared<EntLines>();
    const uint64_t id = notice.Id;
    // Whether its sender already has its share waiting: a flood of one sender's notices is only
    // logged, while any other notice that has to go hears why.
    const bool senderFull = queue_.WaitingOf(UpperCase(notice.Params.From)) >= queue_.MostPerSender();
    // A client that floods this service with notices fills only its own share of the queue.
    const auto gone = queue_.Add(std::move(notice));
    if (gone) {
        const std::string why = "too many pushed task notices wait, of that sender or of all";
        LogThrottled("dropped", "Dropped the pushed task notice of " + gone->Params.From + ": " + why + ".", llWarning);
        StopAwaiting(gone->Id);
        if (gone->Id != id || !senderFull)
            RefuseNotice(*gone, why, true);
    }
    if (!gone || gone->Id != id)
        Log("Waiting for deployed task temporary file to finish downloading...");
    timer_.SetEnabled(true);
}

void TPushTaskReceiver::RefuseNotice(const Notice& notice, const std::string& why, bool flood) {
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    if (!client)
        return; // nobody to report to
    const std::string name = push::AnnouncedTaskName(notice.Lines);
    const std::string tag = push::FailureTag(client->Alias, name, why);
    if (!flood)
        return InformDeployer(name, notice.Params, tag, psImportFailed);
    // Many senders' notices can be pushed out at once: their statuses go, their lines are summed up.
    const bool sent = client->SendPushTaskStatus(notice.Params.From,
                                                 push::BuildPushStatusReport(notice.Params, name, tag, psImportFailed));
    LogThrottled("refused notice",
                 "Pushed task " + name + " from " + notice.Params.From + ": status " + std::to_string(psImportFailed) +
                     (sent ? " reported. " : " could not be reported. ") + tag,
                 llWarning);
}

void TPushTaskReceiver::Await(const Notice& notice) {
    std::lock_guard<std::mutex> guard(awaitLock_);
    awaited_[notice.Id] = {notice.Params.From, notice.Addresses, notice.Fingerprint};
}

void TPushTaskReceiver::StopAwaiting(uint64_t id) {
    std::lock_guard<std::mutex> guard(awaitLock_);
    awaited_.erase(id);
}

std::optional<std::string> TPushTaskReceiver::PackageDropped(const ReceivedFile& file, const std::string& why) {
    std::lock_guard<std::mutex> guard(awaitLock_);
    drops_.push_back({file.PeerAddress, file.Sha256, why});
    if (drops_.size() > MostDropsRemembered)
        drops_.pop_front();
    for (const auto& [id, awaited] : awaited_) {
        const bool match = awaited.Fingerprint ? *awaited.Fingerprint == file.Sha256
                                               : std::find(awaited.Addresses.begin(), awaited.Addresses.end(),
                                                           file.PeerAddress) != awaited.Addresses.end();
        if (match)
            return awaited.From;
    }
    return std::nullopt;
}

std::optional<std::string> TPushTaskReceiver::DropOf(const Notice& notice) {
    std::lock_guard<std::mutex> guard(awaitLock_);
    for (auto it = drops_.rbegin(); it != drops_.rend(); ++it) {
        const bool match = notice.Fingerprint
                               ? *notice.Fingerprint == it->Sha256
                               : std::find(notice.Addresses.begin(), notice.Addresses.end(), it->Peer) !=
                                     notice.Addresses.end();
        if (!match)
            continue;
        std::string why = it->Why;
        drops_.erase(std::next(it).base());
        return why;
    }
    return std::nullopt;
}

void TPushTaskReceiver::Pump() {
    // A notice is never handled inside a wait for the server's answer (a request of Settings): its
    // handling would hold that wait, and its own questions and writes wait their turn. The ready
    // ones are handled one at a time, for a short budget a pass: the main thread answers between.
    // The notice whose files are worked on by the worker thread goes on once that step ended; the
    // next one waits for its end.
    const ULONGLONG until = GetTickCount64() + HandleBudgetMs;
    const auto mayHandle = [until] {
        return !forms::Application().Waiting(ServerReplyWait) && GetTickCount64() < until;
    };
    if (job_ && worker_.joinable() && workDone_ && mayHandle())
        Resume();
    queue_.Pump([this, &mayHandle] { return !job_ && mayHandle(); });
    for (const std::string& line : log_.Flush(std::chrono::milliseconds(GetTickCount64())))
        Log(line, llWarning);
    if (queue_.Waiting() == 0 && !queue_.Handling() && !job_ && !log_.Holding())
        timer_.SetEnabled(false);
}

bool TPushTaskReceiver::Ready(Notice& notice, std::chrono::milliseconds waited) {
    TReceivedFiles* files = links_.Files ? links_.Files() : nullptr;
    if (!files)
        return true;
    // The very bytes the notice names are its sender's package however they came, and however
    // long before the notice: taken at once, without waiting for the server's list.
    if (notice.Fingerprint)
        if (auto received = files->ClaimFingerprint(*notice.Fingerprint)) {
            notice.Package = std::make_unique<ClaimedPackage>(std::move(*received));
            StopAwaiting(notice.Id);
            return true;
        }
    // Otherwise only a package that the notice's own sender delivered is taken: from the address at
    // which the server lists the sender.
    if (!notice.AddressesKnown) {
        if (!notice.ListAsked) {
            notice.ListAsked = true;
            // A list asked for after the notice came (answered or not) names its sender as well.
            if (sharedList_ && notice.Id <= sharedListCovers_) {
                notice.ConnectionList = sharedList_;
            } else {
                ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
                if (!client || !client->RequestConnectionList(notice.ConnectionList)) {
                    notice.Untied = "this service could not ask the server from which address you are connected";
                    return true;
                }
                sharedList_ = notice.ConnectionList;
                sharedListCovers_ = lastNoticeId_;
            }
        }
        if (notice.ConnectionList->empty()) {
            if (waited < links_.ListWaitLimit)
                return false;
            notice.Untied = "the server did not say within " + std::to_string(links_.ListWaitLimit.count() / 1000) +
                            " s from which address you are connected, and no package with the bytes your notice "
                            "names came";
            return true;
        }
        notice.Peer = push::PeerAddressOf(*notice.ConnectionList, notice.Params.From);
        if (!notice.Peer) {
            notice.AddressesKnown = true;
            notice.Untied = "the server lists no connection of yours, and no package with the bytes your notice names "
                            "came";
            return true;
        }
        // A pusher listed on loopback sends from the server's own addresses, whose lookup runs off
        // this thread: the notice waits for it like for the list.
        std::optional<std::vector<std::string>> server;
        if (push::IsLoopbackAddress(*notice.Peer) && links_.ServerAddresses) {
            server = links_.ServerAddresses();
            if (!server && waited < links_.ListWaitLimit)
                return false;
        }
        notice.AddressesKnown = true;
        notice.Addresses = push::PairingAddresses(*notice.Peer, server.value_or(std::vector<std::string>{}));
        Await(notice);
    }
    if (auto received = files->Claim(notice.Addresses, notice.Fingerprint)) {
        notice.Package = std::make_unique<ClaimedPackage>(std::move(*received));
        StopAwaiting(notice.Id);
        return true;
    }
    if (push::NextFileWait(false, files->Arriving(notice.Addresses), waited, links_.FileWaitLimit) ==
        push::FileWait::Wait)
        return false;
    if (notice.Fingerprint)
        notice.Failed = files->ClaimFailed(notice.Addresses);
    StopAwaiting(notice.Id);
    return true;
}

void TPushTaskReceiver::Handle(Notice& notice) {
    StopAwaiting(notice.Id);
    Guarded(notice, [&] { HandleNotice(notice); });
}

void TPushTaskReceiver::Guarded(const Notice& notice, const std::function<void()>& step) {
    // Whatever ends the handling, the pusher hears a status: a failure that no step reported is
    // reported here.
    try {
        step();
    } catch (const std::exception& e) {
        Log("Pushed task handling failed for the notice of " + notice.Params.From + ": " + e.what(), llError);
        RefuseNotice(notice, std::string("its handling failed: ") + e.what());
    } catch (...) {
        Log("Pushed task handling failed for the notice of " + notice.Params.From + ".", llError);
        RefuseNotice(notice, "its handling failed");
    }
}

void TPushTaskReceiver::StartWork(bool (TPushTaskReceiver::*step)(Job&)) {
    workDone_ = false;
    Job* job = job_.get();
    worker_ = std::thread([this, job, step] {
        try {
            job->WentOn = (this->*step)(*job);
        } catch (const std::exception& e) {
            job->Crash = e.what();
        } catch (...) {
            job->Crash = std::string();
        }
        workDone_ = true;
    });
}

void TPushTaskReceiver::Resume() {
    worker_.join();
    Job& job = *job_;
    job.Said.SayTo(*this);
    bool goesOn = false;
    if (job.Crash) {
        const std::string& what = *job.Crash;
        Log("Pushed task handling failed for the notice of " + job.Note.Params.From +
                (what.empty() ? "." : ": " + what),
            llError);
        RefuseNotice(job.Note, "its handling failed" + (what.empty() ? std::string() : ": " + what));
    } else if (job.WentOn) {
        Guarded(job.Note, [&] {
            if (!job.Written)
                goesOn = Decide(job);
            else
                Finish(job);
        });
    }
    if (!goesOn)
        job_.reset();
}

bool TPushTaskReceiver::CheckTransfer(const Notice& notice) {
    const PushTaskParams& params = notice.Params;
    if (!notice.Package && !notice.Failed) {
        // A package that came and was dropped before its notice could claim it is named by itself
        // with the reason, however many other drops were only counted.
        if (const auto dropped = DropOf(notice)) {
            Log("The package of the pushed task notice of " + params.From +
                    (notice.Peer ? " at " + *notice.Peer : std::string()) +
                    " was dropped before the notice could claim it: " + *dropped + ".",
                llWarning);
            Fail(params, push::AnnouncedTaskName(notice.Lines),
                 "its package was dropped before your notice came (" + *dropped + ")", psFileMissing);
            return false;
        }
        Log("Could not find downloaded STFF from " + params.From +
            (notice.Peer ? " at " + *notice.Peer : std::string()) +
            (notice.Untied.empty() ? std::string() : ": " + notice.Untied));
        Fail(params, push::AnnouncedTaskName(notice.Lines),
             notice.Untied.empty() ? "its package did not come" : notice.Untied, psFileMissing);
        return false;
    }
    const ReceivedFile& received = notice.Package ? notice.Package->File : *notice.Failed;
    if (received.Result != TransferResult::Received) {
        Log("Task Server returned code: " + std::to_string(static_cast<int>(received.Result)));
        Fail(params, push::AnnouncedTaskName(notice.Lines),
             "its package could not be received: " + TransferResultText(received.Result), psTransferFailed);
        return false;
    }
    return true;
}

std::optional<std::string> TPushTaskReceiver::ReadPackage(Job& job) {
    const Notice& notice = job.Note;
    const ReceivedFile& file = notice.Package->File;
    job.Said.Log("Preparing to extract STFF: " + file.Path);
    // The bytes must still be the ones that arrived: the file lay in the temporary folder since.
    std::string why;
    auto bytes = ReadReceivedPackage(file, why);
    if (!bytes) {
        job.Said.Log("Could not use downloaded STFF " + file.Path + ": " + why + ".", llWarning);
        job.Said.Fail(notice.Params, push::AnnouncedTaskName(notice.Lines), "its package could not be used: " + why,
                      psFileMissing);
        return std::nullopt;
    }
    job.Said.Log("Downloaded " + std::to_string(bytes->size()) + " bytes.");
    return bytes;
}

bool TPushTaskReceiver::CheckAnnouncedTask(Job& job) {
    const Notice& notice = job.Note;
    if (notice.Fingerprint)
        return true;
    // A notice of an older pusher names no package: the task must at least be the one the notice
    // carries. Its files cannot be tied to the notice at all; the user decides on them.
    const std::string why = push::AnnouncedTaskRefusal(notice.Lines, *job.Package->Task, job.Package->Version);
    if (why.empty())
        return true;
    job.Said.Log("Could not extract STFF " + notice.Package->File.Path + ": " + why + ".", llWarning);
    job.Said.Fail(notice.Params, push::AnnouncedTaskName(notice.Lines), why);
    return false;
}

void TPushTaskReceiver::Fail(const PushTaskParams& params, const std::string& taskName, const std::string& why,
                              int32_t status) {
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    InformDeployer(taskName, params, push::FailureTag(client ? client->Alias : std::string(), taskName, why), status);
}

void TPushTaskReceiver::RefuseFile(const PushTaskParams& params, const std::string& taskName,
                                   const std::string& shown, const std::string& why) {
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    Log("Refused pushed file " + shown + " of task " + taskName + " from " + params.From + ": " + why + ".", llWarning);
    InformDeployer(taskName, params,
                   (client ? client->Alias : std::string()) + " refused the file " + shown + " of your pushed task '" +
                       taskName + "' because " + why + ".",
                   psImportFailed);
}

bool TPushTaskReceiver::ResolveTargets(Job& job) {
    // Where each attached file would go, as Windows will resolve it; the program's own files are
    // never replaced, however they are named. Everything else is the user's choice, made on these
    // paths.
    const PushTaskParams& params = job.Note.Params;
    const ZVTask& task = *job.Package->Task;
    std::vector<std::string>& targets = job.Targets;
    const TProtectedPlaces own = TProtectedPlaces::Own(job.ListFile);
    const TZVConstants constants;
    for (const auto& d : task.Deployables) {
        std::string why;
        std::optional<std::string> resolved;
        std::string target;
        if (d->RemotePath.empty()) {
            why = "it names no target";
        } else {
            target = ZVTaskList::CompleteTargetPath(constants.ExpandConstants(d->RemotePath), d->LocalPath);
            resolved = ResolveTargetPath(target, why);
            if (resolved)
                why = WriteTargetRefusal(own, *resolved);
        }
        if (!resolved || !why.empty()) {
            job.Said.RefuseFile(params, task.Name,
                                resolved && *resolved != target ? target + " (" + *resolved + ")" : target, why);
            return false;
        }
        targets.push_back(*resolved);
    }
    return true;
}

bool TPushTaskReceiver::Stage(Job& job) {
    // Nothing reaches its target before the task is accepted: the files wait in a private folder.
    Unpacked& package = *job.Package;
    job.Staging = std::make_unique<TStagingFolder>();
    TStagingFolder& staging = *job.Staging;
    bool staged = staging.ok();
    for (size_t j = 0; j < package.Attachments.size() && staged; ++j)
        staged = staging.Add(package.Attachments[j].Bytes);
    package.Attachments.clear();
    if (staged || package.Task->Deployables.empty())
        return true;
    const std::string file = job.Note.Package->File.Path;
    const std::string why = "its files could not be kept until the task is accepted";
    job.Said.Log("Could not extract STFF " + file + ": " + why + ".", llError);
    job.Said.Fail(job.Note.Params, job.Name, why);
    return false;
}

bool TPushTaskReceiver::AskUser(const Notice& notice, const std::string& name, const std::string& details,
                                bool explicitYes) {
    InformDeployer(name, notice.Params, "0", psAsking);
    std::string reason;
    const bool accepted = links_.Ask ? links_.Ask(details, reason, explicitYes) : false;
    if (accepted)
        return true;
    if (reason.empty())
        reason = push::NoReason;
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    InformDeployer(name, notice.Params, push::RefusalTag(client ? client->Alias : std::string(), name, reason),
                   psRefused);
    return false;
}

bool TPushTaskReceiver::WriteAcceptedFiles(Job& job) {
    // The files go to the paths the question showed, each checked again as it is written, in the
    // very folders it is written to: what the disk holds may have changed while the user was asked,
    // and may change while the file is written.
    const Notice& notice = job.Note;
    const std::vector<std::string>& targets = job.Targets;
    const TStagingFolder& staging = *job.Staging;
    ZVTask& task = *job.Task;
    // Taken once: the files of the program folder are listed to know them by their identity.
    const TProtectedPlaces own = TProtectedPlaces::Own(job.ListFile);
    // Every file is looked at before the first is written, so that a target refused now (the disk
    // changed while the user was asked) costs no file of the package.
    for (const std::string& target : targets) {
        if (std::string why = WriteTargetRefusal(own, target); !why.empty()) {
            job.Said.RefuseFile(notice.Params, task.Name, target, why);
            return false;
        }
    }
    std::vector<std::string> written;
    // A file that fails stops the push; the pusher hears which files were written before it.
    const auto failed = [&](size_t j, const std::string& why) {
        job.Said.Log("Could not write pushed file " + targets[j] + ": " + why, llError);
        job.Said.Fail(notice.Params, task.Name,
                      push::PartlyWrittenText(
                          written, targets[j], why,
                          std::vector<std::string>(targets.begin() + static_cast<ptrdiff_t>(j) + 1, targets.end())));
        return false;
    };
    for (size_t j = 0; j < targets.size(); ++j) {
        // Written anew rather than moved, so that the file takes the access list of its folder,
        // not the staging folder's; and only the bytes that were staged.
        const auto bytes = staging.Read(j);
        if (!bytes)
            return failed(j, "its staged copy changed");
        const PushedFileWrite write = WritePushedFile(own, targets[j], *bytes);
        if (!write.Refusal.empty()) {
            if (!written.empty())
                return failed(j, "it was refused: " + write.Refusal);
            job.Said.RefuseFile(notice.Params, task.Name, targets[j], write.Refusal);
            return false;
        }
        if (!write.Failure.empty())
            return failed(j, write.Failure);
        written.push_back(targets[j]);
        task.Deployables[j]->LocalPath = targets[j];
    }
    return true;
}

int32_t TPushTaskReceiver::KeepCopy(const PushTaskParams& params, const ZVTask& task, std::string& tag) {
    int32_t status = psAccepted;
    ZVTaskList* service = links_.TaskList ? links_.TaskList() : nullptr;
    if (!params.KeepCopy || !service)
        return status;
    Log("Writing deployed task to local task file...");
    // A copy that could not be kept is the pusher's to know: the push did not take.
    const auto failed = [&](const std::string& why) {
        Log("Couldn't write deployed task " + task.Name + " to local task file: " + why, llError);
        ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
        tag = (client ? client->Alias : std::string()) + " could not keep your pushed task '" + task.Name +
              "' in its task list: " + why;
        return psImportFailed;
    };
    // A list file found gone or empty gets the service's tasks back first: the copy joins them.
    if (const Status anew = service->WriteAnewIfLost(); !anew)
        return failed(anew.logText());
    ZVTaskList list(service->FileName);
    TaskFileLock lock;
    Status why;
    const int locked = list.LockTaskFile(0, lock, &why);
    if (locked != 0 && locked != 1)
        return failed(why.message().empty() ? std::string("the task file could not be locked.") : why.message());
    const int index = list.IndexOfTask(task.Name);
    status = push::KeepStatus(index >= 0, params.Overwrite);
    if (status == psExists) {
        Log("Couldn't write deployed task " + task.Name + " to local task file because task already exists.", llError);
    } else {
        if (index >= 0)
            list.DeleteTaskAt(index);
        ZVTaskList::CopyTask(task, *list.AddTask(), false);
        if (const Status saved = list.SaveTaskFile(); !saved)
            status = failed(saved.message());
    }
    list.UnlockTaskFile(lock);
    if (HWND own = links_.OwnWindow ? links_.OwnWindow() : nullptr)
        PostMessageA(own, ZVM_UPDATE, 0, 0);
    if (HWND settings = links_.SettingsWindow ? links_.SettingsWindow() : nullptr)
        PostMessageA(settings, ZVM_UPDATE, 0, 0);
    return status;
}

void TPushTaskReceiver::RunOrReport(const PushTaskParams& params, std::unique_ptr<ZVTask> task) {
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    if (!client)
        return;
    if (params.RunImmediately && links_.Run) {
        Log("Launching deployed task...");
        runReports_->Attach(client);
        const std::shared_ptr<TPushRunReports> reports = runReports_;
        const std::string pusher = params.From;
        const int32_t target = params.NotifyDeployParams;
        task->OnStepStatus = [reports, pusher, target](const std::string& text, int, const std::string&, int state) {
            reports->Send(pusher, push::BuildPushProgress(text, target, state));
        };
        task->RunOnce = true;
        task->Pushed = true;
        links_.Run(std::move(task));
    } else {
        client->SendPushTaskStatus(params.From,
                                   push::BuildPushProgress(push::TransferCompleteText, params.NotifyDeployParams,
                                                           prsDone));
    }
}

void TPushTaskReceiver::HandleNotice(Notice& notice) {
    const PushTaskParams& params = notice.Params;
    if (!links_.Client || !links_.Client()) {
        Log("Dropped the pushed task notice of " + params.From + ": this service is not logged on.", llNotice);
        return; // nobody to report to
    }
    if (!CheckTransfer(notice))
        return;
    // The package's files are read, resolved and staged on the worker thread.
    auto job = std::make_unique<Job>();
    ZVTaskList* service = links_.TaskList ? links_.TaskList() : nullptr;
    job->ListFile = service ? service->FileName : std::string();
    job->Note = std::move(notice);
    job_ = std::move(job);
    try {
        StartWork(&TPushTaskReceiver::Unpack);
    } catch (...) {
        notice = std::move(job_->Note); // the guard reports the failure for it
        job_.reset();
        throw;
    }
}

bool TPushTaskReceiver::Unpack(Job& job) {
    const Notice& notice = job.Note;
    const PushTaskParams& params = notice.Params;
    const auto bytes = ReadPackage(job);
    if (!bytes)
        return false;
    job.Package = std::make_unique<Unpacked>(*bytes);
    Unpacked& package = *job.Package;
    const std::string file = notice.Package->File.Path;
    job.Said.Log("Deleting temporary file: " + file);
    DeleteReceiveFile(file);
    if (!package.Task) {
        job.Said.Log("Could not extract STFF " + file + " (" + push::ImportFailureReason(package.Code) + ")");
        job.Said.Fail(params, push::AnnouncedTaskName(notice.Lines), push::ImportFailureReason(package.Code));
        return false;
    }
    job.Name = package.Task->Name;
    const std::string& name = job.Name;
    if (const size_t files = package.Task->Deployables.size(); files > push::MostPushedFiles) {
        const std::string why = "it carries " + std::to_string(files) + " files, more than the " +
                                std::to_string(push::MostPushedFiles) + " a pushed task may carry";
        job.Said.Log("Refused pushed task " + name + " from " + params.From + ": " + why + ".", llWarning);
        job.Said.Then([params, name, why](TPushTaskReceiver& r) {
            ZVEntClient* client = r.links_.Client ? r.links_.Client() : nullptr;
            r.InformDeployer(name, params, push::RefusalTag(client ? client->Alias : std::string(), name, why),
                             psImportFailed);
        });
        return false;
    }
    return CheckAnnouncedTask(job) && ResolveTargets(job) && Stage(job);
}

bool TPushTaskReceiver::Decide(Job& job) {
    const Notice& notice = job.Note;
    const PushTaskParams& params = notice.Params;
    Log("Assembling task...");
    job.Task = std::make_unique<ZVTask>();
    Log("Populating task structure...");
    ZVTaskList::CopyTask(*job.Package->Task, *job.Task, false);
    job.Package.reset();
    Log("Assembling detailed information...");
    const bool tied = notice.Fingerprint.has_value();
    const std::string details = push::PushDetailsText(params, job.Task->Steps, job.Targets);
    const push::Consent consent =
        push::PushConsent(params.AskPermission, links_.AutoAccept && links_.AutoAccept(), tied, !job.Targets.empty());
    if (consent != push::Consent::NotAsked &&
        !AskUser(notice, job.Name, details, consent == push::Consent::AskedExplicitly))
        return false;
    // The accepted files are written on the worker thread.
    StartWork(&TPushTaskReceiver::WriteFiles);
    return true;
}

bool TPushTaskReceiver::WriteFiles(Job& job) {
    job.Written = WriteAcceptedFiles(job);
    return job.Written;
}

void TPushTaskReceiver::Finish(Job& job) {
    const PushTaskParams& params = job.Note.Params;
    std::string tag;
    const int32_t status = KeepCopy(params, *job.Task, tag);
    RunOrReport(params, std::move(job.Task));
    InformDeployer(job.Name, params, tag, status);
}

void TPushTaskReceiver::PushTaskStatusResponse(const EntLines& lines) {
    const auto report = push::ReadPushTaskStatus(lines);
    if (!report)
        return;
    PostDeployReport(links_.SettingsWindow ? links_.SettingsWindow() : nullptr, *report);
}

} // namespace zv

#include "enterprise/pushtasks_win32.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "base/atomtext_win32.h"
#include "base/fileio.h"
#include "base/usersecurity_win32.h"
#include "base/win32error_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "enterprise/entclient_win32.h"
#include "enterprise/receivedfiles.h"
#include "enterprise/tasksocket_win32.h"
#include "forms/application_win32.h"
#include "service/servicedialogs_win32.h"
#include "taskmodel/constants.h"
#include "taskmodel/folders.h"
#include "taskmodel/logger.h"
#include "taskmodel/password.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/taskpackage.h"
#include "taskmodel/task.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

constexpr DWORD WaitSliceMs = 50;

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

// A package read and checked: its task (password decoded) and one attachment per deployable.
struct UnpackedPackage {
    int Code = icImported;
    int Version = -1;
    std::unique_ptr<ZVTask> Task;
    std::vector<PackageAttachment> Attachments;
};

UnpackedPackage Unpack(const std::string& bytes) {
    UnpackedPackage out;
    const PackageParse parse = ParsePackageText(bytes);
    out.Code = parse.Code;
    out.Version = parse.Version;
    if (parse.Code != icImported)
        return out;
    auto task = std::make_unique<ZVTask>();
    if (!task->FromText(parse.Package.TaskText, parse.Version, false).ok() ||
        !ParsePackageAttachments(bytes, parse.AttachmentsAt, task->Deployables.size(), out.Attachments)) {
        out.Code = icInvalidFormat;
        return out;
    }
    // Older packages hold the password as it is; decoding passes such text through.
    task->Password = DecodePassword(task->Password);
    out.Task = std::move(task);
    return out;
}

// The folder as the file system names it, without its trailing separator.
std::string FolderWithoutSeparator(std::string folder) {
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

// A private folder of the service for a pushed package's files until the user has accepted them:
// only this user and the system may open it. It goes, with everything in it, at its end.
class StagingFolder {
public:
    StagingFolder() {
        char temp[MAX_PATH + 1] = "";
        const DWORD length = GetTempPathA(MAX_PATH, temp);
        if (length == 0 || length > MAX_PATH)
            return;
        UserAndSystemSecurity security;
        if (!security.get())
            return;
        static LONG counter = 0;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::string candidate = std::string(temp) + "zvstage-" + std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(InterlockedIncrement(&counter)) + "-" +
                                          std::to_string(GetTickCount64());
            if (CreateDirectoryA(candidate.c_str(), security.get()))
                path_ = candidate;
        }
    }
    ~StagingFolder() {
        if (path_.empty())
            return;
        for (const std::string& file : files_)
            (void)DeleteFileIfExists(file);
        RemoveDirectoryA(path_.c_str());
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    // Writes the bytes as the next file of the folder; its path, or empty when it failed.
    std::string Add(const std::string& bytes) {
        const std::string file = path_ + "\\" + std::to_string(files_.size()) + ".part";
        files_.push_back(file);
        return WriteFileReplacing(file, bytes) ? file : std::string();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

} // namespace

std::optional<std::string> ResolveTargetPath(const std::string& target, std::string& why) {
    auto canonical = push::CanonicalTargetPath(target, why);
    if (!canonical)
        return std::nullopt;
    char full[32768] = "";
    const DWORD length = GetFullPathNameA(canonical->c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        why = "it cannot be made a full path";
        return std::nullopt;
    }
    canonical = push::CanonicalTargetPath(full, why);
    if (!canonical)
        return std::nullopt;
    // Short (8.3) names are expanded on the longest part of the path that exists; what does not
    // exist yet cannot stand for an existing file under another name.
    std::string existing = *canonical, rest;
    while (existing.size() > 3 && GetFileAttributesA(existing.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const size_t slash = existing.rfind('\\');
        rest = existing.substr(slash) + rest;
        existing.resize(slash == 2 ? 3 : slash);
    }
    char longName[32768] = "";
    const DWORD longLength = GetLongPathNameA(existing.c_str(), longName, sizeof longName);
    if (longLength > 0 && longLength < sizeof longName)
        existing = longName;
    return push::CanonicalTargetPath(FolderWithoutSeparator(existing) + rest, why);
}

push::ProtectedPaths OwnProtectedPaths(const std::string& taskFileName) {
    push::ProtectedPaths paths;
    std::string why;
    if (const auto folder = ResolveTargetPath(FolderWithoutSeparator(GetProgramFolder()), why))
        paths.Folders.push_back(*folder);
    std::vector<std::string> files{TZVConstants::ConstantsFileName(*SystemConstantSources())};
    if (!taskFileName.empty()) {
        files.push_back(taskFileName);
        files.push_back(ZVTaskList::BackupFileName(taskFileName));
    }
    for (const std::string& file : files)
        if (const auto resolved = ResolveTargetPath(file, why))
            paths.Files.push_back(*resolved);
    return paths;
}

std::vector<std::string> ServerAddresses(const std::string& server) {
    std::vector<std::string> addresses;
    for (const std::string& a : ResolveHostAddresses(server))
        addresses.push_back(a);
    return addresses;
}

bool ReadAutoAcceptPushedTasks() {
    TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
    if (!reg.OpenKeyReadOnly(regpath::Product))
        return false;
    const auto v = reg.ReadInteger(AutoAcceptPushedTasksValue);
    return v && *v != 0;
}

bool AskAcceptPushedTask(HWND owner, const std::string& details, std::string& reason) {
    TfrmDetailsMessage question(owner, push::AskCaption, push::AskText, details);
    if (question.ShowModal() != forms::mrCancel)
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

void TPushTaskReceiver::Log(const std::string& text, int level) {
    if (TZVLogger* logger = links_.Logger ? links_.Logger() : nullptr)
        logger->LogEvent(text, level);
}

void TPushTaskReceiver::InformDeployer(const std::string& taskName, const PushTaskParams& params,
                                       const std::string& tag, int32_t status) {
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    const bool sent =
        client && client->SendPushTaskStatus(params.From, push::BuildPushStatusReport(params, taskName, tag, status));
    Log("Pushed task " + taskName + " from " + params.From + ": status " + std::to_string(status) +
        (sent ? " reported." : " could not be reported.") + (tag.empty() || tag == "0" ? "" : " " + tag));
}

void TPushTaskReceiver::PushTaskResponse(const EntLines& lines) {
    const auto params = push::DecodePushTaskParams(lines);
    if (!params) {
        Log("Dropped a pushed task notice whose options could not be read.", llNotice);
        return;
    }
    try {
        Handle(*params, lines);
    } catch (const std::exception& e) {
        Log(std::string("Pushed task handling failed: ") + e.what(), llError);
    }
}

void TPushTaskReceiver::Handle(const PushTaskParams& params, const EntLines& notice) {
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    TReceivedFiles* files = links_.Files ? links_.Files() : nullptr;
    ZVTaskList* service = links_.TaskList ? links_.TaskList() : nullptr;
    if (!client || !files || !service)
        return;

    Log("Waiting for deployed task temporary file to finish downloading...");
    // Only a file that the notice's own sender delivered is taken, and when the notice names its
    // package, only the file that holds those very bytes.
    const auto peer = push::PeerAddressOf(client->FetchConnectionList(), params.From);
    const auto fingerprint = push::NoticeFingerprint(notice);
    std::optional<ReceivedFile> received;
    std::vector<std::string> addresses;
    if (peer) {
        addresses = push::PairingAddresses(*peer, links_.ServerAddresses ? links_.ServerAddresses() : std::vector<std::string>{});
        const auto started = std::chrono::steady_clock::now();
        for (;;) {
            received = files->Claim(addresses, fingerprint);
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            const auto next =
                push::NextFileWait(received.has_value(), files->Arriving(addresses), waited, links_.FileWaitLimit);
            if (next != push::FileWait::Wait)
                break;
            ::Sleep(WaitSliceMs);
            forms::Application().ProcessMessages();
        }
        if (!received && fingerprint)
            received = files->ClaimFailed(addresses);
    }
    if (!received) {
        Log("Could not find downloaded STFF from " + params.From + (peer ? " at " + *peer : std::string()));
        InformDeployer("0", params, "", psFileMissing);
        return;
    }
    const std::string file = received->Path;
    struct RemoveAtEnd {
        std::string Path;
        ~RemoveAtEnd() { (void)DeleteFileIfExists(Path); }
    } removeAtEnd{file};

    if (received->Result != TransferResult::Received) {
        Log("Task Server returned code: " + std::to_string(static_cast<int>(received->Result)));
        InformDeployer("0", params, "", psTransferFailed);
        return;
    }
    Log("Preparing to extract STFF: " + file);
    const auto bytes = ReadFileBytes(file);
    if (!bytes) {
        Log("Could not find downloaded STFF: " + file);
        InformDeployer("0", params, "", psFileMissing);
        return;
    }
    Log("Downloaded " + std::to_string(bytes->size()) + " bytes.");
    UnpackedPackage package = Unpack(*bytes);
    Log("Deleting temporary file: " + file);
    (void)DeleteFileIfExists(file);
    if (!package.Task) {
        Log("Could not extract STFF " + file + " (" + push::ImportFailureReason(package.Code) + ")");
        InformDeployer("0", params, "", psImportFailed);
        return;
    }
    const std::string name = package.Task->Name;
    if (!fingerprint) {
        // A notice of an older pusher names no package: the task must at least be the one the
        // notice carries.
        ZVTask announced;
        if (!announced.FromText(push::NoticeTaskText(notice), package.Version, false).ok() ||
            announced.ToText() != package.Task->ToText()) {
            Log("Could not extract STFF " + file + ": the task " + name + " is not the task " + params.From +
                    " announced.",
                llWarning);
            InformDeployer("0", params, "", psImportFailed);
            return;
        }
    }

    // Where each attached file would go, as Windows will resolve it; the program's own files are
    // never replaced. Everything else is the user's choice, made on these paths.
    const push::ProtectedPaths own = OwnProtectedPaths(service->FileName);
    const TZVConstants constants;
    std::vector<std::string> targets;
    for (const auto& d : package.Task->Deployables) {
        std::string why;
        std::optional<std::string> resolved;
        std::string target;
        if (d->RemotePath.empty()) {
            why = "it names no target";
        } else {
            target = ZVTaskList::CompleteTargetPath(constants.ExpandConstants(d->RemotePath), d->LocalPath);
            resolved = ResolveTargetPath(target, why);
            if (resolved)
                why = push::ProtectedTargetReason(*resolved, own);
        }
        if (!resolved || !why.empty()) {
            const std::string shown = resolved && *resolved != target ? target + " (" + *resolved + ")" : target;
            Log("Refused pushed file " + shown + " of task " + name + " from " + params.From + ": " + why + ".",
                llWarning);
            InformDeployer(name, params, client->Alias + " refused the file " + shown + " of your pushed task '" + name +
                                             "' because " + why + ".",
                           psImportFailed);
            return;
        }
        targets.push_back(*resolved);
    }

    // Nothing reaches its target before the task is accepted: the files wait in a private folder.
    StagingFolder staging;
    std::vector<std::string> staged;
    for (size_t j = 0; j < targets.size() && staging.ok(); ++j) {
        staged.push_back(staging.Add(package.Attachments[j].Bytes));
        if (staged.back().empty())
            break;
    }
    package.Attachments.clear();
    if (!targets.empty() && (!staging.ok() || staged.size() != targets.size() || staged.back().empty())) {
        Log("Could not extract STFF " + file + ": its files could not be kept until the task is accepted.", llError);
        InformDeployer(name, params, "", psImportFailed);
        return;
    }

    Log("Assembling task...");
    auto task = std::make_unique<ZVTask>();
    Log("Populating task structure...");
    ZVTaskList::CopyTask(*package.Task, *task, false);
    package.Task.reset();
    Log("Assembling detailed information...");
    const std::string details = push::PushDetailsText(params, task->Steps, targets);

    bool accepted = true;
    std::string reason;
    const bool autoAccept = links_.AutoAccept && links_.AutoAccept();
    if (params.AskPermission || !autoAccept) {
        InformDeployer(name, params, "0", psAsking);
        accepted = links_.Ask ? links_.Ask(details, reason) : false;
        if (!accepted && reason.empty())
            reason = push::NoReason;
    }
    if (!accepted) {
        InformDeployer(name, params, push::RefusalTag(client->Alias, name, reason), psRefused);
        return;
    }

    // Accepted: the files go to the paths the question showed.
    for (size_t j = 0; j < targets.size(); ++j) {
        const std::string folder = ExtractFilePath(targets[j]);
        if (!folder.empty())
            (void)ForceDirectories(folder);
        // Written anew rather than moved, so that the file takes the access list of its folder,
        // not the staging folder's.
        const auto bytes = ReadFileBytes(staged[j]);
        if (!bytes || !WriteFileReplacing(targets[j], *bytes)) {
            Log("Could not write pushed file " + targets[j] + ": " + SystemErrorMessage(GetLastError()), llError);
            InformDeployer(name, params, "", psImportFailed);
            return;
        }
        task->Deployables[j]->LocalPath = targets[j];
    }

    int32_t status = psAccepted;
    if (params.KeepCopy) {
        Log("Writing deployed task to local task file...");
        ZVTaskList list(service->FileName);
        TaskFileLock lock;
        const int locked = list.LockTaskFile(0, lock);
        if (locked == 0 || locked == 1) {
            const int index = list.IndexOfTask(name);
            status = push::KeepStatus(index >= 0, params.Overwrite);
            if (status == psExists) {
                Log("Couldn't write deployed task " + name + " to local task file because task already exists.",
                    llError);
            } else {
                if (index >= 0)
                    list.DeleteTaskAt(index);
                ZVTaskList::CopyTask(*task, *list.AddTask(), false);
                if (!list.SaveTaskFile().ok()) {
                    Log("Couldn't write deployed task " + name + " to local task file.", llError);
                    status = psAccepted;
                }
            }
            list.UnlockTaskFile(lock);
            if (HWND own = links_.OwnWindow ? links_.OwnWindow() : nullptr)
                PostMessageA(own, ZVM_UPDATE, 0, 0);
            if (HWND settings = links_.SettingsWindow ? links_.SettingsWindow() : nullptr)
                PostMessageA(settings, ZVM_UPDATE, 0, 0);
        }
    }
    if (params.RunImmediately && links_.Run) {
        Log("Launching deployed task...");
        ZVEntClient* reporter = client;
        const std::string pusher = params.From;
        const int32_t target = params.NotifyDeployParams;
        task->OnStepStatus = [reporter, pusher, target](const std::string& text, int, const std::string&, int state) {
            reporter->SendPushTaskStatus(pusher, push::BuildPushProgress(text, target, state));
        };
        task->RunOnce = true;
        task->Pushed = true;
        links_.Run(std::move(task));
    } else {
        client->SendPushTaskStatus(params.From,
                                   push::BuildPushProgress(push::TransferCompleteText, params.NotifyDeployParams,
                                                           prsDone));
    }
    InformDeployer(name, params, "", status);
}

void TPushTaskReceiver::PushTaskStatusResponse(const EntLines& lines) {
    const auto report = push::ReadPushTaskStatus(lines);
    if (!report)
        return;
    PostDeployReport(links_.SettingsWindow ? links_.SettingsWindow() : nullptr, *report);
}

} // namespace zv

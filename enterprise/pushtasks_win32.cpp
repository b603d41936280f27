#include "enterprise/pushtasks_win32.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "base/atomtext_win32.h"
#include "base/fileio.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "enterprise/entclient_win32.h"
#include "enterprise/receivedfiles.h"
#include "forms/application_win32.h"
#include "service/servicedialogs_win32.h"
#include "taskmodel/constants.h"
#include "taskmodel/logger.h"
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

// The paths the import of the package would write its attached files to.
std::vector<std::string> ImportTargets(const std::string& bytes) {
    std::vector<std::string> targets;
    const PackageParse parse = ParsePackageText(bytes);
    ZVTask task;
    if (parse.Code != icImported || !task.FromText(parse.Package.TaskText, parse.Version, false).ok())
        return targets; // the import refuses it with its own reason
    const TZVConstants constants;
    for (const auto& d : task.Deployables)
        if (d && !d->RemotePath.empty())
            targets.push_back(
                ZVTaskList::CompleteTargetPath(constants.ExpandConstants(d->RemotePath), d->LocalPath));
    return targets;
}

} // namespace

bool ConfirmUnsafePushedFile(const std::string& question) {
    return MessageBoxA(nullptr, question.c_str(), push::AskCaption,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_SETFOREGROUND) == IDYES;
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
        Handle(*params);
    } catch (const std::exception& e) {
        Log(std::string("Pushed task handling failed: ") + e.what(), llError);
    }
}

void TPushTaskReceiver::Handle(const PushTaskParams& params) {
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    TReceivedFiles* files = links_.Files ? links_.Files() : nullptr;
    ZVTaskList* service = links_.TaskList ? links_.TaskList() : nullptr;
    if (!client || !files || !service)
        return;

    Log("Waiting for deployed task temporary file to finish downloading...");
    // Only the file that the notice's own sender delivered is taken.
    const auto peer = push::PeerAddressOf(client->FetchConnectionList(), params.From);
    std::optional<ReceivedFile> received;
    if (peer) {
        const auto started = std::chrono::steady_clock::now();
        for (;;) {
            received = files->Claim(*peer);
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            const auto next = push::NextFileWait(received.has_value(), files->Arriving(*peer), waited,
                                                 links_.FileWaitLimit);
            if (next != push::FileWait::Wait)
                break;
            ::Sleep(WaitSliceMs);
            forms::Application().ProcessMessages();
        }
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

    // Each attached file's target, as the import will compute it, is checked before anything is
    // written; an unsafe one needs the user's confirmation.
    for (const std::string& target : ImportTargets(*bytes)) {
        const std::string why = push::UnsafeTargetReason(target, GetProgramFolder());
        if (why.empty())
            continue;
        const std::string question = "A task pushed from " + params.From + " would write the file " + target +
                                     ", which is unsafe because " + why + ".  Allow it?";
        if (links_.ConfirmUnsafe && links_.ConfirmUnsafe(question))
            continue;
        Log("Refused deployable target " + target + ": " + why + ".", llWarning);
        InformDeployer("0", params, "", psImportFailed);
        return;
    }

    ZVTaskList list(service->FileName);
    int code = icImported;
    std::unique_ptr<ZVTask> imported = list.ImportTask(file, false, &code);
    Log("Deleting temporary file: " + file);
    (void)DeleteFileIfExists(file);
    if (!imported) {
        Log("Could not extract STFF " + file + " (" + push::ImportFailureReason(code) + ")");
        InformDeployer("0", params, "", psImportFailed);
        return;
    }

    Log("Assembling task...");
    auto task = std::make_unique<ZVTask>();
    Log("Populating task structure...");
    // The import already placed each deployable where it wrote the file.
    ZVTaskList::CopyTask(*imported, *task, false);
    imported.reset();
    Log("Assembling detailed information...");
    const std::string details = push::PushDetailsText(params, task->Steps);
    const std::string name = task->Name;

    bool accepted = true;
    std::string reason;
    const bool autoAccept = links_.AutoAccept && links_.AutoAccept();
    if (params.AskPermission || !autoAccept) {
        InformDeployer(name, params, "0", psAsking);
        accepted = links_.Ask ? links_.Ask(details, reason) : false;
        if (!accepted && reason.empty())
            reason = push::NoReason;
    }

    int32_t status = psAccepted;
    std::string tag;
    if (accepted && params.KeepCopy) {
        Log("Writing deployed task to local task file...");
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
    if (accepted && params.RunImmediately && links_.Run) {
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
    } else if (accepted) {
        client->SendPushTaskStatus(params.From,
                                   push::BuildPushProgress(push::TransferCompleteText, params.NotifyDeployParams,
                                                           prsDone));
    } else {
        status = psRefused;
        tag = push::RefusalTag(client->Alias, name, reason);
    }
    InformDeployer(name, params, tag, status);
}

void TPushTaskReceiver::PushTaskStatusResponse(const EntLines& lines) {
    const auto report = push::ReadPushTaskStatus(lines);
    if (!report)
        return;
    PostDeployReport(links_.SettingsWindow ? links_.SettingsWindow() : nullptr, *report);
}

} // namespace zv

#include "enterprise/deployment_win32.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <exception>

#include "base/atomtext_win32.h"
#include "base/fileio.h"
#include "base/usersecurity_win32.h"
#include "enterprise/entclient_win32.h"
#include "enterprise/selfupdate.h"
#include "enterprise/taskclient_win32.h"
#include "taskmodel/logger.h"
#include "taskmodel/task.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"

namespace zv {

TDeployTask::TDeployTask(DeployLinks links, ZVDeployRecord record, uint16_t options, std::string packagePath,
                         ZVEntClient* client, std::string from)
    : links_(std::move(links)), record_(std::move(record)), options_(options), packagePath_(std::move(packagePath)),
      client_(client), from_(std::move(from)) {
    sendEvent_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    thread_ = std::thread([this] {
        try {
            ProcessDeployRequest();
        } catch (const std::exception&) {
        }
        terminated_ = true;
    });
}

TDeployTask::~TDeployTask() {
    Stop();
    if (thread_.joinable())
        thread_.join();
}

void TDeployTask::Stop() {
    stopped_ = true;
    if (sendEvent_)
        SetEvent(sendEvent_.get());
}

void TDeployTask::PostText(const std::string& text, int32_t id) {
    HWND settings = links_.SettingsWindow ? links_.SettingsWindow() : nullptr;
    if (!settings)
        return;
    UniqueGlobalAtom atom = AddExactAtom(text);
    if (atom && PostMessageA(settings, ZVM_DEPLOYSTATUSTEXT, static_cast<WPARAM>(atom.get()), static_cast<LPARAM>(id)))
        (void)atom.release();
}

void TDeployTask::ProcessDeployRequest() {
    // The last task's package goes however the deployment ends: lock refused, task missing,
    // stopped or done.
    struct RemoveAtEnd {
        const std::string* Path;
        ~RemoveAtEnd() {
            if (Path && FileExists(*Path))
                (void)DeleteFileIfExists(*Path);
        }
    } removeAtEnd{(options_ & doLastTask) ? &packagePath_ : nullptr};
    // The task as the task file holds it now, read under the task-file lock.
    std::string taskText;
    {
        ZVTaskList list(links_.TaskFileName ? links_.TaskFileName() : std::string());
        TaskFileLock lock;
        if (list.LockTaskFile(1, lock) != 1)
            return;
        const int index = list.IndexOfTask(record_.TaskName);
        if (index >= 0)
            if (ZVTask* task = list.GetTask(index))
                taskText = task->ToText();
        list.UnlockTaskFile(lock);
        if (index < 0)
            return;
    }
    // The notice names the package by its fingerprint, so that the target takes these bytes and
    // no other file that reached its port from this address.
    const std::string fingerprint = ent::Sha256Hex(ReadFileBytes(packagePath_).value_or(""));
    for (const DeployTarget& target : deploy::Targets(record_)) {
        if (stopped_)
            break;
        const std::string path = SendFileToTarget(target);
        if (path.empty() || stopped_ || !client_)
            continue;
        ZVPushRecord push = deploy::PushFor(taskText, options_, from_, path, target.Id);
        push.PackageSha256 = fingerprint;
        client_->SendPushTask(target.Name, push);
    }
}

std::string TDeployTask::SendFileToTarget(const DeployTarget& target) {
    if (!FileExists(packagePath_)) {
        PostText(deploy::NoPackageFile, target.Id);
        return {};
    }
    if (!sendEvent_)
        return {};
    ResetEvent(sendEvent_.get());
    TDeployTaskSender sender(links_.Port);
    if (target.UseHostName)
        sender.Client->Host = target.Address;
    else
        sender.Client->Address = target.Address;
    sender.Client->FileName = packagePath_;
    sender.Client->DoneEvent = sendEvent_.get();
    sender.Client->RequestId = target.Id;
    if (links_.SettingsWindow)
        sender.Client->SettingsWindow = links_.SettingsWindow;
    sender.RequestId = target.Id;
    sender.Resume();
    WaitForSingleObject(sendEvent_.get(), INFINITE);
    // Only a package that arrived whole is followed by its notice.
    if (stopped_ || sender.Outcome() != SendOutcome::Delivered)
        return {};
    return packagePath_;
}

void TDeployments::Log(const std::string& text, int level) {
    if (TZVLogger* logger = links_.Logger ? links_.Logger() : nullptr)
        logger->LogEvent(text, level);
}

void TDeployments::DeployTask(uint16_t options, ATOM atom, char* block, size_t blockSize) {
    const std::string path = TakeAtomText(atom);
    if (path.empty()) {
        Log(deploy::AtomUnreadable, llNotice);
        return;
    }
    // A request that is not served still removes the package of a last task (unless it is the
    // one the running deployment sends).
    const auto dropPackage = [&] {
        if ((options & doLastTask) && !(thread_ && !thread_->Terminated() && thread_->PackagePath() == path))
            (void)DeleteFileIfExists(path);
    };
    if (thread_ && !thread_->Terminated()) {
        Log(deploy::AlreadyRunning, llNotice);
        dropPackage();
        return;
    }
    thread_.reset();

    // Settings holds the mutex while the record is in the block and waits for the event; the
    // objects are made with owner-only security so that no other account can squat on them.
    UserAndSystemSecurity security;
    UniqueHandle mutex(CreateMutexA(security.get(), FALSE, deploy::MutexName));
    std::optional<ZVDeployRecord> record;
    if (block) {
        const std::string text = deploy::RecordText(std::string_view(block, blockSize));
        record = deploy::ParseDeployRecord(text);
        // The record is not left behind for a later reader of the block.
        std::memset(block, 0, std::min(blockSize, text.size() + 1));
    }
    UniqueHandle event(CreateEventA(security.get(), FALSE, FALSE, deploy::EventName));
    if (event)
        SetEvent(event.get());
    if (!record) {
        Log("The deployment record could not be read; nothing was deployed.", llNotice);
        dropPackage();
        return;
    }
    ZVEntClient* client = links_.Client ? links_.Client() : nullptr;
    const std::string from = client ? client->Alias : std::string();
    thread_ = std::make_unique<TDeployTask>(links_, std::move(*record), options, path, client, from);
}

void TDeployments::StopTransfer() {
    if (!thread_)
        return;
    if (thread_->Terminated()) {
        Log(deploy::AlreadyStopped, llNotice);
        return;
    }
    thread_->Stop();
}

} // namespace zv

#pragma once
// The service's handling of a task pushed to it: the notice claims the package that the
// notice's sender delivered to the transfer port (a bounded wait while it still arrives), the
// task is imported, asked about unless pushed tasks are accepted without asking, kept and/or
// run, and every outcome is reported to the pusher. Reports about this machine's own pushes are
// relayed to Settings as deployment messages.
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "enterprise/entmessages.h"
#include "enterprise/pushtasks.h"

namespace zv {

class TZVLogger;
class TReceivedFiles;
class ZVEntClient;
class ZVTask;
class ZVTaskList;

// Registry value (under the service's key): 1 accepts pushed tasks without asking the user.
inline constexpr const char* AutoAcceptPushedTasksValue = "AutoAcceptPushedTasks";
bool ReadAutoAcceptPushedTasks();

// The target path of a pushed file as Windows will resolve it (push::CanonicalTargetPath, then
// the full path and the long form of every short name in the part that exists). None, with why
// set, when it is no plain file on a drive.
std::optional<std::string> ResolveTargetPath(const std::string& target, std::string& why);
// The program folder, the task list file and its backup, and the constants file, resolved.
push::ProtectedPaths OwnProtectedPaths(const std::string& taskFileName);
// The IPv4 addresses of the enterprise server's name, in dotted form.
std::vector<std::string> ServerAddresses(const std::string& server);

struct PushTaskLinks {
    std::function<ZVEntClient*()> Client;    // client 0, null when there is none
    std::function<TZVLogger*()> Logger;      // may give null
    std::function<ZVTaskList*()> TaskList;   // the service's list (its file name is used)
    std::function<TReceivedFiles*()> Files;  // the transfer port's received files
    std::function<void(std::unique_ptr<ZVTask>)> Run; // runs a task that belongs to no list
    std::function<bool()> AutoAccept = ReadAutoAcceptPushedTasks;
    // Asks the user; true to accept, else reason holds why ("no reason" when none was given).
    std::function<bool(const std::string& details, std::string& reason)> Ask;
    // The enterprise server's own addresses: a pusher on the server's machine sends from them.
    std::function<std::vector<std::string>()> ServerAddresses;
    std::function<HWND()> OwnWindow;         // receives ZVM_UPDATE after a task was kept
    std::function<HWND()> SettingsWindow;
    std::chrono::milliseconds FileWaitLimit = push::DefaultFileWaitLimit;
};

class TPushTaskReceiver {
public:
    explicit TPushTaskReceiver(PushTaskLinks links) : links_(std::move(links)) {}

    // A "PUSHTASK" notice.
    void PushTaskResponse(const EntLines& lines);
    // A "PUSHTASKSTATUS" report about one of this machine's pushes.
    void PushTaskStatusResponse(const EntLines& lines);

    // Reports to the pusher.
    void InformDeployer(const std::string& taskName, const PushTaskParams& params, const std::string& tag,
                        int32_t status);

private:
    void Handle(const PushTaskParams& params, const EntLines& notice);
    void Log(const std::string& text, int level = 0);

    PushTaskLinks links_;
};

// The question with its details and, on refusal, the reason dialog.
bool AskAcceptPushedTask(HWND owner, const std::string& details, std::string& reason);

} // namespace zv

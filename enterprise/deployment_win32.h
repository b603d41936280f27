#pragma once
// Deploying a task from this service to many machines: ZVM_STARTDEPLOY hands over the package
// path (an atom) and the option bits; the deployment record waits in the shared block, written
// by Settings while it holds "ZentrovaMFMutex". The record is copied and cleared and
// "ZentrovaMFEvent" set at once, so Settings may use the block again; a thread of its own then
// sends the package to each target over the transfer port and, for each target that received
// it whole, sends the push notice through the enterprise server.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/handles_win32.h"
#include "enterprise/deployment.h"

namespace zv {

class TZVLogger;
class ZVEntClient;

struct DeployLinks {
    std::function<ZVEntClient*()> Client;  // the client that sends the push notices; may give null
    std::function<TZVLogger*()> Logger;
    std::function<std::string()> TaskFileName;
    std::function<HWND()> SettingsWindow;
    uint16_t Port = 14001;
};

// One deployment on a thread of its own; the thread starts at once.
class TDeployTask {
public:
    TDeployTask(DeployLinks links, ZVDeployRecord record, uint16_t options, std::string packagePath,
                ZVEntClient* client, std::string from);
    // Stops and waits for the thread.
    ~TDeployTask();
    TDeployTask(const TDeployTask&) = delete;
    TDeployTask& operator=(const TDeployTask&) = delete;

    bool Terminated() const { return terminated_; }
    const std::string& PackagePath() const { return packagePath_; }
    // Ends the wait for the current target; no later target is served.
    void Stop();

private:
    void ProcessDeployRequest();
    // The package path when the current target received the whole package, else empty.
    std::string SendFileToTarget(const DeployTarget& target);
    void PostText(const std::string& text, int32_t id);

    DeployLinks links_;
    ZVDeployRecord record_;
    uint16_t options_;
    std::string packagePath_;
    ZVEntClient* client_;
    std::string from_;
    UniqueHandle sendEvent_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

// The service's deployments: at most one at a time.
class TDeployments {
public:
    explicit TDeployments(DeployLinks links) : links_(std::move(links)) {}

    // ZVM_STARTDEPLOY: block is the shared block (null when it is not mapped).
    void DeployTask(uint16_t options, ATOM atom, char* block, size_t blockSize);
    // ZVM_ABORTTRANSFER.
    void StopTransfer();
    bool Running() const { return thread_ && !thread_->Terminated(); }

private:
    void Log(const std::string& text, int level);

    DeployLinks links_;
    std::unique_ptr<TDeployTask> thread_;
};

} // namespace zv

#pragma once
// The self-update thread of the task service: finds the installer (from the update server or a
// network path), starts the update program ZV4RU.EXE from the service's folder and hands it the
// installer with ZVM_RUNUPDATE. One update at a time.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "enterprise/selfupdate.h"

namespace zv::ent {

// Registry value (under the service's preferences key) naming the update server; the default
// server when absent or empty.
inline constexpr const char* UpdateServerValue = "UpdateServer";

struct SelfUpdateLinks {
    std::function<void(int level, const std::string& text)> Log;
    std::function<void(const std::string& text)> SendStatusText;
    // Asks the local user; a window-less default says no.
    std::function<bool(const std::string& text, const std::string& caption)> AskYesNo;
};

// Where and how long the hand-over looks for the update program's window.
struct HandOverTiming {
    DWORD FirstWaitMs = 2000;
    DWORD RetryWaitMs = 3000;
    int Retries = 5;
};

// Starts the program folder's update program and posts ZVM_RUNUPDATE to its window: the option
// bits and an atom of the installer's path for a network install, 0 and 0 after a download.
// Texts as the update's last step gives them; false when the program's window never appeared.
bool StartUpdateProgram(const std::string& programFolder, const std::string& installer, bool fromNetwork,
                        uint32_t options, SelfUpdateLinks& links, const HandOverTiming& timing = {});

class TRemoteUpdate {
public:
    explicit TRemoteUpdate(SelfUpdateLinks links) : Links(std::move(links)) {}
    ~TRemoteUpdate(); // stops a transfer under way and waits for the thread
    TRemoteUpdate(const TRemoteUpdate&) = delete;
    TRemoteUpdate& operator=(const TRemoteUpdate&) = delete;

    bool Busy() const { return BusyFlag.load(); }
    // Starts the update on its thread; false (and nothing started) while one runs.
    bool Start(SelfUpdateRequest request, std::string programFolder);

    SelfUpdateLinks Links;

private:
    void Execute(SelfUpdateRequest request, std::string programFolder);

    std::atomic<bool> BusyFlag{false};
    std::atomic<bool> Stopping{false};
    std::thread Worker;
};

// The service's folder with a trailing backslash; the system's temporary folder likewise.
std::string ProgramFolder();
std::string TempFolder();
// The update server setting of the service.
std::string ReadUpdateServerSetting();

} // namespace zv::ent

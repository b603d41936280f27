#pragma once
// The self-update thread of the task service: finds the installer (from the update server or a
// network path), starts the update program ZV4RU.EXE from the service's folder and hands it the
// installer with ZVM_RUNUPDATE. One update at a time. When asked for, a progress window shows the
// steps; it lives on the main thread and the update thread reaches it through synchronised calls.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/handles_win32.h"

#include "enterprise/selfupdate.h"

namespace zv {
class TfrmRUStatus;
}

namespace zv::ent {

// Set in a ZVM_REMOTEUPDATE request by the RUPDATE step of a task that the enterprise server
// pushed; the service takes it off before the option bits go anywhere else.
inline constexpr uint32_t UpdateFromPushedTask = 0x100;

// Registry value (under the service's preferences key) naming the update server; the default
// server when absent or empty.
inline constexpr const char* UpdateServerValue = "UpdateServer";
// Registry value (same key) holding the public key that update.inf's signature is checked with:
// base64 of an ECDSA P-256 point (ParseUpdateKey). Without it no update is taken from a server.
inline constexpr const char* UpdateKeyValue = "UpdatePublicKey";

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
// Texts as the update's last step gives them (status steps through status when given); false
// when the program's window never appeared.
using StatusCall = std::function<void(int step, const std::string& stepText, const std::string& progressText)>;
bool StartUpdateProgram(const std::string& programFolder, const std::string& installer, bool fromNetwork,
                        uint32_t options, SelfUpdateLinks& links, const HandOverTiming& timing = {},
                        const StatusCall& status = {});

class TRemoteUpdate {
public:
    explicit TRemoteUpdate(SelfUpdateLinks links);
    // Stops a transfer under way and waits for the thread (serving its synchronised calls when
    // called on the main thread); then frees the progress window.
    ~TRemoteUpdate();
    TRemoteUpdate(const TRemoteUpdate&) = delete;
    TRemoteUpdate& operator=(const TRemoteUpdate&) = delete;

    bool Busy() const { return BusyFlag.load(); }
    // Starts the update on its thread; false (and nothing started) while one runs.
    bool Start(SelfUpdateRequest request, std::string programFolder);

    // The progress window of the last update that showed one, until the next such update;
    // main thread only.
    TfrmRUStatus* StatusWindow() const { return StatusForm.get(); }

    SelfUpdateLinks Links;
    HandOverTiming Timing;

    // Progress window updates from the update thread, each run on the main thread; nothing
    // when this update has no progress window.
    void SetStatus(int step, const std::string& stepText, const std::string& progressText);
    void SetProgress(int percent);
    void DisableStatusButton();
    void CreateStatusForm();
    // The user confirmed the progress window's cancel.
    bool CancelConfirmed() const;
    bool StatusWindowShown() const { return RunStatusForm.load() != nullptr; }

private:
    void Execute(SelfUpdateRequest request, std::string programFolder);
    void ShowStatus(int step, const std::string& stepText, const std::string& progressText);
    void ShowProgress(int percent);
    void RunOnMainThread(const std::function<void()>& call);

    std::atomic<bool> BusyFlag{false};
    std::atomic<bool> Stopping{false};
    std::unique_ptr<TfrmRUStatus> StatusForm;          // made and freed on the main thread
    std::atomic<TfrmRUStatus*> RunStatusForm{nullptr}; // the window of the update under way
    UniqueHandle Finished;                             // set when the thread's work has ended
    std::thread Worker;
};

// The service's folder with a trailing backslash; the system's temporary folder likewise.
std::string ProgramFolder();
std::string TempFolder();
// The update server setting of the service.
std::string ReadUpdateServerSetting();
// The update key setting of the service; empty when not set.
std::string ReadUpdateKeySetting();
// Whether signature (r and s, 32 bytes each) is a valid ECDSA P-256 signature of SHA-256(data)
// under the public key (X and Y, 32 bytes each), checked through the system's CNG.
bool VerifyEcdsaP256Sha256(const std::string& publicKey, std::string_view data, const std::string& signature);

} // namespace zv::ent

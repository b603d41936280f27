/*
 * Runs the service's self-update on a worker thread and hands the result to the separate update
 * program. TRemoteUpdate::Start claims BusyFlag and starts Execute, which may open a progress
 * window and builds a ThreadHost for FindInstaller. It then passes any installer found to
 * StartUpdateProgram. ThreadHost links the platform-free steps to HTTP and FTP transfers, files,
 * message boxes and the status window, and each window change goes to the main thread through
 * RunOnMainThread. The file also reads the folders and HKCU settings and checks ECDSA P-256
 * signatures with CNG.
 */
#include "enterprise/selfupdate_win32.h"

#include <bcrypt.h>
#include <shellapi.h>

#include <array>
#include <cstring>
#include <limits>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/handles_win32.h"
#include "base/registrypaths.h"
#include "enterprise/selfupdatenet.h"
#include "forms/application_win32.h"
#include "interpreter/unifunctions_win32.h"
#include "service/servicedialogs_win32.h"
#include "taskmodel/zvmessages.h"

namespace zv::ent {

namespace {

// The update's steps go to the log, the configuration manager and, when there is one, the
// progress window.
class ThreadHost final : public SelfUpdateHost {
public:
    ThreadHost(TRemoteUpdate& update, const std::atomic<bool>& stopping, std::string trailPath)
        : update_(update), links_(update.Links), stopping_(stopping), trailPath_(std::move(trailPath)) {
        // Transfers given wait_ go on only while Stopping is unset, which lets the destructor end
        // a fetch or download that is still running.
        wait_.KeepGoing = [this] { return !stopping_.load(); };
    }
    // Each step also goes to the debugger output, because SetStatus draws only while a progress
    // window is shown.
    void Status(int step, const std::string& stepText, const std::string& progressText) override {
        OutputDebugStringA(
            ("Remote update step " + std::to_string(step) + ": " + stepText + " " + progressText + "\n").c_str());
        update_.SetStatus(step, stepText, progressText);
    }
    void Progress(int percent) override { update_.SetProgress(percent); }
    void Log(int level, const std::string& text) override {
        if (links_.Log)
            links_.Log(level, text);
    }
    void SendStatusText(const std::string& text) override {
        if (links_.SendStatusText)
            links_.SendStatusText(text);
    }
    std::string FetchUpdateInf(const std::string& url) override { return HttpGet(url, wait_); }
    std::string FetchUpdateSignature(const std::string& url) override {
        // The limit comes from the header, so a signature reply longer than
        // MaxUpdateSignatureBytes fails instead of being read in full.
        return HttpGet(url, wait_, MaxUpdateSignatureBytes);
    }
    bool VerifySignature(const std::string& publicKey, const std::string& data,
                         const std::string& signature) override {
        return VerifyEcdsaP256Sha256(publicKey, data, signature);
    }
    void StoreUpdateInf(const std::string& text) override {
        // Binary mode writes the bytes exactly as they were fetched and verified, with no
        // line-ending translation.
        std::ofstream(std::filesystem::u8path(ProgramFolder() + "update.inf"), std::ios::binary) << text;
    }
    void Download(const std::string& server, const std::string& remotePath, const std::string& localFile,
                  int32_t fileSize) override {
        FtpDownloadEvents events;
        // Each FTP trail line is appended to remoteupdate.log in the program folder, which is the
        // path Execute passes in.
        events.Trail = [this](const std::string& line) { AppendTrailLine(trailPath_, line); };
        events.Transfer = [this, fileSize](uint64_t bytes) { OnFtpTransfer(bytes, fileSize); };
        FtpDownload(server, remotePath, localFile, wait_, events);
    }
    // Returns true in any of three cases: the service is stopping, a transfer was broken off by a
    // confirmed cancel, or the window's cancel is confirmed now. cancelled_ keeps the second case
    // true after the window has gone.
    bool Cancelled() override { return stopping_.load() || cancelled_ || update_.CancelConfirmed(); }
    bool FileExists(const std::string& path) override {
        const DWORD a = GetFileAttributesA(path.c_str());
        // A directory with the given name does not count as an existing file.
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }
    // windows.h makes this member DeleteFileA: the system's call must be named from the global scope.
    void DeleteFile(const std::string& path) override { ::DeleteFileA(path.c_str()); }
    std::optional<std::string> FileSha256(const std::string& path) override { return ent::FileSha256(path); }
    bool AskReboot() override {
        return Ask("This update requires the workstation to be rebooted after the remote update is complete.  "
                   "Continue with the update?",
                   "Continue Remote Update?");
    }
    bool ConfirmNetworkInstall(const std::string& path) override {
        return Ask("Install the Zentrova update from " + path + "?", "Continue Remote Update?");
    }

private:
    // Only while a progress window exists: its bar and text follow the bytes, and its confirmed
    // cancel breaks the transfer off (the partial file is removed by the transfer).
    void OnFtpTransfer(uint64_t bytes, int32_t fileSize) {
        if (!update_.StatusWindowShown())
            return;
        // Example: with a fileSize of 2,000,000 and 500,000 bytes received, the bar shows 25. A
        // size of zero or below gives 0%. A count past the size gives more than 100%, so the bar
        // keeps its last position, but the byte text still changes.
        const uint64_t size = fileSize > 0 ? static_cast<uint64_t>(fileSize) : 0;
        const uint64_t percent = bytes != 0 && size != 0 ? bytes * 100 / size : 0;
        if (percent <= 100)
            update_.SetProgress(static_cast<int>(percent));
        update_.SetStatus(-1, "", "Downloaded " + std::to_string(bytes) + " of " + std::to_string(size) + " bytes");
        if (update_.CancelConfirmed()) {
            cancelled_ = true;
            // Throwing from the transfer callback ends FtpDownload, and the exception goes up
            // through FindInstaller.
            inet::ThrowInterrupted();
        }
    }
    bool Ask(const std::string& text, const std::string& caption) {
        if (links_.AskYesNo)
            return links_.AskYesNo(text, caption);
        // When no AskYesNo link is set, a topmost message box with no owner asks instead, so it
        // shows in front of other windows.
        return MessageBoxA(nullptr, text.c_str(), caption.c_str(),
                           MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST) == IDYES;
    }
    TRemoteUpdate& update_;
    SelfUpdateLinks& links_;
    const std::atomic<bool>& stopping_;
    std::string trailPath_;
    inet::WaitPolicy wait_;
    bool cancelled_ = false;
};

// Sends a text both to the log and to the configuration manager, skipping any link that is not
// set.
void Report(SelfUpdateLinks& links, int level, const std::string& text) {
    if (links.Log)
        links.Log(level, text);
    if (links.SendStatusText)
        links.SendStatusText(text);
}

} // namespace

// Returns the executable's folder with its trailing separator, or an empty string on failure.
std::string ProgramFolder() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A result equal to the buffer size means the path was cut off, so the buffer doubles
        // (260, then 520 and so on) until the whole path fits.
        if (n < buffer.size()) {
            std::string path(buffer.data(), n);
            return path.substr(0, path.find_last_of("\\/") + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string TempFolder() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, buffer);
    // GetTempPathA returns the size it needs when the buffer is too small, and that case gives an
    // empty folder. A backslash is then added so the result ends with a separator.
    std::string folder(buffer, n <= MAX_PATH ? n : 0);
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

namespace {

std::string ReadPreferenceText(const char* name) {
    const char* key = regpath::Product;
    DWORD size = 0;
    // The first call asks only for the size in bytes, including the terminator. A missing value, a
    // value that is not a string, or an empty value all give an empty string.
    if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return {};
    std::string value(size, '\0');
    if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
        return {};
    // Cuts the text at its first NUL, which drops the terminator the registry copied in.
    value.resize(strnlen(value.c_str(), value.size()));
    return value;
}

// Owners of CNG handles.
struct AlgorithmCloser {
    void operator()(BCRYPT_ALG_HANDLE h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct KeyCloser {
    void operator()(BCRYPT_KEY_HANDLE h) const { BCryptDestroyKey(h); }
};
struct HashCloser {
    void operator()(BCRYPT_HASH_HANDLE h) const { BCryptDestroyHash(h); }
};
using UniqueAlgorithm = std::unique_ptr<void, AlgorithmCloser>;
using UniqueHash = std::unique_ptr<void, HashCloser>;
using UniqueKey = std::unique_ptr<void, KeyCloser>;

bool Succeeded(NTSTATUS status) {
    // NTSTATUS success and informational codes are non-negative, while errors have the top bit
    // set.
    return status >= 0;
}

} // namespace

std::string ReadUpdateServerSetting() {
    return ReadPreferenceText(UpdateServerValue);
}

std::string ReadUpdateKeySetting() {
    return ReadPreferenceText(UpdateKeyValue);
}

// Returns true only if every CNG call succeeds and the signature matches, and any failure gives
// false. The key must be 64 bytes (X then Y) and the signature 64 bytes (r then s). The data is
// hashed with SHA-256 first, and the 32-byte digest is what gets verified.
bool VerifyEcdsaP256Sha256(const std::string& publicKey, std::string_view data, const std::string& signature) {
    constexpr ULONG coordinate = 32;
    if (publicKey.size() != 2 * coordinate || signature.size() != 2 * coordinate ||
        data.size() > std::numeric_limits<ULONG>::max())
        return false;

    BCRYPT_ALG_HANDLE hash = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&hash, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return false;
    const UniqueAlgorithm hashOwner(hash);
    std::array<UCHAR, 32> digest{};
    {
        BCRYPT_HASH_HANDLE sha = nullptr;
        if (!Succeeded(BCryptCreateHash(hash, &sha, nullptr, 0, nullptr, 0, 0)))
            return false;
        const UniqueHash shaOwner(sha);
        std::string bytes(data); // the call takes a writable buffer
        if (!Succeeded(BCryptHashData(sha, reinterpret_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(bytes.size()), 0)) ||
            !Succeeded(BCryptFinishHash(sha, digest.data(), static_cast<ULONG>(digest.size()), 0)))
            return false;
    }

    BCRYPT_ALG_HANDLE ecdsa = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&ecdsa, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return false;
    const UniqueAlgorithm ecdsaOwner(ecdsa);
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + publicKey.size());
    // The public blob is this header (P-256 public magic and a 32-byte coordinate length) followed
    // by X and then Y, which is the layout ParseUpdateKey produces.
    BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, coordinate};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, publicKey.data(), publicKey.size());
    BCRYPT_KEY_HANDLE key = nullptr;
    if (!Succeeded(BCryptImportKeyPair(ecdsa, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, blob.data(),
                                       static_cast<ULONG>(blob.size()), 0)))
        return false;
    const UniqueKey keyOwner(key);
    // A copy is made because BCryptVerifySignature takes a writable buffer.
    std::string sig = signature;
    return Succeeded(BCryptVerifySignature(key, nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                                           reinterpret_cast<PUCHAR>(sig.data()), static_cast<ULONG>(sig.size()), 0));
}

// Returns false when the installer is missing, the update window never appears, or the hand-over
// post fails. The first two cases are shown as step -2 and logged at level 20.
bool StartUpdateProgram(const std::string& programFolder, const std::string& installer, bool fromNetwork,
                        uint32_t options, SelfUpdateLinks& links, const HandOverTiming& timing,
                        const StatusCall& status) {
    const auto step = [&status](int n, const std::string& text, const std::string& progress) {
        if (status)
            status(n, text, progress);
    };
    step(5, "Starting Remote Update...", "Working...");
    Report(links, 20, "Zentrova Remote Update starting...");
    if (GetFileAttributesA(installer.c_str()) == INVALID_FILE_ATTRIBUTES) {
        step(-2, "Remote Update Failed", "Could not find update program.");
        Report(links, 20, "Zentrova Remote Update failed because it could not find the update program.");
        return false;
    }
    const std::string program = programFolder + UpdateProgramName;
    // The ShellExecuteA result is not checked, so a failed launch is only seen when the window
    // search below finds nothing.
    ShellExecuteA(forms::Application().Handle(), "open", program.c_str(), nullptr, programFolder.c_str(),
                  SW_SHOWNORMAL);
    // The longest wait for the window is FirstWaitMs + Retries × RetryWaitMs, and the window is
    // matched by both its class and its caption.
    Sleep(timing.FirstWaitMs);
    HWND window = FindWindowA(UpdateProgramClass, UpdateProgramCaption);
    for (int i = 0; !window && i < timing.Retries; ++i) {
        Sleep(timing.RetryWaitMs);
        window = FindWindowA(UpdateProgramClass, UpdateProgramCaption);
    }
    if (!window) {
        step(-2, "Remote Update Failed", "Could not start update program.");
        Report(links, 20, "Zentrova Remote Update failed because it could not start update program.");
        return false;
    }
    if (!fromNetwork)
        return PostMessageA(window, ZVM_RUNUPDATE, 0, 0) != 0;
    // The update program reads and deletes the atom; it is ours again only when the post fails.
    UniqueGlobalAtom atom(GlobalAddAtomA(installer.substr(0, 255).c_str()));
    if (!atom || !PostMessageA(window, ZVM_RUNUPDATE, options, atom.get()))
        return false;
    (void)atom.release();
    return true;
}

TRemoteUpdate::TRemoteUpdate(SelfUpdateLinks links)
    : Links(std::move(links)), Finished(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}

TRemoteUpdate::~TRemoteUpdate() {
    // Setting Stopping makes Cancelled and wait_ report a stop, so the worker can end.
    Stopping = true;
    if (Worker.joinable()) {
        // The thread may be waiting for the main thread to show a step.
        if (forms::Application().IsMainThread())
            while (WaitForSingleObject(Finished.get(), 20) == WAIT_TIMEOUT)
                forms::Application().CheckSynchronize();
        Worker.join();
    }
    StatusForm.reset();
}

bool TRemoteUpdate::Start(SelfUpdateRequest request, std::string programFolder) {
    bool expected = false;
    // Only one update runs at a time, and a second Start returns false while BusyFlag is set.
    if (!BusyFlag.compare_exchange_strong(expected, true))
        return false;
    // Execute clears BusyFlag just before it returns, so this join waits only briefly for the old
    // thread to end.
    if (Worker.joinable())
        Worker.join(); // the previous update has ended
    // Finished is manual-reset and starts signalled. Resetting it here makes the destructor wait
    // for this run.
    ResetEvent(Finished.get());
    Worker = std::thread([this, request = std::move(request), folder = std::move(programFolder)]() mutable {
        Execute(std::move(request), std::move(folder));
    });
    return true;
}

void TRemoteUpdate::RunOnMainThread(const std::function<void()>& call) {
    // A failure inside call is swallowed, so a window problem never ends the update.
    forms::Application().Synchronize([&call] {
        try {
            call();
        } catch (const std::exception&) {
            // A window that cannot show a step does not end the update.
        }
    });
}

void TRemoteUpdate::CreateStatusForm() {
    RunOnMainThread([this] {
        StatusForm = std::make_unique<TfrmRUStatus>(nullptr);
        StatusForm->prbProgress.SetRange(0, 100);
        StatusForm->Show();
        (void)UniFunctions::ForceForegroundWindow(StatusForm->Handle());
        // RunStatusForm is set only after the form is shown, so the worker sees a null pointer
        // until the window is usable.
        RunStatusForm = StatusForm.get();
    });
}

void TRemoteUpdate::SetStatus(int step, const std::string& stepText, const std::string& progressText) {
    if (StatusWindowShown())
        RunOnMainThread([&] { ShowStatus(step, stepText, progressText); });
}

void TRemoteUpdate::SetProgress(int percent) {
    if (StatusWindowShown())
        RunOnMainThread([&] { ShowProgress(percent); });
}

void TRemoteUpdate::DisableStatusButton() {
    if (StatusWindowShown())
        RunOnMainThread([this] { RunStatusForm.load()->DisableButton(); });
}

bool TRemoteUpdate::CancelConfirmed() const {
    const TfrmRUStatus* form = RunStatusForm.load();
    return form && form->Cancelled();
}

void TRemoteUpdate::ShowStatus(int step, const std::string& stepText, const std::string& progressText) {
    TfrmRUStatus* form = RunStatusForm.load();
    if (!form)
        return;
    // Step -1 only changes the progress text and leaves the step label as it was.
    if (step >= 0)
        form->lblStep.SetText("Step " + std::to_string(step) + " of 5");
    if (!stepText.empty())
        form->lblStepDesc.SetText(stepText);
    if (!progressText.empty())
        form->lblProgress.SetText(progressText);
    // Step -2 (failure) or a step 5 whose progress text is no longer "Working..." is final. The
    // label is then forced to "Step 5 of 5" and SetButtonCaption(true) is applied to the button.
    // StartUpdateProgram's opening step 5 keeps "Working..." and so is not final.
    if (step == -2 || (step == 5 && form->lblProgress.Text() != "Working...")) {
        form->lblStep.SetText("Step 5 of 5");
        form->SetButtonCaption(true);
    }
}

void TRemoteUpdate::ShowProgress(int percent) {
    if (TfrmRUStatus* form = RunStatusForm.load())
        form->prbProgress.SetPosition(percent);
}

void TRemoteUpdate::Execute(SelfUpdateRequest request, std::string programFolder) {
    try {
        if (request.Options & UpdateShowProgress)
            CreateStatusForm();
        // The fallback folder ends with a separator, as SelfUpdateRequest requires.
        if (request.TempFolder.empty())
            request.TempFolder = TempFolder();
        ThreadHost host(*this, Stopping, programFolder + "remoteupdate.log");
        if (const auto installer = FindInstaller(request, host)) {
            // Before the hand-over, the bar goes to 100% and the cancel button is disabled.
            // StartUpdateProgram's result is ignored because its failures are already shown and
            // reported.
            SetProgress(100);
            DisableStatusButton();
            (void)StartUpdateProgram(programFolder, *installer, (request.Options & UpdateFromFile) != 0,
                                     request.Options, Links, Timing,
                                     [this](int step, const std::string& text, const std::string& progress) {
                                         SetStatus(step, text, progress);
                                     });
        }
    } catch (const std::exception& e) {
        // Any exception from the steps, including an interrupted transfer, ends the update with a
        // level-90 report.
        Report(Links, 90, std::string("Zentrova Remote Update failed: ") + e.what());
    }
    // This order matters: the form pointer is cleared first, then BusyFlag is freed for the next
    // Start, and Finished is signalled last so the destructor's wait ends only after the rest.
    RunStatusForm = nullptr;
    BusyFlag = false;
    SetEvent(Finished.get());
}

} // namespace zv::ent

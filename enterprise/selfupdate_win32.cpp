#include "enterprise/selfupdate_win32.h"

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/handles_win32.h"
#include "enterprise/selfupdatenet.h"
#include "taskmodel/zvmessages.h"

namespace zv::ent {

namespace {

// The update's steps go to the log and the configuration manager; there is no progress window.
class ThreadHost final : public SelfUpdateHost {
public:
    ThreadHost(SelfUpdateLinks& links, const std::atomic<bool>& stopping, std::string trailPath)
        : links_(links), stopping_(stopping), trailPath_(std::move(trailPath)) {
        wait_.KeepGoing = [this] { return !stopping_.load(); };
    }
    void Status(int step, const std::string& stepText, const std::string& progressText) override {
        OutputDebugStringA(
            ("Remote update step " + std::to_string(step) + ": " + stepText + " " + progressText + "\n").c_str());
    }
    void Progress(int) override {}
    void Log(int level, const std::string& text) override {
        if (links_.Log)
            links_.Log(level, text);
    }
    void SendStatusText(const std::string& text) override {
        if (links_.SendStatusText)
            links_.SendStatusText(text);
    }
    std::string FetchUpdateInf(const std::string& url) override {
        std::string text = HttpGet(url, wait_);
        std::ofstream(std::filesystem::u8path(ProgramFolder() + "update.inf"), std::ios::binary) << text;
        return text;
    }
    void Download(const std::string& server, const std::string& remotePath, const std::string& localFile,
                  int32_t) override {
        FtpDownload(server, remotePath, localFile, wait_,
                    {[this](const std::string& line) { AppendTrailLine(trailPath_, line); }, {}});
    }
    bool Cancelled() override { return stopping_.load(); }
    bool FileExists(const std::string& path) override {
        const DWORD a = GetFileAttributesA(path.c_str());
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }
    void DeleteFile(const std::string& path) override { DeleteFileA(path.c_str()); }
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
    bool Ask(const std::string& text, const std::string& caption) {
        if (links_.AskYesNo)
            return links_.AskYesNo(text, caption);
        return MessageBoxA(nullptr, text.c_str(), caption.c_str(),
                           MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST) == IDYES;
    }
    SelfUpdateLinks& links_;
    const std::atomic<bool>& stopping_;
    std::string trailPath_;
    inet::WaitPolicy wait_;
};

void Report(SelfUpdateLinks& links, int level, const std::string& text) {
    if (links.Log)
        links.Log(level, text);
    if (links.SendStatusText)
        links.SendStatusText(text);
}

} // namespace

std::string ProgramFolder() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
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
    std::string folder(buffer, n <= MAX_PATH ? n : 0);
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

std::string ReadUpdateServerSetting() {
    const char* key = "Software\\Velisk\\Zentrova";
    DWORD size = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, key, UpdateServerValue, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return {};
    std::string value(size, '\0');
    if (RegGetValueA(HKEY_CURRENT_USER, key, UpdateServerValue, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return {};
    value.resize(strnlen(value.c_str(), value.size()));
    return value;
}

bool StartUpdateProgram(const std::string& programFolder, const std::string& installer, bool fromNetwork,
                        uint32_t options, SelfUpdateLinks& links, const HandOverTiming& timing) {
    Report(links, 20, "Zentrova Remote Update starting...");
    if (GetFileAttributesA(installer.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Report(links, 20, "Zentrova Remote Update failed because it could not find the update program.");
        return false;
    }
    const std::string program = programFolder + UpdateProgramName;
    ShellExecuteA(nullptr, "open", program.c_str(), nullptr, programFolder.c_str(), SW_SHOWNORMAL);
    Sleep(timing.FirstWaitMs);
    HWND window = FindWindowA(UpdateProgramClass, UpdateProgramCaption);
    for (int i = 0; !window && i < timing.Retries; ++i) {
        Sleep(timing.RetryWaitMs);
        window = FindWindowA(UpdateProgramClass, UpdateProgramCaption);
    }
    if (!window) {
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

TRemoteUpdate::~TRemoteUpdate() {
    Stopping = true;
    if (Worker.joinable())
        Worker.join();
}

bool TRemoteUpdate::Start(SelfUpdateRequest request, std::string programFolder) {
    bool expected = false;
    if (!BusyFlag.compare_exchange_strong(expected, true))
        return false;
    if (Worker.joinable())
        Worker.join(); // the previous update has ended
    Worker = std::thread([this, request = std::move(request), folder = std::move(programFolder)]() mutable {
        Execute(std::move(request), std::move(folder));
    });
    return true;
}

void TRemoteUpdate::Execute(SelfUpdateRequest request, std::string programFolder) {
    try {
        if (request.TempFolder.empty())
            request.TempFolder = TempFolder();
        ThreadHost host(Links, Stopping, programFolder + "remoteupdate.log");
        if (const auto installer = FindInstaller(request, host))
            (void)StartUpdateProgram(programFolder, *installer, (request.Options & UpdateFromFile) != 0,
                                     request.Options, Links);
    } catch (const std::exception& e) {
        Report(Links, 90, std::string("Zentrova Remote Update failed: ") + e.what());
    }
    BusyFlag = false;
}

} // namespace zv::ent

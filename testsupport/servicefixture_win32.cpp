#include "testsupport/servicefixture_win32.h"

#include <fstream>
#include <future>
#include <sstream>

#include "base/atomtext_win32.h"
#include "base/ddeclient_win32.h"
#include "base/registrypaths.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/servicesetup_win32.h"

namespace zvtest {

namespace {

// Set before CreateWindowA and cleared only after the window is destroyed, so every message the
// window receives while it exists can be recorded.
SettingsStandIn* g_standIn = nullptr;

} // namespace

SettingsStandIn::SettingsStandIn() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &SettingsStandIn::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = zv::SettingsWindowClass;
    // If the class is already registered in this module, the call fails and the existing class,
    // with the same procedure, is used.
    RegisterClassA(&wc);
    g_standIn = this;
    hwnd_.reset(CreateWindowA(zv::SettingsWindowClass, zv::SettingsWindowCaption, WS_OVERLAPPED, 0, 0, 100, 100,
                              nullptr, nullptr, wc.hInstance, nullptr));
}

SettingsStandIn::~SettingsStandIn() {
    hwnd_.reset();
    g_standIn = nullptr;
}

LRESULT CALLBACK SettingsStandIn::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only the 100 message numbers starting at ZVM_BASE are recorded; all others get default
    // handling.
    if (g_standIn && msg >= zv::ZVM_BASE && msg < zv::ZVM_BASE + 100) {
        ReceivedMessage m{msg, wParam, {}, lParam};
        // For these messages wParam holds an atom whose text goes into Text; ZVM_TASKSTART carries
        // one only when wParam is nonzero.
        if (msg == zv::ZVM_STATUSTEXT || msg == zv::ZVM_DEPLOYSTATUSTEXT || (msg == zv::ZVM_TASKSTART && wParam != 0))
            m.Text = zv::TakeAtomText(static_cast<ATOM>(wParam));
        if (msg == zv::ZVM_LOGONSTATUS && lParam != 0) // the state in wParam, the text in lParam
            m.Text = zv::TakeAtomText(static_cast<ATOM>(lParam));
        if (msg == zv::ZVM_TASKERROR) { // the line and task name, then the error text
            // The first atom is taken as well, though its text is dropped, so both atoms of the
            // message are consumed.
            zv::TakeAtomText(static_cast<ATOM>(wParam));
            m.Text = zv::TakeAtomText(static_cast<ATOM>(lParam));
        }
        g_standIn->Messages.push_back(m);
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool SettingsStandIn::Has(UINT msg, const std::string& text) const { return Count(msg, text) > 0; }

int SettingsStandIn::Count(UINT msg, const std::string& text) const {
    int n = 0;
    for (const auto& m : Messages)
        if (m.Msg == msg && (text.empty() || m.Text == text))
            ++n;
    return n;
}

bool ServiceProcess::Start(const std::string& folder, const std::string& arguments, bool noConsole) {
    std::string command = "\"" + folder + "\\Zentrova.exe\"";
    if (!arguments.empty())
        command += " " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // DETACHED_PROCESS leaves the child without this program's console.
    if (!StartTestProcess(command, folder, false, noConsole ? DETACHED_PROCESS : 0, si, pi))
        return false;
    zv::UniqueHandle thread(pi.hThread);
    process_.reset(pi.hProcess);
    return true;
}

HWND ServiceProcess::WaitWindow(DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindService()) != nullptr; }, timeoutMs);
    return found;
}

DWORD ServiceProcess::WaitExit(DWORD timeoutMs) {
    // Without a started process the result is 0, the same as a clean exit.
    if (!process_)
        return 0;
    WaitUntil([&] { return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }, timeoutMs);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

void ServiceProcess::Stop() {
    if (!process_)
        return;
    if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
        if (HWND service = FindService())
            PostMessageA(service, zv::ZVM_KILLZENTROVA, 0, 0);
        // Ten seconds for the service to end on request, then termination, then up to five more
        // seconds for the process to go away.
        if (WaitExit(10000) == STILL_ACTIVE)
            TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
    process_.reset();
}

HWND FindService() { return FindWindowA(zv::ServiceWindowClass, zv::ServiceWindowCaption); }

int CountServiceWindows() {
    int count = 0;
    HWND after = nullptr;
    // Each search continues after the last window found, so every top-level window with this class
    // and caption is counted once.
    while ((after = FindWindowExA(nullptr, after, zv::ServiceWindowClass, zv::ServiceWindowCaption)) != nullptr)
        ++count;
    return count;
}

void ResetProductKey(const std::vector<std::pair<std::string, std::string>>& texts,
                     const std::vector<std::pair<std::string, DWORD>>& numbers) {
    // The whole tree is removed first, so values and subkeys from earlier tests are gone; return
    // codes are not checked.
    RegDeleteTreeA(HKEY_CURRENT_USER, zv::regpath::Product);
    zv::UniqueRegKey key;
    RegCreateKeyExA(HKEY_CURRENT_USER, zv::regpath::Product, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    for (const auto& [name, value] : texts)
        RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    for (const auto& [name, value] : numbers)
        RegSetValueExA(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::optional<DWORD> ReadProductDword(const std::string& name, const std::string& subKey) {
    // An empty subKey reads straight from the product key.
    const std::string path = subKey.empty() ? zv::regpath::Product : std::string(zv::regpath::Product) + "\\" + subKey;
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_DWORD, &type, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool DdeExecute(const std::string& macro) {
    // A conversation of its own thread, as another program would hold it, while this thread
    // keeps serving the stand-in window (the service sends it status texts meanwhile).
    auto done = std::async(std::launch::async, [macro] { return zv::DdeExecute("Zentrova", "System", macro).empty(); });
    // The pumping stops after 20 seconds, but get() then blocks until the conversation has ended.
    WaitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
    return done.get();
}

std::string ReadFileText(const std::string& path) {
    // A missing or unreadable file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool CopyProgram(const std::string& name, const std::string& toFolder) {
    const std::string folder = zv::testing::ProgramFolder();
    // Making a folder that already exists fails without effect; FALSE lets an earlier copy be
    // overwritten.
    CreateDirectoryA(toFolder.c_str(), nullptr);
    return CopyFileA((folder + name).c_str(), (toFolder + "\\" + name).c_str(), FALSE) != 0;
}

} // namespace zvtest

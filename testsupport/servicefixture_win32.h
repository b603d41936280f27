#pragma once
// The task service driven from outside: its process, a stand-in configuration manager window, the registry and DDE.
#include <windows.h>

#include "base/handles_win32.h"
#include "testsupport/pump_win32.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zvtest {

struct ReceivedMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    std::string Text; // the atom's text for messages that carry one
    LPARAM LParam = 0;
};

// A window of class "TfrmSettings" captioned "Zentrova Configuration Manager" in the test
// process, recording what the service sends to the configuration manager.
class SettingsStandIn {
public:
    SettingsStandIn();
    ~SettingsStandIn();
    HWND Handle() const { return hwnd_.get(); }
    std::vector<ReceivedMessage> Messages;
    bool Has(UINT msg, const std::string& text = {}) const;
    int Count(UINT msg, const std::string& text = {}) const;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    zv::UniqueWindow hwnd_;
};

// Handles the test thread's messages for ms milliseconds.
inline void Pump(DWORD ms) { zv::testing::PumpMessages(std::chrono::milliseconds(ms)); }
// Pumps until the condition holds; false after the time-out.
inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    return zv::testing::PumpUntil(condition, std::chrono::milliseconds(timeoutMs));
}

// How long a test waits for a program it started to show its first window: under Wine on a
// crowded machine (a load of 50) the configuration manager has taken over half a minute.
constexpr DWORD ProgramStartMs = 90000;

class ServiceProcess {
public:
    ~ServiceProcess() { Stop(); }
    // Starts folder\Zentrova.exe with the folder as working folder (and the arguments after
    // the program's name when given). Started with no console of its own, a program the service
    // starts that needs one gets a console window, as when a person starts the service;
    // otherwise it shares this program's console.
    bool Start(const std::string& folder, const std::string& arguments = {}, bool noConsole = false);
    HWND WaitWindow(DWORD timeoutMs = ProgramStartMs);
    // Exit code, or STILL_ACTIVE after the time-out.
    DWORD WaitExit(DWORD timeoutMs);
    // Asks the service to end (ZVM_KILLZENTROVA), then ends the process if it did not.
    void Stop();
    HANDLE Process() const { return process_.get(); }

private:
    zv::UniqueHandle process_;
};

HWND FindService();
int CountServiceWindows();

// Removes the product key and writes the given values (texts and integers).
void ResetProductKey(const std::vector<std::pair<std::string, std::string>>& texts,
                     const std::vector<std::pair<std::string, DWORD>>& numbers);
// Empty when absent.
std::optional<DWORD> ReadProductDword(const std::string& name, const std::string& subKey = {});

// Executes a macro on the service's DDE topic; false when it was not accepted.
bool DdeExecute(const std::string& macro);

std::string ReadFileText(const std::string& path);
bool CopyProgram(const std::string& name, const std::string& toFolder);

} // namespace zvtest

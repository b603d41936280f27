#pragma once
// What the preferences dialog shows and checks, apart from its windows: the texts beside the
// sliders, the logging level to threshold mapping, the checks of OK, and the saved log-on
// settings under the "Client" subkey of the product key.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// Logging level slider: positions 0 ("None") to 5 ("All").
inline constexpr int LoggingLevels = 6;
// The threshold a position stores (1, 90, 30, 20, 10, 0).
int ThresholdOfLoggingLevel(int position);
// The position of a stored threshold; 0 for a threshold the slider does not offer.
int LoggingLevelOfThreshold(int threshold);
std::string LoggingLevelCaption(int position);

std::string ScanRateCaption(int seconds); // "Every 1 second", "Every 5 seconds"
std::string DelayCaption(int ms);         // "100ms Delay"
std::string ScanStatusText(int seconds);  // the main window's first status panel

struct PrefsMessage {
    std::string Text;
    std::string Title;
};

// What OK checks, as the dialog's controls stand.
struct PrefsCheckInput {
    int LoggingLevel = 0;
    std::string LogFile;
    std::string ScriptPath;
    bool Connect = false;
    bool RasAvailable = false;
    bool OnlyIfConnection = false;
    int DialUpIndex = -1; // the selected line of the dial-up list; 0 is the placeholder line
    std::string ClientName; // the display name the machine logs on under
    bool ProtectList = false;
    std::string ListPassword;
    std::string ConfirmPassword;
};

struct PrefsCheckResult {
    bool Ok = true;
    // Filled in without a message: the log file when logging is on and none is named, the
    // script folder when none is named.
    std::optional<std::string> LogFile;
    std::optional<std::string> ScriptPath;
    std::vector<PrefsMessage> Messages; // in the order they are shown
    bool ShowSecurityPage = false;
    // The display name cannot be logged on under: its page is shown and its field focused.
    bool ShowClientName = false;
};

// Every check runs; programFolder ends with its separator.
PrefsCheckResult CheckPrefs(const PrefsCheckInput& in, const std::string& programFolder);

// The "Client" subkey of the product key, where the enterprise log-on settings are kept.
class ClientSettingsStore {
public:
    virtual ~ClientSettingsStore() = default;
    // Opens the key, creating it when asked; false when it cannot be opened.
    virtual bool Open(bool create) = 0;
    // The stored bytes of a value of any type (a text with its terminating NUL); none when
    // the value or the key is missing.
    virtual std::optional<std::string> ReadRaw(const std::string& name) = 0;
    virtual bool ValueExists(const std::string& name) = 0;
    virtual bool WriteString(const std::string& name, const std::string& value) = 0;
    virtual bool WriteInteger(const std::string& name, int value) = 0;
    virtual bool WriteBool(const std::string& name, bool value) = 0;
};

// The key in memory (tests).
class MemoryClientSettings : public ClientSettingsStore {
public:
    bool KeyExists = false;
    bool CanCreate = true;
    int WritesBeforeFailure = -1; // below 0: writes never fail
    std::map<std::string, std::string> Raw;

    bool Open(bool create) override;
    std::optional<std::string> ReadRaw(const std::string& name) override;
    bool ValueExists(const std::string& name) override { return KeyExists && Raw.count(name) != 0; }
    bool WriteString(const std::string& name, const std::string& value) override;
    bool WriteInteger(const std::string& name, int value) override;
    bool WriteBool(const std::string& name, bool value) override { return WriteInteger(name, value ? 1 : 0); }
    // A stored text as the dialog reads it back.
    std::string Text(const std::string& name) const;

private:
    bool Write(const std::string& name, std::string bytes);
};

// The key of the running system (HKEY_CURRENT_USER on Windows; a memory key natively).
std::shared_ptr<ClientSettingsStore> SystemClientSettings();

struct LogonSettings {
    std::string Username;
    std::string Password; // in clear
    bool Remember = true;
    bool Connect = false; // "AttemptLogon"
    std::string Server;
    std::string ClientName;
    bool OnlyIfConnection = false;
    std::string DialUpName; // "RASName", written only with OnlyIfConnection
};

// The stored settings as the page shows them, each text read whole. Empty when the key, or
// one of "Username", "Password", "Server", "Remember" and "AttemptLogon", is missing (the
// page then keeps its defaults). DialUpFound tells whether "RASName" named an entry of dialUps.
struct LoadedLogon {
    LogonSettings Settings;
    bool DialUpFound = false;
};
std::optional<LoadedLogon> ReadLogonSettings(ClientSettingsStore& store, const std::vector<std::string>& dialUps);

// Writes the settings: the password coded when remembered, else one blank; "FirstNetworkRun"
// only when absent. False when the key cannot be opened or a write fails (the values written
// before stay).
bool WriteLogonSettings(ClientSettingsStore& store, const LogonSettings& settings);

} // namespace zv

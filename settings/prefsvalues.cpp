/*
 * Implements the slider captions and the logging level mappings, the checks the preferences dialog
 * runs on OK, an in-memory Client key, and the reading and writing of the log-on settings through
 * any ClientSettingsStore. CheckPrefs only reads its input and reports what to fill in, which
 * messages to show and which page to bring forward. ReadLogonSettings and WriteLogonSettings call
 * the store's Open before any value call, so the same code runs against the registry or
 * MemoryClientSettings.
 */
#include "settings/prefsvalues.h"

#include <cstdint>
#include <cstring>

#include "base/textconv.h"
#include "taskmodel/clientalias.h"
#include "taskmodel/password.h"

namespace zv {

namespace {
// Indexed by slider position. Position 0 stores 1 and position 5 stores 0, so the thresholds do
// not rise or fall steadily with the position.
constexpr int Thresholds[LoggingLevels] = {1, 90, 30, 20, 10, 0};
constexpr const char* LevelCaptions[LoggingLevels] = {"None",           "Critical Errors", "High Priority",
                                                      "Medium Priority", "Low Priority",    "All"};
} // namespace

// Out-of-range positions fall back to position 0's threshold, so -1 or 6 both give 1.
int ThresholdOfLoggingLevel(int position) {
    return position >= 0 && position < LoggingLevels ? Thresholds[position] : Thresholds[0];
}

// Searches for an exact match: 30 gives 2, while 50 gives 0, the same as a stored 1.
int LoggingLevelOfThreshold(int threshold) {
    for (int p = 0; p < LoggingLevels; ++p)
        if (Thresholds[p] == threshold)
            return p;
    return 0;
}

std::string LoggingLevelCaption(int position) {
    return position >= 0 && position < LoggingLevels ? LevelCaptions[position] : LevelCaptions[0];
}

// Only 1 takes the singular; 0 reads "Every 0 seconds".
std::string ScanRateCaption(int seconds) {
    return seconds == 1 ? "Every 1 second" : "Every " + IntToStr(seconds) + " seconds";
}

std::string DelayCaption(int ms) { return IntToStr(ms) + "ms Delay"; }

std::string ScanStatusText(int seconds) { return "Scan: Every " + IntToStr(seconds) + " seconds"; }

PrefsCheckResult CheckPrefs(const PrefsCheckInput& in, const std::string& programFolder) {
    PrefsCheckResult out;
    // Filled in only when logging is on and no file is named; a named file is left as typed.
    if (in.LoggingLevel != 0 && in.LogFile.empty())
        out.LogFile = programFolder + "zentrova.log";
    if (in.ScriptPath.empty())
        out.ScriptPath = programFolder;
    // No line chosen counts as the placeholder: an empty dial-up name would be saved.
    if (in.Connect && in.RasAvailable && in.OnlyIfConnection && in.DialUpIndex <= 0) {
        // Runs only when connecting, RAS is present and the dial-up condition is ticked; any index
        // of 1 or above passes.
        out.Messages.push_back({"Please select a valid dial-up connection.", "Invalid Dial-Up Connection"});
        out.Ok = false;
    }
    // The name goes into the header of every message the server relays from this machine, where
    // it must stand exactly; an empty one is allowed (the machine is then not set up).
    if (in.Connect && !in.ClientName.empty())
        if (const std::string problem = ClientNameProblem(in.ClientName); !problem.empty()) {
            // ClientNameProblem returns an empty text for a usable name; the message shows the
            // rejected name through PrintableName.
            out.Messages.push_back({"The display name \"" + PrintableName(in.ClientName) +
                                        "\" cannot be used to log on to a Zentrova Enterprise Server: " + problem + ".",
                                    "Invalid Display Name"});
            out.Ok = false;
            out.ShowClientName = true;
        }
    if (in.ProtectList) {
        // An empty password fails before the comparison, so the mismatch message never follows it.
        if (in.ListPassword.empty()) {
            out.Messages.push_back({"You must supply a password for the task list.", "Missing Password"});
            out.Ok = false;
        } else if (in.ListPassword != in.ConfirmPassword) {
            out.Messages.push_back({"The password and confirmation password do not match.  Please reenter your "
                                    "passwords.",
                                    "Mismatched Passwords"});
            out.Ok = false;
        }
        // Reads the overall Ok, so when the list is protected, a failure of an earlier check also
        // sets it.
        out.ShowSecurityPage = !out.Ok;
    }
    return out;
}

// ---- the Client key ----

bool MemoryClientSettings::Open(bool create) {
    // The key appears only when creation is asked for and CanCreate allows it; an existing key
    // stays open either way.
    if (!KeyExists && create && CanCreate)
        KeyExists = true;
    return KeyExists;
}

std::optional<std::string> MemoryClientSettings::ReadRaw(const std::string& name) {
    if (!KeyExists)
        return std::nullopt;
    auto it = Raw.find(name);
    if (it == Raw.end())
        return std::nullopt;
    return it->second;
}

bool MemoryClientSettings::Write(const std::string& name, std::string bytes) {
    // WritesBeforeFailure counts down: with 2, two writes succeed and the third and later ones
    // fail; below 0 it is never touched.
    if (!KeyExists || WritesBeforeFailure == 0)
        return false;
    if (WritesBeforeFailure > 0)
        --WritesBeforeFailure;
    Raw[name] = std::move(bytes);
    return true;
}

bool MemoryClientSettings::WriteString(const std::string& name, const std::string& value) {
    // Keeps the terminating NUL, as ReadRaw's contract expects of a stored text.
    return Write(name, value + '\0');
}

bool MemoryClientSettings::WriteInteger(const std::string& name, int value) {
    // Four bytes, lowest first: 1 becomes 01 00 00 00 and -1 becomes FF FF FF FF.
    std::string bytes(4, '\0');
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return Write(name, std::move(bytes));
}

std::string MemoryClientSettings::Text(const std::string& name) const {
    auto it = Raw.find(name);
    // c_str() stops at the first NUL, which drops the terminator that WriteString added.
    return it == Raw.end() ? std::string() : std::string(it->second.c_str());
}

namespace {
// A stored text read whole, up to its terminator; none when missing.
std::optional<std::string> ReadText(ClientSettingsStore& store, const char* name) {
    auto raw = store.ReadRaw(name);
    if (!raw)
        return std::nullopt;
    // strnlen stops at the first NUL but never reads past the value's size, so a value stored
    // without a terminator is taken whole.
    return std::string(raw->c_str(), strnlen(raw->data(), raw->size()));
}
} // namespace

std::optional<LoadedLogon> ReadLogonSettings(ClientSettingsStore& store, const std::vector<std::string>& dialUps) {
    if (!store.Open(false))
        return std::nullopt;
    auto username = ReadText(store, "Username");
    // Each read runs only when the one before found its value; the first of the five that is
    // missing makes the whole result empty.
    auto password = username ? ReadText(store, "Password") : std::nullopt;
    auto server = password ? ReadText(store, "Server") : std::nullopt;
    auto remember = server ? ReadText(store, "Remember") : std::nullopt;
    auto attempt = remember ? ReadText(store, "AttemptLogon") : std::nullopt;
    if (!attempt)
        return std::nullopt;
    LoadedLogon out;
    LogonSettings& s = out.Settings;
    auto type = store.ReadRaw("ConnectionType");
    // Any non-zero byte in ConnectionType turns the dial-up condition on; a missing value, or one
    // made only of zero bytes, leaves it off.
    if (type && type->find_first_not_of('\0') != std::string::npos) {
        s.OnlyIfConnection = true;
        if (auto name = ReadText(store, "RASName")) {
            for (const auto& entry : dialUps) {
                // The name is kept in the list's own spelling. When no entry matches, DialUpName
                // stays empty and DialUpFound stays false.
                if (SameText(entry, *name)) {
                    s.DialUpName = entry;
                    out.DialUpFound = true;
                    break;
                }
            }
        }
    }
    s.Username = *username;
    s.Password = DecodePassword(*password);
    s.Server = *server;
    // Any text other than "0", an empty one included, counts as on.
    s.Remember = *remember != "0";
    s.Connect = *attempt != "0";
    // ClientName alone may be missing; it then defaults to "Zentrova".
    s.ClientName = ReadText(store, "ClientName").value_or("Zentrova");
    return out;
}

bool WriteLogonSettings(ClientSettingsStore& store, const LogonSettings& s) {
    if (!store.Open(true))
        return false;
    // Checked before any write, so the flag is written only on a key that lacked it at the start.
    const bool firstRunMissing = !store.ValueExists("FirstNetworkRun");
    // The && chain stops at the first failed write. Values written before it stay, and RASName is
    // left untouched when ConnectionType is 0.
    return store.WriteString("Username", s.Username) && store.WriteString("Server", s.Server) &&
           store.WriteString("Password", s.Remember ? EncodePassword(s.Password) : std::string(" ")) &&
           store.WriteString("Remember", s.Remember ? "1" : "0") &&
           store.WriteString("AttemptLogon", s.Connect ? "1" : "0") && store.WriteString("ClientName", s.ClientName) &&
           (!firstRunMissing || store.WriteBool("FirstNetworkRun", false)) &&
           (s.OnlyIfConnection
                ? store.WriteInteger("ConnectionType", 1) && store.WriteString("RASName", s.DialUpName)
                : store.WriteInteger("ConnectionType", 0));
}

} // namespace zv

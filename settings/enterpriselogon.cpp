/*
 * Keeps the enterprise log-on settings, the recent servers and the Net-Update choice in the
 * product's stored values through ProductValues, with MemoryProductValues holding them in nested
 * maps. Every reader and writer first calls Open, which selects the subkey that the following
 * reads and writes act on. The calls must come in that order, and a failed Open leaves nothing
 * selected. The remaining functions only compute: they turn the Net-Update dialog's choice into
 * flags and format the elapsed time and the list of shortened fields.
 */
#include "settings/enterpriselogon.h"

#include <cmath>
#include <cstdlib>

#include "taskmodel/password.h"

namespace zv {

bool MemoryProductValues::Open(const std::string& subKey, bool create) {
    // Cleared first, so after a failed Open no key is selected; later reads answer empty and
    // writes answer false.
    open_ = nullptr;
    auto it = Keys.find(subKey);
    if (it == Keys.end()) {
        if (!create || FailWrites)
            return false;
        // The pointer taken below stays valid as other keys are added, since std::map never moves
        // its elements.
        it = Keys.emplace(subKey, std::map<std::string, Value>{}).first;
    }
    open_ = &it->second;
    return true;
}

std::optional<std::string> MemoryProductValues::ReadText(const std::string& name) {
    if (!open_)
        return std::nullopt;
    auto it = open_->find(name);
    if (it == open_->end())
        return std::nullopt;
    // A stored number reads as its decimal text, so 1 reads as "1".
    return it->second.IsNumber ? std::to_string(it->second.Number) : it->second.Text;
}

std::optional<int> MemoryProductValues::ReadNumber(const std::string& name) {
    if (!open_)
        return std::nullopt;
    auto it = open_->find(name);
    if (it == open_->end())
        return std::nullopt;
    if (it->second.IsNumber)
        return it->second.Number;
    char* end = nullptr;
    const long n = std::strtol(it->second.Text.c_str(), &end, 10);
    // Only a text that is wholly a number counts: "12" gives 12, while "12a" and "" give nothing.
    if (it->second.Text.empty() || *end)
        return std::nullopt;
    return static_cast<int>(n);
}

bool MemoryProductValues::WriteText(const std::string& name, const std::string& value) {
    if (!open_ || FailWrites)
        return false;
    (*open_)[name] = {false, 0, value};
    return true;
}

bool MemoryProductValues::WriteNumber(const std::string& name, int value) {
    if (!open_ || FailWrites)
        return false;
    (*open_)[name] = {true, value, {}};
    return true;
}

bool MemoryProductValues::WriteBool(const std::string& name, bool value) {
    return WriteNumber(name, value ? 1 : 0);
}

bool GetLogonPreferences(ProductValues& values, LogonPrefsStruct& out) {
    // A missing Client key blanks the name, password, server and both flags; a later missing value
    // returns with the fields read so far.
    if (!values.Open(ClientSubKey, false)) {
        out.UserName.clear();
        out.Password.clear();
        out.Server.clear();
        out.Remember = false;
        out.AttemptLogon = false;
        return false;
    }
    const auto user = values.ReadText("Username");
    if (!user)
        return false;
    out.UserName = *user;
    const auto password = values.ReadText("Password");
    if (!password)
        return false;
    // An empty stored password is not decoded and leaves out.Password as it was.
    if (!password->empty())
        out.Password = DecodePassword(*password);
    const auto server = values.ReadText("Server");
    if (!server)
        return false;
    out.Server = *server;
    const auto remember = values.ReadText("Remember");
    if (!remember)
        return false;
    // Any text other than "0", even an empty one, counts as set.
    out.Remember = *remember != "0";
    const auto attempt = values.ReadText("AttemptLogon");
    if (!attempt)
        return false;
    out.AttemptLogon = *attempt != "0";
    // The connection the service dials before it logs on travels with the request.
    const auto type = values.ReadNumber("ConnectionType");
    // A missing or non-numeric type counts as no dial-up; the entry name is read only for dial-up,
    // and a missing one gives "".
    out.DialUp = type && *type != 0;
    out.RasName = out.DialUp ? values.ReadText("RASName").value_or("") : std::string();
    const auto client = values.ReadText("ClientName");
    if (!client)
        return false;
    out.ClientName = *client;
    return true;
}

bool IsAttemptLogonSet(ProductValues& values) {
    if (!values.Open(ClientSubKey, false))
        return false;
    const auto text = values.ReadText("AttemptLogon");
    return text && *text != "0";
}

bool IsFirstNetworkRun(ProductValues& values) {
    if (!values.Open(ClientSubKey, false))
        return false;
    const auto value = values.ReadNumber("FirstNetworkRun");
    return value && *value != 0;
}

void StoreRegistrationSettings(ProductValues& values, const ZVRegistrationRecord& r) {
    if (!values.Open(ClientSubKey, true))
        return;
    (void)values.WriteText("AttemptLogon", "1");
    (void)values.WriteText("ClientName", r.MachineName);
    (void)values.WriteText("Password", EncodePassword(r.UserPassword));
    (void)values.WriteText("Remember", "1");
    (void)values.WriteText("Server", r.Server);
    (void)values.WriteText("Username", r.UserName);
    (void)values.WriteBool("FirstNetworkRun", false);
}

std::vector<std::string> RecentServerList(ProductValues& values) {
    std::vector<std::string> list{"localhost"};
    if (!values.Open(ServersSubKey, false))
        return list;
    // Up to six names in all: "localhost" plus at most five stored ones.
    for (int n = 1; n <= 5; ++n)
        if (auto server = values.ReadText("LastServer" + std::to_string(n)))
            list.push_back(*server);
    return list;
}

std::optional<RemoteUpdateProblem> FillRemoteUpdateOptions(const RemoteUpdateChoice& choice,
                                                           RemoteUpdateOptionsStruct& options) {
    // Built as a sum of distinct bits: a network path with progress shown and RebootChoice 1 gives
    // 1 + 4 + 16 = 21.
    int flags = 0;
    if (!choice.Network) {
        // A problem returns before anything is written, so options stays untouched.
        if (choice.FtpServer.empty())
            return RemoteUpdateProblem{"You must specify an FTP server where Zentrova can download the update.",
                                       "Missing FTP Server"};
        options.UseFtp = true;
        options.UseNetworkPath = false;
        options.Location = choice.FtpServer;
    } else {
        if (choice.NetworkPath.empty())
            return RemoteUpdateProblem{"You must specify a network path where Zentrova can download the update.",
                                       "Missing Network Path"};
        options.UseFtp = false;
        options.UseNetworkPath = true;
        flags += nuNetworkPath;
        options.Location = choice.NetworkPath;
    }
    options.UseOther = false;
    if (choice.ShowProgress)
        flags += nuShowProgress;
    static constexpr int reboot[] = {nuReboot, nuPrompt, nuDontUpdate};
    // A RebootChoice outside 0 to 2 adds no reboot flag.
    if (choice.RebootChoice >= 0 && choice.RebootChoice < 3)
        flags += reboot[choice.RebootChoice];
    options.Flags = flags;
    return std::nullopt;
}

StoredUpdateChoice ReadUpdateChoice(ProductValues& values) {
    StoredUpdateChoice stored;
    // The empty name opens the product key itself; when it is absent, both fields stay empty.
    if (!values.Open("", false))
        return stored;
    stored.Type = values.ReadNumber("NUType");
    stored.NetworkPath = values.ReadText("NUNetworkPath");
    return stored;
}

void StoreUpdateChoice(ProductValues& values, bool network, const std::string& networkPath) {
    if (!values.Open("", true))
        return;
    // Type 0 does not erase an earlier NUNetworkPath.
    if (network && !networkPath.empty()) {
        (void)values.WriteNumber("NUType", 1);
        (void)values.WriteText("NUNetworkPath", networkPath);
    } else {
        (void)values.WriteNumber("NUType", 0);
    }
}

std::string ElapsedText(TDateTime since, TDateTime now) {
    // The difference is in days: 1.5 days rounds to 129600 seconds, which is shown as "1 days, 12
    // hours, 0 minutes, 0 seconds".
    long long seconds = std::llround((now - since) * 86400.0);
    // A since later than now gives zero seconds.
    if (seconds < 0)
        seconds = 0;
    const long long days = seconds / 86400;
    const long long hours = seconds / 3600 % 24;
    const long long minutes = seconds / 60 % 60;
    return std::to_string(days) + " days, " + std::to_string(hours) + " hours, " + std::to_string(minutes) +
           " minutes, " + std::to_string(seconds % 60) + " seconds";
}

std::string CutFieldsText(const std::vector<CutField>& cut) {
    if (cut.empty())
        return {};
    std::string text = "These entries are longer than the server request can carry and were shortened:";
    for (const CutField& c : cut)
        text += "\n" + c.Name + ": first " + std::to_string(c.Kept) + " characters kept";
    return text;
}

} // namespace zv

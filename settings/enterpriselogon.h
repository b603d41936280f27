#pragma once
// What the configuration manager keeps of the enterprise log-on: the saved client settings
// under the product's "Client" key, the servers used last, the Net-Update choices, and the
// texts of the connection windows. Portable: the registry is reached through ProductValues.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "console/netwizardmodel.h"
#include "taskmodel/logonrecords.h"

namespace zv {

// The saved enterprise log-on settings.
struct LogonPrefsStruct {
    std::string UserName;
    std::string Password; // decoded
    std::string Server;
    bool Remember = false;
    std::string ClientName;
    bool AttemptLogon = false;
    bool DialUp = false;
    std::string RasName;
};

// Values of the product key and its subkeys ("" is the product key itself).
class ProductValues {
public:
    virtual ~ProductValues() = default;
    // Opens the subkey, creating it when asked; false when it is absent or cannot be made.
    virtual bool Open(const std::string& subKey, bool create) = 0;
    // The value at its full size; a number reads as its decimal text; empty when absent.
    virtual std::optional<std::string> ReadText(const std::string& name) = 0;
    // A number, or a text that is one; empty otherwise.
    virtual std::optional<int> ReadNumber(const std::string& name) = 0;
    virtual bool WriteText(const std::string& name, const std::string& value) = 0;
    virtual bool WriteNumber(const std::string& name, int value) = 0;
    // Stored as a number 0 or 1.
    virtual bool WriteBool(const std::string& name, bool value) = 0;
};

// The registry in memory, for tests.
class MemoryProductValues : public ProductValues {
public:
    struct Value {
        bool IsNumber = false;
        int Number = 0;
        std::string Text;
    };
    std::map<std::string, std::map<std::string, Value>> Keys; // subkey -> values
    bool FailWrites = false;

    bool Open(const std::string& subKey, bool create) override;
    std::optional<std::string> ReadText(const std::string& name) override;
    std::optional<int> ReadNumber(const std::string& name) override;
    bool WriteText(const std::string& name, const std::string& value) override;
    bool WriteNumber(const std::string& name, int value) override;
    bool WriteBool(const std::string& name, bool value) override;
    void SetText(const std::string& subKey, const std::string& name, const std::string& text) {
        Keys[subKey][name] = {false, 0, text};
    }

private:
    std::map<std::string, Value>* open_ = nullptr;
};

inline constexpr const char* ClientSubKey = "Client";
inline constexpr const char* ServersSubKey = "Servers";

// Reads "Username", "Password", "Server", "Remember", "AttemptLogon" in turn (each must be
// there for the next to be read), then "ClientName"; true only when all six were read. The
// values fill the structure as far as they were read; texts are taken whole. The stored
// connection type and dial-up entry are read too, without bearing on the answer.
bool GetLogonPreferences(ProductValues& values, LogonPrefsStruct& out);
// The value "AttemptLogon" exists and is not "0".
bool IsAttemptLogonSet(ProductValues& values);
// The boolean "FirstNetworkRun"; false when absent.
bool IsFirstNetworkRun(ProductValues& values);

// Stores the client settings of a finished registration: the Client key is made when missing,
// write errors are ignored.
void StoreRegistrationSettings(ProductValues& values, const ZVRegistrationRecord& record);

// "LastServer1" to "LastServer5" under Servers, in that order, after "localhost"; the gaps
// are skipped and duplicates kept.
std::vector<std::string> RecentServerList(ProductValues& values);

// The Net-Update choices that the Net-Update command sends to the task service.
struct RemoteUpdateOptionsStruct {
    bool UseFtp = false;
    bool UseNetworkPath = false;
    bool UseOther = false;
    int Flags = 0;
    std::string Location;
};
enum : int {
    nuNetworkPath = 1,
    nuShowProgress = 4,
    nuReboot = 8,
    nuPrompt = 16,
    nuDontUpdate = 32,
};
// What the Net-Update dialog holds when OK is pressed.
struct RemoteUpdateChoice {
    bool Network = false;
    std::string FtpServer;
    std::string NetworkPath;
    bool ShowProgress = true;
    int RebootChoice = 0; // 0 reboot, 1 prompt, 2 don't update
};
struct RemoteUpdateProblem {
    std::string Text, Caption;
};
// Fills the options, or answers the problem that keeps the dialog open.
std::optional<RemoteUpdateProblem> FillRemoteUpdateOptions(const RemoteUpdateChoice& choice,
                                                           RemoteUpdateOptionsStruct& options);
// The last choice stored under the product key: "NUType" (0 FTP, 1 network) and "NUNetworkPath".
struct StoredUpdateChoice {
    std::optional<int> Type;
    std::optional<std::string> NetworkPath;
};
StoredUpdateChoice ReadUpdateChoice(ProductValues& values);
// Network with a path stores type 1 and the path; anything else type 0 and keeps the path.
void StoreUpdateChoice(ProductValues& values, bool network, const std::string& networkPath);

// "D days, H hours, M minutes, S seconds" since the log-on (nothing negative).
std::string ElapsedText(TDateTime since, TDateTime now);

// Names the texts that were shortened to fit a record, for the user; empty when none was.
std::string CutFieldsText(const std::vector<CutField>& cut);

} // namespace zv

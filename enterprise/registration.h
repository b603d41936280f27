#pragma once
// Machine and user registration with the enterprise server: the administrator's authorisation,
// the add-machine and add-user requests and their answers. It runs inside a log-on attempt of
// TLogonSession that was started with registration; once both are registered the session logs
// on again normally.
#include <cstdint>
#include <string>

#include "enterprise/logonsession.h"
#include "taskmodel/logonrecords.h"

namespace zv {

namespace regtext {
inline constexpr const char* SettingUp = "Setting up client...";
inline constexpr const char* AdminFailedBefore = "The administrator login failed: ";
inline constexpr const char* AdminFailedAfter = ". Registration cannot continue.";
inline constexpr const char* AdminFailedTitle = "Administrator Login Failed";
inline constexpr const char* AddMachineTimedOut = "Add machine request timed out.";
inline constexpr const char* MachineRegistered = "New machine registered successfully.  Verifying user...";
inline constexpr const char* MachineAlready = "Machine already is registered.  Verifying user...";
inline constexpr const char* MachineRefused = "Machine could not be registered: ";
inline constexpr const char* AddUserTimedOut = "Request to register user timed out.";
inline constexpr const char* UserAlready = "User already is registered.  Attempting logon...";
inline constexpr const char* UserRefused =
    "User could not be registered with the database.  Contact your Zentrova Enterprise Administrator.";
inline constexpr const char* Succeeded = "The last command executed successfully.";
} // namespace regtext

// Server codes of an entry that is already present.
inline constexpr int MachineAlreadyRegistered = 114;
inline constexpr int UserAlreadyRegistered = 113;

struct NetworkMessageResultStruct {
    int32_t Code = 0; // 1 for success, else the server's error code
    std::string Text;
};

// What the registration needs beyond the log-on session's client and host.
class RegistrationHost {
public:
    virtual ~RegistrationHost() = default;
    // Stores "FirstNetworkRun"; false when the Client key cannot be opened.
    virtual bool WriteFirstNetworkRun(bool value) = 0;
    // The message box of a refused administrator.
    virtual void ShowAdminLoginFailed(const std::string& text) = 0;
};

class TRegistration {
public:
    TRegistration(TLogonSession& session, LogonClient& client, LogonHost& host, RegistrationHost& regHost)
        : session_(session), client_(client), host_(host), regHost_(regHost) {}

    // The registration on the connection the session has just made; true when the machine and
    // the user are registered (the session then logs on again with settings).
    bool SetupNewClient(const LogonPrefsStruct& settings, const ZVRegistrationRecord& record);
    bool AuthorizeAdmin(const LogonPrefsStruct& settings, const std::string& adminName,
                        const std::string& adminPassword);

    // The server's answers to requests 18 and 17.
    void AddClientResponse(const TStrings& lines);
    void AddUserResponse(const TStrings& lines);

    bool RegistrationOk = false;
    NetworkMessageResultStruct LastResult;

private:
    // LastResult (and on failure LastErrorText) from an answer; true when it was a refusal.
    bool ReadResult(const TStrings& lines);

    TLogonSession& session_;
    LogonClient& client_;
    LogonHost& host_;
    RegistrationHost& regHost_;
};

} // namespace zv

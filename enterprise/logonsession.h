#pragma once
// The service's side of the enterprise connection: one log-on attempt, the server's answers to
// the log-in and to the user's authorisation, log-off and the server's shut-down notice, and the
// answer to another client's task-list request. The state lives here; what it needs of the
// enterprise client and of the system comes through LogonClient and LogonHost, so that the
// rules run the same under a fake client as under the real one.
#include <cstdint>
#include <optional>
#include <string>

#include "base/textconv.h"
#include "taskmodel/logonrecords.h"

namespace zv {

// The log-on settings of one attempt.
struct LogonPrefsStruct {
    std::string UserName;
    std::string Password; // plain
    std::string Server;
    bool Remember = false;
    std::string ClientName;
    bool AttemptLogon = false;
    int32_t DialUp = 0;
    std::string RasName;
};

// The log-on record Settings wrote into the shared block, as settings of an attempt.
LogonPrefsStruct LogonPrefsFromRecord(const ZVLogonRecord& record);

// States of ZVM_LOGONSTATUS.
enum : int { lsAttempting = 1, lsConnected = 2, lsFailed = 3 };

namespace logontext {
inline constexpr const char* AttemptingTo = "Attempting to connect to ";
inline constexpr const char* As = " as ";
inline constexpr const char* CannotConnectTo = "Cannot connect to server ";
inline constexpr const char* CannotContact = ".  Cannot contact server.";
// "Cannot log on to server " server ": the server's answer did not come from the server's name
// \"entserv\" but from \"" name "\". The enterprise server must answer under the name entserv."
inline constexpr const char* CannotLogOnTo = "Cannot log on to server ";
inline constexpr const char* AnswerNotFromServerBefore = ": the server's answer did not come from the server's name \"";
inline constexpr const char* AnswerNotFromServerMiddle = "\" but from \"";
inline constexpr const char* AnswerNotFromServerAfter = "\". The enterprise server must answer under the name ";
inline constexpr const char* Authorizing = "Authorizing... ";
inline constexpr const char* ConnectionToServer = "Connection to server ";
inline constexpr const char* RefusedPasswordRequired = " refused: Password required.";
inline constexpr const char* Refused = " refused: ";
inline constexpr const char* ConnectedToServer = "Connected to server ";
inline constexpr const char* ConnectionRefused = "Connection refused: ";
inline constexpr const char* Aborted = "Logon attempt aborted.";
inline constexpr const char* PortWillNotOpen = "Cannot establish connection.  Port will not open.";
inline constexpr const char* SetupNotCompleted = "Setup has not been completed.";
inline constexpr const char* NotAuthorized = "Could not authorize user.  The security system is not responding.";
inline constexpr const char* LoggedOut = "Logged out of server.";
inline constexpr const char* ServerShutDown = "Server shut down.  Zentrova logged off of server.";
inline constexpr const char* LoginFailed = "Login attempt failed.  Zentrova is not logged into a server at this time.";
inline constexpr const char* MustRegister =
    "Machine needs to be registered through the Registration Wizard in the Zentrova Configuration Manager before "
    "machine can logon to the network.";
inline constexpr const char* AlreadyAttempting =
    "A log-on request arrived while another log-on attempt was still waiting for the server; it was not started.";
inline constexpr const char* TaskListAnsweredTo = "Sent the task list to ";
inline constexpr const char* TaskListNoAsker = "A task list message without a \"FROM\" line was not answered.";
// "The name \"" name "\" cannot be used to log on: " why "."
inline constexpr const char* NameUnusableBefore = "The name \"";
inline constexpr const char* NameUnusableAfter = "\" cannot be used to log on: ";
} // namespace logontext

// A fingerprint of what a log-on attempt uses of its settings, to tell whether they changed.
uint64_t LogonSettingsFingerprint(const LogonPrefsStruct& settings);

// When the watchdog tries a refused log-on again. A refusal (the server's, or this service's own
// when no password is stored or the name cannot be used) is tried again at the next tick, each
// further refusal of the same settings after twice as many ticks as the one before, up to 30
// minutes between tries; an accepted log-on, a log-off, or settings changed since the refusal
// start again from the next tick. A try that goes unanswered is no refusal and changes nothing.
class TRefusalBackoff {
public:
    static constexpr int LongestWaitMs = 30 * 60 * 1000;

    void Refused(uint64_t settings);
    void Reset();
    // A watchdog tick (every periodMs) that would log on again with these settings: whether it
    // tries now. Each call counts as one tick.
    bool TryAtTick(uint64_t settings, int periodMs);
    // How many ticks after the latest refusal the next try comes (0 while none is held).
    int TicksBetweenTries(int periodMs) const;

private:
    std::optional<uint64_t> refusedSettings_;
    int refusals_ = 0;
    int ticks_ = 0; // since the latest refusal or try
};

// Error code of an authorisation refused because the machine is not registered.
inline constexpr int MachineNotRegistered = 120;

// What the session uses of the service's one enterprise client.
class LogonClient {
public:
    virtual ~LogonClient() = default;
    // Sets the client's names and binds its answers to the session (InitClientObj); false when
    // there is no client.
    virtual bool Prepare(const LogonPrefsStruct& settings) = 0;
    // Starts the library's log-in; the answer arrives as LoginResponse.
    virtual void StartLogIn() = 0;
    virtual bool LogOut() = 0;
    virtual std::string Alias() const = 0;
    virtual bool Authorized() const = 0;
    virtual void SetAuthorized(bool on) = 0;
    virtual bool SendListToServer(const TStrings& lines) = 0;
    virtual bool SendToClient(const TStrings& lines, const std::string& addressee) = 0;
    virtual std::string ReadClientID() = 0;
    virtual std::string GetServerErrorText(int code) = 0;
    // Requests 18 and 17 with the administrator's name in their header.
    virtual bool RequestAddClient(const TStrings& /*lines*/, const std::string& /*adminName*/) { return false; }
    virtual bool RequestAddUser(const TStrings& /*lines*/, const std::string& /*adminName*/) { return false; }
    // The name under which an answer to the latest log-in came and was dropped, not being the
    // server's; empty when none was.
    virtual std::string LoginAnswerDroppedFrom() const { return {}; }
};

// What the session uses of the main window and the system.
class LogonHost {
public:
    virtual ~LogonHost() = default;
    // To Settings, only when its window is found.
    virtual void PostLogonStatus(int state, const std::string& text) = 0;
    virtual void PostOnlineState(bool connected) = 0;
    virtual void PostShowLogon() = 0;
    virtual void Log(const std::string& text, int level) = 0;
    // The task-file receiver on port 14001.
    virtual void SetReceiver(bool on) = 0;
    virtual void WriteConnected(bool connected) = 0;
    // Clears both reply events; called before each request whose answer is waited for.
    virtual void ResetEvents() = 0;
    virtual void SetReplyEvent() = 0;
    virtual void SetTimeoutEvent() = 0;
    // 1 when the reply event ended the wait, 2 when the time-out did.
    virtual int WaitForReply() = 0;
    virtual void Sleep(int ms) = 0;
    // The stored "FirstNetworkRun".
    virtual bool FirstNetworkRun() = 0;
    // The first-run question (Yes without asking when answerYes); on Yes it starts Settings
    // when needed and asks it for its registration wizard.
    enum class FirstRunAnswer { No, WizardShown, SettingsMissing };
    virtual FirstRunAnswer AskFirstRun(bool answerYes) = 0;
    // Machine and user registration with the record copied from the block; false when it failed.
    // After true the session logs on again normally with the same settings.
    virtual bool SetupNewClient(const LogonPrefsStruct& settings) = 0;
    // The message box that offers the registration after error 120; true on OK.
    virtual bool OfferRegistration() = 0;
    virtual void NeedToGetNetworkPrefs() = 0;
    // Remembers the server among the recent servers and as the last accepted one.
    virtual void SetLastServers(const std::string& server) = 0;
    // The names of the tasks of the service's task list, in list order.
    virtual TStrings TaskNames() = 0;
};

class TLogonSession {
public:
    TLogonSession(LogonClient& client, LogonHost& host) : client_(client), host_(host) {}

    // One log-on attempt; true only when the user was authorised in it. Refused (false, nothing
    // changed) while another attempt waits.
    bool AttemptConnect(const LogonPrefsStruct& settings, bool answerYes, bool useRegistration);
    // Logs off and stops the reconnection; offline it posts and sends nothing. An attempt in
    // progress is aborted.
    bool AttemptDisconnect();
    bool Attempting() const { return attempting_; }

    // The client's answers.
    void LoginResponse(const TStrings* lines, const std::string& server);
    void AuthorizeResponse(const TStrings& lines);
    void ServerShutdownResponse(const TStrings& lines);
    void GotResponseFromPingMyself() { PingAnswered = true; }
    void RequestTaskListResponse(const TStrings& lines);

    bool Connected = false;
    bool PingAnswered = false;
    bool ReconnectPending = false;
    int32_t ReconnectCount = 0;
    bool AbortLogon = false;
    int32_t LastAuthorizeError = 0;
    std::string LastErrorText;
    // When the watchdog tries a refused log-on again.
    TRefusalBackoff Backoff;

private:
    // answered: the server's reply came (an authorisation it refused is a true refusal).
    bool AuthorizeUser(const LogonPrefsStruct& settings, bool& answered);
    void FirstRun(bool answerYes);
    void Status(int state, const std::string& text, int level);
    bool Run(const LogonPrefsStruct& settings, bool answerYes, bool useRegistration);

    LogonClient& client_;
    LogonHost& host_;
    bool attempting_ = false;
    bool logOnAfterRegistration_ = false;
    // The last authorisation was refused (the registration is offered once, not at every retry).
    bool refused_ = false;
    // The settings of the latest attempt.
    uint64_t attemptSettings_ = 0;
};

// "REQUESTTASKLIST", "COUNT=" with every task counted, "FROM=" alias, then the names once each,
// sorted without regard to case.
TStrings TaskListAnswer(const TStrings& names, const std::string& alias);

// The requester of a task-list request: the value of its second line when that line is a
// "FROM" line; empty otherwise (an answer, which carries "COUNT=" there).
std::string TaskListRequester(const TStrings& lines);

// The value of the first line with that name (compared without regard to case); empty when none.
std::string LineValue(const TStrings& lines, std::string_view name);
bool HasLine(const TStrings& lines, std::string_view name);

} // namespace zv

#include "enterprise/logonsession.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "taskmodel/clientalias.h"
#include "taskmodel/logger.h"

namespace zv {

LogonPrefsStruct LogonPrefsFromRecord(const ZVLogonRecord& record) {
    LogonPrefsStruct prefs;
    prefs.UserName = record.UserName;
    prefs.Password = record.Password;
    prefs.Server = record.Server;
    prefs.Remember = record.Remember != 0;
    prefs.ClientName = record.ClientName;
    prefs.AttemptLogon = record.AttemptLogon != 0;
    prefs.DialUp = record.ConnectionType;
    prefs.RasName = record.DialUpName;
    return prefs;
}

namespace {

std::string_view NameOf(std::string_view line) {
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

// Sets a flag for the length of a scope, whatever way it is left.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

std::string LineValue(const TStrings& lines, std::string_view name) {
    for (const std::string& line : lines)
        if (line.find('=') != std::string::npos && SameText(NameOf(line), name))
            return line.substr(line.find('=') + 1);
    return {};
}

bool HasLine(const TStrings& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find('=') != std::string::npos && SameText(NameOf(line), name);
    });
}

void TLogonSession::Status(int state, const std::string& text, int level) {
    host_.Log(text, level);
    host_.PostLogonStatus(state, text);
}

bool TLogonSession::AttemptConnect(const LogonPrefsStruct& settings, bool answerYes, bool useRegistration) {
    if (attempting_) {
        // Both attempts would share the client, the flags and the reply events.
        host_.Log(logontext::AlreadyAttempting, llWarning);
        return false;
    }
    bool result = false;
    {
        FlagScope running(attempting_);
        logOnAfterRegistration_ = false;
        try {
            result = Run(settings, answerYes, useRegistration);
        } catch (const std::exception&) {
            host_.PostLogonStatus(lsFailed, logontext::PortWillNotOpen);
            host_.Log(logontext::PortWillNotOpen, llError);
            Connected = false;
            result = false;
            logOnAfterRegistration_ = false;
        }
        // Task files are taken only while logged on: an attempt that timed out, or that ended
        // with the first-run question, leaves the receiver off as a refused one does.
        if (!Connected)
            host_.SetReceiver(false);
        host_.WriteConnected(Connected);
    }
    if (logOnAfterRegistration_) {
        // The registration's own connection is replaced by an ordinary log-on; the registering
        // attempt itself reports false.
        logOnAfterRegistration_ = false;
        (void)AttemptConnect(settings, false, false);
    }
    return result;
}

bool TLogonSession::Run(const LogonPrefsStruct& settings, bool answerYes, bool useRegistration) {
    bool result = false;
    AbortLogon = false;
    attemptSettings_ = LogonSettingsFingerprint(settings);
    host_.SetReceiver(true);
    if (!client_.Prepare(settings))
        throw std::runtime_error("no enterprise client");
    if (Connected) {
        // The old connection is gone from here on: an attempt that then goes unanswered must not
        // leave the service counted as logged on (in "Connected", to Settings' requests and to a
        // log-off, which would report logging out of a connection that no longer exists).
        client_.LogOut();
        Connected = false;
        host_.Sleep(3000);
    }
    const auto finish = [&] {
        if (AbortLogon) {
            host_.PostLogonStatus(lsFailed, logontext::Aborted);
            host_.Log(logontext::Aborted, llNotice);
            if (Connected)
                client_.LogOut();
            Connected = false;
        }
        return result;
    };
    if (settings.Server.empty() || settings.ClientName.empty()) {
        FirstRun(answerYes);
        return finish();
    }
    if (const std::string problem = ClientNameProblem(settings.ClientName); !problem.empty()) {
        // The server would refuse it, or take it for another client's: never asked for.
        Status(lsFailed,
               logontext::NameUnusableBefore + PrintableName(settings.ClientName) + logontext::NameUnusableAfter +
                   problem + ".",
               llError);
        Backoff.Refused(attemptSettings_);
        return finish();
    }
    Status(lsAttempting, logontext::AttemptingTo + settings.Server + logontext::As + settings.ClientName, llRun);
    host_.ResetEvents();
    client_.StartLogIn();
    if (host_.WaitForReply() != 1) {
        // The library's connection, if it made one, goes with the attempt: the next attempt makes
        // its own, and the server is not left holding one (and a numbered alias) for each.
        client_.LogOut();
        Connected = false;
        if (const std::string from = client_.LoginAnswerDroppedFrom(); !from.empty())
            Status(lsFailed,
                   logontext::CannotLogOnTo + settings.Server + logontext::AnswerNotFromServerBefore +
                       EnterpriseServerName + logontext::AnswerNotFromServerMiddle + PrintableName(from) +
                       logontext::AnswerNotFromServerAfter + EnterpriseServerName + ".",
                   llError);
        else
            Status(lsFailed, logontext::CannotConnectTo + settings.Server + logontext::CannotContact, llError);
        return finish();
    }
    if (!Connected || AbortLogon)
        return finish();
    if (useRegistration) {
        if (host_.SetupNewClient(settings) && !AbortLogon) {
            logOnAfterRegistration_ = true;
        } else {
            client_.LogOut();
            Connected = false;
        }
        return finish();
    }
    if (host_.FirstNetworkRun()) {
        if (!AbortLogon) {
            const LogonHost::FirstRunAnswer answer = host_.AskFirstRun(answerYes);
            if (answer == LogonHost::FirstRunAnswer::No)
                Status(lsFailed, logontext::SetupNotCompleted, llNotice);
            if (answer != LogonHost::FirstRunAnswer::SettingsMissing) {
                client_.LogOut();
                Connected = false;
            }
        }
        return finish();
    }

    Status(lsAttempting, logontext::Authorizing, llRun);
    if (!settings.Remember) {
        const std::string text = logontext::ConnectionToServer + settings.Server + logontext::RefusedPasswordRequired;
        Status(lsFailed, text, llRun);
        host_.PostShowLogon();
        client_.LogOut();
        Connected = false;
        host_.SetReceiver(false);
        Backoff.Refused(attemptSettings_);
        return finish();
    }
    LastAuthorizeError = 0;
    bool answered = false;
    const bool authorized = AuthorizeUser(settings, answered);
    if (AbortLogon) {
        client_.LogOut();
        host_.SetReceiver(false);
        return finish();
    }
    if (authorized) {
        refused_ = false;
        Backoff.Reset();
        Status(lsConnected, logontext::ConnectedToServer + settings.Server + logontext::As + client_.Alias(), llNotice);
        host_.PostOnlineState(true);
        host_.SetLastServers(settings.Server);
        result = true;
        return finish();
    }
    Status(lsFailed, logontext::ConnectionToServer + settings.Server + logontext::Refused + LastErrorText, llError);
    client_.LogOut();
    Connected = false;
    host_.SetReceiver(false);
    // The watchdog logs on again as after a lost connection: at the next tick when the server did
    // not answer, and after a refusal (the server's own: replies are taken only from the server)
    // at growing intervals, so that a wrong stored password is not tried every tick for ever.
    ReconnectPending = true;
    PingAnswered = false;
    if (answered)
        Backoff.Refused(attemptSettings_);
    const bool retryOfRefused = refused_;
    refused_ = true;
    if (LastAuthorizeError == MachineNotRegistered) {
        // Offered once: the retries that follow a refusal do not ask again at every tick.
        if (!retryOfRefused && host_.OfferRegistration())
            host_.NeedToGetNetworkPrefs();
        else
            host_.Log(logontext::MustRegister, llError);
    }
    return finish();
}

void TLogonSession::FirstRun(bool answerYes) {
    switch (host_.AskFirstRun(answerYes)) {
    case LogonHost::FirstRunAnswer::No:
        Status(lsFailed, logontext::SetupNotCompleted, llNotice);
        Connected = false;
        break;
    case LogonHost::FirstRunAnswer::WizardShown:
        Connected = false;
        break;
    case LogonHost::FirstRunAnswer::SettingsMissing:
        break;
    }
}

bool TLogonSession::AuthorizeUser(const LogonPrefsStruct& settings, bool& answered) {
    LastErrorText = logontext::NotAuthorized;
    answered = false;
    // The password travels as typed: the connection has no encryption.
    const TStrings lines{"IDMESSAGE=5", "USERNAME=" + settings.UserName, "VERSION=4.2",
                         "CLIENT=" + client_.ReadClientID(), "PASSWD=" + settings.Password};
    host_.ResetEvents();
    client_.SendListToServer(lines);
    if (host_.WaitForReply() == 1) {
        answered = true;
        return client_.Authorized();
    }
    client_.SetAuthorized(false);
    return false;
}

void TLogonSession::AuthorizeResponse(const TStrings& lines) {
    if (lines.size() >= 2 && lines[1] == "RESULT=0") {
        // A code that is no number still ends the wait, as a refusal the table does not name.
        const int code = StrToIntOpt(LineValue(lines, "ERRORCODE")).value_or(0);
        LastErrorText = client_.GetServerErrorText(code);
        LastAuthorizeError = code;
        client_.SetAuthorized(false);
    } else {
        client_.SetAuthorized(true);
    }
    host_.SetReplyEvent();
}

void TLogonSession::LoginResponse(const TStrings* lines, const std::string& /*server*/) {
    if (!lines || lines->empty()) {
        // The client could not log on at all: the attempt reports the server as unreachable.
        host_.SetTimeoutEvent();
        return;
    }
    if (LineValue(*lines, "ACCEPTED") == "1") {
        // An accepted answer without an alias sets nothing; the attempt then times out.
        if (HasLine(*lines, "ALIAS")) {
            Connected = true;
            PingAnswered = true;
            ReconnectCount = 0;
            host_.SetReplyEvent();
        }
        return;
    }
    client_.LogOut();
    Connected = false;
    host_.SetReceiver(false);
    Backoff.Refused(attemptSettings_);
    Status(lsFailed, logontext::ConnectionRefused + LineValue(*lines, "COMMENT"), llError);
    host_.PostOnlineState(false);
    host_.SetReplyEvent();
}

bool TLogonSession::AttemptDisconnect() {
    ReconnectPending = false;
    refused_ = false;
    Backoff.Reset();
    // An attempt waiting for the server (a reconnection, say) would otherwise log on again
    // after the user logged off: it ends at its next test, logged off.
    if (attempting_)
        AbortLogon = true;
    if (!Connected)
        return true;
    const bool loggedOut = client_.LogOut();
    Connected = false;
    host_.SetReceiver(false);
    Status(lsFailed, logontext::LoggedOut, llNotice);
    host_.PostOnlineState(false);
    return loggedOut;
}

void TLogonSession::ServerShutdownResponse(const TStrings& lines) {
    if (Connected) {
        client_.LogOut();
        Connected = false;
        host_.SetReceiver(false);
    }
    ReconnectPending = JoinLines(lines).find("RECONNECT=0") == std::string::npos;
    // The last ping's answer is no sign of a connection any more: the next watchdog tick logs on again.
    if (ReconnectPending)
        PingAnswered = false;
    Status(lsFailed, logontext::ServerShutDown, llNotice);
    host_.PostOnlineState(Connected);
}

uint64_t LogonSettingsFingerprint(const LogonPrefsStruct& settings) {
    // FNV-1a over the texts the attempt uses, each ended by a NUL so that no two sets run together.
    uint64_t hash = 0xCBF29CE484222325ull;
    const auto add = [&hash](std::string_view text) {
        for (char c : text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001B3ull;
        }
        hash *= 0x100000001B3ull; // the NUL
    };
    add(settings.UserName);
    add(settings.Password);
    add(settings.Server);
    add(settings.ClientName);
    add(settings.Remember ? "1" : "0");
    return hash;
}

void TRefusalBackoff::Refused(uint64_t settings) {
    if (refusedSettings_ != settings) {
        refusedSettings_ = settings;
        refusals_ = 0;
    }
    refusals_ = std::min(refusals_ + 1, 32);
    ticks_ = 0;
}

void TRefusalBackoff::Reset() {
    refusedSettings_.reset();
    refusals_ = 0;
    ticks_ = 0;
}

int TRefusalBackoff::TicksBetweenTries(int periodMs) const {
    if (!refusedSettings_)
        return 0;
    // A watchdog slower than the longest wait still tries at every tick.
    const int most = std::max(1, LongestWaitMs / std::max(periodMs, 1));
    int ticks = 1;
    for (int i = 1; i < refusals_ && ticks < most; ++i)
        ticks *= 2;
    return std::min(ticks, most);
}

bool TRefusalBackoff::TryAtTick(uint64_t settings, int periodMs) {
    if (!refusedSettings_)
        return true;
    if (settings != *refusedSettings_) {
        Reset();
        return true;
    }
    if (++ticks_ < TicksBetweenTries(periodMs))
        return false;
    ticks_ = 0;
    return true;
}

std::string TaskListRequester(const TStrings& lines) {
    if (lines.size() < 2)
        return {};
    const std::string& second = lines[1];
    const size_t eq = second.find('=');
    if (eq == std::string::npos || !SameText(std::string_view(second).substr(0, eq), "FROM"))
        return {};
    return second.substr(eq + 1);
}

TStrings TaskListAnswer(const TStrings& names, const std::string& alias) {
    TStrings sorted = names;
    const auto less = [](const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); };
    std::stable_sort(sorted.begin(), sorted.end(), less);
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const std::string& a, const std::string& b) { return SameText(a, b); }),
                 sorted.end());
    TStrings answer{"REQUESTTASKLIST", "COUNT=" + IntToStr(static_cast<long long>(names.size())), "FROM=" + alias};
    answer.insert(answer.end(), sorted.begin(), sorted.end());
    return answer;
}

void TLogonSession::RequestTaskListResponse(const TStrings& lines) {
    const std::string requester = TaskListRequester(lines);
    if (requester.empty()) {
        // An answer to our own request, or a request that names nobody: there is no one to send to.
        host_.Log(logontext::TaskListNoAsker, llWarning);
        return;
    }
    const TStrings names = host_.TaskNames();
    client_.SendToClient(TaskListAnswer(names, client_.Alias()), requester);
    host_.Log(logontext::TaskListAnsweredTo + requester + " (" + IntToStr(static_cast<long long>(names.size())) +
                  " tasks).",
              llNotice);
}

} // namespace zv

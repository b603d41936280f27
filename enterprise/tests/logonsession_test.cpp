/*
 * Drives TLogonSession and TRegistration through whole log-on, refusal, log-off and registration
 * sequences. Fake implements the client, host and registration-host interfaces at once. The
 * session blocks in WaitForReply; Fake answers each wait by running the next scripted function
 * from Waits. That function may call back into the session or the registration, and the wait then
 * returns its result, or 2 once the script has run out. Every request the session makes is
 * recorded, so tests check both the outcome and the order of calls. TRefusalBackoff, log-on record
 * packing and AddRecentServer are also tested on their own.
 */
#include "enterprise/logonsession.h"
#include "enterprise/recentservers.h"
#include "enterprise/registration.h"
#include "taskmodel/logger.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace zv {
namespace {

// A posted state and its text. The defaulted == lets whole status histories be compared as
// vectors.
struct Posted {
    int State;
    std::string Text;
    bool operator==(const Posted&) const = default;
};

// Records what the session asks of the client and the main window; each wait runs the next
// scripted answer (which may call back into the session) and returns its result.
class Fake final : public LogonClient, public LogonHost, public RegistrationHost {
public:
    // Fake is both the client and the host of its own session.
    TLogonSession Session{*this, *this};
    // Declared after Session, so the session is already built when the registration takes a
    // reference to it.
    TRegistration Registration{Session, *this, *this, *this};
    // Field values picked out by the registration tests: "DESK1" and "Front office" go into the
    // add-client request, "admin" and "adminpw" into the administrator's authorisation, and
    // "Alice's desk" becomes the new user's description.
    ZVRegistrationRecord Record{"", "", "Alice's desk", "DESK1", "Front office", "admin", "adminpw", "srv", 0, ""};
    std::vector<std::pair<TStrings, std::string>> AddRequests; // lines and administrator
    std::vector<std::string> AdminMessages;
    std::optional<bool> WrittenFirstRun;
    bool FirstRunKeyOpens = true;
    // Each entry answers one call to WaitForReply, in order.
    std::deque<std::function<int()>> Waits;
    std::vector<std::string> Calls; // in order: "reset", "login", "send", "logout", "receiver on/off"
    std::vector<Posted> Statuses;
    // Every online state the session posts, in order.
    std::vector<bool> Online;
    std::vector<std::pair<std::string, int>> Logs;
    std::vector<TStrings> ToServer;
    std::vector<std::pair<TStrings, std::string>> ToClients;
    // Stays empty until the session writes the connected flag, so a test can tell "never written"
    // from "written false".
    std::optional<bool> Written;
    bool ShowLogon = false;
    bool FirstRun = false;
    FirstRunAnswer Answer = FirstRunAnswer::No;
    int FirstRunAsked = 0;
    bool RegistrationOffered = false;
    std::string LastServer;
    std::string ClientAlias = "Given";
    bool IsAuthorized = false;
    TStrings Tasks;

    // Always succeeds, so every attempt goes on to StartLogIn.
    bool Prepare(const LogonPrefsStruct&) override { return true; }
    void StartLogIn() override { Calls.push_back("login"); }
    bool LogOut() override {
        Calls.push_back("logout");
        return true;
    }
    std::string Alias() const override { return ClientAlias; }
    // Empty unless a test sets it. A non-empty name makes the session report a log-on answer that
    // was dropped because it did not come from the server.
    std::string LoginAnswerDroppedFrom() const override { return DroppedFrom; }
    std::string DroppedFrom; // the name an answer to the log-in came under and was dropped
    bool Authorized() const override { return IsAuthorized; }
    void SetAuthorized(bool on) override { IsAuthorized = on; }
    bool SendListToServer(const TStrings& lines) override {
        Calls.push_back("send");
        ToServer.push_back(lines);
        return true;
    }
    bool SendToClient(const TStrings& lines, const std::string& to) override {
        ToClients.emplace_back(lines, to);
        return true;
    }
    std::string ReadClientID() override { return "ID42"; }
    std::string GetServerErrorText(int code) override { return code == 105 ? "Password incorrect" : "Other"; }

    void PostLogonStatus(int state, const std::string& text) override { Statuses.push_back({state, text}); }
    void PostOnlineState(bool on) override { Online.push_back(on); }
    void PostShowLogon() override { ShowLogon = true; }
    void Log(const std::string& text, int level) override { Logs.emplace_back(text, level); }
    void SetReceiver(bool on) override { Calls.push_back(on ? "receiver on" : "receiver off"); }
    void WriteConnected(bool on) override { Written = on; }
    void ResetEvents() override { Calls.push_back("reset"); }
    void SetReplyEvent() override { Calls.push_back("reply event"); }
    void SetTimeoutEvent() override { Calls.push_back("timeout event"); }
    // With no scripted answer left the wait returns 2, which the session treats as no answer.
    int WaitForReply() override {
        if (Waits.empty())
            return 2;
        // The entry is moved out and popped before it runs. An answer that waits again, such as a
        // nested AttemptConnect, then gets the next entry instead of itself.
        auto next = std::move(Waits.front());
        Waits.pop_front();
        return next();
    }
    void Sleep(int) override { Calls.push_back("sleep"); }
    bool FirstNetworkRun() override { return FirstRun; }
    FirstRunAnswer AskFirstRun(bool) override {
        ++FirstRunAsked;
        return Answer;
    }
    // Forwards to the real registration with Record, so a registering AttemptConnect runs the
    // whole registration through this same Fake.
    bool SetupNewClient(const LogonPrefsStruct& settings) override {
        return Registration.SetupNewClient(settings, Record);
    }
    bool RequestAddClient(const TStrings& lines, const std::string& admin) override {
        Calls.push_back("add client");
        AddRequests.emplace_back(lines, admin);
        return true;
    }
    bool RequestAddUser(const TStrings& lines, const std::string& admin) override {
        Calls.push_back("add user");
        AddRequests.emplace_back(lines, admin);
        return true;
    }
    bool WriteFirstNetworkRun(bool value) override {
        // When FirstRunKeyOpens is false nothing is recorded and the write reports failure.
        if (FirstRunKeyOpens)
            WrittenFirstRun = value;
        return FirstRunKeyOpens;
    }
    void ShowAdminLoginFailed(const std::string& text) override { AdminMessages.push_back(text); }
    bool OfferRegistration() override {
        RegistrationOffered = true;
        // The offer is always declined, so the session goes on as if no registration happened.
        return false;
    }
    void NeedToGetNetworkPrefs() override {}
    void SetLastServers(const std::string& server) override { LastServer = server; }
    TStrings TaskNames() override { return Tasks; }

    // The server's answers as waits.
    void Accept() {
        Waits.push_back([this] {
            // The alias "Given" matches ClientAlias, so the connected status names the client
            // "Given" rather than the requested name.
            const TStrings answer{"ALIAS=Given", "ACCEPTED=1", "COMMENT="};
            Session.LoginResponse(&answer, "srv");
            return 1;
        });
    }
    void Authorize(TStrings reply) {
        // The reply is captured by value, because the wait runs after the caller's temporary is
        // gone.
        Waits.push_back([this, reply] {
            Session.AuthorizeResponse(reply);
            return 1;
        });
    }
    bool Logged(const std::string& text) const {
        // Matches the whole log text; the log level is not checked.
        return std::any_of(Logs.begin(), Logs.end(), [&](const auto& l) { return l.first == text; });
    }
};

LogonPrefsStruct Settings(bool remember = true) {
    // Remember decides whether a stored password may be used. With false the password is never
    // sent.
    LogonPrefsStruct s;
    s.UserName = "alice";
    s.Password = "secret";
    s.Server = "srv";
    s.Remember = remember;
    s.ClientName = "Desk1";
    return s;
}

// The last calls the session made, oldest first.
std::vector<std::string> LastCalls(const Fake& f, size_t n) {
    // The count is capped at the number of recorded calls, so asking for more than exist returns
    // them all.
    return std::vector<std::string>(f.Calls.end() - static_cast<std::ptrdiff_t>(std::min(n, f.Calls.size())),
                                    f.Calls.end());
}

TEST(LogonSession, AcceptedAndAuthorisedLogOnReportsEachStepAndStaysConnected) {
    Fake f;
    f.Accept();
    f.Authorize({"IDMESSAGE=5", "RESULT=1", "ERRORCODE=0"});
    // An accepted log-in is followed by a single authorisation request, whose success makes the
    // attempt return true.
    EXPECT_TRUE(f.Session.AttemptConnect(Settings(), false, false));
    EXPECT_EQ(f.Statuses, (std::vector<Posted>{{lsAttempting, "Attempting to connect to srv as Desk1"},
                                               {lsAttempting, "Authorizing... "},
                                               {lsConnected, "Connected to server srv as Given"}}));
    EXPECT_TRUE(f.Session.Connected);
    EXPECT_EQ(f.Written, std::optional<bool>(true));
    EXPECT_EQ(f.LastServer, "srv");
    ASSERT_EQ(f.ToServer.size(), 1u);
    // The authorisation carries the client ID from ReadClientID and the stored password.
    EXPECT_EQ(f.ToServer[0],
              (TStrings{"IDMESSAGE=5", "USERNAME=alice", "VERSION=4.2", "CLIENT=ID42", "PASSWD=secret"}));
    // Each request's events are cleared before the request goes out, and the receiver listens
    // from the start of the attempt.
    EXPECT_EQ(f.Calls, (std::vector<std::string>{"receiver on", "reset", "login", "reply event", "reset", "send",
                                                 "reply event"}));
}

TEST(LogonSession, RefusedLogInLogsOffAndTellsSettingsWhy) {
    Fake f;
    // ACCEPTED=0 refuses the log-in, and COMMENT gives the reason shown to the user.
    f.Waits.push_back([&] {
        const TStrings answer{"ALIAS=Desk1", "ACCEPTED=0", "COMMENT=This client may not log on"};
        f.Session.LoginResponse(&answer, "srv");
        return 1;
    });
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
    EXPECT_EQ(f.Statuses, (std::vector<Posted>{{lsAttempting, "Attempting to connect to srv as Desk1"},
                                               {lsFailed, "Connection refused: This client may not log on"}}));
    // The online state is posted false once, even though it never became true.
    EXPECT_EQ(f.Online, std::vector<bool>{false});
    EXPECT_FALSE(f.Session.Connected);
    EXPECT_EQ(f.Written, std::optional<bool>(false));
    EXPECT_TRUE(f.Logged("Connection refused: This client may not log on"));
    // The receiver is switched off last, so nothing is received once the attempt has failed.
    EXPECT_EQ(LastCalls(f, 2), (std::vector<std::string>{"reply event", "receiver off"}));
    EXPECT_TRUE(f.ToServer.empty()); // no authorisation after a refusal
}

TEST(LogonSession, NoAnswerOrNoLibraryReportsTheServerAsUnreachable) {
    // Two runs: no scripted answer at all, or a library that answers with no lines and then times
    // out. Both must give the same "cannot contact" message.
    for (bool unbound : {false, true}) {
        Fake f;
        if (unbound)
            f.Waits.push_back([&] {
                // A null answer with sender "0" is what an unbound library delivers.
                f.Session.LoginResponse(nullptr, "0");
                return 2;
            });
        EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
        ASSERT_EQ(f.Statuses.size(), 2u);
        EXPECT_EQ(f.Statuses[1], (Posted{lsFailed, "Cannot connect to server srv.  Cannot contact server."}));
        EXPECT_TRUE(f.Logged("Cannot connect to server srv.  Cannot contact server."));
        // No task files are taken while not logged on.
        EXPECT_EQ(f.Calls.front(), "receiver on");
        EXPECT_EQ(f.Calls.back(), "receiver off");
    }
}

// A server that answers under another name than the server's is not taken: the attempt says so,
// not that the server cannot be contacted, and its connection goes before the next attempt.
TEST(LogonSession, AnAnswerDroppedAsNotTheServersEndsTheAttemptLoggedOffAndSaysWhy) {
    Fake f;
    // No wait is scripted: the dropped name alone makes the attempt fail, and the message says why
    // rather than that the server cannot be contacted.
    f.DroppedFrom = "corpsrv";
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
    ASSERT_EQ(f.Statuses.size(), 2u);
    const std::string said = "Cannot log on to server srv: the server's answer did not come from the server's name "
                             "\"entserv\" but from \"corpsrv\". The enterprise server must answer under the name entserv.";
    EXPECT_EQ(f.Statuses[1], (Posted{lsFailed, said}));
    EXPECT_TRUE(f.Logged(said));
    // Unlike a timeout, this case logs out first, because the library did get a connection.
    EXPECT_EQ(LastCalls(f, 2), (std::vector<std::string>{"logout", "receiver off"}));
    EXPECT_FALSE(f.Session.Connected);
}

TEST(LogonSession, AnAcceptedAnswerWithoutAliasConnectsNothing) {
    Fake f;
    const TStrings answer{"ACCEPTED=1"};
    // Without an ALIAS line the answer is ignored completely, even when ACCEPTED=1.
    f.Session.LoginResponse(&answer, "srv");
    EXPECT_FALSE(f.Session.Connected);
    EXPECT_TRUE(f.Calls.empty());
}

TEST(LogonSession, WithoutStoredPasswordThePasswordIsNeverSentAndSettingsAsksForIt) {
    Fake f;
    f.Accept();
    // The log-in is accepted, but with no stored password no authorisation is sent. The host is
    // instead asked to show the logon settings.
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(false), false, false));
    EXPECT_TRUE(f.ToServer.empty());
    EXPECT_TRUE(f.ShowLogon);
    EXPECT_EQ(f.Statuses.back(), (Posted{lsFailed, "Connection to server srv refused: Password required."}));
    EXPECT_FALSE(f.Session.Connected);
}

TEST(LogonSession, RefusedAuthorisationNamesTheServersReason) {
    struct Case {
        TStrings Reply;
        std::string Reason;
        bool Offered;
    };
    const Case cases[] = {
        {{"IDMESSAGE=5", "RESULT=0", "ERRORCODE=105"}, "Password incorrect", false},
        {{"IDMESSAGE=5", "RESULT=0", "ERRORCODE=120"}, "Other", true},
        // A code that is no number still ends the wait at once.
        {{"IDMESSAGE=5", "RESULT=0", "ERRORCODE=x"}, "Other", false},
    };
    for (const Case& c : cases) {
        Fake f;
        f.Accept();
        f.Authorize(c.Reply);
        EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
        EXPECT_EQ(f.Statuses.back(), (Posted{lsFailed, "Connection to server srv refused: " + c.Reason}));
        EXPECT_FALSE(f.Session.Connected);
        EXPECT_EQ(f.RegistrationOffered, c.Offered);
        // The watchdog tries again, first at its next tick.
        EXPECT_TRUE(f.Session.ReconnectPending);
        EXPECT_FALSE(f.Session.PingAnswered);
        // One refusal makes the watchdog wait one tick between tries.
        EXPECT_EQ(f.Session.Backoff.TicksBetweenTries(180000), 1);
    }
}

TEST(LogonSession, ANameThatDoesNotFillTheClientFieldExactlyIsNeverLoggedOnUnder) {
    // Each name is rejected before any log-in, for a different reason: a trailing blank, more than
    // 32 characters, a control character, or the server's own name in another case of letters. The
    // control characters are shown as '?' in the message.
    const std::pair<std::string, std::string> cases[] = {
        {"Desk1 ", "The name \"Desk1 \" cannot be used to log on: it begins or ends with a blank."},
        {"Desk1" + std::string(27, ' ') + "Z",
         "The name \"Desk1" + std::string(27, ' ') + "Z\" cannot be used to log on: it is longer than 32 characters."},
        {"Desk\r\n1", "The name \"Desk??1\" cannot be used to log on: it holds a control character."},
        {"EntServ", "The name \"EntServ\" cannot be used to log on: it is the enterprise server's own name."},
    };
    for (const auto& [name, status] : cases) {
        Fake f;
        LogonPrefsStruct s = Settings();
        s.ClientName = name;
        f.Accept();
        EXPECT_FALSE(f.Session.AttemptConnect(s, false, false));
        EXPECT_EQ(f.Statuses, (std::vector<Posted>{{lsFailed, status}}));
        EXPECT_TRUE(std::any_of(f.Logs.begin(), f.Logs.end(),
                                [&](const auto& l) { return l.first == status && l.second == llError; }));
        EXPECT_EQ(std::count(f.Calls.begin(), f.Calls.end(), "login"), 0);
        EXPECT_TRUE(f.ToServer.empty());
        EXPECT_FALSE(f.Session.Connected);
        // A rejected name counts as a refusal too, so the watchdog backs off.
        EXPECT_EQ(f.Session.Backoff.TicksBetweenTries(180000), 1);
    }
}

TEST(LogonSession, RefusalsAreTriedAgainAtGrowingIntervalsButSilenceAtTheNextTick) {
    constexpr int Period = 180000;
    Fake f;
    // Refused by the server three times with the same settings: each wait twice the last.
    for (int expected : {1, 2, 4}) {
        f.Accept();
        f.Authorize({"IDMESSAGE=5", "RESULT=0", "ERRORCODE=105"});
        EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
        EXPECT_EQ(f.Session.Backoff.TicksBetweenTries(Period), expected);
    }
    // An authorisation that goes unanswered is no refusal: the wait stays as it was.
    f.Accept();
    // No Authorize is scripted, so the authorisation times out.
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
    EXPECT_EQ(f.Session.Backoff.TicksBetweenTries(Period), 4);
    // A refused log-in and a log-on without a stored password count as refusals too.
    f.Waits.push_back([&] {
        const TStrings answer{"ALIAS=Desk1", "ACCEPTED=0", "COMMENT=No"};
        f.Session.LoginResponse(&answer, "srv");
        return 1;
    });
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
    // The refused log-in doubles the wait from 4 to 8 ticks.
    EXPECT_EQ(f.Session.Backoff.TicksBetweenTries(Period), 8);
    // Other settings start again.
    f.Accept();
    // Remember=false changes the settings' fingerprint, so the count restarts at one refusal, even
    // though this attempt is refused for lacking a password.
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(false), false, false));
    EXPECT_EQ(f.Session.Backoff.TicksBetweenTries(Period), 1);
    // An accepted log-on forgets the refusals, and so does a log-off.
    f.Accept();
    f.Authorize({"IDMESSAGE=5", "RESULT=1"});
    EXPECT_TRUE(f.Session.AttemptConnect(Settings(), false, false));
    // With no refusals recorded there is no wait, shown as 0 ticks.
    EXPECT_EQ(f.Session.Backoff.TicksBetweenTries(Period), 0);
    // A refusal is recorded by hand so that the effect of the log-off can be seen.
    f.Session.Backoff.Refused(LogonSettingsFingerprint(Settings()));
    f.Session.AttemptDisconnect();
    EXPECT_EQ(f.Session.Backoff.TicksBetweenTries(Period), 0);
}

TEST(RefusalBackoff, TheWatchdogTriesAgainAfterDoublingTicksUpToHalfAnHourUnlessTheSettingsChange) {
    const uint64_t same = LogonSettingsFingerprint(Settings());
    LogonPrefsStruct changed = Settings();
    changed.Password = "secret2";
    // The password is part of the fingerprint, so changing it alone counts as different settings.
    ASSERT_NE(LogonSettingsFingerprint(changed), same);
    // The ticks at which the watchdog (every three minutes) tries, after each refusal.
    auto ticksToTry = [&](TRefusalBackoff& backoff, int period) {
        // Counts the ticks up to and including the first one on which TryAtTick allows a try,
        // stopping at 10000 so a backoff that never allows one cannot hang the test.
        int ticks = 1;
        while (!backoff.TryAtTick(same, period) && ticks < 10000)
            ++ticks;
        return ticks;
    };
    TRefusalBackoff backoff;
    // With a period of 180000 each tick is three minutes, so the 10-tick cap below fills half an
    // hour.
    EXPECT_TRUE(backoff.TryAtTick(same, 180000)); // nothing refused: every tick
    std::vector<int> waits;
    for (int refusal = 0; refusal < 7; ++refusal) {
        backoff.Refused(same);
        waits.push_back(ticksToTry(backoff, 180000));
    }
    // 3, 6, 12, 24, then 30 minutes.
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 10, 10, 10}));
    // Changed settings are tried at once; so is everything after a reset.
    backoff.Refused(same);
    backoff.Refused(same);
    EXPECT_TRUE(backoff.TryAtTick(LogonSettingsFingerprint(changed), 180000));
    EXPECT_TRUE(backoff.TryAtTick(same, 180000));
    backoff.Refused(same);
    backoff.Refused(same);
    backoff.Reset();
    EXPECT_TRUE(backoff.TryAtTick(same, 180000));
    // A quick watchdog waits up to as many ticks as fill half an hour; a slow one tries every tick.
    TRefusalBackoff quick, slow;
    for (int i = 0; i < 20; ++i) {
        quick.Refused(same);
        slow.Refused(same);
    }
    // A 2000 ms tick needs 900 ticks to fill half an hour, 1800000 ms.
    EXPECT_EQ(quick.TicksBetweenTries(2000), 900);
    // A one-hour tick is already longer than the cap, so the wait never goes above one tick.
    EXPECT_EQ(slow.TicksBetweenTries(3600000), 1);
    EXPECT_EQ(ticksToTry(slow, 3600000), 1);
}

TEST(LogonSession, TheRetriesAfterARefusalOfferTheRegistrationOnlyOnce) {
    // Error code 120 is the refusal that offers registration.
    const TStrings notRegistered{"IDMESSAGE=5", "RESULT=0", "ERRORCODE=120"};
    Fake f;
    for (int attempt = 0; attempt < 3; ++attempt) {
        f.RegistrationOffered = false;
        f.Accept();
        f.Authorize(notRegistered);
        EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
        // Only the first of three refusals in a row makes the offer.
        EXPECT_EQ(f.RegistrationOffered, attempt == 0) << attempt;
    }
    // Declined at first, then not asked: the log says it each time.
    EXPECT_EQ(
        std::count_if(f.Logs.begin(), f.Logs.end(), [](const auto& l) { return l.first == logontext::MustRegister; }),
        3);
    EXPECT_TRUE(f.Session.ReconnectPending);
    // Accepted once, a later refusal offers it again; a log-off ends the retries.
    f.Accept();
    f.Authorize({"IDMESSAGE=5", "RESULT=1"});
    // The accepted log-on clears the record of the earlier offer, so the next refusal offers
    // registration again.
    EXPECT_TRUE(f.Session.AttemptConnect(Settings(), false, false));
    f.RegistrationOffered = false;
    f.Accept();
    f.Authorize(notRegistered);
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
    EXPECT_TRUE(f.RegistrationOffered);
    f.Session.AttemptDisconnect();
    // After the log-off no reconnection is left pending.
    EXPECT_FALSE(f.Session.ReconnectPending);
}

TEST(LogonSession, UnansweredAuthorisationSaysTheSecuritySystemDoesNotRespond) {
    Fake f;
    f.Accept();
    // The test checks below that a stale authorised flag does not survive the failed attempt.
    f.IsAuthorized = true; // left over from an earlier attempt
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
    EXPECT_EQ(f.Statuses.back(),
              (Posted{lsFailed, "Connection to server srv refused: Could not authorize user.  The security system is "
                                "not responding."}));
    // A timed-out authorisation clears the flag, so a later check does not trust the earlier
    // attempt.
    EXPECT_FALSE(f.IsAuthorized);
    EXPECT_TRUE(f.Session.ReconnectPending);
}

TEST(LogonSession, ASecondAttemptDuringTheWaitIsRefused) {
    Fake f;
    bool second = true;
    f.Waits.push_back([&] {
        // The nested attempt runs while the first is waiting and must be turned away.
        second = f.Session.AttemptConnect(Settings(), false, false);
        return 2;
    });
    f.Session.AttemptConnect(Settings(), false, false);
    EXPECT_FALSE(second);
    EXPECT_TRUE(f.Logged(logontext::AlreadyAttempting));
    // Only the outer attempt reached StartLogIn.
    EXPECT_EQ(std::count(f.Calls.begin(), f.Calls.end(), "login"), 1);
    // Attempting() is false once the outer attempt has finished, even though it failed.
    EXPECT_FALSE(f.Session.Attempting());
}

TEST(LogonSession, AbortDuringTheWaitEndsTheAttemptLoggedOff) {
    Fake f;
    f.Waits.push_back([&] {
        const TStrings answer{"ALIAS=Given", "ACCEPTED=1"};
        f.Session.LoginResponse(&answer, "srv");
        // The abort is set after an accepted log-in. The session sees it when the wait returns and
        // logs out rather than authorising.
        f.Session.AbortLogon = true;
        return 1;
    });
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
    EXPECT_EQ(f.Statuses.back(), (Posted{lsFailed, "Logon attempt aborted."}));
    EXPECT_FALSE(f.Session.Connected);
    EXPECT_EQ(LastCalls(f, 2), (std::vector<std::string>{"logout", "receiver off"}));
}

TEST(LogonSession, ALogOnWhileConnectedLogsOffFirstAndWaits) {
    Fake f;
    // Connected is set by hand; no wait is scripted, so only the order of calls matters here.
    f.Session.Connected = true;
    f.Session.AttemptConnect(Settings(), false, false);
    const auto logout = std::find(f.Calls.begin(), f.Calls.end(), "logout");
    ASSERT_NE(logout, f.Calls.end());
    // The sleep comes right after the log-out, so the old connection can close before the new
    // log-in.
    EXPECT_EQ(*(logout + 1), "sleep");
    EXPECT_LT(logout - f.Calls.begin(), std::find(f.Calls.begin(), f.Calls.end(), "login") - f.Calls.begin());
}

TEST(LogonSession, WithoutServerOrClientNameTheFirstRunQuestionIsAskedInstead) {
    for (const char* missing : {"server", "client"}) {
        Fake f;
        LogonPrefsStruct s = Settings();
        (std::string(missing) == "server" ? s.Server : s.ClientName).clear();
        // Connected starts true to show that a failed setup also marks the session disconnected.
        f.Session.Connected = true;
        EXPECT_FALSE(f.Session.AttemptConnect(s, false, false));
        EXPECT_EQ(f.FirstRunAsked, 1);
        EXPECT_EQ(std::count(f.Calls.begin(), f.Calls.end(), "login"), 0);
        // The first-run question is asked instead of logging in, and the status says setup is
        // unfinished.
        EXPECT_EQ(f.Statuses.back(), (Posted{lsFailed, "Setup has not been completed."}));
        EXPECT_FALSE(f.Session.Connected);
    }
}

TEST(LogonSession, LogOffAndServerShutDown) {
    Fake offline;
    // Offline, a log-off only cancels a pending reconnection; it sends and posts nothing.
    offline.Session.ReconnectPending = true;
    EXPECT_TRUE(offline.Session.AttemptDisconnect());
    EXPECT_FALSE(offline.Session.ReconnectPending);
    EXPECT_TRUE(offline.Statuses.empty());

    Fake online;
    online.Session.Connected = true;
    EXPECT_TRUE(online.Session.AttemptDisconnect());
    // Online, a log-off posts a failed state with its reason, then logs out and switches the
    // receiver off.
    EXPECT_EQ(online.Statuses, (std::vector<Posted>{{lsFailed, "Logged out of server."}}));
    EXPECT_EQ(online.Online, std::vector<bool>{false});
    EXPECT_EQ(online.Calls, (std::vector<std::string>{"logout", "receiver off"}));

    for (const auto& [lines, reconnect] :
         {std::pair<TStrings, bool>{{}, true}, std::pair<TStrings, bool>{{"WHY=maintenance", "xRECONNECT=0"}, false}}) {
        Fake f;
        f.Session.Connected = true;
        f.Session.PingAnswered = true;
        f.Session.ServerShutdownResponse(lines);
        EXPECT_FALSE(f.Session.Connected);
        EXPECT_EQ(f.Session.ReconnectPending, reconnect);
        // With a reconnection due, the next watchdog tick logs on again instead of pinging.
        EXPECT_EQ(f.Session.PingAnswered, !reconnect);
        EXPECT_EQ(f.Statuses, (std::vector<Posted>{{lsFailed, "Server shut down.  Zentrova logged off of server."}}));
        EXPECT_EQ(f.Online, std::vector<bool>{false});
        EXPECT_EQ(f.Calls, (std::vector<std::string>{"logout", "receiver off"}));
    }
}

TEST(LogonSession, LogOffWhileOfflinePostsAndSendsNothingAndStopsTheReconnection) {
    struct Case {
        const char* name;
        std::function<void(Fake&)> before;
    };
    // Each case leaves the session offline in a different way before the log-off.
    const Case cases[] = {
        {"never logged on", [](Fake&) {}},
        {"the start-up log-on went unanswered",
         [](Fake& f) { (void)f.Session.AttemptConnect(Settings(), false, false); }},
        {"lost after a shut-down notice",
         [](Fake& f) {
             f.Session.Connected = true;
             f.Session.ServerShutdownResponse({});
         }},
        {"a reconnection went unanswered",
         [](Fake& f) {
             f.Session.ServerShutdownResponse({});
             (void)f.Session.AttemptConnect(Settings(), false, false);
         }},
        {"a missed ping's reconnection went unanswered",
         [](Fake& f) {
             // Connected and a pending reconnection together stand for a missed ping; the failed
             // reconnection must end with Connected cleared.
             f.Session.Connected = true;
             f.Session.ReconnectPending = true;
             (void)f.Session.AttemptConnect(Settings(), false, false);
             EXPECT_FALSE(f.Session.Connected);
             EXPECT_EQ(f.Written, std::optional<bool>(false));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake f;
        c.before(f);
        // The records are cleared so that only what the log-off itself does is checked.
        f.Statuses.clear();
        f.Online.clear();
        f.Calls.clear();
        EXPECT_TRUE(f.Session.AttemptDisconnect());
        EXPECT_FALSE(f.Session.Connected);
        EXPECT_FALSE(f.Session.ReconnectPending);
        EXPECT_TRUE(f.Statuses.empty());
        EXPECT_TRUE(f.Online.empty());
        EXPECT_TRUE(f.Calls.empty()); // no log-out reaches the library
    }
}

TEST(LogonSession, LogOffDuringAReconnectionEndsItLoggedOffEvenWhenTheServerAccepts) {
    Fake f;
    f.Session.ReconnectPending = true;
    f.Waits.push_back([&] {
        // The log-off arrives during the wait, before the server's accepting answer is delivered.
        EXPECT_TRUE(f.Session.AttemptDisconnect());
        const TStrings answer{"ALIAS=Given", "ACCEPTED=1"};
        f.Session.LoginResponse(&answer, "srv");
        return 1;
    });
    // The attempt still fails: the log-off wins over the late acceptance.
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, false));
    EXPECT_FALSE(f.Session.Connected);
    EXPECT_FALSE(f.Session.ReconnectPending);
    EXPECT_EQ(f.Statuses, (std::vector<Posted>{{lsAttempting, "Attempting to connect to srv as Desk1"},
                                               {lsFailed, "Logon attempt aborted."}}));
    EXPECT_TRUE(f.ToServer.empty()); // the password is not sent
    EXPECT_EQ(LastCalls(f, 2), (std::vector<std::string>{"logout", "receiver off"}));
    EXPECT_EQ(f.Written, std::optional<bool>(false));
}

TEST(LogonSession, TaskListRequestsAreAnsweredToTheAskerWithSortedUniqueNames) {
    Fake f;
    f.Tasks = {"beta", "Alpha", "gamma", "ALPHA"};
    // The requester is read from the FROM line, and the answer is sent under the client's alias
    // "Given".
    f.Session.RequestTaskListResponse({"REQUESTTASKLIST", "FROM=asker"});
    ASSERT_EQ(f.ToClients.size(), 1u);
    EXPECT_EQ(f.ToClients[0].second, "asker");
    EXPECT_EQ(f.ToClients[0].first, (TStrings{"REQUESTTASKLIST", "COUNT=4", "FROM=Given", "Alpha", "beta", "gamma"}));
    // The log gives the count of all names, 4, not the 3 distinct names sent.
    EXPECT_TRUE(f.Logged("Sent the task list to asker (4 tasks)."));

    // An answer (COUNT in the second line) or a request naming nobody there is not answered.
    for (const TStrings& lines : {TStrings{"REQUESTTASKLIST", "COUNT=1", "FROM=other", "x"},
                                  TStrings{"REQUESTTASKLIST", "X=1", "FROM=other"}, TStrings{"REQUESTTASKLIST"}}) {
        Fake g;
        g.Session.RequestTaskListResponse(lines);
        EXPECT_TRUE(g.ToClients.empty());
    }
}

TEST(LogonSession, TheLogOnRecordBecomesTheAttemptsSettings) {
    ZVLogonRecord r;
    r.UserName = "u";
    r.Password = "p";
    r.Server = "s";
    r.Remember = 1;
    r.ClientName = "c";
    r.AttemptLogon = 0;
    r.ConnectionType = 1;
    r.DialUpName = "dial";
    // Round-trips the record through its packed form before converting it, so packing, unpacking
    // and conversion are checked together.
    const LogonPrefsStruct s = LogonPrefsFromRecord(UnpackLogonRecord(PackLogonRecord(r).data()));
    EXPECT_EQ(s.UserName, "u");
    EXPECT_EQ(s.Password, "p");
    EXPECT_EQ(s.Server, "s");
    EXPECT_TRUE(s.Remember);
    EXPECT_EQ(s.ClientName, "c");
    EXPECT_FALSE(s.AttemptLogon);
    // ConnectionType becomes DialUp, and DialUpName becomes RasName.
    EXPECT_EQ(s.DialUp, 1);
    EXPECT_EQ(s.RasName, "dial");
}


// --- registration --------------------------------------------------------------------------------

// A wait that hands the registration an answer to its add request; "timeout" waits out.
std::function<int()> AddAnswer(Fake& f, bool client, TStrings reply) {
    // Captures the Fake by reference, so the Fake must outlive the wait; the reply is captured by
    // value.
    return [&f, client, reply] {
        // An empty reply stands for no answer and makes the wait time out.
        if (reply.empty())
            return 2;
        if (client)
            f.Registration.AddClientResponse(reply);
        else
            f.Registration.AddUserResponse(reply);
        return 1;
    };
}

TEST(Registration, AddAnswersDecideHowFarItGoesAndWhatSettingsIsTold) {
    // Both add requests are checked with the same reply lines, since only the RESULT and ERRORCODE
    // lines matter to them.
    const TStrings ok{"IDMESSAGE=18", "RESULT=1"};
    const auto refused = [](int code) { return TStrings{"IDMESSAGE=18", "RESULT=0", "ERRORCODE=" + IntToStr(code)}; };
    const Posted settingUp{lsAttempting, "Setting up client..."};
    const Posted machineNew{lsAttempting, "New machine registered successfully.  Verifying user..."};
    struct Case {
        TStrings Client, User;
        bool Result;
        std::vector<Posted> After; // statuses after "Setting up client..."
    };
    const Case cases[] = {
        {ok, ok, true, {machineNew}},
        {refused(114), refused(113), true,
         {{lsAttempting, "Machine already is registered.  Verifying user..."},
          {lsAttempting, "User already is registered.  Attempting logon..."}}},
        {refused(105), {}, false, {{lsFailed, "Machine could not be registered: Password incorrect"}}},
        {{}, {}, false, {{lsFailed, "Add machine request timed out."}}},
        // A refused user is reported in the attempting state.
        {ok, refused(105), false,
         {machineNew,
          {lsAttempting,
           "User could not be registered with the database.  Contact your Zentrova Enterprise Administrator."}}},
        {ok, {}, false, {machineNew, {lsFailed, "Request to register user timed out."}}},
    };
    for (const Case& c : cases) {
        Fake f;
        // Set in advance so that the administrator's authorisation wait, which returns 1 without a
        // reply, counts as accepted.
        f.IsAuthorized = true;
        f.Waits.push_back([] { return 1; }); // the administrator's authorisation
        f.Waits.push_back(AddAnswer(f, true, c.Client));
        // A client request that timed out sends no user request, so no answer is queued for one.
        if (!c.Client.empty())
            f.Waits.push_back(AddAnswer(f, false, c.User));
        EXPECT_EQ(f.Registration.SetupNewClient(Settings(), f.Record), c.Result);
        std::vector<Posted> expected{settingUp};
        expected.insert(expected.end(), c.After.begin(), c.After.end());
        EXPECT_EQ(f.Statuses, expected);
        // The first-run flag is written false only when registration completes; otherwise it is
        // never written.
        EXPECT_EQ(f.WrittenFirstRun, c.Result ? std::optional<bool>(false) : std::nullopt);
    }
}

TEST(Registration, RequestsCarryTheAdministratorAndTheRecordsFields) {
    Fake f;
    f.IsAuthorized = true;
    f.Waits.push_back([] { return 1; });
    f.Waits.push_back(AddAnswer(f, true, {"IDMESSAGE=18", "RESULT=1"}));
    f.Waits.push_back(AddAnswer(f, false, {"IDMESSAGE=17", "RESULT=1"}));
    ASSERT_TRUE(f.Registration.SetupNewClient(Settings(), f.Record));
    ASSERT_EQ(f.ToServer.size(), 1u);
    // The administrator authorises with IDMESSAGE=43, its own credentials and this machine's
    // client ID.
    EXPECT_EQ(f.ToServer[0], (TStrings{"IDMESSAGE=43", "USERNAME=admin", "VERSION=4.2", "CLIENT=ID42", "PASSWD=adminpw"}));
    ASSERT_EQ(f.AddRequests.size(), 2u);
    EXPECT_EQ(f.AddRequests[0].second, "admin");
    // The host receives only the request's own lines; the IDMESSAGE and user lines are added
    // elsewhere.
    EXPECT_EQ(f.AddRequests[0].first, (TStrings{"CLIENT=ID42", "HOSTNAME=DESK1", "PREREGONLY=0", "REQUIREDPASSWD=1",
                                                "DESCRIPTION=Front office"}));
    EXPECT_EQ(f.AddRequests[1].first,
              (TStrings{"NEWUSERNAME=alice", "USERPARAM=alice", "PASSWD=secret", "DESCRIPTION=Alice's desk"}));
    // LastResult keeps the code and text of the last command that ran.
    EXPECT_EQ(f.Registration.LastResult.Code, 1);
    EXPECT_EQ(f.Registration.LastResult.Text, "The last command executed successfully.");
}

TEST(Registration, ARefusedOrSilentAdministratorStopsBeforeAnyAddRequest) {
    for (bool silent : {false, true}) {
        Fake f;
        // The silent run queues no answer, so the authorisation times out.
        if (!silent)
            f.Authorize({"IDMESSAGE=43", "RESULT=0", "ERRORCODE=105"});
        EXPECT_FALSE(f.Registration.SetupNewClient(Settings(), f.Record));
        const std::string why = silent ? "Could not authorize user.  The security system is not responding."
                                       : "Password incorrect";
        EXPECT_EQ(f.AdminMessages,
                  std::vector<std::string>{"The administrator login failed: " + why + ". Registration cannot continue."});
        EXPECT_EQ(f.Statuses, (std::vector<Posted>{{lsAttempting, "Setting up client..."},
                                                   {lsFailed, "Setup has not been completed."}}));
        EXPECT_TRUE(f.AddRequests.empty());
        // EXPECT_FALSE on an optional tests whether it holds a value, so this checks that the
        // first-run flag was never written.
        EXPECT_FALSE(f.WrittenFirstRun);
    }
}

TEST(Registration, ASuccessfulRegistrationIsFollowedByAnOrdinaryLogOn) {
    Fake f;
    f.Accept();                                         // the registration's connection
    f.Waits.push_back([&f] { f.IsAuthorized = true; return 1; }); // administrator
    f.Waits.push_back(AddAnswer(f, true, {"IDMESSAGE=18", "RESULT=1"}));
    f.Waits.push_back(AddAnswer(f, false, {"IDMESSAGE=17", "RESULT=1"}));
    f.Accept();                                         // the second log-on
    f.Authorize({"IDMESSAGE=5", "RESULT=1"});
    // The registering attempt itself reports false; the connection is the second log-on's.
    EXPECT_FALSE(f.Session.AttemptConnect(Settings(), false, true));
    EXPECT_TRUE(f.Session.Connected);
    EXPECT_EQ(f.Written, std::optional<bool>(true));
    EXPECT_EQ(f.Statuses.back(), (Posted{lsConnected, "Connected to server srv as Given"}));
    // Two log-ins: one for the registration's connection and one for the ordinary log-on.
    EXPECT_EQ(std::count(f.Calls.begin(), f.Calls.end(), "login"), 2);
    // The second attempt logs the registration's connection off first.
    EXPECT_NE(std::find(f.Calls.begin(), f.Calls.end(), "sleep"), f.Calls.end());

    Fake failed;
    failed.Accept();
    failed.Authorize({"IDMESSAGE=43", "RESULT=0", "ERRORCODE=105"});
    EXPECT_FALSE(failed.Session.AttemptConnect(Settings(), false, true));
    EXPECT_FALSE(failed.Session.Connected);
    // When the administrator is refused, no second log-in is made, and the registration's
    // connection is logged out.
    EXPECT_EQ(std::count(failed.Calls.begin(), failed.Calls.end(), "login"), 1);
    EXPECT_EQ(LastCalls(failed, 2), (std::vector<std::string>{"logout", "receiver off"}));
}

// --- recent servers ------------------------------------------------------------------------------

TEST(RecentServers, ASixthServerDropsTheOldestAndAKnownOneChangesNothing) {
    const TStrings five{"s1", "s2", "s3", "s4", "s5"};
    // Only the last five servers are kept: adding a sixth drops the oldest.
    EXPECT_EQ(AddRecentServer(five, "s6"), (TStrings{"s2", "s3", "s4", "s5", "s6"}));
    // "S3" matches "s3" without regard to case, so nothing changes and nullopt is returned.
    EXPECT_EQ(AddRecentServer(five, "S3"), std::nullopt);
    EXPECT_EQ(AddRecentServer({}, "a"), TStrings{"a"});
    EXPECT_EQ(AddRecentServer({"a", "b"}, "c"), (TStrings{"a", "b", "c"}));
    // From a list longer than five, only the last four are kept together with the new server.
    EXPECT_EQ(AddRecentServer({"1", "2", "3", "4", "5", "6", "7"}, "n"), (TStrings{"4", "5", "6", "7", "n"}));
    // The value name is "LastServer" followed by the slot number.
    EXPECT_EQ(RecentServerValueName(5), "LastServer5");
}

} // namespace
} // namespace zv

/*
 * Checks the watchdog's period rule, its per-tick decisions and the dial-up check against
 * FakeLink, which serves fixed log-on preferences and a fixed clock and counts pings, connection
 * attempts and connection-list queries. WatchdogTick takes a ConnectionState and updates it, so
 * the test reuses one state across ticks to follow an unanswered ping into a reconnection.
 */
#include <gtest/gtest.h>

#include "service/watchdog.h"

using namespace zv;

namespace {

struct FakeLink : EnterpriseLink {
    bool Readable = true;
    // Answer to ReconnectDue; the test sets it false to hold off a reconnection at one tick.
    bool Due = true;
    WatchedLogonSettings Settings;
    TStrings Connections;
    int Pings = 0, Connects = 0, RasQueries = 0;
    std::vector<std::string> Status, Logs;

    bool GetLogonPreferences(WatchedLogonSettings& out) override {
        out = Settings;
        return Readable;
    }
    bool ReconnectDue() override { return Due; }
    // The watchdog must reconnect without answering yes and without registration; any other
    // arguments fail the test here.
    bool AttemptConnect(bool answerYes, bool useRegistration) override {
        EXPECT_FALSE(answerYes);
        EXPECT_FALSE(useRegistration);
        ++Connects;
        return true;
    }
    void SendPingMyself() override { ++Pings; }
    void SendStatusText(const std::string& text) override { Status.push_back(text); }
    void Log(const std::string& text, int) override { Logs.push_back(text); }
    TStrings GetRASConnections() override {
        ++RasQueries;
        return Connections;
    }
    // Fixed clock, so the time prefix of the status text is predictable.
    TDateTime Now() override { return *TryEncodeDateTime({2026, 3, 4, 5, 6, 7, 0}); }
};

} // namespace

TEST(Watchdog, PeriodFromTheStoredValue) {
    // No stored value gives the 180000 default; any stored value, even 0, is used as it is.
    EXPECT_EQ(WatchdogPeriod(std::nullopt), 180000);
    EXPECT_EQ(WatchdogPeriod(60000), 60000);
    EXPECT_EQ(WatchdogPeriod(0), 0);
}

TEST(Watchdog, TicksByConnectionState) {
    FakeLink link;
    link.Settings.AttemptLogon = true;

    ConnectionState idle;
    WatchdogTick(idle, link);
    EXPECT_EQ(link.Pings + link.Connects, 0);

    // The brace values fill ConnectionState's fields in declaration order.
    ConnectionState answered{true, true, false};
    WatchdogTick(answered, link);
    EXPECT_EQ(link.Pings, 1);
    EXPECT_FALSE(answered.PingAnswered);

    // The ping of the previous tick went unanswered: one reconnection.
    WatchdogTick(answered, link);
    EXPECT_EQ(link.Connects, 1);
    EXPECT_TRUE(answered.ReconnectPending);
    ASSERT_EQ(link.Status.size(), 1u);
    // The prefix puts month before day, as the clock's month 3 and day 4 show, and pads each part
    // with zeros.
    EXPECT_EQ(link.Status[0], "(03/04/2026 05:06:07) Connection with server lost... trying to reestablish connection.");

    // Reconnecting, not connected: a ping answer only clears the flag.
    ConnectionState reconnecting{false, true, true};
    WatchdogTick(reconnecting, link);
    EXPECT_EQ(link.Pings, 1);
    EXPECT_FALSE(reconnecting.PingAnswered);
    WatchdogTick(reconnecting, link);
    EXPECT_EQ(link.Connects, 2);

    // A refused log-on not yet due again: nothing is tried or said at this tick.
    link.Due = false;
    WatchdogTick(reconnecting, link);
    EXPECT_EQ(link.Connects, 2);
    // Still two lines: a tick skipped because the log-on is not due adds no status text.
    EXPECT_EQ(link.Status.size(), 2u);
    link.Due = true;

    link.Settings.AttemptLogon = false;
    ConnectionState noAuto{true, false, false};
    WatchdogTick(noAuto, link);
    EXPECT_EQ(link.Connects, 2);
    EXPECT_FALSE(noAuto.ReconnectPending);
}

TEST(DialUpTest, AnswersByTheConfiguredConnection) {
    FakeLink link;
    EXPECT_TRUE(IsRASConnected(link));
    // With DialUp off, the check answers true at once.
    EXPECT_EQ(link.RasQueries, 0); // no dial-up: the dial-up library is not asked

    link.Settings.DialUp = true;
    link.Settings.RasName = "Office";
    EXPECT_FALSE(IsRASConnected(link));
    const std::string text = "Zentrova Launcher not logging on because the connection Office has not been established.";
    EXPECT_EQ(link.Logs, (std::vector<std::string>{text}));
    EXPECT_EQ(link.Status, (std::vector<std::string>{text}));

    link.Connections = {"office", "Home"};
    EXPECT_FALSE(IsRASConnected(link)); // exact comparison
    link.Connections.push_back("Office");
    EXPECT_TRUE(IsRASConnected(link));

    // Unreadable preferences also answer true, even though dial-up settings are present.
    link.Readable = false;
    EXPECT_TRUE(IsRASConnected(link));
}

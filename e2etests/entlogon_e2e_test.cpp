// The real task service's log-on states against the test enterprise server: authorisation
// refused with the server's error texts or never answered, the recent-server list, the log-on
// without a stored password, the watchdog's reconnection after the server's shut-down notice
// (and none when the notice says not to), a refusal forged by another client, a true refusal
// tried again at growing intervals, names that cannot stand exactly in the relay header, log-off
// while the connection is down, and the registration that the command line asks for followed by
// an ordinary log-on.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <regex>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

struct Status {
    WPARAM State;
    std::string Text;
    bool operator==(const Status&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Status& s) {
    return out << s.State << " \"" << s.Text << "\"";
}

using Settings = std::vector<std::pair<std::string, std::string>>;

class EnterpriseLogonE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\entlogon-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareServiceFolder(folder, {.Removed = {"TASKS.ZVD", "Zentrova.log"}}), "");
        // A task file, so that the start-up asks nothing.
        ASSERT_TRUE(WriteTaskFile(Path("TASKS.ZVD"), {"alpha"}));
        TRegistry servers;
        if (servers.OpenKey(regpath::Servers, false))
            for (const std::string& name : servers.GetValueNames())
                (void)servers.DeleteValue(name);
    }
    void TearDown() override { service.Stop(); }

    // The stored log-on settings as Settings keeps them, the watchdog's period, then the service.
    void Start(const Settings& changes, DWORD watchdogMs = 0, const std::string& arguments = {}) {
        ASSERT_TRUE(WriteStoredLogOn(changes));
        TRegistry client;
        ASSERT_TRUE(client.OpenKey(regpath::Client, true));
        if (watchdogMs) {
            ASSERT_TRUE(client.WriteInteger("Watchdog", static_cast<int>(watchdogMs)));
        }
        ASSERT_TRUE(service.Start(folder, arguments));
        window = service.WaitWindow();
        ASSERT_NE(window, nullptr);
        // The window comes a moment before the start-up makes the enterprise side and its block.
        ASSERT_TRUE(WaitEnterpriseBlock(FILE_MAP_READ));
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    std::vector<Status> Statuses() const {
        std::vector<Status> found;
        for (const ReceivedMessage& m : standIn.Messages)
            if (m.Msg == ZVM_LOGONSTATUS)
                found.push_back({m.WParam, m.Text});
        return found;
    }

    // Waits until a status of another state than "attempting" came (or the time ran out).
    std::vector<Status> WaitFinal(DWORD ms = 60000) {
        WaitUntil([&] { return !Statuses().empty() && Statuses().back().State != 1; }, ms);
        return Statuses();
    }

    std::vector<Status> LogOnStored() {
        standIn.Messages.clear();
        PostMessageA(window, ZVM_ATTEMPTLOGON, 0, 0);
        return WaitFinal();
    }

    // Has the server send its shut-down notice to every client, through a second client; the
    // second client's process, which ends a moment after the notice went out.
    UniqueHandle StartShutDown(const char* control) {
        std::string line = "\"" + zv::testing::ProgramFolder() + "kvhost.exe\" " + EnterpriseServerHost() +
                           " 1024 shutter \"wait-login:60000\" \"send:10000:entserv:" + control +
                           "\" \"pump:1000\" \"logout\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                            &si, &pi))
            return {};
        CloseHandle(pi.hThread);
        return UniqueHandle(pi.hProcess);
    }
    void WaitExit(const UniqueHandle& process) {
        WaitUntil([&] { return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0; }, 60000);
    }

    // The status texts (ZVM_STATUSTEXT) that came, with a leading "(mm/dd/yyyy hh:mm:ss)" replaced
    // by "(T)".
    std::vector<std::string> StatusTexts() const {
        static const std::regex stamp(R"(^\(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\))");
        std::vector<std::string> found;
        for (const ReceivedMessage& m : standIn.Messages)
            if (m.Msg == ZVM_STATUSTEXT)
                found.push_back(std::regex_replace(m.Text, stamp, "(T)"));
        return found;
    }

    std::vector<WPARAM> OnlineStates() const {
        std::vector<WPARAM> found;
        for (const ReceivedMessage& m : standIn.Messages)
            if (m.Msg == ZVM_ONLINESTATE)
                found.push_back(m.WParam);
        return found;
    }

    // How many accepted log-ons under the alias the test server's transcript holds (-1 without it).
    int LogOnsAtServer(const std::string& alias) const {
        const char* root = std::getenv("ZV_TEST_SERVER_ROOT");
        if (!root || !*root)
            return -1;
        const std::string transcript = ReadFileText(std::string(root) + "\\transcript.jsonl");
        const std::string event = "\"ev\": \"login\", \"conn\": \"" + alias + "\"";
        int count = 0;
        for (size_t at = transcript.find(event); at != std::string::npos; at = transcript.find(event, at + 1))
            ++count;
        return count;
    }

    std::string folder;
    SettingsStandIn standIn; // made before the service, so that it is found from the start
    ServiceProcess service;
    HWND window = nullptr;
};

TEST_F(EnterpriseLogonE2E, RefusedAuthorisationsNameTheServersReasonAndTheRecentListRotates) {
    const std::string host = EnterpriseServerHost();
    {
        TRegistry servers;
        ASSERT_TRUE(servers.OpenKey(regpath::Servers, true));
        for (int j = 1; j <= 5; ++j)
            ASSERT_TRUE(servers.WriteString("LastServer" + std::to_string(j), "old" + std::to_string(j)));
    }
    Start({{"Username", "bob"}});
    const Status attempting{1, "Attempting to connect to " + host + " as Desk"};
    const Status authorizing{1, "Authorizing... "};
    EXPECT_EQ(
        LogOnStored(),
        (std::vector<Status>{attempting, authorizing, {3, "Connection to server " + host + " refused: Unknown user"}}));
    {
        TRegistry client;
        ASSERT_TRUE(client.OpenKey(regpath::Client, false));
        ASSERT_TRUE(client.WriteString("Username", "dora"));
    }
    EXPECT_EQ(LogOnStored(),
              (std::vector<Status>{
                  attempting, authorizing, {3, "Connection to server " + host + " refused: User already exists"}}));
    // A server that never answers the authorisation.
    {
        TRegistry client;
        ASSERT_TRUE(client.OpenKey(regpath::Client, false));
        ASSERT_TRUE(client.WriteString("Username", "carol"));
    }
    EXPECT_EQ(
        LogOnStored(),
        (std::vector<Status>{attempting,
                             authorizing,
                             {3, "Connection to server " + host +
                                     " refused: Could not authorize user.  The security system is not responding."}}));
    EXPECT_TRUE(WaitUntil([] { return ReadProductDword("Connected", "Client") == std::optional<DWORD>(0); }, 60000));

    // Without a stored password the password is not sent and Settings is asked for it.
    {
        TRegistry client;
        ASSERT_TRUE(client.OpenKey(regpath::Client, false));
        ASSERT_TRUE(client.WriteString("Username", "alice"));
        ASSERT_TRUE(client.WriteString("Remember", "0"));
    }
    EXPECT_EQ(LogOnStored(),
              (std::vector<Status>{
                  attempting, authorizing, {3, "Connection to server " + host + " refused: Password required."}}));
    // The request for a password follows the refusal's status.
    EXPECT_TRUE(WaitUntil([&] { return standIn.Has(ZVM_SHOWLOGON); }, 5000));

    // Accepted: the server joins the five recent ones and the oldest goes.
    {
        TRegistry client;
        ASSERT_TRUE(client.OpenKey(regpath::Client, false));
        ASSERT_TRUE(client.WriteString("Remember", "1"));
    }
    const std::vector<Status> accepted = LogOnStored();
    ASSERT_FALSE(accepted.empty());
    EXPECT_EQ(accepted.back(), (Status{2, "Connected to server " + host + " as Desk"}));
    // The list is written after the connected status.
    const std::vector<std::string> rotated{"old2", "old3", "old4", "old5", host, "-"};
    std::vector<std::string> list;
    WaitUntil(
        [&] {
            TRegistry servers;
            list.clear();
            if (servers.OpenKeyReadOnly(regpath::Servers))
                for (int j = 1; j <= 6; ++j)
                    list.push_back(servers.ReadString("LastServer" + std::to_string(j)).value_or("-"));
            return list == rotated;
        },
        10000);
    EXPECT_EQ(list, rotated);
    const std::string log = ReadFileText(Path("Zentrova.log"));
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(EnterpriseLogonE2E, TheWatchdogReconnectsAfterAShutDownUnlessToldNotTo) {
    const std::string host = EnterpriseServerHost();
    const std::vector<Status> connected{{1, "Attempting to connect to " + host + " as Desk"},
                                        {1, "Authorizing... "},
                                        {2, "Connected to server " + host + " as Desk"}};
    const Status shutDown{3, "Server shut down.  Zentrova logged off of server."};
    const std::string lost = "(T) Connection with server lost... trying to reestablish connection.";
    // Logged on at start; the watchdog ticks every 3 seconds.
    Start({{"AttemptLogon", "1"}}, 3000);
    EXPECT_EQ(WaitFinal(), connected);
    // The online state follows the last status.
    ASSERT_TRUE(WaitUntil([&] { return OnlineStates() == std::vector<WPARAM>{1}; }, 5000));
    // Connected, each tick's ping comes back through the server: nothing is reported.
    standIn.Messages.clear();
    WaitUntil([] { return false; }, 8000);
    EXPECT_EQ(Statuses(), std::vector<Status>{});
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{});
    const int logOns = LogOnsAtServer("Desk");

    // The notice without "RECONNECT=0": logged off, and the next tick logs on again.
    UniqueHandle shutter = StartShutDown("TESTSHUTDOWNRECONNECT");
    ASSERT_TRUE(shutter);
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty(); }, 60000));
    EXPECT_EQ(Statuses().front(), shutDown);
    ASSERT_TRUE(WaitUntil([&] { return Statuses().size() >= 4 && Statuses().back().State != 1; }, 60000));
    WaitUntil([&] { return OnlineStates().size() >= 2; }, 5000);
    WaitExit(shutter);
    std::vector<Status> expected{shutDown};
    expected.insert(expected.end(), connected.begin(), connected.end());
    EXPECT_EQ(Statuses(), expected);
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{lost});
    EXPECT_EQ(OnlineStates(), (std::vector<WPARAM>{0, 1}));
    if (logOns >= 0) {
        EXPECT_EQ(LogOnsAtServer("Desk"), logOns + 1);
    }

    // With "RECONNECT=0" no tick logs on again.
    standIn.Messages.clear();
    shutter = StartShutDown("TESTSHUTDOWN");
    ASSERT_TRUE(shutter);
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty(); }, 60000));
    WaitExit(shutter);
    WaitUntil([] { return false; }, 8000);
    EXPECT_EQ(Statuses(), std::vector<Status>{shutDown});
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{});
    EXPECT_EQ(OnlineStates(), std::vector<WPARAM>{0});
    if (logOns >= 0) {
        EXPECT_EQ(LogOnsAtServer("Desk"), logOns + 1);
    }
}

// Another client of the server sends the service a refusal of its authorisation while the
// server's own answer is still on its way (the server holds back its first answer to "Forgery"
// for eight seconds). A reply is taken only from the server itself: the refusal is dropped and
// logged, and the server's answer logs the service on.
TEST_F(EnterpriseLogonE2E, ARefusalForgedByAnotherClientIsDroppedAndTheServersAnswerLogsOn) {
    const std::string host = EnterpriseServerHost();
    Start({{"AttemptLogon", "1"}, {"ClientName", "Forgery"}});
    const Status authorizing{1, "Authorizing... "};
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<Status> s = Statuses();
            return std::find(s.begin(), s.end(), authorizing) != s.end();
        },
        40000));
    const std::string out = RunKvHostClient(
        "forger",
        {"wait-login:60000", "send:10000:Forgery:IDMESSAGE=5\\nRESULT=0\\nERRORCODE=105", "pump:500", "logout"},
        folder);
    ASSERT_NE(out.find("SEND t="), std::string::npos) << out;
    const std::string dropped = "Dropped a reply sent by the client forger, not by the server: IDMESSAGE=5";
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText(Path("Zentrova.log")).find(dropped) != std::string::npos; }, 15000));
    ASSERT_TRUE(WaitUntil([&] { return Statuses().back().State != 1; }, 60000));
    const std::vector<Status> statuses = Statuses();
    EXPECT_EQ(statuses.back(), (Status{2, "Connected to server " + host + " as Forgery"}));
    EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(), [](const Status& s) { return s.State == 3; }), 0);
    EXPECT_TRUE(WaitUntil([] { return ReadProductDword("Connected", "Client") == std::optional<DWORD>(1); }, 60000));
}

// A server that answers the log-in under another name than entserv is not taken for the server: the
// attempt says so, not that the server cannot be contacted, and its connection goes before the next
// attempt (which the server would otherwise have to log on under a numbered alias).
TEST_F(EnterpriseLogonE2E, AnAnswerUnderAnotherNameThanTheServersSaysSoAndLeavesNoConnectionOpen) {
    const std::string host = EnterpriseServerHost();
    Start({{"AttemptLogon", "1"}, {"ClientName", "Misnamed"}});
    const Status said{3, "Cannot log on to server " + host +
                             ": the server's answer did not come from the server's name \"entserv\" but from "
                             "\"corpsrv\". The enterprise server must answer under the name entserv."};
    const std::vector<Status> first = WaitFinal(60000);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), said);
    // Asked again: the server sees the same alias, the first connection being gone.
    const std::vector<Status> second = LogOnStored();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), said);
    EXPECT_EQ(LogOnsAtServer("Misnamed"), 2);
    EXPECT_EQ(LogOnsAtServer("Misnamed_2"), 0);
    EXPECT_EQ(ReadFileText(Path("Zentrova.log")).find("Cannot contact server"), std::string::npos);
}

// A wrong stored password is a refusal the server means: the watchdog tries it again at its next
// tick, then after two ticks, then four, not at every tick for ever; stored settings that changed
// are tried at the next tick.
TEST_F(EnterpriseLogonE2E, ARefusedLogOnIsTriedAgainAtGrowingIntervalsUntilTheSettingsChange) {
    const std::string host = EnterpriseServerHost();
    constexpr DWORD Period = 2000;
    Start({{"AttemptLogon", "1"}, {"Password", EncodePassword("wrong")}}, Period);
    const Status attempting{1, "Attempting to connect to " + host + " as Desk"};
    const Status refused{3, "Connection to server " + host + " refused: Password incorrect"};
    // When each attempt began, as seen here: the start-up's and three of the watchdog's.
    std::vector<ULONGLONG> attempts;
    size_t seen = 0;
    while (attempts.size() < 4) {
        ASSERT_TRUE(WaitUntil([&] { return Statuses().size() > seen; }, 60000)) << attempts.size() << " attempts";
        const ULONGLONG now = GetTickCount64();
        for (const std::vector<Status> s = Statuses(); seen < s.size(); ++seen) {
            if (s[seen] == attempting)
                attempts.push_back(now);
            else
                EXPECT_TRUE(s[seen] == refused || s[seen] == (Status{1, "Authorizing... "})) << s[seen];
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return Statuses().back() == refused; }, 60000));
    std::vector<ULONGLONG> gaps;
    for (size_t i = 1; i < attempts.size(); ++i)
        gaps.push_back(attempts[i] - attempts[i - 1]);
    std::cout << "[ FIGURE   ] a refused log-on tried again after " << gaps[0] << ", " << gaps[1] << " and " << gaps[2]
              << " ms (watchdog " << Period << " ms)\n";
    // The first try after the start-up's refusal comes at the next tick, then after two and four.
    // A tick may come late on a busy machine: no gap may be shorter than its ticks, and the upper
    // bounds only say that no try waits ticks longer than it should.
    EXPECT_GE(gaps[1], 2 * Period - Period / 2);
    EXPECT_GE(gaps[2], 4 * Period - Period / 2);
    EXPECT_LE(gaps[0], 1 * Period + 2 * Period);
    EXPECT_LE(gaps[1], 2 * Period + 2 * Period);
    EXPECT_LE(gaps[2], 4 * Period + 2 * Period);
    const std::vector<std::string> texts = StatusTexts();
    EXPECT_EQ(
        std::count(texts.begin(), texts.end(), "(T) Connection with server lost... trying to reestablish connection."),
        3)
        << "one for each try";

    // The right password stored: the next tick logs on.
    const ULONGLONG changed = GetTickCount64();
    {
        TRegistry client;
        ASSERT_TRUE(client.OpenKey(regpath::Client, false));
        ASSERT_TRUE(client.WriteString("Password", EncodePassword("secret")));
    }
    const Status connected{2, "Connected to server " + host + " as Desk"};
    ASSERT_TRUE(WaitUntil([&] { return Statuses().back() == connected; }, 8 * Period + 15000));
    const ULONGLONG took = GetTickCount64() - changed;
    std::cout << "[ FIGURE   ] logged on " << took << " ms after the stored password was corrected\n";
    EXPECT_LT(took, Period + 5000);
}

// The name the service logs on under must stand exactly in the client field of the header of
// every message the server relays from it. The service does not log on under one that cannot,
// and says why; the server refuses one to any client, as it refuses a name that differs from a
// logged-on client's only in case or blanks.
TEST_F(EnterpriseLogonE2E, ANameThatCannotStandExactlyInTheClientFieldIsRefusedAtLogOn) {
    const std::string host = EnterpriseServerHost();
    Start({{"ClientName", "Desk "}});
    EXPECT_EQ(LogOnStored(), (std::vector<Status>{
                                 {3, "The name \"Desk \" cannot be used to log on: it begins or ends with a blank."}}));
    // It never asked the server.
    if (const char* root = std::getenv("ZV_TEST_SERVER_ROOT"); root && *root) {
        EXPECT_EQ(ReadFileText(std::string(root) + "\\transcript.jsonl").find("\"asked\": \"Desk \""),
                  std::string::npos);
    }
    EXPECT_NE(ReadFileText(Path("Zentrova.log")).find("The name \"Desk \" cannot be used to log on"), std::string::npos);
    {
        TRegistry client;
        ASSERT_TRUE(client.OpenKey(regpath::Client, false));
        ASSERT_TRUE(client.WriteString("ClientName", "Desk"));
    }
    ASSERT_EQ(LogOnStored().back(), (Status{2, "Connected to server " + host + " as Desk"}));

    // Another client asks for the two names that would fill the field as "Desk" does, and for
    // one that differs only in case: each is refused, so nothing can be sent in Desk's name.
    const std::pair<std::string, std::string> names[] = {
        {"Desk ", "The alias begins or ends with a blank"},
        {"Desk" + std::string(28, ' ') + "Z", "The alias is longer than 32 characters"},
        {"DESK", "The alias differs from the logged-on alias Desk only in case or blanks"},
    };
    for (const auto& [alias, comment] : names) {
        const std::string out =
            RunKvHostClient(alias, {"wait-login:60000", "send:10000:Desk:REQUESTTASKLIST\\nFROM=Desk", "pump:500"},
                            folder);
        EXPECT_NE(out.find("type=7 client=entserv"), std::string::npos) << out;
        EXPECT_NE(out.find("|ACCEPTED=0|COMMENT=" + comment), std::string::npos) << out;
    }
    EXPECT_EQ(ReadFileText(Path("Zentrova.log")).find("Sent the task list to"), std::string::npos);
}

TEST_F(EnterpriseLogonE2E, ALogOffWhileTheConnectionIsDownPostsNothingAndStopsTheReconnection) {
    const std::string host = EnterpriseServerHost();
    // A watchdog period long enough that the log-off comes before the tick after the notice.
    constexpr DWORD Period = 8000;
    Start({{"AttemptLogon", "1"}}, Period);
    ASSERT_FALSE(WaitFinal().empty());
    ASSERT_EQ(Statuses().back(), (Status{2, "Connected to server " + host + " as Desk"}));
    ASSERT_TRUE(WaitUntil([&] { return !OnlineStates().empty(); }, 5000));
    const int logOns = LogOnsAtServer("Desk");

    standIn.Messages.clear();
    UniqueHandle shutter = StartShutDown("TESTSHUTDOWNRECONNECT");
    ASSERT_TRUE(shutter);
    // The notice's status and online state (posted one after the other).
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty() && !OnlineStates().empty(); }, 60000));
    // Lost, with a reconnection due: Settings asks for a log-off.
    standIn.Messages.clear();
    PostMessageA(window, ZVM_ATTEMPTLOGOFF, 0, 0);
    WaitExit(shutter);
    WaitUntil([] { return false; }, 2 * Period + 4000);
    EXPECT_EQ(Statuses(), std::vector<Status>{});
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{});
    EXPECT_EQ(OnlineStates(), std::vector<WPARAM>{});
    if (logOns >= 0) {
        EXPECT_EQ(LogOnsAtServer("Desk"), logOns);
    }

    // A log-on asked for afterwards works as ever.
    EXPECT_EQ(LogOnStored().back(), (Status{2, "Connected to server " + host + " as Desk"}));
}

TEST_F(EnterpriseLogonE2E, TheCommandLineRegistersTheMachineThenLogsOnAsTheNewUser) {
    const std::string host = EnterpriseServerHost();
    Start({{"Username", ""}, {"Server", ""}}, 0,
          "/r /sn=" + host + " /mn=Desk9 /md=Front /un=newbie /up=pw9 /ud=Newcomer /an=admin /ap=adminpw");
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty() && Statuses().back().State == 2; }, 60000));
    EXPECT_EQ(Statuses(), (std::vector<Status>{{1, "Attempting to connect to " + host + " as Desk9"},
                                               {1, "Setting up client..."},
                                               {1, "New machine registered successfully.  Verifying user..."},
                                               {1, "Attempting to connect to " + host + " as Desk9"},
                                               {1, "Authorizing... "},
                                               {2, "Connected to server " + host + " as Desk9"}}));
    TRegistry client;
    ASSERT_TRUE(client.OpenKeyReadOnly(regpath::Client));
    EXPECT_EQ(client.ReadBool("FirstNetworkRun"), std::optional<bool>(false));
    EXPECT_EQ(client.ReadString("Username"), std::optional<std::string>("newbie"));
    const std::string log = ReadFileText(Path("Zentrova.log"));
    EXPECT_EQ(log.find("pw9"), std::string::npos);
    EXPECT_EQ(log.find("adminpw"), std::string::npos);
}

} // namespace

// The enterprise client with the real Kelvash.dll against the test enterprise server on
// 127.0.0.1 (started around this program; its port is in ZV_ENTSERVER_DIR). The server refuses
// the alias "RefusedBox", never answers request 13 and loses its first answer to request 38.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "enterprise/entclient_win32.h"
#include "forms/application_win32.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

int ServerPort() {
    std::ifstream in(std::string(ZV_ENTSERVER_DIR) + "\\port");
    int port = 0;
    in >> port;
    return port;
}

// Serves the application's messages (and so the client's notifications) until check holds.
bool PumpUntil(const std::function<bool()>& check, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!check()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        forms::Application().ProcessMessages();
        ::Sleep(10);
    }
    return true;
}

bool Contains(const EntLines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct LoginRecord {
    int Calls = 0;
    bool HadLines = false;
    EntLines Lines;
    std::string Server;
};

// A client table whose notifications reach its clients through the application's message hook,
// as in the task service.
class EntClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = ServerPort();
        ASSERT_GT(port_, 0) << "the test enterprise server is not running";
        previous_ = forms::Application().SetMessageHook([this](MSG& msg) {
            if (ZVEntClient::IsServerNotification(msg.message))
                if (ZVEntClient* client = table_.ClientForMessage(msg.message))
                    return client->HandleServerMessage(msg);
            return previous_ ? previous_(msg) : false;
        });
    }
    void TearDown() override { forms::Application().SetMessageHook(previous_); }

    // A client of the table set up for the test server, its log-in slot recording into record.
    ZVEntClient* AddClient(const std::string& name, LoginRecord& record) {
        ZVEntClient* client = table_.AddClient(false);
        client->Server = "127.0.0.1";
        client->Port = port_;
        client->ClientName = name;
        client->DisplayName = "Zentrova on TESTBOX";
        client->OnLoginResponse = [&record](const EntLines* lines, const std::string& server) {
            ++record.Calls;
            record.HadLines = lines != nullptr;
            record.Lines = lines ? *lines : EntLines{};
            record.Server = server;
        };
        return client;
    }

    // A client logged on and accepted.
    ZVEntClient* LoggedOn(const std::string& name) {
        records_.push_back(std::make_unique<LoginRecord>());
        LoginRecord& record = *records_.back();
        ZVEntClient* client = AddClient(name, record);
        EXPECT_EQ(client->LogInClient(), 1);
        EXPECT_TRUE(PumpUntil([&] { return record.Calls > 0; })) << name << ": no answer to the log-in";
        EXPECT_TRUE(Contains(record.Lines, "ACCEPTED=1")) << name;
        return client;
    }

    int port_ = 0;
    ZVEntClientList table_;
    forms::MessageHook previous_;
    std::vector<std::unique_ptr<LoginRecord>> records_;
};

TEST_F(EntClientTest, AnAcceptedLogOnTakesTheAliasTheServerGave) {
    ZVEntClient* first = LoggedOn("Twin");
    EXPECT_EQ(first->Alias, "Twin");
    EXPECT_GT(first->ConnectionHandle, 0);
    EXPECT_EQ(first->ClientId, 31024);

    // The server gives the second client of that name another alias; the client takes it.
    LoginRecord record;
    ZVEntClient* second = AddClient("Twin", record);
    ASSERT_EQ(second->LogInClient(), 1);
    ASSERT_TRUE(PumpUntil([&] { return record.Calls > 0; }));
    EXPECT_EQ(record.Calls, 1);
    EXPECT_TRUE(record.HadLines);
    EXPECT_EQ(record.Server, "127.0.0.1");
    EXPECT_TRUE(Contains(record.Lines, "ACCEPTED=1"));
    EXPECT_EQ(second->Alias, "Twin_2");
    EXPECT_EQ(second->ClientName, "Twin");
}

TEST_F(EntClientTest, ARefusedLogOnShowsTheLogInSlotTheRefusalAndItsReason) {
    LoginRecord record;
    ZVEntClient* client = AddClient("RefusedBox", record);
    ASSERT_EQ(client->LogInClient(), 1);
    ASSERT_TRUE(PumpUntil([&] { return record.Calls > 0; }));
    EXPECT_TRUE(Contains(record.Lines, "ACCEPTED=0"));
    EXPECT_EQ(entmsg::ValueByName(record.Lines, "COMMENT"), "This client may not log on");
}

TEST_F(EntClientTest, AClientListRequestReturnsTheServersReply) {
    ZVEntClient* client = LoggedOn("Lister");
    client->UserName = "ann";
    EntLines reply{"left over"};
    EXPECT_TRUE(client->RequestClientList(reply));
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(reply[0], "IDMESSAGE=12");
    EXPECT_EQ(reply[1], "RESULT=1");
    EXPECT_TRUE(std::any_of(reply.begin() + 3, reply.end(),
                            [](const std::string& line) { return line.find("/Lister#") != std::string::npos; }));
}

TEST_F(EntClientTest, ALateReplyIsDroppedAndTheNextRequestGetsItsOwn) {
    ZVEntClient* client = LoggedOn("Latecomer");
    std::vector<std::string> logged;
    client->OnLog = [&](const std::string& text) { logged.push_back(text); };
    // The server loses its first answer to request 38 and resends it 1.5 s later: a request
    // that waits one second gives up with nothing, and the late answer is not taken.
    client->ReplyTimeoutMs = 1000;
    // A busy machine: handling what waits in the queue takes a second of its own. The request
    // still gives up when its second has passed, not after ten slices however long they took.
    constexpr UINT busyMessage = WM_APP + 77;
    const forms::MessageHook served = forms::Application().SetMessageHook(nullptr);
    forms::Application().SetMessageHook([&served](MSG& msg) {
        if (msg.message != busyMessage)
            return served(msg);
        ::Sleep(1000);
        return true;
    });
    ::PostThreadMessageA(::GetCurrentThreadId(), busyMessage, 0, 0);
    EntLines reply{"left over"};
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(client->RequestGroupMembers(reply, 1));
    const auto waited = std::chrono::steady_clock::now() - asked;
    forms::Application().SetMessageHook(served);
    EXPECT_TRUE(reply.empty());
    EXPECT_LT(waited, 1400ms);
    ASSERT_TRUE(PumpUntil([&] { return !logged.empty(); }, 5s));
    EXPECT_EQ(logged[0], "Dropped a reply that answers no request of this service: IDMESSAGE=38");
    EXPECT_TRUE(client->Replies.empty());

    client->ReplyTimeoutMs = 10000;
    EXPECT_TRUE(client->RequestClientList(reply));
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], "IDMESSAGE=12");
}

TEST_F(EntClientTest, ARequestEndsAtItsReplyWhileOtherMessagesNeverLeaveTheQueueEmpty) {
    // Any client of the server can send this one messages without end; here each message handled
    // posts the next, for up to 30 s. The request takes its reply as it comes, the flood going on.
    ZVEntClient* client = LoggedOn("Besieged");
    client->UserName = "ann";
    client->ReplyTimeoutMs = 20000;
    constexpr UINT floodMessage = WM_APP + 79;
    const ULONGLONG floodEnds = ::GetTickCount64() + 30000;
    bool flooding = true;
    const forms::MessageHook served = forms::Application().SetMessageHook(nullptr);
    forms::Application().SetMessageHook([&](MSG& msg) {
        if (msg.message != floodMessage)
            return served(msg);
        flooding = ::GetTickCount64() < floodEnds;
        if (flooding)
            ::PostThreadMessageA(::GetCurrentThreadId(), floodMessage, 0, 0);
        return true;
    });
    ::PostThreadMessageA(::GetCurrentThreadId(), floodMessage, 0, 0);
    EntLines reply;
    EXPECT_TRUE(client->RequestClientList(reply));
    const bool floodWentOn = flooding;
    while (flooding)
        forms::Application().ProcessMessagesUntil({}, 1000);
    forms::Application().SetMessageHook(served);
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], "IDMESSAGE=12");
    EXPECT_TRUE(floodWentOn) << "the request waited for the flood to end";
}

// A request of Settings that comes while another waits for its reply (here one the server never
// answers, request 13) does not wait inside it: it is held until that wait has ended, and the wait
// ends at its own reply, not after the held request's time.
TEST_F(EntClientTest, ARequestThatComesDuringAnothersWaitIsAnsweredAfterItAndTheFirstEndsAtItsReply) {
    ZVEntClient* client = LoggedOn("Turntaker");
    client->UserName = "ann";
    client->ReplyTimeoutMs = 8000;
    constexpr UINT askGroups = WM_APP + 80;
    EntLines outer, inner{"left over"};
    bool innerStarted = false, innerDone = false;
    const forms::MessageHook served = forms::Application().SetMessageHook(nullptr);
    forms::Application().SetMessageHook([&](MSG& msg) {
        if (msg.message != askGroups)
            return served(msg);
        // As the service takes Settings' requests that wait for the server.
        forms::Application().AfterWaits(ServerReplyWait, [&] {
            innerStarted = true;
            EXPECT_TRUE(client->RequestClientGroups(inner));
            innerDone = true;
        });
        return true;
    });
    ::PostThreadMessageA(::GetCurrentThreadId(), askGroups, 0, 0);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(client->RequestClientList(outer));
    const auto waited = std::chrono::steady_clock::now() - asked;
    const bool startedInside = innerStarted;
    EXPECT_EQ(forms::Application().HeldAfterWaits(ServerReplyWait), startedInside ? 0u : 1u);
    ASSERT_TRUE(PumpUntil([&] { return innerDone; }, 20s));
    forms::Application().SetMessageHook(served);
    EXPECT_FALSE(startedInside) << "the second request waited inside the first one's wait";
    EXPECT_LT(waited, 5s) << "the first request was held past its reply";
    ASSERT_FALSE(outer.empty());
    EXPECT_EQ(outer[0], "IDMESSAGE=12");
    EXPECT_TRUE(inner.empty()) << "the held request still waits its own time for a reply that never comes";
}

// The server answers in the order it is asked. Two group-member requests, the second made while
// the first waits: the first reply is the first request's (it lists no client that logged on in
// between), the second the second's. The server holds back each of Nester's answers to 38 for
// two seconds, so that both requests wait when the first answer comes.
TEST_F(EntClientTest, NestedRequestsOfOneNumberEachGetTheirOwnReplyInTheOrderAsked) {
    ZVEntClient* client = LoggedOn("Nester");
    client->UserName = "ann";
    constexpr UINT askAgain = WM_APP + 78;
    EntLines outer, inner;
    const forms::MessageHook served = forms::Application().SetMessageHook(nullptr);
    forms::Application().SetMessageHook([&](MSG& msg) {
        if (msg.message != askAgain)
            return served(msg);
        // Handled inside the first request's wait: a client joins, then the second request goes.
        (void)LoggedOn("Joiner");
        EXPECT_TRUE(client->RequestGroupMembers(inner, 2));
        return true;
    });
    ::PostThreadMessageA(::GetCurrentThreadId(), askAgain, 0, 0);
    EXPECT_TRUE(client->RequestGroupMembers(outer, 1));
    forms::Application().SetMessageHook(served);
    auto lists = [](const EntLines& reply, const std::string& alias) {
        return std::any_of(reply.begin(), reply.end(), [&](const std::string& line) {
            return line.find("/" + alias + "#") != std::string::npos;
        });
    };
    ASSERT_FALSE(outer.empty());
    ASSERT_FALSE(inner.empty());
    EXPECT_TRUE(lists(outer, "Nester"));
    EXPECT_FALSE(lists(outer, "Joiner")) << "the first request got the second's reply";
    EXPECT_TRUE(lists(inner, "Joiner")) << "the second request got the first's reply";
}

// A client that sends this one two thousand replies it never asked for: a few log lines each
// period, then one that says how many more were left out, and every one counted.
TEST_F(EntClientTest, AFloodOfUnaskedRepliesIsLoggedInAFewLinesWithTheCountOfTheRest) {
    ZVEntClient* client = LoggedOn("Flooded");
    ZVEntClient* forger = LoggedOn("Flooder");
    std::vector<std::string> logged;
    client->OnLog = [&](const std::string& text) { logged.push_back(text); };
    constexpr int Sent = 2000;
    // Each period the flood lasts writes its few lines: on a crowded machine it lasts more of them.
    const auto began = std::chrono::steady_clock::now();
    const auto periods = [&] {
        return static_cast<size_t>(1 + (std::chrono::steady_clock::now() - began) / TLogThrottle::DefaultPeriod);
    };
    for (int i = 0; i < Sent; ++i)
        ASSERT_TRUE(forger->SendToClient({"IDMESSAGE=12", "RESULT=1", "ERRORCODE=0", std::to_string(i) + "/X#y"},
                                         client->Alias));
    // The last message of the flood, handled after all of it.
    ASSERT_TRUE(forger->SendToClient({"MACHINEINFO", "FROM=" + forger->Alias}, client->Alias));
    ASSERT_TRUE(PumpUntil(
        [&] {
            return std::any_of(logged.begin(), logged.end(),
                               [](const std::string& line) { return line.rfind("Answering", 0) == 0; });
        },
        60s));
    const std::string dropped = "Dropped a reply sent by the client Flooder, not by the server: IDMESSAGE=12";
    const std::string summary = "Left out of the log in the last ";
    auto tally = [&] {
        int written = 0, leftOut = 0;
        for (const std::string& line : logged) {
            if (line == dropped)
                ++written;
            else if (line.rfind(summary, 0) == 0)
                leftOut += std::atoi(line.substr(line.find(": ") + 2).c_str());
        }
        return std::pair{written, leftOut};
    };
    EXPECT_LE(static_cast<size_t>(tally().first), TLogThrottle::DefaultBurst * periods())
        << "one log line per dropped reply";
    // The count of the rest comes once the period is over. None is lost; on a crowded machine more
    // can come (a check run counted 2,895 for 2,000: a send the flooder repeated later than the
    // link takes a repeat for can arrive twice).
    ASSERT_TRUE(PumpUntil([&] { return tally().first + tally().second >= Sent; }, 30s))
        << tally().first << " written, " << tally().second << " counted";
    EXPECT_LE(logged.size(), (TLogThrottle::DefaultBurst + 1) * periods() + 20);
}

// Another client of the server can address this one with the server's own message type: a reply
// is taken only from the server itself, a push report only about a push this client made to its
// sender; the rest is dropped and logged.
TEST_F(EntClientTest, RepliesFromAnotherClientAndItsReportsOnPushesNotMadeToItAreDropped) {
    ZVEntClient* client = LoggedOn("Guarded");
    ZVEntClient* forger = LoggedOn("Forger");
    std::vector<std::string> logged;
    client->OnLog = [&](const std::string& text) { logged.push_back(text); };
    int slots = 0;
    auto count = [&](const EntLines&) { ++slots; };
    client->OnAuthorize = client->OnAddClient = client->OnAddUser = client->OnIdMessage31 = count;
    client->OnPushTaskStatus = count;
    client->OnPingMyself = [&] { ++slots; };

    const EntLines forged[] = {
        {"IDMESSAGE=5", "RESULT=1", "ERRORCODE=0"},
        {"IDMESSAGE=43", "RESULT=1", "ERRORCODE=0"},
        {"IDMESSAGE=18", "RESULT=1", "ERRORCODE=0"},
        {"IDMESSAGE=12", "RESULT=1", "ERRORCODE=0", "1/Forged#logged on"},
        {"IDMESSAGE=6", "RESULT=1", "ERRORCODE=0"},
        {"PUSHTASKSTATUS", "FROM=Forger", "DEPLOYPARAMS=7", "ICON=0", "STATE=1", "TEXT=Forged"},
        // The watchdog's ping counts only when it comes back from this client itself.
        {"PINGMYSELF", "FROM=Guarded"},
    };
    for (const EntLines& lines : forged)
        ASSERT_TRUE(forger->SendToClient(lines, client->Alias));
    ASSERT_TRUE(PumpUntil([&] { return logged.size() >= std::size(forged); }));
    EXPECT_EQ(slots, 0);
    EXPECT_TRUE(client->Replies.empty());
    EXPECT_EQ(logged[0], "Dropped a reply sent by the client Forger, not by the server: IDMESSAGE=5");
    EXPECT_EQ(logged[5], "Dropped a push report from Forger: no push was made under the target id 7.");
    EXPECT_EQ(logged[6], "Dropped a ping sent by the client Forger, not by this client itself.");

    // Pushed to, the forger's report on that push is taken; a report on the push under another
    // client's name is not, nor one that names nobody from a client not pushed to under its id.
    ZVPushRecord record;
    record.NotifyDeployParams = 7;
    ASSERT_TRUE(client->SendPushTask(forger->Alias, record));
    ZVPushRecord other;
    other.NotifyDeployParams = 8;
    ASSERT_TRUE(client->SendPushTask("Someone", other));
    ASSERT_TRUE(forger->SendToClient({"PUSHTASKSTATUS", "FROM=Someone", "DEPLOYPARAMS=8", "STATE=1"}, client->Alias));
    ASSERT_TRUE(PumpUntil([&] { return logged.size() >= std::size(forged) + 1; }));
    EXPECT_EQ(logged.back(), "Dropped a push report from Forger: it names Someone as its sender.");
    ASSERT_TRUE(forger->SendToClient({"PUSHTASKSTATUS", "DEPLOYPARAMS=8", "STATE=1"}, client->Alias));
    ASSERT_TRUE(PumpUntil([&] { return logged.size() >= std::size(forged) + 2; }));
    EXPECT_EQ(logged.back(),
              "Dropped a push report from Forger: the push under the target id 8 went to Someone, not to Forger.");
    ASSERT_TRUE(forger->SendToClient({"PUSHTASKSTATUS", "DEPLOYPARAMS=7", "STATE=4"}, client->Alias));
    ASSERT_TRUE(forger->SendPushTaskStatus(client->Alias, {"DEPLOYPARAMS=7", "ICON=0", "STATE=1", "TEXT=done"}));
    ASSERT_TRUE(PumpUntil([&] { return slots == 2; }));
    EXPECT_EQ(slots, 2);

    // While the request waits (the server holds back Guarded's client lists for a second), the
    // other client's list comes first and is dropped; the server's is taken.
    client->UserName = "ann";
    constexpr UINT forgeNow = WM_APP + 79;
    const forms::MessageHook served = forms::Application().SetMessageHook(nullptr);
    forms::Application().SetMessageHook([&](MSG& msg) {
        if (msg.message != forgeNow)
            return served(msg);
        EXPECT_TRUE(forger->SendToClient({"IDMESSAGE=12", "RESULT=1", "ERRORCODE=0", "99/Forged#logged on"},
                                         client->Alias));
        return true;
    });
    const size_t before = logged.size();
    ::PostThreadMessageA(::GetCurrentThreadId(), forgeNow, 0, 0);
    EntLines reply;
    ASSERT_TRUE(client->RequestClientList(reply));
    forms::Application().SetMessageHook(served);
    ASSERT_GE(reply.size(), 3u);
    EXPECT_TRUE(std::none_of(reply.begin(), reply.end(),
                             [](const std::string& line) { return line.find("Forged") != std::string::npos; }));
    EXPECT_TRUE(std::any_of(reply.begin(), reply.end(),
                            [](const std::string& line) { return line.find("/Guarded#") != std::string::npos; }));
    ASSERT_GT(logged.size(), before);
    EXPECT_EQ(logged[before], "Dropped a reply sent by the client Forger, not by the server: IDMESSAGE=12");
    EXPECT_EQ(client->Replies, reply);
}

TEST_F(EntClientTest, ARequestWithoutReplyReturnsEmptyAfterTenSeconds) {
    ZVEntClient* client = LoggedOn("Waiter");
    EXPECT_EQ(client->ReplyTimeoutMs, 10000u);
    EntLines reply{"left over"};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client->RequestClientGroups(reply)); // the send itself succeeded
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(reply.empty());
    EXPECT_GE(waited, 9900ms);
}

TEST_F(EntClientTest, APingToItselfComesBackToThePingSlot) {
    ZVEntClient* client = LoggedOn("Pinger");
    int pings = 0;
    client->OnPingMyself = [&] { ++pings; };
    ASSERT_TRUE(client->SendPingMyself());
    ASSERT_TRUE(PumpUntil([&] { return pings > 0; }));
    EXPECT_EQ(pings, 1);
}

TEST_F(EntClientTest, AMachineInformationRequestIsAnsweredToItsFirstFrom) {
    ZVEntClient* machine = LoggedOn("InfoBox");
    ZVEntClient* asker = LoggedOn("InfoAsker");
    machine->LocalIP = "10.1.2.3";
    std::vector<std::string> logged;
    machine->OnLog = [&](const std::string& text) { logged.push_back(text); };
    EntLines answer;
    asker->OnMachineInfoResult = [&](const EntLines& lines) { answer = lines; };

    ASSERT_TRUE(asker->SendToClient({"MACHINEINFO", "FROM=" + asker->Alias, "FROM=Nobody"}, machine->Alias));
    ASSERT_TRUE(PumpUntil([&] { return !answer.empty(); }));
    EXPECT_EQ(answer, (EntLines{"MACHINEINFORES", "IP=10.1.2.3", "FROM=InfoBox"}));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("InfoAsker"), std::string::npos);
}

TEST_F(EntClientTest, NoticesBetweenClientsReachTheirSlots) {
    ZVEntClient* pusher = LoggedOn("Pusher");
    ZVEntClient* target = LoggedOn("Target");
    EntLines pushed, status, taskList, messageBox;
    std::optional<std::string> pushedBy;
    target->OnPushTask = [&](const EntLines& lines, const std::optional<std::string>& sender) {
        pushed = lines;
        pushedBy = sender;
    };
    pusher->OnPushTaskStatus = [&](const EntLines& lines) { status = lines; };
    target->OnRequestTaskList = [&](const EntLines& lines) { taskList = lines; };
    target->OnMessageBox = [&](const EntLines& lines) { messageBox = lines; };

    ZVPushRecord record;
    record.TaskText = "[Task]\r\nName=Backup";
    record.From = pusher->Alias;
    record.RunImmediately = true;
    record.NotifyDeployParams = 7;
    record.ResponseItem = -1;
    ASSERT_TRUE(pusher->SendPushTask(target->Alias, record));
    ASSERT_TRUE(PumpUntil([&] { return !pushed.empty(); }));
    EXPECT_EQ(pushed, entmsg::BuildPushTask(record));
    EXPECT_EQ(pushedBy, "Pusher"); // as the server's relay header names the sender

    ASSERT_TRUE(target->SendPushTaskStatus(pusher->Alias, {"DEPLOYPARAMS=7", "ICON=0", "STATE=1", "TEXT=done"}));
    ASSERT_TRUE(PumpUntil([&] { return !status.empty(); }));
    EXPECT_EQ(status, (EntLines{"PUSHTASKSTATUS", "FROM=Target", "DEPLOYPARAMS=7", "ICON=0", "STATE=1", "TEXT=done"}));

    ASSERT_TRUE(pusher->SendToClient({"REQUESTTASKLIST", "FROM=Pusher"}, target->Alias));
    ASSERT_TRUE(pusher->SendToClient({"MESSAGEBOX", "TEXT=hello"}, target->Alias));
    ASSERT_TRUE(PumpUntil([&] { return !taskList.empty() && !messageBox.empty(); }));
    EXPECT_EQ(taskList, (EntLines{"REQUESTTASKLIST", "FROM=Pusher"}));
    EXPECT_EQ(messageBox, (EntLines{"MESSAGEBOX", "TEXT=hello"}));
}

TEST_F(EntClientTest, ServerMessagesReachTheirSlotsAndBadOnesAreLoggedAndDropped) {
    // After the log-on the server sends: type 11 without "MSGTYPE", type 9 without lines, type 11
    // with "MSGTYPE=2", type 5, three text messages that match nothing, and a shut-down notice.
    LoginRecord record;
    ZVEntClient* client = AddClient("OddBox", record);
    std::vector<std::string> logged;
    int type9 = 0, pings = 0, others = 0;
    EntLines msgType2, type5, shutdown;
    client->OnLog = [&](const std::string& text) { logged.push_back(text); };
    client->OnType9 = [&] { ++type9; };
    client->OnPingMyself = [&] { ++pings; };
    client->OnMsgType2 = [&](const EntLines& lines) { msgType2 = lines; };
    client->OnType5 = [&](const EntLines& lines) { type5 = lines; };
    client->OnServerShutdown = [&](const EntLines& lines) { shutdown = lines; };
    auto other = [&](const EntLines&) { ++others; };
    client->OnMsgType1 = client->OnAuthorize = client->OnAddClient = client->OnAddUser = other;
    client->OnIdMessage31 = other;

    ASSERT_EQ(client->LogInClient(), 1);
    ASSERT_TRUE(PumpUntil([&] { return !shutdown.empty(); }));
    EXPECT_EQ(shutdown, EntLines{"RECONNECT=0"});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("MSGTYPE"), std::string::npos);
    EXPECT_EQ(msgType2, EntLines{"MSGTYPE=2"});
    EXPECT_EQ(type5, EntLines{"X=5"});
    EXPECT_EQ(type9, 0);
    EXPECT_EQ(pings, 0);
    EXPECT_EQ(others, 0);
    EXPECT_TRUE(client->Replies.empty());
}

TEST_F(EntClientTest, TheConnectionListComesIntoTheWaitingList) {
    ZVEntClient* client = LoggedOn("Counter");
    EntLines connections = client->FetchConnectionList();
    EXPECT_TRUE(Contains(connections, "NAME=Counter"));
    EXPECT_TRUE(client->ConnectionTarget.expired());

    // A caller that gave up and dropped its list leaves nothing behind to write into.
    auto target = std::make_shared<EntLines>();
    ASSERT_TRUE(client->RequestConnectionList(target));
    target.reset();
    forms::Application().ProcessMessages();
    ::Sleep(500);
    forms::Application().ProcessMessages();
    EXPECT_TRUE(client->ConnectionTarget.expired());

    // A request made while another waits (two push notices handled one inside the other's
    // wait): the first answer serves both, and the later one finds nobody waiting.
    auto outer = std::make_shared<EntLines>();
    ASSERT_TRUE(client->RequestConnectionList(outer));
    const EntLines inner = client->FetchConnectionList();
    EXPECT_TRUE(Contains(inner, "NAME=Counter"));
    EXPECT_EQ(*outer, inner);
    forms::Application().ProcessMessages();
    ::Sleep(500);
    forms::Application().ProcessMessages();
    EXPECT_TRUE(client->ConnectionTarget.expired());
    EXPECT_TRUE(client->NestedConnectionTargets.empty());
}

TEST_F(EntClientTest, TheLogInThreadLogsClientZeroOnThroughTheMainThread) {
    LoginRecord record;
    ZVEntClient* client = AddClient("Threaded", record);
    {
        // Destroyed on the main thread at once: it serves the thread's call while it waits.
        TZVLoginThread thread(false, &table_);
    }
    EXPECT_GT(client->ConnectionHandle, 0);
    ASSERT_TRUE(PumpUntil([&] { return record.Calls > 0; }));
    EXPECT_TRUE(Contains(record.Lines, "ACCEPTED=1"));
    EXPECT_EQ(client->Alias, "Threaded");
    EXPECT_TRUE(client->LogOutClient());

    // The service's way: created suspended, given its table, freed when it ends.
    auto thread = std::make_unique<TZVLoginThread>(true);
    thread->SetTable(&table_);
    TZVLoginThread::StartFreeOnTerminate(std::move(thread));
    ASSERT_TRUE(PumpUntil([&] { return record.Calls > 1; }));
    EXPECT_TRUE(Contains(record.Lines, "ACCEPTED=1"));
}

// The service sends from threads besides its main thread: push notices from the deployment's
// thread, and the reports of a pushed task's run from the run's thread. Here two deployment
// threads push at once, and each notice that arrives starts a report from one of two run
// threads, while the main thread serves both connections (acknowledgements, resends); every
// notice and every report arrives once, and the server saw no damaged message.
TEST_F(EntClientTest, NoticesSentFromTheDeploymentAndRunThreadsArriveWhole) {
    ZVEntClient* pusher = LoggedOn("ThreadPusher");
    ZVEntClient* target = LoggedOn("ThreadTarget");
    constexpr int PerThread = 150;
    std::set<int32_t> pushed, reported;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<int32_t> toReport;
    bool over = false;
    target->OnPushTask = [&](const EntLines& lines, const std::optional<std::string>&) {
        const int32_t id = std::stoi(entmsg::ValueByName(lines, "NOTIFYDEPLOYPARAMS").value_or("0"));
        pushed.insert(id);
        const std::lock_guard<std::mutex> hold(lock);
        toReport.push_back(id);
        arrived.notify_one();
    };
    pusher->OnPushTaskStatus = [&](const EntLines& lines) {
        reported.insert(std::stoi(entmsg::ValueByName(lines, "DEPLOYPARAMS").value_or("0")));
    };

    std::vector<std::thread> threads;
    for (int d = 0; d < 2; ++d)
        threads.emplace_back([&, d] {
            for (int i = 0; i < PerThread; ++i) {
                ZVPushRecord record;
                record.TaskText = "[Task]\r\nName=Pushed " + std::to_string(i) + "\r\nStep1=REM: \"" +
                                  std::string(500, 'p') + "\"";
                record.From = pusher->Alias;
                record.NotifyDeployParams = 1 + d + 2 * i;
                record.ResponseItem = -1;
                EXPECT_TRUE(pusher->SendPushTask(target->Alias, record));
            }
        });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            for (;;) {
                std::unique_lock<std::mutex> hold(lock);
                arrived.wait(hold, [&] { return over || !toReport.empty(); });
                if (toReport.empty())
                    return;
                const int32_t id = toReport.front();
                toReport.pop_front();
                hold.unlock();
                EXPECT_TRUE(target->SendPushTaskStatus(
                    pusher->Alias, {"DEPLOYPARAMS=" + std::to_string(id), "ICON=0", "STATE=1", "TEXT=Executing step: REM"}));
            }
        });
    const bool all = PumpUntil([&] { return reported.size() == 2u * PerThread; }, 120s);
    {
        const std::lock_guard<std::mutex> hold(lock);
        over = true;
        arrived.notify_all();
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(all) << pushed.size() << " notices and " << reported.size() << " reports arrived";
    EXPECT_EQ(pushed.size(), 2u * PerThread);
    EXPECT_EQ(*pushed.begin(), 1);
    EXPECT_EQ(*pushed.rbegin(), 2 * PerThread);

    std::ifstream transcript(std::string(ZV_ENTSERVER_DIR) + "\\transcript.jsonl");
    std::string line;
    while (std::getline(transcript, line))
        if (line.find("\"ev\": \"bad\"") != std::string::npos && line.find("\"conn\": \"Thread") != std::string::npos)
            ADD_FAILURE() << "the server read a damaged message: " << line;
}

TEST(EntClientBinding, WithoutTheLibraryTheLogInSlotHearsZeroAndNothingIsSent) {
    ZVEntClient client(false, "no-such-kelvash.dll");
    EXPECT_FALSE(client.Bound());
    EXPECT_FALSE(client.LibraryLoaded());
    int calls = 0;
    bool hadLines = true;
    std::string server;
    client.OnLoginResponse = [&](const EntLines* lines, const std::string& text) {
        ++calls;
        hadLines = lines != nullptr;
        server = text;
    };
    EXPECT_EQ(client.LogInClient(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(hadLines);
    EXPECT_EQ(server, "0");

    EntLines reply{"kept"};
    EXPECT_FALSE(client.LogOutClient());
    EXPECT_FALSE(client.SendToServer({"IDMESSAGE=12"}));
    EXPECT_FALSE(client.SendListToServer({"IDMESSAGE=12"}));
    EXPECT_FALSE(client.SendToClient({"PINGMYSELF"}, "x"));
    EXPECT_FALSE(client.RequestAddClient({}, "root"));
    EXPECT_FALSE(client.RequestAddUser({}, "root"));
    EXPECT_FALSE(client.RequestClientList(reply));
    EXPECT_FALSE(client.RequestDeployAuthorization(reply));
    EXPECT_EQ(reply, EntLines{"kept"});
    EXPECT_FALSE(client.RequestConnectionList(std::make_shared<EntLines>()));
    EXPECT_FALSE(client.SendPingMyself());
    EXPECT_FALSE(client.AnswerMachineInfo({"MACHINEINFO", "FROM=x"}));
    EXPECT_FALSE(client.SendPushTaskStatus("x", {}));
    EXPECT_FALSE(client.SendPushTask("x", ZVPushRecord{}));
    MSG msg{};
    msg.message = 31024;
    EXPECT_TRUE(client.HandleServerMessage(msg));
}

TEST(EntClientBinding, ALibraryWithoutTheEntryPointsStaysLoadedButUnbound) {
    ZVEntClient client(false, "version.dll");
    EXPECT_TRUE(client.LibraryLoaded());
    EXPECT_FALSE(client.Bound());
    EXPECT_EQ(client.LogInClient(), 0);

    // The real library, by the name the service uses, is found beside the program.
    ZVEntClient real(false);
    EXPECT_TRUE(real.Bound());
    EXPECT_EQ(real.ClientName, "EntClient");
    EXPECT_EQ(real.Alias, "EntClient");
    EXPECT_EQ(real.Server, "localhost");
    EXPECT_EQ(real.DisplayName, "Zentrova on ");
    EXPECT_EQ(real.ConnectionHandle, 0);
    EXPECT_FALSE(real.Authorized);
}

TEST(EntClientBinding, ServerErrorTextsAndNotificationRanges) {
    EXPECT_EQ(ZVEntClient::GetServerErrorText(105), "Password incorrect");
    EXPECT_EQ(ZVEntClient::GetServerErrorText(65434), "An exception occured");
    EXPECT_EQ(ZVEntClient::GetServerErrorText(0), "Transaction Refused");
    EXPECT_EQ(ZVEntClient::HeaderField("0123456789", 4), "0123");
    for (UINT message : {31024u, 32023u, 41024u, 42023u})
        EXPECT_TRUE(ZVEntClient::IsServerNotification(message)) << message;
    for (UINT message : {31023u, 32024u, 41023u, 42024u})
        EXPECT_FALSE(ZVEntClient::IsServerNotification(message)) << message;
}

} // namespace
} // namespace zv

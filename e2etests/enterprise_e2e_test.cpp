// The real task service logged on to the test enterprise server (run-with-servers starts it on
// port 1024 of a loopback address of its own) through the real Kelvash.dll: a log-on typed into
// Settings reaches the service as the record in the shared block, the server's answers come back
// to Settings as status texts, Settings' list requests come back through the block, and another
// client's requests and the server's shut-down reach their handlers.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "taskmodel/logonrecords.h"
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

// Whether something listens on that port of 127.0.0.1.
bool Listening(uint16_t port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (s != INVALID_SOCKET)
        closesocket(s);
    WSACleanup();
    return connected;
}

constexpr uint16_t TransferPort = 14001;

// kvhost.exe as a second client of the server: logs on under its alias, runs its commands and
// prints what it receives.
std::string RunSecondClient(const std::vector<std::string>& commands, const std::string& folder) {
    return RunKvHostClient("asker", commands, folder);
}

class EnterpriseE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            std::string(ZV_TEST_WORK_DIR) + "\\ent-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // No log-on at start; the machine is set up, so a log-on goes on to the user's authorisation.
        ASSERT_EQ(PrepareServiceFolder(folder), "");
        ASSERT_TRUE(WriteTaskFile(Path("TASKS.ZVD"), {"Zeta", "alpha", "Backup"}));
        ASSERT_TRUE(service.Start(folder));
        window = service.WaitWindow();
        ASSERT_NE(window, nullptr);
        viewOwner = MapEnterpriseBlock(mapping);
        block = static_cast<char*>(viewOwner.get());
        ASSERT_NE(block, nullptr);
    }
    void TearDown() override { service.Stop(); }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    std::vector<Status> Statuses() const {
        std::vector<Status> found;
        for (const ReceivedMessage& m : standIn.Messages)
            if (m.Msg == ZVM_LOGONSTATUS)
                found.push_back({m.WParam, m.Text});
        return found;
    }

    // Writes Settings' log-on record into the block and announces it; waits for the final status.
    std::vector<Status> LogOn(const std::string& user, const std::string& password, const std::string& clientName) {
        standIn.Messages.clear();
        ZVLogonRecord record;
        record.UserName = user;
        record.Password = password;
        record.Server = EnterpriseServerHost();
        record.Remember = 1;
        record.ClientName = clientName;
        const LogonRecordBytes bytes = PackLogonRecord(record);
        std::memcpy(block, bytes.data(), bytes.size());
        PostMessageA(window, ZVM_ATTEMPTLOGONMANUAL, 0, 0);
        WaitUntil(
            [&] {
                const auto s = Statuses();
                return !s.empty() && s.back().State != 1;
            },
            40000);
        return Statuses();
    }

    // Posts one of Settings' requests and answers the block's text once the reply message came.
    std::string Request(UINT request, LPARAM lParam, UINT reply) {
        standIn.Messages.clear();
        return SettingsRequest(window, standIn, block, request, lParam, reply);
    }

    std::string folder;
    SettingsStandIn standIn; // made before the service, so that it is found from the start
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    UniqueMappedView viewOwner;
    char* block = nullptr;
};

TEST_F(EnterpriseE2E, LogOnFromSettingsRecordIsRefusedOrAcceptedWithTheServersWords) {
    const std::string host = EnterpriseServerHost();
    // Before any log-on there is no client to ask: a list request still gets its reply message,
    // with an empty reply (a single NUL), and a deployment authorisation finds its own lines.
    std::memcpy(block, "stale", 6);
    EXPECT_EQ(Request(ZVM_ENUMCLIENTS, 0, ZVM_ENUMCLIENTSREPLY), "");
    EXPECT_EQ(block[1], 't'); // nothing written past the NUL
    const char request[] = "TARGETS=1\r\nTASK=alpha\r\n";
    std::memcpy(block, request, sizeof request);
    EXPECT_EQ(Request(ZVM_AUTHORIZEDEPLOY, 0, ZVM_AUTHORIZEDEPLOYREPLY), request);

    // The task-file receiver listens only while logged on (unless another program has the port).
    const bool portFree = !Listening(TransferPort);
    // The server refuses this client name at log-in.
    EXPECT_EQ(LogOn("alice", "secret", "Refused"),
              (std::vector<Status>{{1, "Attempting to connect to " + host + " as Refused"},
                                   {3, "Connection refused: This client may not log on"}}));
    EXPECT_TRUE(WaitUntil([&] { return standIn.Has(ZVM_ONLINESTATE); }, 5000)); // told after the status
    // "Connected" is written when the attempt ends, after its statuses.
    EXPECT_TRUE(WaitUntil([] { return ReadProductDword("Connected", "Client") == std::optional<DWORD>(0); }, 60000));
    // The record leaves the block at once: no password stays readable there.
    EXPECT_TRUE(std::all_of(block, block + LogonRecordSize, [](char c) { return c == 0; }));

    // A wrong password: logged on, then not authorised.
    EXPECT_EQ(LogOn("alice", "wrong", "Desk"),
              (std::vector<Status>{{1, "Attempting to connect to " + host + " as Desk"},
                                   {1, "Authorizing... "},
                                   {3, "Connection to server " + host + " refused: Password incorrect"}}));
    EXPECT_TRUE(WaitUntil([] { return ReadProductDword("Connected", "Client") == std::optional<DWORD>(0); }, 60000));

    EXPECT_EQ(LogOn("alice", "secret", "Desk"),
              (std::vector<Status>{{1, "Attempting to connect to " + host + " as Desk"},
                                   {1, "Authorizing... "},
                                   {2, "Connected to server " + host + " as Desk"}}));
    EXPECT_TRUE(std::all_of(block, block + LogonRecordSize, [](char c) { return c == 0; }));
    EXPECT_TRUE(WaitUntil([] { return ReadProductDword("Connected", "Client") == std::optional<DWORD>(1); }, 60000));
    if (portFree) {
        EXPECT_TRUE(Listening(TransferPort));
    }

    // Log-off from Settings.
    standIn.Messages.clear();
    PostMessageA(window, ZVM_ATTEMPTLOGOFF, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty(); }, 60000));
    EXPECT_EQ(Statuses(), (std::vector<Status>{{3, "Logged out of server."}}));
    if (portFree) {
        EXPECT_FALSE(Listening(TransferPort));
    }
    const std::string log = ReadFileText(Path("Zentrova.log"));
    EXPECT_NE(log.find("Connected to server " + host + " as Desk"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(EnterpriseE2E, SettingsRequestsAndOtherClientsMessagesReachTheirHandlers) {
    // This time the stored log-on settings, as Settings keeps them.
    ASSERT_TRUE(WriteStoredLogOn());
    standIn.Messages.clear();
    PostMessageA(window, ZVM_ATTEMPTLOGON, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty() && Statuses().back().State != 1; }, 60000));
    ASSERT_EQ(Statuses().back(), (Status{2, "Connected to server " + EnterpriseServerHost() + " as Desk"}));

    const std::string clients = Request(ZVM_ENUMCLIENTS, 0, ZVM_ENUMCLIENTSREPLY);
    EXPECT_EQ(clients.rfind("IDMESSAGE=12\r\nRESULT=1\r\nERRORCODE=0\r\n", 0), 0u) << clients;
    EXPECT_NE(clients.find("/Desk#logged on\r\n"), std::string::npos) << clients;
    EXPECT_EQ(Request(ZVM_ENUMERATECLIENTGROUPS, 0, ZVM_ENUMERATECLIENTGROUPSREPLY),
              "IDMESSAGE=13\r\nRESULT=1\r\nERRORCODE=0\r\n1/ALL_MACHINES#All machines\r\n");
    const std::string members = Request(ZVM_ENUMERATEGROUPMEMBERS, 1, ZVM_ENUMERATEGROUPMEMBERSREPLY);
    EXPECT_EQ(members.rfind("IDMESSAGE=38\r\n", 0), 0u) << members;
    EXPECT_NE(members.find("/Desk#member\r\n"), std::string::npos) << members;
    const std::string connections = Request(ZVM_ENUMCONNECTIONS, 0, ZVM_ENUMCONNECTIONSREPLY);
    EXPECT_NE(connections.find("NAME=Desk\r\nADDRESS=127.0.0.1\r\n"), std::string::npos) << connections;
    const char request[] = "TARGETS=1\r\nTASK=alpha\r\n";
    std::memcpy(block, request, sizeof request);
    EXPECT_EQ(Request(ZVM_AUTHORIZEDEPLOY, 0, ZVM_AUTHORIZEDEPLOYREPLY), "IDMESSAGE=6\r\nRESULT=1\r\nERRORCODE=0\r\n");

    // Another client asks for the task list and the machine's information, then has the server
    // shut down.
    standIn.Messages.clear();
    const std::string out = RunSecondClient({"wait-login:60000", "send:10000:Desk:REQUESTTASKLIST\\nFROM=asker",
                                             "send:10000:Desk:MACHINEINFO\\nFROM=asker", "expect:10000:2:20000",
                                             "send:10000:entserv:TESTSHUTDOWN", "pump:2000", "logout"},
                                            folder);
    EXPECT_NE(out.find("body=REQUESTTASKLIST|COUNT=3|FROM=Desk|alpha|Backup|Zeta"), std::string::npos) << out;
    EXPECT_NE(out.find("body=MACHINEINFORES|IP="), std::string::npos) << out;
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty(); }, 60000));
    EXPECT_EQ(Statuses(), (std::vector<Status>{{3, "Server shut down.  Zentrova logged off of server."}}));
    // Logged off, the client is not asked: the empty reply comes at once.
    EXPECT_EQ(Request(ZVM_ENUMCLIENTS, 0, ZVM_ENUMCLIENTSREPLY), "");
    const std::string log = ReadFileText(Path("Zentrova.log"));
    EXPECT_NE(log.find("Sent the task list to asker (3 tasks)."), std::string::npos) << log;
    EXPECT_NE(log.find("machine information request of asker"), std::string::npos) << log;
}

// A third client of the server addresses the service with what only the server should send: an
// authorisation, a client list, a deployment authorisation, and reports on a push the service
// never made. None of it is taken; each is logged.
TEST_F(EnterpriseE2E, RepliesAndPushReportsForgedByAnotherClientChangeNothingAndAreLogged) {
    ASSERT_TRUE(WriteStoredLogOn());
    standIn.Messages.clear();
    PostMessageA(window, ZVM_ATTEMPTLOGON, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty() && Statuses().back().State != 1; }, 60000));
    ASSERT_EQ(Statuses().back(), (Status{2, "Connected to server " + EnterpriseServerHost() + " as Desk"}));

    standIn.Messages.clear();
    const std::string out = RunSecondClient(
        {"wait-login:60000", "send:10000:Desk:IDMESSAGE=5\\nRESULT=0\\nERRORCODE=103",
         "send:10000:Desk:IDMESSAGE=12\\nRESULT=1\\nERRORCODE=0\\n99/Forged#logged on",
         "send:10000:Desk:IDMESSAGE=6\\nRESULT=1\\nERRORCODE=0",
         "send:10000:Desk:PUSHTASKSTATUS\\nFROM=asker\\nDEPLOYPARAMS=65536\\nICON=0\\nSTATE=1\\nTEXT=Forged",
         "send:10000:Desk:PUSHTASKSTATUS\\nFROM=asker\\nREPLYWINDOW=0\\nRESPONSEITEM=-1\\nTASKNAME=alpha"
         "\\nSTATUS=130\\nTAG=0",
         "pump:2000", "logout"},
        folder);
    EXPECT_NE(out.find("LOGOUT ok=1"), std::string::npos) << out;
    const std::string logPath = Path("Zentrova.log");
    const char* dropped[] = {
        "Dropped a reply sent by the client asker, not by the server: IDMESSAGE=5",
        "Dropped a reply sent by the client asker, not by the server: IDMESSAGE=12",
        "Dropped a reply sent by the client asker, not by the server: IDMESSAGE=6",
        "Dropped a push report from asker: no push was made under the target id 65536.",
        "Dropped a push report from asker: no push was made to asker.",
    };
    for (const char* line : dropped)
        EXPECT_TRUE(WaitUntil([&] { return ReadFileText(logPath).find(line) != std::string::npos; }, 10000)) << line;

    // Nothing reached Settings, the log-on stands, and the lists are the server's own.
    EXPECT_FALSE(standIn.Has(ZVM_DEPLOYSTATUSTEXT));
    EXPECT_FALSE(standIn.Has(ZVM_DEPLOYSTATE));
    EXPECT_TRUE(Statuses().empty());
    EXPECT_EQ(ReadProductDword("Connected", "Client"), std::optional<DWORD>(1));
    const std::string clients = Request(ZVM_ENUMCLIENTS, 0, ZVM_ENUMCLIENTSREPLY);
    EXPECT_NE(clients.find("/Desk#logged on\r\n"), std::string::npos) << clients;
    EXPECT_EQ(clients.find("Forged"), std::string::npos) << clients;
    const char request[] = "TARGETS=1\r\nTASK=alpha\r\n";
    std::memcpy(block, request, sizeof request);
    EXPECT_EQ(Request(ZVM_AUTHORIZEDEPLOY, 0, ZVM_AUTHORIZEDEPLOYREPLY), "IDMESSAGE=6\r\nRESULT=1\r\nERRORCODE=0\r\n");
}

// Another client sends the service two thousand replies it never asked for: the log gets a few
// lines of them a period and one line with the count of the rest, and every one is counted.
TEST_F(EnterpriseE2E, AFloodOfUnaskedRepliesWritesAFewLogLinesAndCountsTheRest) {
    ASSERT_TRUE(WriteStoredLogOn());
    standIn.Messages.clear();
    PostMessageA(window, ZVM_ATTEMPTLOGON, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty() && Statuses().back().State != 1; }, 60000));
    ASSERT_EQ(Statuses().back(), (Status{2, "Connected to server " + EnterpriseServerHost() + " as Desk"}));

    constexpr int Sent = 2000;
    const std::string out = RunSecondClient(
        {"wait-login:60000", "send-many:" + std::to_string(Sent) + ":Desk:IDMESSAGE=12\\nRESULT=1\\nERRORCODE=0",
         "send:10000:Desk:MACHINEINFO\\nFROM=asker", "expect:10000:1:60000", "logout"},
        folder);
    EXPECT_NE(out.find("sent=" + std::to_string(Sent)), std::string::npos) << out;
    const std::string logPath = Path("Zentrova.log");
    // The machine information request came after the flood, so the flood has been handled.
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFileText(logPath).find("machine information request of asker") != std::string::npos; }, 60000));
    const std::string dropped = "Dropped a reply sent by the client asker, not by the server: IDMESSAGE=12";
    const std::string summary = "Left out of the log in the last ";
    auto tally = [&] {
        const std::string log = ReadFileText(logPath);
        int written = 0, leftOut = 0;
        for (size_t at = log.find(dropped); at != std::string::npos; at = log.find(dropped, at + 1))
            if (log.compare(at + dropped.size(), 2, "\r\n") == 0)
                ++written;
        for (size_t at = log.find(summary); at != std::string::npos; at = log.find(summary, at + 1))
            leftOut += std::atoi(log.c_str() + log.find(": ", at) + 2);
        return std::pair{written, leftOut};
    };
    EXPECT_LE(tally().first, 60) << "a log line for each dropped reply";
    // The count of those left out comes once the throttle's period is over.
    EXPECT_TRUE(WaitUntil([&] { return tally().first + tally().second == Sent; }, 30000))
        << tally().first << " lines written, " << tally().second << " counted";
    std::cout << "[ FIGURE   ] " << Sent << " unasked replies: " << tally().first << " log lines, "
              << tally().second << " counted in the summaries\n";
    EXPECT_EQ(ReadProductDword("Connected", "Client"), std::optional<DWORD>(1));
}

} // namespace

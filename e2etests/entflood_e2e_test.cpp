// The real task service under a steady flood of forged replies from another client of the test
// enterprise server: it logs on, stays logged on, and takes the lists and the authorisation
// Settings asks for only from the server. Five minutes long, so in a group of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "taskmodel/logonrecords.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

// How many times the text occurs in the file.
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class EnterpriseFloodE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\flood-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareServiceFolder(folder), "");
        ASSERT_TRUE(WriteTaskFile(Path("TASKS.ZVD"), {"alpha"}));
    }
    void TearDown() override {
        service.Stop();
        if (forger && WaitForSingleObject(forger.get(), 0) != WAIT_OBJECT_0)
            TerminateProcess(forger.get(), 1);
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    std::vector<std::pair<WPARAM, std::string>> Statuses() const {
        std::vector<std::pair<WPARAM, std::string>> found;
        for (const ReceivedMessage& m : standIn.Messages)
            if (m.Msg == ZVM_LOGONSTATUS)
                found.emplace_back(m.WParam, m.Text);
        return found;
    }

    std::string Request(UINT request, LPARAM lParam, UINT reply) {
        return SettingsRequest(window, standIn, block, request, lParam, reply);
    }

    std::string folder;
    SettingsStandIn standIn; // made before the service, so that it is found from the start
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    UniqueMappedView view;
    char* block = nullptr;
    UniqueHandle forger;
};

// Another client ("forger") sends the service ("Besieged") a forged refusal of its authorisation,
// forged client, group and member lists and a forged refusal of a deployment, 50 messages a
// second in turn, while the server's own messages to the service come 100 ms late (a modest round
// trip). Each forged reply arrives while the request it answers waits; none is taken.
TEST_F(EnterpriseFloodE2E, ForgedRepliesFiftyASecondKeepTheServiceNeitherOffNorMisinformed) {
    const std::string host = EnterpriseServerHost();
    constexpr DWORD Period = 20000;   // the watchdog: fifteen pings in the five minutes
    constexpr DWORD StayMs = 300000;  // five minutes
    constexpr int FloodSeconds = 330; // past the five minutes and the log-on before them
    const std::string forged = "IDMESSAGE=5\\nRESULT=0\\nERRORCODE=105"
                               "|IDMESSAGE=12\\nRESULT=1\\nERRORCODE=0\\n99/Forged#logged on"
                               "|IDMESSAGE=13\\nRESULT=1\\nERRORCODE=0\\n99/FORGED#Forged group"
                               "|IDMESSAGE=38\\nRESULT=1\\nERRORCODE=0\\n99/Forged#member"
                               "|IDMESSAGE=6\\nRESULT=0\\nERRORCODE=120\\nERRORTEXT=Forged refusal";
    const std::string forgerOut = Path("forger.out");
    forger = StartKvHostClient(
        "forger", {"wait-login:60000", "send-steady:50:" + std::to_string(FloodSeconds) + ":Besieged:" + forged},
        folder, forgerOut);
    ASSERT_TRUE(forger);
    ASSERT_TRUE(WaitUntil([&] { return ReadFileText(forgerOut).find("ALIAS forger") != std::string::npos; }, 60000))
        << ReadFileText(forgerOut);

    // The flood is on: the service starts and logs on by itself.
    ASSERT_TRUE(WriteStoredLogOn({{"AttemptLogon", "1"}, {"ClientName", "Besieged"}}));
    {
        TRegistry client;
        ASSERT_TRUE(client.OpenKey(regpath::Client, true));
        ASSERT_TRUE(client.WriteInteger("Watchdog", static_cast<int>(Period)));
    }
    ASSERT_TRUE(service.Start(folder));
    window = service.WaitWindow();
    ASSERT_NE(window, nullptr);
    view = MapEnterpriseBlock(mapping);
    block = static_cast<char*>(view.get());
    ASSERT_NE(block, nullptr);
    const std::pair<WPARAM, std::string> attempting{1, "Attempting to connect to " + host + " as Besieged"};
    const std::pair<WPARAM, std::string> connected{2, "Connected to server " + host + " as Besieged"};
    ASSERT_TRUE(WaitUntil([&] { return !Statuses().empty(); }, 60000));
    ASSERT_EQ(Statuses().front(), attempting);
    const ULONGLONG attemptSeen = GetTickCount64();
    ASSERT_TRUE(WaitUntil([&] { return Statuses().back().first != 1; }, 60000));
    const ULONGLONG loggedOnAfter = GetTickCount64() - attemptSeen;
    ASSERT_EQ(Statuses().back(), connected) << Statuses().back().second;

    // Five minutes of Settings' requests, each answered by the server while forged answers to it
    // keep coming; between rounds the service is given the chance to report anything at all.
    const ULONGLONG stayFrom = GetTickCount64();
    const size_t statusesAtLogOn = Statuses().size();
    int asked = 0, fromServer = 0, rounds = 0;
    std::vector<std::string> wrong;
    const auto check = [&](const std::string& what, const std::string& answer, bool serversOwn) {
        ++asked;
        if (serversOwn)
            ++fromServer;
        else if (wrong.size() < 5)
            wrong.push_back(what + ": " + answer);
    };
    const char deployRequest[] = "TARGETS=1\r\nTASK=alpha\r\n";
    while (GetTickCount64() - stayFrom < StayMs) {
        ++rounds;
        const std::string clients = Request(ZVM_ENUMCLIENTS, 0, ZVM_ENUMCLIENTSREPLY);
        check("clients", clients,
              clients.rfind("IDMESSAGE=12\r\nRESULT=1\r\nERRORCODE=0\r\n", 0) == 0 &&
                  clients.find("/Besieged#logged on\r\n") != std::string::npos &&
                  clients.find("Forged") == std::string::npos);
        const std::string groups = Request(ZVM_ENUMERATECLIENTGROUPS, 0, ZVM_ENUMERATECLIENTGROUPSREPLY);
        check("groups", groups, groups == "IDMESSAGE=13\r\nRESULT=1\r\nERRORCODE=0\r\n1/ALL_MACHINES#All machines\r\n");
        const std::string members = Request(ZVM_ENUMERATEGROUPMEMBERS, 1, ZVM_ENUMERATEGROUPMEMBERSREPLY);
        check("members", members,
              members.rfind("IDMESSAGE=38\r\nRESULT=1\r\n", 0) == 0 &&
                  members.find("/Besieged#member\r\n") != std::string::npos &&
                  members.find("Forged") == std::string::npos);
        const std::string connections = Request(ZVM_ENUMCONNECTIONS, 0, ZVM_ENUMCONNECTIONSREPLY);
        check("connections", connections, connections.find("NAME=Besieged\r\n") != std::string::npos);
        std::memcpy(block, deployRequest, sizeof deployRequest);
        const std::string deploy = Request(ZVM_AUTHORIZEDEPLOY, 0, ZVM_AUTHORIZEDEPLOYREPLY);
        check("authorisation", deploy, deploy == "IDMESSAGE=6\r\nRESULT=1\r\nERRORCODE=0\r\n");
        if (Statuses().size() > statusesAtLogOn)
            break;
        // Anything the service reports ends the wait; nothing should come.
        WaitUntil([&] { return Statuses().size() > statusesAtLogOn; }, 5000);
    }
    const ULONGLONG stayed = GetTickCount64() - stayFrom;
    EXPECT_GE(stayed, StayMs);
    EXPECT_EQ(Statuses().size(), statusesAtLogOn) << "after " << stayed << " ms: " << Statuses().back().second;
    EXPECT_EQ(ReadProductDword("Connected", "Client"), std::optional<DWORD>(1));
    EXPECT_EQ(fromServer, asked);
    for (const std::string& w : wrong)
        ADD_FAILURE() << "not the server's: " << w;

    const std::string log = ReadFileText(Path("Zentrova.log"));
    EXPECT_NE(log.find("Dropped a reply sent by the client forger, not by the server: IDMESSAGE=5"),
              std::string::npos);
    EXPECT_NE(log.find("Dropped a reply sent by the client forger, not by the server: IDMESSAGE=6"),
              std::string::npos);
    size_t forgedRelayed = 0, logOns = 0;
    if (const char* root = std::getenv("ZV_TEST_SERVER_ROOT"); root && *root) {
        const std::string transcript = ReadFileText(std::string(root) + "\\transcript.jsonl");
        forgedRelayed = Occurrences(transcript, "\"ev\": \"relay\", \"conn\": \"forger\", \"to\": \"Besieged\"");
        logOns = Occurrences(transcript, "\"ev\": \"login\", \"conn\": \"Besieged\"");
        EXPECT_EQ(logOns, 1u) << "logged on again";
    }
    std::cout << "[ FIGURE   ] under " << forgedRelayed << " forged replies relayed to the service (50 a second), "
              << "the server's answers 100 ms late: logged on " << loggedOnAfter << " ms after the attempt began "
              << "(watchdog " << Period << " ms), stayed logged on " << stayed / 1000 << " s with " << logOns
              << " log-on; " << fromServer << " of " << asked << " answers to Settings' requests in " << rounds
              << " rounds were the server's; " << Occurrences(log, "Dropped a reply sent by the client forger")
              << " log lines of dropped replies, "
              << Occurrences(log, "Left out of the log in the last ") << " summaries\n";
}

} // namespace

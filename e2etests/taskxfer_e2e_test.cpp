// The real task service as the receiving end of a task-file transfer: logged on to the test
// enterprise server (run-with-servers starts it on port 1024 of a loopback address of its own), it
// listens on port 14001; a package sent there by the sending side arrives whole in a temporary file
// of its own, a package over the size limit in the registry is cut off and leaves nothing behind,
// and after log-off nothing listens. The group runs in a network namespace of its own where one can
// be made, so that no other test's service holds the port.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "enterprise/taskclient_win32.h"
#include "enterprise/taskserver_win32.h"
#include "taskmodel/logonrecords.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/packagebytes.h"
#include "testsupport/pump_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

bool PortListening(uint16_t port) {
    const WinsockScope winsock;
    UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return s && connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

std::set<std::string> TempTransferFiles() {
    char folder[MAX_PATH + 1] = "";
    GetTempPathA(MAX_PATH, folder);
    std::set<std::string> files;
    WIN32_FIND_DATAA found;
    const UniqueFindHandle find(FindFirstFileA((std::string(folder) + "zvt*.tmp").c_str(), &found));
    if (find)
        do
            files.insert(std::string(folder) + found.cFileName);
        while (FindNextFileA(find.get(), &found));
    return files;
}

std::string Pattern(size_t size) { return zvtest::PackageOfSize(size); }

class TaskTransferE2E : public ::testing::Test {
protected:
    static constexpr DWORD SizeLimit = 100000;

    void SetUp() override {
        folder =
            std::string(ZV_TEST_WORK_DIR) + "\\xfer-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareServiceFolder(folder, {.ExtraNumbers = {{TransferMaxBytesValue, SizeLimit}}}), "");
        ASSERT_TRUE(WriteTaskFile(Path("TASKS.ZVD"), {"Backup"}));
        ASSERT_TRUE(service.Start(folder));
        window = service.WaitWindow();
        ASSERT_NE(window, nullptr);
        view = MapEnterpriseBlock(mapping);
        ASSERT_TRUE(view);
    }
    void TearDown() override { service.Stop(); }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    // Settings' log-on record, announced; true once the service reports that it is connected.
    bool LogOn() { return LogOnThroughBlock(view.get(), window, standIn, "Receiver"); }

    SendOutcome Send(const std::string& bytes) {
        const std::string file = Path("package.zvt");
        EXPECT_TRUE(WriteFileReplacing(file, bytes));
        const UniqueHandle done(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        TDeployTaskSender sender;
        sender.Client->Address = "127.0.0.1";
        sender.Client->FileName = file;
        sender.Client->DoneEvent = done.get();
        sender.Client->SettingsWindow = [] { return HWND(nullptr); };
        sender.Resume();
        EXPECT_TRUE(WaitUntil([&] { return WaitForSingleObject(done.get(), 0) == WAIT_OBJECT_0; }, 60000));
        return sender.Outcome();
    }

    std::string folder;
    SettingsStandIn standIn;
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    UniqueMappedView view;
};

} // namespace

TEST_F(TaskTransferE2E, APackageSentToTheLoggedOnServiceArrivesWholeAndOneOverTheLimitLeavesNothing) {
    ASSERT_FALSE(PortListening(TaskTransferPort)) << "another program holds port 14001";
    ASSERT_TRUE(LogOn());
    ASSERT_TRUE(WaitUntil([] { return PortListening(TaskTransferPort); }, 15000));

    // A package under the limit: a new temporary file holds exactly its bytes.
    const std::set<std::string> before = TempTransferFiles();
    const std::string package = Pattern(50001);
    EXPECT_EQ(Send(package), SendOutcome::Delivered);
    std::string arrived;
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const std::string& f : TempTransferFiles())
                if (!before.count(f) && ReadFileBytes(f) == package)
                    arrived = f;
            return !arrived.empty();
        },
        15000));

    // A package over the limit in the registry is cut off: no new file stays behind. It is larger
    // than the connection's buffers hold, so the sender is still writing when the receiver ends
    // the connection: under Wine a sender whose whole package was already buffered sees that end
    // as an orderly close.
    const std::set<std::string> withFirst = TempTransferFiles();
    EXPECT_NE(Send(Pattern(16 << 20)), SendOutcome::Delivered);
    Pump(500);
    EXPECT_EQ(TempTransferFiles(), withFirst);

    const std::string log = ReadFileText(Path("Zentrova.log"));
    EXPECT_NE(log.find(") - Client connection thread established.\r\n"), std::string::npos);
    EXPECT_NE(log.find("bytes: the file exceeded the size limit."), std::string::npos);

    // Logged off, the service no longer listens.
    PostMessageA(window, ZVM_ATTEMPTLOGOFF, 0, 0);
    EXPECT_TRUE(WaitUntil([] { return !PortListening(TaskTransferPort); }, 15000));
}

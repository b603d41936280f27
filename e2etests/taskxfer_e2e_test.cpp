// The real task service as the receiving end of a task-file transfer: logged on to the test
// enterprise server (run-with-servers starts it on port 1024 of a loopback address of its own), it
// listens on port 14001; a package sent there by the sending side arrives whole in a temporary file
// of its own, a package over the size limit in the registry is cut off and leaves nothing behind,
// and after log-off nothing listens. The group runs in a network namespace of its own where one can
// be made, so that no other test's service holds the port.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// A connection to the port on this machine's loopback; empty when none was made (Winsock started
// by the caller).
UniqueSocket ConnectLoopback(uint16_t port) {
    UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s && connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        s.reset();
    return s;
}

bool PortListening(uint16_t port) {
    const WinsockScope winsock;
    return static_cast<bool>(ConnectLoopback(port));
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

// A service that ends abruptly leaves the files of its receives: one whole package that waited for
// its notice and one still arriving. The next start removes those two, and only those: another
// program's "zvt" file stays, and so does a receive file of a process that still runs.
TEST_F(TaskTransferE2E, ReceiveFilesLeftByAnAbruptEndAreRemovedAtTheNextStartAndNoOthers) {
    ASSERT_TRUE(LogOn());
    ASSERT_TRUE(WaitUntil([] { return PortListening(TaskTransferPort); }, 15000));
    const std::set<std::string> before = TempTransferFiles();
    ASSERT_EQ(Send(Pattern(20001)), SendOutcome::Delivered);
    // A receive that is still running: a few bytes, the connection kept open.
    const WinsockScope winsock;
    UniqueSocket arriving = ConnectLoopback(TaskTransferPort);
    ASSERT_TRUE(arriving);
    ASSERT_EQ(send(arriving.get(), "__ZVTSTF__", 10, 0), 10);
    std::set<std::string> left;
    ASSERT_TRUE(WaitUntil(
        [&] {
            left.clear();
            for (const std::string& f : TempTransferFiles())
                if (!before.count(f))
                    left.insert(f);
            return left.size() == 2;
        },
        15000))
        << left.size() << " new receive files";

    // Another program's temporary file of the same kind of name, and a receive file remembered for
    // a process that still runs (this one).
    char temp[MAX_PATH + 1] = "", other[MAX_PATH + 1] = "", running[MAX_PATH + 1] = "";
    GetTempPathA(MAX_PATH, temp);
    ASSERT_NE(GetTempFileNameA(temp, "zvt", 0, other), 0u);
    ASSERT_NE(GetTempFileNameA(temp, "zvt", 0, running), 0u);
    FILETIME created, exited, kernel, user;
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
    const std::string thisProcess =
        std::to_string(GetCurrentProcessId()) + " " +
        std::to_string((static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    {
        TRegistry receives;
        ASSERT_TRUE(receives.OpenKey(regpath::Receives, true));
        ASSERT_TRUE(receives.WriteString(running, thisProcess));
    }

    // Ended abruptly: nothing of the service's own clean-up runs.
    ASSERT_TRUE(TerminateProcess(service.Process(), 1));
    ASSERT_EQ(service.WaitExit(15000), 1u);
    arriving.reset();
    for (const std::string& f : left)
        EXPECT_TRUE(FileExists(f)) << f << " did not stay behind";

    ASSERT_TRUE(service.Start(folder));
    window = service.WaitWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitUntil(
        [&] { return std::none_of(left.begin(), left.end(), [](const std::string& f) { return FileExists(f); }); },
        15000));
    EXPECT_TRUE(FileExists(other)) << "another program's file was removed";
    EXPECT_TRUE(FileExists(running)) << "the file of a process that still runs was removed";
    view = MapEnterpriseBlock(mapping);
    ASSERT_TRUE(view);
    ASSERT_TRUE(LogOn());
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadFileText(Path("Zentrova.log"))
                       .find("Removed 2 received files that an earlier run left behind: ") != std::string::npos;
        },
        10000));
    {
        TRegistry receives;
        ASSERT_TRUE(receives.OpenKey(regpath::Receives, true));
        for (const std::string& f : left)
            EXPECT_FALSE(receives.ValueExists(f)) << f;
        EXPECT_TRUE(receives.ValueExists(running));
        (void)receives.DeleteValue(running);
    }
    DeleteFileA(other);
    DeleteFileA(running);
}

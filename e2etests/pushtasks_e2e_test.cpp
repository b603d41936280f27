// Pushed tasks and deployments through the real task service: logged on to the test enterprise
// server as "Receiver", the service deploys a task to itself, as Settings asks with the
// deployment record and ZVM_STARTDEPLOY: the package goes over port 14001, the push notice
// through the server, the service takes the package its sender delivered, keeps or refuses the
// task, and the reports come back to Settings as deployment messages of each target.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "base/textconv.h"
#include "enterprise/deployment.h"
#include "enterprise/entmessages.h"
#include "enterprise/logthrottle.h"
#include "enterprise/pushstaging_win32.h"
#include "enterprise/pushtasks_win32.h"
#include "enterprise/receivedfiles.h"
#include "enterprise/selfupdate.h"
#include "enterprise/taskserver_win32.h"
#include "taskmodel/folders.h"
#include "taskmodel/logonrecords.h"
#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/taskpackage.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/disklinks_win32.h"
#include "testsupport/pump_win32.h"
#include "testsupport/pushquestion_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

// Entries of the temporary folder whose names start so.
std::vector<std::string> TempEntries(const std::string& prefix) {
    char temp[MAX_PATH + 1] = "";
    GetTempPathA(MAX_PATH, temp);
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const UniqueFindHandle find(FindFirstFileA((std::string(temp) + prefix + "*").c_str(), &found));
    if (!find)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(find.get(), &found));
    return names;
}

// The staging folders in the temporary folder once they match before, or after 5 s: the receiving
// side removes its staged files when it ends its handling of a package, which can be just after
// its report has arrived.
std::vector<std::string> StagingOnceSettled(const std::vector<std::string>& before) {
    WaitUntil([&] { return TempEntries("zvstage-") == before; }, 5000);
    return TempEntries("zvstage-");
}

// A plain peer that sends bytes to the transfer port of this machine, as anyone on the network can
// (from a loopback address of its own when given: each stands for another machine).
// A receive from this machine that stays open: a byte every half second to the transfer port until
// it goes. The notices of a client on this address wait for it.
class SlowReceive {
public:
    SlowReceive() : socket_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(TaskTransferPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = socket_ != INVALID_SOCKET && connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        if (connected_)
            trickle_ = std::thread([this] {
                while (!stop_) {
                    send(socket_, "x", 1, 0);
                    for (int i = 0; i < 5 && !stop_; ++i)
                        Sleep(100);
                }
            });
    }
    ~SlowReceive() {
        stop_ = true;
        if (trickle_.joinable())
            trickle_.join();
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
    }
    SlowReceive(const SlowReceive&) = delete;
    SlowReceive& operator=(const SlowReceive&) = delete;
    bool Connected() const { return connected_; }

private:
    SOCKET socket_;
    bool connected_ = false;
    std::atomic<bool> stop_{false};
    std::thread trickle_;
};

bool SendToTransferPort(const std::string& bytes, const char* from = nullptr) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    bool sent = false;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (from && s != INVALID_SOCKET) {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        inet_pton(AF_INET, from, &own.sin_addr);
        bind(s, reinterpret_cast<const sockaddr*>(&own), sizeof own);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(TaskTransferPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s != INVALID_SOCKET && connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        sent = send(s, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
        shutdown(s, SD_SEND);
        // The receiver closes once it has the bytes; one that never does ends no test.
        const DWORD waitMs = 30000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof waitMs);
        char drop[64];
        while (recv(s, drop, sizeof drop, 0) > 0) {
        }
    }
    if (s != INVALID_SOCKET)
        closesocket(s);
    WSACleanup();
    return sent;
}

// kvhost.exe as another client of the server under the alias "OldBoss", as a pusher of an earlier
// version that names no package in its notice: logs on, runs its commands and ends.
std::string RunOlderPusher(const std::vector<std::string>& commands, const std::string& folder) {
    return RunKvHostClient("OldBoss", commands, folder);
}

struct Attached {
    std::string Source; // a file name in the test's folder, written with Bytes
    std::string Bytes;
    std::string Target;
};

// Capital and small U with diaeresis in the system code page (Windows-1252): a letter outside a to z.
constexpr const char* UpperUe = "\xDC";
constexpr const char* LowerUe = "\xFC";

// The text to hand kvhost for a message: its lines joined by "\n".
std::string KvHostText(const EntLines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\\n") + line;
    return text;
}

class PushTaskE2E : public ::testing::Test {
protected:
    // The service in its own folder (one of the test's working folder unless given), with its task
    // list there unless taskFile names another.
    void Start(bool autoAccept, const NumberValues& numbers = {}, const std::string& programFolder = {},
               const std::string& taskFile = {}) {
        folder = !programFolder.empty() ? programFolder
                                        : std::string(ZV_TEST_WORK_DIR) + "\\push-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        tasks = taskFile.empty() ? Path("TASKS.ZVD") : taskFile;
        NumberValues extra{{AutoAcceptPushedTasksValue, autoAccept ? 1 : 0}};
        extra.insert(extra.end(), numbers.begin(), numbers.end());
        TextValues texts;
        if (!taskFile.empty())
            texts.push_back({"TaskFile", taskFile});
        ASSERT_EQ(PrepareServiceFolder(folder, {.ExtraTexts = texts, .ExtraNumbers = extra}), "");
        ASSERT_TRUE(WriteTaskFile(tasks, {"Backup"}));
        {
            // The package Settings would export; it holds a task of another name, so that
            // keeping it shows in the task file.
            ZVTask pushed;
            pushed.Name = "Pushed";
            pushed.Steps = {"REM: \"pushed\""};
            pushed.StepCount = 1;
            ASSERT_TRUE(ZVTaskList().ExportTask(Path("package.zvt"), pushed));
        }
        ASSERT_TRUE(service.Start(folder));
        window = service.WaitWindow();
        ASSERT_NE(window, nullptr);
        view = MapEnterpriseBlock(mapping);
        ASSERT_TRUE(view);
        ASSERT_TRUE(LogOn());
    }
    void TearDown() override {
        service.Stop();
        for (const std::string& link : links)
            RemoveFolderLink(link);
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    // The package Settings would export for a task with those steps and attached files.
    std::string ExportPackage(const std::string& file, const std::string& name, const std::vector<std::string>& steps,
                              const std::vector<Attached>& attached = {}) {
        ZVTask task;
        task.Name = name;
        task.Steps = steps;
        task.StepCount = static_cast<int>(steps.size());
        for (const Attached& a : attached) {
            EXPECT_TRUE(WriteFileReplacing(Path(a.Source), a.Bytes));
            ZVDeployable* d = task.AddDeployable();
            d->Name = a.Source;
            d->LocalPath = Path(a.Source);
            d->RemotePath = a.Target;
        }
        EXPECT_TRUE(ZVTaskList().ExportTask(Path(file), task));
        return ReadFileBytes(Path(file)).value_or("");
    }

    // A folder beside the service's own, emptied: pushed files may go there.
    std::string OutFolder() const {
        const std::string out = folder + "-out";
        for (const char* file : {"\\a.txt", "\\sub\\b.bin"})
            (void)DeleteFileIfExists(out + file);
        RemoveDirectoryA((out + "\\sub").c_str());
        RemoveDirectoryA(out.c_str());
        return out;
    }

    size_t LogCount(const std::string& text) const {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    bool LogOn() { return LogOnThroughBlock(view.get(), window, standIn, "Receiver"); }

    // What Settings does: under the mutex, the record into the block, ZVM_STARTDEPLOY with the
    // package's atom, then the wait for the service to have copied the record.
    bool Deploy(const ZVDeployRecord& record, uint16_t options) {
        UniqueHandle mutex(CreateMutexA(nullptr, FALSE, deploy::MutexName));
        UniqueHandle copied(CreateEventA(nullptr, FALSE, FALSE, deploy::EventName));
        if (!mutex || !copied || WaitForSingleObject(mutex.get(), 5000) != WAIT_OBJECT_0)
            return false;
        const std::string text = deploy::BuildDeployRecord(record);
        std::memcpy(view.get(), text.data(), text.size());
        standIn.Messages.clear();
        const ATOM atom = GlobalAddAtomA(Path("package.zvt").c_str());
        PostMessageA(window, ZVM_STARTDEPLOY, options, atom);
        const bool taken = WaitUntil([&] { return WaitForSingleObject(copied.get(), 0) == WAIT_OBJECT_0; }, 15000);
        ReleaseMutex(mutex.get());
        return taken && static_cast<const char*>(view.get())[0] == '\0';
    }

    bool Got(UINT msg, LPARAM id, WPARAM wParam, const std::string& text = {}) const {
        for (const ReceivedMessage& m : standIn.Messages)
            if (m.Msg == msg && m.LParam == id && m.WParam == wParam && (text.empty() || m.Text == text))
                return true;
        return false;
    }
    bool DeployStatusText(LPARAM id, const std::string& text) const {
        for (const ReceivedMessage& m : standIn.Messages)
            if (m.Msg == ZVM_DEPLOYSTATUSTEXT && m.LParam == id && m.Text == text)
                return true;
        return false;
    }

    std::string Log() const { return ReadFileText(Path("Zentrova.log")); }

    std::string folder;
    std::string tasks;              // the task list file
    std::vector<std::string> links; // folder links the test made, removed at its end
    SettingsStandIn standIn;
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    UniqueMappedView view;
};

} // namespace

TEST_F(PushTaskE2E, ADeploymentToTwoTargetsIsKeptOnceAndReportedPerTarget) {
    Start(true);
    // Both targets are this machine, by name and by address: the first push keeps the task, the
    // second finds it kept and may not overwrite it.
    const ZVDeployRecord record{1, 0, "Backup", {"Receiver", "Receiver"}, {"LOCALHOST", "127.0.0.1"}};
    ASSERT_TRUE(Deploy(record, doKeepCopy | doLastTask));
    const LPARAM first = 1, second = 1 + 65536;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return DeployStatusText(first, "Transfer complete.") && DeployStatusText(second, "Transfer complete.") &&
                   Got(ZVM_DEPLOYSTATE, first, prsDone) && Got(ZVM_DEPLOYSTATE, second, prsDone);
        },
        60000));
    EXPECT_TRUE(Got(ZVM_DEPLOYUPDONE, first, 0));
    EXPECT_TRUE(Got(ZVM_DEPLOYUPDONE, second, 0));
    EXPECT_TRUE(WaitUntil([&] { return Log().find("status 140 reported.") != std::string::npos; }, 15000));

    const std::string log = Log();
    const size_t kept = log.find("Pushed task Pushed from Receiver: status 130 reported.");
    const size_t exists = log.find("Pushed task Pushed from Receiver: status 140 reported.");
    EXPECT_NE(kept, std::string::npos);
    EXPECT_NE(exists, std::string::npos);
    EXPECT_LT(kept, exists);
    EXPECT_EQ(log.find("status 120"), std::string::npos) << "auto-accept asks nobody";

    ZVTaskList list(Path("TASKS.ZVD"));
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_GE(list.IndexOfTask("Pushed"), 0);
    EXPECT_GE(list.IndexOfTask("Backup"), 0);
    // The last task of a deployment: the package file is deleted once every target was served.
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(Path("package.zvt")); }, 5000));
}

TEST_F(PushTaskE2E, APushTheUserRefusesIsReportedWithTheReasonAndNotKept) {
    Start(false);
    const ZVDeployRecord record{2, 0, "Backup", {"Receiver"}, {"LOCALHOST"}};
    ASSERT_TRUE(Deploy(record, doKeepCopy | doRunImmediately));

    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = FindWindowA(nullptr, push::AskCaption)) != nullptr; }, 60000));
    ASSERT_EQ(AnswerPushQuestion(question, false, "Busy Now"), "");

    EXPECT_TRUE(WaitUntil([&] { return Log().find("status 121 reported.") != std::string::npos; }, 15000));
    const std::string log = Log();
    const size_t asking = log.find("Pushed task Pushed from Receiver: status 120 reported.");
    const size_t refused = log.find("Pushed task Pushed from Receiver: status 121 reported.");
    EXPECT_NE(asking, std::string::npos);
    EXPECT_LT(asking, refused);
    EXPECT_NE(log.find("Receiver has refused your pushed task 'Pushed' because busy now."), std::string::npos);
    EXPECT_EQ(log.find("Launching deployed task..."), std::string::npos);
    // Nothing of the refused run reaches Settings.
    Pump(500);
    EXPECT_FALSE(Got(ZVM_DEPLOYSTATE, 2, prsDone));
    ZVTaskList list(Path("TASKS.ZVD"));
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_LT(list.IndexOfTask("Pushed"), 0);
}

TEST_F(PushTaskE2E, ARefusedPushWritesNoFileAnywhereAndTheQuestionListsEveryTarget) {
    Start(false);
    const std::string out = OutFolder();
    ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""},
                  {{"a.txt", "first file", out + "\\a.txt"}, {"b.bin", std::string("\0\1\2", 3), out + "\\sub\\b.bin"}});
    const auto stagingBefore = TempEntries("zvstage-");
    const auto receivedBefore = TempEntries("zvt");
    ASSERT_TRUE(Deploy({3, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy | doRunImmediately));

    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = FindWindowA(nullptr, push::AskCaption)) != nullptr; }, 60000));
    // While the user is asked, nothing is at its target yet.
    EXPECT_FALSE(FileExists(out + "\\a.txt"));
    EXPECT_FALSE(DirectoryExists(out));
    HWND details = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (details = FindWindowExA(question, nullptr, "Edit", nullptr)) != nullptr; }, 15000));
    char text[4096] = "";
    SendMessageA(details, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_NE(std::string(text).find("Files Written On This Machine:\r\n  " + out + "\\a.txt\r\n  " + out +
                                     "\\sub\\b.bin"),
              std::string::npos)
        << text;
    ASSERT_EQ(AnswerPushQuestion(question, false, "No"), "");

    EXPECT_TRUE(WaitUntil([&] { return Log().find("status 121 reported.") != std::string::npos; }, 15000));
    EXPECT_FALSE(DirectoryExists(out));
    EXPECT_EQ(StagingOnceSettled(stagingBefore), stagingBefore);
    EXPECT_EQ(TempEntries("zvt"), receivedBefore);
}

TEST_F(PushTaskE2E, AnAcceptedPushWritesExactlyTheListedFiles) {
    Start(false);
    const std::string out = OutFolder();
    ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""},
                  {{"a.txt", "first file", out + "\\a.txt"}, {"b.bin", std::string("\0\1\2", 3), out + "\\sub\\b.bin"}});
    const auto stagingBefore = TempEntries("zvstage-");
    ASSERT_TRUE(Deploy({4, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy));
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = FindWindowA(nullptr, push::AskCaption)) != nullptr; }, 60000));
    ASSERT_EQ(AnswerPushQuestion(question, true), "");

    EXPECT_TRUE(WaitUntil([&] { return Log().find("status 130 reported.") != std::string::npos; }, 15000));
    EXPECT_EQ(ReadFileBytes(out + "\\a.txt"), "first file");
    EXPECT_EQ(ReadFileBytes(out + "\\sub\\b.bin"), std::string("\0\1\2", 3));
    std::vector<std::string> written;
    for (const char* pattern : {"\\*", "\\sub\\*"}) {
        WIN32_FIND_DATAA found;
        const UniqueFindHandle find(FindFirstFileA((out + pattern).c_str(), &found));
        ASSERT_TRUE(find);
        do
            if (found.cFileName[0] != '.')
                written.push_back(found.cFileName);
        while (FindNextFileA(find.get(), &found));
    }
    EXPECT_EQ(written, (std::vector<std::string>{"a.txt", "sub", "b.bin"}));
    EXPECT_EQ(StagingOnceSettled(stagingBefore), stagingBefore);
    // The kept task points at the files where they were written.
    ZVTaskList list(Path("TASKS.ZVD"));
    ASSERT_TRUE(list.LoadTaskFile().ok());
    const int index = list.IndexOfTask("Pushed");
    ASSERT_GE(index, 0);
    ASSERT_EQ(list.GetTask(index)->Deployables.size(), 2u);
    EXPECT_EQ(list.GetTask(index)->Deployables[1]->LocalPath, out + "\\sub\\b.bin");
}

TEST_F(PushTaskE2E, HostileTargetPathsRefuseThePushAndWriteNothing) {
    Start(true);
    const std::string program = ReadFileBytes(Path("Zentrova.exe")).value_or("");
    ASSERT_FALSE(program.empty());
    char shortName[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(Path("Zentrova.exe").c_str(), shortName, sizeof shortName), 0u);
    char shortFolder[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(folder.c_str(), shortFolder, sizeof shortFolder), 0u);
    const std::string cases[] = {
        Path("Zentrova.exe"),
        folder + "\\.\\Zentrova.exe",
        folder + "\\\\Zentrova.exe",
        Path("Zentrova.exe."),
        Path("Zentrova.exe "),
        folder + "\\out\\..\\Zentrova.exe",
        shortName,
        std::string(shortFolder) + "\\Kelvash.dll",
        Path("new.dll"),
        Path("TASKS.ZVD"),
        Path("~TASKS.ZVD"),
        Path("constants.ini"),
        Path("out\\a.txt:stream"),
        "\\\\?\\" + Path("Zentrova.exe"),
        "\\\\.\\" + Path("Zentrova.exe"),
        Path("out\\NUL.txt"),
        "out\\relative.txt",
    };
    int id = 10;
    size_t refused = 0;
    for (const std::string& target : cases) {
        SCOPED_TRACE(target);
        ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""}, {{"evil.bin", "evil", target}});
        ASSERT_TRUE(Deploy({id++, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy | doRunImmediately));
        ++refused;
        ASSERT_TRUE(WaitUntil([&] { return LogCount("Pushed task Pushed from Receiver: status 102 reported.") >= refused; },
                              30000));
        EXPECT_EQ(LogCount("Refused pushed file "), refused);
    }
    EXPECT_EQ(ReadFileBytes(Path("Zentrova.exe")), program);
    EXPECT_FALSE(FileExists(Path("new.dll")));
    EXPECT_FALSE(FileExists(Path("constants.ini")));
    EXPECT_FALSE(DirectoryExists(Path("out")));
    EXPECT_EQ(Log().find("Launching deployed task..."), std::string::npos);
    ZVTaskList list(Path("TASKS.ZVD"));
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_LT(list.IndexOfTask("Pushed"), 0);
}

TEST_F(PushTaskE2E, APackageSentAheadFromThePushersAddressIsNeverTakenAndTheRealOneIs) {
    Start(true);
    const std::string evil = ExportPackage("evil.zvt", "Evil", {"MAKEDIR: \"" + Path("evil-made") + "\""});
    ASSERT_TRUE(SendToTransferPort(evil));
    Pump(1000);
    ASSERT_TRUE(Deploy({5, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy | doRunImmediately));
    EXPECT_TRUE(WaitUntil([&] { return Log().find("status 130 reported.") != std::string::npos; }, 60000));
    EXPECT_TRUE(WaitUntil([&] { return Got(ZVM_DEPLOYSTATE, 5, prsDone); }, 30000));
    const std::string log = Log();
    EXPECT_NE(log.find("Pushed task Pushed from Receiver: status 130 reported."), std::string::npos);
    EXPECT_EQ(log.find("Pushed task Evil"), std::string::npos);
    EXPECT_FALSE(DirectoryExists(Path("evil-made")));
    ZVTaskList list(Path("TASKS.ZVD"));
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_LT(list.IndexOfTask("Evil"), 0);
    EXPECT_GE(list.IndexOfTask("Pushed"), 0);
}

TEST_F(PushTaskE2E, IdleAndTricklingConnectionsDoNotKeepARealPushOutPastTheDeadline) {
    constexpr DWORD DeadlineSeconds = 10;
    Start(true, {{TransferDeadlineSecondsValue, DeadlineSeconds}});
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    auto connect14001 = [] {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(TaskTransferPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return s;
    };
    std::vector<SOCKET> idle, trickling;
    for (int i = 0; i < 200; ++i)
        idle.push_back(connect14001());
    for (int i = 0; i < 4; ++i)
        trickling.push_back(connect14001());
    std::atomic<bool> stop{false};
    // One byte each at a pace far slower than any real sender's (one a minute, made 2 s here).
    std::thread trickle([&] {
        while (!stop) {
            for (SOCKET s : trickling)
                send(s, "x", 1, 0);
            for (int i = 0; i < 20 && !stop; ++i)
                Sleep(100);
        }
    });
    Pump(1000);
    const ULONGLONG begun = GetTickCount64();
    ASSERT_TRUE(Deploy({6, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy));
    const bool kept = WaitUntil([&] { return Log().find("status 130 reported.") != std::string::npos; }, 90000);
    const ULONGLONG took = GetTickCount64() - begun;
    stop = true;
    trickle.join();
    for (SOCKET s : idle)
        closesocket(s);
    for (SOCKET s : trickling)
        closesocket(s);
    WSACleanup();
    EXPECT_TRUE(kept);
    EXPECT_LT(took, DeadlineSeconds * 1000 + 10000) << "the push took " << took << " ms";
    std::cout << "[ FIGURE   ] a push among 204 held connections was kept after " << took << " ms\n";
    EXPECT_LT(LogCount("refused:"), 20u) << "refusals are summed up, not logged one by one";
}

// Four senders from two other addresses each send 1,300 bytes a second (above the slowest rate a
// receive may keep) and start again when cut off, and 200 more connections from those addresses
// wait idle, all against the receiver's default limits: the real push still gets a place and is
// kept within 10 s, and every connection that was cut off or refused is in the log, summed up.
TEST_F(PushTaskE2E, SteadySendersAndIdleConnectionsFromTwoAddressesDoNotKeepARealPushOut) {
    Start(true);
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    auto connectFrom = [](const char* from) {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        inet_pton(AF_INET, from, &own.sin_addr);
        bind(s, reinterpret_cast<const sockaddr*>(&own), sizeof own);
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(TaskTransferPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return s;
    };
    const char* addresses[] = {"127.0.0.2", "127.0.0.3"};
    struct Steady {
        const char* From;
        SOCKET Socket;
    };
    std::vector<Steady> steady;
    for (const char* from : addresses)
        for (int i = 0; i < 2; ++i)
            steady.push_back({from, connectFrom(from)});
    std::atomic<bool> stop{false};
    std::atomic<int> restarts{0};
    // 130 bytes every 100 ms; a connection that was cut off starts again from its address.
    std::thread send([&] {
        const std::string block(130, 'x');
        while (!stop) {
            for (Steady& s : steady) {
                if (::send(s.Socket, block.data(), static_cast<int>(block.size()), 0) == SOCKET_ERROR &&
                    WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAENOTCONN) {
                    closesocket(s.Socket);
                    s.Socket = connectFrom(s.From);
                    ++restarts;
                }
            }
            Sleep(100);
        }
    });
    Pump(1000);
    std::vector<SOCKET> idle;
    for (int i = 0; i < 200; ++i)
        idle.push_back(connectFrom(addresses[i % 2]));
    // Long enough for the steady senders to be judged by their rate, not their age.
    Pump(4000);
    const ULONGLONG begun = GetTickCount64();
    ASSERT_TRUE(Deploy({9, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy));
    const bool kept = WaitUntil([&] { return Log().find("status 130 reported.") != std::string::npos; }, 90000);
    const ULONGLONG took = GetTickCount64() - begun;
    stop = true;
    send.join();
    for (SOCKET s : idle)
        closesocket(s);
    for (const Steady& s : steady)
        closesocket(s.Socket);
    WSACleanup();
    EXPECT_TRUE(kept);
    EXPECT_LT(took, 10000u) << "the push took " << took << " ms";
    std::cout << "[ FIGURE   ] a push beside 4 steady senders at 1.3 KB/s from two addresses and 200 idle "
                 "connections was kept after "
              << took << " ms (" << restarts << " steady connections cut off and started again)\n";
    // Nothing is cut off or refused without a line, and a flood of them costs a few lines.
    EXPECT_NE(Log().find("Client connection from 127.0.0."), std::string::npos) << "the refusals are not logged";
    // The count of those left out comes once the throttle's period is over.
    EXPECT_TRUE(WaitUntil([&] { return Log().find("Left out of the log in the last ") != std::string::npos; }, 20000))
        << "the refusals are not counted";
    EXPECT_LT(LogCount("refused:"), 40u) << "refusals are summed up, not logged one by one";
}

// The strangers of the flood helper (helpers/pushflood.py), which run natively beside the test
// enterprise server: a command line to them, their one-line answer.
std::string SteerFlood(const std::string& command) {
    const char* port = std::getenv("ZV_TEST_FLOOD_PORT");
    if (!port)
        return "no flood helper";
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    const std::string line = command + "\n";
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        send(s, line.data(), static_cast<int>(line.size()), 0) == static_cast<int>(line.size())) {
        char c = 0;
        while (recv(s, &c, 1, 0) == 1 && c != '\n')
            answer += c;
    }
    closesocket(s);
    return answer;
}

// Asks the service's main window for an answer (WM_NULL) every 100 ms on a thread of its own and
// keeps the longest wait, with the time of day it began: how long the main thread kept the
// messages waiting, and when (to be found in the service's log and the server's transcript).
class MainThreadPinger {
public:
    MainThreadPinger()
        : thread_([this] {
              while (!stop_) {
                  const HWND window = FindService();
                  SYSTEMTIME asked{};
                  GetLocalTime(&asked);
                  const ULONGLONG begun = GetTickCount64();
                  DWORD_PTR result = 0;
                  if (window && SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &result)) {
                      const ULONGLONG took = GetTickCount64() - begun;
                      if (took > longest_) {
                          const std::lock_guard<std::mutex> guard(lock_);
                          longestAsked_ = asked;
                          longest_ = took;
                      }
                      ++answers_;
                  }
                  Sleep(100);
              }
          }) {}
    ~MainThreadPinger() {
        stop_ = true;
        thread_.join();
    }
    MainThreadPinger(const MainThreadPinger&) = delete;
    MainThreadPinger& operator=(const MainThreadPinger&) = delete;
    ULONGLONG Longest() const { return longest_; }
    int Answers() const { return answers_; }
    std::string Figure() const {
        char at[16] = "";
        {
            const std::lock_guard<std::mutex> guard(lock_);
            std::snprintf(at, sizeof at, "%02u:%02u:%02u.%03u", longestAsked_.wHour, longestAsked_.wMinute,
                          longestAsked_.wSecond, longestAsked_.wMilliseconds);
        }
        return "main thread's longest answer " + std::to_string(Longest()) + " ms (asked at " + at + ") of " +
               std::to_string(Answers());
    }

private:
    mutable std::mutex lock_;
    SYSTEMTIME longestAsked_{}; // guarded by lock_
    std::atomic<bool> stop_{false};
    std::atomic<ULONGLONG> longest_{0};
    std::atomic<int> answers_{0};
    std::thread thread_;
};

// The machine's load as the system counts it, read through Wine's view of the root folder: the
// one-minute average and the threads that can run at this moment; nothing where it cannot be read.
struct MachineLoad {
    double OneMinute = 0;
    int Runnable = 0;
};
std::optional<MachineLoad> ReadMachineLoad() {
    const zv::UniqueHandle file(CreateFileA("Z:\\proc\\loadavg", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    char text[128] = {};
    DWORD got = 0;
    if (!file || !ReadFile(file.get(), text, sizeof text - 1, &got, nullptr) || got == 0)
        return std::nullopt;
    // "0.52 0.58 0.59 3/412 12345": three averages, then runnable/all.
    MachineLoad load;
    char* at = text;
    load.OneMinute = std::strtod(at, &at);
    for (int field = 0; field < 2; ++field)
        std::strtod(at, &at);
    load.Runnable = static_cast<int>(std::strtol(at, &at, 10));
    if (*at != '/')
        return std::nullopt;
    return load;
}

// Busy threads in this program (a Wine process at the service's own priority) for the floods on a
// crowded machine, from the group's first flood to its end. ZV_TEST_COMPETITORS=<n>: n spin.
// ZV_TEST_FLOOD_LOAD=<load>: as many spin as keep that many threads of the machine runnable (none
// where other work already does), twice as many until the one-minute load has come up to it, which
// the first flood waits for (three minutes at most); on a machine of fewer than eight processors,
// its share of that load. Neither: none.
class Competitors {
public:
    Competitors() {
        if (const char* count = std::getenv("ZV_TEST_COMPETITORS"))
            wanted_ = std::clamp(std::atoi(count), 0, MostThreads);
        else if (const char* load = std::getenv("ZV_TEST_FLOOD_LOAD"))
            target_ = std::max(0.0, std::atof(load)) * ProcessorShare();
        const int threads = target_ > 0 ? MostThreads : wanted_.load();
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this, i] { Spin(i); });
        if (target_ > 0 && ReadMachineLoad())
            regulator_ = std::thread([this] { Regulate(); });
    }
    ~Competitors() {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (regulator_.joinable())
            regulator_.join();
        for (std::thread& t : threads_)
            t.join();
    }
    Competitors(const Competitors&) = delete;
    Competitors& operator=(const Competitors&) = delete;
    // Whether the machine's one-minute load has come up to the one asked for (at once without one).
    bool WaitForLoad(DWORD timeoutMs) const {
        return target_ <= 0 || !regulator_.joinable() || WaitUntil([this] { return warm_.load(); }, timeoutMs);
    }
    std::string Figure() const {
        const auto load = ReadMachineLoad();
        char text[96];
        std::snprintf(text, sizeof text, "%d competitors, one-minute load %.1f", wanted_.load(),
                      load ? load->OneMinute : -1.0);
        return text;
    }

private:
    static constexpr int MostThreads = 64;
    // The load asked for is a load on eight processors (the machines the figures come from): a
    // machine with fewer gets as much per processor, not the whole of it.
    static constexpr int FigureProcessors = 8;
    static double ProcessorShare() {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        const auto processors = static_cast<int>(info.dwNumberOfProcessors);
        if (processors <= 0 || processors >= FigureProcessors)
            return 1.0;
        std::cout << "[ NOTE     ] " << processors << " processors: the load asked for is taken as one on "
                  << FigureProcessors << ", " << processors << "/" << FigureProcessors << " of it here\n";
        return static_cast<double>(processors) / FigureProcessors;
    }
    void Spin(int i) {
        std::unique_lock<std::mutex> lock(lock_);
        while (!stop_) {
            if (i >= wanted_) {
                wake_.wait(lock);
                continue;
            }
            lock.unlock();
            for (volatile unsigned long spin = 0; spin < 5000000 && i < wanted_;)
                spin = spin + 1;
            lock.lock();
        }
    }
    // Counts the machine's runnable threads four times a second and sets how many spin every two
    // seconds: the count follows at once, the one-minute average a minute behind it.
    void Regulate() {
        std::unique_lock<std::mutex> lock(lock_);
        double sum = 0;
        int samples = 0;
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(250));
            if (stop_)
                break;
            const auto load = ReadMachineLoad();
            if (!load)
                continue;
            if (!warm_ && load->OneMinute >= target_)
                warm_ = true;
            sum += load->Runnable;
            if (++samples < 8)
                continue;
            const double goal = warm_ ? target_ + 1 : 2 * target_;
            const int change = static_cast<int>(std::lround(goal - sum / samples));
            wanted_ = std::clamp(wanted_ + change, 0, MostThreads);
            sum = 0;
            samples = 0;
            wake_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_; // a thread is wanted to spin, or the end
    bool stop_ = false;            // guarded by lock_
    double target_ = 0;
    std::atomic<int> wanted_{0}; // threads 0 to wanted_ - 1 spin
    std::atomic<bool> warm_{false};
    std::vector<std::thread> threads_;
    std::thread regulator_;
};

// The transfer port against many other addresses, with the receiver's default limits: the
// strangers run in a group of their own, beside the flood helper.
class PushFloodE2E : public PushTaskE2E {
protected:
    static void SetUpTestSuite() {
        competitors = std::make_unique<Competitors>();
        if (!competitors->WaitForLoad(180000))
            std::cout << "[ NOTE     ] the load did not come up within three minutes: " << competitors->Figure() << "\n";
    }
    static void TearDownTestSuite() { competitors.reset(); }
    void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0); }
    void TearDown() override {
        SteerFlood("stop");
        PushTaskE2E::TearDown();
        WSACleanup();
    }
    // Settings' four requests about the server's clients, groups, members and connections, one
    // after the other: each must come back with the server's own answer within 2 s. Answers the
    // longest wait in ms; what went wrong goes into wrong.
    ULONGLONG SettingsRequestsAnswered(std::string& wrong) {
        struct Ask {
            const char* What;
            UINT Request;
            LPARAM Param;
            UINT Reply;
            const char* Begins;
            const char* Holds;
        };
        static const Ask asks[] = {
            {"clients", ZVM_ENUMCLIENTS, 0, ZVM_ENUMCLIENTSREPLY, "IDMESSAGE=12\r\nRESULT=1\r\n", "/Receiver#"},
            {"groups", ZVM_ENUMERATECLIENTGROUPS, 0, ZVM_ENUMERATECLIENTGROUPSREPLY, "IDMESSAGE=13\r\nRESULT=1\r\n",
             "ALL_MACHINES"},
            {"members", ZVM_ENUMERATEGROUPMEMBERS, 1, ZVM_ENUMERATEGROUPMEMBERSREPLY, "IDMESSAGE=38\r\nRESULT=1\r\n",
             "/Receiver#"},
            {"connections", ZVM_ENUMCONNECTIONS, 0, ZVM_ENUMCONNECTIONSREPLY, "", "NAME=Receiver\r\n"},
        };
        ULONGLONG longest = 0;
        for (const Ask& ask : asks) {
            const ULONGLONG begun = GetTickCount64();
            const std::string answer = SettingsRequest(window, standIn, static_cast<const char*>(view.get()),
                                                       ask.Request, ask.Param, ask.Reply);
            const ULONGLONG took = GetTickCount64() - begun;
            longest = std::max(longest, took);
            if (took >= 2000 || answer.rfind(ask.Begins, 0) != 0 || answer.find(ask.Holds) == std::string::npos)
                wrong += std::string(wrong.empty() ? "" : "; ") + ask.What + " after " + std::to_string(took) +
                         " ms: " + answer.substr(0, 80);
        }
        return longest;
    }
    static inline std::unique_ptr<Competitors> competitors;
    // Deploys the package to this service and answers how long it took until the push was taken
    // (kept or replaced), or nothing when it was not taken within a minute. sent: how long the
    // package's send took.
    std::optional<ULONGLONG> PushTakenAfter(int32_t id, ULONGLONG* sent = nullptr) {
        const auto taken = [&] {
            return LogCount("Pushed task Pushed from Receiver: status 130 reported.") +
                   LogCount("Pushed task Pushed from Receiver: status 150 reported.");
        };
        const size_t before = taken();
        const ULONGLONG begun = GetTickCount64();
        if (!Deploy({id, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy | doOverwrite))
            return std::nullopt;
        std::optional<ULONGLONG> sendEnded;
        if (!WaitUntil(
                [&] {
                    if (!sendEnded && Got(ZVM_DEPLOYUPDONE, id, 0))
                        sendEnded = GetTickCount64() - begun;
                    return taken() > before;
                },
                60000))
            return std::nullopt;
        if (sent)
            *sent = sendEnded.value_or(0);
        return GetTickCount64() - begun;
    }
    // Five real pushes one after the other, Settings' four requests after each: every push is taken
    // within 10 s and every request answered within 2 s (what names the flood in the failures).
    // With backlogs, the connections the kernel holds unaccepted before each push are asked of the
    // flood helper first, and held to mostUnaccepted where it is given. Answers the figures' text.
    std::string FiveRealPushesTaken(int32_t& id, const std::string& what, bool backlogs,
                                    std::optional<int> mostUnaccepted = std::nullopt) {
        std::string times, unaccepted, wrong;
        ULONGLONG requests = 0;
        for (int push = 0; push < 5; ++push) {
            if (backlogs) {
                // Where the time goes: connections the kernel holds unaccepted before the push.
                const std::string backlog = SteerFlood("backlog");
                const std::string count = backlog.substr(backlog.find('=') + 1);
                unaccepted += (unaccepted.empty() ? "" : ", ") + count;
                if (mostUnaccepted) {
                    EXPECT_LE(std::atoi(count.c_str()), *mostUnaccepted) << backlog;
                }
            }
            const auto took = PushTakenAfter(id++);
            EXPECT_TRUE(took) << what << "push " << push + 1 << ": not taken within a minute";
            EXPECT_LT(took.value_or(60000), 10000u) << what << "push " << push + 1;
            times += (times.empty() ? "" : ", ") + (took ? std::to_string(*took) + " ms" : std::string("none"));
            requests = std::max(requests, SettingsRequestsAnswered(wrong));
        }
        EXPECT_EQ(wrong, "") << what;
        return "five pushes taken after " + times +
               (backlogs ? "; connections unaccepted before each: " + unaccepted : std::string()) +
               "; Settings' requests answered within " + std::to_string(requests) + " ms";
    }
    WSADATA wsa{};
};

// Sixteen connections from each of 8, then 49 other addresses send 1,300 bytes a second each (above
// the slowest rate a receive may keep) and start again whenever they are cut off or refused: the
// real push is taken within 10 s each time.
TEST_F(PushFloodE2E, ARealPushIsTakenWithinTenSecondsWhateverNumberOfAddressesSendSteadily) {
    Start(true);
    struct Case {
        int Addresses;
        int PerAddress;
        const char* First;
    } cases[] = {{8, 16, "127.0.2.1"}, {49, 16, "127.0.3.1"}};
    int32_t id = 40;
    for (const Case& c : cases) {
        ASSERT_EQ(SteerFlood("steady " + std::to_string(c.Addresses) + " " + std::to_string(c.PerAddress) + " " +
                             c.First),
                  "ok");
        // Every waiting place taken and every place held by senders old enough to be judged by
        // their rate, as long before the push as a receive's turn lasts twice.
        Pump(5000);
        ULONGLONG sent = 0;
        const auto took = PushTakenAfter(id++, &sent);
        const std::string flood = SteerFlood("stop");
        EXPECT_TRUE(took) << c.Addresses << " addresses: the push was not taken within a minute";
        EXPECT_LT(took.value_or(60000), 10000u) << c.Addresses << " addresses";
        std::cout << "[ FIGURE   ] " << c.Addresses << " addresses x " << c.PerAddress << " steady senders (" << flood
                  << "): the push "
                  << (took ? "was taken after " + std::to_string(*took) + " ms, its send ended after " +
                                 std::to_string(sent) + " ms"
                           : std::string("was not taken"))
                  << "\n";
    }
    // Every connection cut off or refused is in the log, summed up.
    EXPECT_TRUE(WaitUntil([&] { return Log().find("Left out of the log in the last ") != std::string::npos; }, 20000));
    EXPECT_LT(LogCount("refused:"), 60u) << "refusals are summed up, not logged one by one";
}

// Eight addresses, none logged on, send small whole packages, four each and on and on: the waiting
// places are full of them, and the real package still gets one and is taken within 10 s.
TEST_F(PushFloodE2E, ARealPushIsTakenWithinTenSecondsWhileEightAddressesKeepSendingSmallPackages) {
    Start(true);
    const std::string small = ExportPackage("small.zvt", "Small", {"REM: \"small\""});
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int a = 1; a <= 8; ++a)
        senders.emplace_back([&, from = "127.0.4." + std::to_string(a)] {
            while (!stop) {
                if (SendToTransferPort(small, from.c_str()))
                    ++sent;
                Sleep(100);
            }
        });
    // Four from each address wait for notices that never come, and more keep coming.
    const bool full = WaitUntil([&] { return sent >= 64; }, 60000);
    const auto took = PushTakenAfter(50);
    stop = true;
    for (std::thread& t : senders)
        t.join();
    ASSERT_TRUE(full) << sent << " packages sent";
    EXPECT_TRUE(took) << "the push was not taken within a minute";
    EXPECT_LT(took.value_or(60000), 10000u);
    std::cout << "[ FIGURE   ] 8 addresses sending small packages (" << sent << " sent): the push "
              << (took ? "was taken after " + std::to_string(*took) + " ms" : std::string("was not taken")) << "\n";
    EXPECT_EQ(LogCount("Dropped a package from 127.0.0.1"), 0u) << Log();
    EXPECT_EQ(Log().find("Pushed task Small"), std::string::npos);
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Five real pushes during each of four floods of other addresses, against the receiver's defaults:
// 49 addresses x 16 steady senders beside 200 idle connections and 8 addresses sending small
// packages; 24 x 16 steady senders from fresh addresses that replace each other every 6 s; 49 x 16
// connections that send half a header and stall, reopened when closed; 200 addresses holding one
// such connection each. Each push is taken, with its status, within 10 s, Settings' requests beside
// each are answered within 2 s, and the connections' own log lines are summed up, not one a
// connection.
TEST_F(PushFloodE2E, FiveRealPushesEachTakenWithinTenSecondsDuringSteadyChurningAndStalledFloods) {
    Start(true);
    const std::string small = ExportPackage("small.zvt", "Small", {"REM: \"small\""});
    const std::string half = small.substr(0, small.find('\r') / 2);
    struct Case {
        const char* Name;
        std::vector<std::string> Commands;
    } cases[] = {
        {"49 x 16 steady senders, 200 idle, 8 addresses of small packages",
         {"steady 49 16 127.0.3.1", "idle 200 127.0.5.1", "packages 8 127.0.4.1 1.25 " + Hex(small)}},
        {"24 x 16 steady senders from fresh addresses every 6 s", {"churn 24 16 127.1.0.1 6"}},
        {"49 x 16 half headers", {"half 49 16 127.2.0.1 " + Hex(half)}},
        {"200 addresses x one half header", {"half 200 1 127.6.0.1 " + Hex(half)}},
    };
    const ULONGLONG floodsBegun = GetTickCount64();
    int32_t id = 70;
    for (const Case& c : cases) {
        for (const std::string& command : c.Commands)
            ASSERT_EQ(SteerFlood(command), "ok") << command;
        const MainThreadPinger pinger;
        // Every waiting place taken and the senders old enough to be judged by their rate.
        Pump(5000);
        const std::string pushes = FiveRealPushesTaken(id, std::string(c.Name) + ", ", true);
        const std::string flood = SteerFlood("stop");
        std::cout << "[ FIGURE   ] " << c.Name << " (" << flood << "): " << pushes << "; " << pinger.Figure() << "; "
                  << competitors->Figure() << "\n";
    }
    // The line of each accepted connection goes through the log's throttle: a few a period, and a
    // line with the count of the rest.
    const ULONGLONG periods = (GetTickCount64() - floodsBegun) / TLogThrottle::DefaultPeriod.count() + 2;
    EXPECT_LE(LogCount("Client connection thread established."), periods * (TLogThrottle::DefaultBurst + 1));
    // The end asked for while every place is taken by steady senders comes promptly.
    for (const std::string& command : cases[0].Commands)
        ASSERT_EQ(SteerFlood(command), "ok") << command;
    Pump(5000);
    const ULONGLONG asked = GetTickCount64();
    PostMessageA(window, ZVM_KILLZENTROVA, 0, 0);
    EXPECT_EQ(service.WaitExit(60000), 0u);
    const ULONGLONG ended = GetTickCount64() - asked;
    SteerFlood("stop");
    std::cout << "[ FIGURE   ] " << cases[0].Name << ": the service ended " << ended << " ms after it was asked\n";
}

// One host makes connections as fast as it can (about 10,000 a second natively) and resets each at
// once: the kernel's queue of connections stays short and those reset are closed at once, so that
// five real pushes are each taken within 10 s, and the main thread keeps answering.
TEST_F(PushFloodE2E, FiveRealPushesEachTakenWithinTenSecondsDuringAConnectAndResetFloodFromOneHost) {
    Start(true);
    const MainThreadPinger pinger;
    ASSERT_EQ(SteerFlood("resets 12000 127.3.0.1"), "ok");
    Pump(5000);
    int32_t id = 90;
    // A connection that gets into the kernel's queue waits there behind a moment's worth of
    // others, not the 4,096 of the system's longest queue. A full queue holds one more than the
    // listener asked for (1,024): Linux turns a connection away only past that.
    const std::string pushes = FiveRealPushesTaken(id, "", true, 1025);
    // The end asked for while the flood goes on.
    const ULONGLONG asked = GetTickCount64();
    PostMessageA(window, ZVM_KILLZENTROVA, 0, 0);
    EXPECT_EQ(service.WaitExit(60000), 0u);
    const ULONGLONG ended = GetTickCount64() - asked;
    const std::string flood = SteerFlood("stop");
    std::cout << "[ FIGURE   ] a connect-and-reset flood from one host (" << flood << "): " << pushes << "; "
              << pinger.Figure() << "; the service ended " << ended << " ms after it was asked; "
              << competitors->Figure() << "\n";
    EXPECT_LT(pinger.Longest(), 1000u);
}

// Thirty other clients each send 100 notices in their own name, four a second, whose packages
// never come (3,000 in all): each notice asks the server where its sender is connected and waits.
// The clients are other machines: the flood helper runs them natively beside the server. Five real
// pushes meanwhile are each taken within 10 s, Settings' requests beside each are answered within
// 2 s, and the main thread keeps answering.
TEST_F(PushFloodE2E, FiveRealPushesEachTakenWithinTenSecondsDuringNoticesFromThirtySenders) {
    Start(true);
    constexpr int Senders = 30;
    constexpr int PerSecond = 4;
    constexpr int Seconds = 25;
    for (int i = 0; i < Senders; ++i) {
        const std::string alias = "Flood" + std::to_string(i);
        ZVTask task;
        task.Name = "Never";
        ZVPushRecord record = deploy::PushFor(task.ToText(), doKeepCopy, alias, "C:\\p.zvt", 100 + i);
        record.PackageSha256 = ent::Sha256Hex("never sent by " + alias);
        std::string text;
        for (const std::string& line : entmsg::BuildPushTask(record))
            text += (text.empty() ? "" : "\n") + line;
        ASSERT_EQ(SteerFlood("notices " + alias + " " + std::to_string(PerSecond) + " " + std::to_string(Seconds) +
                             " " + Hex(text)),
                  "ok")
            << alias;
    }
    // The notices of every sender come.
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Waiting for deployed task temporary file") >= Senders; }, 90000));
    const MainThreadPinger pinger;
    int32_t id = 110;
    const std::string pushes = FiveRealPushesTaken(id, "", false);
    EXPECT_LT(pinger.Longest(), 1000u) << pinger.Figure();
    // The senders end their run first.
    const std::string said = SteerFlood("stop");
    long sent = 0;
    for (size_t at = said.find("sent="); at != std::string::npos; at = said.find("sent=", at + 1))
        sent += std::strtol(said.c_str() + at + 5, nullptr, 10);
    EXPECT_EQ(sent, Senders * PerSecond * Seconds) << said;
    std::cout << "[ FIGURE   ] " << sent << " notices from " << Senders << " senders: " << pushes << "; "
              << pinger.Figure() << "; " << competitors->Figure() << "\n";
}

// The lines a flood of one kind wrote and the count its summaries give, the summaries told apart by
// the line they quote.
std::pair<size_t, size_t> FloodLines(const std::string& log, const std::string& line) {
    const std::string summary = "Left out of the log in the last ";
    size_t written = 0, leftOut = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        if (log.compare(at > 0 ? at - 1 : 0, 1, "\"") != 0)
            ++written;
    for (size_t at = log.find(summary); at != std::string::npos; at = log.find(summary, at + 1)) {
        const size_t end = log.find('\n', at);
        if (log.substr(at, end - at).find("\"" + line) != std::string::npos)
            leftOut += std::strtoul(log.c_str() + log.find(": ", at) + 2, nullptr, 10);
    }
    return {written, leftOut};
}

// The private bytes of a process.
size_t PrivateBytes(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PagefileUsage : 0;
}

// Another client sends 3,000 notices in its own name whose packages never come and 3,000 in
// another's name, and then all of it again, while a slow receive from its address keeps each of
// its notices waiting for its package: a few of them wait and the rest are dropped or refused, a
// few log lines a period each with the count of the rest; the second flood leaves the service's
// memory as the first left it, and a real push is taken.
TEST_F(PushFloodE2E, FloodsOfNoticesCostAFewLogLinesAndNoMoreMemoryAndARealPushIsStillTaken) {
    Start(true);
    const SlowReceive slow;
    ASSERT_TRUE(slow.Connected());
    constexpr int Sent = 3000;
    ZVTask task;
    task.Name = "Never";
    ZVPushRecord record = deploy::PushFor(task.ToText(), doKeepCopy, "Mallory", "C:\\p.zvt", 100);
    record.PackageSha256 = ent::Sha256Hex("never sent");
    const std::string own = KvHostText(entmsg::BuildPushTask(record));
    record.From = "Boss";
    const std::string forged = KvHostText(entmsg::BuildPushTask(record));
    // The memory of the service once a flood has been handled. The sender stays logged on a moment
    // longer, so that its notices find its address and wait.
    const auto flood = [&](size_t round) {
        const std::string out = RunKvHostClient(
            "Mallory",
            {"wait-login:60000", "send-many:" + std::to_string(Sent) + ":Receiver:" + own,
             "send-many:" + std::to_string(Sent) + ":Receiver:" + forged,
             "send:10000:Receiver:MACHINEINFO\\nFROM=Mallory", "expect:10000:1:180000", "pump:5000", "logout"},
            folder);
        EXPECT_NE(out.find("sent=" + std::to_string(Sent)), std::string::npos) << out;
        // The machine information request came after the flood, so the flood has been handled.
        EXPECT_TRUE(WaitUntil([&] { return LogCount("machine information request of Mallory") == round; }, 60000));
        return PrivateBytes(service.Process());
    };
    Pump(2000);
    const size_t linesBefore = LogCount("\n");
    const size_t memoryBefore = PrivateBytes(service.Process());
    const size_t memoryAfterOne = flood(1);
    const size_t memoryAfterTwo = flood(2);

    const std::string refused = "Refused a pushed task notice from Mallory: it names Boss as its sender.";
    const std::string dropped = "Dropped the pushed task notice of Mallory: ";
    // Those that found room in the queue wait for their packages.
    const size_t waiting = LogCount("Waiting for deployed task temporary file to finish downloading...");
    // Every notice is accounted for once the throttle's period is over.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto r = FloodLines(Log(), refused), d = FloodLines(Log(), dropped);
            return r.first + r.second == 2 * Sent && d.first + d.second + waiting == 2 * Sent;
        },
        30000))
        << FloodLines(Log(), refused).first << "+" << FloodLines(Log(), refused).second << " refused, "
        << FloodLines(Log(), dropped).first << "+" << FloodLines(Log(), dropped).second << " dropped, " << waiting
        << " waiting";
    const size_t lines = LogCount("\n") - linesBefore;
    EXPECT_LT(lines, 600u);
    ASSERT_NE(memoryBefore, 0u);
    // A queue without a bound grew by about 6 MB for each thousand notices (36 MB a flood); the
    // second flood may still leave the heap somewhat larger, by as much as the messages it had
    // waiting at once while the machine was slower (1.5-12.8 MB seen under a load of 30-47),
    // never by its notices' worth.
    EXPECT_LT(memoryAfterTwo, memoryAfterOne + 20 * 1024 * 1024);
    std::cout << "[ FIGURE   ] two floods of " << 2 * Sent << " notices each: " << lines << " log lines ("
              << FloodLines(Log(), refused).first + FloodLines(Log(), dropped).first << " of refusals and drops, "
              << waiting << " notices waited); private bytes " << memoryBefore / 1024 << " KB before, "
              << memoryAfterOne / 1024 << " KB after the first, " << memoryAfterTwo / 1024 << " KB after the second\n";

    const auto took = PushTakenAfter(60);
    EXPECT_TRUE(took) << "the push was not taken within a minute";
    EXPECT_LT(took.value_or(60000), 10000u);
}

// The receive file of a package that a notice claimed is deleted once the push is handled, and its
// record (kept for removing what an abrupt end leaves) goes with it.
TEST_F(PushTaskE2E, AClaimedPackageLeavesNoRecordOfItsReceiveBehind) {
    Start(true);
    ASSERT_TRUE(Deploy({8, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy));
    ASSERT_TRUE(WaitUntil([&] { return Log().find("status 130 reported.") != std::string::npos; }, 60000));
    const std::string log = Log();
    const std::string deleting = "Deleting temporary file: ";
    const size_t at = log.find(deleting);
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + deleting.size();
    const std::string path = log.substr(from, log.find_first_of("\r\n", from) - from);
    EXPECT_FALSE(FileExists(path));
    TRegistry receives;
    EXPECT_FALSE(receives.OpenKey(regpath::Receives, false) && receives.ValueExists(path)) << path;
}

TEST_F(PushTaskE2E, ADeploymentThatStopsEarlyStillRemovesItsPackage) {
    Start(true);
    // The task is not in the service's list: nothing is sent, and the last task's package goes.
    ASSERT_TRUE(Deploy({7, 0, "NoSuchTask", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy | doLastTask));
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(Path("package.zvt")); }, 10000));
    // One that serves no target removes it too.
    ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""});
    ASSERT_TRUE(Deploy({8, 0, "Backup", {}, {}}, doLastTask));
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(Path("package.zvt")); }, 10000));
    EXPECT_EQ(Log().find("Pushed task"), std::string::npos);
}

TEST_F(PushTaskE2E, ANoticeWithoutAFingerprintTakesOnlyAPackageOfTheTaskItCarries) {
    Start(true);
    const std::string evil = ExportPackage("evil.zvt", "Evil", {"MAKEDIR: \"" + Path("evil-made") + "\""});
    const std::string real = ExportPackage("real.zvt", "Pushed", {"REM: \"pushed\""});
    // The notice of an older pusher: the nine options, then the task text, no package named. The
    // task is the packaged one as the receiver reads it (a task made apart from it has a start time
    // of its own, which a busy machine can put in another second).
    const PackageParse parsed = ParsePackageText(real);
    ZVTask announced;
    ASSERT_TRUE(announced.FromText(parsed.Package.TaskText, parsed.Version, false).ok());
    announced.Password = DecodePassword(announced.Password);
    std::string notice = "PUSHTASK\\nREPLYWINDOW=0\\nRESPONSEITEM=-1\\nRUNIMMEDIATELY=1\\nKEEPCOPY=1\\nOVERWRITE=0\\n"
                         "ASKPERMISSION=0\\nFROM=OldBoss\\nTEMPFILE=C:\\\\p.zvt\\nNOTIFYDEPLOYPARAMS=1";
    for (const std::string& line : SplitLines(announced.ToText()))
        notice += "\\n" + line;

    // A package of another task arrives from the pusher's address first: the notice does not take it.
    ASSERT_TRUE(SendToTransferPort(evil));
    Pump(1000);
    const std::string first = RunOlderPusher({"wait-login:60000", "send:10000:Receiver:" + notice, "pump:3000", "logout"},
                                             folder);
    ASSERT_NE(first.find("SEND t="), std::string::npos) << first;
    EXPECT_TRUE(WaitUntil([&] { return Log().find("from OldBoss: status 102") != std::string::npos; }, 15000));
    EXPECT_NE(Log().find("the task Evil is not the task OldBoss announced."), std::string::npos);

    // The package of that very task is taken.
    ASSERT_TRUE(SendToTransferPort(real));
    Pump(1000);
    RunOlderPusher({"wait-login:60000", "send:10000:Receiver:" + notice, "pump:3000", "logout"}, folder);
    EXPECT_TRUE(WaitUntil([&] { return Log().find("Pushed task Pushed from OldBoss: status 130") != std::string::npos; },
                          15000))
        << Log();
    EXPECT_FALSE(DirectoryExists(Path("evil-made")));
    ZVTaskList list(Path("TASKS.ZVD"));
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_LT(list.IndexOfTask("Evil"), 0);
    EXPECT_GE(list.IndexOfTask("Pushed"), 0);
}

TEST_F(PushTaskE2E, EveryAliasOfTheProgramFolderTheTaskListAndItsFilesIsRefusedLikeThePlaceItself) {
    // The programs in a folder of the C: drive, the task list in another one, each with a letter
    // outside a to z in its name: Wine's Z: drive shows both once more, links lead to them, and the
    // file system folds that letter's case.
    const std::string root = "C:\\zvpush";
    const std::string program = root + "\\Programm " + UpperUe + "bersicht";
    const std::string data = root + "\\Daten " + UpperUe + "bersicht";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(data.c_str(), nullptr);
    for (const char* stale : {"\\version.dll", "\\constants.ini"})
        (void)DeleteFileIfExists(program + stale);
    (void)DeleteFileIfExists(data + "\\~TASKS.ZVD");
    Start(true, {}, program, data + "\\TASKS.ZVD");
    const std::string programFile = ReadFileBytes(program + "\\Zentrova.exe").value_or("");
    const std::string taskList = ReadFileBytes(tasks).value_or("");
    ASSERT_FALSE(programFile.empty());
    ASSERT_FALSE(taskList.empty());
    const bool backupThere = FileExists(data + "\\~TASKS.ZVD");
    const std::string backup = ReadFileBytes(data + "\\~TASKS.ZVD").value_or("");

    const std::string programZ = ThroughZDrive(program), dataZ = ThroughZDrive(data);
    ASSERT_FALSE(programZ.empty()) << "Wine's Z: drive";
    const std::string programLink = root + "\\ProgLink", dataLink = root + "\\DataLink";
    links = {programLink, dataLink};
    ASSERT_EQ(MakeFolderLink(programLink, program), "");
    ASSERT_EQ(MakeFolderLink(dataLink, data), "");
    const std::string programCase = root + "\\PROGRAMM " + LowerUe + "BERSICHT",
                      dataCase = root + "\\daten " + LowerUe + "bersicht";
    std::vector<std::string> targets;
    for (const std::string& alias : {programZ, programLink, programCase})
        for (const char* name : {"\\Zentrova.exe", "\\version.dll", "\\constants.ini"})
            targets.push_back(alias + name);
    for (const std::string& alias : {dataZ, dataLink, dataCase})
        for (const char* name : {"\\TASKS.ZVD", "\\~TASKS.ZVD"})
            targets.push_back(alias + name);

    int id = 20;
    size_t refused = 0;
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""}, {{"evil.bin", "evil", target}});
        ASSERT_TRUE(Deploy({id++, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy | doRunImmediately));
        ++refused;
        ASSERT_TRUE(WaitUntil(
            [&] { return LogCount("Pushed task Pushed from Receiver: status 102 reported.") >= refused; }, 30000));
        EXPECT_EQ(LogCount("Refused pushed file "), refused);
    }
    EXPECT_EQ(ReadFileBytes(program + "\\Zentrova.exe"), programFile);
    EXPECT_FALSE(FileExists(program + "\\version.dll"));
    EXPECT_FALSE(FileExists(program + "\\constants.ini"));
    EXPECT_EQ(ReadFileBytes(tasks), taskList);
    EXPECT_EQ(FileExists(data + "\\~TASKS.ZVD"), backupThere);
    if (backupThere) {
        EXPECT_EQ(ReadFileBytes(data + "\\~TASKS.ZVD"), backup);
    }
    EXPECT_EQ(Log().find("Launching deployed task..."), std::string::npos);
}

TEST_F(PushTaskE2E, AnOlderPushersPackageWritesItsFilesOnlyAfterAnExplicitYesEvenWhenPushesAreAcceptedUnasked) {
    Start(true);
    const std::string out = OutFolder();
    // An outsider sends, from the pusher's address, a package of the very task the older pusher's
    // notice carries, with bytes of its own for the attached file: nothing ties them to the notice.
    const std::string package =
        ExportPackage("foreign.zvt", "Pushed", {"REM: \"pushed\""}, {{"a.txt", "FOREIGN BYTES", out + "\\a.txt"}});
    // The notice carries the task as the pusher holds it: read from the package, password decoded.
    const PackageParse parsed = ParsePackageText(package);
    ASSERT_EQ(parsed.Code, icImported);
    ZVTask announced;
    ASSERT_TRUE(announced.FromText(parsed.Package.TaskText, parsed.Version, false).ok());
    announced.Password = DecodePassword(announced.Password);
    const std::string notice =
        KvHostText(entmsg::BuildPushTask(deploy::PushFor(announced.ToText(), doKeepCopy, "OldBoss", "C:\\p.zvt", 1)));
    const auto pushOnce = [&](bool accept) {
        EXPECT_TRUE(SendToTransferPort(package));
        Pump(1000);
        std::thread pusher([&] {
            RunOlderPusher({"wait-login:60000", "send:10000:Receiver:" + notice, "pump:3000", "logout"}, folder);
        });
        HWND question = nullptr;
        const bool asked =
            WaitUntil([&] { return (question = FindWindowA(nullptr, push::AskCaption)) != nullptr; }, 30000);
        pusher.join();
        if (!asked)
            return std::string();
        HWND details = nullptr, message = nullptr, cancel = nullptr;
        WaitUntil(
            [&] {
                details = FindWindowExA(question, nullptr, "Edit", nullptr);
                message = FindWindowExA(question, nullptr, "Static", nullptr);
                cancel = FindWindowExA(question, nullptr, "Button", "&Cancel");
                return details && message && cancel;
            },
            15000);
        char detailsText[4096] = "", messageText[4096] = "";
        if (details)
            SendMessageA(details, WM_GETTEXT, sizeof detailsText, reinterpret_cast<LPARAM>(detailsText));
        if (message)
            SendMessageA(message, WM_GETTEXT, sizeof messageText, reinterpret_cast<LPARAM>(messageText));
        // The warning is the first thing read, the question keeps its own text, Enter says Cancel.
        EXPECT_EQ(std::string(messageText).rfind(push::UntiedPackageText, 0), 0u) << messageText;
        EXPECT_NE(std::string(messageText).find(push::AskText), std::string::npos) << messageText;
        EXPECT_TRUE(cancel && (GetWindowLongA(cancel, GWL_STYLE) & BS_DEFPUSHBUTTON));
        EXPECT_NE(std::string(detailsText).find(out + "\\a.txt"), std::string::npos) << detailsText;
        if (!accept) {
            CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
            const Status shot =
                zv::uidriver::SaveScreenshot(question, std::string(ZV_SCREENSHOT_DIR) + "\\push-untied-question.png");
            EXPECT_TRUE(shot.ok()) << shot.message();
        }
        // Nothing is at its target while the user is asked.
        EXPECT_FALSE(FileExists(out + "\\a.txt"));
        EXPECT_EQ(AnswerPushQuestion(question, accept, "Not mine"), "");
        return std::string(messageText);
    };

    EXPECT_NE(pushOnce(false), "");
    EXPECT_TRUE(WaitUntil([&] { return Log().find("from OldBoss: status 121") != std::string::npos; }, 15000));
    EXPECT_NE(Log().find("Pushed task Pushed from OldBoss: status 120 reported."), std::string::npos);
    EXPECT_FALSE(FileExists(out + "\\a.txt"));
    EXPECT_FALSE(DirectoryExists(out));

    // The user's plain yes is the one way such files are written.
    EXPECT_NE(pushOnce(true), "");
    EXPECT_TRUE(WaitUntil([&] { return Log().find("from OldBoss: status 130") != std::string::npos; }, 15000));
    EXPECT_EQ(ReadFileBytes(out + "\\a.txt"), "FOREIGN BYTES");
}

// Boss's notice (for kvhost) of a push of the task "Pushed" (one REM step) that names its package by
// those bytes.
static std::string BossNoticeOfPushed(const std::string& package) {
    ZVTask task;
    task.Name = "Pushed";
    task.Steps = {"REM: \"pushed\""};
    task.StepCount = 1;
    ZVPushRecord record = deploy::PushFor(task.ToText(), doKeepCopy, "Boss", "C:\\p.zvt", 1);
    record.PackageSha256 = ent::Sha256Hex(package);
    return KvHostText(entmsg::BuildPushTask(record));
}

TEST_F(PushTaskE2E, APackageFromThePushersAddressSurvivesFourOthersBeforeItsNoticeAndTheDropIsLogged) {
    Start(true);
    const std::string real = ExportPackage("real.zvt", "Pushed", {"REM: \"pushed\""});
    ASSERT_TRUE(SendToTransferPort(real));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(SendToTransferPort(ExportPackage("other.zvt", "Other" + std::to_string(i), {"REM: \"other\""})));
    Pump(1000);
    const std::string out = RunKvHostClient(
        "Boss",
        {"wait-login:60000", "send:10000:Receiver:" + BossNoticeOfPushed(real), "pump:3000", "logout"},
        folder);
    ASSERT_NE(out.find("SEND t="), std::string::npos) << out;
    EXPECT_TRUE(
        WaitUntil([&] { return Log().find("Pushed task Pushed from Boss: status 130") != std::string::npos; }, 15000))
        << Log();
    EXPECT_EQ(LogCount("Dropped a package from 127.0.0.1"), 1u);
    EXPECT_NE(Log().find("before any notice claimed it: 4 packages from that address already wait for their notices."),
              std::string::npos);
    ZVTaskList list(tasks);
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_GE(list.IndexOfTask("Pushed"), 0);
}

// A package read before its notice, from an address at which the server does not list the pusher
// (a machine with two addresses): the notice names those very bytes, so they are its package.
TEST_F(PushTaskE2E, APackageReadBeforeItsNoticeFromAnotherAddressIsTiedToItByItsBytes) {
    Start(true);
    const std::string real = ExportPackage("real.zvt", "Pushed", {"REM: \"pushed\""});
    ASSERT_TRUE(SendToTransferPort(real, "127.0.0.77"));
    ASSERT_TRUE(SendToTransferPort(ExportPackage("other.zvt", "Other", {"REM: \"other\""}), "127.0.0.77"));
    const std::string out = RunKvHostClient(
        "Boss",
        {"wait-login:60000", "send:10000:Receiver:" + BossNoticeOfPushed(real), "expect:10000:2:60000", "logout"},
        folder);
    EXPECT_NE(out.find("TASKNAME=Pushed|STATUS=130|"), std::string::npos) << out;
    EXPECT_TRUE(
        WaitUntil([&] { return Log().find("Pushed task Pushed from Boss: status 130") != std::string::npos; }, 15000))
        << Log();
    ZVTaskList list(tasks);
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_GE(list.IndexOfTask("Pushed"), 0);
    EXPECT_LT(list.IndexOfTask("Other"), 0);
}

// The pusher's package comes after four others from its address, which wait for notices that never
// come: it is the one dropped. Its notice, which comes after, still ends in a status to the pusher
// that says why, and the drop of that very package is in the log by itself.
TEST_F(PushTaskE2E, ANoticeWhosePackageWasDroppedBeforeItCameGetsARefusalThatSaysWhy) {
    Start(true);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(SendToTransferPort(ExportPackage("other.zvt", "Other" + std::to_string(i), {"REM: \"other\""})));
    const std::string real = ExportPackage("real.zvt", "Pushed", {"REM: \"pushed\""});
    ASSERT_TRUE(SendToTransferPort(real));
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Dropped a package from 127.0.0.1") == 1; }, 15000)) << Log();
    const std::string out = RunKvHostClient(
        "Boss",
        {"wait-login:60000", "send:10000:Receiver:" + BossNoticeOfPushed(real), "expect:10000:1:60000", "logout"},
        folder);
    const std::string why = "4 packages from that address already wait for their notices";
    EXPECT_NE(out.find("TASKNAME=Pushed|STATUS=101|TAG=Receiver could not take your pushed task 'Pushed': its "
                       "package was dropped before your notice came (" + why + ")."),
              std::string::npos)
        << out;
    EXPECT_NE(Log().find("The package of the pushed task notice of Boss at 127.0.0.1 was dropped before the notice "
                         "could claim it: " + why + "."),
              std::string::npos)
        << Log();
    ZVTaskList list(tasks);
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_LT(list.IndexOfTask("Pushed"), 0);
}

// A pushed task with 10,000 files is refused before any of them is staged, with the limit in its
// status, and a small push sent right after it is kept within a minute.
TEST_F(PushTaskE2E, APackageOfTenThousandFilesIsRefusedByItsLimitAndASmallPushAfterItIsKeptWithinAMinute) {
    Start(true);
    const std::string out = OutFolder();
    ZVTask large;
    large.Name = "Large";
    large.Steps = {"REM: \"large\""};
    large.StepCount = 1;
    TaskPackage package;
    constexpr int Files = 10000;
    for (int i = 0; i < Files; ++i) {
        ZVDeployable* d = large.AddDeployable();
        d->Name = "f" + std::to_string(i) + ".txt";
        d->LocalPath = "C:\\src\\" + d->Name;
        d->RemotePath = out;
        package.Attachments.push_back({d->LocalPath, "file " + std::to_string(i)});
    }
    package.TaskText = large.ToText();
    package.Header = ZVTaskList().BuildHeaderLine(package.TaskText, fmPackage);
    const std::string bytes = BuildPackageBytes(package);
    ASSERT_TRUE(PackageIsWhole(bytes));
    ASSERT_TRUE(SendToTransferPort(bytes));
    // The notice names the package by its fingerprint; the task text it carries (which a notice
    // keeps within a message's size) is not read for a package so named.
    ZVTask announced;
    announced.Name = large.Name;
    announced.Steps = large.Steps;
    announced.StepCount = 1;
    ZVPushRecord record = deploy::PushFor(announced.ToText(), doKeepCopy, "Boss", "C:\\p.zvt", 1);
    record.PackageSha256 = ent::Sha256Hex(bytes);
    std::string pusher;
    std::thread boss([&] {
        pusher = RunKvHostClient("Boss",
                                 {"wait-login:60000", "send:10000:Receiver:" + KvHostText(entmsg::BuildPushTask(record)),
                                  "expect:10000:1:60000", "logout"},
                                 folder);
    });
    // The small push follows the large one's notice.
    EXPECT_TRUE(WaitUntil([&] { return LogCount("Waiting for deployed task temporary file") >= 1; }, 30000));
    const ULONGLONG begun = GetTickCount64();
    const bool smallKept =
        Deploy({7, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy) &&
        WaitUntil([&] { return Log().find("Pushed task Pushed from Receiver: status 130") != std::string::npos; },
                  60000);
    const ULONGLONG smallTook = GetTickCount64() - begun;
    boss.join();
    EXPECT_NE(pusher.find("STATUS=102|TAG=Receiver has refused your pushed task 'Large' because it carries 10000 "
                          "files, more than the 256 a pushed task may carry."),
              std::string::npos)
        << pusher;
    EXPECT_TRUE(smallKept) << Log();
    EXPECT_LT(smallTook, 60000u);
    EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES) << "a file of the refused task was written";
    std::cout << "[ FIGURE   ] a small push after a package of " << Files << " files was kept after " << smallTook
              << " ms\n";
}

// A logged-on client pushes packages of as many files as a push may carry, one after the other:
// the files are written while the main thread goes on answering, each push is kept with all its
// files, and the statuses come in the order of the notices.
TEST_F(PushTaskE2E, PackagesOfTheMostFilesAPushMayCarryAreWrittenWhileTheMainThreadAnswers) {
    Start(true);
    const std::string out = OutFolder();
    constexpr int Packages = 2;
    constexpr int Files = 256;
    const std::string filler(2000, 'x');
    const auto written = [&](int p, int i) {
        return out + "\\p" + std::to_string(p) + "\\f" + std::to_string(i) + ".txt";
    };
    // What an earlier run of the test wrote goes first.
    for (int p = 0; p < Packages; ++p) {
        for (int i = 0; i < Files; ++i)
            (void)DeleteFileIfExists(written(p, i));
        RemoveDirectoryA((out + "\\p" + std::to_string(p)).c_str());
        (void)DeleteFileIfExists(out + "\\p" + std::to_string(p));
    }
    std::vector<std::string> commands{"wait-login:60000"};
    for (int p = 0; p < Packages; ++p) {
        ZVTask many;
        many.Name = "Many" + std::to_string(p);
        many.Steps = {"REM: \"many\""};
        many.StepCount = 1;
        TaskPackage package;
        for (int i = 0; i < Files; ++i) {
            ZVDeployable* d = many.AddDeployable();
            d->Name = "f" + std::to_string(i) + ".txt";
            d->LocalPath = "C:\\src\\" + d->Name;
            d->RemotePath = written(p, i);
            package.Attachments.push_back({d->LocalPath, "file " + std::to_string(i) + filler});
        }
        package.TaskText = many.ToText();
        package.Header = ZVTaskList().BuildHeaderLine(package.TaskText, fmPackage);
        const std::string bytes = BuildPackageBytes(package);
        ASSERT_TRUE(SendToTransferPort(bytes));
        ZVTask announced;
        announced.Name = many.Name;
        announced.Steps = many.Steps;
        announced.StepCount = 1;
        ZVPushRecord record = deploy::PushFor(announced.ToText(), doKeepCopy, "Boss", "C:\\p.zvt", 1);
        record.PackageSha256 = ent::Sha256Hex(bytes);
        commands.push_back("send:10000:Receiver:" + KvHostText(entmsg::BuildPushTask(record)));
    }
    commands.push_back("expect:10000:" + std::to_string(Packages) + ":240000");
    commands.push_back("logout");
    const MainThreadPinger pinger;
    const ULONGLONG begun = GetTickCount64();
    std::string pusher;
    std::thread boss([&] { pusher = RunKvHostClient("Boss", commands, folder); });
    const auto kept = [&](int p) {
        return Log().find("Pushed task Many" + std::to_string(p) + " from Boss: status 130 reported.") !=
               std::string::npos;
    };
    const bool allKept = WaitUntil([&] { return kept(Packages - 1); }, 240000);
    const ULONGLONG took = GetTickCount64() - begun;
    boss.join();
    const std::string log = Log();
    ASSERT_TRUE(allKept) << log.substr(log.size() - std::min<size_t>(log.size(), 4000));
    size_t last = 0;
    for (int p = 0; p < Packages; ++p) {
        const size_t at = log.find("Pushed task Many" + std::to_string(p) + " from Boss: status 130 reported.");
        ASSERT_NE(at, std::string::npos) << p;
        EXPECT_GT(at, last) << "the statuses came out of the order of the notices";
        last = at;
        for (const int i : {0, Files / 2, Files - 1})
            EXPECT_TRUE(ReadFileBytes(written(p, i)) == "file " + std::to_string(i) + filler) << written(p, i);
    }
    EXPECT_LT(pinger.Longest(), 1000u) << pinger.Figure();
    std::cout << "[ FIGURE   ] " << Packages << " pushes of " << Files << " files each kept after " << took << " ms; "
              << pinger.Figure() << "\n";
}

TEST_F(PushTaskE2E, ThirtyNoticesWhosePackagesNeverComeHoldNothingUpAndAPushMeanwhileIsHandled) {
    constexpr DWORD WaitSeconds = 20;
    {
        // The watchdog pings the service's own connection every 8 s; an unanswered ping logs on anew.
        TRegistry client;
        ASSERT_TRUE(client.OpenKey(regpath::Client, true));
        ASSERT_TRUE(client.WriteInteger("Watchdog", 8000));
    }
    Start(true, {{PushedFileWaitSecondsValue, WaitSeconds}});
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // A slow receive from the address of the client that sends the notices stays open throughout:
    // each notice waits for it, up to its own limit.
    std::optional<SlowReceive> slow;
    slow.emplace();
    ASSERT_TRUE(slow->Connected());
    std::atomic<bool> stop{false};
    // The main thread answers throughout: a message sent to its window comes back at once.
    std::atomic<ULONGLONG> slowestAnswer{0};
    std::thread probe([&] {
        while (!stop) {
            const ULONGLONG asked = GetTickCount64();
            DWORD_PTR result = 0;
            SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
            slowestAnswer = std::max<ULONGLONG>(slowestAnswer, GetTickCount64() - asked);
            Sleep(200);
        }
    });
    // Thirty notices naming packages that never come, one every 200 ms.
    std::vector<std::string> commands{"wait-login:60000"};
    for (int i = 0; i < 30; ++i) {
        ZVTask task;
        task.Name = "Never" + std::to_string(i);
        ZVPushRecord record = deploy::PushFor(task.ToText(), doKeepCopy, "Mallory", "C:\\p.zvt", 100 + i);
        record.PackageSha256 = ent::Sha256Hex("never sent " + std::to_string(i));
        commands.push_back("send:10000:Receiver:" + KvHostText(entmsg::BuildPushTask(record)));
        commands.push_back("pump:200");
    }
    commands.push_back("pump:2000");
    commands.push_back("logout");
    ULONGLONG lastNotice = 0;
    std::thread notices([&] {
        RunKvHostClient("Mallory", commands, folder);
        lastNotice = GetTickCount64();
    });
    // While they wait, a real push arrives and is handled.
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Waiting for deployed task temporary file") >= 15; }, 30000));
    ASSERT_TRUE(Deploy({9, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doKeepCopy));
    const bool kept = WaitUntil([&] { return Log().find("status 130 reported.") != std::string::npos; }, 15000);
    const bool stillWaiting = LogCount("Could not find downloaded STFF from Mallory") < 30;
    notices.join();
    // Each notice gives up at its own limit, counted from its own arrival.
    const bool allGaveUp = WaitUntil([&] { return LogCount("Could not find downloaded STFF from Mallory") >= 30; },
                                     (WaitSeconds + 20) * 1000);
    const ULONGLONG lastGaveUp = GetTickCount64();
    stop = true;
    probe.join();
    slow.reset();
    WSACleanup();
    EXPECT_TRUE(kept) << "the push sent while thirty notices waited";
    EXPECT_TRUE(stillWaiting) << "the push was handled before the notices had waited out their limit";
    EXPECT_TRUE(allGaveUp);
    EXPECT_LT(lastGaveUp - lastNotice, (WaitSeconds + 15) * 1000ull);
    EXPECT_LT(slowestAnswer.load(), 5000ull);
    std::cout << "[ FIGURE   ] the main thread's slowest answer while thirty notices waited: " << slowestAnswer
              << " ms; the last notice gave up " << lastGaveUp - lastNotice << " ms after it was sent\n";
    // The log-on stayed: the watchdog found every ping answered and never logged on anew.
    EXPECT_EQ(LogCount("Attempting to connect to"), 1u);
}

// Thirty notices that come at once, whose packages never come: each needs the server's list of
// connections to learn its sender's address, and those that came before a list was asked for share
// it, rather than each asking (a request and an answer more for the main thread with every notice
// of a flood). Each still gets its own refusal.
TEST_F(PushTaskE2E, NoticesThatComeTogetherShareTheServersListOfConnections) {
    Start(true);
    const char* serverRoot = std::getenv("ZV_TEST_SERVER_ROOT");
    ASSERT_NE(serverRoot, nullptr);
    const std::string transcript = std::string(serverRoot) + "\\transcript.jsonl";
    const auto listRequests = [&](size_t from) {
        const std::string text = ReadFileText(transcript);
        size_t count = 0;
        for (size_t at = text.find("\"ev\": \"recv\"", from); at != std::string::npos;
             at = text.find("\"ev\": \"recv\"", at + 1)) {
            const std::string line = text.substr(at, text.find('\n', at) - at);
            if (line.find("\"conn\": \"Receiver\"") != std::string::npos && line.find("\"type\": 8,") != std::string::npos)
                ++count;
        }
        return count;
    };
    const size_t before = ReadFileText(transcript).size();
    constexpr int Notices = 30;
    ZVTask task;
    task.Name = "Never";
    ZVPushRecord record = deploy::PushFor(task.ToText(), doKeepCopy, "Mallory", "C:\\p.zvt", 100);
    record.PackageSha256 = ent::Sha256Hex("never sent");
    const std::string out =
        RunKvHostClient("Mallory",
                        {"wait-login:60000",
                         "send-many:" + std::to_string(Notices) + ":Receiver:" + KvHostText(entmsg::BuildPushTask(record)),
                         "pump:3000", "logout"},
                        folder);
    EXPECT_NE(out.find("sent=" + std::to_string(Notices)), std::string::npos) << out;
    ASSERT_TRUE(WaitUntil(
        [&] { return LogCount("Pushed task Never from Mallory: status 101 reported.") == size_t{Notices}; }, 60000))
        << LogCount("Pushed task Never from Mallory: status 101 reported.") << " refused";
    const size_t asked = listRequests(before);
    EXPECT_GE(asked, 1u);
    EXPECT_LE(asked, size_t{Notices} / 3) << "the server's list was asked for " << asked << " times";
    std::cout << "[ FIGURE   ] " << Notices << " notices at once asked for the server's list " << asked << " times\n";
}

TEST_F(PushTaskE2E, ANoticeOrReportInAnotherClientsNameIsRefusedAndLogged) {
    Start(true);
    // This service pushed to Boss under the target id 30.
    ASSERT_TRUE(Deploy({30, 0, "Backup", {"Boss"}, {"LOCALHOST"}}, doKeepCopy));
    ASSERT_TRUE(WaitUntil([&] { return Got(ZVM_DEPLOYUPDONE, 30, 0); }, 30000));
    ZVTask task;
    task.Name = "Forged";
    task.Steps = {"REM: \"forged\""};
    task.StepCount = 1;
    const std::string notice =
        KvHostText(entmsg::BuildPushTask(deploy::PushFor(task.ToText(), doRunImmediately, "Boss", "C:\\p.zvt", 1)));
    const std::string out = RunKvHostClient(
        "Mallory",
        {"wait-login:60000", "send:10000:Receiver:" + notice,
         "send:10000:Receiver:PUSHTASKSTATUS\\nFROM=Boss\\nDEPLOYPARAMS=30\\nICON=0\\nSTATE=4\\nTEXT=Forged in Boss's "
         "name",
         "send:10000:Receiver:PUSHTASKSTATUS\\nDEPLOYPARAMS=30\\nICON=0\\nSTATE=4\\nTEXT=Forged without a name",
         "pump:3000", "logout"},
        folder);
    ASSERT_NE(out.find("SEND t="), std::string::npos) << out;
    EXPECT_TRUE(WaitUntil([&] { return LogCount("Mallory") >= 3; }, 15000)) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("Refused a pushed task notice from Mallory: it names Boss as its sender."), std::string::npos);
    EXPECT_NE(log.find("Dropped a push report from Mallory: it names Boss as its sender."), std::string::npos);
    EXPECT_NE(log.find("Dropped a push report from Mallory: the push under the target id 30 went to Boss, not to "
                       "Mallory."),
              std::string::npos);
    EXPECT_EQ(log.find("Waiting for deployed task temporary file"), std::string::npos);
    EXPECT_EQ(FindWindowA(nullptr, push::AskCaption), nullptr);

    // The push's target reports without naming itself: that report is taken.
    RunKvHostClient("Boss",
                    {"wait-login:60000",
                     "send:10000:Receiver:PUSHTASKSTATUS\\nDEPLOYPARAMS=30\\nICON=0\\nSTATE=1\\nTEXT=Genuine",
                     "pump:3000", "logout"},
                    folder);
    EXPECT_TRUE(WaitUntil([&] { return DeployStatusText(30, "Genuine"); }, 15000));
    EXPECT_FALSE(DeployStatusText(30, "Forged in Boss's name"));
    EXPECT_FALSE(DeployStatusText(30, "Forged without a name"));
    EXPECT_EQ(log.find("Launching deployed task..."), std::string::npos);
}

namespace {

// Writing pushed files where their check looked, keeping them and running them: a group of its
// own, its pushes many.
class PushWriteE2E : public PushTaskE2E {
protected:
    // The names in a folder, and the bytes of each file (none for a sub-folder), but for those
    // left out.
    static std::map<std::string, std::optional<std::string>> FolderContents(const std::string& path,
                                                                            const std::set<std::string>& leftOut = {}) {
        std::map<std::string, std::optional<std::string>> contents;
        WIN32_FIND_DATAA found;
        const UniqueFindHandle find(FindFirstFileA((path + "\\*").c_str(), &found));
        if (!find)
            return contents;
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == ".." || leftOut.count(name))
                continue;
            contents[name] = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? std::nullopt
                                                                                : ReadFileBytes(path + "\\" + name);
        } while (FindNextFileA(find.get(), &found));
        return contents;
    }

    // Deploys the package to this service itself with the given options and waits for the push's
    // final status: its line in the log.
    std::string PushAndWait(int id, uint16_t options) {
        const size_t before = LogCount(FinalStatus);
        if (!Deploy({id, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, options))
            return "the deployment did not start";
        if (!WaitUntil([&] { return LogCount(FinalStatus) > before; }, 60000))
            return "no final status";
        const std::string log = Log();
        size_t at = std::string::npos;
        for (size_t i = 0, from = 0; i <= before; ++i, from = at + 1)
            at = log.find(FinalStatus, from);
        return log.substr(at + std::strlen(FinalStatus), log.find('\n', at) - at - std::strlen(FinalStatus));
    }

    static constexpr const char* FinalStatus = "Pushed task Pushed from Receiver: status ";
};

} // namespace

// Two folders the pushes write into are each swapped for a link to a protected folder (the program
// folder, the task list's folder) and back, each kept from 10 microseconds to 20 milliseconds,
// throughout 100 pushes of one file each.
TEST_F(PushWriteE2E, AFolderSwappedForALinkInATightLoopNeverLetsAPushWriteOrReplaceAProtectedFile) {
    const std::string root = std::string(ZV_TEST_WORK_DIR) + "\\swap";
    const std::string program = root + "\\program", data = root + "\\data", user = root + "\\user";
    const std::string plugins = user + "\\plugins", lists = user + "\\lists";
    for (const std::string& f : {root, program, data, user, plugins, lists})
        CreateDirectoryA(f.c_str(), nullptr);
    for (const std::string& stale : {program + "\\version.dll", program + "\\constants.ini", data + "\\~TASKS.ZVD"})
        (void)DeleteFileIfExists(stale);
    ASSERT_NO_FATAL_FAILURE(Start(true, {}, program, data + "\\TASKS.ZVD"));
    ASSERT_TRUE(WriteFileReplacing(program + "\\constants.ini", "[Constants]\r\n"));
    // What the test and the service write there themselves: the package, its files, the log.
    const std::set<std::string> own{"package.zvt", "v.dll", "c.ini", "t.zvd", "b.zvd", "Zentrova.log"};
    const auto programBefore = FolderContents(program, own);
    const auto dataBefore = FolderContents(data);
    ASSERT_TRUE(programBefore.count("Zentrova.exe"));
    ASSERT_TRUE(dataBefore.count("TASKS.ZVD"));

    FolderSwapper pluginsSwap, listsSwap;
    ASSERT_EQ(pluginsSwap.Start(plugins, program), "");
    ASSERT_EQ(listsSwap.Start(lists, data), "");
    std::map<std::string, int> outcomes;
    const Attached pushedFiles[] = {{"v.dll", "PUSHED DLL", plugins + "\\version.dll"},
                                    {"t.zvd", "PUSHED LIST", lists + "\\TASKS.ZVD"},
                                    {"c.ini", "PUSHED INI", plugins + "\\constants.ini"},
                                    {"b.zvd", "PUSHED BACKUP", lists + "\\~TASKS.ZVD"}};
    // At least 100 pushes, and more until each folder was swapped 1,000 times: on a busy machine the
    // swaps come slower, and the pushes go on until the race was run as often.
    int pushes = 0;
    const ULONGLONG giveUpAt = GetTickCount64() + 180000;
    for (int i = 0; i < 100 || ((pluginsSwap.SwapsSoFar() <= 1000 || listsSwap.SwapsSoFar() <= 1000) &&
                                GetTickCount64() < giveUpAt);
         ++i) {
        ++pushes;
        ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""}, {pushedFiles[i % 4]});
        const std::string status = PushAndWait(100 + i, doLastTask);
        if (status.rfind("no", 0) == 0) {
            ADD_FAILURE() << "push " << i << ": " << status;
            break;
        }
        ++outcomes[status.substr(0, status.find(' '))];
    }
    const long programSwaps = pluginsSwap.Stop(), dataSwaps = listsSwap.Stop();

    EXPECT_EQ(FolderContents(program, own), programBefore) << "the program folder";
    EXPECT_EQ(FolderContents(data), dataBefore) << "the task list's folder";
    std::cout << "[ FIGURE   ] " << pushes << " pushes while the folders were swapped " << programSwaps << " and " << dataSwaps
              << " times:";
    for (const auto& [status, count] : outcomes)
        std::cout << " status " << status << " x" << count;
    std::cout << "\n";
    EXPECT_GT(programSwaps, 1000);
    EXPECT_GT(dataSwaps, 1000);
}

// Under Wine a link to a file is listed as that file, with its identity. Links in a folder of the
// user's to every file of the program folder and to the task list and its backup: a push to each is
// refused and changes nothing; so is a push to any name the program makes for itself beside the
// list (the backup's link name among them), in any case.
TEST_F(PushWriteE2E, APushThroughAFileLinkToAProgramFileOrTheTaskListOrToAnOwnNameIsRefused) {
    const std::string root = std::string(ZV_TEST_WORK_DIR) + "\\filelinks";
    const std::string program = root + "\\program", data = root + "\\data", user = root + "\\user";
    for (const std::string& f : {root, program, data, user})
        CreateDirectoryA(f.c_str(), nullptr);
    const std::vector<std::string> ownNames = {"~TASKS.ZVD.~zv12345678.zvlink", "~tasks.zvd.~ZV12345678.ZVLINK",
                                               "TASKS.ZVD.~zvabcdef01.zvlink", "~zv12345678.zvtmp",
                                               "~ZV12345678.ZVLINK"};
    for (const std::string& name : ownNames)
        (void)DeleteFileIfExists(data + "\\" + name);
    ASSERT_NO_FATAL_FAILURE(Start(true, {}, program, data + "\\TASKS.ZVD"));
    ASSERT_TRUE(WriteFileReplacing(program + "\\constants.ini", "[Constants]\r\n"));
    // What the test and the service write there themselves: the package, its file, the log.
    const std::set<std::string> own{"package.zvt", "p.bin", "Zentrova.log"};
    std::vector<std::pair<std::string, std::string>> fileLinks;
    for (const auto& [name, bytes] : FolderContents(program, own))
        if (bytes)
            fileLinks.emplace_back(user + "\\to-" + name, program + "\\" + name);
    ASSERT_GE(fileLinks.size(), 3u);
    fileLinks.emplace_back(user + "\\t.zvd", data + "\\TASKS.ZVD");
    fileLinks.emplace_back(user + "\\b.zvd", data + "\\~TASKS.ZVD");
    // Removed however the test ends: under Wine a clean-up that deletes them as files removes what
    // they lead to, and leaves them.
    struct Links {
        std::vector<std::string> Made;
        ~Links() { RemoveFileLinks(Made); }
    } madeLinks;
    for (const auto& [link, leadsTo] : fileLinks)
        madeLinks.Made.push_back(link);
    ASSERT_EQ(MakeFileLinks(fileLinks), "");
    const auto programBefore = FolderContents(program, own);
    const auto dataBefore = FolderContents(data);
    ASSERT_TRUE(programBefore.count("Zentrova.exe"));
    ASSERT_TRUE(dataBefore.count("~TASKS.ZVD"));

    std::vector<std::string> targets;
    for (const auto& [link, leadsTo] : fileLinks)
        targets.push_back(link);
    for (const std::string& name : ownNames)
        targets.push_back(data + "\\" + name);
    int id = 300;
    for (const std::string& target : targets) {
        ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""}, {{"p.bin", "PUSHED", target}});
        const std::string status = PushAndWait(id++, doLastTask);
        EXPECT_EQ(status.substr(0, 3), "102") << target << ": " << status;
    }
    EXPECT_EQ(FolderContents(program, own), programBefore) << "the program folder";
    EXPECT_EQ(FolderContents(data), dataBefore) << "the task list's folder";
    EXPECT_EQ(LogCount("Refused pushed file "), targets.size());
}

TEST_F(PushWriteE2E, TheTaskListsTemporaryNamesAreRefusedAndAKeepThatFailsReportsItsFailure) {
    const std::string data = std::string(ZV_TEST_WORK_DIR) + "\\keep-data";
    CreateDirectoryA(data.c_str(), nullptr);
    // What an earlier run may have left, as files or folders.
    for (const char* name : {"\\TASKS.ZVD.zvtmp", "\\~TASKS.ZVD.zvtmp", "\\~TASKS.ZVD.zvlink", "\\~TASKS.ZVD"}) {
        (void)DeleteFileIfExists(data + name + "\\x.txt");
        if (!DeleteFileA((data + name).c_str()))
            RemoveDirectoryA((data + name).c_str());
    }
    ASSERT_NO_FATAL_FAILURE(Start(true, {}, {}, data + "\\TASKS.ZVD"));
    int id = 200;
    for (const std::string& target : {data + "\\TASKS.ZVD.zvtmp\\x.txt", data + "\\~TASKS.ZVD.zvtmp\\x.txt",
                                      data + "\\tasks.zvd.zvtmp", data + "\\~TASKS.ZVD.zvlink"}) {
        SCOPED_TRACE(target);
        ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""}, {{"x.txt", "pushed", target}});
        EXPECT_EQ(PushAndWait(id++, doKeepCopy | doLastTask).substr(0, 3), "102");
        EXPECT_FALSE(FileExists(target));
        EXPECT_FALSE(DirectoryExists(data + "\\TASKS.ZVD.zvtmp"));
        EXPECT_FALSE(DirectoryExists(data + "\\~TASKS.ZVD.zvtmp"));
    }
    EXPECT_EQ(LogCount("Refused pushed file "), 4u);

    // A keep that cannot be written: a folder has the name of the list's backup, which every save
    // writes first.
    const std::string listBefore = ReadFileBytes(tasks).value_or("");
    const std::string backup = ZVTaskList::BackupFileName(tasks);
    (void)DeleteFileIfExists(backup);
    ASSERT_TRUE(CreateDirectoryA(backup.c_str(), nullptr));
    ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""});
    const std::string status = PushAndWait(id++, doKeepCopy | doLastTask);
    RemoveDirectoryA(backup.c_str());
    EXPECT_EQ(status.substr(0, 3), "102") << status;
    EXPECT_NE(status.find("Receiver could not keep your pushed task 'Pushed' in its task list: "), std::string::npos)
        << status;
    EXPECT_NE(Log().find("Couldn't write deployed task Pushed to local task file: "), std::string::npos);
    EXPECT_EQ(ReadFileBytes(tasks), listBefore);
    ZVTaskList list(tasks);
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_LT(list.IndexOfTask("Pushed"), 0);
}

// The pushed task runs alone and waits for a task of this machine that runs: the end of the service
// stops that one first, and the pushed task's run is ended only after the enterprise link has gone.
TEST_F(PushWriteE2E, TheServiceEndedWhileAPushedTaskRunsEndsWithoutACrash) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_TRUE(WriteTaskFile(tasks, {"Backup", "Holder"}, "PAUSE: 120 seconds"));
    PostMessageA(window, ZVM_UPDATE, 0, 0);
    // Asked again until the reloaded list has the task.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt)
        started = DdeExecute("LAUNCH: Holder") &&
                  WaitUntil([&] { return Log().find("Holder::Task Started") != std::string::npos; }, 3000);
    ASSERT_TRUE(started) << Log();
    ZVTask pushed;
    pushed.Name = "Pushed";
    pushed.Steps = {"REM: \"after the others\"", "PAUSE: 120 seconds"};
    pushed.StepCount = 2;
    pushed.Options = opRunAlone | opWaitForOthers;
    ASSERT_TRUE(ZVTaskList().ExportTask(Path("package.zvt"), pushed));
    ASSERT_TRUE(Deploy({300, 0, "Backup", {"Receiver"}, {"LOCALHOST"}}, doRunImmediately | doLastTask));
    ASSERT_TRUE(WaitUntil([&] { return Log().find("Launching deployed task...") != std::string::npos; }, 60000));
    Pump(1000);
    PostMessageA(window, ZVM_KILLZENTROVA, 0, 0);
    EXPECT_EQ(service.WaitExit(60000), 0u);
    EXPECT_EQ(FindService(), nullptr);
    EXPECT_FALSE(FileExists(Path("zverr.log")));
}

// At start only the staging folders this program made and no service holds go, told by the mark it
// wrote in each, not by their names: an ended service's goes, with a line in the log; one whose mark
// a running service holds stays, and so do the user's folders named like them and a link to a marked
// folder, with everything in them.
TEST_F(PushWriteE2E, AtStartOnlyTheStagingFoldersMarkedAsOursThatNoServiceHoldsGo) {
    char temp[MAX_PATH + 1] = "";
    GetTempPathA(MAX_PATH, temp);
    const std::string base = std::string(temp) + TStagingFolder::Prefix;
    const std::string left = base + "1234.0000000000000001-1-1", live = base + "1234.0000000000000002-1-1";
    const std::string notes = base + "notes", dotted = base + "7.0000000000000000", link = base + "link";
    const std::string linked = std::string(ZV_TEST_WORK_DIR) + "\\linked-staging";
    const std::string mark = std::string("\\") + TStagingFolder::MarkName;
    const std::string markText(TStagingFolder::MarkText);
    RemoveFolderLink(link);
    for (const std::string& folder : {left, live, notes, dotted, linked}) {
        for (const std::string& file : {mark, std::string("\\0.part"), std::string("\\mine.txt")})
            (void)DeleteFileIfExists(folder + file);
        RemoveDirectoryA(folder.c_str());
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    }
    for (const std::string& folder : {left, live, linked})
        ASSERT_TRUE(WriteFileReplacing(folder + "\\0.part", "staged"));
    // Each folder's own mark, as its service would write it; a copy of the fixed first line alone
    // in a folder of the user's makes it no staging folder.
    for (const std::string& folder : {left, linked}) {
        const UniqueHandle handle(CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(handle);
        const std::string own = TStagingFolder::MarkOf(handle.get());
        ASSERT_FALSE(own.empty());
        ASSERT_TRUE(WriteFileReplacing(folder + mark, own));
    }
    ASSERT_TRUE(WriteFileReplacing(dotted + mark, markText));
    ASSERT_TRUE(WriteFileReplacing(dotted + "\\0.part", "the user's part"));
    for (const std::string& folder : {notes, dotted})
        ASSERT_TRUE(WriteFileReplacing(folder + "\\mine.txt", "the user's own"));
    HeldFile held = HeldFile::CreateNew(live + mark);
    ASSERT_TRUE(held && held.Append(markText));
    ASSERT_EQ(MakeFolderLink(link, linked), "");
    links.push_back(link);

    ASSERT_NO_FATAL_FAILURE(Start(true));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Log().find("Removed the staging folder " + left + " that an earlier run left behind.") !=
                   std::string::npos;
        },
        15000))
        << Log();
    EXPECT_FALSE(DirectoryExists(left));
    EXPECT_TRUE(FileExists(live + "\\0.part"));
    for (const std::string& folder : {notes, dotted})
        EXPECT_EQ(ReadFileBytes(folder + "\\mine.txt"), "the user's own") << folder;
    EXPECT_EQ(ReadFileBytes(dotted + "\\0.part"), "the user's part");
    EXPECT_TRUE(FileExists(linked + "\\0.part"));
    EXPECT_TRUE(FileExists(linked + mark));
    EXPECT_TRUE(DirectoryExists(link));
    for (const std::string& folder : {live, notes, dotted, link})
        EXPECT_EQ(Log().find(folder + " that an earlier run left behind"), std::string::npos) << folder;

    held.Remove();
    for (const std::string& folder : {live, notes, dotted, linked}) {
        for (const std::string& file : {mark, std::string("\\0.part"), std::string("\\mine.txt")})
            (void)DeleteFileIfExists(folder + file);
        RemoveDirectoryA(folder.c_str());
    }
}

namespace {

// Pushes over a user's file on a disk with no room left: a small file system of this group's own
// (a tmpfs in a mount namespace of its own, which e2etests/with-small-disk mounts and names in
// ZV_SMALL_DISK). The service, its temporary folder and the package lie on the ordinary disk.
class PushDiskE2E : public PushWriteE2E {};

} // namespace

// A push of a longer file over the user's file fails for want of room, says so to the pusher, and
// leaves the file byte for byte, alone or as the second file of a package (whose report names the
// files written and not written); with room again the same push writes it.
TEST_F(PushDiskE2E, APushOverAUsersFileOnAFullDiskFailsWithItsReasonAndLeavesTheFileAsItWas) {
    const char* small = std::getenv("ZV_SMALL_DISK");
    if (!small || !*small)
        GTEST_SKIP() << "needs a small disk of its own (e2etests/with-small-disk)";
    // The small disk as a drive of its own (Y:), as a user would have it: through the Z: drive its
    // folder is a mount point, which the check under Wine takes for a link (the push is refused).
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !*prefix)
        GTEST_SKIP() << "needs the Wine prefix's drive letters (WINEPREFIX)";
    const std::string disk = "Y:";
    ASSERT_TRUE(RunUnixCommand("Z:\\bin\\ln -sfn \"" + std::string(small) + "\" \"" + prefix + "/dosdevices/y:\""));
    ASSERT_TRUE(WaitUntil([&] { return DirectoryExists(disk + "\\"); }, 60000)) << "no drive Y: for " << small;
    const std::string mine = disk + "\\notes.txt", filler = disk + "\\filler.bin";
    for (const std::string& name : {mine, filler})
        (void)DeleteFileIfExists(name);
    std::string notes, pushed;
    for (int i = 0; i < 6000; ++i)
        notes += "line " + std::to_string(i) + " of the user's own notes, kept nowhere else\r\n";
    for (int i = 0; pushed.size() < 400 * 1024; ++i)
        pushed += "pushed line " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(WriteFileReplacing(mine, notes));
    ASSERT_TRUE(FillDisk(filler));
    ASSERT_FALSE(WriteFileReplacing(disk + "\\probe.txt", "no room")) << "the disk still takes files";
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""}, {{"notes.txt", pushed, mine}});

    const std::string status = PushAndWait(400, doLastTask);
    EXPECT_EQ(status.substr(0, 3), "102") << status;
    EXPECT_NE(status.find("Receiver could not take your pushed task 'Pushed': the file " + mine +
                          " could not be written: "),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("(the file is as it was); no file was written"), std::string::npos) << status;
    EXPECT_TRUE(ReadFileBytes(mine) == notes) << "the user's file changed";

    // A package whose second file fails: the pusher hears which files were written and which not.
    const std::string out = OutFolder();
    ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""},
                  {{"a.txt", "first file", out + "\\a.txt"}, {"notes.txt", pushed, mine},
                   {"b.bin", "third file", out + "\\sub\\b.bin"}});
    const std::string partly = PushAndWait(402, doLastTask);
    EXPECT_EQ(partly.substr(0, 3), "102") << partly;
    EXPECT_NE(partly.find("the file " + mine + " could not be written: "), std::string::npos) << partly;
    EXPECT_NE(partly.find("(the file is as it was); written before it: " + out + "\\a.txt; not written: " + out +
                          "\\sub\\b.bin."),
              std::string::npos)
        << partly;
    EXPECT_TRUE(ReadFileBytes(mine) == notes) << "the user's file changed";
    EXPECT_FALSE(FileExists(out + "\\sub\\b.bin"));

    ASSERT_TRUE(DeleteFileIfExists(filler));
    ExportPackage("package.zvt", "Pushed", {"REM: \"pushed\""}, {{"notes.txt", pushed, mine}});
    EXPECT_EQ(PushAndWait(401, doLastTask).substr(0, 2), "0 ");
    EXPECT_TRUE(ReadFileBytes(mine) == pushed) << "the pushed file was not written";
}

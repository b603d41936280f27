#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "enterprise/taskclient_win32.h"
#include "enterprise/taskserver_win32.h"
#include "taskmodel/logger.h"
#include "taskmodel/taskpackage.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/packagebytes.h"

using namespace zv;
using namespace std::chrono_literals;

namespace {

const std::string WorkDir = ZV_TEST_WORK_DIR;

using zvtest::PackageOfSize;

std::string WriteWorkFile(const std::string& name, const std::string& bytes) {
    const std::string path = WorkDir + "\\" + name;
    EXPECT_TRUE(WriteFileReplacing(path, bytes));
    return path;
}

int CountTempFiles() {
    char folder[MAX_PATH + 1] = "";
    GetTempPathA(MAX_PATH, folder);
    WIN32_FIND_DATAA found;
    const UniqueFindHandle find(FindFirstFileA((std::string(folder) + "zvt*.tmp").c_str(), &found));
    if (!find)
        return 0;
    int count = 1;
    while (FindNextFileA(find.get(), &found))
        ++count;
    return count;
}

// A plain peer on the loopback address, for senders that behave in ways our own sender does not.
UniqueSocket ConnectRaw(uint16_t port) {
    UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    return s;
}

// A plain peer connected from a chosen loopback address (any of 127.0.0.0/8 is this machine's).
UniqueSocket ConnectFrom(uint16_t port, const std::string& from) {
    UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in own{};
    own.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &own.sin_addr);
    EXPECT_EQ(bind(s.get(), reinterpret_cast<const sockaddr*>(&own), sizeof own), 0) << from;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << from;
    return s;
}

void SendRaw(const UniqueSocket& s, const std::string& bytes) {
    EXPECT_EQ(send(s.get(), bytes.data(), static_cast<int>(bytes.size()), 0), static_cast<int>(bytes.size()));
}

// True when the other side of the connection ended (in order or by a reset) within the time;
// whatever it had sent before is read and dropped.
bool PeerEnded(const UniqueSocket& s, DWORD waitMs) {
    const ULONGLONG end = GetTickCount64() + waitMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s.get(), &readable);
        timeval wait{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
        if (select(0, &readable, nullptr, nullptr, &wait) != 1)
            return false;
        char drop[65536];
        if (recv(s.get(), drop, sizeof drop, 0) <= 0)
            return true;
    }
}

uint16_t UnusedPort() {
    UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any);
    int size = sizeof any;
    getsockname(s.get(), reinterpret_cast<sockaddr*>(&any), &size);
    return ntohs(any.sin_port);
}

struct Posted {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};

// A receiver on a port of the system's choice, and a window of this thread that collects what the
// receiver and the senders post (the senders take it for the configuration manager's window).
class Transfer : public ::testing::Test {
protected:
    WinsockScope winsock;
    UniqueWindow window{CreateWindowA("STATIC", "transfer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)};
    std::vector<Posted> posted;
    TZVLogger logger;
    std::string logPath = WorkDir + "\\transfer.log";
    std::unique_ptr<TZVTaskServer> server;

    void SetUp() override {
        (void)DeleteFileIfExists(logPath);
        logger.SetLogFile(logPath);
        logger.SetEnabled(true);
        server = std::make_unique<TZVTaskServer>(0);
        server->NotifyWindow = window.get();
        server->LogFile = &logger;
        server->Limits = TransferLimits{};
    }

    void TearDown() override {
        server.reset();
        // Atoms of completions nobody read.
        for (const Posted& p : posted)
            if (p.Message == ZVM_TRANSFERCOMPLETE || p.Message == ZVM_DEPLOYSTATUSTEXT)
                GlobalDeleteAtom(static_cast<ATOM>(p.WParam));
    }

    void Start() { ASSERT_TRUE(server->SetActive(true)); }

    void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == window.get() && msg.message >= WM_USER)
                posted.push_back({msg.message, msg.wParam, msg.lParam});
            DispatchMessageA(&msg);
        }
    }

    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Pump();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }

    std::vector<Posted> Of(UINT message, LPARAM lParam) const {
        std::vector<Posted> found;
        for (const Posted& p : posted)
            if (p.Message == message && p.LParam == lParam)
                found.push_back(p);
        return found;
    }
    std::vector<Posted> Completions() const {
        std::vector<Posted> found;
        for (const Posted& p : posted)
            if (p.Message == ZVM_TRANSFERCOMPLETE)
                found.push_back(p);
        return found;
    }
    bool CompletionsReach(size_t count) {
        return PumpUntil([&] { return Completions().size() >= count; });
    }

    struct Send {
        UniqueHandle Done{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
        std::unique_ptr<TDeployTaskSender> Sender;
    };
    // To 127.0.0.1 by address, or by the host name given.
    std::unique_ptr<Send> StartSend(const std::string& file, int32_t id, uint16_t port = 0, bool settings = true,
                                    const std::string& host = {}) {
        auto s = std::make_unique<Send>();
        s->Sender = std::make_unique<TDeployTaskSender>(port ? port : server->Port());
        s->Sender->Client->Address = "127.0.0.1";
        s->Sender->Client->Host = host;
        s->Sender->Client->FileName = file;
        s->Sender->Client->DoneEvent = s->Done.get();
        s->Sender->Client->RequestId = id;
        const HWND target = window.get();
        s->Sender->Client->SettingsWindow = [target, settings] { return settings ? target : nullptr; };
        s->Sender->RequestId = id;
        s->Sender->Resume();
        return s;
    }
    bool WaitDone(Send& s, std::chrono::milliseconds timeout = 10s) {
        return PumpUntil([&] { return WaitForSingleObject(s.Done.get(), 0) == WAIT_OBJECT_0; }, timeout);
    }

    static std::string AtomText(WPARAM atom) {
        char text[300] = "";
        GlobalGetAtomNameA(static_cast<ATOM>(atom), text, sizeof text);
        return text;
    }

    std::string Log() { return ReadFileBytes(logPath).value_or(""); }
};

} // namespace

TEST_F(Transfer, AFileArrivesWholeWithProgressPerThousandBytes) {
    struct Case {
        size_t Size;
        std::vector<WPARAM> Progress;
    };
    const Case cases[] = {{800, {800}}, {2500, {1000, 2000, 2500}}};
    Start();
    int32_t id = 0x30001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Size);
        posted.clear();
        const std::string bytes = PackageOfSize(c.Size);
        auto send = StartSend(WriteWorkFile("send.zvt", bytes), id);
        ASSERT_TRUE(WaitDone(*send));
        EXPECT_EQ(send->Sender->Outcome(), SendOutcome::Delivered);
        ASSERT_TRUE(CompletionsReach(1));
        Pump();

        // The sender's side, all with the request id.
        const auto size = Of(ZVM_DEPLOYSIZE, id);
        ASSERT_EQ(size.size(), 1u);
        EXPECT_EQ(size[0].WParam, c.Size);
        std::vector<WPARAM> progress;
        for (const Posted& p : Of(ZVM_DEPLOYPROGRESS, id))
            progress.push_back(p.WParam);
        EXPECT_EQ(progress, c.Progress);
        const auto done = Of(ZVM_DEPLOYUPDONE, id);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].WParam, 0u);
        EXPECT_TRUE(Of(ZVM_DEPLOYSTATUSTEXT, id).empty());

        // The receiver's side: start, then the completion with the file's path as an atom.
        EXPECT_EQ(Of(ZVM_TRANSFERSTART, 0).size(), 1u);
        const auto complete = Completions();
        ASSERT_EQ(complete.size(), 1u);
        EXPECT_EQ(complete[0].LParam, 0);
        const std::string path = AtomText(complete[0].WParam);
        EXPECT_NE(path.find("zvt"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(path), bytes);

        const auto claimed = server->ReceivedFiles().Claim("127.0.0.1");
        ASSERT_TRUE(claimed);
        EXPECT_EQ(claimed->Path, path);
        EXPECT_EQ(claimed->Result, TransferResult::Received);
        (void)DeleteFileIfExists(path);
        ++id;
    }
    EXPECT_NE(Log().find(") - Client connection thread established.\r\n"), std::string::npos);
}

TEST_F(Transfer, TwoSendersAtOnceGiveTwoFilesEachWithItsOwnAtom) {
    // One of them finds the target by its host name.
    Start();
    const std::string first = PackageOfSize(40000), second = PackageOfSize(30000, 1);
    auto a = StartSend(WriteWorkFile("first.zvt", first), 1);
    auto b = StartSend(WriteWorkFile("second.zvt", second), 2, 0, true, "localhost");
    ASSERT_TRUE(WaitDone(*a));
    ASSERT_TRUE(WaitDone(*b));
    ASSERT_TRUE(CompletionsReach(2));

    const auto complete = Completions();
    ASSERT_EQ(complete.size(), 2u);
    EXPECT_NE(complete[0].WParam, complete[1].WParam);
    std::vector<std::string> contents;
    for (const Posted& p : complete) {
        EXPECT_EQ(p.LParam, 0);
        const std::string path = AtomText(p.WParam);
        contents.push_back(ReadFileBytes(path).value_or(""));
        (void)DeleteFileIfExists(path);
    }
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected{first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
}

TEST_F(Transfer, AFileOverTheSizeLimitIsCutOffDeletedAndNotReportedAsReceived) {
    struct Case {
        size_t Size;
        TransferResult Result;
    };
    const Case cases[] = {
        {3000, TransferResult::Received}, {3001, TransferResult::TooLarge}, {16 << 20, TransferResult::TooLarge}};
    server->Limits.MaxBytes = 3000;
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Size);
        posted.clear();
        const int before = CountTempFiles();
        auto send = StartSend(WriteWorkFile("big.zvt", PackageOfSize(c.Size)), 7);
        ASSERT_TRUE(WaitDone(*send));
        ASSERT_TRUE(CompletionsReach(1));
        const auto complete = Completions();
        EXPECT_EQ(complete[0].LParam, static_cast<LPARAM>(c.Result));
        const auto claimed = server->ReceivedFiles().Claim("127.0.0.1");
        ASSERT_TRUE(claimed);
        EXPECT_EQ(claimed->Result, c.Result);
        if (c.Result == TransferResult::Received) {
            EXPECT_EQ(send->Sender->Outcome(), SendOutcome::Delivered);
            (void)DeleteFileIfExists(claimed->Path);
            continue;
        }
        // No atom and no file left behind.
        EXPECT_EQ(complete[0].WParam, 0u);
        EXPECT_TRUE(claimed->Path.empty());
        EXPECT_EQ(CountTempFiles(), before);
        if (c.Size > 100000) {
            // Bytes the receiver never read break the connection: the sender learns that it failed.
            // The package is larger than the connection's buffers hold, so the sender is still
            // writing then: under Wine a sender whose whole package was already buffered sees the
            // receiver's reset as an orderly close.
            EXPECT_EQ(send->Sender->Outcome(), SendOutcome::StreamFailed);
            Pump();
            const auto done = Of(ZVM_DEPLOYUPDONE, 7);
            ASSERT_EQ(done.size(), 1u);
            EXPECT_EQ(done[0].WParam, 1u);
        }
    }
    EXPECT_NE(Log().find("bytes: the file exceeded the size limit."), std::string::npos);
}

TEST_F(Transfer, QuietReceivesGiveWayToAWaitingSenderWhoseBytesHaveCome) {
    server->Limits.MaxReceives = 2;
    server->Limits.MaxPerAddress = 2;
    server->Limits.EvictQuiet = 300ms;
    Start();
    UniqueSocket first = ConnectRaw(server->Port());
    UniqueSocket second = ConnectRaw(server->Port());
    ASSERT_TRUE(PumpUntil([&] { return server->ReceivesRunning() == 2; }));

    // A third connection that sends nothing waits: it is neither received nor closed.
    UniqueSocket idle = ConnectRaw(server->Port());
    EXPECT_FALSE(PeerEnded(idle, 1000));
    EXPECT_EQ(server->ReceivesRunning(), 2);

    // A sender with its bytes takes the place of the quietest receive and arrives whole.
    const std::string package = PackageOfSize(5000);
    auto send = StartSend(WriteWorkFile("waiting.zvt", package), 4);
    ASSERT_TRUE(WaitDone(*send));
    EXPECT_EQ(send->Sender->Outcome(), SendOutcome::Delivered);
    ASSERT_TRUE(PumpUntil([&] {
        const auto c = Completions();
        return std::any_of(c.begin(), c.end(), [](const Posted& p) { return p.LParam == 0; });
    }));
    for (const Posted& p : Completions()) {
        if (p.LParam == 0) {
            EXPECT_EQ(ReadFileBytes(AtomText(p.WParam)), package);
            (void)DeleteFileIfExists(AtomText(p.WParam));
        } else {
            EXPECT_EQ(p.LParam, static_cast<LPARAM>(TransferResult::Evicted));
        }
    }
    EXPECT_TRUE(PeerEnded(first, 2000) || PeerEnded(second, 2000));
    EXPECT_NE(Log().find(" s ago: 127.0.0.1 waits with its bytes."), std::string::npos);
}

// With the place and the waiting place of its address taken, a newcomer takes the waiting place of
// an idle connection, which is refused but held open for the hold time rather than closed at once
// (a flood's sender that connects again as soon as it is closed would keep the listen queue full);
// when too many are held, the oldest is closed first.
TEST_F(Transfer, ConnectionsThatLoseTheirWaitingPlaceAreHeldForTheHoldTimeThenClosed) {
    server->Limits.MaxReceives = 1;
    server->Limits.MaxPerAddress = 1;
    server->Limits.MaxParkedPerAddress = 1;
    server->Limits.MaxHeld = 2;
    server->Limits.HoldTime = 3000ms;
    Start();
    UniqueSocket receiving = ConnectRaw(server->Port());
    ASSERT_TRUE(PumpUntil([&] { return server->ReceivesRunning() == 1; }));
    // Each newcomer parks in the place of the one before, which is held: c1 and c2 are held, c3
    // waits; then c4 parks, c3 is held and c1, the oldest held, is closed.
    UniqueSocket c1 = ConnectRaw(server->Port());
    UniqueSocket c2 = ConnectRaw(server->Port());
    const ULONGLONG c2HeldAfter = GetTickCount64();
    UniqueSocket c3 = ConnectRaw(server->Port());
    ASSERT_TRUE(PumpUntil([&] {
        const std::string log = Log();
        size_t refusals = 0;
        for (size_t at = log.find("refused: too many connections wait for a place."); at != std::string::npos;
             at = log.find("refused: too many connections wait for a place.", at + 1))
            ++refusals;
        return refusals >= 2;
    }));
    EXPECT_FALSE(PeerEnded(c1, 500)) << "held, not closed at once";
    UniqueSocket c4 = ConnectRaw(server->Port());
    EXPECT_TRUE(PeerEnded(c1, 5000)) << "the oldest held goes when too many are";
    EXPECT_FALSE(PeerEnded(c2, 0));
    EXPECT_TRUE(PeerEnded(c2, 10000)) << "closed at the end of its hold";
    EXPECT_GE(GetTickCount64() - c2HeldAfter, 3000u);
    EXPECT_FALSE(PeerEnded(c4, 0)) << "the waiting one stays";
    EXPECT_EQ(server->ReceivesRunning(), 1);
}

// Two hundred addresses each hold a connection that sent half a package header and stopped (one
// that is closed is opened again at once): more than there are places and waiting places. Those
// that never sent a whole header give way, and a real push that comes after them is received.
TEST_F(Transfer, HalfHeadersFromManyAddressesGiveWayToARealPush) {
    Start();
    const std::string package = PackageOfSize(3000);
    const std::string half = package.substr(0, 5);
    struct Holder {
        std::string From;
        UniqueSocket Socket;
    };
    std::vector<Holder> holders;
    const auto hold = [&](Holder& h) {
        h.Socket = ConnectFrom(server->Port(), h.From);
        SendRaw(h.Socket, half);
    };
    for (int i = 0; i < 200; ++i) {
        holders.push_back({"127.0." + std::to_string(1 + i / 100) + "." + std::to_string(1 + i % 100), {}});
        hold(holders.back());
    }
    const auto keepHolding = [&] {
        for (Holder& h : holders)
            if (PeerEnded(h.Socket, 0))
                hold(h);
    };
    ASSERT_TRUE(PumpUntil([&] {
        keepHolding();
        return server->ReceivesRunning() == TransferLimits::DefaultMaxReceives;
    }));
    // The waiting places are all taken, and half headers refused, before the push comes; and the
    // oldest half headers are older than the time a real sender takes to send its header.
    ASSERT_TRUE(PumpUntil(
        [&] {
            keepHolding();
            return Log().find("refused: too many connections wait for a place.") != std::string::npos;
        },
        30s));
    const auto quiet = static_cast<ULONGLONG>(server->Limits.EvictQuiet.count());
    const ULONGLONG firstSent = GetTickCount64();
    ASSERT_TRUE(PumpUntil([&] {
        keepHolding();
        return GetTickCount64() - firstSent > quiet;
    }));
    auto send = StartSend(WriteWorkFile("past-half-headers.zvt", package), 5);
    const auto received = [&] {
        keepHolding();
        const auto c = Completions();
        return std::any_of(c.begin(), c.end(), [](const Posted& p) { return p.LParam == 0; });
    };
    EXPECT_TRUE(PumpUntil(received, 15s)) << "the push was not received while the half headers held on";
    EXPECT_TRUE(WaitDone(*send, 30s));
    for (const Posted& p : Completions())
        if (p.LParam == 0) {
            EXPECT_EQ(ReadFileBytes(AtomText(p.WParam)), package);
            (void)DeleteFileIfExists(AtomText(p.WParam));
        }
}

// The waiting places have just been taken by half headers from fresh addresses, all younger than
// the time a sender takes to send its header, and the real pusher's header comes a moment after its
// connection (a sender on a crowded machine): it is not refused at the door, but takes the place of
// the longest waiting half header once its header has come, and is received.
TEST_F(Transfer, ARealPushWhoseHeaderComesJustAfterItsConnectionTakesTheWaitingPlaceOfAFreshHalfHeader) {
    server->Limits.MaxReceives = 1;
    server->Limits.MaxParked = 4;
    Start();
    const std::string package = PackageOfSize(3000);
    const std::string half = package.substr(0, 5);
    std::vector<UniqueSocket> holders;
    for (int i = 0; i < 5; ++i) {
        holders.push_back(ConnectFrom(server->Port(), "127.0.7." + std::to_string(1 + i)));
        SendRaw(holders.back(), half);
        if (i == 0) {
            ASSERT_TRUE(PumpUntil([&] { return server->ReceivesRunning() == 1; }));
        }
    }
    UniqueSocket pusher = ConnectFrom(server->Port(), "127.0.8.1");
    SendRaw(pusher, package.substr(0, 3));
    PumpUntil([] { return false; }, 300ms);
    SendRaw(pusher, package.substr(3));
    shutdown(pusher.get(), SD_SEND);
    const auto received = [&] {
        const auto c = Completions();
        return std::any_of(c.begin(), c.end(), [](const Posted& p) { return p.LParam == 0; });
    };
    EXPECT_TRUE(PumpUntil(received, 15s)) << "the push was refused for half headers younger than its own wait";
    const auto claimed = server->ReceivedFiles().Claim("127.0.8.1");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->Result, TransferResult::Received);
    EXPECT_EQ(ReadFileBytes(claimed->Path), package);
    (void)DeleteFileIfExists(claimed->Path);
    EXPECT_EQ(Log().find("Client connection from 127.0.8.1 refused"), std::string::npos);
}

// Bytes no package begins with never wait for a place: with the place taken, a connection that
// brings them is refused, whether they came with it or after it began to wait, and held unread as
// any refused connection is; a waiting place stays for what may still be a package. A free place
// still takes them (the receive then ends as one that brings no package).
TEST_F(Transfer, BytesNoPackageBeginsWithNeverWaitForAPlace) {
    server->Limits.MaxReceives = 1;
    server->Limits.MaxParked = 1;
    // The receive keeps its place, and the waiting ones theirs.
    server->Limits.EvictQuiet = 60s;
    server->Limits.FairTurn = 60s;
    Start();
    UniqueSocket receiving = ConnectFrom(server->Port(), "127.0.9.1");
    SendRaw(receiving, "j");
    ASSERT_TRUE(PumpUntil([&] { return server->ReceivesRunning() == 1; }));
    const auto refusals = [&] {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("refused: its bytes begin no package."); at != std::string::npos;
             at = log.find("refused: its bytes begin no package.", at + 1))
            ++count;
        return count;
    };
    UniqueSocket withBytes = ConnectFrom(server->Port(), "127.0.9.2");
    SendRaw(withBytes, std::string(700, 'j'));
    ASSERT_TRUE(PumpUntil([&] { return refusals() == 1; }));
    UniqueSocket bytesLater = ConnectFrom(server->Port(), "127.0.9.3");
    PumpUntil([] { return false; }, 500ms); // waiting for a place, with nothing sent yet
    SendRaw(bytesLater, std::string(700, 'j'));
    EXPECT_TRUE(PumpUntil([&] { return refusals() == 2; }));
    EXPECT_FALSE(PeerEnded(withBytes, 0)) << "held, not closed at once";
    EXPECT_FALSE(PeerEnded(bytesLater, 0)) << "held, not closed at once";
    // A sender that may still send a package waits, and is not refused; one that brings bytes no
    // package begins with while it waits is.
    UniqueSocket halfHeader = ConnectFrom(server->Port(), "127.0.9.4");
    SendRaw(halfHeader, PackageOfSize(3000).substr(0, 5));
    PumpUntil([] { return false; }, 1000ms);
    EXPECT_EQ(refusals(), 2u);
    UniqueSocket besideIt = ConnectFrom(server->Port(), "127.0.9.5");
    SendRaw(besideIt, std::string(700, 'j'));
    EXPECT_TRUE(PumpUntil([&] { return refusals() == 3; }));
    EXPECT_EQ(Log().find("Client connection from 127.0.9.4 refused"), std::string::npos);
    EXPECT_FALSE(PeerEnded(halfHeader, 0));
    // With the one waiting place taken, a newcomer without bytes is held on probation (its header
    // may still come); its bytes, when they come, are none that begin a package.
    UniqueSocket onProbation = ConnectFrom(server->Port(), "127.0.9.6");
    PumpUntil([] { return false; }, 500ms);
    SendRaw(onProbation, std::string(700, 'j'));
    EXPECT_TRUE(PumpUntil([&] { return refusals() == 4; }));
    EXPECT_EQ(server->ReceivesRunning(), 1);
}

TEST_F(Transfer, OnlyAWholePackageEndedInOrderIsReceived) {
    const std::string package = PackageOfSize(3018);
    struct Case {
        const char* What;
        std::string Bytes;
        bool Reset;
    };
    const Case cases[] = {
        {"a package cut short and reset", package.substr(0, 1500), true},
        {"a package cut short and closed in order", package.substr(0, 1500), false},
        {"bytes that are no package", std::string(700, 'j'), false},
        {"a package with bytes after it", package + "tail", false},
        {"nothing at all", "", false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        posted.clear();
        const int before = CountTempFiles();
        UniqueSocket peer = ConnectRaw(server->Port());
        if (!c.Bytes.empty())
            SendRaw(peer, c.Bytes);
        PumpUntil([] { return false; }, 200ms);
        if (c.Reset) {
            linger hard{1, 0};
            setsockopt(peer.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
        }
        peer.reset();
        ASSERT_TRUE(CompletionsReach(1));
        EXPECT_NE(Completions()[0].LParam, 0);
        EXPECT_EQ(Completions()[0].WParam, 0u);
        const auto claimed = server->ReceivedFiles().Claim("127.0.0.1");
        ASSERT_TRUE(claimed);
        EXPECT_NE(claimed->Result, TransferResult::Received);
        EXPECT_TRUE(claimed->Path.empty());
        EXPECT_EQ(CountTempFiles(), before);
    }
}

TEST_F(Transfer, ATrickleOfBytesEndsAtTheDeadline) {
    server->Limits.ReadSlice = 100ms;
    server->Limits.Deadline = 1500ms;
    Start();
    UniqueSocket trickle = ConnectRaw(server->Port());
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; i < 40 && Completions().empty(); ++i) {
        // At the deadline the connection ends; its report may be handled a moment after.
        if (send(trickle.get(), "x", 1, 0) != 1)
            break;
        PumpUntil([&] { return !Completions().empty(); }, 100ms);
    }
    ASSERT_TRUE(CompletionsReach(1));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 3500ms);
    EXPECT_EQ(Completions()[0].LParam, static_cast<LPARAM>(TransferResult::DeadlinePassed));
    EXPECT_TRUE(PeerEnded(trickle, 2000));
}

TEST_F(Transfer, BytesHeldForOneAddressAreBounded) {
    server->Limits.MaxBytesPerAddress = 6000;
    Start();
    auto first = StartSend(WriteWorkFile("held1.zvt", PackageOfSize(4000)), 1);
    ASSERT_TRUE(WaitDone(*first));
    ASSERT_TRUE(CompletionsReach(1));
    EXPECT_EQ(Completions()[0].LParam, 0);
    // The first still waits to be claimed: the second would hold more than the address may.
    auto second = StartSend(WriteWorkFile("held2.zvt", PackageOfSize(4000, 2)), 2);
    ASSERT_TRUE(WaitDone(*second));
    ASSERT_TRUE(CompletionsReach(2));
    EXPECT_EQ(Completions()[1].LParam, static_cast<LPARAM>(TransferResult::TooMuchHeld));
    // Once claimed, the address may hold bytes again.
    const auto claimed = server->ReceivedFiles().Claim("127.0.0.1");
    ASSERT_TRUE(claimed);
    (void)DeleteFileIfExists(claimed->Path);
    (void)server->ReceivedFiles().Claim("127.0.0.1");
    auto third = StartSend(WriteWorkFile("held3.zvt", PackageOfSize(4000, 3)), 3);
    ASSERT_TRUE(WaitDone(*third));
    ASSERT_TRUE(CompletionsReach(3));
    EXPECT_EQ(Completions()[2].LParam, 0);
    (void)DeleteFileIfExists(AtomText(Completions()[2].WParam));
}

TEST_F(Transfer, AQuietPeerIsWaitedForUpToTheIdleLimit) {
    server->Limits.ReadSlice = 100ms;
    server->Limits.IdleLimit = 3000ms;
    Start();

    // Pauses of several read slices each, each shorter than the idle limit.
    const std::string package = PackageOfSize(300);
    UniqueSocket pausing = ConnectRaw(server->Port());
    for (size_t at = 0; at < package.size(); at += 100) {
        SendRaw(pausing, package.substr(at, 100));
        PumpUntil([] { return false; }, 500ms);
    }
    pausing.reset();
    ASSERT_TRUE(CompletionsReach(1));
    EXPECT_EQ(Completions()[0].LParam, 0);
    EXPECT_EQ(ReadFileBytes(AtomText(Completions()[0].WParam)), package);

    // Silence past the idle limit ends the receive as failed and closes the connection.
    UniqueSocket silent = ConnectRaw(server->Port());
    SendRaw(silent, "abc");
    ASSERT_TRUE(CompletionsReach(2));
    EXPECT_EQ(Completions()[1].LParam, static_cast<LPARAM>(TransferResult::IdleTimeout));
    EXPECT_EQ(Completions()[1].WParam, 0u);
    EXPECT_TRUE(PeerEnded(silent, 5000));
}

TEST_F(Transfer, SwitchingOffEndsTheReceivesStillRunning) {
    Start();
    UniqueSocket peer = ConnectRaw(server->Port());
    SendRaw(peer, "partial");
    ASSERT_TRUE(PumpUntil([&] { return Of(ZVM_TRANSFERSTART, 0).size() == 1; }));
    ASSERT_TRUE(server->SetActive(false));
    EXPECT_FALSE(server->Active());
    ASSERT_TRUE(CompletionsReach(1));
    EXPECT_EQ(Completions()[0].LParam, static_cast<LPARAM>(TransferResult::Stopped));
    EXPECT_TRUE(PeerEnded(peer, 2000));

    // And it listens again when switched on.
    Start();
    auto send = StartSend(WriteWorkFile("again.zvt", PackageOfSize(200)), 3);
    ASSERT_TRUE(WaitDone(*send));
    EXPECT_EQ(send->Sender->Outcome(), SendOutcome::Delivered);
}

TEST_F(Transfer, AnUnreachableTargetIsReportedAndTheDoneEventSet) {
    const uint16_t closed = UnusedPort();
    for (const bool settings : {true, false}) {
        SCOPED_TRACE(settings);
        posted.clear();
        auto send = StartSend(WriteWorkFile("unsent.zvt", "x"), 9, closed, settings);
        ASSERT_TRUE(WaitDone(*send));
        EXPECT_EQ(send->Sender->Outcome(), SendOutcome::ConnectFailed);
        Pump();
        if (!settings) {
            EXPECT_TRUE(posted.empty()); // the send goes on without the configuration manager
            continue;
        }
        const auto text = Of(ZVM_DEPLOYSTATUSTEXT, 9);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(AtomText(text[0].WParam), std::string(ContactErrorPrefix) + SocketErrorText(WSAECONNREFUSED));
        const auto done = Of(ZVM_DEPLOYUPDONE, 9);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].WParam, 1u);
        // The status text comes before the end.
        EXPECT_EQ(posted.front().Message, ZVM_DEPLOYSTATUSTEXT);
    }
}

TEST_F(Transfer, AFileThatCannotBeOpenedIsReportedWithoutContactingTheTarget) {
    Start();
    auto send = StartSend(WorkDir + "\\no such package.zvt", 11);
    ASSERT_TRUE(WaitDone(*send));
    EXPECT_EQ(send->Sender->Outcome(), SendOutcome::StreamFailed);
    Pump();
    const auto text = Of(ZVM_DEPLOYSTATUSTEXT, 11);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(AtomText(text[0].WParam), NoPackageText);
    const auto done = Of(ZVM_DEPLOYUPDONE, 11);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].WParam, 1u);
    // The receiver never saw a connection that could pass an empty file off as a package.
    PumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(Of(ZVM_TRANSFERSTART, 0).empty());
    EXPECT_FALSE(server->ReceivedFiles().Claim("127.0.0.1"));
}

TEST_F(Transfer, AWriteThatStallsPastItsTimeOutEndsTheSend) {
    // A peer that accepts and never reads: the send buffers fill and the write waits.
    UniqueSocket listening(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listening.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(listening.get(), 1), 0);
    int size = sizeof any;
    getsockname(listening.get(), reinterpret_cast<sockaddr*>(&any), &size);

    auto send = std::make_unique<Send>();
    send->Sender = std::make_unique<TDeployTaskSender>(ntohs(any.sin_port));
    send->Sender->Client->Address = "127.0.0.1";
    send->Sender->Client->FileName = WriteWorkFile("stalled.zvt", PackageOfSize(32 * 1024 * 1024));
    send->Sender->Client->DoneEvent = send->Done.get();
    send->Sender->Client->WriteTimeoutMs = 500;
    send->Sender->Client->SettingsWindow = [w = window.get()] { return w; };
    send->Sender->Resume();
    UniqueSocket peer(accept(listening.get(), nullptr, nullptr));
    // The send first fills the connection's buffers with the 32 MB package, which a loaded
    // machine takes its time over; only then does the write wait, and its time-out end it.
    ASSERT_TRUE(WaitDone(*send, 60s));
    EXPECT_EQ(send->Sender->Outcome(), SendOutcome::StreamFailed);
    Pump();
    const auto text = Of(ZVM_DEPLOYSTATUSTEXT, 0);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(AtomText(text[0].WParam), std::string(ContactErrorPrefix) + SocketErrorText(WSAETIMEDOUT));
    // Less than the whole file went; the peer sees a reset, not an end.
    const auto progress = Of(ZVM_DEPLOYPROGRESS, 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.back().WParam, 32u * 1024 * 1024);
}

TEST_F(Transfer, StoppingASendEndsItAtOnceWithoutAFailure) {
    UniqueSocket listening(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listening.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(listening.get(), 1), 0);
    int size = sizeof any;
    getsockname(listening.get(), reinterpret_cast<sockaddr*>(&any), &size);

    auto send = StartSend(WriteWorkFile("stopped.zvt", PackageOfSize(32 * 1024 * 1024)), 12, ntohs(any.sin_port));
    UniqueSocket peer(accept(listening.get(), nullptr, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return !Of(ZVM_DEPLOYPROGRESS, 12).empty(); }));
    // What a stopped deployment does after its wait: it closes its event, then frees the sender.
    send->Done.reset();
    const auto before = std::chrono::steady_clock::now();
    send->Sender.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    Pump();
    const auto done = Of(ZVM_DEPLOYUPDONE, 12);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].WParam, 0u);
    EXPECT_TRUE(PeerEnded(peer, 2000));
}

TEST(TransferLimitsFromRegistry, ValuesThatAreSetAndPositiveReplaceTheDefaults) {
    const std::string key = std::string(regpath::Tests) + "\\TransferLimits";
    struct Case {
        int MaxBytes, MaxReceives, IdleSeconds, DeadlineSeconds, PerAddress, BytesPerAddress, BytesHeld;
        TransferLimits Expected;
    };
    TransferLimits set;
    set.MaxBytes = 1000;
    set.MaxReceives = 2;
    set.IdleLimit = 30s;
    set.Deadline = 45s;
    set.MaxPerAddress = 1;
    set.MaxBytesPerAddress = 5000;
    set.MaxBytesHeld = 9000;
    const Case cases[] = {{1000, 2, 30, 45, 1, 5000, 9000, set}, {0, -1, 0, 0, -2, 0, -1, TransferLimits{}}};
    TRegistry reg;
    EXPECT_EQ(ReadTransferLimits(key).MaxBytes, TransferLimits::DefaultMaxBytes); // no key at all
    for (const Case& c : cases) {
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteInteger(TransferMaxBytesValue, c.MaxBytes);
        reg.WriteInteger(TransferMaxReceivesValue, c.MaxReceives);
        reg.WriteInteger(TransferIdleSecondsValue, c.IdleSeconds);
        reg.WriteInteger(TransferDeadlineSecondsValue, c.DeadlineSeconds);
        reg.WriteInteger(TransferMaxPerAddressValue, c.PerAddress);
        reg.WriteInteger(TransferMaxBytesPerAddressValue, c.BytesPerAddress);
        reg.WriteInteger(TransferMaxBytesHeldValue, c.BytesHeld);
        reg.CloseKey();
        const TransferLimits got = ReadTransferLimits(key);
        EXPECT_EQ(got.MaxBytes, c.Expected.MaxBytes);
        EXPECT_EQ(got.MaxReceives, c.Expected.MaxReceives);
        EXPECT_EQ(got.IdleLimit, c.Expected.IdleLimit);
        EXPECT_EQ(got.Deadline, c.Expected.Deadline);
        EXPECT_EQ(got.MaxPerAddress, c.Expected.MaxPerAddress);
        EXPECT_EQ(got.MaxBytesPerAddress, c.Expected.MaxBytesPerAddress);
        EXPECT_EQ(got.MaxBytesHeld, c.Expected.MaxBytesHeld);
        EXPECT_EQ(got.ReadSlice, TransferLimits::DefaultReadSlice);
    }
    reg.DeleteKey(key);
}

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <aclapi.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/handles_win32.h"
#include "base/registrypaths.h"
#include "kelvash/ipcmsg.h"
#include "kelvash/kelvash_win32.h"
#include "kelvash/namedobjects_win32.h"
#include "kelvash/sharedstring_win32.h"
#include "testsupport/pump_win32.h"

using namespace zv::kelvash;

TEST(SharedString, TwoObjectsOfOneNameShareTheText) {
    TSharedString writer("  kvtest shared one  ", 64);
    EXPECT_EQ(writer.Name(), "kvtest shared one");
    EXPECT_TRUE(writer.CreatedNew());
    writer.SetText("line 1\r\nline 2\r\n");
    TSharedString reader("kvtest shared one", 500);
    EXPECT_FALSE(reader.CreatedNew());
    EXPECT_EQ(reader.GetText(), "line 1\r\nline 2\r\n");
    writer.SetText("");
    EXPECT_EQ(reader.GetText(), "");
}

TEST(SharedString, ErrorsAreTheSystemsTexts) {
    try {
        TSharedString none("   ", 10);
        FAIL();
    } catch (const SharedStringError& e) {
        EXPECT_STREQ(e.what(), "Name required.");
    }
    // A backslash names a namespace that does not exist.
    EXPECT_THROW(TSharedString("no\\such\\namespace", 10), SharedStringError);
}

TEST(SharedString, ATextLongerThanTheSectionIsCutAndStillEnds) {
    TSharedString shared("kvtest shared long", 16);
    const std::string text(shared.MappedSize() + 100, 'x');
    shared.SetText(text);
    const std::string back = shared.GetText();
    EXPECT_EQ(back.size(), shared.MappedSize() - 1);
}

TEST(SharedString, AFreedNameReadsAsTheEmptyText) {
    {
        TSharedString gone("kvtest shared gone", 32);
        gone.SetText("old");
    }
    TSharedString fresh("kvtest shared gone", 32);
    EXPECT_TRUE(fresh.CreatedNew());
    EXPECT_EQ(fresh.GetText(), "");
}

TEST(NamedObjects, OnlyTheCurrentUserHasAccess) {
    OwnerOnlySecurity security;
    ASSERT_NE(security.get(), nullptr);
    zv::UniqueHandle mutex(CreateMutexA(security.get(), FALSE, "kvtest owner only"));
    ASSERT_TRUE(mutex);
    PACL dacl = nullptr;
    zv::UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    ASSERT_EQ(GetSecurityInfo(mutex.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, descriptor.put()),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    ACL_SIZE_INFORMATION info{};
    ASSERT_TRUE(GetAclInformation(dacl, &info, sizeof(info), AclSizeInformation));
    EXPECT_EQ(info.AceCount, 1u);

    zv::UniqueHandle token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    ASSERT_TRUE(GetTokenInformation(token.get(), TokenUser, user.data(), size, &size));
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart,
                         reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
}

namespace {

struct Exports {
    zv::UniqueModule lib{LoadLibraryA(LibraryFileName)};
    RIPCLoginProc login = Bind<RIPCLoginProc>("RIPCLogin");
    RIPCLogoutProc logout = Bind<RIPCLogoutProc>("RIPCLogout");
    RIPCSendMessageProc send = Bind<RIPCSendMessageProc>("RIPCSendMessage");
    RIPCGetMessageProc get = Bind<RIPCGetMessageProc>("RIPCGetMessage");
    RIPCFreeMsgProc freeMsg = Bind<RIPCFreeMsgProc>("RIPCFreeMsg");
    RIPCGetMessageTextProc getText = Bind<RIPCGetMessageTextProc>("RIPCGetMessageText");
    template <typename T> T Bind(const char* name) {
        return lib ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(lib.get(), name))) : nullptr;
    }
    bool Bound() const { return login && logout && send && get && freeMsg; }
};

} // namespace

// A send waits for the lock that other processes hold at most a limited time, then fails. The
// connection keeps the lock open from its first send: a peer that ends while holding it, or opens
// it anew by name, meets the same lock.
TEST(KelvashExports, ASendWaitsForTheMessageLockOnlyAWhile) {
    Exports x;
    ASSERT_TRUE(x.Bound());
    const int handle = x.login("127.0.0.1", 1, "ALIAS=locks\r\n", nullptr, FirstClientNotifyMsg);
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(x.send(handle, 10000, "peer", "opens the lock"));
    // A peer takes the lock and ends without giving it back: the next send takes it over.
    std::thread([] {
        zv::UniqueHandle mutex(CreateMutexA(nullptr, FALSE, "MessageMutex1"));
        WaitForSingleObject(mutex.get(), INFINITE);
    }).join();
    EXPECT_TRUE(x.send(handle, 10000, "peer", "after the peer ended"));
    // A peer that starts again opens the lock by name and holds it: the send waits for it.
    zv::UniqueHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> held{false};
    std::thread holder([&] {
        zv::UniqueHandle mutex(CreateMutexA(nullptr, FALSE, "MessageMutex1"));
        WaitForSingleObject(mutex.get(), INFINITE);
        const zv::HeldMutex hold(mutex.get()); // released before the handle closes
        held = true;
        WaitForSingleObject(release.get(), 20000);
    });
    EXPECT_TRUE(zv::testing::WaitUntilTrue([&] { return held.load(); }));
    const DWORD start = GetTickCount();
    EXPECT_FALSE(x.send(handle, 10000, "peer", "blocked"));
    const DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, 1500u);
    EXPECT_LE(waited, 6000u);
    SetEvent(release.get());
    holder.join();
    EXPECT_TRUE(x.send(handle, 10000, "peer", "free again"));
    EXPECT_TRUE(x.logout(handle));
}

namespace {

// The trace switch of the library, HKEY_LOCAL_MACHINE ...\SDB "Traces"; removed again at the end.
class TraceSwitchKey {
public:
    TraceSwitchKey() { Remove(); }
    ~TraceSwitchKey() { Remove(); }
    TraceSwitchKey(const TraceSwitchKey&) = delete;
    TraceSwitchKey& operator=(const TraceSwitchKey&) = delete;
    void Set(DWORD value) {
        zv::UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key.get(), "Traces", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof(value)),
                  ERROR_SUCCESS);
    }
    void Remove() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, path_.c_str()); }

private:
    std::string path_ = std::string(zv::regpath::Product) + "\\SDB";
};

int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

// The trace switch is read once and then watched: switching it while a connection is open takes
// effect on the connection's next calls, whether its key existed before (value changed), did not
// (key created) or goes away (key deleted).
TEST(KelvashExports, TheTraceSwitchTakesEffectWhileAConnectionIsOpen) {
    TraceSwitchKey traces;
    const std::string log = zv::testing::ProgramFolder() + "zes.log";
    DeleteFileA(log.c_str());
    Exports x;
    ASSERT_TRUE(x.Bound());
    const int handle = x.login("127.0.0.1", 1, "ALIAS=tracer\r\n", nullptr, FirstClientNotifyMsg);
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(x.send(handle, 10000, "peer", "not traced"));
    EXPECT_EQ(FileSize(log), -1);

    // The system tells the library of the change a moment after the write.
    auto sendsAreTraced = [&] {
        const int64_t before = FileSize(log);
        static_cast<void>(x.send(handle, 10000, "peer", "traced?"));
        return FileSize(log) > before;
    };
    auto sendsAreNotTraced = [&] {
        const int64_t before = FileSize(log);
        static_cast<void>(x.send(handle, 10000, "peer", "traced?"));
        return FileSize(log) == before;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool traced;
    };
    const Step steps[] = {
        {"the key created with the switch on", [&] { traces.Set(1); }, true},
        {"the value turned off", [&] { traces.Set(0); }, false},
        {"the value turned on", [&] { traces.Set(1); }, true},
        {"the key deleted", [&] { traces.Remove(); }, false},
        {"the key created again", [&] { traces.Set(1); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(zv::testing::WaitUntilTrue(step.traced ? std::function<bool()>(sendsAreTraced)
                                                           : std::function<bool()>(sendsAreNotTraced)));
    }
    EXPECT_TRUE(x.logout(handle));
    traces.Remove();
    DeleteFileA(log.c_str());
}

// The library's exports as a caller binds them, without a server: the checks of handles,
// positions and sizes.
TEST(KelvashExports, RefusalsWithoutAServer) {
    Exports x;
    ASSERT_TRUE(x.Bound());
    auto login = x.login;
    auto logout = x.logout;
    auto send = x.send;
    auto get = x.get;
    auto freeMsg = x.freeMsg;

    // Port 1 on the loopback: nothing listens; the log-in still gives a handle.
    const int handle = login("127.0.0.1", 1, "ALIAS=exports\r\n", nullptr, FirstClientNotifyMsg);
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(send(handle, 10000, "peer", std::string(8191, 'a').c_str()));
    EXPECT_FALSE(send(handle, 10000, "peer", std::string(8192, 'a').c_str()));
    EXPECT_FALSE(send(handle + 1, 10000, "peer", "x"));
    char header[101];
    std::memset(header, '#', sizeof(header));
    EXPECT_FALSE(get(handle, 0, header));
    EXPECT_FALSE(get(handle, 1, header));
    EXPECT_EQ(header[0], '#');
    EXPECT_FALSE(freeMsg(handle, 1));
    EXPECT_TRUE(logout(handle));
    EXPECT_FALSE(logout(handle));
    EXPECT_FALSE(send(handle, 10000, "peer", "x"));
}

// A caller in the library's process may take a message's body by copy: the header and the body
// that RIPCGetMessage and its section give, the body cut to the buffer with its NUL, and no
// section made under the header's name; RIPCFreeMsg frees the message as after RIPCGetMessage.
TEST(KelvashExports, AMessagesBodyIsCopiedWithoutASection) {
    Exports x;
    ASSERT_TRUE(x.Bound());
    ASSERT_NE(x.getText, nullptr);
    WSADATA wsa{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    struct Cleanup {
        ~Cleanup() { WSACleanup(); }
    } cleanup;
    // A server of the test's own on the loopback, that sends one message once the library is in.
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
    const int handle = x.login("127.0.0.1", ntohs(at.sin_port), "ALIAS=copier\r\n", nullptr, FirstClientNotifyMsg);
    ASSERT_GT(handle, 0);
    SOCKET peer = INVALID_SOCKET;
    ASSERT_TRUE(zv::testing::WaitUntilTrue([&] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval none{};
        if (select(0, &readable, nullptr, nullptr, &none) == 1)
            peer = accept(listener, nullptr, nullptr);
        return peer != INVALID_SOCKET;
    }));
    TIPCMsg sent;
    sent.SeqNo = 7;
    sent.MsgType = 10000;
    sent.Client = "entserv";
    sent.Timeout = 1500;
    sent.Data = {"IDMESSAGE=12", "RESULT=1", "FIRST=one"};
    sent.CalculateCRC();
    const std::string wire = sent.GetMsgData();
    ASSERT_EQ(send(peer, wire.data(), static_cast<int>(wire.size()), 0), static_cast<int>(wire.size()));
    MSG note{};
    ASSERT_TRUE(zv::testing::WaitUntilTrue([&] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == FirstClientNotifyMsg)
                note = m;
            else
                DispatchMessageA(&m);
        }
        return note.message == FirstClientNotifyMsg;
    }));
    const int position = static_cast<int>(note.wParam);
    const std::string body = "IDMESSAGE=12\r\nRESULT=1\r\nFIRST=one\r\n";
    std::string text(static_cast<size_t>(note.lParam), '#');
    char header[100];
    ASSERT_TRUE(x.getText(handle, position, header, text.data(), static_cast<int>(text.size())));
    EXPECT_EQ(std::string(text.c_str()), body);
    const std::string name(header, sizeof header);
    // Nothing published: no section of that name.
    std::string trimmed = name.substr(0, name.find_last_not_of(' ') + 1);
    trimmed = trimmed.substr(trimmed.find_first_not_of(' '));
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, trimmed.c_str()), nullptr);
    // Cut to the buffer, with its NUL; a buffer without room or a message not there gives nothing.
    char small[5];
    ASSERT_TRUE(x.getText(handle, position, header, small, sizeof small));
    EXPECT_STREQ(small, "IDME");
    EXPECT_FALSE(x.getText(handle, position, header, small, 0));
    EXPECT_FALSE(x.getText(handle, position + 1, header, small, sizeof small));
    EXPECT_FALSE(x.getText(handle, 0, header, small, sizeof small));
    // The published form gives the same header and body.
    char published[100];
    ASSERT_TRUE(x.get(handle, position, published));
    EXPECT_EQ(std::string(published, sizeof published), name);
    EXPECT_EQ(TSharedString(name, static_cast<uint32_t>(note.lParam)).GetText(), body);
    EXPECT_TRUE(x.freeMsg(handle, position));
    EXPECT_FALSE(x.getText(handle, position, header, text.data(), static_cast<int>(text.size())));
    EXPECT_TRUE(x.logout(handle));
    closesocket(peer);
    closesocket(listener);
}

// Unloading the library with a connection still open takes its window and window class along,
// so a later load works and its windows receive their messages.
TEST(KelvashExports, UnloadingWithAnOpenConnectionAndLoadingAgain) {
    {
        Exports first;
        ASSERT_TRUE(first.Bound());
        EXPECT_GT(first.login("127.0.0.1", 1, "ALIAS=unload\r\n", nullptr, FirstClientNotifyMsg), 0);
    }
    Exports second;
    ASSERT_TRUE(second.Bound());
    const int handle = second.login("127.0.0.1", 1, "ALIAS=again\r\n", nullptr, FirstClientNotifyMsg);
    ASSERT_GT(handle, 0);
    // Let the socket report its refused connection and the sweeper run a pass.
    zv::testing::PumpMessages(std::chrono::milliseconds(500));
    EXPECT_TRUE(second.logout(handle));
}

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/handles_win32.h"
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
    template <typename T> T Bind(const char* name) {
        return lib ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(lib.get(), name))) : nullptr;
    }
    bool Bound() const { return login && logout && send && get && freeMsg; }
};

} // namespace

// A send waits for the lock that other processes hold at most a limited time, then fails.
TEST(KelvashExports, ASendWaitsForTheMessageLockOnlyAWhile) {
    Exports x;
    ASSERT_TRUE(x.Bound());
    const int handle = x.login("127.0.0.1", 1, "ALIAS=locks\r\n", nullptr, FirstClientNotifyMsg);
    ASSERT_GT(handle, 0);
    zv::UniqueHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> held{false};
    std::thread holder([&] {
        zv::UniqueHandle mutex(CreateMutexA(nullptr, TRUE, "MessageMutex1"));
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

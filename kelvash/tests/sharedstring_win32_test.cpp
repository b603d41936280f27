/*
 * Tests the named shared-text wrapper and the library's exports. The shared-string tests show the
 * following: names are trimmed of blanks; a second object of the same name opens the existing
 * section instead of creating one; text longer than the mapping is cut short and still ends; and
 * once every object of a name is gone, the name starts again empty. The export test loads the
 * library by its file name and binds the functions with GetProcAddress. It checks what they refuse
 * when no server listens.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "kelvash/kelvash.h"
#include "kelvash/sharedstring_win32.h"

using namespace zv::kelvash;

TEST(SharedString, TwoObjectsOfOneNameShareTheText) {
    TSharedString writer("  kvtest shared one  ", 64);
    EXPECT_EQ(writer.Name(), "kvtest shared one");
    EXPECT_TRUE(writer.CreatedNew());
    writer.SetText("line 1\r\nline 2\r\n");
    // The reader asks for 500 bytes, yet CreatedNew is false, so it opened the writer's 64-byte
    // section and sees its text.
    TSharedString reader("kvtest shared one", 500);
    EXPECT_FALSE(reader.CreatedNew());
    EXPECT_EQ(reader.GetText(), "line 1\r\nline 2\r\n");
    writer.SetText("");
    EXPECT_EQ(reader.GetText(), "");
}

TEST(SharedString, ErrorsAreTheSystemsTexts) {
    try {
        // A name of blanks only trims to empty and is refused with this exact text.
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
    // One byte of the mapping stays for the terminator, so the x's come back one short of
    // MappedSize. The test uses MappedSize rather than 16, so it holds whatever size the mapping
    // got.
    EXPECT_EQ(back.size(), shared.MappedSize() - 1);
}

TEST(SharedString, AFreedNameReadsAsTheEmptyText) {
    {
        TSharedString gone("kvtest shared gone", 32);
        gone.SetText("old");
    }
    // The first object's scope has closed, so this object creates the section anew and reads
    // nothing of "old".
    TSharedString fresh("kvtest shared gone", 32);
    EXPECT_TRUE(fresh.CreatedNew());
    EXPECT_EQ(fresh.GetText(), "");
}

// The library's exports as a caller binds them, without a server: the checks of handles,
// positions and sizes.
TEST(KelvashExports, RefusalsWithoutAServer) {
    HMODULE lib = LoadLibraryA(LibraryFileName);
    ASSERT_NE(lib, nullptr);
    auto login = reinterpret_cast<RIPCLoginProc>(reinterpret_cast<void*>(GetProcAddress(lib, "RIPCLogin")));
    auto logout = reinterpret_cast<RIPCLogoutProc>(reinterpret_cast<void*>(GetProcAddress(lib, "RIPCLogout")));
    auto send = reinterpret_cast<RIPCSendMessageProc>(reinterpret_cast<void*>(GetProcAddress(lib, "RIPCSendMessage")));
    auto get = reinterpret_cast<RIPCGetMessageProc>(reinterpret_cast<void*>(GetProcAddress(lib, "RIPCGetMessage")));
    auto freeMsg = reinterpret_cast<RIPCFreeMsgProc>(reinterpret_cast<void*>(GetProcAddress(lib, "RIPCFreeMsg")));
    ASSERT_TRUE(login && logout && send && get && freeMsg);

    // Port 1 on the loopback: nothing listens; the log-in still gives a handle.
    const int handle = login("127.0.0.1", 1, "ALIAS=exports\r\n", nullptr, FirstClientNotifyMsg);
    ASSERT_GT(handle, 0);
    // A body of 8191 characters is accepted and one of 8192 is refused, even though no server is
    // connected.
    EXPECT_TRUE(send(handle, 10000, "peer", std::string(8191, 'a').c_str()));
    EXPECT_FALSE(send(handle, 10000, "peer", std::string(8192, 'a').c_str()));
    EXPECT_FALSE(send(handle + 1, 10000, "peer", "x"));
    char header[101];
    std::memset(header, '#', sizeof(header));
    // Positions 0 and 1 hold no message, and the header buffer is left untouched.
    EXPECT_FALSE(get(handle, 0, header));
    EXPECT_FALSE(get(handle, 1, header));
    EXPECT_EQ(header[0], '#');
    EXPECT_FALSE(freeMsg(handle, 1));
    EXPECT_TRUE(logout(handle));
    // The handle is gone after the first logout, so both this logout and the next send fail.
    EXPECT_FALSE(logout(handle));
    EXPECT_FALSE(send(handle, 10000, "peer", "x"));
    FreeLibrary(lib);
}

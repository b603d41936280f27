// The driver at work on a form of another process, found by its class and caption.
#include <gtest/gtest.h>

#include "base/handles_win32.h"
#include "uidriver/driver_win32.h"

namespace ui = zv::uidriver;

TEST(OtherProcess, FormFoundByClassAndCaptionIsDrivenAndRead) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string peer = path;
    peer = peer.substr(0, peer.find_last_of('\\') + 1) + "forms_peer.exe";
    ui::PrepareWineWindows("forms_peer.exe");
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(peer.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) << peer;
    zv::UniqueHandle process(pi.hProcess);
    zv::UniqueHandle thread(pi.hThread);

    HWND form = ui::FindForm("TZVPeerForm", "Zentrova Peer Form", 15000);
    ASSERT_TRUE(form);
    EXPECT_FALSE(ui::FindForm("TZVPeerForm", "Another Caption", 100)) << "the caption counts";
    DWORD owner = 0;
    GetWindowThreadProcessId(form, &owner);
    EXPECT_EQ(owner, pi.dwProcessId);

    HWND list = ui::FindControl(form, "lstPeer");
    ASSERT_TRUE(list);
    auto rows = ui::ListViewRows(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (zv::TStrings{"second", "2"}));

    HWND edit = ui::FindControl(form, "edtEcho");
    ASSERT_TRUE(edit);
    ui::TypeText(edit, "typed first");
    EXPECT_TRUE(ui::PickMenuItem(form, "&File|&Clear Text"));
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(edit).empty(); })) << "the menu item ran in the other program";
    ui::TypeText(edit, "hello");
    EXPECT_EQ(ui::GetText(edit), "hello");
    ui::Click(ui::FindControl(form, "comClose"));
    if (WaitForSingleObject(process.get(), 15000) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 99);
        FAIL() << "the other program did not end";
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 5u);
}

// A program ended while its pop-up menu is open (a tray menu left open, then the service told to
// end) closes the menu and ends.
TEST(OtherProcess, AProgramEndedWhileItsPopupMenuIsOpenEnds) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string peer = path;
    peer = peer.substr(0, peer.find_last_of('\\') + 1) + "forms_peer.exe";
    std::string command = "\"" + peer + "\" --end-in-menu";
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(peer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << peer;
    zv::UniqueHandle process(pi.hProcess);
    zv::UniqueHandle thread(pi.hThread);
    if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 99);
        FAIL() << "the program did not end while its menu was open";
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 7u);
}

// The driver at work on a form of another process, found by its class and caption.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/handles_win32.h"
#include "uidriver/driver_win32.h"

namespace ui = zv::uidriver;

namespace {

// The other program, beside this one.
std::string PeerPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string self = path;
    return self.substr(0, self.find_last_of('\\') + 1) + "forms_peer.exe";
}

// Starts the other program with these arguments; a null process where it could not be started.
zv::UniqueHandle StartPeer(const std::string& arguments, DWORD* processId = nullptr) {
    const std::string peer = PeerPath();
    std::string command = "\"" + peer + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(peer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return zv::UniqueHandle();
    zv::UniqueHandle thread(pi.hThread);
    if (processId)
        *processId = pi.dwProcessId;
    return zv::UniqueHandle(pi.hProcess);
}

// The program's exit code once it ends within the time; nothing when it did not (it is ended).
std::optional<DWORD> ExitCodeWithin(HANDLE process, DWORD timeoutMs) {
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process, 99);
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

} // namespace

TEST(OtherProcess, FormFoundByClassAndCaptionIsDrivenAndRead) {
    ui::PrepareWineWindows("forms_peer.exe");
    DWORD peerId = 0;
    const zv::UniqueHandle process = StartPeer("", &peerId);
    ASSERT_TRUE(process) << PeerPath();

    HWND form = ui::FindForm("TZVPeerForm", "Zentrova Peer Form", 15000);
    ASSERT_TRUE(form);
    EXPECT_FALSE(ui::FindForm("TZVPeerForm", "Another Caption", 100)) << "the caption counts";
    DWORD owner = 0;
    GetWindowThreadProcessId(form, &owner);
    EXPECT_EQ(owner, peerId);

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
    const auto code = ExitCodeWithin(process.get(), 15000);
    ASSERT_TRUE(code) << "the other program did not end";
    EXPECT_EQ(*code, 5u);
}

// A program ended while its pop-up menu is open (a tray menu left open, then the service told to
// end) closes the menu and ends.
TEST(OtherProcess, AProgramEndedWhileItsPopupMenuIsOpenEnds) {
    const zv::UniqueHandle process = StartPeer("--end-in-menu");
    ASSERT_TRUE(process) << PeerPath();
    const auto code = ExitCodeWithin(process.get(), 60000);
    ASSERT_TRUE(code) << "the program did not end while its menu was open";
    EXPECT_EQ(*code, 7u);
}

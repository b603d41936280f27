// The password prompt, shown by another program while this one has the focus, used through
// the UI driver.
#include <gtest/gtest.h>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "forms/form_win32.h"
#include "uidriver/driver_win32.h"

namespace ui = zv::uidriver;

namespace {

// A started prompt process, and the file where it writes the typed text.
struct PromptRun {
    zv::UniqueHandle process;
    std::string textFile;
};

// Starts passwordprompt_peer.exe from this test program's own folder, passing the text file and
// the description. Any old text file is deleted first so a stale one cannot pass the check. If the
// start fails, process stays empty, which each caller asserts.
PromptRun StartPrompt(const std::string& tag, const std::string& description) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    PromptRun run;
    run.textFile = std::string(ZV_TEST_WORK_DIR) + "\\prompt_" + tag + ".txt";
    (void)zv::DeleteFileIfExists(run.textFile);
    ui::PrepareWineWindows("passwordprompt_peer.exe");
    std::string commandLine = "\"" + folder + "passwordprompt_peer.exe\" \"" + run.textFile + "\" \"" + description + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        run.process.reset(pi.hProcess);
        // Only the process handle is kept; the thread handle is closed at once.
        CloseHandle(pi.hThread);
    }
    return run;
}

// Waits up to 15 seconds. A prompt still open is terminated and -1 returned, so the test fails
// instead of hanging; otherwise the result is the peer's exit code, which is the modal result.
int Finish(PromptRun& run) {
    if (WaitForSingleObject(run.process.get(), 15000) != WAIT_OBJECT_0) {
        TerminateProcess(run.process.get(), 99);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(run.process.get(), &code);
    return static_cast<int>(code);
}

} // namespace

TEST(PasswordPrompt, TypedTextEchoesStarsAndEnterGivesOkWithTheText) {
    // Another window of ours has the focus when the prompt appears.
    zv::forms::TFormStyle style;
    style.className = "TZVFocusHolder";
    style.caption = "Focus Holder";
    zv::forms::TForm holder(nullptr, style);
    holder.Show();
    SetForegroundWindow(holder.Handle());
    zv::forms::Application().ProcessMessages();

    PromptRun run = StartPrompt("ok", "Please enter the password for the task list.");
    ASSERT_TRUE(run.process);
    // Waits up to 15000 ms for a window with this class and caption.
    HWND prompt = ui::FindForm("TfrmPassword", "Protected Task", 15000);
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(ui::WaitUntil([&] { return GetForegroundWindow() == prompt; })) << "the prompt comes to the front";
    RECT client{};
    GetClientRect(prompt, &client);
    // The client area must be 329 by 145.
    EXPECT_EQ(client.right, 329);
    EXPECT_EQ(client.bottom, 145);
    EXPECT_EQ(ui::GetText(ui::FindControl(prompt, "lblPasswordDesc")), "Please enter the password for the task list.");
    EXPECT_EQ(ui::GetText(ui::FindControl(prompt, "lblPassword")), "&Password:");
    HWND edit = ui::FindControl(prompt, "edtPassword");
    ASSERT_TRUE(edit);
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::FocusedWindow(prompt) == edit; })) << "first in the tab order";
    EXPECT_EQ(ui::PasswordChar(edit), '*');
    // Text with a blank and punctuation. After Enter, the peer writes it to textFile, which must
    // match it byte for byte.
    ui::TypeText(edit, "Se cret!");

    std::string shot = std::string(ZV_SCREENSHOT_DIR) + "\\password_prompt.png";
    CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
    zv::Status saved = ui::SaveScreenshot(prompt, shot);
    EXPECT_TRUE(saved.ok()) << saved.message();

    ui::PressKey(prompt, VK_RETURN);
    EXPECT_EQ(Finish(run), IDOK);
    EXPECT_EQ(zv::ReadFileBytes(run.textFile).value_or("?"), "Se cret!");
}

TEST(PasswordPrompt, EscGivesCancel) {
    PromptRun run = StartPrompt("cancel", "This task has been protected.");
    ASSERT_TRUE(run.process);
    HWND prompt = ui::FindForm("TfrmPassword", "Protected Task", 15000);
    ASSERT_TRUE(prompt);
    HWND edit = ui::FindControl(prompt, "edtPassword");
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::FocusedWindow(prompt) == edit; }));
    ui::TypeText(edit, "wrong");
    // Escape must end the prompt with IDCANCEL as the exit code; the text file is not checked
    // here.
    ui::PressKey(prompt, VK_ESCAPE);
    EXPECT_EQ(Finish(run), IDCANCEL);
}

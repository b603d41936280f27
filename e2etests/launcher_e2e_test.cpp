// Task shortcuts end to end: a shortcut made for a task, read back through the shell's link
// object, and started as the shell would, so that the task launcher asks the real task service
// to run the task.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include "base/handles_win32.h"
#include "base/datetime.h"
#include "base/fileio.h"
#include "launcher/launchrequest.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "settings/shortcut_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

// The task's name, given to the list and, in quotes, as the launcher's single argument that the
// tests compare against.
constexpr const char* TaskName = "Copy the note";

// Each test gets its own work folder with copies of the programs and a task list holding one
// enabled task whose one step copies note.txt to copied.txt.
class LauncherE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test name keeps tests apart; CreateDirectoryA's result is ignored, so a
        // folder left by an earlier run is reused.
        folder = std::string(ZV_TEST_WORK_DIR) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(folder.c_str(), nullptr);
        // Removing an earlier run's files means a copied.txt found later can only come from this
        // run's task, and no stale list, backup or log is read.
        for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "note.txt", "copied.txt"})
            (void)DeleteFileIfExists(Path(name));
        for (const char* program : {"Zentrova.exe", "ZVNT.dll", "Quorrin.exe", "Zentrova.ico"})
            ASSERT_TRUE(CopyProgram(program, folder)) << program;
        uidriver::PrepareWineWindows("Zentrova.exe");
        uidriver::PrepareWineWindows("Quorrin.exe");
        ASSERT_TRUE(WriteFileReplacing(Path("note.txt"), "a note\r\n"));
        ZVTaskList list(Path("TASKS.ZVD"));
        ZVTask* t = list.AddTask();
        t->Name = TaskName;
        t->StartTime = Now() + 1;
        t->Enabled = true;
        // The step's quoted arguments are the source and then the destination, which the tests
        // check by reading copied.txt back as note.txt's text.
        t->Steps = {"COPY: \"" + Path("note.txt") + "\",\"" + Path("copied.txt") + "\""};
        // StepCount is kept equal to the size of Steps by hand.
        t->StepCount = 1;
        // The list is on disk before any test calls StartService, which is told to read its list
        // from this folder.
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    void TearDown() override {
        // The service is stopped in every test, including one that starts it only partway through;
        // the shortcut is deleted only when a test made one.
        service.Stop();
        if (!shortcut.empty())
            (void)DeleteFileIfExists(shortcut);
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    void StartService() {
        std::string failure;
        // The work folder serves as both program folder and list folder; a null window means the
        // service never announced itself, and failure then says why.
        const HWND window = StartAnnouncedService(service, settings, folder, folder, failure);
        ASSERT_NE(window, nullptr) << failure;
    }

    // Starts a program with the command line given, in its own folder.
    UniqueHandle Start(const std::string& program, const std::string& arguments, const std::string& workingFolder) {
        // The program is quoted as the first token so a path with blanks stays one argument;
        // CreateProcessA needs a writable command line, hence data() of a local string.
        std::string commandLine = "\"" + program + "\" " + arguments;
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi))
            return {};
        // The thread handle is wrapped only so that it is closed on return; only the process
        // handle goes back, and an empty handle means the start failed.
        const UniqueHandle thread(pi.hThread);
        return UniqueHandle(pi.hProcess);
    }

    // Waits for the program's end while this thread serves the stand-in; its exit code.
    DWORD WaitExit(const UniqueHandle& process) {
        // Starting at STILL_ACTIVE means a wait that times out returns STILL_ACTIVE rather than a
        // real exit code.
        DWORD code = STILL_ACTIVE;
        WaitUntil([&] { return GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE; }, 15000);
        return code;
    }

    // The launcher's message box: answered, and its text; a screenshot beside the work folder
    // when a file name is given.
    std::string AnswerLauncherBox(const std::string& screenshot = {}) {
        std::optional<uidriver::MessageBoxInfo> box;
        // Within minutes of the system's start the launcher first waits for the service to come up.
        const DWORD wait = launcher::ServiceWaitMs(GetTickCount64()) + 10000;
        WaitUntil([&] { return (box = uidriver::FindMessageBox(launcher::LauncherTitle, 0)).has_value(); }, wait);
        // This text never equals a launcher message, so the caller's comparison fails and shows
        // why.
        if (!box)
            return "<no message box>";
        if (!screenshot.empty()) {
            // The screenshot goes to the parent of the work folder.
            Status saved = uidriver::SaveScreenshot(box->window, std::string(ZV_TEST_WORK_DIR) + "\\..\\" + screenshot);
            EXPECT_TRUE(saved.ok()) << saved.message();
        }
        EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "OK"));
        return box->text;
    }

    std::string folder;
    std::string shortcut;
    SettingsStandIn settings;
    ServiceProcess service;
};

} // namespace

TEST_F(LauncherE2E, AShortcutMadeForATaskRunsItInTheRunningService) {
    StartService();
    shortcut = CreateTaskShortcut(nullptr, TaskName, sfDesktop, folder);
    ASSERT_TRUE(FileExists(shortcut));

    const std::optional<ShortcutInfo> info = ReadShortcut(shortcut);
    ASSERT_TRUE(info);
    // The shortcut targets Quorrin.exe, not the service, and passes the task name quoted so that a
    // name with blanks stays one argument.
    EXPECT_EQ(info->Target, Path("Quorrin.exe"));
    EXPECT_EQ(info->Arguments, std::string("\"") + TaskName + "\"");
    EXPECT_EQ(info->IconPath, Path("Zentrova.ico"));
    EXPECT_EQ(info->IconIndex, 0);
    EXPECT_EQ(info->WorkingFolder, folder);
    // Loading the icon from its file proves the path names a usable 32-by-32 icon.
    const UniqueIcon icon(
        static_cast<HICON>(LoadImageA(nullptr, info->IconPath.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE)));
    EXPECT_TRUE(icon) << "the shortcut's icon is there";

    // Started as the shell starts a shortcut: its target with its arguments in its folder.
    UniqueHandle launcher = Start(info->Target, info->Arguments, info->WorkingFolder);
    ASSERT_TRUE(launcher);
    // The exit code says only that the request was sent; the service's task-start message and the
    // copied file below show that it ran.
    EXPECT_EQ(WaitExit(launcher), static_cast<DWORD>(launcher::ExitSent));
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_TASKSTART, TaskName); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return FileExists(Path("copied.txt")); }, 10000)) << "the task's step ran";
    EXPECT_EQ(ReadFileText(Path("copied.txt")), "a note\r\n");
}

TEST_F(LauncherE2E, OpeningTheShortcutThroughTheShellRunsTheTask) {
    StartService();
    shortcut = CreateTaskShortcut(nullptr, TaskName, sfDesktop, folder);
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = "open";
    info.lpFile = shortcut.c_str();
    info.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteExA(&info)) << GetLastError();
    // Wine's shell starts a shortcut's target without handing over the process.
    if (info.hProcess) {
        EXPECT_EQ(WaitExit(UniqueHandle(info.hProcess)), static_cast<DWORD>(launcher::ExitSent));
    }
    EXPECT_TRUE(WaitUntil([&] { return FileExists(Path("copied.txt")); }, 10000)) << "the task's step ran";
}

TEST_F(LauncherE2E, TheLauncherSaysWhyItCouldNotRunATask) {
    // No service may be running yet, so the first launch meets the no-service case.
    ASSERT_EQ(FindService(), nullptr);
    UniqueHandle launcher = Start(Path("Quorrin.exe"), std::string("\"") + TaskName + "\"", folder);
    ASSERT_TRUE(launcher);
    EXPECT_EQ(AnswerLauncherBox("launcher-no-service.png"), launcher::NoServiceText(TaskName));
    EXPECT_EQ(WaitExit(launcher), static_cast<DWORD>(launcher::ExitNoService));

    StartService();
    launcher = Start(Path("Quorrin.exe"), "\"No such task\"", folder);
    ASSERT_TRUE(launcher);
    EXPECT_EQ(AnswerLauncherBox(), launcher::NoSuchTaskText("No such task"));
    EXPECT_EQ(WaitExit(launcher), static_cast<DWORD>(launcher::ExitNoSuchTask));

    // With no arguments the command line is the quoted program alone.
    launcher = Start(Path("Quorrin.exe"), "", folder);
    ASSERT_TRUE(launcher);
    EXPECT_EQ(AnswerLauncherBox(), launcher::NoTaskNameText());
    EXPECT_EQ(WaitExit(launcher), static_cast<DWORD>(launcher::ExitNoTaskName));
    // None of the three failed launches ran the task's copy step.
    EXPECT_FALSE(FileExists(Path("copied.txt")));
}

// The automation library with the real task service: Wine's VBScript host drives Tindrel's
// objects, whose actions the service plays, and a stored task's SCRIPT step changes its task.
#include <gtest/gtest.h>

#include "base/fileio.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

// Each test gets its own folder named after it, holding the copied programs, and registers
// Tindrel.dll so that CreateObject in a VBScript can find its classes.
class TindrelE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // An empty string means the folder was prepared; anything else is the failure text that
        // the assertion prints.
        ASSERT_EQ(PrepareFolder(folder, {"Zentrova.exe", "ZVNT.dll", "Tindrel.dll"}, {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log"}), "");
        uidriver::PrepareWineWindows("Zentrova.exe");
        ASSERT_EQ(zv::testing::RegisterServer(Path("Tindrel.dll")), 0u);
    }
    void TearDown() override {
        // The service is stopped before the library's registration is reversed, so the service is
        // not left running when the test ends.
        service.Stop();
        zv::testing::RegisterServer(Path("Tindrel.dll"), true);
    }
    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    void StartService() {
        std::string failure;
        // On failure the window is null and failure holds the reason, which the assertion prints.
        const HWND window = StartAnnouncedService(service, settings, folder, folder, failure);
        ASSERT_NE(window, nullptr) << failure;
    }
    bool LogHas(const std::string& text, DWORD timeoutMs = 10000) {
        // Rereads the whole log on each poll until the text appears or the timeout passes.
        return WaitUntil([&] { return ReadFileText(Path("Zentrova.log")).find(text) != std::string::npos; }, timeoutMs);
    }
    DWORD Cscript(const std::string& code) {
        const std::string script = Path("drive.vbs");
        EXPECT_TRUE(WriteFileReplacing(script, code));
        // The returned value is cscript's exit code; zero means the script ran to its end.
        return zv::testing::RunCscript(script);
    }

    std::string folder;
    SettingsStandIn settings;
    ServiceProcess service;
};

} // namespace

TEST_F(TindrelE2E, VbscriptActionsArePlayedAndRunTaskRunsAStoredTaskWhoseScriptChangesIt) {
    const std::string made = Path("made by action");
    // Removed first, so the attribute check below passes only if the MakeDir action creates the
    // folder.
    RemoveDirectoryA(made.c_str());
    const std::string script = Path("change.bas");
    ASSERT_TRUE(WriteFileReplacing(script, "Sub Main\r\n"
                                           "  CurrentTask.AppendTaskStep \"REM: added by the script\"\r\n"
                                           "  CurrentTask.Details = \"changed by the script\"\r\n"
                                           "End Sub\r\n"));
    {
        // The list is saved and closed in this block before the service starts and reads the file.
        ZVTaskList list(Path("TASKS.ZVD"));
        ZVTask* t = list.AddTask();
        t->Name = "Stored";
        // The schedule starts a day from now, so the task runs only when RunTask asks for it by
        // name.
        t->StartTime = Now() + 1;
        t->Enabled = true;
        t->Repeating = 1;
        t->Interval = 1;
        t->IntervalUnit = iuDay;
        t->Steps = {"SCRIPT: \"" + script + "\"", "WAIT: 1,,\"No such window\"", "REM: a, b"};
        // StepCount is kept equal to the number of entries in Steps.
        t->StepCount = 3;
        t->Details = {"old"};
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    StartService();

    EXPECT_EQ(Cscript("Set a = CreateObject(\"Tindrel.ZVAction\")\r\n"
                      "a.MakeDir \"" + made + "\"\r\n"
                      "Set s = CreateObject(\"Tindrel.ZVSystem\")\r\n"
                      "s.RunTask \"Stored\"\r\n"),
              0u);
    EXPECT_TRUE(LogHas("Task Interpreter::MAKEDIR: \"" + made + "\" Step Okay"));
    EXPECT_TRUE(WaitUntil([&] { return GetFileAttributesA(made.c_str()) != INVALID_FILE_ATTRIBUTES; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_TASKSTART, "Stored"); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_TASKEND); }, 15000));
    // The service writes the changed task after the run ends, so the file is reloaded until its
    // Details show the script's change.
    EXPECT_TRUE(WaitUntil(
        [&] {
            ZVTaskList list(Path("TASKS.ZVD"));
            if (!list.LoadTaskFile().ok() || !list.FindTask("Stored"))
                return false;
            return list.FindTask("Stored")->Details == TStrings{"changed by the script"};
        },
        10000))
        << ReadFileText(Path("Zentrova.log"));
    ZVTaskList list(Path("TASKS.ZVD"));
    ASSERT_TRUE(list.LoadTaskFile().ok());
    // The script's new step comes last, and the original steps, including the comma in "REM: a,
    // b", are kept unchanged.
    EXPECT_EQ(list.FindTask("Stored")->Steps, (TStrings{"SCRIPT: \"" + script + "\"", "WAIT: 1,,\"No such window\"",
                                                       "REM: a, b", "REM: added by the script"}));
}

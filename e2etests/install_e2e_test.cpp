// The installed copy: the shipped programs and libraries installed into an empty folder, and
// from there a task whose script asks through message and input boxes, starts a program and
// changes its task, whose recording plays, and which starts another task and waits for it; an
// outside script makes an automation object of the installed library.
#include <gtest/gtest.h>

#include "base/fileio.h"
#include "taskmodel/recordingfile.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

// Each test gets a work folder of its own, named after the test, in which its task file, log and
// scratch files live.
class InstallE2E : public ::testing::Test {
protected:
    static constexpr const char* InstallDir = ZV_INSTALL_DIR;

    void SetUp() override {
        work = std::string(ZV_TEST_WORK_DIR) + "\\install-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // An already existing folder is kept, so the files a previous run left behind are deleted
        // here.
        CreateDirectoryA(work.c_str(), nullptr);
        for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log"})
            (void)DeleteFileIfExists(Work(name));
        uidriver::PrepareWineWindows("Zentrova.exe");
        // The installed COM servers are registered from the installed folder; a failing ASSERT
        // here stops the test before its body runs.
        for (const char* server : {"Tindrel.dll", "ZVJournalCtl.dll"})
            ASSERT_EQ(Regsvr32(false, server), 0u) << server;
    }
    void TearDown() override {
        // The service is stopped before the servers it may use are unregistered.
        service.Stop();
        for (const char* server : {"Tindrel.dll", "ZVJournalCtl.dll"})
            Regsvr32(true, server);
    }
    DWORD Regsvr32(bool unregister, const char* library) {
        // Returns the registration's exit code, 0 on success; unregister selects removal.
        return zv::testing::RegisterServer(Installed(library), unregister);
    }
    static std::string Installed(const std::string& name) { return std::string(InstallDir) + "\\" + name; }
    std::string Work(const std::string& name) const { return work + "\\" + name; }

    void SaveTasks(const std::vector<std::pair<std::string, TStrings>>& tasks) {
        ZVTaskList list(Work("TASKS.ZVD"));
        for (const auto& [name, steps] : tasks) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            // StartTime lies past Now(); the tests start their tasks themselves with LAUNCH
            // commands.
            t->StartTime = Now() + 1;
            t->Enabled = true;
            t->Repeating = 1;
            t->Interval = 1;
            t->IntervalUnit = iuDay;
            t->Steps = steps;
            // StepCount is kept equal to the number of steps given.
            t->StepCount = static_cast<int32_t>(steps.size());
        }
        // A failing ASSERT inside this helper only returns from it; the calling test goes on
        // running.
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    // The task service started from the installed folder.
    void StartService() {
        std::string failure;
        // A null window means the start failed, and failure then says why.
        const HWND window = StartAnnouncedService(service, settings, InstallDir, work, failure);
        ASSERT_NE(window, nullptr) << failure;
    }
    std::string Log() const { return ReadFileText(Work("Zentrova.log")); }
    bool LogHas(const std::string& text, DWORD timeoutMs = 20000) {
        // Rereads the whole log until the text appears or the time runs out, 20 seconds by
        // default.
        return WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
    }
    TStrings DetailsOf(const std::string& name) {
        ZVTaskList list(Work("TASKS.ZVD"));
        // An unreadable file or a missing task gives an empty list, so a WaitUntil on it keeps
        // polling.
        if (!list.LoadTaskFile().ok() || !list.FindTask(name))
            return {};
        return list.FindTask(name)->Details;
    }

    std::string work;
    SettingsStandIn settings;
    ServiceProcess service;
};

} // namespace

TEST_F(InstallE2E, TheFolderHoldsEveryProgramAndLibraryAUsersStepsLoad) {
    for (const char* name : {"Zentrova.exe", "Settings.exe", "Quorrin.exe", "Zentrova.ico", "ZVNT.dll", "Tindrel.dll",
                             "Tindrel.tlb", "ZVJR.dll", "ZVJournalCtl.dll", "Kelvash.dll"})
        EXPECT_TRUE(FileExists(Installed(name))) << name;
}

TEST_F(InstallE2E, ScriptRecordingAndStartTaskRunFromTheInstalledFolder) {
    const std::string script = Work("check.bas");
    const std::string shelled = Work("shelled.txt");
    (void)DeleteFileIfExists(shelled);
    ASSERT_TRUE(WriteFileReplacing(
        script, "Sub Main\r\n"
                "  r = MsgBox(\"Go on with the check?\", vbYesNo + vbQuestion, \"Installed check\")\r\n"
                "  s = InputBox(\"Your name?\", \"Installed check\", \"nobody\")\r\n"
                "  id = Shell(\"cmd.exe /c echo shelled> " + shelled + "\", vbHide)\r\n"
                "  CurrentTask.Details = \"answer=\" & r & \";name=\" & s & \";started=\" & (id > 0)\r\n"
                "End Sub\r\n"));
    const std::string recording = Work("moves.zvr");
    ASSERT_TRUE(WriteFileReplacing(recording,
                                   EncodeRecordingFile({{WM_MOUSEMOVE, 5, 5, 0, 0}, {WM_MOUSEMOVE, 8, 8, 200, 0}})));
    const std::string madeByOther = Work("made by other"), madeAfter = Work("made after other");
    // Removed first so the MAKEDIR steps must create them; a failure because they do not exist is
    // ignored.
    RemoveDirectoryA(madeByOther.c_str());
    RemoveDirectoryA(madeAfter.c_str());
    // Main runs its script, plays the recording, starts Other and waits for it, then makes a
    // folder; Other pauses 500 ms before making its own.
    SaveTasks({{"Main",
                {"SCRIPT: \"" + script + "\"", "RECORDEX: \"" + recording + "\",1", "STARTTASK: 1,1,\"Other\"",
                 "MAKEDIR: \"" + madeAfter + "\""}},
               {"Other", {"PAUSE: 500 milliseconds", "MAKEDIR: \"" + madeByOther + "\""}}});
    StartService();

    ASSERT_TRUE(DdeExecute("LAUNCH: Main"));
    const auto box = uidriver::FindMessageBox("Installed check", 60000);
    ASSERT_TRUE(box.has_value()) << Log();
    EXPECT_EQ(box->text, "Go on with the check?");
    // Answering No makes MsgBox return vbNo, which is 7, giving the expected "answer=7".
    EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "No"));
    const HWND input = uidriver::FindForm("TZVInputBox", "Installed check", 60000);
    ASSERT_NE(input, nullptr) << Log();
    const HWND field = uidriver::FindControl(input, "edtValue");
    EXPECT_EQ(uidriver::GetText(field), "nobody");
    // Replacing the default "nobody" is what makes the details read "name=Mia".
    uidriver::SetText(field, "Mia");
    uidriver::Click(uidriver::FindControl(input, "comOK"));

    EXPECT_TRUE(LogHas("Main::Task ended: Main")) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("Main::RECORDEX: \"" + recording + "\",1 Step Okay"), std::string::npos) << log;
    EXPECT_NE(log.find("Main::STARTTASK: 1,1,\"Other\" Step Okay"), std::string::npos) << log;
    // The started task ended before the step after STARTTASK ran.
    const size_t otherEnded = log.find("Other::Task ended: Other");
    const size_t after = log.find("Main::MAKEDIR: \"" + madeAfter + "\"");
    ASSERT_NE(otherEnded, std::string::npos) << log;
    ASSERT_NE(after, std::string::npos) << log;
    // The ordering of the two log lines is what shows that STARTTASK waited for Other to end.
    EXPECT_LT(otherEnded, after) << log;
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText(shelled).find("shelled") != std::string::npos; }, 10000));
    // "started=True" holds only if Shell returned a process id above zero.
    EXPECT_TRUE(WaitUntil([&] { return DetailsOf("Main") == TStrings{"answer=7;name=Mia;started=True"}; }, 10000))
        << Log();

    // An outside script makes the automation objects of the installed library.
    const std::string outside = Work("outside.vbs"), saved = Work("outside task.txt");
    (void)DeleteFileIfExists(saved);
    // CreateObject can find Tindrel.Task only because SetUp registered the installed Tindrel.dll.
    ASSERT_TRUE(WriteFileReplacing(outside, "Set t = CreateObject(\"Tindrel.Task\")\r\n"
                                            "t.TaskName = \"Made outside\"\r\n"
                                            "t.SaveToFile \"" + saved + "\"\r\n"));
    EXPECT_EQ(zv::testing::RunCscript(outside), 0u);
    // rfind with position 0 returns 0 only when the file begins with the task name.
    EXPECT_EQ(ReadFileText(saved).rfind("Made outside", 0), 0u) << ReadFileText(saved);
}

// Needs the engine's file statements (Open, Print #, Close).
TEST_F(InstallE2E, AnInstalledScriptWritesAFileWithOpenAndPrint) {
    const std::string script = Work("print.bas"), printed = Work("printed.txt");
    (void)DeleteFileIfExists(printed);
    ASSERT_TRUE(WriteFileReplacing(script, "Sub Main\r\n"
                                           "  Open \"" + printed + "\" For Output As #1\r\n"
                                           "  Print #1, \"printed by the script\"\r\n"
                                           "  Close #1\r\n"
                                           "End Sub\r\n"));
    SaveTasks({{"Printer", {"SCRIPT: \"" + script + "\""}}});
    StartService();
    ASSERT_TRUE(DdeExecute("LAUNCH: Printer"));
    // The first wait accepts any line starting with Task "Printer"; if it comes, the second wait
    // is skipped, and the next check still demands the ended line, so a failure prints the log
    // showing which line came.
    ASSERT_TRUE(LogHas("Printer::Task \"Printer\" ") || LogHas("Printer::Task ended: Printer")) << Log();
    EXPECT_NE(Log().find("Printer::Task ended: Printer"), std::string::npos) << Log();
    // The exact content, CRLF included, is what Print # writes for one string.
    EXPECT_EQ(ReadFileText(printed), "printed by the script\r\n") << Log();
}

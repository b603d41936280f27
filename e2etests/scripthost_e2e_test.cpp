// What a task's script asks of the desktop, end to end: Zentrova.exe runs SCRIPT steps whose
// input box a person types into, whose programs it starts and brings forward by the task id
// Shell answered, and whose keys reach another program; and STARTTASK of a task that can only
// run after the task that starts it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/textconv.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

class ScriptHostE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log"})
            (void)DeleteFileIfExists(Path(name));
        for (const char* name : {"Zentrova.exe", "ZVNT.dll", "Tindrel.dll"})
            ASSERT_TRUE(CopyProgram(name, folder)) << name;
        uidriver::PrepareWineWindows("Zentrova.exe");
    }
    void TearDown() override {
        service.Stop();
        // The programs the scripts started are not the service's: they stay until closed.
        for (const std::string& caption : startedWindows)
            if (HWND window = FindWindowA("ZVTestRecorder", caption.c_str()))
                PostMessageA(window, WM_CLOSE, 0, 0);
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    // Tasks that run only when asked (LAUNCH), each with its steps and options.
    struct TaskSpec {
        std::string Name;
        TStrings Steps;
        int Options = 0;
    };
    void SaveTasks(const std::vector<TaskSpec>& tasks) {
        ZVTaskList list(Path("TASKS.ZVD"));
        for (const TaskSpec& spec : tasks) {
            ZVTask* t = list.AddTask();
            t->Name = spec.Name;
            t->StartTime = Now() + 1;
            t->Enabled = true;
            t->Repeating = 1;
            t->Interval = 1;
            t->IntervalUnit = iuDay;
            t->Steps = spec.Steps;
            t->StepCount = static_cast<int32_t>(spec.Steps.size());
            t->Options = spec.Options;
        }
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    void SaveScript(const std::string& name, const std::string& body) {
        ASSERT_TRUE(WriteFileReplacing(Path(name), "Sub Main\r\n" + body + "End Sub\r\n"));
    }
    void StartService() {
        ResetProductKey({{"TaskFile", Path("TASKS.ZVD")}, {"LogFile", Path("Zentrova.log")}},
                        {{"ScanTime", 1}, {"LogThreshold", 0}, {"LogEvents", 1}, {"ShowTrayIcon", 0}, {"FirstRun", 0}});
        ASSERT_TRUE(service.Start(folder));
        ASSERT_NE(service.WaitWindow(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 10000));
    }
    std::string Log() const { return ReadFileText(Path("Zentrova.log")); }
    bool LogHas(const std::string& text, DWORD timeoutMs = 20000) {
        return WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
    }

    // The characters a recorder window got, in order ("CHAR 40" lines).
    static std::string CharactersIn(const std::string& recorderLog) {
        std::string typed;
        for (const std::string& line : SplitLines(ReadFileText(recorderLog)))
            if (line.rfind("CHAR ", 0) == 0)
                typed += static_cast<char>(std::stoi(line.substr(5)));
        return typed;
    }
    // A Shell command line that starts the test recorder with its log and caption.
    std::string RecorderCommand(const std::string& log, const std::string& caption) {
        startedWindows.push_back(caption);
        return "\"\"" + zv::testing::ProgramFolder() + "zvrecorder.exe\"\" \"\"" + log + "\"\" \"\"" + caption + "\"\"";
    }

    std::string folder;
    std::vector<std::string> startedWindows;
    SettingsStandIn settings;
    ServiceProcess service;
};

} // namespace

// The default text comes selected: what a person types replaces it.
TEST_F(ScriptHostE2E, AnInputBoxShowsItsDefaultSelectedSoTypingReplacesIt) {
    const std::string answer = Path("answer.txt");
    (void)DeleteFileIfExists(answer);
    SaveScript("ask.bas", "  s = InputBox(\"Your name?\", \"Typed over\", \"def\")\r\n"
                          "  Open \"" +
                              answer +
                              "\" For Output As #1\r\n"
                              "  Print #1, s\r\n"
                              "  Close #1\r\n");
    SaveTasks({{"Ask", {"SCRIPT: \"" + Path("ask.bas") + "\""}}});
    StartService();

    ASSERT_TRUE(DdeExecute("LAUNCH: Ask"));
    const HWND box = uidriver::FindForm("TZVInputBox", "Typed over", 20000);
    ASSERT_NE(box, nullptr) << Log();
    const HWND field = uidriver::FindControl(box, "edtValue");
    EXPECT_EQ(uidriver::GetText(field), "def");
    CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
    EXPECT_TRUE(uidriver::SaveScreenshot(box, std::string(ZV_SCREENSHOT_DIR) + "\\script-inputbox-default.png").ok());
    uidriver::TypeText(field, "Zed");
    EXPECT_EQ(uidriver::GetText(field), "Zed");
    uidriver::Click(uidriver::FindControl(box, "comOK"));

    EXPECT_TRUE(LogHas("Ask::Task ended: Ask")) << Log();
    EXPECT_EQ(ReadFileText(answer), "Zed\r\n") << Log();
}

// Shell answers the task id of the program it started; AppActivate takes it (also while the
// program is still starting) and brings that program forward, over one started after it; the
// keys SendKeys types then arrive there whole, with the language's braces and groups.
TEST_F(ScriptHostE2E, AppActivateTakesShellsTaskIdAndSendKeysKeysArriveWholeInThatProgram) {
    const std::string firstLog = Path("first.log"), secondLog = Path("second.log");
    for (const std::string& log : {firstLog, secondLog})
        (void)DeleteFileIfExists(log);
    SaveScript("type.bas", "  firstId = Shell(\"" + RecorderCommand(firstLog, "ZV Script First") +
                               "\", vbNormalFocus)\r\n"
                               "  AppActivate firstId\r\n"
                               "  secondId = Shell(\"" +
                               RecorderCommand(secondLog, "ZV Script Second") +
                               "\", vbNormalFocus)\r\n"
                               "  AppActivate secondId\r\n"
                               "  AppActivate firstId\r\n"
                               "  SendKeys \"{(}555{)} 123 +(ab){{}{}}{+}{^}{%}{~}{[}{]}{x 3}~\"\r\n");
    SaveTasks({{"Type", {"SCRIPT: \"" + Path("type.bas") + "\""}}});
    StartService();

    ASSERT_TRUE(DdeExecute("LAUNCH: Type"));
    EXPECT_TRUE(LogHas("Type::Task ended: Type")) << Log();
    EXPECT_EQ(Log().find("Script error"), std::string::npos) << Log();
    // Keys typed into another process arrive in their own time: up to the final Enter.
    EXPECT_TRUE(WaitUntil([&] { return CharactersIn(firstLog).find('\r') != std::string::npos; }, 10000))
        << CharactersIn(firstLog);
    EXPECT_EQ(CharactersIn(firstLog), "(555) 123 AB{}+^%~[]xxx\r");
    EXPECT_EQ(CharactersIn(secondLog), "");
}

// STARTTASK with wait of a run-alone task that waits for the others: that task can only run once
// this one has ended, so the step does not wait for it: it says so and goes on, or fails when it
// is to fail with the started task. The started task runs afterwards.
TEST_F(ScriptHostE2E, StartTaskOfARunAloneTaskThatWaitsForOthersDoesNotWaitForIt) {
    SaveTasks({{"Goes on", {"STARTTASK: 1,0,\"Alone\"", "PAUSE: 100 milliseconds"}},
               {"Fails with it", {"STARTTASK: 1,1,\"Alone\"", "PAUSE: 100 milliseconds"}},
               {"Alone", {"PAUSE: 100 milliseconds"}, opRunAlone | opWaitForOthers}});
    StartService();

    ASSERT_TRUE(DdeExecute("LAUNCH: Goes on"));
    EXPECT_TRUE(LogHas("Goes on::Task ended: Goes on")) << Log();
    EXPECT_NE(Log().find("Goes on::Warning at Step 0: Task \"Alone\" runs alone after this task has ended; this task "
                         "goes on without waiting for it."),
              std::string::npos)
        << Log();
    EXPECT_TRUE(LogHas("Alone::Task ended: Alone")) << Log();

    ASSERT_TRUE(DdeExecute("LAUNCH: Fails with it"));
    EXPECT_TRUE(LogHas("Task \"Fails with it\" failed at line 1")) << Log();
    EXPECT_NE(Log().find("Fails with it::Error at Step 0: Task \"Alone\" runs alone after this task has ended, so "
                         "this task cannot wait for it."),
              std::string::npos)
        << Log();
    // The started task still runs, once the one that started it has ended.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string log = Log();
            size_t runs = 0;
            for (size_t at = log.find("Alone::Task ended: Alone"); at != std::string::npos;
                 at = log.find("Alone::Task ended: Alone", at + 1))
                ++runs;
            return runs == 2;
        },
        20000))
        << Log();
}

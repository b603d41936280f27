// What a task's script asks of the desktop, end to end: Zentrova.exe runs SCRIPT steps whose
// input box a person types into, whose programs it starts and brings forward by the task id
// Shell answered, and whose keys reach another program; whose texts reach the boxes, programs,
// windows and objects with every character, and come back so, while the task's own objects refuse
// what the code page cannot hold; and STARTTASK of a task that can only run after the task that
// starts it.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/textconv.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

class ScriptHostE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareFolder(folder, {"Zentrova.exe", "ZVNT.dll", "Tindrel.dll"}, {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log"}), "");
        uidriver::PrepareWineWindows("Zentrova.exe");
    }
    void TearDown() override {
        service.Stop();
        // The programs the scripts started are not the service's: they stay until closed.
        for (const std::string& caption : startedWindows)
            if (HWND window = FindWindowA("ZVTestRecorder", caption.c_str()))
                PostMessageA(window, WM_CLOSE, 0, 0);
        for (const std::wstring& caption : startedWideWindows)
            if (HWND window = FindWindowW(L"ZVTestRecorder", caption.c_str()))
                PostMessageW(window, WM_CLOSE, 0, 0);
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
        std::string failure;
        const HWND window = StartAnnouncedService(service, settings, folder, folder, failure);
        ASSERT_NE(window, nullptr) << failure;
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
    // The same from a wide recorder: each character's UTF-16 unit.
    static std::wstring WideCharactersIn(const std::filesystem::path& recorderLog) {
        std::wstring typed;
        for (const std::string& line : SplitLines(FileBytes(recorderLog)))
            if (line.rfind("CHAR ", 0) == 0)
                typed += static_cast<wchar_t>(std::stoul(line.substr(5)));
        return typed;
    }
    // A file's bytes, its name a wide path (empty when it cannot be read).
    static std::string FileBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A folder of the test's folder, named in UTF-8.
    std::filesystem::path Folder(const std::string& utf8Name) const {
        return std::filesystem::path(folder) / std::filesystem::path(std::u8string(utf8Name.begin(), utf8Name.end()));
    }
    // A Shell command line that starts the test recorder with its log and caption.
    std::string RecorderCommand(const std::string& log, const std::string& caption) {
        startedWindows.push_back(caption);
        return "\"\"" + zv::testing::ProgramFolder() + "zvrecorder.exe\"\" \"\"" + log + "\"\" \"\"" + caption + "\"\"";
    }

    std::string folder;
    std::vector<std::string> startedWindows;
    std::vector<std::wstring> startedWideWindows;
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
    const HWND box = uidriver::FindForm("TZVInputBox", "Typed over", 60000);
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

// A script's message boxes and input box show every character of their texts, whether the script
// holds them as UTF-8 (a script saved so) or as bytes of the code page (Chr), and the answer typed
// into the input box reaches the script whole: counted in characters, each the character typed.
TEST_F(ScriptHostE2E, BoxesShowEveryCharacterOfTheirTextsAndTheTypedAnswerArrivesWhole) {
    const std::string answer = Path("answer.txt");
    (void)DeleteFileIfExists(answer);
    SaveScript("boxes.bas", "  MsgBox \"Grüße aus 日本\", vbOKOnly, \"Grüße 日本\"\r\n"
                            "  MsgBox \"Gr\" & Chr(252) & \"ße\", vbOKOnly, \"日本\"\r\n"
                            "  s = InputBox(\"Grüße, 日本?\", \"日本 Grüße\", \"Grüße 日本\")\r\n"
                            "  Open \"" + answer + "\" For Output As #1\r\n"
                            "  Print #1, Len(s) & \"|\" & AscW(s) & \"|\" & AscW(Mid(s, 2)) & \"|\" & s\r\n"
                            "  Close #1\r\n");
    SaveTasks({{"Boxes", {"SCRIPT: \"" + Path("boxes.bas") + "\""}}});
    StartService();
    CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
    const std::string shots = std::string(ZV_SCREENSHOT_DIR) + "\\";

    ASSERT_TRUE(DdeExecute("LAUNCH: Boxes"));
    struct BoxCase {
        std::wstring Caption, Text;
        const char* Screenshot;
    };
    const BoxCase boxes[] = {{L"Grüße 日本", L"Grüße aus 日本", "script-msgbox-utf8.png"},
                             {L"日本", L"Grüße", "script-msgbox-code-page-bytes.png"}};
    for (const BoxCase& c : boxes) {
        const HWND box = uidriver::FindFormWide("#32770", c.Caption, 20000);
        ASSERT_NE(box, nullptr) << c.Screenshot << "\n" << Log();
        EXPECT_EQ(uidriver::MessageBoxWideText(box), c.Text) << c.Screenshot;
        EXPECT_TRUE(uidriver::SaveScreenshot(box, shots + c.Screenshot).ok());
        uidriver::MessageBoxInfo info;
        info.window = box;
        EXPECT_TRUE(uidriver::AnswerMessageBox(info, "OK"));
        EXPECT_TRUE(uidriver::WaitUntilClosed(box));
    }

    const HWND input = uidriver::FindFormWide("TZVInputBox", L"日本 Grüße", 20000);
    ASSERT_NE(input, nullptr) << Log();
    EXPECT_EQ(uidriver::GetWideText(uidriver::FindControl(input, "lblPrompt")), L"Grüße, 日本?");
    const HWND field = uidriver::FindControl(input, "edtValue");
    EXPECT_EQ(uidriver::GetWideText(field), L"Grüße 日本");
    EXPECT_TRUE(uidriver::SaveScreenshot(input, shots + "script-inputbox-wide.png").ok());
    uidriver::TypeWideText(field, L"ü日");
    EXPECT_TRUE(uidriver::WaitUntil([&] { return uidriver::GetWideText(field) == L"ü日"; }))
        << uidriver::GetText(field);
    uidriver::Click(uidriver::FindControl(input, "comOK"));

    EXPECT_TRUE(LogHas("Boxes::Task ended: Boxes")) << Log();
    // Written as the script holds the answer: "ü" a byte of the code page, "日" in UTF-8.
    EXPECT_EQ(ReadFileText(answer), "2|252|26085|\xFC\xE6\x97\xA5\r\n") << Log();
}

// Shell starts a program whose path, arguments and folder go beyond the code page: named in full,
// or by its name alone from the run's current folder (CD, an 8-bit step line).
TEST_F(ScriptHostE2E, ShellStartsAProgramInAFolderNamedBeyondTheCodePage) {
    struct Case {
        const char* Folder; // UTF-8
        bool FromRunFolder;
    };
    const Case cases[] = {{"Grüße", false}, {"日本", false}, {"Grüße", true}};
    std::vector<TaskSpec> tasks;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::filesystem::path sub = Folder(c.Folder);
        std::filesystem::create_directories(sub);
        std::error_code ec;
        if (!std::filesystem::exists(sub / "zvrecorder.exe"))
            std::filesystem::copy_file(zv::testing::ProgramFolder() + "zvrecorder.exe", sub / "zvrecorder.exe", ec);
        ASSERT_FALSE(ec) << c.Folder << ": " << ec.message();
        const std::string n = std::to_string(i + 1), caption = "ZV Shell " + n, log = "shell" + n + ".log";
        std::filesystem::remove(sub / log, ec);
        startedWindows.push_back(caption);
        const std::string in = folder + "\\" + c.Folder + "\\";
        const std::string command =
            c.FromRunFolder ? "zvrecorder " + log + " \"\"" + caption + "\"\""
                            : "\"\"" + in + "zvrecorder.exe\"\" \"\"" + in + log + "\"\" \"\"" + caption + "\"\"";
        SaveScript("shell" + n + ".bas", "  Shell \"" + command + "\", vbNormalNoFocus\r\n");
        TStrings steps = {"SCRIPT: \"" + Path("shell" + n + ".bas") + "\""};
        if (c.FromRunFolder) // the step line in the code page: "ü" and "ß" as their bytes
            steps.insert(steps.begin(), "CD: " + folder + "\\Gr\xFC\xDF\x65");
        tasks.push_back({"Shell " + n, steps});
    }
    SaveTasks(tasks);
    StartService();

    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i + 1);
        ASSERT_TRUE(DdeExecute("LAUNCH: Shell " + n));
        EXPECT_TRUE(LogHas("Shell " + n + "::Task ended: Shell " + n)) << Log();
        const std::filesystem::path log = Folder(cases[i].Folder) / ("shell" + n + ".log");
        EXPECT_TRUE(WaitUntil([&] { return FileBytes(log).find("READY") != std::string::npos; }, 10000))
            << cases[i].Folder << (cases[i].FromRunFolder ? " from the run's folder" : "") << "\n" << Log();
    }
    EXPECT_EQ(Log().find("Script error"), std::string::npos) << Log();
}

// AppActivate finds a window by a title beyond the code page (its beginning, case ignored), and
// SendKeys types such characters into it whole.
TEST_F(ScriptHostE2E, AppActivateFindsAWindowByATitleBeyondTheCodePageAndSendKeysTypesItsCharacters) {
    const std::filesystem::path wideLog = std::filesystem::path(folder) / "wide.log";
    const std::string otherLog = Path("other.log");
    std::error_code ec;
    std::filesystem::remove(wideLog, ec);
    (void)DeleteFileIfExists(otherLog);
    const std::wstring caption = L"Grüße 日本 Recorder";
    std::wstring line = L"\"" + std::filesystem::path(zv::testing::ProgramFolder() + "zvrecorder.exe").wstring() +
                        L"\" \"" + wideLog.wstring() + L"\" \"" + caption + L"\" -unicode";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    const UniqueHandle process(pi.hProcess), thread(pi.hThread);
    startedWideWindows.push_back(caption);
    ASSERT_TRUE(WaitUntil([&] { return FileBytes(wideLog).find("READY") != std::string::npos; }, 10000));

    SaveScript("activate.bas", "  id = Shell(\"" + RecorderCommand(otherLog, "ZV Script Other") +
                                   "\", vbNormalFocus)\r\n"
                                   "  AppActivate id\r\n"
                                   "  AppActivate \"grÜße 日本\"\r\n"
                                   "  SendKeys \"Grüße 日本 \" & Chr(252)\r\n");
    SaveTasks({{"Activate", {"SCRIPT: \"" + Path("activate.bas") + "\""}}});
    StartService();

    ASSERT_TRUE(DdeExecute("LAUNCH: Activate"));
    EXPECT_TRUE(LogHas("Activate::Task ended: Activate")) << Log();
    EXPECT_EQ(Log().find("Script error"), std::string::npos) << Log();
    EXPECT_TRUE(WaitUntil([&] { return WideCharactersIn(wideLog).size() >= 10; }, 10000));
    EXPECT_EQ(WideCharactersIn(wideLog), L"Grüße 日本 ü");
    EXPECT_EQ(CharactersIn(otherLog), "");
}

// Texts from automation objects reach the script with every character: a dictionary gives back
// what it was given, a file-system object a name beyond the code page. The task's own texts
// (CurrentTask, 8-bit in the task file) come and go in the code page as before, and Debug.Print
// lines and a script's error text reach the log in it.
// The task's own texts are kept in the code page: a text with a character it has no place for is
// refused with a reason (for the task's properties and for a step the Action object hands to the
// service), never kept with "?" in its place.
TEST_F(ScriptHostE2E, ObjectsTextsArriveWholeTheTaskRefusesWhatItsCodePageCannotHoldAndTheLogKeepsIt) {
    const std::string out = Path("objects.txt");
    (void)DeleteFileIfExists(out);
    const std::string task = "Gr\xFC\xDF\x65"; // "Grüße" in the code page, as the task file holds it
    const std::string refusal = "The text has characters that the system's code page (1252) cannot hold; tasks and "
                                "their steps keep their texts in that code page";
    SaveScript("objects.bas", "  Set d = CreateObject(\"Scripting.Dictionary\")\r\n"
                              "  d.Add \"k\", \"Grüße 日本\"\r\n"
                              "  v = d(\"k\")\r\n"
                              "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                              "  n = fso.GetFileName(\"C:\\x\\日本 Grüße.txt\")\r\n"
                              "  t = CurrentTask.TaskName\r\n"
                              "  Open \"" + out + "\" For Output As #1\r\n"
                              "  Print #1, Len(v) & \"|\" & (v = \"Grüße 日本\") & \"|\" & v\r\n"
                              "  Print #1, Len(n) & \"|\" & n\r\n"
                              "  Print #1, Len(t) & \"|\" & (t = \"Grüße\") & \"|\" & t\r\n"
                              "  On Error Resume Next\r\n"
                              "  CurrentTask.WindowName = \"Grüße \" & t & \" 日本\"\r\n"
                              "  Print #1, Err.Number & \"|\" & CurrentTask.WindowName & \"|\" & Err.Description\r\n"
                              "  On Error GoTo 0\r\n"
                              "  Close #1\r\n"
                              "  CurrentTask.WindowName = \"Grüße \" & t\r\n"
                              "  Debug.Print \"Grüße 日本\"\r\n");
    SaveScript("fails.bas", "  Shell \"C:\\nowhere\\日本 Grüße.exe\"\r\n");
    SaveScript("folders.bas", "  Action.MakeDir \"" + folder + "\\Grüße\"\r\n"
                              "  Action.MakeDir \"" + folder + "\\日本\"\r\n");
    SaveTasks({{task, {"SCRIPT: \"" + Path("objects.bas") + "\""}},
               {"Fails", {"SCRIPT: \"" + Path("fails.bas") + "\""}},
               {"Folders", {"SCRIPT: \"" + Path("folders.bas") + "\""}}});
    StartService();

    ASSERT_TRUE(DdeExecute("LAUNCH: " + task));
    EXPECT_TRUE(LogHas(task + "::Task ended: " + task)) << Log();
    EXPECT_EQ(ReadFileText(out), "8|True|Gr\xFC\xDF\x65 \xE6\x97\xA5\xE6\x9C\xAC\r\n"
                                 "12|\xE6\x97\xA5\xE6\x9C\xAC Gr\xFC\xDF\x65.txt\r\n"
                                 "5|True|Gr\xFC\xDF\x65\r\n"
                                 "-2147418113||" + refusal + "\r\n")
        << Log();
    // The run writes the task's changes into the task file once it has ended.
    std::string windowTitle;
    EXPECT_TRUE(WaitUntil(
        [&] {
            ZVTaskList list(Path("TASKS.ZVD"));
            const ZVTask* written = list.LoadTaskFile().ok() ? list.FindTask(task) : nullptr;
            windowTitle = written ? written->WindowTitle : "";
            return !windowTitle.empty();
        },
        10000));
    EXPECT_EQ(windowTitle, "Gr\xFC\xDF\x65 Gr\xFC\xDF\x65");
    EXPECT_NE(Log().find(task + "::Debug.Print: Gr\xFC\xDF\x65 ??"), std::string::npos) << Log();

    ASSERT_TRUE(DdeExecute("LAUNCH: Fails"));
    EXPECT_TRUE(LogHas("Task \"Fails\" failed at line 1")) << Log();
    EXPECT_NE(Log().find("Fails::Fails: Script error (Line #2, Error #53, Text: File not found: "
                         "'C:\\nowhere\\?? Gr\xFC\xDF\x65.exe'"),
              std::string::npos)
        << Log();

    // A folder the code page holds is made by the service; one it cannot hold fails the script
    // with the reason, and the service is handed nothing.
    ASSERT_TRUE(DdeExecute("LAUNCH: Folders"));
    EXPECT_TRUE(LogHas("Task \"Folders\" failed at line 1")) << Log();
    EXPECT_NE(Log().find("Folders::Folders: Script error (Line #3, Error #-2147418113, Text: " + refusal), std::string::npos)
        << Log();
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::is_directory(Folder("Grüße")); }, 10000)) << Log();
    EXPECT_FALSE(std::filesystem::exists(Folder("日本")));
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

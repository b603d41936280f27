// The task service as a whole: Zentrova.exe started from a folder of its own with a task file
// written here, driven through its window messages and DDE macros.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "base/datetime.h"
#include "base/fileio.h"
#include "base/textconv.h"
#include "base/registrypaths.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

constexpr TDateTime Sec = 1.0 / 86400.0;
// Raised on request only (the service reads ZENTROVA_TEST_FAULTS).
constexpr UINT ZVM_TESTFAULT = ZVM_BASE - 1;

class ServiceE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "zverr.log"})
            (void)DeleteFileIfExists(Path(name));
        ASSERT_TRUE(CopyProgram("Zentrova.exe", folder));
        ASSERT_TRUE(CopyProgram("ZVNT.dll", folder));
        uidriver::PrepareWineWindows("Zentrova.exe");
    }

    // A message box of the service, waited for while this thread keeps serving the stand-in.
    // The service's message box of that caption, waited for while the process that is to show it
    // runs (a service reading a large damaged file on a busy machine takes its time); none once
    // the process has ended without it.
    std::optional<uidriver::MessageBoxInfo> WaitMessageBox(const std::string& caption, const ServiceProcess* shownBy = nullptr) {
        const HANDLE process = (shownBy ? shownBy : &service)->Process();
        std::optional<uidriver::MessageBoxInfo> box;
        WaitUntil(
            [&] {
                box = uidriver::FindMessageBox(caption, 0);
                return box.has_value() || (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0);
            },
            60000);
        return box;
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    ZVTask& Add(ZVTaskList& list, const std::string& name, TDateTime start, int lateFlags, int unit = iuHour) {
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->StartTime = start;
        t->Enabled = true;
        t->Repeating = 1;
        t->Interval = 1;
        t->IntervalUnit = unit;
        t->TriggerFlags = tfSchedule;
        t->LateFlags = lateFlags;
        t->Steps = {"REM: \"" + name + "\""};
        t->StepCount = 1;
        return *t;
    }

    void WriteTasks(const std::function<void(ZVTaskList&)>& fill) {
        ZVTaskList list(Path("TASKS.ZVD"));
        fill(list);
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }

    std::unique_ptr<ZVTaskList> ReadTasks() {
        auto list = std::make_unique<ZVTaskList>(Path("TASKS.ZVD"));
        EXPECT_TRUE(list->LoadTaskFile().ok());
        return list;
    }

    void StartService(const NumberValues& numbers = {}) {
        std::string failure;
        window = StartAnnouncedService(service, settings, folder, folder, failure, {}, numbers);
        ASSERT_NE(window, nullptr) << failure;
    }

    bool WaitTaskStart(const std::string& name, DWORD timeoutMs = 8000) {
        return WaitUntil([&] { return settings.Has(ZVM_TASKSTART, name); }, timeoutMs);
    }

    void PostAtom(UINT msg, const std::string& text) {
        const ATOM a = GlobalAddAtomA(text.c_str());
        ASSERT_NE(a, 0);
        ASSERT_TRUE(PostMessageA(window, msg, a, static_cast<LPARAM>(text.size() + 1)));
    }

    std::string folder;
    SettingsStandIn settings;
    ServiceProcess service;
    HWND window = nullptr;
};

} // namespace

TEST_F(ServiceE2E, ASecondStartExitsSilentlyAndTheFirstAnnouncesItself) {
    WriteTasks([](ZVTaskList&) {});
    StartService();
    ServiceProcess second;
    ASSERT_TRUE(second.Start(folder));
    EXPECT_EQ(second.WaitExit(10000), 0u);
    EXPECT_EQ(CountServiceWindows(), 1);
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 5000));
    EXPECT_TRUE(settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher enabled."));
    EXPECT_TRUE(settings.Has(ZVM_PROCESSINGON));
    EXPECT_TRUE(settings.Has(ZVM_UPDATE));
    EXPECT_NE(ReadFileText(Path("Zentrova.log")).find("Zentrova Launcher Started"), std::string::npos);
}

// A resident service keeps every library it loads: the ones it needs only for some steps,
// windows or the network stay out of it until first used.
TEST_F(ServiceE2E, StartsWithoutTheLibrariesItLoadsOnFirstUse) {
    WriteTasks([&](ZVTaskList& list) { Add(list, "Later", Now() + 1.0, lfRunImmediately); });
    StartService();
    std::vector<HMODULE> modules(512);
    DWORD needed = 0;
    ASSERT_TRUE(EnumProcessModulesEx(service.Process(), modules.data(),
                                     static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed, LIST_MODULES_ALL));
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    std::vector<std::string> loaded;
    for (HMODULE m : modules) {
        char name[MAX_PATH] = "";
        GetModuleBaseNameA(service.Process(), m, name, sizeof name);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        loaded.push_back(lower);
    }
    ASSERT_NE(std::find(loaded.begin(), loaded.end(), "zentrova.exe"), loaded.end());
    // The 32-bit build imports these libraries at start.
    if (sizeof(void*) == 8) {
        for (const char* later : {"comctl32.dll", "comdlg32.dll", "winspool.drv", "ws2_32.dll", "iphlpapi.dll",
                                  "winmm.dll", "oleaut32.dll", "msimg32.dll"}) {
            EXPECT_EQ(std::find(loaded.begin(), loaded.end(), later), loaded.end()) << later << " is loaded at start";
        }
    }
}

TEST_F(ServiceE2E, ScheduledTasksRunOnTimeOrByTheirLateOptions) {
    const TDateTime now = Now();
    WriteTasks([&](ZVTaskList& list) {
        Add(list, "Late run", now - 1, lfRunImmediately | lfRescheduleFromSetTime);
        Add(list, "Late skip", now - 1, lfDontRun | lfRescheduleFromSetTime);
        Add(list, "Late ask", now - 1, lfPrompt | lfRescheduleFromSetTime).Holding = true; // left by a crash
        Add(list, "Expired", now - 1, lfRunImmediately | lfEndTimeInForce | lfRescheduleFromSetTime).EndTime =
            now - 0.5;
    });
    StartService();
    EXPECT_TRUE(FileExists(Path("~TASKS.ZVD")));
    // An edit while the service runs, as Settings makes it: under the task file lock, then
    // ZVM_UPDATE. Late it would not run: running proves it was found on time.
    TDateTime onTimeAt = 0;
    {
        ZVTaskList list(Path("TASKS.ZVD"));
        TaskFileLock lock;
        ASSERT_EQ(list.LockTaskFile(1, lock), 1);
        onTimeAt = Now() + 2 * Sec;
        Add(list, "On time", onTimeAt, lfRescheduleFromSetTime, iuMinute);
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    PostMessageA(window, ZVM_UPDATE, 0, 0);

    auto box = WaitMessageBox("Late ask");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "This task is late.  Would you like to launch it anyway?");
    EXPECT_EQ(box->buttons, (TStrings{"Yes", "No"}));
    // The question holds the task's mark, written by the marks' own thread.
    EXPECT_TRUE(WaitUntil([] { return ReadProductDword("Late ask", "Running").value_or(0) == 1u; }, 10000));
    EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "Yes"));

    EXPECT_TRUE(WaitTaskStart("Late ask"));
    EXPECT_TRUE(WaitTaskStart("Late run"));
    EXPECT_TRUE(WaitTaskStart("On time", 10000));
    Pump(1500);
    EXPECT_FALSE(settings.Has(ZVM_TASKSTART, "Late skip"));
    EXPECT_FALSE(settings.Has(ZVM_TASKSTART, "Expired"));
    EXPECT_EQ(settings.Count(ZVM_TASKSTART, "On time"), 1);

    auto list = ReadTasks();
    const TDateTime later = Now();
    for (const char* name : {"Late run", "Late skip", "Late ask"}) {
        SCOPED_TRACE(name);
        const ZVTask* t = list->FindTask(name);
        ASSERT_NE(t, nullptr);
        EXPECT_GT(t->StartTime, later);
        EXPECT_TRUE(t->Enabled);
        EXPECT_FALSE(t->Holding);
    }
    EXPECT_NEAR(list->FindTask("On time")->StartTime, onTimeAt + 60 * Sec, 1.5 * Sec);
    EXPECT_FALSE(list->FindTask("Expired")->Enabled);
}

TEST_F(ServiceE2E, RunTaskAndPlayStepsMessagesStartRuns) {
    WriteTasks([&](ZVTaskList& list) {
        Add(list, "By name", Now() + 1, 0).Enabled = false;
        Add(list, "Task Interpreter", Now() + 1, 0).TriggerFlags = 0; // a stored task of the same name
    });
    StartService();

    PostAtom(ZVM_RUNTASK, "No such task");
    PostAtom(ZVM_RUNTASK, "By name");
    EXPECT_TRUE(WaitTaskStart("By name"));
    // Deleted: the number may already name another text, so look for the text itself.
    EXPECT_EQ(GlobalFindAtomA("No such task"), 0);
    EXPECT_FALSE(settings.Has(ZVM_TASKSTART, "No such task"));

    PostAtom(ZVM_PLAYSTEPS, "PLAYSTEPS: CREATEVAR: \"one\",\"1\"\rCREATEVAR: \"two\",\"2\"\rDISABLETASK: ");
    EXPECT_TRUE(WaitTaskStart("Task Interpreter"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string log = ReadFileText(Path("Zentrova.log"));
            return log.find("Task Interpreter::CREATEVAR: \"one\",\"1\" Step Okay") != std::string::npos &&
                   log.find("Task Interpreter::CREATEVAR: \"two\",\"2\" Step Okay") != std::string::npos;
        },
        5000));
    // The played steps belong to no list: DISABLETASK never reaches the stored task.
    Pump(500);
    auto list = ReadTasks();
    EXPECT_EQ(list->Count, 2);
    EXPECT_TRUE(list->FindTask("Task Interpreter")->Enabled);
}

TEST_F(ServiceE2E, ProcessingOffStopsTheScanAndIsKeptInTheRegistry) {
    WriteTasks([](ZVTaskList&) {});
    StartService();
    PostMessageA(window, ZVM_STOPPROCESSING, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_PROCESSINGOFF); }, 5000));
    EXPECT_EQ(ReadProductDword("Processing").value_or(99), 0u);
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher disabled."); }, 5000));
    {
        ZVTaskList list(Path("TASKS.ZVD"));
        TaskFileLock lock;
        ASSERT_EQ(list.LockTaskFile(1, lock), 1);
        Add(list, "Soon", Now() + 1 * Sec, lfRunImmediately, iuMinute);
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    PostMessageA(window, ZVM_UPDATE, 0, 0);
    Pump(4000);
    EXPECT_FALSE(settings.Has(ZVM_TASKSTART, "Soon"));

    // The state survives a restart.
    service.Stop();
    ASSERT_TRUE(service.Start(folder));
    window = service.WaitWindow();
    Pump(2000);
    EXPECT_FALSE(settings.Has(ZVM_TASKSTART, "Soon"));
    PostMessageA(window, ZVM_STARTPROCESSING, 0, 0);
    EXPECT_TRUE(WaitTaskStart("Soon")); // late now, and set to run when late
    EXPECT_EQ(ReadProductDword("Processing").value_or(99), 1u);
}

TEST_F(ServiceE2E, DdeMacrosHaveTheirEffects) {
    WriteTasks([&](ZVTaskList& list) {
        Add(list, "Manual", Now() + 1, 0).Enabled = false;
        Add(list, "Nightly CLEARLOG", Now() + 1, 0).Enabled = false;
    });
    StartService();

    // The DDE name is registered during the start-up, after the window exists.
    ASSERT_TRUE(WaitUntil([] { return DdeExecute("LAUNCH: Manual"); }, 10000));
    EXPECT_TRUE(WaitTaskStart("Manual"));

    // Part of a task name, CLEARLOG does not clear; as the whole line it does.
    ASSERT_TRUE(DdeExecute("LAUNCH: Nightly CLEARLOG"));
    EXPECT_TRUE(WaitTaskStart("Nightly CLEARLOG"));
    EXPECT_NE(ReadFileText(Path("Zentrova.log")).find("Started"), std::string::npos);
    ASSERT_TRUE(DdeExecute("CLEARLOG"));
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText(Path("Zentrova.log")).find("Started") == std::string::npos; },
                          5000));

    // UPDATE reloads the list: a task added to the file meanwhile can be launched.
    {
        ZVTaskList list(Path("TASKS.ZVD"));
        ASSERT_TRUE(list.LoadTaskFile().ok());
        Add(list, "Added later", Now() + 1, 0).Enabled = false;
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    ASSERT_TRUE(DdeExecute("UPDATE"));
    ASSERT_TRUE(DdeExecute("LAUNCH: Added later"));
    EXPECT_TRUE(WaitTaskStart("Added later"));

    ASSERT_TRUE(DdeExecute("KILL: Manual"));
    ASSERT_TRUE(DdeExecute("PLAYSTEPS: REM: \"a\"\r\nREM: \"b\""));
    EXPECT_TRUE(WaitTaskStart("Task Interpreter"));

    // [IMPORT] of a package whose task name exists already: the new task gets a "+"; its
    // attachment is written to the expanded target, and the stored task points at that file.
    char temp[MAX_PATH] = "";
    ASSERT_GT(GetEnvironmentVariableA("TEMP", temp, MAX_PATH), 0u);
    const std::string written = std::string(temp) + "\\zv-e2e-attachment.txt";
    DeleteFileA(written.c_str());
    {
        ZVTaskList source;
        ZVTask& t = Add(source, "Manual", Now() + 1, 0);
        {
            std::ofstream(Path("attachment.txt"), std::ios::binary) << "attached";
        }
        ZVDeployable* d = t.AddDeployable();
        d->Name = "note";
        d->LocalPath = Path("attachment.txt");
        d->RemotePath = "%TEMP%\\zv-e2e-attachment.txt";
        ASSERT_TRUE(source.ExportTask(Path("manual.zvt"), t));
    }
    ASSERT_TRUE(DdeExecute("[[IMPORT] \"" + Path("manual.zvt") + "\"]"));
    auto box = WaitMessageBox("Loaded Task");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "A task with the name \"Manual\" already exists in your taskfile.  Zentrova has changed the "
                         "name of this new task to \"Manual+\"");
    EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "OK"));
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText(Path("TASKS.ZVD")).find("Manual+") != std::string::npos; }, 5000));
    EXPECT_EQ(ReadFileText(written), "attached");
    {
        ZVTaskList stored(Path("TASKS.ZVD"));
        ASSERT_TRUE(stored.LoadTaskFile().ok());
        ZVTask* imported = stored.FindTask("Manual+");
        ASSERT_NE(imported, nullptr);
        ASSERT_EQ(imported->Deployables.size(), 1u);
        EXPECT_TRUE(SameText(imported->Deployables[0]->LocalPath, written)) << imported->Deployables[0]->LocalPath;
    }

    // KILLZENTROVA as the whole line ends the service in order; nothing after it runs.
    ASSERT_TRUE(DdeExecute("[KILLZENTROVA]"));
    EXPECT_EQ(service.WaitExit(10000), 0u);
    EXPECT_TRUE(settings.Has(ZVM_CLOSESETTINGS));
    EXPECT_TRUE(settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher shutdown (by a task)."));
}

// A package the [IMPORT] macro names chooses where its attached files go; the service writes them
// as pushed files, never over its own list (kept outside the program folder here) nor beside the
// program: each such import fails with its message, the files stay byte for byte, and no task is
// added.
TEST_F(ServiceE2E, AnImportedPackageNeverWritesTheServicesListOrAFileBesideTheProgram) {
    const std::string data = Path("data");
    CreateDirectoryA(data.c_str(), nullptr);
    for (const char* name : {"\\TASKS.ZVD", "\\~TASKS.ZVD"})
        (void)DeleteFileIfExists(data + name);
    {
        ZVTaskList list(data + "\\TASKS.ZVD");
        Add(list, "Stored", Now() + 1, 0);
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    std::string failure;
    window = StartAnnouncedService(service, settings, folder, data, failure);
    ASSERT_NE(window, nullptr) << failure;
    std::ofstream(Path("attachment.txt"), std::ios::binary) << "attached";
    for (const std::string& target : {data + "\\TASKS.ZVD", data + "\\tasks.zvd.", Path("ZVNT.dll")}) {
        SCOPED_TRACE(target);
        const std::string list = ReadFileText(data + "\\TASKS.ZVD"), library = ReadFileText(Path("ZVNT.dll"));
        {
            ZVTaskList source;
            ZVTask& t = Add(source, "Imported", Now() + 1, 0);
            ZVDeployable* d = t.AddDeployable();
            d->Name = "note";
            d->LocalPath = Path("attachment.txt");
            d->RemotePath = target;
            ASSERT_TRUE(source.ExportTask(Path("hostile.zvt"), t));
        }
        ASSERT_TRUE(WaitUntil([&] { return DdeExecute("[[IMPORT] \"" + Path("hostile.zvt") + "\"]"); }, 10000));
        auto box = WaitMessageBox("Deployable Error");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, "The output deployable file '" + target +
                                 "' could not be opened.  The deployable will not be extracted.");
        EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "OK"));
        EXPECT_EQ(ReadFileText(data + "\\TASKS.ZVD"), list);
        EXPECT_TRUE(ReadFileText(Path("ZVNT.dll")) == library) << "ZVNT.dll changed";
    }
    auto stored = std::make_unique<ZVTaskList>(data + "\\TASKS.ZVD");
    ASSERT_TRUE(stored->LoadTaskFile().ok());
    EXPECT_NE(stored->FindTask("Stored"), nullptr);
    EXPECT_EQ(stored->FindTask("Imported"), nullptr);
}

TEST_F(ServiceE2E, UnhandledExceptionsAreAppendedToZverrLog) {
    WriteTasks([](ZVTaskList&) {});
    SetEnvironmentVariableA("ZENTROVA_TEST_FAULTS", "1");
    StartService();
    SetEnvironmentVariableA("ZENTROVA_TEST_FAULTS", nullptr);
    PostMessageA(window, ZVM_TESTFAULT, 0, 0);
    PostMessageA(window, ZVM_TESTFAULT, 0, 0);
    std::string log;
    EXPECT_TRUE(WaitUntil(
        [&] {
            log = ReadFileText(Path("zverr.log"));
            return log.find("ZENTROVA.EXE: ", 1) != std::string::npos;
        },
        5000));
    EXPECT_EQ(log.rfind("ZENTROVA.EXE: ", 0), 0u);
    EXPECT_NE(log.find("in module Zentrova.exe at 00000000.\nTest fault raised on request.ZENTROVA.EXE: "),
              std::string::npos);
    EXPECT_NE(log.back(), '\n');
    // The service goes on.
    EXPECT_NE(FindService(), nullptr);
}

TEST_F(ServiceE2E, ADamagedTaskFileIsReportedAndNeverReplacesTheLastGoodBackup) {
    WriteTasks([&](ZVTaskList& list) { Add(list, "Kept", Now() + 1, 0); });
    ASSERT_TRUE(CopyFileOverwrite(Path("TASKS.ZVD"), Path("~TASKS.ZVD")));
    const std::string good = ReadFileText(Path("TASKS.ZVD"));
    // The header stands, the record breaks off after the task's name.
    const size_t cut = good.find("Kept\r\n") + 6;
    ASSERT_TRUE(WriteFileReplacing(Path("TASKS.ZVD"), good.substr(0, cut) + "not a date\r\n"));

    ResetProductKey({{"TaskFile", Path("TASKS.ZVD")}, {"LogFile", Path("Zentrova.log")}},
                    {{"ScanTime", 1}, {"LogThreshold", 0}, {"LogEvents", 1}, {"FirstRun", 0}});
    ASSERT_TRUE(service.Start(folder));
    auto box = WaitMessageBox("Task File Error");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text.rfind("Could not read task file.  The file may be corrupt.", 0), 0u);
    EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "OK"));
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 10000));
    EXPECT_EQ(ReadFileText(Path("~TASKS.ZVD")), good);
    EXPECT_NE(ReadFileText(Path("TASKS.ZVD")), good); // left as it was for the user to mend
}

TEST_F(ServiceE2E, AFailedReloadLeavesTheTriggersOnAndTheFileUnlocked) {
    WriteTasks([&](ZVTaskList& list) { Add(list, "Kept", Now() + 1, 0); });
    StartService();
    const std::string good = ReadFileText(Path("TASKS.ZVD"));
    ASSERT_TRUE(WriteFileReplacing(Path("TASKS.ZVD"), good.substr(0, good.find("Kept\r\n") + 6) + "broken\r\n"));
    PostMessageA(window, ZVM_UPDATE, 0, 0);
    Pump(1000);

    ZVTaskList list(Path("TASKS.ZVD"));
    list.LockTimeoutMs = 1000;
    TaskFileLock lock;
    ASSERT_EQ(list.LockTaskFile(1, lock), -3); // the service holds no lock; the file is still damaged
    ASSERT_TRUE(WriteFileReplacing(Path("TASKS.ZVD"), good));
    ASSERT_EQ(list.LockTaskFile(1, lock), 1);
    Add(list, "Due", Now() + 1 * Sec, 0, iuMinute);
    ASSERT_TRUE(list.SaveTaskFile().ok());
    lock.reset();
    PostMessageA(window, ZVM_UPDATE, 0, 0);
    EXPECT_TRUE(WaitTaskStart("Due"));
}

TEST_F(ServiceE2E, QueriesPreferencesAndEndingRunsByName) {
    WriteTasks([&](ZVTaskList& list) {
        ZVTask& t = Add(list, "Long", Now() + 1, 0);
        t.Enabled = false;
        t.Steps = {"PAUSE: 60 seconds"};
        ZVTask& endless = Add(list, "Endless script", Now() + 1, 0);
        endless.Enabled = false;
        endless.Steps = {"SCRIPT: \"" + Path("endless.bas") + "\""};
    });
    ASSERT_TRUE(WriteFileReplacing(Path("endless.bas"), "Sub Main\r\n  Do\r\n  Loop\r\nEnd Sub\r\n"));
    ASSERT_TRUE(CopyProgram("Tindrel.dll", folder)); // the script's objects
    StartService();

    PostMessageA(window, ZVM_QUERYENABLED, 0, 0);
    PostMessageA(window, ZVM_QUERYONLINE, 0, 0);
    PostMessageA(window, ZVM_KILLSETTINGS, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_CLOSESETTINGS); }, 5000));
    auto wParamOf = [&](UINT msg) {
        for (const auto& m : settings.Messages)
            if (m.Msg == msg)
                return static_cast<int>(m.WParam);
        return -1;
    };
    EXPECT_EQ(wParamOf(ZVM_ENABLEDSTATE), 1);
    EXPECT_EQ(wParamOf(ZVM_ONLINESTATE), 0);

    // The preferences are read again and their change flag cleared.
    UniqueRegKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, regpath::Product, 0, KEY_SET_VALUE, key.put()), ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExA(key.get(), "PrefsChanged", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    key.reset();
    PostMessageA(window, ZVM_PREFSCHANGED, 0, 0);
    EXPECT_TRUE(WaitUntil([] { return ReadProductDword("PrefsChanged").value_or(1) == 0; }, 5000));

    // Two runs of one task: ZVM_KILLTASK ends both; a run ends with ZVM_TASKEND and ZVM_UPDATE.
    PostAtom(ZVM_RUNTASK, "Long");
    PostAtom(ZVM_RUNTASK, "Long");
    EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKSTART, "Long") == 2; }, 8000));
    const int updatesBefore = settings.Count(ZVM_UPDATE);
    Pump(500);
    EXPECT_EQ(settings.Count(ZVM_TASKEND), 0);
    PostAtom(ZVM_KILLTASK, "Long");
    EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) == 2; }, 8000));
    EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_UPDATE) >= updatesBefore + 2; }, 5000));

    // The DDE macro ends runs by name too.
    ASSERT_TRUE(WaitUntil([] { return DdeExecute("LAUNCH: Long"); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKSTART, "Long") == 3; }, 8000));
    ASSERT_TRUE(DdeExecute("KILL: Long"));
    EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) == 3; }, 8000));

    // A step that the end of the run cut short is logged as ended, not as done.
    ASSERT_TRUE(DdeExecute("LAUNCH: Endless script"));
    EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKSTART, "Endless script") == 1; }, 8000));
    Pump(1000);
    ASSERT_TRUE(DdeExecute("KILL: Endless script"));
    EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) == 4; }, 8000));
    const std::string log = ReadFileText(Path("Zentrova.log"));
    const std::string step = "Endless script::SCRIPT: \"" + Path("endless.bas") + "\"";
    EXPECT_NE(log.find(step + " Step Ended: cut short by the end of the run."), std::string::npos) << log;
    EXPECT_EQ(log.find(step + " Step Okay"), std::string::npos) << log;
    EXPECT_NE(log.find("Long::PAUSE: 60 seconds Step Ended: cut short by the end of the run."), std::string::npos);
    EXPECT_EQ(log.find("Long::PAUSE: 60 seconds Step Okay"), std::string::npos);
}

TEST_F(ServiceE2E, StartUpReadsTheFirstRunMarkOnceAndClearsWhatAnEarlierRunLeft) {
    WriteTasks([](ZVTaskList&) {});
    ResetProductKey({{"TaskFile", Path("TASKS.ZVD")}, {"LogFile", Path("Zentrova.log")}},
                    {{"ScanTime", 1}, {"ShowTrayIcon", 0}, {"FirstRun", 1}, {"ShutdownZentrova", 1}});
    UniqueRegKey running;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, regpath::Running, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, running.put(),
                              nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExA(running.get(), "Left over", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    running.reset();

    ASSERT_TRUE(service.Start(folder));
    ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 10000));
    EXPECT_FALSE(ReadProductDword("FirstRun").has_value()); // read once, then gone
    EXPECT_EQ(ReadProductDword("ShutdownZentrova").value_or(99), 0u);
    EXPECT_FALSE(ReadProductDword("Left over", "Running").has_value());
}

// A damaged task file (a record whose checksum fails, or a header line that carries 20 MB after
// its fields): "Yes" goes on with the passwords blanked and leaves the backup as the last sound
// file; "No" ends the service, and the question never comes back as a message box.
TEST_F(ServiceE2E, TheChecksumQuestionKeepsTheBackupOnYesAndEndsTheServiceOnNo) {
    struct Case {
        const char* damage;
        const char* answer;
        bool runs;
    } cases[] = {{"a record", "Yes", true},
                 {"a record", "No", false},
                 {"20 MB after the header's fields", "Yes", true},
                 {"20 MB after the header's fields", "No", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.damage) + ", " + c.answer);
        settings.Messages.clear();
        WriteTasks([&](ZVTaskList& list) { Add(list, "Kept", Now() + 1, 0); });
        const std::string good = ReadFileText(Path("TASKS.ZVD"));
        ASSERT_TRUE(CopyFileOverwrite(Path("TASKS.ZVD"), Path("~TASKS.ZVD")));
        std::string damaged = good;
        if (std::string(c.damage) == "a record")
            damaged[damaged.find("Kept\r\n")] = 'k'; // the checksum no longer matches
        else
            damaged.insert(damaged.find("\r\n"), std::string(20 << 20, 'x'));
        ASSERT_TRUE(WriteFileReplacing(Path("TASKS.ZVD"), damaged));

        ResetProductKey({{"TaskFile", Path("TASKS.ZVD")}, {"LogFile", Path("Zentrova.log")}},
                        {{"ScanTime", 1}, {"LogThreshold", 0}, {"LogEvents", 1}, {"FirstRun", 0}});
        ServiceProcess run;
        ASSERT_TRUE(run.Start(folder));
        auto box = WaitMessageBox("Invalidate Passwords?", &run);
        ASSERT_TRUE(box);
        EXPECT_TRUE(uidriver::AnswerMessageBox(*box, c.answer));
        if (c.runs) {
            EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 10000));
        } else {
            EXPECT_EQ(run.WaitExit(10000), 0u);
            EXPECT_FALSE(uidriver::FindMessageBox("Invalidate Passwords?", 0).has_value());
            EXPECT_FALSE(settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."));
        }
        EXPECT_EQ(ReadFileText(Path("~TASKS.ZVD")), good);
        run.Stop();
        (void)DeleteFileIfExists(Path("TASKS.ZVD")); // up to 20 MB the test folder need not keep
    }
}

// A file cut to its marker is refused like any damaged file and never saved over.
TEST_F(ServiceE2E, AFileCutToItsMarkerIsRefusedAndKept) {
    ASSERT_TRUE(WriteFileReplacing(Path("TASKS.ZVD"), "__ZVTLST__"));
    ResetProductKey({{"TaskFile", Path("TASKS.ZVD")}, {"LogFile", Path("Zentrova.log")}},
                    {{"ScanTime", 1}, {"LogThreshold", 0}, {"LogEvents", 1}, {"FirstRun", 0}});
    ASSERT_TRUE(service.Start(folder));
    auto box = WaitMessageBox("Corrupt Task File");
    ASSERT_TRUE(box);
    EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "OK"));
    window = service.WaitWindow();
    ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 10000));
    // A reload refuses it again; nothing is written over it.
    PostMessageA(window, ZVM_UPDATE, 0, 0);
    Pump(1000);
    EXPECT_EQ(ReadFileText(Path("TASKS.ZVD")), "__ZVTLST__");
}

// A shut-down asked for while a run waits in one of its dialogs ends the run and the service.
TEST_F(ServiceE2E, ShutDownEndsARunWaitingInItsDialog) {
    struct Case {
        const char* steps;
        const char* formClass; // null: a message box
        const char* caption;
    } cases[] = {
        {"INPUTTOVAR: Your Name,Type your name:,answer,0", "TZVInputBox", "Your Name"},
        {"MESSAGE: Wait for me,0", nullptr, "Zentrova Message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        settings.Messages.clear();
        WriteTasks([](ZVTaskList&) {});
        ServiceProcess run;
        ResetProductKey({{"TaskFile", Path("TASKS.ZVD")}, {"LogFile", Path("Zentrova.log")}},
                        {{"ScanTime", 1}, {"ShowTrayIcon", 0}, {"FirstRun", 0}});
        ASSERT_TRUE(run.Start(folder));
        ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 10000));
        ASSERT_TRUE(WaitUntil([&] { return DdeExecute(std::string("PLAYSTEPS: ") + c.steps); }, 10000));
        const bool shown = WaitUntil(
            [&] {
                return c.formClass ? uidriver::FindForm(c.formClass, c.caption, 0) != nullptr
                                   : uidriver::FindMessageBox(c.caption, 0).has_value();
            },
            10000);
        ASSERT_TRUE(shown);
        if (!c.formClass) {
            // A short text under its caption: the box is as wide as the caption needs.
            CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
            const auto box = uidriver::FindMessageBox(c.caption, 0);
            ASSERT_TRUE(box);
            EXPECT_TRUE(uidriver::SaveScreenshot(box->window, std::string(ZV_SCREENSHOT_DIR) + "\\service-message-box.png"));
        }
        ASSERT_TRUE(PostMessageA(FindService(), ZVM_KILLZENTROVA, 0, 0));
        EXPECT_EQ(run.WaitExit(8000), 0u);
        EXPECT_EQ(FindService(), nullptr);
        run.Stop();
    }
}

// Help in the tray menu opens the help file as the configuration manager's Help does, and says
// so when the help file (not part of the suite) is missing.
TEST_F(ServiceE2E, TheTrayMenusHelpSaysWhenTheHelpFileIsMissing) {
    ASSERT_TRUE(CopyProgram("Settings.exe", folder)); // the tray icon shows only beside it
    (void)DeleteFileIfExists(Path("ZV4.hlp"));
    WriteTasks([](ZVTaskList&) {});
    StartService({{"ShowTrayIcon", 1}});
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HWND tray = nullptr;
    for (HWND w = nullptr; !tray && (w = FindWindowExA(nullptr, w, "TTrayCompWindow", nullptr)) != nullptr;) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid)
            tray = w;
    }
    ASSERT_NE(tray, nullptr) << "the tray icon's window";
    PostMessageA(tray, 1124, 0, WM_RBUTTONDOWN); // the icon's callback: a right press
    PostMessageA(tray, 1124, 0, WM_RBUTTONUP);
    ASSERT_TRUE(uidriver::ChoosePopupMenuItem(tray, 2)); // Open, Enable Automated Processing, Help
    auto box = WaitMessageBox("Help Not Available");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "The help file ZV4.hlp could not be found in your Zentrova directory.");
    EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "OK"));
}

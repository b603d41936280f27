// The task list as the real service and the real configuration manager share it: a file another
// program rewrote with a name given twice, a disk on which the list cannot be written, Settings
// reading the list while the service writes it, and two runs of one task open at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "base/datetime.h"
#include "base/ddeclient_win32.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/disklinks_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

constexpr TDateTime Sec = 1.0 / 86400.0;
constexpr const char* MessageCaption = "Zentrova Message";

class TaskListE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\tasklist-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareFolder(folder, SettingsPrograms,
                                {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "note.txt", "TaskOne.txt", "TaskTwo.txt"}),
                  "");
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
    }
    void TearDown() override {
        CloseSettings(settings);
        service.Stop();
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    static std::string Shot(const std::string& name) { return std::string(ZV_TEST_WORK_DIR) + "\\..\\" + name; }

    static ZVTask& Add(ZVTaskList& list, const std::string& name, std::vector<std::string> steps) {
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->Enabled = true;
        t->StartTime = Now() + 1;
        t->Steps = std::move(steps);
        t->StepCount = static_cast<int>(t->Steps.size());
        return *t;
    }
    // A task on a schedule: every `interval` of the unit from `start`, run at once when late and
    // rescheduled from the time that was set.
    static ZVTask& AddScheduled(ZVTaskList& list, const std::string& name, TDateTime start, int interval, int unit,
                                std::vector<std::string> steps) {
        ZVTask& t = Add(list, name, std::move(steps));
        t.StartTime = start;
        t.Repeating = 1;
        t.Interval = interval;
        t.IntervalUnit = unit;
        t.TriggerFlags = tfSchedule;
        t.LateFlags = lfRunImmediately | lfRescheduleFromSetTime;
        return t;
    }
    void WriteTasks(const std::string& path, const std::function<void(ZVTaskList&)>& fill) {
        ZVTaskList list(path);
        fill(list);
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    void StartServiceWithStandIn(const TextValues& texts = {}) {
        std::string failure;
        window = StartAnnouncedService(service, standIn, folder, folder, failure, texts);
        ASSERT_NE(window, nullptr) << failure;
    }
    int Occurrences(const std::string& text, const std::string& part) const {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++n;
        return n;
    }

    std::string folder;
    SettingsStandIn standIn;
    ServiceProcess service;
    zv::UniqueHandle settings;
    HWND window = nullptr;
};

// The visible message boxes of the runs, front first.
std::vector<HWND> RunMessages() {
    std::vector<HWND> found;
    for (HWND w : ui::VisibleTopLevelWindows()) {
        char caption[64] = {};
        GetWindowTextA(w, caption, sizeof caption);
        if (std::string(caption) == MessageCaption)
            found.push_back(w);
    }
    return found;
}

// Where a window stands among the visible top-level windows, front first; -1 when not there.
int ZOrderOf(HWND window) {
    const std::vector<HWND> windows = ui::VisibleTopLevelWindows();
    const auto at = std::find(windows.begin(), windows.end(), window);
    return at == windows.end() ? -1 : static_cast<int>(at - windows.begin());
}

} // namespace

// Another program (a script, an editor, an older copy of Settings) rewrites the list whole with the
// first task renamed in place to the second's name. The service's scheduled saves that follow keep
// every task, in the rewrite's order, in the list and in its backup, and a start by that name runs
// the first of the two, as it does after a fresh start.
TEST_F(TaskListE2E, AnOutsideRewriteGivingTwoTasksOneNameLosesNoTaskAndAStartByThatNameRunsTheFirst) {
    ASSERT_TRUE(WriteFileReplacing(Path("note.txt"), "a note\r\n"));
    const auto copyTo = [&](const std::string& name) {
        return "COPY: \"" + Path("note.txt") + "\",\"" + Path(name + ".txt") + "\"";
    };
    WriteTasks(Path("TASKS.ZVD"), [&](ZVTaskList& list) {
        for (const char* name : {"TaskOne", "TaskTwo", "TaskThree", "TaskFour"})
            Add(list, name, {copyTo(name)});
        // Runs every second: the service saves the list each time.
        AddScheduled(list, "Ticker", Now() + 2 * Sec, 1, iuSecond, {"REM: \"tick\""});
    });
    StartServiceWithStandIn();

    {
        // The other program's rewrite, under the lock and put in place by rename.
        ZVTaskList other(Path("TASKS.ZVD"));
        TaskFileLock lock;
        ASSERT_EQ(other.LockTaskFile(1, lock), 1);
        other.FindTask("TaskOne")->Name = "TaskTwo";
        ASSERT_TRUE(other.SaveTaskFile().ok());
    }
    // Two scheduled saves after it: the second makes the first the backup.
    std::optional<FileStamp> last = GetFileStamp(Path("TASKS.ZVD"));
    int saves = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto now = GetFileStamp(Path("TASKS.ZVD"));
            if (now && last && !(*now == *last)) {
                ++saves;
                last = now;
            }
            return saves >= 2;
        },
        30000))
        << "the service saved the list " << saves << " times";
    for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD"}) {
        ZVTaskList kept(Path(name));
        ASSERT_TRUE(kept.LoadTaskFile().ok()) << name;
        EXPECT_EQ(kept.Count, 5) << name;
        std::vector<std::string> order;
        for (const ZVTask* t = kept.First; t; t = t->Next)
            order.push_back(t->Name);
        EXPECT_EQ(order, (std::vector<std::string>{"TaskTwo", "TaskTwo", "TaskThree", "TaskFour", "Ticker"}))
            << name << " keeps the rewrite's order";
        const ZVTask* first = kept.FindTask("TaskTwo", 0);
        const ZVTask* second = kept.FindTask("TaskTwo", 1);
        ASSERT_TRUE(first && second) << name;
        EXPECT_EQ(first->Steps, std::vector<std::string>{copyTo("TaskOne")}) << name;
        EXPECT_EQ(second->Steps, std::vector<std::string>{copyTo("TaskTwo")}) << name;
    }

    ASSERT_TRUE(DdeExecute("LAUNCH: TaskTwo"));
    EXPECT_TRUE(WaitUntil([&] { return FileExists(Path("TaskOne.txt")); }, 60000)) << "the first TaskTwo ran";
    // The run's start message may come after its file: it is waited for, then counted.
    EXPECT_TRUE(WaitUntil([&] { return standIn.Count(ZVM_TASKSTART, "TaskTwo") > 0; }, 60000));
    EXPECT_EQ(standIn.Count(ZVM_TASKSTART, "TaskTwo"), 1);
    EXPECT_FALSE(FileExists(Path("TaskTwo.txt")));
}

// Another program wrote a list that gives two tasks the name "TaskTwo", the second with a hot key
// that its row shows. Properties on the second row shows the second task; Delete on it takes the
// second task's record from the file and keeps the first's.
TEST_F(TaskListE2E, SettingsActsOnTheTaskOfTheChosenRowOfTwoThatShareAName) {
    WriteTasks(Path("TASKS.ZVD"), [&](ZVTaskList& list) {
        Add(list, "TaskOne", {"REM: \"one\""});
        Add(list, "TaskTwo", {"REM: \"the first two\""});
        ZVTask& second = Add(list, "TaskTwo", {"REM: \"the second two\""});
        second.TriggerFlags = tfHotKey;
        second.HotKey = "%f9";
    });
    ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"WarnOnDelete", 0}, {"ShowErrorsDialog", 0}, {"UseWizard", 0}});
    settings = StartProgram(folder, "Settings.exe");
    ASSERT_TRUE(settings);
    HWND main = ui::FindForm(SettingsWindowClass, SettingsWindowCaption, 90000);
    ASSERT_NE(main, nullptr);
    HWND list = ui::FindControl(main, "lstProcesses");
    ASSERT_TRUE(WaitUntil([&] { return ui::ListViewCount(list) == 3; }, 10000));
    // The second TaskTwo's row: the one that shows a hot key.
    const auto selectSecond = [&] {
        const auto rows = ui::ListViewRows(list);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].size() > 1 && rows[i][0] == "TaskTwo" && rows[i][1] != "N/A" && !rows[i][1].empty()) {
                const int row = static_cast<int>(i);
                ui::ClickListViewItem(list, row);
                return ui::WaitUntil([&] { return ui::ListViewSelected(list) == std::vector<int>{row}; });
            }
        return false;
    };

    ASSERT_TRUE(selectSecond()) << "no row of TaskTwo shows the hot key";
    ASSERT_TRUE(ChooseTaskListMenuItem(list, 0)); // "&Properties..."
    HWND properties = ui::FindForm("TfrmProperties", "Task Properties - TaskTwo", 60000);
    ASSERT_NE(properties, nullptr);
    const std::string steps = ui::GetText(ui::FindControl(properties, "edtMacroView"));
    EXPECT_NE(steps.find("the second two"), std::string::npos) << steps;
    ui::Click(ui::FindControl(properties, "CancelBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(properties));

    ASSERT_TRUE(selectSecond());
    ASSERT_TRUE(ChooseTaskListMenuItem(list, 7)); // "&Delete..."
    std::unique_ptr<ZVTaskList> kept;
    EXPECT_TRUE(WaitUntil(
        [&] {
            kept = std::make_unique<ZVTaskList>(Path("TASKS.ZVD"));
            return kept->LoadTaskFile().ok() && kept->Count == 2;
        },
        20000));
    ASSERT_TRUE(kept);
    const ZVTask* two = kept->FindTask("TaskTwo");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->Steps, std::vector<std::string>{"REM: \"the first two\""});
    EXPECT_FALSE(kept->FindTask("TaskTwo", 1));
    EXPECT_TRUE(kept->FindTask("TaskOne"));
    EXPECT_TRUE(WaitUntil([&] { return ui::ListViewCount(list) == 2; }, 10000));
}

// Settings reads the list under the lock the service writes it under, and calls it damaged only
// when it stays damaged: started twenty times while the service saves the list every second, it
// never shows a file as damaged.
TEST_F(TaskListE2E, SettingsStartedTwentyTimesWhileTheServiceRewritesTheListNeverCallsItDamaged) {
    constexpr int Tasks = 400;
    WriteTasks(Path("TASKS.ZVD"), [&](ZVTaskList& list) {
        for (int i = 1; i < Tasks; ++i)
            Add(list, "Task " + std::to_string(i), {"REM: \"task " + std::to_string(i) + "\""});
        AddScheduled(list, "Ticker", Now() + 2 * Sec, 1, iuSecond, {"REM: \"tick\""});
    });
    ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"ShowErrorsDialog", 0}, {"UseWizard", 0}});
    ASSERT_TRUE(service.Start(folder));
    ASSERT_NE(service.WaitWindow(), nullptr);
    // The service is saving the list every second.
    const auto written = GetFileStamp(Path("TASKS.ZVD"));
    ASSERT_TRUE(WaitUntil([&] { return GetFileStamp(Path("TASKS.ZVD")) != written; }, 15000));

    const char* const damaged[] = {"Corrupt Task File", "Task File Error", "Invalidate Passwords?", "Zentrova Error"};
    for (int start = 1; start <= 20; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        settings = StartProgram(folder, "Settings.exe");
        ASSERT_TRUE(settings);
        std::optional<ui::MessageBoxInfo> box;
        HWND list = nullptr;
        const bool settled = WaitUntil(
            [&] {
                for (const char* caption : damaged)
                    if ((box = ui::FindMessageBox(caption, 0)))
                        return true;
                HWND main = FindWindowA(SettingsWindowClass, SettingsWindowCaption);
                list = main && IsWindowVisible(main) ? ui::FindControl(main, "lstProcesses") : nullptr;
                return list && ui::ListViewCount(list) == Tasks;
            },
            30000);
        ASSERT_TRUE(settled) << ui::VisibleWindows();
        EXPECT_FALSE(box) << box->caption << ": " << box->text;
        if (box)
            (void)ui::AnswerMessageBox(*box, box->buttons.empty() ? "OK" : box->buttons.front());
        CloseSettings(settings);
    }
}

// A task set to run at once when late runs at the service's start (the late run) and again at its
// next time while the first run's message is still open: the task does not run alone, so the two
// runs are allowed. As with `make run`, Settings opens (maximised) after the first message and
// covers it, as a window opened later does; the second message comes to the front, before Settings.
// The runs are two minutes apart, so that Settings is up before the second on a crowded machine.
// The task shows as running while either run is open: also once the message in front is answered
// and the first still waits behind Settings.
TEST_F(TaskListE2E, TwoRunsOfATaskOpenAtOnceKeepItRunningAndTheLaterMessageComesToTheFront) {
    WriteTasks(Path("TASKS.ZVD"), [&](ZVTaskList& list) {
        AddScheduled(list, "Greeting", Now() - 35 * Sec, 2, iuMinute, {"MESSAGE: \"Hello from the greeting\",1"});
    });
    ResetServiceKey(folder, {},
                    {{"WarnNoZentrova", 0}, {"ShowErrorsDialog", 0}, {"UseWizard", 0}, {"SettingsMaxed", 1}});
    ASSERT_TRUE(service.Start(folder));
    ASSERT_NE(service.WaitWindow(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return RunMessages().size() == 1; }, 60000)) << ui::VisibleWindows();
    const HWND late = RunMessages().front();

    settings = StartProgram(folder, "Settings.exe");
    ASSERT_TRUE(settings);
    HWND main = ui::FindForm(SettingsWindowClass, SettingsWindowCaption, 90000);
    ASSERT_NE(main, nullptr);
    HWND list = ui::FindControl(main, "lstProcesses");
    ASSERT_TRUE(WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
    const auto status = [&] {
        const auto rows = ui::ListViewRows(list);
        return rows.size() == 1 && rows[0].size() > 5 ? rows[0][5] : std::string();
    };
    EXPECT_TRUE(WaitUntil([&] { return status() == "Running"; }, 10000)) << status();
    ASSERT_EQ(RunMessages().size(), 1u) << "the next run came before Settings was up";
    EXPECT_LT(ZOrderOf(main), ZOrderOf(late));

    ASSERT_TRUE(WaitUntil([&] { return RunMessages().size() == 2; }, 150000)) << ui::VisibleWindows();
    HWND next = nullptr;
    for (HWND w : RunMessages())
        if (w != late)
            next = w;
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return ZOrderOf(next) < ZOrderOf(main) && GetForegroundWindow() == next; }, 5000))
        << "the later message stands at " << ZOrderOf(next) << ", Settings at " << ZOrderOf(main) << ":\n"
        << ui::VisibleWindows();
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_TRUE(ui::SaveScreenArea(screen, Shot("tasklist-two-runs-later-message-in-front.png")).ok());

    // The message in front is answered: that run ends, the first still waits behind Settings.
    const auto answer = [](HWND box) {
        ui::MessageBoxInfo info;
        info.window = box;
        return ui::AnswerMessageBox(info, "OK");
    };
    ASSERT_TRUE(answer(next));
    ASSERT_TRUE(WaitUntil([&] { return RunMessages() == std::vector<HWND>{late}; }, 10000));
    // Settings has taken the end of that run (its status text, then its reload and refresh) once
    // it answers a macro sent after them.
    ASSERT_TRUE(WaitUntil([&] { return ui::StatusBarText(ui::FindControl(main, "stbStatusBar"), 1).find("ended") !=
                                       std::string::npos; },
                          10000));
    ASSERT_EQ(DdeExecute("Settings", "System", "MESSAGE: after the later run", 10000), "");
    EXPECT_EQ(status(), "Running");

    ASSERT_TRUE(answer(late));
    EXPECT_TRUE(WaitUntil([&] { return status() == "Active"; }, 15000)) << status();
}

// The schedule moves a task's next run on as it starts the run: while the run is still open (its
// message unanswered), the file holds the next slot, and so does Settings' "Next Time" column.
TEST_F(TaskListE2E, TheNextRunMovesOnInTheFileAndInSettingsAsTheRunStarts) {
    WriteTasks(Path("TASKS.ZVD"), [&](ZVTaskList& list) {
        AddScheduled(list, "Greeting", Now() + 1, 1, iuMinute, {"MESSAGE: \"Hello from the greeting\",1"});
    });
    ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"ShowErrorsDialog", 0}, {"UseWizard", 0}});
    ASSERT_TRUE(service.Start(folder));
    const HWND serviceWindow = service.WaitWindow();
    ASSERT_NE(serviceWindow, nullptr);
    settings = StartProgram(folder, "Settings.exe");
    ASSERT_TRUE(settings);
    const HWND main = ui::FindForm(SettingsWindowClass, SettingsWindowCaption, 90000);
    ASSERT_NE(main, nullptr);
    const HWND list = ui::FindControl(main, "lstProcesses");
    ASSERT_TRUE(WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 20000));
    const auto nextTime = [&] { return ui::ListViewText(list, 0, 2); };
    const std::string tomorrow = nextTime();

    // Due in a few seconds, both programs told, as another program's change does.
    TDateTime due = 0;
    {
        ZVTaskList other(Path("TASKS.ZVD"));
        TaskFileLock lock;
        ASSERT_EQ(other.LockTaskFile(1, lock), 1);
        due = other.GetTask(0)->StartTime = Now() + 3 * Sec;
        ASSERT_TRUE(other.SaveTaskFile().ok());
    }
    ASSERT_TRUE(PostMessageA(serviceWindow, ZVM_UPDATE, 0, 0));
    ASSERT_TRUE(PostMessageA(main, ZVM_UPDATE, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return nextTime() != tomorrow; }, 10000)) << nextTime();
    const std::string shownBefore = nextTime();

    ASSERT_TRUE(WaitUntil([&] { return RunMessages().size() == 1; }, 30000)) << ui::VisibleWindows();
    EXPECT_TRUE(WaitUntil(
        [&] {
            ZVTaskList onDisk(Path("TASKS.ZVD"));
            return onDisk.LoadTaskFile().ok() && onDisk.Count == 1 && onDisk.GetTask(0)->StartTime > due + 59 * Sec;
        },
        10000))
        << "the file holds the slot of the open run";
    EXPECT_TRUE(WaitUntil([&] { return nextTime() != shownBefore; }, 10000))
        << "Settings shows " << nextTime() << " while the run is open";
    EXPECT_EQ(RunMessages().size(), 1u) << "the run is still open";

    ui::MessageBoxInfo box;
    box.window = RunMessages().front();
    ASSERT_TRUE(ui::AnswerMessageBox(box, "OK"));
}

namespace {

// A folder of the machine's as Wine names it (on drive Z:).
std::string WindowsPath(const char* unixPath) {
    std::string path = std::string("Z:") + unixPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The service with a list it cannot write: its "every minute" task, due 50 seconds before the
// start, is late at the start and runs then, and again at its next time, not at every scan.
class UnwritableListE2E : public TaskListE2E {
protected:
    // Writes the list at `path` and answers the task's next run.
    TDateTime WriteLateMinutelyTask(const std::string& path) {
        for (const std::string& name : {path, ZVTaskList::BackupFileName(path)})
            (void)DeleteFileIfExists(name);
        const TDateTime start = Now() - 50 * Sec;
        WriteTasks(path, [&](ZVTaskList& list) {
            AddScheduled(list, "Minutely", start, 1, iuMinute, {"REM: \"every minute\""});
        });
        return start;
    }
    // Starts the service on the list at `path` and checks the two runs and the one failure line.
    void ExpectOneRunPerDueTime(const std::string& path) {
        StartServiceWithStandIn({{"TaskFile", path}});
        ASSERT_TRUE(WaitUntil([&] { return Runs() == 2; }, 40000)) << Runs() << " runs";
        // Half a minute of scans after its next time: no run until the one after.
        EXPECT_FALSE(WaitUntil([&] { return Runs() > 2; }, 20000)) << Runs() << " runs";
        EXPECT_EQ(Occurrences(ReadFileText(Path("Zentrova.log")), SaveFailure), 1) << ReadFileText(Path("Zentrova.log"));
    }
    int Runs() { return standIn.Count(ZVM_TASKSTART, "Minutely"); }
    static constexpr const char* SaveFailure = "Could not save the schedule of the task file";
    // The log's line of the failed save.
    std::string SaveFailureLine() {
        const std::string text = ReadFileText(Path("Zentrova.log"));
        const size_t at = text.find(SaveFailure);
        return at == std::string::npos ? std::string() : text.substr(at, text.find_first_of("\r\n", at) - at);
    }
};

// The task list on a disk with no room left: a small file system of this test's own (a tmpfs in a
// mount namespace of its own, which e2etests/with-small-disk mounts and names in ZV_SMALL_DISK),
// filled up after the list was written.
class SmallDiskE2E : public UnwritableListE2E {};

// The task list in a read-only folder: a read-only mount of a folder of this test's own in a mount
// namespace of its own, which e2etests/with-read-only-folder makes and names in
// ZV_READ_ONLY_FOLDER (the same folder, writable, in ZV_WRITABLE_FOLDER). A read-only mount
// refuses root too, where the folder's permissions would not.
class ReadOnlyFolderE2E : public UnwritableListE2E {};

} // namespace

// While the list cannot be written, a late "every minute" task runs once per due time: at the
// service's start (late) and at its next time, not at every scan. The failed save is logged once,
// tried again, and written as soon as there is room again.
TEST_F(SmallDiskE2E, ALateEveryMinuteTaskRunsOncePerDueTimeWhileTheListCannotBeWritten) {
    const char* small = std::getenv("ZV_SMALL_DISK");
    if (!small || !*small)
        GTEST_SKIP() << "needs a small disk of its own (e2etests/with-small-disk)";
    const std::string disk = WindowsPath(small);
    const std::string tasks = disk + "\\TASKS.ZVD", filler = disk + "\\filler.bin";
    (void)DeleteFileIfExists(filler);
    const TDateTime start = WriteLateMinutelyTask(tasks);
    ASSERT_TRUE(FillDisk(filler));
    ASSERT_FALSE(WriteFileReplacing(disk + "\\probe.txt", "no room")) << "the disk still takes files";

    ExpectOneRunPerDueTime(tasks);
    EXPECT_NE(SaveFailureLine().find("could not be written: the disk is full."), std::string::npos)
        << SaveFailureLine();

    // Room again: the schedule the runs moved on reaches the file.
    ASSERT_TRUE(DeleteFileIfExists(filler));
    EXPECT_TRUE(WaitUntil(
        [&] {
            ZVTaskList onDisk(tasks);
            return onDisk.LoadTaskFile().ok() && onDisk.Count == 1 &&
                   onDisk.GetTask(0)->StartTime > start + 119 * Sec;
        },
        15000));
    EXPECT_EQ(Runs(), 2);
    EXPECT_EQ(Occurrences(ReadFileText(Path("Zentrova.log")), SaveFailure), 1);
}

// The same with the task list's folder read-only: no file can be made in it, so neither the list
// nor its backup can be written, while the list reads as it always did. The list was written by
// another program in a form of its own (the reloads keep the runs' schedule all the same).
TEST_F(ReadOnlyFolderE2E, ALateEveryMinuteTaskRunsOncePerDueTimeWhileTheListsFolderIsReadOnly) {
    const char* writable = std::getenv("ZV_WRITABLE_FOLDER");
    const char* readOnly = std::getenv("ZV_READ_ONLY_FOLDER");
    if (!writable || !*writable || !readOnly || !*readOnly)
        GTEST_SKIP() << "needs a read-only folder of its own (e2etests/with-read-only-folder)";
    const std::string written = WindowsPath(writable) + "\\TASKS.ZVD";
    const TDateTime start = WriteLateMinutelyTask(written);
    {
        // As another program may write the list: its lines ended without CR.
        std::string bytes = ReadFileText(written), lf;
        for (char c : bytes)
            if (c != '\r')
                lf += c;
        ASSERT_TRUE(WriteFileReplacing(written, lf));
    }
    const std::string tasks = WindowsPath(readOnly) + "\\TASKS.ZVD";
    ASSERT_FALSE(WriteFileReplacing(WindowsPath(readOnly) + "\\probe.txt", "read-only")) << "the folder takes files";

    ExpectOneRunPerDueTime(tasks);
    // Wine reports a read-only mount as denied access.
    EXPECT_NE(SaveFailureLine().find("could not be written: access is denied (the folder or the file is read-only"),
              std::string::npos)
        << SaveFailureLine();
    ZVTaskList onDisk(tasks);
    ASSERT_TRUE(onDisk.LoadTaskFile().ok());
    EXPECT_NEAR(onDisk.GetTask(0)->StartTime, start, Sec) << "the file was written";
}

namespace {

// Removes a folder of the test's with the files in it (no folders below it).
void RemoveListFolder(const std::string& dir) {
    for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD"})
        (void)DeleteFileIfExists(dir + "\\" + name);
    RemoveDirectoryA(dir.c_str());
}

} // namespace

// The list's folder goes away while the service runs (renamed away, as a share or a removable disk
// that drops out) and an empty one is made in its place; later it is deleted with the list and made
// again. Each time the service keeps every task, writes all of them with their next times into the
// new folder, and its late every-minute task runs once per due time all along.
TEST_F(TaskListE2E, AListFolderThatGoesAwayAndComesBackEmptyGetsEveryTaskAndItsNextTimeWrittenAnew) {
    const std::string dir = Path("list"), away = Path("list-away"), tasks = dir + "\\TASKS.ZVD";
    RemoveListFolder(dir);
    RemoveListFolder(away);
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    constexpr int Others = 300;
    const TDateTime start = Now() - 20 * Sec, later = Now() + 2;
    WriteTasks(tasks, [&](ZVTaskList& list) {
        AddScheduled(list, "Minutely", start, 1, iuMinute, {"REM: \"every minute\""});
        for (int i = 0; i < Others; ++i)
            Add(list, "Other " + std::to_string(i), {"REM: \"other\""}).StartTime = later + i * Sec;
    });
    const auto runs = [&] { return standIn.Count(ZVM_TASKSTART, "Minutely"); };
    // The list in the folder holds every task with its time, the late task's next one from `from` on.
    const auto holdsEveryTask = [&](TDateTime from) {
        ZVTaskList onDisk(tasks);
        if (!onDisk.LoadTaskFile().ok() || onDisk.Count != Others + 1)
            return false;
        const ZVTask* late = onDisk.FindTask("Minutely");
        if (!late || late->StartTime < from - Sec)
            return false;
        for (int i = 0; i < Others; ++i) {
            const ZVTask* other = onDisk.FindTask("Other " + std::to_string(i));
            if (!other || std::abs(other->StartTime - (later + i * Sec)) > Sec)
                return false;
        }
        return true;
    };
    const auto log = [&] { return ReadFileText(Path("Zentrova.log")); };

    StartServiceWithStandIn({{"TaskFile", tasks}});
    ASSERT_TRUE(WaitUntil([&] { return runs() == 1; }, 30000)) << runs() << " runs";
    ASSERT_TRUE(WaitUntil([&] { return holdsEveryTask(start + 60 * Sec); }, 10000));

    // Renamed away: the service is told to reload, finds no list, keeps its tasks and cannot write them.
    ASSERT_TRUE(MoveFileA(dir.c_str(), away.c_str()));
    ASSERT_TRUE(PostMessageA(window, ZVM_UPDATE, 0, 0));
    EXPECT_TRUE(WaitUntil([&] { return log().find("could not be written: its folder does not exist") !=
                                       std::string::npos; },
                          10000))
        << log();
    // An empty folder in its place: every task and its next time written there.
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    EXPECT_TRUE(WaitUntil([&] { return holdsEveryTask(start + 60 * Sec); }, 15000)) << log();

    // The next due time: one run, its next time saved.
    ASSERT_TRUE(WaitUntil([&] { return runs() == 2; }, 60000)) << runs() << " runs\n" << log();
    ASSERT_TRUE(WaitUntil([&] { return holdsEveryTask(start + 120 * Sec); }, 10000)) << log();

    // Deleted with the list and made again: written anew once more.
    RemoveListFolder(dir);
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    ASSERT_TRUE(PostMessageA(window, ZVM_UPDATE, 0, 0));
    EXPECT_TRUE(WaitUntil([&] { return holdsEveryTask(start + 120 * Sec); }, 15000)) << log();
    // Scans go on without another run before the next due time.
    EXPECT_FALSE(WaitUntil([&] { return runs() > 2; }, 5000)) << runs() << " runs";
    const std::string text = log();
    EXPECT_EQ(Occurrences(text, "tasks in memory are kept"), 2) << text;
    EXPECT_EQ(Occurrences(text, "was written anew with all " + std::to_string(Others + 1) + " tasks."), 2) << text;
    // The folder that went away holds the list as it was.
    ZVTaskList moved(away + "\\TASKS.ZVD");
    ASSERT_TRUE(moved.LoadTaskFile().ok());
    EXPECT_EQ(moved.Count, Others + 1);
}

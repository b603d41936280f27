#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "settings/settingstexts.h"
#include "settings/taskcontroller.h"
#include "settings/tests/fakes.h"
#include "taskmodel/messages.h"
#include "taskmodel/taskfilemutex.h"

using namespace zv;
using namespace zvtest;

namespace {

// A task list file of a few tasks, the controller on it, and its view filled.
class Controller : public testing::Test {
protected:
    void SetUp() override {
        file = WorkFile(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".zvd");
        ZVTaskList seed(file);
        for (const char* name : {"Backup", "Backup (1)", "Mail", "Locked"}) {
            ZVTask* t = seed.AddTask();
            t->Name = name;
            t->Enabled = true;
            t->Holding = std::string(name) == "Mail";
        }
        seed.FindTask("Locked")->PasswordEnabled = true;
        seed.FindTask("Locked")->Password = "secret";
        ASSERT_TRUE(seed.SaveTaskFile());
        prefs.TaskFile = file;
        list.LockTimeoutMs = 200;
        controller.Rows = &rows;
        ASSERT_TRUE(controller.LoadTaskList());
        controller.RefreshTaskList(true, true);
    }
    // The file as another program reads it.
    std::unique_ptr<ZVTaskList> OnDisk() {
        auto disk = std::make_unique<ZVTaskList>(file);
        EXPECT_TRUE(disk->LoadTaskFile());
        return disk;
    }
    // Another program changes the file.
    void ChangeOnDisk(const std::function<void(ZVTaskList&)>& change) {
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());
        change(other);
        ASSERT_TRUE(other.SaveTaskFile());
    }
    std::vector<std::string> NamesOnDisk() {
        auto disk = OnDisk();
        std::vector<std::string> names;
        for (int i = 0; i < disk->Count; ++i)
            names.push_back(disk->GetTask(i)->Name);
        return names;
    }

    std::string file;
    ZVPreferences prefs{false, std::make_shared<MemoryPreferenceStore>()};
    ZVTaskList list;
    FakeRows rows;
    FakeHost host;
    FakeLink link;
    TZVTaskController controller{list, prefs, link, host};
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(Controller, RefreshShowsEveryTaskAndDropsRowsOfVanishedTasks) {
    EXPECT_EQ(rows.Captions(), (Names{"Backup", "Backup (1)", "Mail", "Locked"}));
    EXPECT_EQ(rows.rows[2].subItems[4], "Holding");
    rows.Append("Ghost");
    rows.Select({"Mail", "Ghost"});
    rows.focused = 2;
    controller.RefreshTaskList(false, false);
    EXPECT_EQ(rows.Captions(), (Names{"Backup", "Backup (1)", "Mail", "Locked"}));
    EXPECT_TRUE(rows.rows[2].selected); // the selection survives by name
    EXPECT_EQ(rows.focused, 2);

    link.running = true;
    link.runningTasks = {"Mail"};
    host.autoRefresh = false;
    controller.RefreshTaskList(false, false); // not forced: the view stays
    EXPECT_EQ(rows.rows[2].subItems[4], "Holding");
    controller.RefreshTaskList(false, true);
    EXPECT_EQ(rows.rows[2].subItems[4], "Running");
}

// The service posts an update at every save and every run's end. One that finds the file as the
// list read it reads nothing and writes no row; a change of one task writes that task's row; a
// run starting or ending writes the row of its task alone; a task another program added gets its
// row.
TEST_F(Controller, AnUpdateReadsOnlyAChangedFileAndWritesOnlyTheRowsThatChanged) {
    CountedReads files;
    list.Files = &files;
    rows.written.clear();

    ASSERT_TRUE(controller.ReloadTaskList());
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(files.reads, 0) << "an unchanged file was read";
    EXPECT_EQ(rows.written, Names{});

    ChangeOnDisk([](ZVTaskList& other) { other.FindTask("Backup (1)")->Enabled = false; });
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_GT(files.reads, 0);
    EXPECT_EQ(rows.written, Names{"Backup (1)"});
    EXPECT_EQ(rows.rows[1].subItems[4], "Inactive");

    rows.written.clear();
    link.running = true;
    link.runningTasks = {"Mail"};
    controller.RefreshRunningStatus();
    EXPECT_EQ(rows.written, Names{"Mail"});
    EXPECT_EQ(rows.rows[2].subItems[4], "Running");
    link.runningTasks = {};
    files.reads = 0;
    ASSERT_TRUE(controller.ReloadTaskList()); // a run's end: its mark is gone, the file unchanged
    EXPECT_EQ(files.reads, 0);
    EXPECT_EQ(rows.written, (Names{"Mail", "Mail"}));
    EXPECT_EQ(rows.rows[2].subItems[4], "Holding");

    ChangeOnDisk([](ZVTaskList& other) { other.AddTask()->Name = "Added"; });
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(rows.Captions(), (Names{"Backup", "Backup (1)", "Mail", "Locked", "Added"}));
    ChangeOnDisk([](ZVTaskList& other) { other.DeleteTask(other.FindTask("Mail")); });
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(rows.Captions(), (Names{"Backup", "Backup (1)", "Locked", "Added"}));

    // A file that no longer reads is told; the list and its rows stay.
    list.SettleMs = 50;
    {
        std::ofstream damaged(file, std::ios::binary | std::ios::trunc);
        damaged << "not a task list\r\n";
    }
    EXPECT_FALSE(controller.ReloadTaskList());
    EXPECT_EQ(list.Count, 4);
    EXPECT_EQ(rows.Captions(), (Names{"Backup", "Backup (1)", "Locked", "Added"}));
}

// A run's start names its task: only the marks of the tasks the starts name are looked at (a read
// of every mark at each start held the window with 1,000 runs open). A named task whose mark is
// gone again (its run ended) shows as not running; a start without its name (too long for an
// atom) reads every mark.
TEST_F(Controller, ARunStartLooksAtTheMarksOfTheTasksItNamesAlone) {
    link.running = true;
    link.runningTasks = {"Backup", "Mail"};
    controller.RefreshRunningStatus();
    ASSERT_EQ(rows.rows[0].subItems[4], "Running");
    rows.written.clear();
    link.everyMarkReads = 0;

    link.runningTasks = {"Mail", "Locked"};
    controller.RunsStarted({"Locked", "Backup"});
    EXPECT_EQ(link.everyMarkReads, 0);
    EXPECT_EQ(link.marksLooked, (Names{"Locked", "Backup"}));
    EXPECT_EQ(rows.written, (Names{"Backup", "Locked"}));
    EXPECT_EQ(rows.rows[0].subItems[4], "Active");
    EXPECT_EQ(rows.rows[2].subItems[4], "Running");
    EXPECT_EQ(rows.rows[3].subItems[4], "Running");

    controller.RunsStarted({""});
    EXPECT_EQ(link.everyMarkReads, 1);
}

// Where the window can read away from its thread, a run's end (an update of a file as the list
// holds it) reads the running marks there: with 1,000 runs open every mark read on the window's
// thread held it 15-80 ms at each end. A start answered by its own mark while that read is under
// way looked later than the read may have: its row keeps its answer, whichever way it went, and
// so do the rows once every mark was read on the window's thread meanwhile.
TEST_F(Controller, ARunsEndReadsTheMarksAwayFromTheWindowsThreadAndLaterStartsKeepTheirAnswer) {
    host.readsOffThread = true;
    link.running = true;
    link.runningTasks = {"Mail", "Locked"};
    controller.RefreshRunningStatus();
    ASSERT_EQ(rows.rows[2].subItems[4], "Running");
    link.everyMarkReads = 0;
    rows.written.clear();

    link.runningTasks = {"Locked"}; // Mail's run ended
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(link.everyMarkReads, 0) << "the marks were read on the window's thread";
    ASSERT_EQ(host.marksReads.size(), 1u);
    EXPECT_TRUE(host.updateReads.empty()) << "the file was read for a run's end";
    ASSERT_TRUE(controller.ApplyUpdateRead(TZVTaskController::ReadForUpdate(host.marksReads.back(), link)));
    EXPECT_EQ(link.everyMarkReads, 1);
    EXPECT_EQ(rows.written, Names{"Mail"});
    EXPECT_EQ(rows.rows[2].subItems[4], "Holding");
    EXPECT_EQ(rows.rows[3].subItems[4], "Running");

    // Read as Backup starts and Locked ends; both starts are answered before the read is applied.
    ASSERT_TRUE(controller.ReloadTaskList());
    ASSERT_EQ(host.marksReads.size(), 2u);
    link.runningTasks = {"Locked"};
    auto old = TZVTaskController::ReadForUpdate(host.marksReads.back(), link);
    link.runningTasks = {"Backup"};
    controller.RunsStarted({"Backup", "Locked"});
    ASSERT_EQ(rows.rows[0].subItems[4], "Running");
    ASSERT_EQ(rows.rows[3].subItems[4], "Active");
    ASSERT_TRUE(controller.ApplyUpdateRead(std::move(old)));
    EXPECT_EQ(rows.rows[0].subItems[4], "Running") << "a start answered later was undone by an older read";
    EXPECT_EQ(rows.rows[3].subItems[4], "Active") << "an end found later was undone by an older read";

    // The next read stands by itself.
    ASSERT_TRUE(controller.ReloadTaskList());
    ASSERT_TRUE(controller.ApplyUpdateRead(TZVTaskController::ReadForUpdate(host.marksReads.back(), link)));
    EXPECT_EQ(rows.rows[0].subItems[4], "Running");

    // Every mark read on the window's thread while a read is under way: the later look stands.
    ASSERT_TRUE(controller.ReloadTaskList());
    link.runningTasks = {};
    old = TZVTaskController::ReadForUpdate(host.marksReads.back(), link);
    link.runningTasks = {"Mail"};
    controller.RunsStarted({""});
    ASSERT_EQ(rows.rows[2].subItems[4], "Running");
    ASSERT_TRUE(controller.ApplyUpdateRead(std::move(old)));
    EXPECT_EQ(rows.rows[2].subItems[4], "Running");
    EXPECT_EQ(rows.rows[0].subItems[4], "Active");
}

// Where the window can read away from its thread, a changed file is read there: the window's
// thread only takes the values that differ and writes their rows. A read the file has moved on
// from since is not taken but made again; a file whose tasks came or went is reloaded whole.
TEST_F(Controller, AChangedFileIsReadAwayFromTheWindowsThreadAndOnlyItsChangedRowsAreWritten) {
    CountedReads files;
    list.Files = &files;
    host.readsOffThread = true;
    rows.written.clear();
    ASSERT_TRUE(controller.ReloadTaskList()); // unchanged: the file not read
    EXPECT_EQ(host.updateReads.size(), 0u);
    EXPECT_EQ(files.reads, 0);

    ChangeOnDisk([](ZVTaskList& other) { other.FindTask("Backup (1)")->Enabled = false; });
    ASSERT_TRUE(controller.ReloadTaskList());
    ASSERT_EQ(host.updateReads, Names{file});
    EXPECT_EQ(rows.written, Names{});
    ASSERT_TRUE(controller.ApplyUpdateRead(TZVTaskController::ReadForUpdate(file, link)));
    EXPECT_EQ(files.reads, 0) << "the list was read on the window's thread";
    EXPECT_EQ(rows.written, Names{"Backup (1)"});
    EXPECT_EQ(rows.rows[1].subItems[4], "Inactive");
    EXPECT_FALSE(list.FindTask("Backup (1)")->Enabled);

    auto old = TZVTaskController::ReadForUpdate(file, link);
    ChangeOnDisk([](ZVTaskList& other) { other.FindTask("Mail")->Holding = false; });
    rows.written.clear();
    ASSERT_TRUE(controller.ApplyUpdateRead(std::move(old)));
    EXPECT_EQ(rows.written, Names{});
    EXPECT_EQ(host.updateReads.size(), 2u);
    ASSERT_TRUE(controller.ApplyUpdateRead(TZVTaskController::ReadForUpdate(file, link)));
    EXPECT_EQ(rows.written, Names{"Mail"});
    EXPECT_EQ(rows.rows[2].subItems[4], "Active");

    ChangeOnDisk([](ZVTaskList& other) { other.AddTask()->Name = "Added"; });
    ASSERT_TRUE(controller.ApplyUpdateRead(TZVTaskController::ReadForUpdate(file, link)));
    EXPECT_EQ(rows.Captions(), (Names{"Backup", "Backup (1)", "Mail", "Locked", "Added"}));
    EXPECT_EQ(list.Count, 5);
}

// Once a read made away from the window's thread is applied, the list holds the file as it is:
// the updates that come while the file stays so read nothing, and the list's own next save keeps
// what the other program wrote.
TEST_F(Controller, AFileAsTheAppliedReadFoundItIsNotReadAgain) {
    host.readsOffThread = true;
    {
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());
        other.FindTask("Backup (1)")->Enabled = false;
        other.FindTask("Mail")->Steps = {"REM: from the other program"};
        other.FindTask("Mail")->StepCount = 1;
        ASSERT_TRUE(other.SaveTaskFile());
    }
    ASSERT_TRUE(controller.ReloadTaskList());
    ASSERT_EQ(host.updateReads.size(), 1u);
    ASSERT_TRUE(controller.ApplyUpdateRead(TZVTaskController::ReadForUpdate(file, link)));
    ASSERT_FALSE(list.FindTask("Backup (1)")->Enabled);

    CountedReads files;
    list.Files = &files;
    rows.written.clear();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(host.updateReads.size(), 1u) << "a file as the applied read found it was read again";
    EXPECT_EQ(files.reads, 0);
    EXPECT_EQ(rows.written, Names{});

    ASSERT_TRUE(controller.ToggleTask({"Backup"}));
    auto disk = OnDisk();
    ASSERT_EQ(disk->Count, 4);
    EXPECT_FALSE(disk->FindTask("Backup")->Enabled);
    EXPECT_FALSE(disk->FindTask("Backup (1)")->Enabled);
    EXPECT_EQ(disk->FindTask("Mail")->Steps, std::vector<std::string>{"REM: from the other program"});
    EXPECT_TRUE(disk->FindTask("Locked")->PasswordEnabled);
}

// At 100,000 tasks an update changes a few of them: the window's thread tells which from the
// records both lists keep of the file, looks at the values of those alone and writes their rows.
// A task renamed in its place still has the rows filled anew.
TEST_F(Controller, ApplyingAReadLooksOnlyAtTheTasksWhoseRecordsChanged) {
    host.readsOffThread = true;
    const TDateTime nextRun = 46000.5; // noon, as the file writes it exactly
    ChangeOnDisk([&](ZVTaskList& other) {
        ZVTask& mail = *other.FindTask("Mail");
        mail.Holding = false;
        mail.StartTime = nextRun;
        mail.Steps = {"BEEP", "WAIT: 2"};
        mail.StepCount = 2;
        *mail.AddDeployable() = {"report", "C:\\out\\report.txt", "%TEMP%\\report.txt"};
        other.FindTask("Locked")->Running = true;
    });
    auto read = TZVTaskController::ReadForUpdate(file, link);
    rows.written.clear();
    const uint64_t before = ZVTask::FingerprintsTaken();
    ASSERT_TRUE(controller.ApplyUpdateRead(std::move(read)));
    EXPECT_LT(ZVTask::FingerprintsTaken() - before, static_cast<uint64_t>(list.Count))
        << "the values of every task were looked at";
    EXPECT_EQ(rows.written, (Names{"Mail", "Locked"}));
    EXPECT_EQ(rows.rows[2].subItems[4], "Active");
    const ZVTask& mail = *list.FindTask("Mail");
    EXPECT_FALSE(mail.Holding);
    EXPECT_EQ(mail.StartTime, nextRun);
    EXPECT_EQ(mail.Steps, (TStrings{"BEEP", "WAIT: 2"}));
    ASSERT_EQ(mail.Deployables.size(), 1u);
    EXPECT_EQ(mail.Deployables[0]->LocalPath, "C:\\out\\report.txt");
    EXPECT_EQ(mail.Deployables[0]->RemotePath, "%TEMP%\\report.txt");
    EXPECT_TRUE(list.FindTask("Locked")->Running);
    EXPECT_FALSE(list.FindTask("Backup")->Running);

    ChangeOnDisk([](ZVTaskList& other) { other.FindTask("Backup (1)")->Name = "Renamed"; });
    ASSERT_TRUE(controller.ApplyUpdateRead(TZVTaskController::ReadForUpdate(file, link)));
    Names shown = rows.Captions();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (Names{"Backup", "Locked", "Mail", "Renamed"}));
    EXPECT_EQ(list.GetTask(1)->Name, "Renamed");
}

// An update while the file stays as the list read it touches neither the file nor its lock, which
// the other program may hold meanwhile: only the rows whose running state changed are written.
TEST_F(Controller, AnUpdateOfAnUnchangedFileWaitsForNoLock) {
    CountedReads files;
    list.Files = &files;
    std::promise<void> held, release;
    std::thread holder([&, done = release.get_future()] {
        auto mutex = OpenTaskFileMutex();
        ASSERT_EQ(mutex->Wait(5000), MutexWait::Acquired);
        held.set_value();
        done.wait();
        mutex->Release();
    });
    held.get_future().wait();
    rows.written.clear();
    link.running = true;
    link.runningTasks = {"Mail"};
    const Status reloaded = controller.ReloadTaskList();
    release.set_value();
    holder.join();
    EXPECT_TRUE(reloaded) << reloaded.message();
    EXPECT_EQ(files.reads, 0);
    EXPECT_EQ(rows.written, Names{"Mail"});
    EXPECT_EQ(rows.rows[2].subItems[4], "Running");
}

// A file another program wrote may hold a name twice: each task of the name has a row of its own,
// and the surplus row goes once the name is held once again.
TEST_F(Controller, EachTaskOfANameTheFileHoldsTwiceHasARow) {
    auto rename = [&](const std::string& from, int nth, const std::string& to) {
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());
        other.FindTask(from, nth)->Name = to;
        ASSERT_TRUE(other.SaveTaskFile());
        ASSERT_TRUE(controller.ReloadTaskList());
    };
    auto sorted = [](Names names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    auto statuses = [&](const std::string& name) {
        Names out;
        for (const auto& r : rows.rows)
            if (r.caption == name)
                out.push_back(r.subItems[4]);
        return sorted(out);
    };
    {
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());
        other.FindTask("Backup (1)")->Enabled = false;
        ASSERT_TRUE(other.SaveTaskFile());
    }
    rename("Backup (1)", 0, "Backup");
    EXPECT_EQ(sorted(rows.Captions()), (Names{"Backup", "Backup", "Locked", "Mail"}));
    EXPECT_EQ(statuses("Backup"), (Names{"Active", "Inactive"}));
    rename("Backup", 1, "Backup (1)");
    EXPECT_EQ(sorted(rows.Captions()), (Names{"Backup", "Backup (1)", "Locked", "Mail"}));
    EXPECT_EQ(statuses("Backup"), (Names{"Active"}));
}

TEST_F(Controller, EditsChangeTheFileAndTellTheService) {
    EXPECT_TRUE(controller.ToggleTask({"Backup"}));
    EXPECT_FALSE(OnDisk()->FindTask("Backup")->Enabled);
    EXPECT_EQ(rows.rows[0].subItems[4], "Inactive");

    EXPECT_EQ(controller.CloneTask({"Backup"}), EditResult::Changed);
    EXPECT_EQ(controller.CloneTask({"Backup (1)"}), EditResult::Changed);
    EXPECT_EQ(controller.CreateUntitledTask(), "Untitled Task");
    EXPECT_EQ(controller.CreateUntitledTask(), "Untitled Task (0)");
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Backup (1)", "Mail", "Locked", "Backup (2)", "Backup (1) (1)",
                                    "Untitled Task", "Untitled Task (0)"}));
    EXPECT_FALSE(OnDisk()->FindTask("Backup (2)")->Enabled); // a copy of the disabled task
    EXPECT_EQ(OnDisk()->FindTask("Untitled Task")->TriggerFlags, 0);

    EXPECT_TRUE(controller.RenameTask({"Mail"}, "Post"));
    rows.rows[2].caption = "Post"; // the view keeps the edited caption
    EXPECT_TRUE(OnDisk()->FindTask("Post"));
    EXPECT_FALSE(OnDisk()->FindTask("Mail"));

    rows.Select({"Backup", "Post"});
    controller.DeleteSelectedTasks();
    EXPECT_EQ(NamesOnDisk(),
              (Names{"Backup (1)", "Locked", "Backup (2)", "Backup (1) (1)", "Untitled Task", "Untitled Task (0)"}));
    EXPECT_EQ(rows.Count(), 6);
    EXPECT_EQ(link.Count("update"), 8);
    EXPECT_TRUE(host.shown.empty());
}

// The list's file lost (deleted, emptied, left a bare marker) while Settings shows it: an update
// keeps every task and row, and the user's next edit writes them all with it, never a file of
// the edited task alone for the service to take.
TEST_F(Controller, AnUpdateWhileTheFileIsLostKeepsTheTasksAndTheNextEditWritesThemAll) {
    const Names all{"Backup", "Backup (1)", "Mail", "Locked"};
    const std::pair<const char*, const char*> losses[] = {
        {"deleted", nullptr}, {"emptied", ""}, {"only line ends", "\r\n\r\n"}, {"a bare marker", "__ZVTLST__\r\n"}};
    for (const auto& [lost, bytes] : losses) {
        SCOPED_TRACE(lost);
        if (!bytes) {
            ASSERT_TRUE(DeleteFileIfExists(file));
        } else {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        }
        EXPECT_TRUE(controller.ReloadTaskList());
        EXPECT_EQ(rows.Captions(), all);
        EXPECT_EQ(controller.CreateUntitledTask(), "Untitled Task");
        Names written = all;
        written.push_back("Untitled Task");
        EXPECT_EQ(NamesOnDisk(), written);
        EXPECT_EQ(rows.Count(), 5);
        controller.RefreshTaskList(false, false);
        rows.Select({"Untitled Task"});
        controller.DeleteSelectedTasks();
        EXPECT_EQ(NamesOnDisk(), all);
    }
}

TEST_F(Controller, ResetClearsHoldingAndEnabledAndTellsBothPrograms) {
    rows.Select({"Mail", "Backup"});
    EXPECT_EQ(controller.ResetSelectedTasks(), EditResult::Changed);
    auto disk = OnDisk();
    for (const char* name : {"Mail", "Backup"}) {
        EXPECT_FALSE(disk->FindTask(name)->Enabled) << name;
        EXPECT_FALSE(disk->FindTask(name)->Holding) << name;
    }
    EXPECT_TRUE(disk->FindTask("Backup (1)")->Enabled);
    EXPECT_EQ(link.Count("update"), 1);
    EXPECT_EQ(host.selfUpdates, 1);
}

TEST_F(Controller, RenameRefusalsKeepTheFile) {
    struct Case {
        const char* from;
        const char* to;
        bool accepted;
        const char* message;
    } cases[] = {
        {"Mail", "", false, nullptr},
        {"Mail", "Backup", false, text::NameExists},
        {"Backup (1)", "Backup", false, text::NameExists}, // the first task of the list too
        {"Mail", "Mail", true, nullptr},
        {"Mail", "Say \"hi\"", false,
         "A task name cannot contain a double-quote character.  Please choose another name."},
    };
    for (const Case& c : cases) {
        host.shown.clear();
        EXPECT_EQ(controller.RenameTask({c.from}, c.to), c.accepted) << c.to;
        if (c.message) {
            ASSERT_EQ(host.shown.size(), 1u);
            EXPECT_EQ(host.shown[0].text, c.message);
            EXPECT_EQ(host.shown[0].title, text::InvalidNameTitle);
        } else {
            EXPECT_TRUE(host.shown.empty());
        }
    }
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Backup (1)", "Mail", "Locked"}));
    EXPECT_EQ(link.Count("update"), 0);
}

TEST_F(Controller, ProtectedTasksAskForEachChange) {
    host.passwords = {std::string("wrong")};
    EXPECT_FALSE(controller.ToggleTask({"Locked"}));
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0],
              "This task has been protected from write access.  Please enter the password for this task.");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "Incorrect Password");
    EXPECT_TRUE(OnDisk()->FindTask("Locked")->Enabled);

    host.passwords = {std::string("secret")};
    EXPECT_TRUE(controller.ToggleTask({"Locked"}));
    EXPECT_FALSE(OnDisk()->FindTask("Locked")->Enabled);

    // Deleting two selected tasks, the protected one's prompt cancelled: only the other goes.
    host.passwords = {std::nullopt};
    rows.Select({"Locked", "Mail"});
    controller.DeleteSelectedTasks();
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Backup (1)", "Locked"}));
}

TEST_F(Controller, ATaskDeletedByTheServiceMeanwhileIsNeverTouched) {
    {
        ZVTaskList service(file);
        ASSERT_TRUE(service.LoadTaskFile());
        service.DeleteTask(service.FindTask("Mail"));
        ASSERT_TRUE(service.SaveTaskFile());
    }
    // The row still shows Mail; each command finds it gone under the lock and changes nothing.
    EXPECT_EQ(controller.CloneTask({"Mail"}), EditResult::NotFound);
    EXPECT_TRUE(controller.ToggleTask({"Backup"}));
    EXPECT_FALSE(controller.RenameTask({"Mail"}, "Other"));
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Backup (1)", "Locked"}));
    EXPECT_EQ(rows.Captions(), (Names{"Backup", "Backup (1)", "Locked"}));
    EXPECT_FALSE(controller.ExportTask({"Mail"}, WorkFile("mail.zvt")));
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back().text, text::InvalidReference);
}

TEST_F(Controller, ABusyTaskFileIsToldAndNothingChanges) {
    // The other program holds the lock (from a thread of its own: a thread may take a Windows
    // mutex it already holds).
    std::promise<void> taken, release;
    std::thread other([&] {
        ZVTaskList service(file);
        TaskFileLock held;
        EXPECT_EQ(service.LockTaskFile(1, held), 1);
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();
    const std::string before = *ReadFileBytes(file);

    EXPECT_EQ(controller.CloneTask({"Backup"}), EditResult::Busy);
    EXPECT_EQ(controller.CreateUntitledTask(), "");
    EXPECT_FALSE(controller.RenameTask({"Mail"}, "Post"));
    EXPECT_EQ(controller.LastRename, EditResult::Busy); // the window offers the typed name again
    EXPECT_EQ(host.shown.size(), 3u);
    for (const auto& s : host.shown)
        EXPECT_EQ(s.text, msg::TaskFileLockTimedOut);
    EXPECT_EQ(*ReadFileBytes(file), before);
    EXPECT_FALSE(list.FindTask("Post"));
    EXPECT_EQ(link.Count("update"), 0);
    release.set_value();
    other.join();
}

TEST_F(Controller, AFailedSaveIsToldAndTheListKeepsWhatTheFileHolds) {
    FailingWrites full;
    list.Files = &full;
    EXPECT_EQ(controller.CloneTask({"Backup"}), EditResult::NotSaved);
    list.Files = &SystemFileAccess();
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, msg::CantWriteTaskFile);
    EXPECT_FALSE(list.FindTask("Backup (2)"));
    EXPECT_EQ(rows.Captions(), (Names{"Backup", "Backup (1)", "Mail", "Locked"}));
    EXPECT_EQ(link.Count("update"), 0);
}

TEST_F(Controller, ExportThenImportRenamesTheCopy) {
    const std::string package = WorkFile("backup.zvt");
    ASSERT_TRUE(controller.ExportTask({"Backup"}, package));
    int code = 0;
    auto imported = list.ImportTask(package, false, &code);
    ASSERT_TRUE(imported);
    EXPECT_EQ(controller.AddTaskCopy(*imported, true, true), "Backup+");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].title, "Loaded Task");
    EXPECT_EQ(host.shown[0].text, "A task with the name \"Backup\" already exists in your taskfile.  Zentrova has "
                                  "changed the name of this new task to \"Backup+\"");
    EXPECT_TRUE(OnDisk()->FindTask("Backup+"));
}

TEST_F(Controller, TaskNamesAreSortedOnce) {
    rows.Append("backup");
    EXPECT_EQ(controller.GetTaskNames(), (Names{"Backup", "Backup (1)", "Locked", "Mail"}));
}

// A file another program wrote gives two tasks the name "Twin", told apart by their window
// titles "first" and "second". Every row command run on the second Twin's row acts on that task.
TEST_F(Controller, ARowCommandActsOnTheTaskOfItsRowWhereTwoShareAName) {
    struct Case {
        const char* Command;
        std::function<void(TZVTaskController&, const TaskRef&)> Run;
        Names Disk;        // the "Twin"/"Solo" records' titles, state and name, in file order
    };
    const std::string package = WorkFile("twin.zvt");
    const std::vector<Case> cases = {
        {"delete", [](TZVTaskController& c, const TaskRef&) { c.DeleteSelectedTasks(); }, {"Twin first on"}},
        {"toggle", [](TZVTaskController& c, const TaskRef&) { c.ToggleSelectedTasks(); },
         {"Twin first on", "Twin second off"}},
        {"reset", [](TZVTaskController& c, const TaskRef&) { (void)c.ResetSelectedTasks(); },
         {"Twin first on", "Twin second off"}},
        {"copy", [](TZVTaskController& c, const TaskRef& r) { (void)c.CloneTask(r); },
         {"Twin first on", "Twin second on", "Twin (1) second on"}},
        {"rename", [](TZVTaskController& c, const TaskRef& r) { (void)c.RenameTask(r, "Solo"); },
         {"Twin first on", "Solo second on"}},
        {"export", [&](TZVTaskController& c, const TaskRef& r) { ASSERT_TRUE(c.ExportTask(r, package)); },
         {"Twin first on", "Twin second on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        {
            ZVTaskList other(file);
            other.Clear();
            for (const char* title : {"first", "second"}) {
                ZVTask* t = other.AddTask();
                t->Name = "Twin";
                t->WindowTitle = title;
                t->Enabled = true;
            }
            ASSERT_TRUE(other.SaveTaskFile());
        }
        ASSERT_TRUE(controller.LoadTaskList());
        controller.RefreshTaskList(true, true);
        ASSERT_EQ(rows.Count(), 2);
        ASSERT_TRUE(controller.SelectTaskRow({"Twin", 1}));
        const TaskRef second = controller.SelectedTasks().at(0);
        EXPECT_EQ(list.FindTask(second)->WindowTitle, "second");
        c.Run(controller, second);
        Names disk;
        auto onDisk = OnDisk();
        for (int i = 0; i < onDisk->Count; ++i) {
            const ZVTask& t = *onDisk->GetTask(i);
            disk.push_back(t.Name + " " + t.WindowTitle + (t.Enabled ? " on" : " off"));
        }
        EXPECT_EQ(disk, c.Disk);
    }
    int code = 0;
    auto exported = list.ImportTask(package, false, &code);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->WindowTitle, "second");
}

// Both rows of a name selected and deleted: both tasks go (a deletion moves the later task of
// the name up one place).
TEST_F(Controller, DeletingBothRowsOfANameDeletesBothTasks) {
    {
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());
        other.FindTask("Backup (1)")->Name = "Backup";
        ASSERT_TRUE(other.SaveTaskFile());
    }
    ASSERT_TRUE(controller.ReloadTaskList());
    rows.Select({"Backup"});
    controller.DeleteSelectedTasks();
    EXPECT_EQ(NamesOnDisk(), (Names{"Mail", "Locked"}));
    EXPECT_EQ(rows.Captions(), (Names{"Mail", "Locked"}));
}

// The task properties dialog end to end: the real Settings.exe beside the real task service,
// its properties dialog driven from outside, checked through the task list file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/messages.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

// The values 0 to 4 are passed by ShowTab as the page index of "pgProperties", so their order has
// to follow the order of the dialog's pages.
enum Tab { tabSteps, tabTriggers, tabDeployables, tabDetails, tabAdvanced };

// Each test works in a folder of its own, named after the test, holding the programs and a fresh
// task file, and drives the Settings process stored in `process` beside the service in `service`.
class PropertiesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\properties-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // PrepareFolder returns an empty string when the folder is ready; any other string fails
        // the test and is printed as the reason.
        ASSERT_EQ(PrepareFolder(folder, SettingsPrograms, {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log"}), "");
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
    }
    void TearDown() override {
        // The form classes name the dialogs a test can leave open, the security dialog on top of
        // the properties dialog. Settings is closed before the service is stopped.
        CloseSettings(process, {"TfrmSecurity", "TfrmProperties"});
        service.Stop();
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    // Writes the task file: one task "Target" and what `fill` adds to it.
    void WriteTarget(const std::function<void(ZVTask&)>& fill = {}) {
        // The file is never loaded here, unlike in ReadList, so the saved list holds only the two
        // tasks added below.
        ZVTaskList list(Path("TASKS.ZVD"));
        ZVTask* t = list.AddTask();
        t->Name = "Target";
        t->Enabled = true;
        // TDateTime counts in days, so Now() + 1 is a day ahead and EndTime is seven days after
        // that.
        t->StartTime = Now() + 1;
        t->EndTime = t->StartTime + 7;
        // `fill` runs after the defaults, so a test can override StartTime or the other fields set
        // above.
        if (fill)
            fill(*t);
        // "Other" lets a test check that saving "Target" from the dialog keeps the rest of the
        // list.
        ZVTask* other = list.AddTask();
        other->Name = "Other";
        other->StartTime = Now() + 1;
        // A failed ASSERT in this void helper returns only from the helper; the calling test goes
        // on.
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }

    // Starts the service and Settings; the main window, or null.
    HWND StartBoth() {
        // The last test writes this key itself, adding "Processing", and so cannot use StartBoth.
        ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"WarnOnDelete", 0}, {"UseWizard", 0}});
        HWND main = StartServiceAndSettings(service, folder, process);
        // `list` is set only when the main window was found; OpenTarget works on this handle.
        if (main)
            list = ui::FindControl(main, "lstProcesses");
        return main;
    }

    // Opens the properties of "Target" from the list's pop-up menu; the dialog, or null.
    HWND OpenTarget() { return OpenTaskProperties(list, "Target", 2); }

    HWND C(HWND form, const std::string& name) { return ui::FindControl(form, name); }
    void ShowTab(HWND form, int tab) {
        // The tab click is posted to the dialog, so the wait lets it handle the click before
        // controls on the new page are used. The EXPECT records a timeout without stopping the
        // test.
        ui::ClickTab(C(form, "pgProperties"), tab);
        EXPECT_TRUE(ui::WaitUntilHandled(form, 10000));
    }

    std::unique_ptr<ZVTaskList> ReadList() {
        // A new list object is built on each call, so it reads what is on disk now. It is null
        // when the load does not report ok.
        auto read = std::make_unique<ZVTaskList>(Path("TASKS.ZVD"));
        if (!read->LoadTaskFile().ok())
            return nullptr;
        return read;
    }
    // A field of "Target" as the file holds it; empty while the file or task cannot be read.
    template <typename Fn> auto InFile(Fn field) -> std::optional<decltype(field(std::declval<const ZVTask&>()))> {
        // InFile returns empty both when the file cannot be loaded and when it has no task
        // "Target". Inside a WaitUntil the comparison with a value is then false, so the wait goes
        // on.
        auto read = ReadList();
        const ZVTask* task = read ? read->FindTask("Target") : nullptr;
        if (!task)
            return std::nullopt;
        return field(*task);
    }

    std::string folder;
    ServiceProcess service;
    UniqueHandle process;
    // This stays null until StartBoth finds the main window.
    HWND list = nullptr;
};

// Selects a trigger row and toggles its check box with the space bar; true when it took.
bool Toggle(HWND triggers, int row) {
    // The state is read before the click because the click itself may flip the box when it lands
    // on the check box.
    const bool before = ui::ListViewChecked(triggers, row);
    ui::ClickListViewItem(triggers, row);
    // The row must be the only selected one, so that the space bar toggles that row and no other.
    if (!ui::WaitUntil([&] { return ui::ListViewSelected(triggers) == std::vector<int>{row}; }, 3000))
        return false;
    // Space is pressed only when the click left the state unchanged. Pressing it after a click
    // that already toggled would flip the box back.
    if (ui::ListViewChecked(triggers, row) == before)
        ui::PressKeyIn(triggers, VK_SPACE);
    // The result is true once the state differs from the one read before the click, whichever of
    // the two steps changed it.
    return ui::WaitUntil([&] { return ui::ListViewChecked(triggers, row) != before; }, 3000);
}

} // namespace

TEST_F(PropertiesE2E, EachTriggerKindChangedInTheDialogReachesTheFile) {
    WriteTarget();
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    HWND dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabTriggers);
    HWND triggers = C(dialog, "lstTriggers");
    // The dialog lists 14 trigger rows, and each must start unchecked for a task written without
    // triggers.
    ASSERT_EQ(ui::ListViewCount(triggers), 14);
    for (int row = 0; row < 14; ++row) {
        ASSERT_FALSE(ui::ListViewChecked(triggers, row)) << row;
        ASSERT_TRUE(Toggle(triggers, row)) << row;
    }
    ui::SetText(C(dialog, "edtShortkey"), "zvgo");
    ui::SetText(C(dialog, "cboWindows"), "Untitled - Notepad");
    ui::SetText(C(dialog, "edtIdleTime"), "15");
    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    // The save happens after the dialog closes, so the test waits until the file shows the event
    // flags 0xFF, all eight bits set.
    ASSERT_TRUE(ui::WaitUntil([&] { return InFile([](const ZVTask& t) { return t.EventFlags; }) == 0xFF; }, 5000));
    auto read = ReadList();
    ASSERT_TRUE(read);
    const ZVTask* t = read->FindTask("Target");
    // All 14 rows were checked, but the file holds these seven trigger flags.
    EXPECT_EQ(t->TriggerFlags,
              tfSchedule | tfSystemEvents | tfWindow | tfHotKey | tfIdle | tfServiceStart | tfAutoKeys);
    EXPECT_EQ(t->HotKey, "^a"); // the box's first value, Alt+A
    EXPECT_EQ(t->AutoKeys, "zvgo");
    EXPECT_EQ(t->WindowTitle, "Untitled - Notepad");
    EXPECT_EQ(t->IdleMinutes, 15);
    // Saving one task from the dialog must not drop the other task in the file.
    EXPECT_TRUE(read->FindTask("Other")) << "the other task is kept";

    // Every kind off again.
    dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabTriggers);
    triggers = C(dialog, "lstTriggers");
    for (int row = 0; row < 14; ++row) {
        // Every row now starts checked, which shows that the dialog loaded back what the first OK
        // saved.
        ASSERT_TRUE(ui::ListViewChecked(triggers, row)) << row;
        ASSERT_TRUE(Toggle(triggers, row)) << row;
    }
    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    ASSERT_TRUE(ui::WaitUntil([&] { return InFile([](const ZVTask& t) { return t.EventFlags; }) == 0; }, 5000));
    // With every row unchecked, the file still keeps tfSystemEvents in TriggerFlags.
    EXPECT_EQ(InFile([](const ZVTask& t) { return t.TriggerFlags; }), tfSystemEvents);
}

TEST_F(PropertiesE2E, TheSecurityDialogRefusesMismatchedPasswords) {
    WriteTarget();
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    HWND dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabAdvanced);
    ui::Click(C(dialog, "comSecurity"));
    // The security form can take a while to appear, so the wait is 60 s.
    HWND security = ui::FindForm("TfrmSecurity", "Task Security", 60000);
    ASSERT_NE(security, nullptr);
    ui::Click(C(security, "chkEnablePassword"));
    // The password boxes are enabled only once the check box is ticked, so the text is typed only
    // after that.
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(security, "edtTaskPassword")); }));
    ui::SetText(C(security, "edtTaskPassword"), "first");
    ui::SetText(C(security, "edtConfirmTaskPassword"), "second");
    ui::Click(C(security, "comOK"));
    auto box = ui::FindMessageBox("Mismatched Passwords", 60000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "The two passwords you entered do not match.  Please reenter the passwords now.");
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    // After the message box is answered, the security form has to handle the click before its
    // visibility is checked.
    ASSERT_TRUE(ui::WaitUntilHandled(security, 10000));
    EXPECT_TRUE(ui::IsVisible(security)) << "stays open";
    ui::Click(C(security, "comCancel"));
    ASSERT_TRUE(ui::WaitUntilClosed(security));
    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    // Cancel on the security form discards the password setting, so the saved task has no
    // password.
    EXPECT_EQ(InFile([](const ZVTask& t) { return t.PasswordEnabled; }), false);
}

TEST_F(PropertiesE2E, DeletingAUsedDeployableAsksTwiceAndNoKeepsIt) {
    WriteTarget([](ZVTask& t) {
        // The step names the deployable as "||DATA||", which is what makes the dialog treat it as
        // used and ask a second time.
        t.Steps = {"OPEN: \"||DATA||\""};
        t.StepCount = 1;
        ZVDeployable* d = t.AddDeployable();
        d->Name = "DATA";
        d->LocalPath = "C:\\in\\data.csv";
        d->RemotePath = "C:\\out\\data.csv";
    });
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    HWND dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabDeployables);
    HWND deployables = C(dialog, "ltvDeployables");
    ASSERT_EQ(ui::ListViewCount(deployables), 1);
    // The ASSERTs inside this lambda return only from the lambda, so a failure ends that attempt
    // while the test goes on.
    const auto remove = [&](const char* secondAnswer) {
        ui::ClickListViewItem(deployables, 0);
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(dialog, "comDelete")); }));
        ui::Click(C(dialog, "comDelete"));
        auto first = ui::FindMessageBox("Remove deployable?", 60000);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->text, "Are you sure you want to remove this deployable?");
        // The first box defaults to No, so pressing Enter keeps the deployable.
        EXPECT_EQ(first->defaultButton, "No");
        EXPECT_TRUE(ui::AnswerMessageBox(*first, "Yes"));
        auto second = ui::FindMessageBox("Remove Used Dependency?", 60000);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->text, "This deployable is used in the task.  Are you sure you want to remove it?");
        EXPECT_TRUE(ui::AnswerMessageBox(*second, secondAnswer));
    };
    // Yes to the first box and No to the second must leave the row in the list.
    remove("No");
    ASSERT_TRUE(ui::WaitUntilHandled(dialog, 10000));
    EXPECT_EQ(ui::ListViewCount(deployables), 1) << "kept";
    // Yes to both boxes removes the row, and the empty list is what OK saves.
    remove("Yes");
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(deployables) == 0; }));
    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    EXPECT_TRUE(
        ui::WaitUntil([&] { return InFile([](const ZVTask& t) { return t.Deployables.size(); }) == 0u; }, 5000));
}

TEST_F(PropertiesE2E, ALockHeldElsewhereDuringOkGivesTheBusyMessageAndLosesNothing) {
    WriteTarget([](ZVTask& t) {
        t.Details = {"old details"};
        t.DetailsLineCount = 1;
    });
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    HWND dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabDetails);
    ui::SetText(C(dialog, "edtDetails"), "new details");

    // A second list object on the same file takes the lock as if from another process. The lock
    // lives in a unique_ptr so that the test can let it go before the second OK.
    ZVTaskList other(Path("TASKS.ZVD"));
    auto held = std::make_unique<TaskFileLock>();
    ASSERT_EQ(other.LockTaskFile(1, *held), 1);
    // These bytes are taken while the lock is held, to prove that the refused OK wrote nothing.
    const std::string before = *ReadFileBytes(Path("TASKS.ZVD"));
    ui::Click(C(dialog, "OKBtn"));
    auto box = ui::FindMessageBox("Task File Busy", 60000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, msg::TaskFileLockTimedOut);
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    ASSERT_TRUE(ui::WaitUntilHandled(dialog, 10000));
    EXPECT_TRUE(ui::IsVisible(dialog)) << "stays open";
    EXPECT_EQ(ui::GetText(C(dialog, "edtDetails")), "new details") << "with the input";
    EXPECT_EQ(*ReadFileBytes(Path("TASKS.ZVD")), before) << "nothing written";
    // Destroying the lock object frees the file, so the second OK below can save.
    held.reset();

    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    EXPECT_TRUE(ui::WaitUntil(
        [&] { return InFile([](const ZVTask& t) { return t.Details; }) == TStrings{"new details"}; }, 5000));
}

namespace {

// Runs of "Target" the service's log tells of.
int RunsInLog(const std::string& log) {
    // Each task start writes this line once. The search resumes one character past the last match,
    // so each line is counted exactly once.
    const std::string text = ReadFileText(log), line = "Target::Task Started";
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

} // namespace

// OK with nothing changed, after the service ran the task while the dialog was open, leaves the
// service's next run as it is: no run of the old time again.
TEST_F(PropertiesE2E, OkUnchangedAfterAScheduledRunPassedMakesNoRun) {
    // The time in seconds (days × 86400) minus two is floored to a whole second. For example, 10.7
    // s into a minute gives 8.7, so the run is due at second 8. A time already passed makes the
    // run late, once processing starts.
    const TDateTime due = std::floor((Now() - 2.0 / 86400) * 86400) / 86400; // due, and waiting
    WriteTarget([&](ZVTask& t) {
        t.TriggerFlags = tfSchedule | tfSystemEvents;
        t.StartTime = due;
        // The task repeats every minute, and its late flags run a missed time at once and
        // reschedule from the set time.
        t.Repeating = 1;
        t.Interval = 1;
        t.IntervalUnit = iuMinute;
        t.LateFlags = lfRunImmediately | lfRescheduleFromSetTime;
        t.Steps = {"REM: \"a run\""};
        t.StepCount = 1;
    });
    // The service starts paused, so the run comes only once the dialog is open.
    ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"WarnOnDelete", 0}, {"UseWizard", 0}, {"Processing", 0}});
    HWND main = StartServiceAndSettings(service, folder, process);
    ASSERT_NE(main, nullptr);
    // StartBoth is bypassed here because of the extra "Processing" value, so the list handle is
    // taken by hand.
    list = ui::FindControl(main, "lstProcesses");
    HWND dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    // With processing off, no run can come before the dialog is open.
    ASSERT_EQ(RunsInLog(Path("Zentrova.log")), 0);

    // Processing is started only now, so the late run happens while the dialog holds the task as
    // it was before that run.
    PostMessageA(FindService(), ZVM_STARTPROCESSING, 0, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return RunsInLog(Path("Zentrova.log")) == 1; }, 20000)) << "the late run";
    std::optional<TDateTime> moved;
    ASSERT_TRUE(ui::WaitUntil(
        [&] { return (moved = InFile([](const ZVTask& t) { return t.StartTime; })) && *moved > due + 30.0 / 86400; },
        10000))
        << "the service moved the next run on";

    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    // The service reloads the saved list and scans it each second: time for a run it should not make.
    Sleep(6000);
    // Only the one late run may appear. A second run would mean OK wrote back the old due time.
    EXPECT_EQ(RunsInLog(Path("Zentrova.log")), 1) << "a run of the time the dialog opened with";
    // The start time must be the one the service wrote, compared in the file's text form, and not
    // the one the dialog opened with.
    EXPECT_EQ(InFile([](const ZVTask& t) { return DateTimeToFileText(t.StartTime); }), DateTimeToFileText(*moved));
    EXPECT_EQ(InFile([](const ZVTask& t) { return t.Enabled; }), true);
}

// A change of the schedule's frequency moves the next run to the new schedule's next time, counted
// from the last run of the old one; Settings' Next Time shows it.
TEST_F(PropertiesE2E, AFrequencyChangeMovesTheNextRunToTheNewSchedulesNextTime) {
    // One minute as a fraction of a day.
    const TDateTime minute = 1.0 / 1440;
    struct Case {
        const char* what;
        int interval;          // minutes, as the file holds it
        double nextIn;         // the next run in the file, in minutes from now
        std::string scalar;    // typed into the repeat box; empty: "Once" chosen
        double low, high;      // where the next run must lie, in minutes from the OK
    };
    // In the first case the next run is 10 minutes off and the interval shrinks to 1, so it must
    // land within a minute of OK. In the last case, "Once" keeps the pending time, which by OK
    // lies about 8 to 10.5 minutes ahead.
    const Case cases[] = {
        {"every 15 minutes to every minute", 15, 10, "1", 0, 1},
        {"every minute to every 15 minutes", 1, 0.5, "15", 14, 15},
        {"every 15 minutes to once", 15, 10, "", 8, 10.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The time is floored to a whole second, the same way as in the test above.
        const TDateTime next = std::floor((Now() + c.nextIn * minute) * 86400) / 86400;
        WriteTarget([&](ZVTask& t) {
            t.TriggerFlags = tfSchedule | tfSystemEvents;
            t.StartTime = next;
            t.Repeating = 1;
            t.Interval = c.interval;
            t.IntervalUnit = iuMinute;
            t.LateFlags = lfRunImmediately | lfRescheduleFromSetTime;
        });
        HWND main = StartBoth();
        ASSERT_NE(main, nullptr);
        HWND dialog = OpenTarget();
        ASSERT_NE(dialog, nullptr);
        ShowTab(dialog, tabTriggers);
        // An empty `scalar` means the schedule is switched to "Once" and not given a new repeat
        // count.
        if (c.scalar.empty()) {
            ui::Click(C(dialog, "radOnce"));
            ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsChecked(C(dialog, "radOnce")); }));
        } else {
            ui::SetText(C(dialog, "edtScalar"), c.scalar);
        }
        // The time is taken before the click, so that `low` and `high` count from the moment of
        // OK.
        const TDateTime ok = Now();
        ui::Click(C(dialog, "OKBtn"));
        ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
        std::optional<TDateTime> saved;
        ASSERT_TRUE(ui::WaitUntil(
            [&] {
                saved = InFile([](const ZVTask& t) { return t.StartTime; });
                // The wait ends only when the file shows the change itself, Repeating 0 or the
                // typed interval, and not just any readable start time.
                return saved && (c.scalar.empty() ? InFile([](const ZVTask& t) { return t.Repeating; }) == 0
                                                  : InFile([](const ZVTask& t) { return t.Interval; }) ==
                                                        std::stoi(c.scalar));
            },
            5000));
        // One second of slack on each side covers the flooring to whole seconds.
        EXPECT_GT(*saved, ok + c.low * minute - 1.0 / 86400) << DateTimeToFileText(*saved);
        EXPECT_LE(*saved, ok + c.high * minute + 1.0 / 86400) << DateTimeToFileText(*saved);
        // The list's Next Time shows the new time.
        SYSTEMTIME st{};
        // The saved time is rebuilt as a SYSTEMTIME so that GetTimeFormatA formats it in the
        // user's locale, as the list shows it.
        const DateParts p = DecodeDateTime(*saved);
        st.wYear = static_cast<WORD>(p.Year), st.wMonth = static_cast<WORD>(p.Month), st.wDay = static_cast<WORD>(p.Day);
        st.wHour = static_cast<WORD>(p.Hour), st.wMinute = static_cast<WORD>(p.Minute);
        st.wSecond = static_cast<WORD>(p.Second);
        char shown[80] = {};
        // With a null format string, only the time part is produced in the locale's default form.
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, shown, sizeof shown);
        EXPECT_TRUE(ui::WaitUntil(
            [&] {
                // The rows are read again on each poll, because the list refreshes after the save.
                // A missing "Target" row keeps the wait going.
                const auto rows = ui::ListViewRows(list);
                for (const TStrings& row : rows)
                    if (row.size() > 2 && row[0] == "Target")
                        return row[2] == shown;
                return false;
            },
            5000))
            << "Next Time shows " << shown;
        // Each case closes Settings and stops the service, so that the next case rewrites the task
        // file and starts both afresh in the same folder.
        CloseSettings(process, {"TfrmProperties"});
        service.Stop();
    }
}

/*
 * Tests the new-task wizard's model without its window. It covers which pages the navigator shows
 * for the checked trigger rows, the check each page runs on its answers, how the answers become a
 * ZVTask, and how a first start that passed while the wizard was open is moved. The commit tests
 * seed a real task file and drive CommitWizardTask through the controller with a fake host and
 * service link. This lets them observe the saved file, lock timeouts, shown messages and update
 * requests.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "settings/filename.h"
#include "settings/taskcontroller.h"
#include "settings/tests/fakes.h"
#include "settings/wizardmodel.h"
#include "settings/settingstexts.h"
#include "settings/wizardtexts.h"
#include "taskmodel/messages.h"

using namespace zv;
using namespace zvtest;

namespace {

// The array is value-initialized, so every row not named stays unchecked.
WizardTriggerChecks Rows(std::initializer_list<int> rows) {
    WizardTriggerChecks checked{};
    for (int r : rows)
        checked[static_cast<size_t>(r)] = true;
    return checked;
}

using Pages = std::vector<int>;

// Presses Next until the name page (or a refusal) and answers the pages shown.
Pages WalkForward(WizardNavigator& nav, const WizardTriggerChecks& checked) {
    Pages shown;
    // Shown is tested before Next, so the loop stops on the name page without leaving it. The
    // empty check function lets every page pass in these tests, and only pages actually moved to
    // are recorded.
    while (nav.Shown() != wpName && nav.Next(checked, {}) == WizardNavigator::Step::Moved)
        shown.push_back(nav.Shown());
    return shown;
}

} // namespace

// Row 0 brings three schedule pages. Rows 1 to 4 bring one page each, and rows 5 to 13 bring none.
// The walk follows page order, not the order the rows are listed in, so {4, 1} gives the hot key
// page before the idle page.
TEST(WizardWalk, FollowsTheRowOrderOfTheCheckedTriggers) {
    struct Case {
        std::initializer_list<int> rows;
        Pages walk;
    };
    const Case cases[] = {
        {{}, {}},
        {{0, 3, 4}, {wpFrequency, wpWhen, wpLateTasks, wpWindow, wpIdle}},
        {{0, 1, 2, 3, 4}, {wpFrequency, wpWhen, wpLateTasks, wpHotkey, wpAutoKeys, wpWindow, wpIdle}},
        {{5, 6, 7, 8, 9, 10, 11, 12, 13}, {}},
        {{4, 1}, {wpHotkey, wpIdle}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WizardWalk(Rows(c.rows)), c.walk);
}

// On the finish page Next reports Finish instead of moving. Back passes every trigger page in
// reverse and returns false once on the title page. InTriggerWalk is false on both the name and
// title pages.
TEST(WizardNavigator, WalksEveryPageForwardAndBackAgain) {
    WizardNavigator nav;
    const auto all = Rows({0, 1, 2, 3, 4});
    EXPECT_FALSE(nav.Back()); // nothing before the welcome page
    EXPECT_EQ(WalkForward(nav, all), (Pages{wpSteps, wpTriggers, wpFrequency, wpWhen, wpLateTasks, wpHotkey, wpAutoKeys,
                                            wpWindow, wpIdle, wpName}));
    EXPECT_EQ(nav.PageNumber, wpName);
    EXPECT_FALSE(nav.InTriggerWalk);
    EXPECT_EQ(nav.Next(all, {}), WizardNavigator::Step::Moved);
    EXPECT_EQ(nav.Shown(), wpFinish);
    EXPECT_EQ(nav.Next(all, {}), WizardNavigator::Step::Finish);

    Pages back;
    while (nav.Back())
        back.push_back(nav.Shown());
    EXPECT_EQ(back, (Pages{wpName, wpIdle, wpWindow, wpAutoKeys, wpHotkey, wpLateTasks, wpWhen, wpFrequency, wpTriggers,
                           wpSteps, wpTitle}));
    EXPECT_EQ(nav.PageNumber, wpTitle);
    EXPECT_FALSE(nav.InTriggerWalk);
}

// Rows 5, 6 and 13 have no pages, so they behave like no rows: the trigger list leads straight to
// the name page, and Back returns to the list.
TEST(WizardNavigator, WithoutTriggerPagesTheListLeadsToTheNameAndBack) {
    for (const auto& checked : {Rows({}), Rows({5, 6, 13})}) {
        WizardNavigator nav;
        nav.Next(checked, {});
        nav.Next(checked, {});
        ASSERT_EQ(nav.Shown(), wpTriggers);
        EXPECT_EQ(nav.Next(checked, {}), WizardNavigator::Step::Moved);
        EXPECT_EQ(nav.Shown(), wpName);
        EXPECT_TRUE(nav.Back());
        EXPECT_EQ(nav.Shown(), wpTriggers);
        EXPECT_EQ(nav.PageNumber, wpTriggers);
        EXPECT_FALSE(nav.InTriggerWalk);
    }
}

// The walk is built when Next leaves the trigger list, so unchecking row 0 after going back drops
// its three pages. Back from the name page lands on the walk's last page with InTriggerWalk set
// again.
TEST(WizardNavigator, TheWalkIsRebuiltEachTimeTheTriggerListIsLeft) {
    WizardNavigator nav;
    auto checked = Rows({0, 4});
    EXPECT_EQ(WalkForward(nav, checked),
              (Pages{wpSteps, wpTriggers, wpFrequency, wpWhen, wpLateTasks, wpIdle, wpName}));
    // Back to the list, the schedule unchecked: its three pages are gone.
    while (nav.Shown() != wpTriggers)
        nav.Back();
    checked = Rows({4});
    EXPECT_EQ(WalkForward(nav, checked), (Pages{wpIdle, wpName}));
    EXPECT_TRUE(nav.Back());
    EXPECT_EQ(nav.Shown(), wpIdle);
    EXPECT_TRUE(nav.InTriggerWalk);
}

// The check gets the page being left, not the one about to show. A refusal returns Stayed and
// keeps both the page and the place in the walk, so the window page is asked twice before the idle
// page.
TEST(WizardNavigator, NextChecksThePageBeingLeftAndStaysWhenRefused) {
    WizardNavigator nav;
    const auto checked = Rows({3, 4});
    std::vector<int> asked;
    bool refuse = true;
    auto check = [&](int page) {
        asked.push_back(page);
        return !(refuse && (page == wpWindow || page == wpName));
    };
    nav.Next(checked, check);
    nav.Next(checked, check);
    EXPECT_TRUE(asked.empty()); // the welcome and steps pages have no check
    EXPECT_EQ(nav.Next(checked, check), WizardNavigator::Step::Moved);
    EXPECT_EQ(nav.Shown(), wpWindow);
    EXPECT_EQ(nav.Next(checked, check), WizardNavigator::Step::Stayed);
    EXPECT_EQ(nav.Shown(), wpWindow);
    EXPECT_TRUE(nav.InTriggerWalk);
    refuse = false;
    EXPECT_EQ(nav.Next(checked, check), WizardNavigator::Step::Moved);
    EXPECT_EQ(nav.Shown(), wpIdle);
    nav.Next(checked, check);
    refuse = true;
    EXPECT_EQ(nav.Next(checked, check), WizardNavigator::Step::Stayed);
    EXPECT_EQ(nav.Shown(), wpName);
    EXPECT_EQ(asked, (std::vector<int>{wpTriggers, wpWindow, wpWindow, wpIdle, wpName}));
}

namespace {

struct CheckCase {
    const char* what;
    int page;
    std::function<void(WizardAnswers&)> change;
    const char* caption; // null: accepted
    PromptIcon icon = PromptIcon::Exclamation;
};

} // namespace

// An interval must be a positive number that fits, though Once ignores it. The idle time must
// parse and lie in 1 to 999. Auto keys must hold 1 to 20 characters. A name must be given, not
// taken, and free of quotes, slashes and a trailing dot. The taken-name comparison is
// case-sensitive, and wpWhen accepts anything.
TEST(WizardChecks, EachPageRefusesWhatTheTaskCannotUse) {
    ZVTaskList tasks;
    tasks.AddTask()->Name = "Backup";
    const CheckCase cases[] = {
        {"once ignores the interval", wpFrequency, [](WizardAnswers& a) { a.Scalar = ""; }, nullptr},
        {"empty interval", wpFrequency, [](WizardAnswers& a) { a.Every = true, a.Scalar = ""; },
         text::InvalidEntryTitle},
        {"zero interval", wpFrequency, [](WizardAnswers& a) { a.Every = true, a.Scalar = "0"; },
         text::InvalidEntryTitle},
        {"huge interval", wpFrequency, [](WizardAnswers& a) { a.Every = true, a.Scalar = "99999999999"; },
         text::InvalidEntryTitle},
        {"interval 2", wpFrequency, [](WizardAnswers& a) { a.Every = true, a.Scalar = "2"; }, nullptr},
        {"initial hot key", wpHotkey, [](WizardAnswers&) {}, nullptr},
        {"Alt+Del reads back as Alt+D", wpHotkey,
         [](WizardAnswers& a) {
             // As the label says, this key's stored text would read back as Alt+D, so the page
             // refuses it as unusable.
             a.HotKey = {0x2E, false, false, true};
         },
         text::UnusableHotkeyTitle},
        {"no window", wpWindow, [](WizardAnswers&) {}, text::NoWindowSelectedTitle},
        {"a window", wpWindow, [](WizardAnswers& a) { a.WindowTitle = "Notepad"; }, nullptr},
        {"no idle time", wpIdle, [](WizardAnswers&) {}, text::NoIdleTimeTitle},
        {"idle 0", wpIdle, [](WizardAnswers& a) { a.IdleTime = "0"; }, text::NoIdleTimeTitle},
        {"idle not a number", wpIdle, [](WizardAnswers& a) { a.IdleTime = "1x"; }, text::NoIdleTimeTitle},
        {"idle 999", wpIdle, [](WizardAnswers& a) { a.IdleTime = "999"; }, nullptr},
        {"idle 1000", wpIdle, [](WizardAnswers& a) { a.IdleTime = "1000"; }, text::IdleTooHighTitle},
        {"no keys", wpAutoKeys, [](WizardAnswers&) {}, text::NoKeystrokesTitle},
        {"20 keys", wpAutoKeys, [](WizardAnswers& a) { a.KeySequence = std::string(20, 'k'); }, nullptr},
        {"21 keys", wpAutoKeys, [](WizardAnswers& a) { a.KeySequence = std::string(21, 'k'); },
         text::TooManyKeystrokesTitle},
        {"no name", wpName, [](WizardAnswers&) {}, text::MissingTaskNameTitle},
        {"taken name", wpName, [](WizardAnswers& a) { a.Name = "Backup"; }, text::DuplicateTaskNameTitle,
         PromptIcon::Stop},
        {"other case is another name", wpName, [](WizardAnswers& a) { a.Name = "backup"; }, nullptr},
        {"quote", wpName, [](WizardAnswers& a) { a.Name = "Say \"hi\""; }, text::InvalidTaskNameTitle},
        {"slash", wpName, [](WizardAnswers& a) { a.Name = "a/b"; }, text::InvalidTaskNameTitle},
        {"trailing dot", wpName, [](WizardAnswers& a) { a.Name = "Backup."; }, text::InvalidTaskNameTitle},
        {"page without a check", wpWhen, [](WizardAnswers& a) { a.Scalar = "x", a.Every = true; }, nullptr},
    };
    for (const CheckCase& c : cases) {
        WizardAnswers answers;
        c.change(answers);
        const auto refused = CheckWizardPage(c.page, answers, tasks);
        if (!c.caption) {
            EXPECT_FALSE(refused) << c.what << ": " << refused->Text;
            continue;
        }
        // Page tells which page the refusal belongs to, which is what CheckWizardAnswers reports
        // on Finish.
        ASSERT_TRUE(refused) << c.what;
        EXPECT_EQ(refused->Caption, c.caption) << c.what;
        EXPECT_EQ(refused->Icon, c.icon) << c.what;
        EXPECT_EQ(refused->Page, c.page) << c.what;
    }
    WizardAnswers idle;
    idle.IdleTime = "1000";
    // The refusal also names the control to focus, here the idle time edit box.
    EXPECT_EQ(CheckWizardPage(wpIdle, idle, tasks)->Text, "The idle time must be less than 999 minutes.");
    EXPECT_EQ(CheckWizardPage(wpIdle, idle, tasks)->Focus, "edtIdleTime");
}

// Only the pages of checked rows are checked, in walk order. With rows 0 and 4, the empty interval
// is reported first, and the idle page fails only once the interval is valid.
TEST(WizardChecks, FinishChecksOnlyThePagesOfTheChosenTriggers) {
    ZVTaskList tasks;
    WizardAnswers answers;
    answers.Name = "New";
    EXPECT_FALSE(CheckWizardAnswers(answers, tasks)); // the idle time is not asked without its row
    answers.Triggers = Rows({0, 4});
    answers.Every = true;
    answers.Scalar = "";
    EXPECT_EQ(CheckWizardAnswers(answers, tasks)->Page, wpFrequency);
    answers.Scalar = "3";
    EXPECT_EQ(CheckWizardAnswers(answers, tasks)->Page, wpIdle);
}

// Each refused name is also one CleanFileName would change. This ties the wizard's refusals to the
// characters the cleaner replaces, while apostrophes, percent signs, inner dots and a leading
// space pass.
TEST(WizardNames, RefuseWhatAShortcutFileNameCannotHold) {
    for (const char* sound : {"Backup", "Mail at 9 o'clock", "a.b", " lead", "100%", "It's"})
        EXPECT_EQ(WizardNameRefusal(sound), "") << sound;
    const std::string bad[] = {"a\"b", "a\\b", "a/b",  "a:b",   "a*b",  "a?b", "a<b",
                               "a>b",  "a|b",  "a\tb", "a\x7f", "end ", "end."};
    for (const auto& name : bad) {
        EXPECT_NE(WizardNameRefusal(name), "") << name;
        EXPECT_NE(CleanFileName(name), name) << name; // each is one the cleaner would change
    }
}

// As the cases show, the key code is followed by Shift, Ctrl and Alt flags, and the text uses full
// key names such as "pgdn". A text can be built yet fail to read back, as the comments note for
// del, space and f13. Keys without a name, and code 0, give no text.
TEST(WizardHotKeys, TextAndWhetherTheServiceReadsItBack) {
    struct Case {
        forms::TShortCut key;
        const char* text;
        bool readsBack;
    };
    const Case cases[] = {
        {{'A', false, false, true}, "^a", true},       {{0x74, false, true, true}, "%^f5", true}, // Ctrl+Alt+F5
        {{0x24, false, false, true}, "^home", true},                                              // Alt+Home
        {{0x22, true, true, false}, "%&pgdn", true},                                              // Ctrl+Shift+PgDn
        {{0x21, false, true, false}, "%pgup", true},   {{0x2D, false, false, true}, "^ins", true},
        {{0x23, true, false, false}, "&end", true},    {{'7', false, true, false}, "%7", true},
        {{0x7B, false, false, true}, "^f12", true},    {{0x2E, false, false, true}, "^del", false}, // read as Alt+D
        {{0x20, false, false, true}, "^space", false},                                              // read as Alt+S
        {{0x25, false, true, false}, "%left", false},  {{0x7C, false, false, true}, "^f13", false}, // read as Alt+F
        {{0x60, false, false, true}, "", false}, // a key without a name
        {{0, false, false, true}, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WizardHotKeyText(c.key), c.text) << c.text;
        EXPECT_EQ(WizardHotKeyReadsBack(c.key), c.readsBack) << c.text;
    }
}

namespace {

// Each date and time answer carries a different other half (FirstTime on day 12, FirstDate at
// 17:01:02), so a test can see the day taken from the date field and the clock time from the time
// field.
WizardAnswers Dated() {
    WizardAnswers a;
    a.FirstDate = *TryEncodeDateTime({2026, 12, 24, 17, 1, 2, 0});
    a.FirstTime = *TryEncodeDateTime({2026, 12, 12, 9, 30, 15, 600});
    a.LastDate = *TryEncodeDateTime({2026, 12, 31, 0, 0, 0, 0});
    a.LastTime = *TryEncodeDateTime({2026, 12, 12, 18, 45, 0, 0});
    a.Name = "New";
    return a;
}

} // namespace

TEST(WizardTask, TheDefaultsGiveATaskThatRunsOnceOnSystemEvents) {
    ZVTask task;
    task.Steps = {"MESSAGE: \"hi\",0"};
    ASSERT_TRUE(BuildWizardTask(Dated(), task));
    EXPECT_TRUE(task.Enabled);
    // Day 24 comes from FirstDate and 9:30:15 from FirstTime, with the 600 ms of FirstTime
    // dropped.
    EXPECT_EQ(task.StartTime, *TryEncodeDateTime({2026, 12, 24, 9, 30, 15, 0}));
    EXPECT_EQ(task.EndTime, *TryEncodeDateTime({2026, 12, 31, 18, 45, 0, 0})); // stored though not in force
    EXPECT_EQ(task.Repeating, 0);
    EXPECT_EQ(task.LateFlags, lfRunImmediately | lfRescheduleFromSetTime);
    EXPECT_EQ(task.TriggerFlags, tfSystemEvents);
    EXPECT_EQ(task.EventFlags, 0);
    EXPECT_EQ(task.HotKey, "");
    EXPECT_EQ(task.Options, 0x7F << opSundayBit); // the hidden day boxes count
    EXPECT_TRUE(task.EraseAutoKeys);
    EXPECT_EQ(task.Steps, TStrings{"MESSAGE: \"hi\",0"}); // the step builder's steps stay
}

// With all fourteen rows checked, the trigger flags are set and the event rows fill eight event
// bits, 255. WhenToRun 2, Rescheduling 2 and EndingOn give the three late flags checked. Days 1
// and 3 set the bits one and three above opSundayBit.
TEST(WizardTask, EveryAnswerReachesItsField) {
    WizardAnswers a = Dated();
    a.Triggers = Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    a.Every = true;
    a.Scalar = "2";
    a.Division = 5; // Bi-weeks
    a.Days = {false, true, false, true, false, false, false};
    a.EndingOn = true;
    a.WhenToRun = 2;
    a.Rescheduling = 2;
    a.HotKey = {0x22, true, true, false};
    a.WindowTitle = "Untitled - Notepad";
    a.IdleTime = "15";
    a.KeySequence = "sig;";
    a.EraseText = false;
    a.DeleteOnFinish = true;
    ZVTask task;
    ASSERT_TRUE(BuildWizardTask(a, task));
    EXPECT_EQ(task.Repeating, 1);
    EXPECT_EQ(task.Interval, 2);
    EXPECT_EQ(task.IntervalUnit, iuBiWeek);
    EXPECT_EQ(task.LateFlags, lfPrompt | lfDisableInstead | lfEndTimeInForce);
    EXPECT_EQ(task.TriggerFlags,
              tfSchedule | tfSystemEvents | tfWindow | tfHotKey | tfIdle | tfServiceStart | tfAutoKeys);
    EXPECT_EQ(task.EventFlags, 255);
    EXPECT_EQ(task.HotKey, "%&pgdn");
    EXPECT_EQ(task.WindowTitle, "Untitled - Notepad");
    EXPECT_EQ(task.IdleMinutes, 15);
    EXPECT_EQ(task.AutoKeys, "sig;");
    EXPECT_FALSE(task.EraseAutoKeys);
    const int32_t options = (1 << (opSundayBit + 1)) | (1 << (opSundayBit + 3)) | opDeleteWhenFinished;
    EXPECT_EQ(task.Options, options);
    // The second build gives the same Options, so the options are rebuilt from the answers rather
    // than added onto the earlier value.
    ASSERT_TRUE(BuildWizardTask(a, task)); // a second Finish after a refused one
    EXPECT_EQ(task.Options, options);

    // Division indexes this unit table from seconds to years. Only 4 and 5, weeks and bi-weeks,
    // show the day boxes.
    const int32_t units[] = {iuSecond, iuMinute, iuHour, iuDay, iuWeek, iuBiWeek, iuMonth, iuQuarter, iuYear};
    for (int d = 0; d < 9; ++d) {
        a.Division = d;
        ASSERT_TRUE(BuildWizardTask(a, task));
        EXPECT_EQ(task.IntervalUnit, units[d]);
        EXPECT_EQ(WizardDivisionShowsDays(d), d == 4 || d == 5);
    }
}

// With row 4 unchecked, the unparsable idle time is never read and IdleMinutes keeps 7.
TEST(WizardTask, AnUncheckedTriggerLeavesItsFieldsAlone) {
    WizardAnswers a = Dated();
    a.IdleTime = "not asked";
    a.WindowTitle = "Kept";
    ZVTask task;
    task.IdleMinutes = 7;
    ASSERT_TRUE(BuildWizardTask(a, task));
    EXPECT_EQ(task.IdleMinutes, 7);
    EXPECT_EQ(task.WindowTitle, "Kept"); // the window title is stored whatever the row says
}

// A failed build, whether from the interval or from the idle time under row 4, leaves Enabled as
// it was.
TEST(WizardTask, ANumberFieldWithoutANumberBuildsNothing) {
    WizardAnswers a = Dated();
    a.Every = true;
    a.Scalar = "";
    ZVTask task;
    task.Repeating = 0;
    task.Enabled = false;
    EXPECT_FALSE(BuildWizardTask(a, task));
    EXPECT_FALSE(task.Enabled);
    a.Every = false;
    a.Triggers = Rows({4});
    a.IdleTime = "x";
    EXPECT_FALSE(BuildWizardTask(a, task));
    EXPECT_FALSE(task.Enabled);
}

// A first start lying from the opening through Finish steps forward to the first time after
// Finish. It steps by its interval, or by a day for a one-off run. Every 2 minutes from 9:00:00
// gives 9:02 and 9:04, then 9:06, the first past 9:04:30. A start exactly at Finish moves too,
// while 8:59:59 is a missed run and 9:05 is already ahead.
TEST(WizardTask, AFirstStartThatPassedWhileTheWizardWasOpenMovesToTheScheduleAfterFinish) {
    const auto at = [](int day, int h, int m, int s, int ms = 0) {
        return *TryEncodeDateTime({2026, 3, day, h, m, s, ms});
    };
    // The 700 ms put the opening just after 9:00:00, yet the cases still move a 9:00:00 start and
    // leave 8:59:59 alone.
    const TDateTime opened = at(10, 9, 0, 0, 700);
    const TDateTime finished = at(10, 9, 4, 30);
    struct Case {
        const char* what;
        TDateTime start;
        int32_t repeating, interval, unit;
        TDateTime want;
    } cases[] = {
        {"the default, every 2 minutes", at(10, 9, 0, 0), 1, 2, iuMinute, at(10, 9, 6, 0)},
        {"every 2 days", at(10, 9, 0, 0), 1, 2, iuDay, at(12, 9, 0, 0)},
        {"once: the same time the next day", at(10, 9, 0, 0), 0, 0, iuDay, at(11, 9, 0, 0)},
        {"changed to a time while open", at(10, 9, 3, 0), 1, 1, iuHour, at(10, 10, 3, 0)},
        {"right at Finish", finished, 0, 0, iuDay, at(11, 9, 4, 30)},
        {"before the wizard opened: a missed run", at(10, 8, 59, 59), 1, 1, iuHour, at(10, 8, 59, 59)},
        {"after Finish", at(10, 9, 5, 0), 0, 0, iuDay, at(10, 9, 5, 0)},
    };
    for (const Case& c : cases) {
        ZVTask task;
        task.Enabled = true;
        task.StartTime = c.start;
        task.Repeating = c.repeating;
        task.Interval = c.interval;
        task.IntervalUnit = c.unit;
        MoveFirstStartPastFinish(task, opened, finished);
        // Half a millisecond of tolerance absorbs rounding in the day-fraction TDateTime.
        EXPECT_NEAR(task.StartTime, c.want, 0.5 / MSecsPerDay) << c.what;
        EXPECT_TRUE(task.Enabled) << c.what;
    }
}

namespace {

// Seeds a file holding one enabled Backup task, loads it into the controller and builds New from
// Dated. The 200 ms lock timeout keeps the busy case short.
class WizardCommitTest : public testing::Test {
protected:
    void SetUp() override {
        file = WorkFile(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".zvd");
        ZVTaskList seed(file);
        seed.AddTask()->Name = "Backup";
        seed.GetTask(0)->Enabled = true;
        ASSERT_TRUE(seed.SaveTaskFile());
        prefs.TaskFile = file;
        list.LockTimeoutMs = 200;
        ASSERT_TRUE(controller.LoadTaskList());
        task.Name = "New";
        ASSERT_TRUE(BuildWizardTask(Dated(), task));
    }
    // Reads the file into a fresh list, so the checks see what was saved rather than the
    // controller's copy.
    std::vector<std::string> NamesOnDisk() {
        ZVTaskList disk(file);
        EXPECT_TRUE(disk.LoadTaskFile());
        std::vector<std::string> names;
        for (int i = 0; i < disk.Count; ++i)
            names.push_back(disk.GetTask(i)->Name);
        return names;
    }
    std::string file;
    ZVPreferences prefs{false, std::make_shared<MemoryPreferenceStore>()};
    ZVTaskList list;
    FakeHost host;
    FakeLink link;
    TZVTaskController controller{list, prefs, link, host};
    ZVTask task;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(WizardCommitTest, AddsTheTaskAndTellsTheService) {
    EXPECT_EQ(CommitWizardTask(controller, task), WizardCommit::Added);
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "New"}));
    EXPECT_EQ(link.Count("update"), 1);
    ZVTaskList disk(file);
    ASSERT_TRUE(disk.LoadTaskFile());
    ZVTask* added = disk.FindTask("New");
    ASSERT_TRUE(added);
    added->Running = task.Running; // a record read back always counts as running
    EXPECT_EQ(added->ToText(), task.ToText());
}

// A second list writes New after the controller loaded, so the commit has to look at the file on
// disk. It reports NameTaken, writes nothing and sends no update.
TEST_F(WizardCommitTest, ANameTakenMeanwhileAddsNothing) {
    {
        ZVTaskList other(file); // the other program adds a task of that name
        ASSERT_TRUE(other.LoadTaskFile());
        other.AddTask()->Name = "New";
        ASSERT_TRUE(other.SaveTaskFile());
    }
    EXPECT_EQ(CommitWizardTask(controller, task), WizardCommit::NameTaken);
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "New"}));
    EXPECT_EQ(link.Count("update"), 0);
}

TEST_F(WizardCommitTest, ABusyFileOrAFailedSaveIsToldAndAddsNothing) {
    std::promise<void> taken, release;
    // The promises make the commit start only once this thread holds the lock, and keep the lock
    // held until the commit returns.
    std::thread other([&] {
        ZVTaskList service(file);
        TaskFileLock held;
        EXPECT_EQ(service.LockTaskFile(1, held), 1);
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();
    // The commit gives up after LockTimeoutMs with Busy and shows TaskFileLockTimedOut.
    EXPECT_EQ(CommitWizardTask(controller, task), WizardCommit::Busy);
    release.set_value();
    other.join();
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, msg::TaskFileLockTimedOut);

    // With writes failing, the commit reports NotSaved and shows CantWriteTaskFile, and New is
    // absent both from the in-memory list and from the disk. SystemFileAccess is then restored, so
    // the last commit really writes.
    FailingWrites full;
    list.Files = &full;
    EXPECT_EQ(CommitWizardTask(controller, task), WizardCommit::NotSaved);
    list.Files = &SystemFileAccess();
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[1].text, msg::CantWriteTaskFile);
    EXPECT_FALSE(list.FindTask("New"));
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup"}));
    EXPECT_EQ(link.Count("update"), 0);

    EXPECT_EQ(CommitWizardTask(controller, task), WizardCommit::Added); // the same input, once the file is free
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "New"}));
}

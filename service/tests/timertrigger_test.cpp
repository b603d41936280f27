#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "base/fileio.h"
#include "service/timertrigger.h"

using namespace zv;

namespace {

constexpr TDateTime Sec = 1.0 / 86400.0;
const TDateTime T0 = *TryEncodeDateTime({2026, 6, 1, 9, 0, 0, 0});

std::string WorkPath(const std::string& name) {
#ifdef _WIN32
    return std::string(ZV_TEST_WORK_DIR) + "\\" + name;
#else
    return std::string(ZV_TEST_WORK_DIR) + "/" + name;
#endif
}

struct FakeHost : ScheduleHost {
    TDateTime Clock = T0;
    bool Answer = false;
    std::function<void()> DuringQuestion;
    std::vector<std::string> Runs, Questions, Marks, NextRuns;
    int Changes = 0;

    TDateTime Now() override { return Clock; }
    bool AskLateRun(const std::string& name) override {
        Questions.push_back(name);
        if (DuringQuestion)
            DuringQuestion();
        return Answer;
    }
    std::function<void(ZVTask&)> OnRun;
    void RunTask(ZVTask& task) override {
        Runs.push_back(task.Name);
        if (OnRun)
            OnRun(task);
    }
    void ComputeNextRun(ZVTask& task, bool fromNow, TDateTime now) override {
        EXPECT_EQ(now, Clock);
        NextRuns.push_back(task.Name + (fromNow ? ":now" : ":set"));
        task.StartTime = (fromNow ? Clock : task.StartTime) + 60 * Sec;
    }
    void SetRunningMark(const std::string& name, bool on) override { Marks.push_back((on ? "+" : "-") + name); }
    void TaskFileChanged() override { ++Changes; }
    std::vector<std::pair<uint64_t, uint64_t>> MovedOn;
    void ScheduleMovedOn(uint64_t before, uint64_t after) override { MovedOn.emplace_back(before, after); }
    std::vector<std::pair<int, std::string>> Logs;
    void Log(const std::string& text, int level) override { Logs.emplace_back(level, text); }
    // With Deferring, the work handed to CallSoon waits in Soon until the test calls it.
    bool Deferring = false;
    std::vector<std::function<void()>> Soon;
    bool CallSoon(std::function<void()> next) override {
        if (Deferring)
            Soon.push_back(std::move(next));
        return Deferring;
    }
    // Calls the waiting work, oldest first, until none is left.
    void Drain() {
        while (!Soon.empty()) {
            auto next = std::move(Soon.front());
            Soon.erase(Soon.begin());
            next();
        }
    }
};

class TimerTriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        list.FileName = WorkPath(std::string("trigger-") + info->name() + ".zvd");
        (void)DeleteFileIfExists(list.FileName);
        trigger.ScanTime = 1000;
        trigger.SetTaskList(&list);
        trigger.SetHost(&host);
    }

    ZVTask& Add(const std::string& name, TDateTime start, int lateFlags, bool repeating = true) {
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->StartTime = start;
        t->Enabled = true;
        t->TriggerFlags = tfSchedule;
        t->LateFlags = lateFlags;
        t->Repeating = repeating;
        t->Interval = 1;
        t->Steps = {"REM: \"x\""};
        t->StepCount = 1;
        return *t;
    }
    void Save() { ASSERT_TRUE(list.SaveTaskFile().ok()); }
    // The task as the file now holds it.
    std::unique_ptr<ZVTaskList> Reread() {
        auto other = std::make_unique<ZVTaskList>(list.FileName);
        EXPECT_TRUE(other->LoadTaskFile().ok());
        return other;
    }

    ZVTaskList list;
    FakeHost host;
    TZVTimerTrigger trigger;
};

} // namespace

TEST_F(TimerTriggerTest, OnTimeAndLateFollowTheScanPeriod) {
    struct Case {
        const char* What;
        int ScanTime;
        double DueSecondsAgo;
        bool OnTime;
    };
    const Case cases[] = {
        {"half a second within one second", 1000, 0.5, true},
        {"two seconds after a one-second period", 1000, 2.0, false},
        {"within a five-second period", 5000, 4.5, true},
        {"a period below one second counts as one", 500, 0.5, true},
        {"and still makes older ones late", 500, 1.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        list.Clear();
        host = FakeHost{};
        TZVTimerTrigger fresh;
        fresh.ScanTime = c.ScanTime;
        fresh.SetTaskList(&list);
        fresh.SetHost(&host);
        // Late without run/ask: a late task is only rescheduled, an on-time one runs.
        Add("t", T0 - c.DueSecondsAgo * Sec, lfRescheduleFromSetTime);
        Save();
        fresh.ScanForTasks();
        EXPECT_EQ(host.Runs.size(), c.OnTime ? 1u : 0u);
        EXPECT_EQ(host.NextRuns, std::vector<std::string>{"t:set"});
    }
}

// The host spares the reload after the scan's own save only when that save moved nothing but next
// start times: a task disabled by its schedule, a late task let go, or a file another program
// changed meanwhile is told as an ordinary change.
TEST_F(TimerTriggerTest, TheSaveOfAScanThatOnlyMovedStartTimesOnIsToldApart) {
    struct Case {
        const char* What;
        std::function<void()> Arrange;
        bool OnlyTimes;
    };
    const Case cases[] = {
        {"two tasks on time, rescheduled",
         [&] {
             Add("b", T0 - 0.5 * Sec, lfRescheduleFromSetTime);
             Save();
         },
         true},
        {"one of them runs once and is disabled",
         [&] {
             Add("b", T0 - 0.5 * Sec, 0, false);
             Save();
         },
         false},
        {"one of them disabled instead",
         [&] {
             Add("b", T0 - 0.5 * Sec, lfDisableInstead);
             Save();
         },
         false},
        {"one of them late",
         [&] {
             Add("b", T0 - 30 * Sec, lfRescheduleFromSetTime);
             Save();
         },
         false},
        {"another program changed the file",
         [&] {
             Add("b", T0 - 0.5 * Sec, lfRescheduleFromSetTime);
             Save();
             ZVTaskList other(list.FileName);
             ASSERT_TRUE(other.LoadTaskFile().ok());
             other.AddTask()->Name = "theirs";
             ASSERT_TRUE(other.SaveTaskFile().ok());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        list.Clear();
        (void)DeleteFileIfExists(list.FileName);
        host = FakeHost{};
        TZVTimerTrigger fresh;
        fresh.ScanTime = 1000;
        fresh.SetTaskList(&list);
        fresh.SetHost(&host);
        Add("a", T0 - 0.5 * Sec, lfRescheduleFromSetTime);
        c.Arrange();
        const uint64_t before = list.ChangeCount();
        fresh.ScanForTasks();
        ASSERT_EQ(host.Changes, 1);
        if (c.OnlyTimes) {
            ASSERT_EQ(host.MovedOn.size(), 1u);
            EXPECT_EQ(host.MovedOn[0].first, before);
            EXPECT_EQ(host.MovedOn[0].second, list.ChangeCount());
            EXPECT_GT(list.ChangeCount(), before);
        } else {
            EXPECT_TRUE(host.MovedOn.empty());
        }
    }
}

TEST_F(TimerTriggerTest, ATaskDueSinceThePreviousScanIsOnTimeDespiteALateTick) {
    Add("jitter", T0 + 0.3 * Sec, 0);
    Save();
    trigger.ScanForTasks(); // not yet due
    host.Clock = T0 + 1.8 * Sec; // the tick came 0.8 s late
    trigger.ScanForTasks();
    EXPECT_EQ(host.Runs, std::vector<std::string>{"jitter"});
}

TEST_F(TimerTriggerTest, ATaskDueSinceTheTriggerWasSwitchedOnIsOnTimeAtALateFirstScan) {
    // The service starts with a task for tomorrow (the timer waits quietly, nothing is scanned
    // yet); a reload brings a task due a second later; the first scan comes 2.5 s after that.
    Add("tomorrow", T0 + 86400 * Sec, 0);
    Save();
    trigger.ToggleEnable(true);
    host.Clock = T0 + 1 * Sec;
    trigger.ToggleEnable(false);
    Add("due", T0 + 2 * Sec, 0); // late: not run
    Save();
    trigger.ToggleEnable(true);
    host.Clock = T0 + 4.5 * Sec;
    trigger.ScanForTasks();
    EXPECT_EQ(host.Runs, std::vector<std::string>{"due"});
}

TEST_F(TimerTriggerTest, ATaskSetToATimePassedWhileNoTaskWasScheduledIsLate) {
    // An hour without a scheduled task (the timer is off), then a reload brings a task another
    // program set to half an hour ago: as late as with a scan every second.
    trigger.ToggleEnable(true);
    trigger.ScanForTasks();
    host.Clock = T0 + 3600 * Sec;
    trigger.ToggleEnable(false);
    Add("passed", T0 + 1800 * Sec, lfRescheduleFromSetTime);
    Save();
    trigger.ToggleEnable(true);
    host.Clock = T0 + 3600.5 * Sec;
    trigger.ScanForTasks();
    EXPECT_TRUE(host.Runs.empty());
    EXPECT_EQ(host.NextRuns, std::vector<std::string>{"passed:set"});
}

TEST_F(TimerTriggerTest, OnTimeRunsRescheduleOrDisableInTheFile) {
    struct Case {
        const char* What;
        int LateFlags;
        bool Repeating;
        int Options;
        std::vector<std::string> NextRuns;
        bool EnabledAfter;
    };
    const Case cases[] = {
        {"once-only is disabled", lfRescheduleFromSetTime, false, 0, {}, false},
        {"from set time", lfRescheduleFromSetTime, true, 0, {"t:set"}, true},
        {"both reschedule bits, set time first", lfRescheduleFromSetTime | lfRescheduleFromLaunch, true, 0,
         {"t:set", "t:now"}, true},
        {"disable instead", lfDisableInstead, true, 0, {}, false},
        {"run-alone is left to its run", lfRescheduleFromSetTime, true, opRunAlone, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        list.Clear();
        host = FakeHost{};
        ZVTask& t = Add("t", T0 - 0.5 * Sec, c.LateFlags, c.Repeating);
        t.Options = c.Options;
        Save();
        trigger.ScanForTasks();
        EXPECT_EQ(host.Runs, std::vector<std::string>{"t"});
        EXPECT_EQ(host.NextRuns, c.NextRuns);
        EXPECT_EQ(Reread()->FindTask("t")->Enabled, c.EnabledAfter);
        EXPECT_EQ(host.Changes, 1);
    }
}

TEST_F(TimerTriggerTest, TasksDueInOneScanShareOneSaveAndRunInListOrder) {
    Add("on time", T0 - 0.5 * Sec, lfRescheduleFromSetTime);
    Add("not due", T0 + 60 * Sec, lfRescheduleFromSetTime);
    Add("late, runs", T0 - 30 * Sec, lfRunImmediately | lfRescheduleFromSetTime);
    Add("late, skipped", T0 - 30 * Sec, lfRescheduleFromSetTime);
    Add("once", T0 - 0.2 * Sec, 0, false);
    Save();
    trigger.ScanForTasks();
    EXPECT_EQ(host.Runs, (std::vector<std::string>{"on time", "late, runs", "once"}));
    EXPECT_EQ(host.NextRuns, (std::vector<std::string>{"on time:set", "late, runs:set", "late, skipped:set"}));
    EXPECT_EQ(host.Changes, 1);
    auto file = Reread();
    EXPECT_FALSE(file->FindTask("once")->Enabled);
    EXPECT_GT(file->FindTask("on time")->StartTime, T0 + 50 * Sec);
}

TEST_F(TimerTriggerTest, RunsStartInListOrderAFewAtATimeBetweenTheHostsMessages) {
    // One run at a time: each further one waits for the host, which answers its messages first.
    trigger.RunSliceMs = 0;
    host.Deferring = true;
    for (const char* name : {"a", "b", "c", "d"})
        Add(name, T0 - 0.5 * Sec, lfRescheduleFromSetTime);
    Save();
    trigger.ScanForTasks();
    // One while the file is written; the others after the one save, each after the host's
    // messages.
    EXPECT_EQ(host.Runs, (std::vector<std::string>{"a"}));
    EXPECT_EQ(host.Changes, 1);
    EXPECT_EQ(trigger.PendingRunCount(), 3u);
    ASSERT_EQ(host.Soon.size(), 1u);
    host.Soon.front()();
    host.Soon.erase(host.Soon.begin());
    EXPECT_EQ(host.Runs, (std::vector<std::string>{"a", "b"}));
    // Meanwhile another program deletes "c"; the next scan finds "e" due behind the others.
    Add("e", T0 + 30 * Sec, lfRescheduleFromSetTime);
    {
        ZVTaskList other(list.FileName);
        ASSERT_TRUE(other.LoadTaskFile().ok());
        other.DeleteTaskAt(2);
        ZVTask* e = other.AddTask();
        ZVTaskList::CopyTask(*list.FindTask("e"), *e, false);
        e->Running = false;
        ASSERT_TRUE(other.SaveTaskFile().ok());
    }
    host.Clock = T0 + 30.5 * Sec;
    trigger.ScanForTasks();
    host.Drain();
    EXPECT_EQ(host.Runs, (std::vector<std::string>{"a", "b", "d", "e"}));
    EXPECT_EQ(trigger.PendingRunCount(), 0u);

    // A host that cannot call back has every run start at once.
    host.Deferring = false;
    host.Runs.clear();
    host.Clock = T0 + 91 * Sec;
    trigger.ScanForTasks();
    EXPECT_EQ(host.Runs, (std::vector<std::string>{"a", "b", "d", "e"}));
}

TEST_F(TimerTriggerTest, ATaskThatRunsAloneStartsOnlyOnceTheFileHoldsTheScansChanges) {
    // The runs before it start while the file is written; it stores its own schedule as it
    // starts, so it waits for the save, and the runs behind it keep their order.
    trigger.RunSliceMs = 1000;
    Add("first", T0 - 0.5 * Sec, lfRescheduleFromSetTime);
    Add("alone", T0 - 0.5 * Sec, lfRescheduleFromSetTime).Options |= opRunAlone;
    Add("last", T0 - 0.5 * Sec, lfRescheduleFromSetTime);
    Save();
    // The next run of "first" as the file holds it when each run starts.
    std::vector<TDateTime> inFileAtRun;
    host.OnRun = [&](ZVTask&) { inFileAtRun.push_back(Reread()->FindTask("first")->StartTime); };
    trigger.ScanForTasks();
    EXPECT_EQ(host.Runs, (std::vector<std::string>{"first", "alone", "last"}));
    ASSERT_EQ(inFileAtRun.size(), 3u);
    EXPECT_LT(inFileAtRun[0], T0); // "first" started while the file was written
    EXPECT_GT(inFileAtRun[1], T0); // "alone" after the save
    EXPECT_GT(inFileAtRun[2], T0);
    EXPECT_EQ(host.Changes, 1);
}

TEST_F(TimerTriggerTest, LateTasksRunAskOrWaitByTheirOptions) {
    struct Case {
        const char* What;
        int LateFlags;
        int Options;
        bool Answer;
        bool Runs;
        std::vector<std::string> Marks;
        std::vector<std::string> NextRuns;
    };
    const int resched = lfRescheduleFromSetTime;
    const Case cases[] = {
        {"run at once", lfRunImmediately | resched, 0, false, true, {}, {"t:set"}},
        {"neither run nor ask", resched, 0, false, false, {}, {"t:set"}},
        // The run marks the task itself; the question's mark goes once the run has started.
        {"asked, yes", lfPrompt | resched, 0, true, true, {"+t", "-t"}, {"t:set"}},
        {"asked, no", lfPrompt | resched, 0, false, false, {"+t", "-t"}, {"t:set"}},
        {"run-alone that runs is left to its run", lfRunImmediately | resched, opRunAlone, false, true, {}, {}},
        {"run-alone that does not run moves on", resched, opRunAlone, false, false, {}, {"t:set"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        list.Clear();
        host = FakeHost{};
        host.Answer = c.Answer;
        ZVTask& t = Add("t", T0 - 3600 * Sec, c.LateFlags);
        t.Options = c.Options;
        Save();
        trigger.ScanForTasks();
        EXPECT_EQ(host.Runs.size(), c.Runs ? 1u : 0u);
        EXPECT_EQ(host.Questions.size(), (c.LateFlags & lfPrompt) ? 1u : 0u);
        EXPECT_EQ(host.Marks, c.Marks);
        EXPECT_EQ(host.NextRuns, c.NextRuns);
        EXPECT_FALSE(Reread()->FindTask("t")->Holding);
    }
}

TEST_F(TimerTriggerTest, AnExpiredTaskIsDisabledAndNotRunOnTimeOrLate) {
    for (double ago : {0.5, 3600.0}) {
        list.Clear();
        host = FakeHost{};
        ZVTask& t = Add("t", T0 - ago * Sec, lfRunImmediately | lfPrompt | lfEndTimeInForce | lfRescheduleFromSetTime);
        t.EndTime = T0 - 10 * Sec;
        Save();
        trigger.ScanForTasks();
        EXPECT_TRUE(host.Runs.empty()) << ago;
        EXPECT_TRUE(host.Questions.empty()) << ago;
        EXPECT_FALSE(Reread()->FindTask("t")->Enabled) << ago;
    }
}

TEST_F(TimerTriggerTest, TheFileHoldsTheTaskWhileTheQuestionIsOpenAndScansPassItBy) {
    Add("ask", T0 - 3600 * Sec, lfPrompt | lfRescheduleFromSetTime);
    Save();
    bool heldInFile = false;
    host.DuringQuestion = [&] {
        heldInFile = Reread()->FindTask("ask")->Holding;
        host.Clock += 1 * Sec;
        trigger.ScanForTasks(); // the timer keeps firing inside the modal box
    };
    host.Answer = true;
    trigger.ScanForTasks();
    EXPECT_TRUE(heldInFile);
    EXPECT_EQ(host.Questions.size(), 1u);
    EXPECT_EQ(host.Runs, std::vector<std::string>{"ask"});
    EXPECT_FALSE(Reread()->FindTask("ask")->Holding);
}

TEST_F(TimerTriggerTest, ALockTimeOutChangesNothingAndTheNextScanStillFindsTheTaskOnTime) {
    Add("t", T0 - 0.5 * Sec, lfRescheduleFromSetTime);
    Save();
    list.LockTimeoutMs = 20;
    // Another program holds the task file from before the scan until after it.
    std::promise<bool> held;
    std::promise<void> scanned;
    std::thread holder([&held, done = scanned.get_future()] {
        auto mutex = OpenTaskFileMutex();
        const bool acquired = mutex && mutex->Wait(10000) == MutexWait::Acquired;
        held.set_value(acquired);
        done.wait();
        if (acquired)
            mutex->Release();
    });
    const bool acquired = held.get_future().get();
    trigger.ScanForTasks();
    scanned.set_value();
    holder.join();
    ASSERT_TRUE(acquired);
    EXPECT_TRUE(host.Runs.empty());
    EXPECT_TRUE(host.NextRuns.empty());

    host.Clock += 5 * Sec; // several periods later: still handled as on time
    trigger.ScanForTasks();
    EXPECT_EQ(host.Runs, std::vector<std::string>{"t"});
}

TEST_F(TimerTriggerTest, ProcessingOffForLongerThanAPeriodMakesMissedTasksLate) {
    Add("t", T0 + 10 * Sec, lfRescheduleFromSetTime); // late: not run, only moved on
    Save();
    trigger.ToggleEnable(true);
    trigger.ScanForTasks();
    trigger.ToggleEnable(false);
    host.Clock = T0 + 60 * Sec;
    trigger.ToggleEnable(true);
    trigger.ScanForTasks();
    EXPECT_TRUE(host.Runs.empty());
    EXPECT_EQ(host.NextRuns, std::vector<std::string>{"t:set"});
}

TEST_F(TimerTriggerTest, ATaskDeletedMeanwhileIsNeitherChangedNorRun) {
    Add("gone", T0 - 0.5 * Sec, lfRescheduleFromSetTime);
    ZVTaskList other(list.FileName);
    ASSERT_TRUE(other.SaveTaskFile().ok()); // the file no longer has it
    trigger.ScanForTasks();
    EXPECT_TRUE(host.Runs.empty());
    EXPECT_EQ(list.Count, 0);
}

namespace {

struct RecordingTimer : ScanTimer {
    std::vector<int> Starts;
    int Stops = 0;
    void Start(unsigned ms) override { Starts.push_back(static_cast<int>(ms)); }
    void Stop() override { ++Stops; }
};

} // namespace

TEST_F(TimerTriggerTest, TheTimerRunsAtTheScanPeriodAndAtLeastEverySecond) {
    RecordingTimer timer;
    trigger.SetTimer(&timer);
    Add("scheduled", T0 - 60 * Sec, lfRescheduleFromSetTime).Holding = true;
    Add("due", T0 + 0.2 * Sec, lfRescheduleFromSetTime);
    for (int scanTime : {0, 500, 1500}) {
        trigger.ScanTime = scanTime;
        trigger.ToggleEnable(true);
    }
    trigger.ToggleEnable(false);
    // A timer already running at the interval keeps running: only the change is set.
    EXPECT_EQ(timer.Starts, (std::vector<int>{1000, 1500}));
    EXPECT_EQ(timer.Stops, 1);
    EXPECT_FALSE(trigger.Active());

    // Nothing to watch (no enabled task with the schedule trigger): active, timer off.
    list.GetTask(0)->Enabled = false;
    list.GetTask(1)->Enabled = false;
    Add("hot key only", T0 - 60 * Sec, 0).TriggerFlags = tfHotKey;
    trigger.ToggleEnable(true);
    EXPECT_TRUE(trigger.Active());
    EXPECT_EQ(timer.Starts.size(), 2u);
    EXPECT_EQ(timer.Stops, 2);
}

// The list's file gone (its folder made again empty, say) while nothing is due for an hour: the
// trigger scans at its period, and the first scan writes every task with its next time anew.
TEST_F(TimerTriggerTest, AListWhoseFileIsGoneIsWrittenAnewAtTheNextScanNotAtTheNextDueTime) {
    RecordingTimer timer;
    trigger.SetTimer(&timer);
    trigger.ScanTime = 2000;
    Add("later", T0 + 3600 * Sec, lfRescheduleFromSetTime);
    Add("other", T0 + 7200 * Sec, lfRescheduleFromSetTime);
    Save();
    ASSERT_TRUE(DeleteFileIfExists(list.FileName));
    {
        TaskFileLock lock; // as a reload told by another program
        ASSERT_EQ(list.LockTaskFile(0, lock), 0);
    }
    ASSERT_EQ(list.Count, 2);
    trigger.ToggleEnable(true);
    EXPECT_EQ(timer.Starts.back(), 2000);
    host.Clock = T0 + 2 * Sec;
    trigger.ScanForTasks();
    const auto onDisk = Reread();
    ASSERT_EQ(onDisk->Count, 2);
    EXPECT_NEAR(onDisk->FindTask("later")->StartTime, T0 + 3600 * Sec, 0.1 * Sec);
    // Written: the quiet wait comes back.
    EXPECT_EQ(timer.Starts.back(), static_cast<int>(TZVTimerTrigger::MaxQuietMs));
    trigger.ToggleEnable(false);
}

TEST_F(TimerTriggerTest, WhileNoTaskComesDueTheTimerWaitsForTheFirstOneAtMostTheQuietLimit) {
    RecordingTimer timer;
    trigger.SetTimer(&timer);
    trigger.ScanTime = 2000;
    struct Case {
        const char* what;
        TDateTime start;
        bool holding;
        int wait;
    } cases[] = {
        {"due before", T0 - 5 * Sec, false, 2000},
        {"within a period", T0 + 1.5 * Sec, false, 2000},
        {"after a period", T0 + 10 * Sec, false, 10001},
        {"hours ahead", T0 + 7200 * Sec, false, static_cast<int>(TZVTimerTrigger::MaxQuietMs)},
        {"held by its question", T0 - 5 * Sec, true, static_cast<int>(TZVTimerTrigger::MaxQuietMs)},
    };
    for (const Case& c : cases) {
        list.Clear();
        Add(c.what, c.start, lfRescheduleFromSetTime).Holding = c.holding;
        Add("later", T0 + 86400 * Sec, lfRescheduleFromSetTime);
        trigger.ToggleEnable(true);
        ASSERT_FALSE(timer.Starts.empty());
        EXPECT_NEAR(timer.Starts.back(), c.wait, 1) << c.what; // a millisecond of rounding
        trigger.ToggleEnable(false);
    }

    // Each scan waits again from the list as the scan left it, and a clock set anew counts.
    list.Clear();
    Add("soon", T0 + 10 * Sec, lfRescheduleFromSetTime);
    Save();
    trigger.ToggleEnable(true);
    host.Clock = T0 + 10.5 * Sec;
    trigger.ScanForTasks();
    EXPECT_EQ(host.Runs, std::vector<std::string>{"soon"});
    EXPECT_EQ(timer.Starts.back(), static_cast<int>(TZVTimerTrigger::MaxQuietMs)); // next run a minute on
    host.Clock = T0 + 70 * Sec;
    trigger.ClockChanged();
    EXPECT_EQ(timer.Starts.back(), 2000);
}

TEST_F(TimerTriggerTest, AQuietWaitKeepsTheToleranceOfAScanEveryPeriod) {
    // A reload during a quiet wait: a task another program set to a time already passed is as
    // late as it would be with a scan every second; one due within the period is on time.
    RecordingTimer timer;
    trigger.SetTimer(&timer);
    Add("far", T0 + 3600 * Sec, lfRescheduleFromSetTime);
    Save();
    trigger.ToggleEnable(true);
    trigger.ScanForTasks();
    host.Clock = T0 + 25 * Sec;
    trigger.ToggleEnable(false);
    Add("passed", T0 + 5 * Sec, lfRescheduleFromSetTime);
    Add("just now", T0 + 24.5 * Sec, lfRescheduleFromSetTime);
    Save();
    trigger.ToggleEnable(true);
    host.Clock = T0 + 25.2 * Sec;
    trigger.ScanForTasks();
    EXPECT_EQ(host.Runs, std::vector<std::string>{"just now"});
    EXPECT_EQ(host.NextRuns, (std::vector<std::string>{"passed:set", "just now:set"}));

    // The task the quiet wait was for is on time when the timer comes at its time.
    host.Runs.clear();
    host.Clock = T0 + 3600.01 * Sec;
    trigger.ScanForTasks();
    EXPECT_EQ(std::count(host.Runs.begin(), host.Runs.end(), "far"), 1);
}

TEST(TimerTrigger, ScanPeriodIsComputedWideAndBounded) {
    struct Case {
        int seconds;
        int ms;
    } cases[] = {{1, 1000}, {86400, 86400000}, {86401, 86400000}, {2147483647, 86400000}, {0, 0}, {-5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ScanPeriodMs(c.seconds), c.ms) << c.seconds;
}

namespace {

// Writes that fail while Full is set, as on a full disk.
// A disk that takes no more bytes, or a file that another program holds so that it cannot even be
// read (nor so locked and reloaded).
class Unwritable : public FileAccess {
public:
    bool Full = false, Held = false;
    std::optional<std::string> ReadFileBytes(const std::string& path) override {
        return Held ? std::nullopt : FileAccess::ReadFileBytes(path);
    }
    bool Write(StagedFile& file, std::string_view bytes) override {
        if (Full) {
            // As the system answers a write to a disk with no room left.
#ifdef _WIN32
            SetLastError(ERROR_DISK_FULL);
#else
            errno = ENOSPC;
#endif
            return false;
        }
        return !Held && FileAccess::Write(file, bytes);
    }
};

} // namespace

// While the task list cannot be written, a late task set to run at once runs once per due time:
// its next run moves on in memory and stays there through the reloads every run's end asks for,
// also once the file reads again; the failure is logged once, with its reason, and the save is
// tried again at each scan until it succeeds.
TEST_F(TimerTriggerTest, WhileTheListCannotBeSavedATaskRunsOncePerDueTime) {
    struct Case {
        const char* What;
        bool Unwritable::*Fault;
        const char* Reason; // in the failure line
    };
    const Case cases[] = {
        {"a full disk", &Unwritable::Full, "could not be written: the disk is full."},
        {"a file another program holds", &Unwritable::Held, "Could not read the task file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        list.Clear();
        host = FakeHost{};
        Unwritable disk;
        list.Files = &disk;
        list.SettleMs = 0;
        Add("t", T0 - 30 * Sec, lfRunImmediately | lfRescheduleFromSetTime);
        Save();
        {
            // Another program added a task last (so the next lock reads the file) and holds it now.
            ZVTaskList other(list.FileName);
            ASSERT_TRUE(other.LoadTaskFile().ok());
            other.AddTask()->Name = "added";
            ASSERT_TRUE(other.SaveTaskFile().ok());
        }
        disk.*c.Fault = true;
        auto failures = [&] {
            return std::count_if(host.Logs.begin(), host.Logs.end(), [](const auto& l) { return l.first == 90; });
        };
        for (int second = 0; second <= 45; ++second) {
            host.Clock = T0 + second * Sec;
            trigger.ScanForTasks();
            (void)list.ReloadTaskFile(); // as the end of a run asks
        }
        EXPECT_EQ(host.Runs.size(), 2u); // late at the first scan, then at its next time
        ASSERT_EQ(failures(), 1);
        EXPECT_NE(host.Logs.front().second.find(c.Reason), std::string::npos) << host.Logs.front().second;
        EXPECT_TRUE(list.HasUnsavedChanges());
        EXPECT_NEAR(list.FindTask("t")->StartTime, T0 + 90 * Sec, 0.1 * Sec);
        EXPECT_EQ(host.Changes, 0) << "Settings told of a file that did not change";

        // The file reads again before it is saved: the reload keeps what the file lacks.
        disk.*c.Fault = false;
        ASSERT_TRUE(list.ReloadTaskFile());
        EXPECT_NEAR(list.FindTask("t")->StartTime, T0 + 90 * Sec, 0.1 * Sec);
        host.Clock = T0 + 46 * Sec;
        trigger.ScanForTasks();
        EXPECT_EQ(host.Runs.size(), 2u);
        EXPECT_FALSE(list.HasUnsavedChanges());
        EXPECT_NEAR(Reread()->FindTask("t")->StartTime, T0 + 90 * Sec, 0.1 * Sec);
        EXPECT_EQ(failures(), 1);
        EXPECT_EQ(host.Logs.back().first, 20); // saved again
        EXPECT_EQ(host.Changes, 1);
    }
}

// Another program may give two tasks one name: the due one is the one that runs and moves on.
TEST_F(TimerTriggerTest, OfTwoTasksOfOneNameTheDueOneRunsAndMovesOn) {
    Add("t", T0 + 3600 * Sec, lfRescheduleFromSetTime).Interval = 1;
    Add("t", T0 - 1 * Sec, lfRescheduleFromSetTime).Interval = 2;
    Save();
    std::vector<int> ran;
    host.OnRun = [&](ZVTask& task) { ran.push_back(task.Interval); };
    for (int second = 0; second < 3; ++second) {
        host.Clock = T0 + second * Sec;
        trigger.ScanForTasks();
    }
    EXPECT_EQ(ran, std::vector<int>{2});
    const auto file = Reread();
    EXPECT_NEAR(file->FindTask("t", 0)->StartTime, T0 + 3600 * Sec, 0.1 * Sec);
    EXPECT_NEAR(file->FindTask("t", 1)->StartTime, T0 + 59 * Sec, 0.1 * Sec);
}

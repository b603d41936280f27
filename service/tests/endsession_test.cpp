/*
 * Checks the end-of-session pieces away from the system. TEndSessionState gives its answers to
 * repeated queries, and LogoutThread is driven through FakeService, a LogoffHost that keeps its
 * running set, skip list and per-task countdowns in memory. Each runner test starts a runner with
 * short timings and waits for it. It then checks which tasks ran, which were ended, what was
 * logged, and whether the session end and the service end were asked for.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "service/endsession.h"
#include "service/logoffrunner.h"

using namespace zv;

namespace {

// The task's only trigger is the log-off system event; it is enabled unless told otherwise.
ZVTask& AddLogoff(ZVTaskList& list, const std::string& name, bool enabled = true) {
    ZVTask* t = list.AddTask();
    t->Name = name;
    t->TriggerFlags = tfSystemEvents;
    t->EventFlags = efLogOff;
    t->Enabled = enabled;
    return *t;
}

// Runs "main-thread" work under one lock, as the message loop would serialise it.
struct FakeService : LogoffHost {
    // Main serialises main-thread calls with the poll ticks in Sleep, since the runner calls both
    // from its own thread.
    std::mutex Main;
    std::set<std::string> Running;
    std::set<std::string> Skip; // run-alone tasks that the run policy skips
    std::map<std::string, int> TicksLeft; // polls until a run ends by itself
    std::vector<std::string> Runs, Terminated, Logs;
    std::vector<const ZVTask*> RunTasks;
    std::vector<bool> EndSessions;
    bool EndOk = true;
    bool ServiceTerminated = false;

    void OnMainThread(const std::function<void()>& fn) override {
        std::lock_guard<std::mutex> hold(Main);
        fn();
    }
    // A task in Skip is recorded as run but never enters Running, like a run the policy declined.
    void RunTask(ZVTask& task) override {
        Runs.push_back(task.Name);
        RunTasks.push_back(&task);
        if (!Skip.count(task.Name))
            Running.insert(task.Name);
    }
    bool IsTaskRunning(const std::string& name) override { return Running.count(name) != 0; }
    void TerminateTask(const std::string& name) override {
        Terminated.push_back(name);
        Running.erase(name);
    }
    bool EndSession(bool logoff, std::string& error) override {
        EndSessions.push_back(logoff);
        if (!EndOk)
            error = "Access is denied.";
        return EndOk;
    }
    void TerminateService() override { ServiceTerminated = true; }
    void Log(const std::string& text, int) override {
        std::lock_guard<std::mutex> hold(logLock);
        Logs.push_back(text);
    }
    // Each poll counts every countdown down by one and removes the task from Running when it
    // reaches zero; a count already past zero only keeps falling.
    void Sleep(unsigned) override {
        std::lock_guard<std::mutex> hold(Main);
        for (auto& [name, ticks] : TicksLeft)
            if (--ticks == 0)
                Running.erase(name);
    }

private:
    // A lock apart from Main, so Log never waits on Main, which a caller inside OnMainThread could
    // already hold.
    std::mutex logLock;
};

// No pauses, a poll every 10 ms and a 100 ms limit, so a task that never ends is cut off after
// about ten polls.
LogoffTimings Fast() {
    LogoffTimings t;
    t.StartPauseMs = 0;
    t.PollMs = 10;
    t.MaxWaitMs = 100;
    t.EndDelayMs = 0;
    return t;
}

} // namespace

TEST(EndOfSession, QueryConsentsWithoutEnabledLogoffTasks) {
    ZVTaskList list;
    TEndSessionState state;
    int started = 0;
    // An empty list, and then one holding only a disabled log-off task, both get consent (1) and
    // start nothing.
    EXPECT_EQ(state.QueryEndSession(&list, [&] { ++started; }), 1);
    AddLogoff(list, "disabled", false);
    EXPECT_EQ(state.QueryEndSession(&list, [&] { ++started; }), 1);
    EXPECT_EQ(started, 0);
}

TEST(EndOfSession, FirstQueryRefusesAndStartsTheRunnerOnceConsentFollowsWhenDone) {
    ZVTaskList list;
    AddLogoff(list, "backup");
    TEndSessionState state;
    int started = 0;
    // The first query refuses (0) and starts the runner; a second one before the tasks are done
    // refuses without starting it again; once LogoffTasksDone is set the query consents.
    EXPECT_EQ(state.QueryEndSession(&list, [&] { ++started; }), 0);
    EXPECT_EQ(state.QueryEndSession(&list, [&] { ++started; }), 0); // still running
    EXPECT_EQ(started, 1);
    state.LogoffTasksDone = true;
    EXPECT_EQ(state.QueryEndSession(&list, [&] { ++started; }), 1);
}

TEST(LogoffRunner, RunsEnabledLogoffTasksWaitsForThemThenEndsTheSession) {
    ZVTaskList list;
    AddLogoff(list, "short");
    AddLogoff(list, "long");
    AddLogoff(list, "off", false);
    list.AddTask()->Name = "unrelated";
    FakeService service;
    // short ends on the first poll and long on the fifth, about 50 ms, inside the 100 ms limit, so
    // nothing is ended by force.
    service.TicksLeft = {{"short", 1}, {"long", 5}};
    std::atomic<bool> done{true};
    {
        LogoutThread runner(service, &list, &done, EndSessionLogoff, Fast());
        runner.WaitFor();
        EXPECT_EQ(runner.Started(), (std::vector<std::string>{"short", "long"}));
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(service.Runs, (std::vector<std::string>{"short", "long"}));
    EXPECT_TRUE(service.Terminated.empty());
    // EndSessionLogoff makes the end a log-off (true), and since it succeeds the service is
    // terminated as well.
    EXPECT_EQ(service.EndSessions, (std::vector<bool>{true}));
    EXPECT_TRUE(service.ServiceTerminated);
}

TEST(LogoffRunner, WaitIsBoundedThenTheRunsAreEnded) {
    ZVTaskList list;
    AddLogoff(list, "hangs");
    FakeService service; // never ends by itself
    std::atomic<bool> done{false};
    // A flag value of 0 asks for a shut-down, so EndSession receives false.
    LogoutThread runner(service, &list, &done, 0 /* shut-down */, Fast());
    runner.WaitFor();
    EXPECT_TRUE(done);
    EXPECT_EQ(service.Terminated, (std::vector<std::string>{"hangs"}));
    EXPECT_EQ(service.EndSessions, (std::vector<bool>{false}));
    ASSERT_FALSE(service.Logs.empty());
    EXPECT_EQ(service.Logs[0], "Log-off tasks did not finish in time and were ended: hangs");
}

TEST(LogoffRunner, SkippedTasksCountAsNotStartedAndAFailedEndKeepsTheService) {
    ZVTaskList list;
    AddLogoff(list, "skipped");
    FakeService service;
    service.Skip = {"skipped"};
    // A failed session end is logged with the host's error text and leaves the service running; a
    // skipped task does not count as started.
    service.EndOk = false;
    std::atomic<bool> done{false};
    LogoutThread runner(service, &list, &done, EndSessionLogoff, Fast());
    runner.WaitFor();
    EXPECT_TRUE(runner.Started().empty());
    EXPECT_TRUE(done);
    EXPECT_FALSE(service.ServiceTerminated);
    EXPECT_EQ(service.Logs, (std::vector<std::string>{"Could not end the user session: Access is denied."}));
}

// Of two log-off tasks that share a name, each runs once.
TEST(LogoffRunner, TasksSharingANameEachRunOnce) {
    // Both tasks are run and told apart by address, while Started lists their shared name only
    // once.
    ZVTaskList list;
    ZVTask& first = AddLogoff(list, "twin");
    ZVTask& second = AddLogoff(list, "twin");
    FakeService service;
    service.TicksLeft = {{"twin", 1}};
    std::atomic<bool> done{false};
    LogoutThread runner(service, &list, &done, EndSessionLogoff, Fast());
    runner.WaitFor();
    EXPECT_EQ(service.RunTasks, (std::vector<const ZVTask*>{&first, &second}));
    EXPECT_EQ(runner.Started(), (std::vector<std::string>{"twin"}));
}

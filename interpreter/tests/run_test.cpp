// Runs of real tasks on the interpreter, with a platform that records what they post.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "interpreter/interpreter.h"
#include "interpreter/osversion.h"
#include "interpreter/threadtrack.h"
#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "tests/fakedesktop.h"
#include "tests/recordingplatform.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using test::RecordingPlatform;

// State stays -1 until OnTaskFinished reports, so -1 after a run means no end state was reported.
struct Outcome {
    int State = -1;
    std::vector<std::pair<std::string, int>> Status; // step-status texts and codes
};

// Runs the task on its own thread and waits for its end.
Outcome RunToEnd(const ZVTask& source, std::function<void(ZVTaskInterpreter&)> whileRunning = {}) {
    // Shared pointers keep the outcome and its lock alive for the callbacks copied into the task
    // and called from the run's thread.
    auto out = std::make_shared<Outcome>();
    auto lock = std::make_shared<std::mutex>();
    ZVTask task;
    // A fresh copy gets the test's callbacks without touching the source task. Owner is set as
    // well, so the run belongs to the same list.
    CopyTaskFields(source, task);
    task.Owner = source.Owner;
    task.OnTaskFinished = [out](ZVTask*, int state) { out->State = state; };
    task.OnStepStatus = [out, lock](const std::string& text, int number, const std::string& caller, int code) {
        // Every report must carry the number and caller given to SetReporting below.
        EXPECT_EQ(number, 7);
        EXPECT_EQ(caller, "caller");
        std::lock_guard<std::mutex> hold(*lock);
        out->Status.push_back({text, code});
    };
    {
        // Scoped so the interpreter is destroyed before the outcome is read under the lock.
        ZVTaskInterpreter run(true, task, test::TestLogger(), nullptr, false);
        run.SetReporting(true, 7, "caller");
        run.Resume();
        if (whileRunning)
            whileRunning(run);
        // Up to 3000 polls of 5 ms, about 15 s, before the run counts as stuck.
        for (int i = 0; i < 3000 && !run.HasEnded(); ++i)
            std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(run.HasEnded()) << "run did not end";
    }
    // Taken so a report still being pushed is not read half-way.
    std::lock_guard<std::mutex> hold(*lock);
    return *out;
}

// Keeps StepCount equal to the step list's size. It returns the task so a caller can chain, as in
// MakeTask(...).Options = ...
ZVTask& MakeTask(ZVTask& task, const std::string& name, TStrings steps) {
    task.Name = name;
    task.Steps = std::move(steps);
    task.StepCount = static_cast<int>(task.Steps.size());
    return task;
}

int CountStatus(const Outcome& o, const std::string& text) {
    // Counts exact matches only, so a text with any prefix or suffix does not count.
    int n = 0;
    for (auto& [t, code] : o.Status)
        n += t == text;
    return n;
}

TEST(Run, VariablesAndLoops) {
    RecordingPlatform platform;
    ZVTask task;
    // The names total, Total and TOTAL all reach one variable. The first loop's ENDLOOP: 3 runs
    // its body three times.
    MakeTask(task, "Vars", {"CREATEVAR: \"total\",\"5\"", "SETVAR: \"Total\",\"[{VAR TOTAL}]\x02q\x02\"",
                            "BEGINLOOP: \"\"", "SETVAR: \"total\",\"x{VAR total}\"", "ENDLOOP: 3",
                            "BEGINLOOP: \"\"", "REM: once", "ENDLOOP: 0"});
    const Outcome o = RunToEnd(task);
    EXPECT_EQ(o.State, rsGoOn);
    // The loop body ran three times, the second loop once.
    EXPECT_EQ(CountStatus(o, "Executing step: SETVAR: \"total\",\"x{VAR total}\""), 3);
    // A remark reports no step status, so the second loop's one pass is seen through its ENDLOOP.
    EXPECT_EQ(CountStatus(o, "Executing step: REM: once"), 0);
    EXPECT_EQ(CountStatus(o, "Executing step: ENDLOOP: 0"), 1);
    EXPECT_TRUE(platform.Logged("Vars::Task ended: Vars", 10));
    EXPECT_TRUE(platform.Logged("Vars::Begin loop block at line 2", 0));
}

TEST(Run, VariableValuesAreExpandedOnlyForBraces) {
    RecordingPlatform platform;
    ZVTask task;
    // Only {VAR ...} is replaced: %TEMP% and !!X!! stay as written, and an unknown variable
    // becomes empty.
    MakeTask(task, "Vals", {"CREATEVAR: \"a\",\"%TEMP% !!X!! \x02q\x02 {VAR NOSUCH}.\""});
    ZVTaskInterpreter run(true, task, nullptr, nullptr, false);
    // RunSteps runs on this thread, so the variable can be read as soon as it returns.
    run.RunSteps();
    std::string value;
    // The variable was created as "a", and the lookup by "A" finds it, so names are matched
    // without case.
    ASSERT_TRUE(run.GetVariableValue("A", value));
    EXPECT_EQ(value, "%TEMP% !!X!! \"q\" .");
}

TEST(Run, FailingStepsNameTheirIndexAndLine) {
    struct Case {
        TStrings steps;
        std::string logged;     // the handler's failure line
        std::string errorText;  // to the configuration manager
    };
    // Expected for a STARTTASK with no arguments, with only a name and no flags, or with an empty
    // name.
    const std::string noTaskName = "Could not start a task: the step names none. STARTTASK takes the wait flag, the "
                                   "fail flag and the task name, as in STARTTASK: 1,0,\"Task name\".";
    // An ENDLOOP with no loop logs no step prefix. "5seconds" without a space leaves PAUSE an
    // empty number.
    const Case cases[] = {
        {{"CREATEVAR: \"t\",\"1\"", "CREATEVAR: \"T\",\"2\""},
         "Critical Error at Step 1: Variable 'T' already exists.",
         "Variable 'T' already exists error at line 1"},
        {{"REM: x", "SETVAR: \"Missing\",\"1\""},
         "Critical Error at Step 1: Variable 'Missing' does not exist.",
         "Variable 'Missing' does not exist error at line 1"},
        {{"CREATEVAR: \"t\",\"1\"", "SETVAR: \"t\",\"a{b\""}, "Critical Error at Step 1: Syntax error.",
         "Syntax error at line 1"},
        {{"CREATEVAR: \"t\",\"1\"", "ENDLOOP: 2"}, "Illegal loop block", "Improper loop block."},
        {{"BEGINLOOP: \"\"", "ENDLOOP: many"}, "Error at Step 1: 'many' is not a valid integer value.",
         "'many' is not a valid integer value."},
        {{"REM: x", "PAUSE: 5seconds"}, "Error at Step 1: '' is not a valid integer value.",
         "'' is not a valid integer value."},
        {{"REM: x", "STARTTASK: 0,0,\"Other\""},
         "Error at Step 1: Could not start task \"Other\": this task belongs to no task list.",
         "Could not start task \"Other\": this task belongs to no task list."},
        // Without a task name (none at all, only the name, an empty one) the step says so.
        {{"REM: x", "STARTTASK: "}, "Error at Step 1: " + noTaskName, noTaskName},
        {{"REM: x", "STARTTASK: \"Other\""}, "Error at Step 1: " + noTaskName, noTaskName},
        {{"REM: x", "STARTTASK: 1,0,\"\""}, "Error at Step 1: " + noTaskName, noTaskName},
        {{"REM: x", "FROB: 1"}, "Error at Step 1: Unknown step 'FROB'.", "Unknown step 'FROB'."},
        // Only the keyword REM makes a remark.
        {{"REM: x", "MAPISEND: REM: text"}, "Error at Step 1: The step MAPISEND is not available in this version.",
         "The step MAPISEND is not available in this version."},
    };
    for (const auto& c : cases) {
        RecordingPlatform platform;
        ZVTask task;
        MakeTask(task, "Fails", c.steps);
        // A last step after the failing one. Its status must never appear, showing the run stops
        // at the failure.
        task.Steps.push_back("CREATEVAR: \"never\",\"\"");
        const Outcome o = RunToEnd(task);
        EXPECT_EQ(o.State, rsFailed) << c.logged;
        // The handler's line is logged at level 90 and the task's failure at level 30, both under
        // the task name.
        EXPECT_TRUE(platform.Logged("Fails::" + c.logged, 90)) << c.logged;
        EXPECT_TRUE(platform.Logged("Fails::Task \"Fails\" failed at line 2", 30)) << c.logged;
        bool errorPosted = false, statusPosted = false;
        int errors = 0;
        for (const auto& p : platform.Posts()) {
            errors += p.Message == ZVM_TASKERROR;
            // The error window's post gives the line and task as "2|Fails" in First and the error
            // text in Second.
            if (p.Message == ZVM_TASKERROR && p.First == "2|Fails" && p.Second == c.errorText)
                errorPosted = true;
            if (p.Message == ZVM_STATUSTEXT && p.First.find("Fails::" + c.errorText + " (Line 2)") != std::string::npos)
                statusPosted = true;
        }
        EXPECT_TRUE(errorPosted) << c.logged;
        EXPECT_EQ(errors, 1) << c.logged << ": one error window per failed run";
        EXPECT_TRUE(statusPosted) << c.logged;
        EXPECT_EQ(CountStatus(o, "Executing step: CREATEVAR: \"never\",\"\""), 0);
    }
}

TEST(Run, MessagesAndMarksOfARun) {
    RecordingPlatform platform;
    ZVTask task;
    // A one-step run, so every message seen belongs to its start and end.
    MakeTask(task, "Msgs", {"REM: only"});
    const Outcome o = RunToEnd(task);
    EXPECT_EQ(o.State, rsGoOn);
    std::vector<std::string> seen;
    // Only start, end and update posts and the run marks (message 0) are collected, in the order
    // they were made.
    for (const auto& p : platform.Posts()) {
        std::string who = p.To == MainWindow::Service ? "svc:" : "cfg:";
        if (p.Message == ZVM_TASKSTART)
            seen.push_back(who + "start:" + p.First);
        else if (p.Message == ZVM_TASKEND)
            seen.push_back(who + "end:" + std::to_string(p.LParam));
        else if (p.Message == ZVM_UPDATE)
            seen.push_back(who + "update");
        else if (p.Message == 0)
            seen.push_back(p.First + ":" + p.Second);
    }
    // The mark comes before any start and is cleared before any end. The configuration window gets
    // the start before the service, whose start carries no text. Each end and update reaches the
    // service first, and the event signal with no event comes last.
    const std::vector<std::string> expected = {"mark:Msgs",  "cfg:start:Msgs", "svc:start:", "clear:Msgs",
                                               "svc:end:5",  "svc:update",     "cfg:end:5",  "cfg:update",
                                               "event:none"};
    EXPECT_EQ(seen, expected);
    // The run's start appears in the status only as "Executing step: Task Started", never prefixed
    // by the task name.
    EXPECT_EQ(CountStatus(o, "Msgs::Task Started"), 0);
    EXPECT_EQ(CountStatus(o, "Executing step: Task Started"), 1);
    EXPECT_EQ(CountStatus(o, "Task ended: Msgs"), 1);
}

// Every step that carries a password: the line reaches the log and the step status, its
// password never does.
TEST(Run, PasswordsAreMaskedInTheTraceAndStatus) {
    // The step lines carry the encoded form. The OS: Login case also tries the password in plain
    // text.
    const std::string coded = EncodePassword("secret");
    struct Case {
        std::string line;
        std::string password; // as it stands in the line
        std::string shown;    // the line as the trace shows it
    } cases[] = {
        {"LOGIN: \"user\",\"" + coded + "\",\"dom\",0,0,0,0,0", coded, "LOGIN: \"user\",\"\",\"dom\",0,0,0,0,0"},
        {"PASSWORD: \"Say it\",\"" + coded + "\",1", coded, "PASSWORD: \"Say it\",\"\",1"},
        {"OS: Login,\"user\",\"secret\",\"dom\"", "secret", "OS: Login,\"user\",\"\",\"dom\""},
        {"OS: Login,\"user\",\"" + coded + "\",\"dom\"", coded, "OS: Login,\"user\",\"\",\"dom\""},
        {"FTPLOGIN: \"host\",\"user\",\"" + coded + "\",21", coded, "FTPLOGIN: \"host\",\"user\",\"\",21"},
        {"FTPDOWNLOAD: \"host\",\"user\",\"" + coded + "\",\"a\",\"b\"", coded,
         "FTPDOWNLOAD: \"host\",\"user\",\"\",\"a\",\"b\""},
        {"FTPUPLOAD: \"host\",\"user\",\"" + coded + "\",\"a\",\"b\"", coded,
         "FTPUPLOAD: \"host\",\"user\",\"\",\"a\",\"b\""},
        {"POP: \"host\",\"user\",\"" + coded + "\",110", coded, "POP: \"host\",\"user\",\"\",110"},
    };
    // The dialogs and the log-on answer at once, on every platform.
    test::FakeDesktop desktop;
    test::FakeSession session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RecordingPlatform platform;
        ZVTask task;
        MakeTask(task, "Pw", {c.line});
        const Outcome o = RunToEnd(task);
        // The password, as it stands in the line, must appear in no log line and no status text.
        for (const auto& [line, level] : platform.LogLines())
            EXPECT_EQ(line.find(c.password), std::string::npos) << line;
        for (const auto& [text, code] : o.Status)
            EXPECT_EQ(text.find(c.password), std::string::npos) << text;
        // The line with its password emptied and the rest unchanged is logged at level 0 and shown
        // once in the status.
        EXPECT_TRUE(platform.Logged("Pw::" + c.shown, 0));
        EXPECT_EQ(CountStatus(o, "Executing step: " + c.shown), 1);
    }
    // Other forms of OS carry no password and show as they are.
    EXPECT_EQ(ZVTaskList::MaskStepPassword("OS: Logout"), "OS: Logout");
    EXPECT_EQ(ZVTaskList::BlankStepPassword("OS: Login,\"u\",\"p\",\"d\""), "OS: Login,\"u\",\"p\",\"d\"");
}

TEST(Run, EndingAWaitingRunEndsItPromptly) {
    RecordingPlatform platform;
    ZVTask task;
    MakeTask(task, "Sleeper", {"PAUSE: 1 minute", "CREATEVAR: \"after\",\"1\""});
    // True once the log has a line starting with the pause step, which the test takes as the pause
    // being under way.
    auto pausing = [&] {
        for (const auto& [line, level] : platform.LogLines())
            if (line.rfind("Sleeper::PAUSE: 1 minute", 0) == 0)
                return true;
        return false;
    };
    std::chrono::steady_clock::time_point ending;
    const Outcome o = RunToEnd(task, [&](ZVTaskInterpreter& run) {
        // The end comes while the pause waits, however slowly the run got there.
        for (int i = 0; i < 2000 && !pausing(); ++i)
            std::this_thread::sleep_for(5ms);
        // A further 100 ms gives the pause time to start its wait before Terminate.
        std::this_thread::sleep_for(100ms);
        ending = std::chrono::steady_clock::now();
        run.Terminate();
    });
    // Measured from Terminate to the end of RunToEnd, which includes waiting for the run and
    // destroying it.
    EXPECT_LT(std::chrono::steady_clock::now() - ending, 2s);
    EXPECT_EQ(o.State, rsGoOn); // ended as asked: the texts of a normal end
    EXPECT_EQ(CountStatus(o, "Executing step: CREATEVAR: \"after\",\"1\""), 0);
    // The pause it cut short is logged as ended, not as done.
    EXPECT_TRUE(platform.Logged("Sleeper::PAUSE: 1 minute Step Ended: cut short by the end of the run.", 0));
    EXPECT_FALSE(platform.Logged("Sleeper::PAUSE: 1 minute Step Okay", 0));
}

// Only a few runs are made at a time while their starts are under way, but a start that hangs
// (here the speeds' read) holds the runs after it back only for a moment: a run started behind
// four hanging ones still runs to its end.
TEST(Run, RunsWhoseStartsHangDoNotHoldTheNextRunBack) {
    constexpr int Hanging = 4; // as many as may be starting at once
    struct HangingStarts : RecordingPlatform {
        bool ReadSpeeds(int& taskSpeed, int& sendkeysSpeed) override {
            // fetch_add returns the earlier count, so the first four callers (counts 0 to 3) block
            // until release. A fifth or later caller reads the speeds at once.
            if (entered.fetch_add(1) < Hanging) {
                std::unique_lock<std::mutex> hold(lock);
                // The predicate covers spurious wakes and a release that came before the wait
                // began.
                released.wait(hold, [&] { return release; });
            }
            return RecordingPlatform::ReadSpeeds(taskSpeed, sendkeysSpeed);
        }
        std::atomic<int> entered{0};
        std::mutex lock;
        std::condition_variable released;
        bool release = false;
    } platform;
    // Polls up to 2000 times at 5 ms, about 10 s, and returns the state's last value, so a caller
    // can EXPECT on it.
    const auto waitFor = [](const std::function<bool()>& state) {
        for (int i = 0; i < 2000 && !state(); ++i)
            std::this_thread::sleep_for(5ms);
        return state();
    };
    ZVTask hanging, free;
    MakeTask(hanging, "Hanging", {"REM: x"});
    MakeTask(free, "Free", {"REM: x"});
    std::vector<std::unique_ptr<ZVTaskInterpreter>> starts;
    for (int i = 0; i < Hanging; ++i) {
        // Each start is resumed at once and ends up blocked in ReadSpeeds.
        starts.push_back(std::make_unique<ZVTaskInterpreter>(true, hanging, nullptr, nullptr, false));
        starts.back()->Resume();
    }
    // All four runs must be stuck in ReadSpeeds before the free run starts, so it meets every
    // start already under way.
    EXPECT_TRUE(waitFor([&] { return platform.entered.load() == Hanging; }));
    ZVTaskInterpreter next(true, free, nullptr, nullptr, false);
    next.Resume();
    // The free run must end while the four starts still hang.
    EXPECT_TRUE(waitFor([&] { return next.HasEnded(); })) << "the run behind the hanging starts never ran";
    {
        // Setting release under the lock means no waiting thread can check it and then miss the
        // notify.
        std::lock_guard<std::mutex> hold(platform.lock);
        platform.release = true;
    }
    platform.released.notify_all();
    // After the release each hung start goes on to its end.
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(starts.begin(), starts.end(), [](const auto& run) { return run->HasEnded(); });
    }));
}

TEST(Run, ShortPausesDoNotWait) {
    RecordingPlatform platform;
    ZVTask task;
    MakeTask(task, "Short", {"PAUSE: 30 milliseconds", "PAUSE: 5 Seconds", "PAUSE: -5 seconds", "PAUSE: 200 milliseconds"});
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(RunToEnd(task).State, rsGoOn);
    const auto took = std::chrono::steady_clock::now() - began;
    // At least the 200 millisecond pause waited, less 10 ms of timer slack.
    EXPECT_GE(took, 190ms);
    // Well short of the five seconds the second pause would wait, with room for a busy machine.
    EXPECT_LT(took, 4500ms);
}

TEST(Run, PowerOptionsRefuseOnBatteries) {
    RecordingPlatform platform;
    // With opNotOnBatteries these power values make the run fail before its first step. The values
    // {255, 255} below let it run.
    platform.Power = PowerStatus{0, 1};
    ZVTask task;
    MakeTask(task, "Power", {"CREATEVAR: \"x\",\"1\""});
    task.Options = opNotOnBatteries;
    const Outcome o = RunToEnd(task);
    EXPECT_EQ(o.State, rsFailed);
    EXPECT_TRUE(platform.Logged("Power::Task: Power did not execute because the system is running on batteries.", 30));
    EXPECT_EQ(CountStatus(o, "Executing step: CREATEVAR: \"x\",\"1\""), 0);

    platform.Power = PowerStatus{255, 255};
    EXPECT_EQ(RunToEnd(task).State, rsGoOn);
}

struct TempTaskFile {
    // One file per test: the native tests run side by side in separate processes.
    std::string path = std::string(ZV_TEST_WORK_DIR) + "/" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".zvd";
    // Saves a new list at path with one enabled task per name. The test then loads it through a
    // list of its own.
    TempTaskFile(std::initializer_list<std::string> names) {
        ZVTaskList list(path);
        for (const auto& n : names) {
            ZVTask* t = list.AddTask();
            t->Name = n;
            t->Enabled = true;
        }
        EXPECT_TRUE(list.SaveTaskFile().ok());
    }
};

TEST(Run, DisableTaskChangesOnlyTheFile) {
    RecordingPlatform platform;
    TempTaskFile file{"Other", "Self"};
    ZVTaskList list(file.path);
    ASSERT_TRUE(list.LoadTaskFile().ok());
    ZVTask* self = list.FindTask("Self");
    // An empty task name makes DISABLETASK act on the running task itself.
    self->Steps = {"DISABLETASK: \"\"", "CREATEVAR: \"goes\",\"on\""};
    const Outcome o = RunToEnd(*self);
    EXPECT_EQ(o.State, rsGoOn);
    EXPECT_EQ(CountStatus(o, "Executing step: CREATEVAR: \"goes\",\"on\""), 1);
    // Only the file is changed: the task in memory stays enabled and the run carries on to the
    // next step.
    EXPECT_TRUE(self->Enabled);
    ZVTaskList again(file.path);
    ASSERT_TRUE(again.LoadTaskFile().ok());
    EXPECT_FALSE(again.FindTask("Self")->Enabled);
    EXPECT_TRUE(again.FindTask("Other")->Enabled);
}

TEST(Run, DeleteAfterRunRemovesTheTaskFromTheFile) {
    RecordingPlatform platform;
    TempTaskFile file{"Keep", "Gone"};
    ZVTaskList list(file.path);
    ASSERT_TRUE(list.LoadTaskFile().ok());
    ZVTask* gone = list.FindTask("Gone");
    // With opDeleteWhenFinished the finished run removes its task from the file and leaves the
    // other task there.
    gone->Options = opDeleteWhenFinished;
    {
        ZVTaskInterpreter run(true, *gone, nullptr, nullptr, false);
        run.RunSteps();
    }
    ZVTaskList again(file.path);
    ASSERT_TRUE(again.LoadTaskFile().ok());
    EXPECT_EQ(again.FindTask("Gone"), nullptr);
    EXPECT_NE(again.FindTask("Keep"), nullptr);
}

TEST(Run, FollowUpTasksStartByNameAfterTheRun) {
    RecordingPlatform platform;
    ZVTaskList list;
    ZVTask* main = list.AddTask();
    MakeTask(*main, "Main", {"REM: x"});
    ZVTask* next = list.AddTask();
    MakeTask(*next, "Next", {"REM: y"});
    std::atomic<int> nextState{-1};
    // Set from the follow-up's thread, so it is atomic.
    next->OnTaskFinished = [&](ZVTask*, int state) { nextState = state; };
    {
        ZVTaskInterpreter run(true, *main, test::TestLogger(), nullptr, false);
        // The follow-up is named before the run and starts once RunSteps ends, on another thread,
        // so its finish is polled for below.
        run.RequestFollowUp("Next");
        run.RunSteps();
        ZVTaskInterpreter missing(true, *main, test::TestLogger(), nullptr, false);
        // An unknown follow-up is only logged, at level 90, under the task that asked for it.
        missing.RequestFollowUp("Nowhere");
        missing.RunSteps();
    }
    // Up to 300 polls of 10 ms, about 3 s, for Next to finish.
    for (int i = 0; i < 300 && nextState < 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(nextState.load(), rsGoOn);
    EXPECT_TRUE(platform.Logged(
        "Main::(!) Could not start task \"Nowhere\" referenced in task \"Main\". Task not found.", 90));
}

// STARTTASK starts a task of the same list by name; with the wait flag the run goes on only
// once the started run has ended, and fails with it when asked to.
TEST(Run, StartTaskStartsByNameAndWaitsWhenAsked) {
    struct Case {
        std::string line;
        int state;           // the starting run's end state
        std::string failure; // its logged failure, if any
    };
    // The STARTTASK arguments are the wait flag, the fail flag and the task name. Step 0 in the
    // failures is the STARTTASK line, Main's only step.
    const Case cases[] = {
        {"STARTTASK: 0,0,\"Slow\"", rsGoOn, ""},
        {"STARTTASK: 1,0,\"Slow\"", rsGoOn, ""},
        {"STARTTASK: 1,0,\"Failing\"", rsGoOn, ""},
        {"STARTTASK: 1,1,\"Failing\"", rsFailed, "Error at Step 0: Task \"Failing\" failed."},
        {"STARTTASK: 0,1,\"Nowhere\"", rsFailed, "Error at Step 0: Could not start task \"Nowhere\". Task not found."},
    };
    for (const Case& c : cases) {
        RecordingPlatform platform;
        ZVTaskList list;
        ZVTask* main = list.AddTask();
        MakeTask(*main, "Main", {c.line});
        ZVTask* slow = list.AddTask();
        MakeTask(*slow, "Slow", {"PAUSE: 300 milliseconds"});
        ZVTask* failing = list.AddTask();
        MakeTask(*failing, "Failing", {"FROB: 1"});
        std::atomic<int> ends{0};
        std::atomic<bool> mainEnded{false}, startedEndedFirst{false};
        // startedEndedFirst is set at each finish of a started task. It tells whether that finish
        // came before Main's run ended.
        for (ZVTask* t : {slow, failing})
            t->OnTaskFinished = [&](ZVTask*, int) {
                startedEndedFirst = !mainEnded;
                ++ends;
            };
        int state = -1;
        {
            ZVTaskInterpreter run(true, *main, test::TestLogger(), nullptr, false);
            run.RunSteps();
            // RunSteps returns when Main's run ends, so its state is read right after.
            state = run.RunState();
            // Set only after the run ends, so a started task that finishes later sees it as true.
            mainEnded = true;
        }
        EXPECT_EQ(state, c.state) << c.line;
        if (!c.failure.empty()) {
            EXPECT_TRUE(platform.Logged("Main::" + c.failure, 90)) << c.line;
        }
        // Nowhere makes no run, so no finish is waited for and none may arrive.
        const bool started = c.line.find("Nowhere") == std::string::npos;
        for (int i = 0; i < 3000 && started && ends == 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(ends.load(), started ? 1 : 0) << c.line;
        // With the wait flag the started run ended before the step went on; without it the
        // step went on while the started task still paused.
        if (started) {
            // ": 1," is the wait flag; with it, the started task must have finished first.
            EXPECT_EQ(startedEndedFirst.load(), c.line.find(": 1,") != std::string::npos) << c.line;
        }
        // The list's tasks keep their own callbacks: a later run reports once more.
        if (started) {
            (c.line.find("Slow") != std::string::npos ? slow : failing)->Run(nullptr, nullptr, false, 0, "0");
            // Up to 3000 polls of 10 ms for the second finish.
            for (int i = 0; i < 3000 && ends == 1; ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(ends.load(), 2) << c.line;
        }
        std::this_thread::sleep_for(50ms); // the detached runs let go of the platform
    }
}

TEST(Run, ALockTimeOutChangesNothingAndSaysSo) {
    RecordingPlatform platform;
    TempTaskFile file{"Held"};
    ZVTaskList holder(file.path);
    // held keeps the file locked for the rest of the test, until UnlockTaskFile below.
    TaskFileLock held;
    ASSERT_EQ(holder.LockTaskFile(0, held), 0);

    ZVTaskList list(file.path);
    ASSERT_TRUE(list.LoadTaskFile().ok());
    // A short timeout, so the other list gives up after 100 ms instead of waiting.
    list.LockTimeoutMs = 100;
    ZVTask* task = list.FindTask("Held");
    const TDateTime before = task->StartTime, later = before + 1;
    // From another thread: a Windows mutex lets its own holder in again.
    bool stored = true;
    std::thread([&] { stored = task->StoreScheduleState(true, &later, false).ok(); }).join();
    // The refused store also leaves the task in memory as it was.
    EXPECT_FALSE(stored);
    EXPECT_EQ(task->StartTime, before);
    EXPECT_TRUE(task->Enabled);

    task->Steps = {"DISABLETASK: \"\""};
    task->Options = opDeleteWhenFinished;
    // DISABLETASK and the delete option both need the locked file. The run fails and logs that its
    // state could not be written.
    EXPECT_EQ(RunToEnd(*task).State, rsFailed);
    EXPECT_TRUE(platform.Logged("Held::Couldn't write new Task Active state to task file.", 90));
    holder.UnlockTaskFile(held);

    ZVTaskList again(file.path);
    ASSERT_TRUE(again.LoadTaskFile().ok());
    ASSERT_NE(again.FindTask("Held"), nullptr);
    // After the unlock, the file still shows the task present, enabled and not held, so the failed
    // run changed nothing there.
    EXPECT_TRUE(again.FindTask("Held")->Enabled);
    EXPECT_FALSE(again.FindTask("Held")->Holding);
}

TEST(OsVersion, OnlyTheOldestSystemsLiftTheForegroundLock) {
    struct Case {
        unsigned platform, major, minor;
        bool old9x, oldNT;
    };
    // Win9x 4.0 and 4.10 count as old and 4.90 does not; on NT only 4.0 does.
    const Case cases[] = {
        {PlatformWin9x, 4, 0, true, false},  {PlatformWin9x, 4, 10, true, false}, {PlatformWin9x, 4, 90, false, false},
        {PlatformNT, 4, 0, false, true},     {PlatformNT, 5, 0, false, false},    {PlatformNT, 6, 1, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsOldWin9xVersion(c.platform, c.major, c.minor), c.old9x) << c.major << "." << c.minor;
        EXPECT_EQ(IsOldWinNTVersion(c.platform, c.major, c.minor), c.oldNT) << c.major << "." << c.minor;
    }
}

// --- run policy and tracker ------------------------------------------------------------

struct PolicyFixture : ::testing::Test {
    RecordingPlatform platform;
    ZVThreadTrack tracker{false};
    std::mutex lock;
    // Names of runs in the order their first status arrived, filled under lock by Track's
    // callbacks from run threads.
    std::vector<std::string> started;

    void Track(ZVTask& task) {
        task.OnStepStatus = [this, name = task.Name](const std::string& text, int, const std::string&, int code) {
            // Only code 2 with the task-started text counts, which happens once per run.
            if (code == 2 && text == "Executing step: Task Started") {
                std::lock_guard<std::mutex> hold(lock);
                started.push_back(name);
            }
        };
    }
    std::vector<std::string> Started() {
        std::lock_guard<std::mutex> hold(lock);
        return started;
    }
    // Every tracked run's thread has returned (also of runs that were ended in the queue).
    bool AllThreadsEnded() {
        // Checks every run the tracker still lists; any run that has not ended makes it false.
        for (int i = 0; i < tracker.GetLength(); ++i)
            if (ZVTaskInterpreter* run = tracker.GetThread(i); run && !run->HasEnded())
                return false;
        return true;
    }
    // Both at once: a queued run starts only after the runs before it ended.
    void WaitAllEnded(int ms = 10000) {
        for (int i = 0; i < ms / 10; ++i) {
            // Done once no run is queued and none is live or active. After ms it gives up without
            // failing, so callers check their own results.
            if (tracker.PeekSyncTask().empty() && tracker.CountLive() + tracker.CountActive() == 0)
                return;
            std::this_thread::sleep_for(10ms);
        }
    }
};

TEST_F(PolicyFixture, QueuedRunAloneTasksTakeTurnsInOrder) {
    ZVTask busy, first, second;
    MakeTask(busy, "Busy", {"PAUSE: 400 milliseconds"});
    MakeTask(first, "First", {"PAUSE: 100 milliseconds"});
    MakeTask(second, "Second", {"REM: x"});
    for (ZVTask* t : {&busy, &first, &second})
        Track(*t);
    // Busy runs plain; First and Second wait for others, so they queue behind Busy and start in
    // the order they were run.
    first.Options = second.Options = opRunAlone | opWaitForOthers;
    busy.Run(nullptr, &tracker, true, 0, "0");
    // Waits for Busy to start before the others are run, so they find it running.
    for (int i = 0; i < 300 && Started().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    first.Run(nullptr, &tracker, true, 0, "0");
    second.Run(nullptr, &tracker, true, 0, "0");
    second.Holding = false;
    second.Run(nullptr, &tracker, true, 0, "0"); // already queued: not queued twice
    // First heads the queue while Busy still pauses.
    EXPECT_EQ(tracker.PeekSyncTask(), "First");
    WaitAllEnded();
    // Second appears once, so the repeat call added no run.
    EXPECT_EQ(Started(), (std::vector<std::string>{"Busy", "First", "Second"}));
    tracker.ReapFinished();
    EXPECT_EQ(tracker.GetCount(), 0);
}

TEST_F(PolicyFixture, RunAloneSkipsOrInterrupts) {
    ZVTask busy, skipper, interrupter;
    MakeTask(busy, "Busy", {"PAUSE: 1 minute"});
    MakeTask(skipper, "Skipper", {"REM: x"});
    MakeTask(interrupter, "Interrupter", {"REM: x"});
    for (ZVTask* t : {&busy, &skipper, &interrupter})
        Track(*t);
    // Both tasks run alone: the skipper gives up while Busy runs, and the interrupter ends Busy.
    skipper.Options = opRunAlone | opSkipWhenOthersRun;
    interrupter.Options = opRunAlone | opInterruptOthers;
    busy.Run(nullptr, &tracker, true, 0, "0");
    for (int i = 0; i < 300 && Started().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    skipper.Run(test::TestLogger(), &tracker, true, 0, "0");
    // The skipper only logs at level 20 and makes no run.
    EXPECT_TRUE(platform.Logged("Synchronous task \"Skipper\" did not start because at least one other task was "
                                "currently running.",
                                20));
    const auto began = std::chrono::steady_clock::now();
    interrupter.Run(nullptr, &tracker, true, 0, "0");
    WaitAllEnded();
    // Busy pauses a minute, so ending within 3 s shows the interrupter ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    EXPECT_EQ(Started(), (std::vector<std::string>{"Busy", "Interrupter"}));
}

// A run-alone task that skips while others run makes no run: STARTTASK waiting for it does not
// wait for ever but says so, and fails only when asked to fail with it.
TEST_F(PolicyFixture, StartTaskOfATaskThatDoesNotRunDoesNotWait) {
    ZVTask busy;
    MakeTask(busy, "Busy", {"PAUSE: 1 minute"});
    Track(busy);
    busy.Run(nullptr, &tracker, true, 0, "0");
    for (int i = 0; i < 300 && Started().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    ZVTaskList list;
    // The skipper belongs to the list, so STARTTASK finds it by name.
    MakeTask(*list.AddTask(), "Skipper", {"REM: x"}).Options = opRunAlone | opSkipWhenOthersRun;
    for (const char* line : {"STARTTASK: 1,0,\"Skipper\"", "STARTTASK: 1,1,\"Skipper\""}) {
        ZVTask* main = list.AddTask();
        MakeTask(*main, "Main", {line});
        ZVTaskInterpreter run(true, *main, test::TestLogger(), &tracker, false);
        const auto began = std::chrono::steady_clock::now();
        run.RunSteps();
        // The step returns within 2 s, although Busy still runs and the skipper made no run.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << line;
        const bool fails = std::string(line).find("1,1") != std::string::npos;
        EXPECT_EQ(run.RunState(), fails ? rsFailed : rsGoOn) << line;
        EXPECT_TRUE(platform.Logged(fails ? "Main::Error at Step 0: Task \"Skipper\" did not run."
                                          : "Main::Warning at Step 0: Task \"Skipper\" did not run.",
                                    fails ? 90 : 20))
            << line;
        // Each case's Main is removed afterwards, so the next case finds only its own.
        list.DeleteTaskAt(list.IndexOfTask("Main"));
    }
    // Ends Busy's minute-long pause so the fixture's runs can end.
    tracker.TerminateRunning();
    WaitAllEnded();
}

// STARTTASK under every combination of the run-alone options of the task that runs it and of
// the task it starts, with and without waiting: the step always ends. A started task that can
// only run once this run has ended (it queues behind it) is not waited for: the log says so,
// or the step fails when it is to fail with the started task; the task still runs afterwards.
TEST_F(PolicyFixture, StartTaskEndsUnderEveryCombinationOfRunAloneAndWaitFlags) {
    enum class Parent { Plain, RunAlone, QueuedBehindAnother };
    struct ChildKind {
        const char* Name;
        int Options;
        bool Runs;       // the started task makes a run
        bool Queues;     // ... and that run can only start once the starting run has ended
    };
    const ChildKind children[] = {
        {"plain", 0, true, false},
        {"run alone, interrupting", opRunAlone | opInterruptOthers, true, false},
        {"run alone, waiting", opRunAlone | opWaitForOthers, true, true},
        {"run alone, skipping", opRunAlone | opSkipWhenOthersRun, false, false},
        {"run alone, no choice", opRunAlone, false, false},
    };
    // No wait; wait without failing; wait and fail with the started task.
    const char* const lines[] = {"STARTTASK: 0,0,\"Child\"", "STARTTASK: 1,0,\"Child\"", "STARTTASK: 1,1,\"Child\""};
    const std::string queuedWarning = "Parent::Warning at Step 0: Task \"Child\" runs alone after this task has "
                                      "ended; this task goes on without waiting for it.";
    const std::string queuedError = "Parent::Error at Step 0: Task \"Child\" runs alone after this task has "
                                    "ended, so this task cannot wait for it.";
    // One file serves all 45 combinations (3 parents, 5 children, 3 lines); each combination
    // reloads it and saves its own settings.
    TempTaskFile file{"Busy", "Parent", "Child"};
    for (Parent parentKind : {Parent::Plain, Parent::RunAlone, Parent::QueuedBehindAnother})
        for (const ChildKind& child : children)
            for (const char* line : lines) {
                const std::string what = std::string(line) + ", child " + child.Name + ", parent " +
                                         (parentKind == Parent::Plain      ? "plain"
                                          : parentKind == Parent::RunAlone ? "run alone"
                                                                           : "queued behind another");
                SCOPED_TRACE(what);
                // The fixture's platform serves every combination, so the log is emptied before
                // each one.
                platform.Log.clear();
                ZVTaskList list(file.path);
                ASSERT_TRUE(list.LoadTaskFile().ok());
                ZVTask& busy = *list.FindTask("Busy");
                ZVTask& parent = *list.FindTask("Parent");
                ZVTask& started = *list.FindTask("Child");
                MakeTask(busy, "Busy", {"PAUSE: 1 minute"});
                MakeTask(parent, "Parent", {line, "REM: done"});
                MakeTask(started, "Child", {"REM: child"});
                // Either a plain parent or one that runs alone and waits for others.
                parent.Options = parentKind == Parent::Plain ? 0 : opRunAlone | opWaitForOthers;
                started.Options = child.Options;
                busy.Holding = parent.Holding = started.Holding = false;
                // Stored: storing a schedule state reloads the list from its file.
                ASSERT_TRUE(list.SaveTaskFile().ok());
                auto parentState = std::make_shared<std::atomic<int>>(-1);
                auto childRuns = std::make_shared<std::atomic<int>>(0);
                // Shared pointers keep the results alive for callbacks that may still run after
                // this combination's scope ends.
                parent.OnTaskFinished = [parentState](ZVTask*, int state) { *parentState = state; };
                started.OnTaskFinished = [childRuns](ZVTask*, int) { ++*childRuns; };

                if (parentKind == Parent::QueuedBehindAnother) {
                    // Busy runs first, and the parent, which waits for others, queues behind it;
                    // ending Busy lets the parent start.
                    busy.Run(nullptr, &tracker, false, 0, "0");
                    parent.Run(test::TestLogger(), &tracker, false, 0, "0");
                    // The parent must be queued, not running, before Busy is ended.
                    ASSERT_EQ(tracker.PeekSyncTask(), "Parent");
                    tracker.TerminateTaskByName("Busy"); // the parent's turn comes
                } else {
                    parent.Run(test::TestLogger(), &tracker, false, 0, "0");
                }
                // A wait for ever shows as a parent that never ends.
                for (int i = 0; i < 2000 && *parentState < 0; ++i)
                    std::this_thread::sleep_for(10ms);
                // No end after about 20 s (2000 polls of 10 ms): every run is ended and its thread
                // waited for before the test fails, so no run outlives the list.
                if (*parentState < 0) {
                    for (const char* name : {"Busy", "Parent", "Child"})
                        tracker.TerminateTaskByName(name);
                    for (int i = 0; i < 1000 && !AllThreadsEnded(); ++i)
                        std::this_thread::sleep_for(10ms);
                    FAIL() << "the run that started the task never ended";
                }
                WaitAllEnded();
                // Every run the tracker lists, including queued runs ended early, must have
                // returned.
                ASSERT_TRUE(AllThreadsEnded());
                EXPECT_TRUE(tracker.PeekSyncTask().empty());

                // ": 1," sets the wait flag, and ": 1,1" sets the fail flag as well.
                const bool waits = std::string(line).find(": 1,") != std::string::npos;
                const bool failsWithIt = std::string(line).find(": 1,1") != std::string::npos;
                // A wait has nothing to wait for when the child queues behind the parent or makes
                // no run. For example, "STARTTASK: 1,1" with the run-alone, waiting child fails
                // the parent and logs queuedError at level 90.
                const bool noRunToWaitFor = waits && (child.Queues || !child.Runs);
                EXPECT_EQ(parentState->load(), noRunToWaitFor && failsWithIt ? rsFailed : rsGoOn);
                // A child that skips or has no choice makes no run at all; every other child runs
                // exactly once.
                EXPECT_EQ(childRuns->load(), child.Runs ? 1 : 0);
                // The warning is logged only when the parent waits without failing and the child
                // queues.
                EXPECT_EQ(platform.Logged(queuedWarning, 20), waits && !failsWithIt && child.Queues);
                EXPECT_EQ(platform.Logged(queuedError, 90), failsWithIt && child.Queues);
                EXPECT_EQ(platform.Logged("Parent::Warning at Step 0: Task \"Child\" did not run.", 20),
                          waits && !failsWithIt && !child.Runs);
                // Frees this combination's ended runs before the next combination starts.
                tracker.ReapFinished();
            }
}

TEST_F(PolicyFixture, TerminateByNameIsExactAndPauseHoldsRuns) {
    ZVTask a;
    MakeTask(a, "Twice", {"PAUSE: 1 minute"});
    a.Run(nullptr, &tracker, false, 0, "0");
    a.Run(nullptr, &tracker, false, 0, "0");
    EXPECT_EQ(tracker.GetCount(), 2);
    // The match is case-sensitive, so "twice" ends neither run.
    tracker.TerminateTaskByName("twice"); // a run asked to end no longer counts as active
    EXPECT_EQ(tracker.CountActive(), 2);
    // While ReapPaused is set, ReapFinished keeps ended runs listed; clearing it lets them be
    // freed.
    tracker.ReapPaused = true;
    tracker.TerminateTaskByName("Twice");
    WaitAllEnded();
    tracker.ReapFinished();
    EXPECT_EQ(tracker.GetCount(), 2); // nothing freed while paused
    tracker.ReapPaused = false;
    tracker.ReapFinished();
    EXPECT_EQ(tracker.GetCount(), 0);
}

TEST_F(PolicyFixture, ThePauseBeforeARunIsTakenOnTheRunsThread) {
    ZVTask t, ended;
    MakeTask(t, "Paused", {"REM: x"});
    MakeTask(ended, "EndedInPause", {"REM: x"});
    Track(t);
    Track(ended);
    t.Run(nullptr, &tracker, true, 0, "0");
    // Registered and counted at once; its first step only after the pause.
    EXPECT_EQ(tracker.CountActive(), 1);
    EXPECT_TRUE(Started().empty());
    ended.Run(nullptr, &tracker, true, 0, "0");
    // Ended during its pause, this run never reaches its first step, so only "Paused" shows as
    // started.
    tracker.TerminateTaskByName("EndedInPause");
    WaitAllEnded();
    EXPECT_EQ(Started(), (std::vector<std::string>{"Paused"}));
}

TEST(Tracker, TheReaperTicksOnlyWhileItHoldsRuns) {
    RecordingPlatform platform;
    // Made with true, this tracker holds a main-thread timer while it lists any run. The platform
    // counts one timer after the run is added and none after the run is reaped.
    ZVThreadTrack tracker(true);
    EXPECT_EQ(platform.LiveTimers, 0);
    ZVTask task;
    MakeTask(task, "Short", {"REM: x"});
    task.Run(nullptr, &tracker, false, 0, "0");
    EXPECT_EQ(platform.LiveTimers, 1);
    // Up to 500 polls of 10 ms for the run to stop being live.
    for (int i = 0; i < 500 && tracker.CountLive() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    tracker.ReapFinished();
    EXPECT_EQ(tracker.GetCount(), 0);
    EXPECT_EQ(platform.LiveTimers, 0);
}

TEST(Tracker, ARunNeverStartedDoesNotHoldUpItsEnd) {
    RecordingPlatform platform;
    ZVTask task;
    MakeTask(task, "Idle", {"REM: x"});
    auto tracker = std::make_unique<ZVThreadTrack>(false);
    // Added but never resumed; destroying the tracker must still take under a second.
    tracker->AddThread(std::make_unique<ZVTaskInterpreter>(true, task, nullptr, tracker.get(), false));
    const auto began = std::chrono::steady_clock::now();
    tracker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
}

TEST(Tracker, TheReaperHandsEndedRunsToAThreadOfItsOwnToFree) {
    // Freeing a run waits on the system (its thread is joined); the reaper runs on the service's
    // main thread and many runs end together, so it waits for none of them. A run that never
    // started finishes as it is freed, which this one holds up until the test lets it go.
    RecordingPlatform platform;
    ZVThreadTrack tracker(false);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> freed{false};
    std::thread::id freedOn;
    ZVTask task;
    MakeTask(task, "Never started", {"REM: x"});
    // Called as the never-started run is freed. Blocking here, for up to 5 s, keeps the freeing
    // under way until the test releases it.
    task.OnTaskFinished = [&](ZVTask*, int) {
        released.wait_for(5s);
        freedOn = std::this_thread::get_id();
        freed = true;
    };
    tracker.AddThread(std::make_unique<ZVTaskInterpreter>(true, task, nullptr, &tracker, false));
    tracker.TerminateRunning();
    // ReapFinished must drop the run from the tracker and return without waiting for the freeing
    // to finish.
    tracker.ReapFinished();
    EXPECT_EQ(tracker.GetCount(), 0);
    EXPECT_FALSE(freed.load()) << "the reaper waited until the run was freed";
    release.set_value();
    for (int i = 0; i < 500 && !freed; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(freed.load());
    // The freeing ran on a thread other than the test's.
    EXPECT_NE(freedOn, std::this_thread::get_id());
}

TEST_F(PolicyFixture, SuspendedRunsDoNotStepUntilResumed) {
    ZVTask t;
    MakeTask(t, "Gate", {"PAUSE: 100 milliseconds", "CREATEVAR: \"x\",\"1\""});
    std::atomic<int> steps{0};
    // Counts only status texts that begin with the CREATEVAR step.
    t.OnStepStatus = [&](const std::string& text, int, const std::string&, int) {
        steps += text.rfind("Executing step: CREATEVAR", 0) == 0;
    };
    t.Run(nullptr, &tracker, true, 0, "0");
    // SuspendAll and ResumeAll report how many runs they touched, here the one run.
    EXPECT_EQ(tracker.SuspendAll(), 1);
    // 400 ms is well past the 100 ms pause, so a run that was not held would have reached
    // CREATEVAR by now.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(steps.load(), 0);
    EXPECT_EQ(tracker.ResumeAll(), 1);
    WaitAllEnded();
    EXPECT_EQ(steps.load(), 1);
}

} // namespace
} // namespace zv

// The task text handed to a script's Task object, its read-back and the write-back into the
// task list file, with the Task object's own text logic standing in for the script.
#include <gtest/gtest.h>

#include "base/fileio.h"
#include "interpreter/scripttask.h"
#include "taskmodel/tasklist.h"
#include "tindrel/taskobject.h"

using namespace zv;

namespace {

const TStrings ScriptTaskSteps = {"WAIT: 5,,\"Notepad\"", "SEND: 0,\"100\",Hello, world", "SCRIPT: \"C:\\s.bas\""};

std::string FilePath() {
    return std::string(ZV_TEST_WORK_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           ".zvd";
}

void MakeFile(const std::string& path) {
    ZVTaskList list(path);
    ZVTask* other = list.AddTask();
    other->Name = "Other";
    other->StartTime = *TryEncodeDateTime({2026, 6, 1, 8, 0, 0, 0});
    other->Steps = {"REM: other"};
    ZVTask* t = list.AddTask();
    t->Name = "Scripted";
    t->StartTime = *TryEncodeDateTime({2026, 6, 9, 15, 5, 7, 0});
    t->Repeating = 1;
    t->Interval = 1;
    t->IntervalUnit = iuDay;
    t->Enabled = true;
    t->LateFlags = lfRunImmediately | lfRescheduleFromSetTime | lfEndTimeInForce;
    t->EndTime = *TryEncodeDateTime({2027, 1, 1, 0, 0, 0, 0});
    t->Steps = ScriptTaskSteps;
    t->Details = {"old details"};
    ASSERT_TRUE(list.SaveTaskFile().ok());
}

// What the script does to CurrentTask, done through the Task object's own logic.
std::string RunScript(const std::string& handedIn, const std::function<void(tindrel::TaskObject&)>& script) {
    tindrel::TaskObject object;
    object.PutTaskData(handedIn);
    object.Put(&tindrel::TaskObject::Active, 1);
    script(object);
    return object.GetTaskData();
}

} // namespace

// The script renames the task, sets Active to 0, appends a step and replaces the details, but only
// some of this may reach the file: the rename is dropped, the added step and the new details are
// kept, and a schedule change made in the file meanwhile must survive.
TEST(ScriptTask, WriteBackTakesOnlyWhatTheScriptChanged) {
    const std::string path = FilePath();
    MakeFile(path);
    ZVTaskList list(path);
    ASSERT_TRUE(list.LoadTaskFile().ok());
    ZVTask working;
    // The test works on a copy, so the loaded list stays as read from the file while the copy is
    // marked Running like a task in a live run.
    ZVTaskList::CopyTask(*list.FindTask("Scripted"), working, false);
    working.Running = true;

    const std::string handed = ScriptTaskText(working);
    const std::string back = RunScript(handed, [](tindrel::TaskObject& t) {
        t.AppendTaskStep("REM: added by the script");
        t.PutDetails("new details\r\nsecond line");
        t.Put(&tindrel::TaskObject::TaskName, std::string("Renamed"));
        t.Put(&tindrel::TaskObject::Active, 0);
    });
    // The second argument holds the steps and late flags as they were handed out. Read-back
    // compares against these to tell what the script changed and what it left as it was.
    ASSERT_TRUE(ReadBackScriptTask(back, {working.Steps, working.LateFlags}, working).ok());
    // The name stays "Scripted" although the script set "Renamed", so a script's rename is not
    // taken back.
    EXPECT_EQ(working.Name, "Scripted");
    EXPECT_EQ(working.Steps[0], ScriptTaskSteps[0]);
    EXPECT_EQ(working.Steps[1], ScriptTaskSteps[1]);
    // The appended step lands at index 3, after the three steps that were handed out.
    EXPECT_EQ(working.Steps[3], "REM: added by the script");
    // The script never touched the late flags, so the end-time flag set in MakeFile is still there
    // after read-back.
    EXPECT_TRUE(working.LateFlags & lfEndTimeInForce);

    // Meanwhile the service moved the schedule on.
    const TDateTime moved = *TryEncodeDateTime({2026, 6, 10, 15, 5, 7, 0});
    {
        ZVTaskList service(path);
        ASSERT_TRUE(service.LoadTaskFile().ok());
        // The service moves StartTime on by one day after the hand-over. The write-back must keep
        // this value and not the older one in the working copy.
        service.FindTask("Scripted")->StartTime = moved;
        ASSERT_TRUE(service.SaveTaskFile().ok());
    }
    // The write-back loads the file as it is now and puts only the script's changes onto
    // "Scripted".
    ASSERT_TRUE(WriteScriptChanges(path, "Scripted", working).ok());

    // The file equals the service's own list with exactly the script's changes made.
    const std::string expectedPath = path + ".expected";
    {
        // The expected file is built the same way and given the moved start, the extra step and
        // the new details. The byte comparison below therefore fails if anything else differs,
        // including the "Other" task.
        MakeFile(expectedPath);
        ZVTaskList e(expectedPath);
        ASSERT_TRUE(e.LoadTaskFile().ok());
        ZVTask* t = e.FindTask("Scripted");
        t->StartTime = moved;
        t->Steps.push_back("REM: added by the script");
        // The CRLF inside the script's details becomes two separate detail lines.
        t->Details = {"new details", "second line"};
        ASSERT_TRUE(e.SaveTaskFile().ok());
    }
    const std::string written = *ReadFileBytes(path);
    EXPECT_EQ(written, *ReadFileBytes(expectedPath));
    // The steps are written with CRLF endings, and their quotes and embedded commas are kept
    // exactly.
    EXPECT_NE(written.find("WAIT: 5,,\"Notepad\"\r\n"), std::string::npos);
    EXPECT_NE(written.find("SEND: 0,\"100\",Hello, world\r\n"), std::string::npos);
}

TEST(ScriptTask, UnchangedStepsKeepTheirFormWhenTheCountStaysAndChangedOnesAreTaken) {
    ZVTask working;
    working.Name = "T";
    working.Steps = ScriptTaskSteps;
    // Step 2 is replaced in place, and step 0 gets status 0, which the read-back records as
    // disabled.
    const std::string back = RunScript(ScriptTaskText(working), [](tindrel::TaskObject& t) {
        t.SetTaskStep(2, "SCRIPT: \"C:\\other.bas\"");
        t.SetStepStatus(0, 0);
    });
    ASSERT_TRUE(ReadBackScriptTask(back, {working.Steps, working.LateFlags}, working).ok());
    // The step count stays at three, so steps 0 and 1 keep their original text and only step 2
    // takes the script's text.
    EXPECT_EQ(working.Steps, (TStrings{ScriptTaskSteps[0], ScriptTaskSteps[1], "SCRIPT: \"C:\\other.bas\""}));
    // Disabled steps are kept as their indices written as text, so here the list holds "0".
    EXPECT_EQ(working.DisabledSteps, (TStrings{"0"}));
    EXPECT_TRUE(working.Holding);
}

TEST(ScriptTask, TextsWhoseCountsDoNotMatchChangeNothing) {
    ZVTask working;
    working.Name = "T";
    working.Steps = ScriptTaskSteps;
    working.Details = {"kept"};
    // The well-formed hand-over text is the base for the first case, which cuts it just before the
    // third step.
    const std::string good = ScriptTaskText(working);
    // The second case lists a disabled step index past the single step. The third has an
    // unreadable start time. The fourth announces 5 entries that never follow.
    const std::string cases[] = {
        good.substr(0, good.find("SCRIPT:")),                                       // cut inside the steps
        "T\r\n6/9/2026 3:5:7 PM\r\n0\r\n0\r\n0\r\n1\r\n0\r\n9\r\n0\r\n1\r\n1\r\nREM: a\r\n1\r\n4\r\n", // disabled past the steps
        "T\r\nnot a date\r\n0\r\n0\r\n0\r\n1\r\n0\r\n9\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n",
        "T\r\n6/9/2026 3:5:7 PM\r\n0\r\n0\r\n0\r\n1\r\n0\r\n9\r\n0\r\n1\r\n0\r\n0\r\n0\r\n5\r\n",
    };
    // Every malformed text must fail and leave Steps and Details exactly as they were, so
    // read-back changes nothing in the task unless the whole text parses.
    for (const std::string& text : cases) {
        EXPECT_FALSE(ReadBackScriptTask(text, {working.Steps, working.LateFlags}, working).ok()) << text;
        EXPECT_EQ(working.Steps, ScriptTaskSteps);
        EXPECT_EQ(working.Details, (TStrings{"kept"}));
    }
}

TEST(ScriptTask, OneTimeTasksKeepTheListsEnabledFlagAndEmptyStepListsAreNotWritten) {
    const std::string path = FilePath();
    MakeFile(path);
    ZVTaskList list(path);
    ASSERT_TRUE(list.LoadTaskFile().ok());
    ZVTask working;
    ZVTaskList::CopyTask(*list.FindTask("Scripted"), working, false);
    // With Repeating at 0, the copy's Enabled=false is not written. The file keeps the
    // Enabled=true it got from MakeFile, while the changed details are still taken.
    working.Repeating = 0;
    working.Enabled = false;
    working.Details = {"changed"};
    ASSERT_TRUE(WriteScriptChanges(path, "Scripted", working).ok());
    ZVTaskList again(path);
    ASSERT_TRUE(again.LoadTaskFile().ok());
    EXPECT_TRUE(again.FindTask("Scripted")->Enabled);
    EXPECT_EQ(again.FindTask("Scripted")->Details, (TStrings{"changed"}));

    // These bytes are kept so the test can check that the refused write-back below leaves the file
    // untouched.
    const std::string before = *ReadFileBytes(path);
    // With an empty step list, WriteScriptChanges refuses with the ScriptChangesNotWritten message
    // instead of writing.
    working.Steps.clear();
    const Status s = WriteScriptChanges(path, "Scripted", working);
    EXPECT_EQ(s.message(), ScriptChangesNotWritten);
    EXPECT_EQ(*ReadFileBytes(path), before);
}

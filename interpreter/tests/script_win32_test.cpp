// The SCRIPT step with the real engine and the real automation objects: a script changes
// its task, and the end of the run writes exactly those changes into the task list file.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/fileio.h"
#include "interpreter/interpreter.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "tests/recordingplatform.h"

namespace zv {
namespace {

using test::RecordingPlatform;

// Joins the text of every ZVM_TASKERROR post, one per line, to show as the failure message when a
// run's result is unexpected.
std::string ErrorsOf(RecordingPlatform& platform) {
    std::string out;
    for (const auto& p : platform.Posts())
        if (p.Message == ZVM_TASKERROR)
            out += p.Second + "\n";
    return out;
}

// Writes a script file and a task list file with an untouched task and a scripted task, then keeps
// the saved bytes in before so a test can compare what the run writes.
struct ScriptRun {
    std::string dir = std::string(ZV_TEST_WORK_DIR) + "\\";
    std::string file, script;
    std::string before;

    ScriptRun(const std::string& name, const std::string& code) {
        file = dir + name + ".zvd";
        script = dir + name + ".bas";
        EXPECT_TRUE(WriteFileReplacing(script, code));
        ZVTaskList list(file);
        // The extra task gives the script's TaskCount check its expected 2 and lets the byte
        // comparison show that a task the script never touched stays as it was.
        ZVTask* other = list.AddTask();
        other->Name = "Other";
        other->Steps = {"REM: other"};
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->Repeating = 1;
        t->Interval = 1;
        t->Enabled = true;
        t->LateFlags = lfRunImmediately | lfRescheduleFromSetTime | lfEndTimeInForce;
        // The steps after SCRIPT hold quotes and commas, which the tests require to survive the
        // rewrite unchanged.
        t->Steps = {"SCRIPT: \"" + script + "\"", "WAIT: 5,,\"Notepad\"", "SEND: 0,\"100\",Hello, world"};
        t->Details = {"old details"};
        EXPECT_TRUE(list.SaveTaskFile().ok());
        before = *ReadFileBytes(file);
    }

    int Run(RecordingPlatform&) {
        // Reloads the list from the file so the run works on what was saved, not on the list built
        // in the constructor.
        ZVTaskList list(file);
        EXPECT_TRUE(list.LoadTaskFile().ok());
        ZVTaskInterpreter run(true, *list.FindTask(TaskName()), nullptr, nullptr, false);
        run.RunSteps();
        return run.RunState();
    }
    // Cuts dir from the front and the four-character .zvd extension from the end, so dir +
    // "ScriptedTask.zvd" gives "ScriptedTask".
    std::string TaskName() const { return file.substr(dir.size(), file.size() - dir.size() - 4); }
};

} // namespace

TEST(ScriptStep, ScriptChangesReachTheTaskListFileAndNothingElseChanges) {
    RecordingPlatform platform;
    ScriptRun s("ScriptedTask", "Sub Main\r\n"
                                "  CurrentTask.AppendTaskStep \"REM: added by the script\"\r\n"
                                "  CurrentTask.Details = \"new details\" & vbCrLf & \"second line\"\r\n"
                                "  If Zentrova.TaskCount <> 2 Then CurrentTask.Details = \"wrong count\"\r\n"
                                "  CurrentTask.Active = 0\r\n"
                                "End Sub\r\n");
    EXPECT_EQ(s.Run(platform), rsStopped) << ErrorsOf(platform);

    // The expected file: the same list with exactly the script's changes.
    ZVTaskList expected(s.file);
    ASSERT_TRUE(expected.LoadTaskFile().ok());
    const std::string written = *ReadFileBytes(s.file);
    // Restores the file from before, makes the script's changes by hand and saves through the same
    // code, so both files must match byte for byte; CurrentTask.Active = 0 has no counterpart
    // here, so that assignment must not reach the file.
    ASSERT_TRUE(WriteFileReplacing(s.file, s.before));
    ZVTaskList original(s.file);
    ASSERT_TRUE(original.LoadTaskFile().ok());
    ZVTask* t = original.FindTask("ScriptedTask");
    t->Steps.push_back("REM: added by the script");
    // vbCrLf in the script splits Details into two lines.
    t->Details = {"new details", "second line"};
    ASSERT_TRUE(original.SaveTaskFile().ok());
    EXPECT_EQ(written, *ReadFileBytes(s.file));
    EXPECT_NE(written.find("WAIT: 5,,\"Notepad\"\r\n"), std::string::npos);
    EXPECT_NE(written.find("SEND: 0,\"100\",Hello, world\r\n"), std::string::npos);
}

TEST(ScriptStep, ASyntaxErrorFailsTheStepAndWritesNothing) {
    RecordingPlatform platform;
    ScriptRun s("BrokenScript", "Sub Main\r\n  CurrentTask.Details = \"x\"\r\n  If Then\r\nEnd Sub\r\n");
    EXPECT_EQ(s.Run(platform), rsFailed);
    EXPECT_EQ(*ReadFileBytes(s.file), s.before);
    bool reported = false;
    for (const auto& p : platform.Posts())
        if (p.Message == ZVM_TASKERROR && p.Second.rfind("Script error (Line #3, Error #", 0) == 0 &&
            p.Second.find(", Text: ") != std::string::npos)
            reported = true;
    EXPECT_TRUE(reported) << ErrorsOf(platform);
}

} // namespace zv

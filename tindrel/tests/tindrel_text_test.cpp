// The Task object's text logic and the action object's step lines.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/fileio.h"
#include "tindrel/actionlines.h"
#include "tindrel/stepline.h"
#include "tindrel/taskobject.h"

using namespace zv;
using namespace zv::tindrel;

namespace {

// Dereferences the optional, so each test moment must be a valid date and time.
TDateTime At(int y, int mo, int d, int h, int mi, int s) { return *TryEncodeDateTime({y, mo, d, h, mi, s, 0}); }

} // namespace

TEST(StepLine, ParsesAndFormatsTheLinesScriptsMeet) {
    struct Case {
        const char* line;
        const char* command;
        std::vector<std::string> params;
        const char* formatted;
    };
    // Each case gives the parsed command and parameters, and the line FormatStep writes back. The
    // written line differs where parsing drops blanks or empty parameters, splits text after a
    // closing quote into its own parameter, or closes an open quote.
    const Case cases[] = {
        {"SOUND: \"C:\\a,b.wav\",1", "SOUND", {"\"C:\\a,b.wav\"", "1"}, "SOUND: \"C:\\a,b.wav\",1"},
        {"REM: one, two", "REM", {"one", "two"}, "REM: one,two"},
        {"FTPLOGOUT: ", "FTPLOGOUT", {""}, "FTPLOGOUT: "},
        {"FTPLOGOUT:", "FTPLOGOUT", {""}, "FTPLOGOUT: "},
        {"a,b", "", {"a", "b"}, ": a,b"},
        {"  DELETE  :   \"x.txt\"   ", "DELETE", {"\"x.txt\""}, "DELETE: \"x.txt\""},
        {"REM: a\x02", "REM", {"a"}, "REM: a"},
        {"COPY: \"a\",\"b", "COPY", {"\"a\"", "\"b\""}, "COPY: \"a\",\"b\""},
        {"X: \" a b \",c", "X", {"\"a b\"", "c"}, "X: \"a b\",c"},
        {"X: \"a\"word", "X", {"\"a\"", "word"}, "X: \"a\",word"},
        {"X: a,,b", "X", {"a", "b"}, "X: a,b"},
        {"X: a,", "X", {"a"}, "X: a"},
        {"X: ,a", "X", {"", "a"}, "X: ,a"},
        {"X: \"\"", "X", {"\"\""}, "X: \"\""},
        {"WAIT: 5,,\"Title\"", "WAIT", {"5", "\"Title\""}, "WAIT: 5,\"Title\""},
    };
    for (const Case& c : cases) {
        TTaskStep step(c.line);
        EXPECT_EQ(step.Command, c.command) << c.line;
        EXPECT_EQ(step.Params, c.params) << c.line;
        EXPECT_EQ(step.FormatStep(), c.formatted) << c.line;
        EXPECT_TRUE(step.Enabled);
    }
}

TEST(TaskObject, NewObjectWithANameWritesSeventeenLines) {
    TaskObject task(At(2026, 6, 9, 15, 5, 7));
    // Nothing is built before the first put, so the data starts empty.
    EXPECT_EQ(task.GetTaskData(), "");
    EXPECT_EQ(task.LaunchDate, "6/9/2026");
    EXPECT_EQ(task.LaunchTime, "3:05:07 PM");
    task.Put(&TaskObject::TaskName, std::string("Backup"));
    // Seventeen lines in Rebuild's order. RunLate 0 with ScheduleLate 0 writes the late line as 1,
    // and the launch line's time is unpadded.
    EXPECT_EQ(task.GetTaskData(),
              "Backup\r\n6/9/2026 3:5:7 PM\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n");
    EXPECT_EQ(task.TaskDataLines().size(), 17u);
}

TEST(TaskObject, TaskDataRoundTripsEveryField) {
    const std::string text = "Nightly\r\n6/9/1999 3:5:7 PM\r\n1\r\n3\r\n2\r\n1\r\n0\r\n18\r\n0\r\n1\r\n"
                             "3\r\nSOUND: \"a.wav\",1\r\nWAIT: 5,\"T\"\r\nSEND: 0,\"\",a, b\r\n"
                             "1\r\n1\r\n4\r\n2\r\nline one\r\nline two\r\n8\r\nCtrl+A\r\nNotepad\r\n";
    TaskObject task;
    task.PutTaskData(text);
    EXPECT_EQ(task.GetTaskData(), text); // a put keeps the lines as given
    EXPECT_EQ(task.TaskName, "Nightly");
    EXPECT_EQ(task.LaunchDate, "6/9/1999");
    EXPECT_EQ(task.LaunchTime, "3:05:07 PM");
    EXPECT_EQ(task.Frequency, 1);
    EXPECT_EQ(task.Interval, 3);
    EXPECT_EQ(task.IntervalType, 2);
    EXPECT_EQ(task.RunLate, 1);
    EXPECT_EQ(task.ScheduleLate, 8);
    EXPECT_EQ(task.Active, 1);
    EXPECT_EQ(task.StepCount(), 3);
    EXPECT_EQ(task.GetStepStatus(1), 0);
    EXPECT_EQ(task.TaskTriggers, 4);
    EXPECT_EQ(task.GetDetails(), "line one\r\nline two\r\n");
    EXPECT_EQ(task.Events, 8);
    EXPECT_EQ(task.Hotkey, "Ctrl+A");
    EXPECT_EQ(task.WindowName, "Notepad");
    // The quoted first parameter unquotes, while the raw 1 reads as empty.
    EXPECT_EQ(task.GetStepParameter(0, 0), "a.wav");
    EXPECT_EQ(task.GetStepParameter(0, 1), "");
    EXPECT_EQ(task.GetStepCommand(2), "SEND");

    // Rebuilding, reading back and rebuilding again must give the same text.
    task.Rebuild();
    TaskObject again;
    again.PutTaskData(task.GetTaskData());
    again.Rebuild();
    EXPECT_EQ(again.GetTaskData(), task.GetTaskData());
    // Rebuilding normalises the SEND line's blank after the comma; the rest stays.
    EXPECT_EQ(task.TaskDataLines()[13], "SEND: 0,\"\",a,b");
    // LaunchTime is padded in the field but unpadded in the launch line.
    EXPECT_EQ(task.TaskDataLines()[1], "6/9/1999 3:5:7 PM");
}

TEST(TaskObject, LateFlagsWriteAndReadAsTheServiceKeepsThem) {
    struct Case {
        int runLate, scheduleLate;
        const char* line;
        int readRunLate, readScheduleLate;
    };
    // RunLate 3 and ScheduleLate 0 add no bits, and each line without bit 16 or 32 reads
    // ScheduleLate back as 4.
    const Case cases[] = {
        {0, 4, "9", 0, 4}, {1, 8, "18", 1, 8}, {2, 16, "36", 2, 16}, {3, 0, "0", 0, 4}, {0, 0, "1", 0, 4},
    };
    for (const Case& c : cases) {
        TaskObject task;
        task.RunLate = c.runLate;
        task.ScheduleLate = c.scheduleLate;
        task.Rebuild();
        EXPECT_EQ(task.TaskDataLines()[7], c.line);
        TaskObject back;
        back.PutTaskData(task.GetTaskData());
        EXPECT_EQ(back.RunLate, c.readRunLate) << c.line;
        EXPECT_EQ(back.ScheduleLate, c.readScheduleLate) << c.line;
    }
}

TEST(TaskObject, UnreadableDateStopsTheReadWithTheFieldsBeforeIt) {
    TaskObject task;
    task.AppendTaskStep("REM: kept");
    EXPECT_THROW(
        {
            try {
                // The date parses; the time fails because hour 25 with a PM suffix is above 12.
                task.PutTaskData("New\r\n6/9/1999 25:00:00 PM\r\n1\r\n");
            } catch (const TindrelError& e) {
                EXPECT_STREQ(e.what(), "'25:00:00 PM' is not a valid time");
                throw;
            }
        },
        TindrelError);
    // Fields read before the failure keep their new values, while the steps come later in the
    // order and keep the appended one.
    EXPECT_EQ(task.TaskName, "New");
    EXPECT_EQ(task.LaunchDate, "6/9/1999");
    EXPECT_EQ(task.StepCount(), 1);
    // Month 13 fails the date, so no time is read.
    EXPECT_THROW(task.PutTaskData("X\r\n13/40/1999 1:00:00 PM\r\n"), TindrelError);
}

TEST(TaskObject, StepCountsBeyondTheLinesReadEmptyStepsAndAbsurdCountsFail) {
    TaskObject task;
    // A step count of 3 with one step line left: the two missing steps read as empty lines, each
    // with one empty parameter.
    task.PutTaskData("T\r\n1/1/2000 1:0:0 AM\r\n0\r\n0\r\n0\r\n1\r\n0\r\n1\r\n0\r\n0\r\n3\r\nREM: a\r\n");
    EXPECT_EQ(task.StepCount(), 3);
    EXPECT_EQ(task.GetStepCommand(1), "");
    EXPECT_EQ(task.GetStepParamCount(1), 1);
    // A count far beyond the remaining lines plus MaxLinesPastEnd throws instead of reserving.
    EXPECT_THROW(task.PutTaskData("T\r\n1/1/2000 1:0:0 AM\r\n0\r\n0\r\n0\r\n1\r\n0\r\n1\r\n0\r\n0\r\n2000000000\r\n"),
                 TindrelError);
    // A disabled index past the steps fails; a negative or non-numeric one is skipped.
    EXPECT_THROW(task.PutTaskData("T\r\n1/1/2000 1:0:0 AM\r\n0\r\n0\r\n0\r\n1\r\n0\r\n1\r\n0\r\n0\r\n1\r\nREM: a\r\n1\r\n1\r\n"),
                 TindrelError);
    // A disabled count of 2 with "-1" and "x": both are skipped, so step 0 stays enabled.
    task.PutTaskData("T\r\n1/1/2000 1:0:0 AM\r\n0\r\n0\r\n0\r\n1\r\n0\r\n1\r\n0\r\n0\r\n1\r\nREM: a\r\n2\r\n-1\r\nx\r\n");
    EXPECT_EQ(task.GetStepStatus(0), 1);
}

TEST(TaskObject, StepMembersCheckTheirIndices) {
    TaskObject task;
    task.AppendTaskStep("REM: b");
    // Inserting at 0 and at the current count both work; the second appends.
    task.InsertTaskStep(0, "REM: a");
    task.InsertTaskStep(2, "REM: c");
    EXPECT_EQ(task.StepCount(), 3);
    EXPECT_EQ(task.GetTaskStep(0), "REM: a");
    task.SetStepStatus(1, 0);
    // SetTaskStep replaces the text but keeps the disabled flag.
    task.SetTaskStep(1, "REM: B");
    EXPECT_EQ(task.GetStepStatus(1), 0);
    EXPECT_EQ(task.TaskDataLines()[10], "3");
    EXPECT_EQ(task.TaskDataLines()[14], "1");
    EXPECT_EQ(task.TaskDataLines()[15], "1");
    try {
        task.GetTaskStep(3);
        FAIL();
    } catch (const TindrelError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    // 4 is past the count of 3; inserting at 3 would append.
    EXPECT_THROW(task.InsertTaskStep(4, "X: "), TindrelError);
    EXPECT_THROW(task.DeleteTaskStep(-1), TindrelError);
    // Step 0 holds one parameter, so index 1 is out of bounds.
    EXPECT_THROW(task.GetStepParameter(0, 1), TindrelError);
    task.DeleteTaskStep(0);
    EXPECT_EQ(task.GetTaskStep(0), "REM: B");
    task.ClearSteps();
    EXPECT_EQ(task.StepCount(), 0);
}

TEST(TaskObject, DetailsSplitAtEveryLineEndAndStopAtNul) {
    TaskObject task;
    // The length 11 keeps the NUL and the "e" after it in the string. The "e" is dropped, and
    // every line end comes back as CR LF.
    task.PutDetails(std::string("a\r\nb\nc\rd\0e", 11));
    EXPECT_EQ(task.GetDetails(), "a\r\nb\r\nc\r\nd\r\n");
}

TEST(TaskObject, FrequencyTexts) {
    EXPECT_EQ(FrequencyText(0, 5, 2), "Once");
    EXPECT_EQ(FrequencyText(1, 1, 2), "Every day");
    // Intervals of 1 or less drop the number and the plural.
    EXPECT_EQ(FrequencyText(1, 3, 0), "Every 3 minutes");
    EXPECT_EQ(FrequencyText(1, 0, 0), "Every minute");
    // Interval type 6 is the bi-week unit.
    EXPECT_EQ(FrequencyText(1, 2, 6), "Every 2 bi-weeks");
    EXPECT_EQ(FrequencyText(1, 1, 11), "Unknown Interval Type");
    EXPECT_EQ(FrequencyText(1, 1, -1), "Unknown Interval Type");
}

TEST(TaskObject, UnreadableLaunchFieldsRebuildWithTheCurrentTime) {
    TaskObject task;
    // The field keeps the text as put, and the launch line falls back to Now.
    task.Put(&TaskObject::LaunchDate, std::string("soon"));
    EXPECT_EQ(task.LaunchDate, "soon");
    auto when = FileTextToDateTime(task.TaskDataLines()[1]);
    ASSERT_TRUE(when);
    // Within one hour of now.
    EXPECT_LT(std::abs(*when - Now()), 1.0 / 24);
}

TEST(TaskObject, SaveAndLoadKeepTheTextAndLfFilesLoadTheSame) {
    const std::string path = std::string(ZV_TEST_WORK_DIR) + "/task.txt";
    TaskObject task;
    // Set without Rebuild, so the name reaches the text through the Rebuild that AppendTaskStep
    // runs.
    task.TaskName = "Saved";
    task.AppendTaskStep("COPY: \"a\",\"b\"");
    task.SaveToFile(path);
    EXPECT_EQ(*ReadFileBytes(path), task.GetTaskData());
    TaskObject loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.GetTaskData(), task.GetTaskData());

    std::string lf = task.GetTaskData();
    // Removes the CR of each CR LF, leaving LF line ends; each pass searches again from the start.
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.erase(at, 1);
    ASSERT_TRUE(WriteFileReplacing(path, lf));
    TaskObject fromLf;
    fromLf.LoadFromFile(path);
    EXPECT_EQ(fromLf.GetTaskData(), task.GetTaskData());

    TaskObject untouched;
    untouched.TaskName = "Same";
    try {
        // The failed load leaves the name set before it.
        untouched.LoadFromFile(path + ".missing");
        FAIL();
    } catch (const TindrelError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + path + ".missing");
    }
    EXPECT_EQ(untouched.TaskName, "Same");
    // A missing directory makes the write fail.
    EXPECT_THROW(task.SaveToFile(std::string(ZV_TEST_WORK_DIR) + "/no/such/dir/x.txt"), TindrelError);
}

TEST(ActionLines, BuildTheLinesOfEachForm) {
    auto T = ActionArg::FromText;
    struct Case {
        const char* method;
        std::vector<ActionArg> args;
        const char* line;
    };
    // FTPDownload's fifth and sixth arguments trade places. Focus writes its single argument raw,
    // while FocusEx quotes the title. FTPUploadEx writes its middle two raw. Inner quotes and a
    // trailing backslash pass through unchanged. A Converted value is accepted in SendKeys' quoted
    // second field.
    const Case cases[] = {
        {"CopyFile", {T("C:\\a.txt"), T("D:\\b.txt")}, "COPY: \"C:\\a.txt\",\"D:\\b.txt\""},
        {"FocusEx", {T("Untitled - Notepad"), T("1"), T("0")}, "FOCUS: \"Untitled - Notepad\",1,0,0"},
        {"Focus", {T("a, b")}, "FOCUS: a, b"},
        {"FocusEx", {T("a, b"), T("0"), T("0")}, "FOCUS: \"a, b\",0,0,0"},
        {"FTPDownload", {T("srv"), T("u"), T("p"), T("21"), T("/remote"), T("C:\\local"), T("log"), T("1")},
         "FTPDOWNLOAD: \"srv\",\"u\",\"p\",\"21\",\"C:\\local\",\"/remote\",\"log\",1"},
        {"FTPUploadEx", {T("a"), T("b"), T("1"), T("0"), T("10")}, "FTPUPLOADEX: \"a\",\"b\",1,0,\"10\""},
        {"FTPLogout", {}, "FTPLOGOUT: \"current\""},
        {"FindText", {T("W"), T("1"), T("0"), T("needle"), T("1")}, "FINDTEXT: \"W\",1,0,0,\"needle\",1"},
        {"Focus", {T("say \"hi\"")}, "FOCUS: say \"hi\""},
        {"Start", {T("n.exe"), T(""), T("1"), T("C:\\")}, "START: \"n.exe\",\"\",1,\"C:\\\""},
        {"SendKeys", {T("0"), ActionArg::Converted("5"), T("abc")}, "SEND: 0,\"5\",abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildActionLine(c.method, c.args), c.line) << c.method;
    // One name per table entry.
    EXPECT_EQ(ActionMethodNames().size(), 37u);
}

TEST(ActionLines, RawArgumentsMustBeTextsAndLongLinesDoNotFit) {
    // A Converted value in FocusEx's raw second field throws even though it has text.
    EXPECT_THROW(BuildActionLine("FocusEx", {ActionArg::FromText("W"), ActionArg::Converted("1"), ActionArg::FromText("0")}),
                 TindrelError);
    // A default ActionArg has no text, so even a quoted field throws.
    EXPECT_THROW(BuildActionLine("CopyFile", {ActionArg::FromText("a"), ActionArg{}}), TindrelError);
    EXPECT_EQ(*PlayStepsText("COPY: \"a\",\"b\""), "PLAYSTEPS: COPY: \"a\",\"b\"\r");
    // 243 plus the 12 framing characters is 255, the limit; 244 is one over.
    EXPECT_TRUE(PlayStepsText(std::string(243, 'x')));
    EXPECT_FALSE(PlayStepsText(std::string(244, 'x')));
}

/*
 * Tests the task report builders and printers: padding, the task list, the steps and properties
 * reports, the late and reschedule lines, hot-key display text, read-access checks, failure
 * messages and printing from a task file. Fake printer and prompt classes record what a report
 * sends out. A fixed clock keeps the generated line constant, so whole line vectors can be
 * compared. Helpers fill tasks and write single-task files into the test work directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/fileio.h"
#include "settings/hotkeytext.h"
#include "settings/taskreports.h"
#include "taskmodel/crc16.h"
#include "taskmodel/messages.h"

using namespace zv;

namespace {

// Records every title and line list passed to Print, in call order. Setting Failure makes each
// later Print return error code 1 with that text, and the document is still recorded.
class RecordingPrinter : public IReportPrinter {
public:
    Status Print(const std::string& title, const TStrings& lines) override {
        Titles.push_back(title);
        Documents.push_back(lines);
        return Failure.empty() ? Status::Ok() : Status::Error(1, Failure);
    }
    std::vector<std::string> Titles;
    std::vector<TStrings> Documents;
    std::string Failure;
};

// Stores each shown message as "title: text", the form the failure tests compare against. AskYesNo
// always answers no.
class RecordingPrompt : public UserPrompt {
public:
    void Show(const std::string& text, const std::string& title, PromptIcon) override {
        Shown.push_back(title + ": " + text);
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> Shown;
};

// The result of TryEncodeDateTime is dereferenced unchecked, so only valid dates may be passed
// here.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return *TryEncodeDateTime({y, mo, d, h, mi, s, 0});
}

// Fixed forms so the lines can be compared whole.
ReportFormat FixedFormat() {
    ReportFormat format = PortableReportFormat();
    // Every report built with this format starts its generated line from this instant, which is
    // why Generated below can be compared literally.
    format.Clock = [] { return At(2026, 12, 12, 9, 5, 7); };
    return format;
}

// The portable format writes month before day, as the 03/05/2024 lines in the tests show; 12/12
// reads the same either way.
constexpr const char* Generated = "Report Generated On: 12/12/2026 09:05:07";

// Keeps StepCount and DetailsLineCount equal to the vector sizes; the steps test later breaks that
// on purpose.
void Fill(ZVTask& task, const std::string& name, const TStrings& steps, const TStrings& details = {}) {
    task.Name = name;
    task.Steps = steps;
    task.StepCount = static_cast<int32_t>(steps.size());
    task.Details = details;
    task.DetailsLineCount = static_cast<int32_t>(details.size());
}

// Builds a file the task reader accepts: the coded task with a leading "comment" line as the body,
// under a header that carries the CRC-16 of that body text alone.
std::string SingleTaskFile(const ZVTask& task) {
    std::string coded;
    task.AppendText(coded, true);
    TStrings lines = SplitLines(coded);
    lines.pop_back(); // the deployable count is not in a single-task file
    const std::string body = "comment\r\n" + JoinLines(lines);
    return "__ZVTTSK__4_" + std::to_string(Crc16OfText(body)) + "_0_\r\n" + body;
}

// Test files live under the build's work directory, so each test can replace them freely.
std::string WorkPath(const std::string& name) {
    return (std::filesystem::path(ZV_TEST_WORK_DIR) / name).string();
}

} // namespace

TEST(TaskReports, PaddingFillsToTheWidthAndNeverCuts) {
    EXPECT_EQ(PadReportText("abc", 6), "abc   ");
    EXPECT_EQ(PadReportText("abcdefg", 3), "abcdefg");
    EXPECT_EQ(PadReportText("", 2), "  ");
    // The pad is never split: "ab" to width 5 needs three more characters, and two whole "--"
    // copies give width 6.
    EXPECT_EQ(PadReportText("ab", 5, "--"), "ab----") << "the pad is appended whole";
}

TEST(TaskReports, TaskListHasHeaderAndOneLinePerRowInViewOrder) {
    const std::vector<TaskListRow> rows = {
        {"Backup", {"Ctrl+Alt+F1", "14:30", "03/05/2024", "Every 2 weeks", "Active"}},
        {std::string(40, 'L'), {"N/A", "N/A", "N/A", "N/A", "Inactive"}},
    };
    // Header cells are wider in the last column than data cells: STATUS is padded to 15
    // characters, while Active and Inactive are padded to 10.
    const TStrings lines = BuildTaskListReport(rows, FixedFormat());
    const TStrings expected = {
        Generated,
        "Total Tasks: 2",
        "",
        "TASK NAME                        HOTKEY         NEXT TIME      NEXT DATE      FREQUENCY                "
        "STATUS         ",
        "Backup                           Ctrl+Alt+F1    14:30          03/05/2024     Every 2 weeks            "
        "Active    ",
        // A name longer than its column pushes the rest to the right.
        std::string(40, 'L') + "N/A            N/A            N/A            N/A                      Inactive  ",
    };
    EXPECT_EQ(lines, expected);

    RecordingPrinter printer;
    // An empty row list still yields the generated line, the total, a blank and the header, so
    // four lines.
    EXPECT_EQ(PrintTaskListReport({}, printer, nullptr, FixedFormat()), ReportOutcome::Printed);
    ASSERT_EQ(printer.Titles, std::vector<std::string>{"Zentrova Task List"});
    EXPECT_EQ(printer.Documents[0].size(), 4u);
    EXPECT_EQ(printer.Documents[0][1], "Total Tasks: 0");
}

TEST(TaskReports, StepsReportNumbersEveryStepFromZero) {
    ZVTask task;
    Fill(task, "Copy files", {"RUN: \"notepad.exe\"", "SEND: \"hello\""});
    RecordingPrinter printer;
    // The steps report is a title, the generated line, a blank, the task name, the line total and
    // a blank, then each step as its index, two spaces and its text.
    EXPECT_EQ(PrintTaskStepsReport(task, {}, printer, nullptr, FixedFormat()), ReportOutcome::Printed);
    ASSERT_EQ(printer.Titles, std::vector<std::string>{"Task Steps"});
    const TStrings expected = {
        "TASK STEPS",        Generated, "", "Task: Copy files", "Total lines: 2", "", "0  RUN: \"notepad.exe\"",
        "1  SEND: \"hello\""};
    EXPECT_EQ(printer.Documents[0], expected);

    ZVTask empty;
    Fill(empty, "Empty", {});
    // With no steps the report ends on its sixth line, which is the blank after the total.
    EXPECT_EQ(BuildTaskStepsReport(empty, FixedFormat()).back(), "");
    EXPECT_EQ(BuildTaskStepsReport(empty, FixedFormat()).size(), 6u);

    // A step count larger than the steps held prints the steps held and no more.
    task.StepCount = 5;
    EXPECT_EQ(BuildTaskStepsReport(task, FixedFormat()).size(), 8u);
}

// Sets every trigger bit and two event flags of each kind to check the full properties layout in
// order.
TEST(TaskReports, PropertiesOfAScheduledTaskWithEveryTrigger) {
    ZVTask task;
    Fill(task, "Everything", {"REM: \"one\"", "REM: \"two\""}, {"First detail", "Second detail"});
    task.Enabled = true;
    task.StartTime = At(2024, 3, 5, 14, 30, 0);
    task.Repeating = 1;
    task.Interval = 2;
    task.IntervalUnit = iuWeek;
    task.LateFlags = lfRunImmediately | lfRescheduleFromSetTime; // 9: both lines
    task.TriggerFlags = tfSchedule | tfHotKey | tfWindow | tfSystemEvents | tfIdle | tfAutoKeys;
    // In hot-key text "%" is Ctrl and "^" is Alt, so this becomes Ctrl+Alt+F1.
    task.HotKey = "%^f1";
    task.WindowTitle = "Untitled - Notepad";
    task.EventFlags = efTimeChange | efSpoolerChange | efLogOff | efScreenSaver;

    // The frequency line is taken from GetScheduleText so this test does not fix the schedule
    // wording. Steps and details are indented by two spaces, and the details heading is followed
    // by a blank line.
    const TStrings expected = {
        "TASK PROPERTIES",
        Generated,
        "",
        "Task Name: Everything",
        "",
        "STATUS:",
        "  Active",
        "",
        "TRIGGERS:",
        "  SCHEDULED:",
        "  Next Launch Date/Time: 03/05/2024 14:30:00",
        "  Frequency            : " + task.GetScheduleText(),
        "  If Task Is Late      : Immediately run the task",
        "  Reschedule Task      : Relative to original date & time",
        "",
        "  HOTKEY:",
        "  Ctrl+Alt+F1",
        "",
        "  \"WINDOW WATCHER\":",
        "  Untitled - Notepad",
        "",
        "  WINDOWS EVENTS:",
        "  Time Change",
        "  Print Job Add/Remove",
        "  End Session",
        "  Untitled - Notepad",
        "",
        "STEPS:",
        "  Total lines: 2",
        "",
        "  0  REM: \"one\"",
        "  1  REM: \"two\"",
        "",
        "DETAILS:",
        "",
        "  First detail",
        "  Second detail",
    };
    RecordingPrinter printer;
    EXPECT_EQ(PrintTaskPropertiesReport(task, {}, printer, nullptr, FixedFormat()), ReportOutcome::Printed);
    ASSERT_EQ(printer.Titles, std::vector<std::string>{"Property set for task: Everything"});
    EXPECT_EQ(printer.Documents[0], expected);
}

// The late and reschedule lines each read their own group of bits. In these cases a line appears
// only when exactly one bit of its group is set. Two bits from one group, as in the fifth case,
// drop that line, and an unrelated bit such as lfEndTimeInForce changes nothing.
TEST(TaskReports, LateAndRescheduleLinesFollowTheirBitGroups) {
    struct Case {
        int32_t lateFlags;
        const char* late;       // null: no line
        const char* reschedule; // null: no line
    };
    const Case cases[] = {
        {lfRunImmediately | lfRescheduleFromSetTime, "Immediately run the task", "Relative to original date & time"},
        {lfRescheduleFromSetTime | lfEndTimeInForce, nullptr, "Relative to original date & time"},
        {lfDontRun | lfRescheduleFromLaunch, "Do not run the task", "Relative to date and time of launch"},
        {lfPrompt | lfDisableInstead, "Prompt for action", "Disable the task"},
        {lfRunImmediately | lfDontRun | lfRescheduleFromSetTime | lfDisableInstead, nullptr, nullptr},
        {0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ZVTask task;
        Fill(task, "Late", {});
        task.TriggerFlags = tfSchedule;
        task.LateFlags = c.lateFlags;
        const TStrings lines = BuildTaskPropertiesReport(task, FixedFormat());
        auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
        // Counting by prefix catches a line that appears with the wrong wording, which an exact
        // match alone would miss.
        auto count = [&](const std::string& prefix) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.starts_with(prefix); });
        };
        EXPECT_EQ(count("  If Task Is Late"), c.late ? 1 : 0) << c.lateFlags;
        EXPECT_EQ(count("  Reschedule Task"), c.reschedule ? 1 : 0) << c.lateFlags;
        if (c.late) {
            EXPECT_TRUE(has(std::string("  If Task Is Late      : ") + c.late)) << c.lateFlags;
        }
        if (c.reschedule) {
            EXPECT_TRUE(has(std::string("  Reschedule Task      : ") + c.reschedule)) << c.lateFlags;
        }
    }
}

// A default task is not enabled, so it shows Inactive. A hot-key trigger with no key shows N/A.
// Zero steps leave two blanks after the total, and no details print "None".
TEST(TaskReports, InactiveTaskWithoutTriggersStepsOrDetails) {
    ZVTask task;
    Fill(task, "Bare", {});
    task.TriggerFlags = tfHotKey; // a hot-key trigger without a key
    const TStrings expected = {"TASK PROPERTIES",
                               Generated,
                               "",
                               "Task Name: Bare",
                               "",
                               "STATUS:",
                               "  Inactive",
                               "",
                               "TRIGGERS:",
                               "",
                               "  HOTKEY:",
                               "  N/A",
                               "",
                               "STEPS:",
                               "  Total lines: 0",
                               "",
                               "",
                               "DETAILS:",
                               "",
                               "  None"};
    EXPECT_EQ(BuildTaskPropertiesReport(task, FixedFormat()), expected);
}

TEST(TaskReports, HotKeyTextsAsShortcuts) {
    const auto format = FixedFormat();
    // A keyboard scan where "?" needs Shift, so it makes no shortcut.
    auto scan = [&](char c) { return c == '?' ? 0x1BF : format.KeyScan(c); };
    struct Case {
        const char* hotKey;
        const char* text;
    };
    // Modifier signs may come in any order and repeat; the text always orders them Shift, Ctrl,
    // Alt. A key name must match whole: "f10xyz" keeps F10, while "f1x" is no F-key and only its
    // first letter is taken. Modifiers alone or an empty string give no text.
    const Case cases[] = {
        {"%^f1", "Ctrl+Alt+F1"},
        {"^%f1", "Ctrl+Alt+F1"},
        {"&%f12", "Shift+Ctrl+F12"},
        {"%%^^ins", "Ctrl+Alt+Ins"},
        {"&pgd", "Shift+PgDn"},
        {"^hom", "Alt+Home"},
        {"%end", "Ctrl+End"},
        {"%pgu", "Ctrl+PgUp"},
        {"%a", "Ctrl+A"},
        {"%f10xyz", "Ctrl+F10"},
        {"%f1x", "Ctrl+F"},
        {"%?", ""},
        {"%^", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyDisplayText(c.hotKey, scan), c.text) << c.hotKey;
}

TEST(TaskReports, ProtectedTaskAsksForReadAccessUnlessItAllowsReading) {
    ZVTask task;
    Fill(task, "Secret", {"REM: \"x\""});
    task.PasswordEnabled = true;
    task.Password = "pw";
    std::vector<std::string> asked;
    bool answer = false;
    // The fake prompt records the access kind and password it was asked about and returns whatever
    // answer holds at the time.
    auto prompt = [&](const std::string& access, const std::string& password) {
        asked.push_back(access + ":" + password);
        return answer;
    };
    RecordingPrinter printer;

    // With reading allowed the password is never asked for, even though password protection is on.
    task.AllowReadAccess = true;
    EXPECT_EQ(PrintTaskStepsReport(task, prompt, printer, nullptr, FixedFormat()), ReportOutcome::Printed);
    EXPECT_TRUE(asked.empty());

    task.AllowReadAccess = false;
    EXPECT_EQ(PrintTaskStepsReport(task, prompt, printer, nullptr, FixedFormat()), ReportOutcome::NotAllowed);
    EXPECT_EQ(PrintTaskPropertiesReport(task, prompt, printer, nullptr, FixedFormat()), ReportOutcome::NotAllowed);
    // The only document is from the allowed print above.
    EXPECT_EQ(printer.Documents.size(), 1u) << "a refused password prints nothing, not even an empty page";
    EXPECT_EQ(asked, (std::vector<std::string>{"read:pw", "read:pw"}));

    answer = true;
    EXPECT_EQ(PrintTaskPropertiesReport(task, prompt, printer, nullptr, FixedFormat()), ReportOutcome::Printed);
    EXPECT_EQ(printer.Documents.size(), 2u);
    // An empty prompt function cannot ask, so the read check fails.
    EXPECT_FALSE(MayReadTask(task, {})) << "no way to ask counts as refused";
}

TEST(TaskReports, NoTaskAndPrinterFailuresAreShown) {
    RecordingPrinter printer;
    RecordingPrompt prompt;
    // A null task prints nothing and shows one message under the CouldNotPrintTask title.
    EXPECT_EQ(PrintTaskProperties(nullptr, printer, &prompt, FixedFormat()), ReportOutcome::NoTask);
    EXPECT_TRUE(printer.Titles.empty());
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0],
              "Could not print task.: There was a problem reading the task, and the task could not be printed.");

    printer.Failure = "There is no default printer.";
    // A printer error is shown as the printer's own text under the manager title, and the outcome
    // is PrinterFailed.
    EXPECT_EQ(PrintTaskListReport({}, printer, &prompt, FixedFormat()), ReportOutcome::PrinterFailed);
    ASSERT_EQ(prompt.Shown.size(), 2u);
    EXPECT_EQ(prompt.Shown[1], "Zentrova Configuration Manager: There is no default printer.");
}

TEST(TaskReports, TaskFilePrintsItsPropertiesOnlyWhenItCanBeRead) {
    ZVTask task;
    Fill(task, "From file", {"REM: \"a\""});
    const std::string good = WorkPath("print-good.zvt");
    const std::string bad = WorkPath("print-bad.zvt");
    ASSERT_TRUE(WriteFileReplacing(good, SingleTaskFile(task)));
    // A header with a zero checksum over a body that is not a task.
    ASSERT_TRUE(WriteFileReplacing(bad, "__ZVTTSK__4_0_0_\r\ncomment\r\nnot a task"));

    RecordingPrinter printer;
    RecordingPrompt prompt;
    EXPECT_EQ(PrintTaskFile(good, printer, &prompt, FixedFormat()), ReportOutcome::Printed);
    ASSERT_EQ(printer.Titles, std::vector<std::string>{"Property set for task: From file"});
    // Index 3 is the task name line, after the title, the generated line and a blank.
    EXPECT_EQ(printer.Documents[0][3], "Task Name: From file");
    EXPECT_TRUE(prompt.Shown.empty());

    // Both the unreadable file and the missing file yield NoTask without reaching the printer.
    EXPECT_EQ(PrintTaskFile(bad, printer, &prompt, FixedFormat()), ReportOutcome::NoTask);
    EXPECT_EQ(PrintTaskFile(WorkPath("missing.zvt"), printer, &prompt, FixedFormat()), ReportOutcome::NoTask);
    EXPECT_EQ(printer.Titles.size(), 1u);
    for (const std::string& shown : prompt.Shown)
        EXPECT_EQ(shown.find(CouldNotPrintTask), std::string::npos) << "the reader reports its own errors";
    // One message each for the bad and missing files, both from the reader rather than the print
    // code.
    EXPECT_EQ(prompt.Shown.size(), 2u);
}

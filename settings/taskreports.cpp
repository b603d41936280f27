/*
 * Builds the task-list, task-steps and task-properties reports as lines of text and hands each to
 * an IReportPrinter under a fixed title. ReportFormat supplies the clock and the date text, with
 * Now and FormatDateTimeShort used when those are unset, and the key scan used for hot key text.
 * The steps and properties reports first pass MayReadTask, which asks for the read password of a
 * protected task. PrintTaskFile loads a task from a file and takes the same path as the properties
 * report. Each entry point tells its caller what happened through a ReportOutcome.
 */
#include "settings/taskreports.h"

#include "settings/hotkeytext.h"

#include <algorithm>
#include <cctype>

#include "forms/shortcut.h"
#include "taskmodel/tasklist.h"

namespace zv {

namespace {

// The key name after the modifiers: the function keys and five named keys, anything else the
// keyboard scan of its first character, shift state included.

// Both counts come from the task text; a count larger than the lines held prints the lines held.
size_t LinesToPrint(int32_t count, const TStrings& lines) {
    // A count below 1 prints nothing, and a count above the lines held is capped: a count of 5
    // with 3 lines held prints 3.
    return count < 1 ? 0 : std::min(static_cast<size_t>(count), lines.size());
}

std::string GeneratedOn(const ReportFormat& format) {
    // When no clock is set, the system time is used, so a report's time can only be fixed by
    // setting Clock.
    const TDateTime now = format.Clock ? format.Clock() : Now();
    return "Report Generated On: " + (format.DateTimeText ? format.DateTimeText(now) : FormatDateTimeShort(now));
}

std::string DateTimeText(const ReportFormat& format, TDateTime value) {
    return format.DateTimeText ? format.DateTimeText(value) : FormatDateTimeShort(value);
}

// An ok status gives Printed. Otherwise the printer's message is shown with a stop icon, titled
// PrinterErrorTitle when the status has no title, and PrinterFailed is returned.
ReportOutcome Send(IReportPrinter& printer, const std::string& title, const TStrings& lines, UserPrompt* prompt) {
    Status status = printer.Print(title, lines);
    if (status.ok())
        return ReportOutcome::Printed;
    ShowIf(prompt, status.message(), status.title().empty() ? PrinterErrorTitle : status.title(), PromptIcon::Stop);
    return ReportOutcome::PrinterFailed;
}

} // namespace

ReportFormat PortableReportFormat() {
    ReportFormat format;
    format.DateTimeText = [](TDateTime value) { return FormatDateTimeShort(value); };
    // Letters give their upper-case code and digits their own code, so 'f' gives 70 and '5' gives
    // 53. Any other character gives -1.
    format.KeyScan = [](char c) -> int {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u))
            return std::toupper(u);
        if (std::isdigit(u))
            return u;
        return -1;
    };
    format.Clock = [] { return Now(); };
    return format;
}

// Appends whole copies of `pad` until the text is at least `width` long, so a pad longer than one
// character can overshoot. Text already that long is never cut. The empty-pad return keeps the
// loop from running forever.
std::string PadReportText(std::string text, size_t width, const std::string& pad) {
    if (pad.empty())
        return text;
    while (text.size() < width)
        text += pad;
    return text;
}

// Each row must hold at least five sub items (hot key, next time, next date, frequency, status).
// The last column is padded to 10 per row, while its heading is padded to 15.
TStrings BuildTaskListReport(const std::vector<TaskListRow>& rows, const ReportFormat& format) {
    TStrings lines;
    lines.reserve(rows.size() + 4);
    lines.push_back(GeneratedOn(format));
    lines.push_back("Total Tasks: " + IntToStr(static_cast<long long>(rows.size())));
    lines.emplace_back();
    lines.push_back(PadReportText("TASK NAME", 33) + PadReportText("HOTKEY", 15) + PadReportText("NEXT TIME", 15) +
                    PadReportText("NEXT DATE", 15) + PadReportText("FREQUENCY", 25) + PadReportText("STATUS", 15));
    for (const TaskListRow& row : rows)
        lines.push_back(PadReportText(row.Caption, 33) + PadReportText(row.SubItems[0], 15) +
                        PadReportText(row.SubItems[1], 15) + PadReportText(row.SubItems[2], 15) +
                        PadReportText(row.SubItems[3], 25) + PadReportText(row.SubItems[4], 10));
    return lines;
}

TStrings BuildTaskStepsReport(const ZVTask& task, const ReportFormat& format) {
    TStrings lines = {
        "TASK STEPS", GeneratedOn(format), "", "Task: " + task.Name, "Total lines: " + IntToStr(task.StepCount), ""};
    const size_t steps = LinesToPrint(task.StepCount, task.Steps);
    // Step numbers start at 0.
    for (size_t j = 0; j < steps; ++j)
        lines.push_back(IntToStr(static_cast<long long>(j)) + "  " + task.Steps[j]);
    return lines;
}

TStrings BuildTaskPropertiesReport(const ZVTask& task, const ReportFormat& format) {
    TStrings lines = {"TASK PROPERTIES",
                      GeneratedOn(format),
                      "",
                      "Task Name: " + task.Name,
                      "",
                      "STATUS:",
                      task.Enabled ? "  Active" : "  Inactive",
                      "",
                      "TRIGGERS:"};
    // The schedule section shows the next launch from StartTime, then the frequency text and the
    // two late-handling lines.
    if (task.TriggerFlags & tfSchedule) {
        lines.push_back("  SCHEDULED:");
        lines.push_back("  Next Launch Date/Time: " + DateTimeText(format, task.StartTime));
        lines.push_back("  Frequency            : " + task.GetScheduleText());
        // Masks the three when-late bits; a line is printed only when exactly one of them is set,
        // so no bit or several bits print nothing.
        switch (task.LateFlags & (lfRunImmediately | lfDontRun | lfPrompt)) {
        case lfRunImmediately:
            lines.push_back("  If Task Is Late      : Immediately run the task");
            break;
        case lfDontRun:
            lines.push_back("  If Task Is Late      : Do not run the task");
            break;
        case lfPrompt:
            lines.push_back("  If Task Is Late      : Prompt for action");
            break;
        default:
            break;
        }
        // Works like the when-late switch above: exactly one rescheduling bit must be set for its
        // line to appear.
        switch (task.LateFlags & (lfRescheduleFromSetTime | lfRescheduleFromLaunch | lfDisableInstead)) {
        case lfRescheduleFromSetTime:
            lines.push_back("  Reschedule Task      : Relative to original date & time");
            break;
        case lfRescheduleFromLaunch:
            lines.push_back("  Reschedule Task      : Relative to date and time of launch");
            break;
        case lfDisableInstead:
            lines.push_back("  Reschedule Task      : Disable the task");
            break;
        default:
            break;
        }
    }
    if (task.TriggerFlags & tfHotKey) {
        lines.emplace_back();
        lines.push_back("  HOTKEY:");
        lines.push_back(task.HotKey.empty() ? "  N/A" : "  " + HotKeyDisplayText(task.HotKey, format.KeyScan));
    }
    if (task.TriggerFlags & tfWindow) {
        lines.emplace_back();
        lines.push_back("  \"WINDOW WATCHER\":");
        lines.push_back("  " + task.WindowTitle);
    }
    if (task.TriggerFlags & tfSystemEvents) {
        lines.emplace_back();
        lines.push_back("  WINDOWS EVENTS:");
        // Each set event bit prints its line in this table's order, then the window title follows.
        static constexpr std::pair<int32_t, const char*> events[] = {
            {efTimeChange, "  Time Change"},       {efLowMemory, "  Low Memory"},
            {efDeviceChange, "  Device Change"},   {efDisplayChange, "  Display Change"},
            {efPaletteChange, "  Palette Change"}, {efSpoolerChange, "  Print Job Add/Remove"},
            {efLogOff, "  End Session"},
        };
        for (const auto& [bit, text] : events)
            if (task.EventFlags & bit)
                lines.push_back(text);
        lines.push_back("  " + task.WindowTitle);
    }
    lines.emplace_back();
    lines.push_back("STEPS:");
    lines.push_back("  Total lines: " + IntToStr(task.StepCount));
    lines.emplace_back();
    const size_t steps = LinesToPrint(task.StepCount, task.Steps);
    for (size_t j = 0; j < steps; ++j)
        lines.push_back("  " + IntToStr(static_cast<long long>(j)) + "  " + task.Steps[j]);
    lines.emplace_back();
    lines.push_back("DETAILS:");
    lines.emplace_back();
    const size_t details = LinesToPrint(task.DetailsLineCount, task.Details);
    // "None" appears only for a count below 1; a positive count with no detail lines held prints
    // neither "None" nor any line.
    if (task.DetailsLineCount < 1)
        lines.push_back("  None");
    for (size_t k = 0; k < details; ++k)
        lines.push_back("  " + task.Details[k]);
    return lines;
}

// Passes without asking when the task has no password or allows read access. Otherwise a callback
// must exist and return true for the "read" request with the task's password; a missing callback
// refuses.
bool MayReadTask(const ZVTask& task, const TaskPasswordPrompt& askPassword) {
    if (!task.PasswordEnabled || task.AllowReadAccess)
        return true;
    return askPassword && askPassword("read", task.Password);
}

ReportOutcome PrintTaskListReport(const std::vector<TaskListRow>& rows, IReportPrinter& printer, UserPrompt* prompt,
                                  const ReportFormat& format) {
    return Send(printer, TaskListReportTitle, BuildTaskListReport(rows, format), prompt);
}

ReportOutcome PrintTaskStepsReport(const ZVTask& task, const TaskPasswordPrompt& askPassword, IReportPrinter& printer,
                                   UserPrompt* prompt, const ReportFormat& format) {
    if (!MayReadTask(task, askPassword))
        return ReportOutcome::NotAllowed;
    return Send(printer, TaskStepsReportTitle, BuildTaskStepsReport(task, format), prompt);
}

ReportOutcome PrintTaskPropertiesReport(const ZVTask& task, const TaskPasswordPrompt& askPassword,
                                        IReportPrinter& printer, UserPrompt* prompt, const ReportFormat& format) {
    if (!MayReadTask(task, askPassword))
        return ReportOutcome::NotAllowed;
    // The task here is never null, so the NoTask branch of PrintTaskProperties is not reached from
    // this path.
    return PrintTaskProperties(&task, printer, prompt, format);
}

ReportOutcome PrintTaskProperties(const ZVTask* task, IReportPrinter& printer, UserPrompt* prompt,
                                  const ReportFormat& format) {
    // A null task shows an information message and prints nothing.
    if (!task) {
        ShowIf(prompt, CouldNotPrintTask, CouldNotPrintTaskTitle, PromptIcon::Information);
        return ReportOutcome::NoTask;
    }
    return Send(printer, TaskPropertiesTitlePrefix + task->Name, BuildTaskPropertiesReport(*task, format), prompt);
}

ReportOutcome PrintTaskFile(const std::string& fileName, IReportPrinter& printer, UserPrompt* prompt,
                            const ReportFormat& format) {
    // The loader receives the prompt, so a failed load returns NoTask without a message of its
    // own. The unique_ptr keeps the loaded task alive until printing ends.
    ZVTaskList reader;
    std::unique_ptr<ZVTask> task = reader.LoadTaskFromFile(fileName, prompt);
    if (!task)
        return ReportOutcome::NoTask;
    return PrintTaskProperties(task.get(), printer, prompt, format);
}

} // namespace zv

#pragma once
// The configuration manager's printed reports: the task list, the steps of one task and the
// properties of one task. Each report is a list of plain-text lines under a document title,
// handed to a printer behind IReportPrinter.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/status.h"
#include "base/textconv.h"
#include "taskmodel/task.h"
#include "taskmodel/userprompt.h"

namespace zv {

// Prints lines of text as one document. The Windows printer answers "There is no default
// printer." when there is none.
class IReportPrinter {
public:
    virtual ~IReportPrinter() = default;
    [[nodiscard]] virtual Status Print(const std::string& title, const TStrings& lines) = 0;
};

// How the reports show dates and hot keys: the system's forms, or fixed ones in tests.
struct ReportFormat {
    // A date-time in the user's short date and long time; the time is left out at midnight.
    std::function<std::string(TDateTime)> DateTimeText;
    // The virtual key of a character with the shift state it needs in the high byte, as the
    // system's keyboard scan answers it (-1 when no key types it).
    std::function<int(char)> KeyScan;
    std::function<TDateTime()> Clock;
};

// Portable forms: "mm/dd/yyyy hh:nn:ss", letters and digits as their own keys, the local clock.
ReportFormat PortableReportFormat();

// One row of the task list view as it stands: the caption (the task name) and the texts of
// the columns Hotkey, Next Time, Next Date, Frequency and Status.
struct TaskListRow {
    std::string Caption;
    std::array<std::string, 5> SubItems;
};

// Asks for a protected task's password for the access named ("read"); true when it was
// given right. The main window passes its task controller's password prompt.
using TaskPasswordPrompt = std::function<bool(const std::string& access, const std::string& password)>;

inline constexpr const char* TaskListReportTitle = "Zentrova Task List";
inline constexpr const char* TaskStepsReportTitle = "Task Steps";
inline constexpr const char* TaskPropertiesTitlePrefix = "Property set for task: ";
inline constexpr const char* CouldNotPrintTask =
    "There was a problem reading the task, and the task could not be printed.";
inline constexpr const char* CouldNotPrintTaskTitle = "Could not print task.";
inline constexpr const char* PrinterErrorTitle = "Zentrova Configuration Manager";

// Appends the pad until the text is at least width long; a longer text is not cut.
std::string PadReportText(std::string text, size_t width, const std::string& pad = " ");


TStrings BuildTaskListReport(const std::vector<TaskListRow>& rows, const ReportFormat& format);
TStrings BuildTaskStepsReport(const ZVTask& task, const ReportFormat& format);
TStrings BuildTaskPropertiesReport(const ZVTask& task, const ReportFormat& format);

// True when the task's single-task reports may be built: it is not protected, it allows
// reading, or its password was given right through the prompt.
bool MayReadTask(const ZVTask& task, const TaskPasswordPrompt& askPassword);

enum class ReportOutcome { Printed, NotAllowed, NoTask, PrinterFailed };

// The commands. Messages (no task, printer errors) go through the prompt when there is one.
ReportOutcome PrintTaskListReport(const std::vector<TaskListRow>& rows, IReportPrinter& printer, UserPrompt* prompt,
                                  const ReportFormat& format);
// The steps of the selected task; nothing is built or printed unless MayReadTask.
ReportOutcome PrintTaskStepsReport(const ZVTask& task, const TaskPasswordPrompt& askPassword, IReportPrinter& printer,
                                   UserPrompt* prompt, const ReportFormat& format);
// The properties of the selected task; nothing is built or printed unless MayReadTask.
ReportOutcome PrintTaskPropertiesReport(const ZVTask& task, const TaskPasswordPrompt& askPassword,
                                        IReportPrinter& printer, UserPrompt* prompt, const ReportFormat& format);
// The properties of the task given, without the gate; no task shows "could not print".
ReportOutcome PrintTaskProperties(const ZVTask* task, IReportPrinter& printer, UserPrompt* prompt,
                                  const ReportFormat& format);
// The properties of the task of a single-task file; a file that cannot be read prints
// nothing (the reader reports its own errors through the prompt).
ReportOutcome PrintTaskFile(const std::string& fileName, IReportPrinter& printer, UserPrompt* prompt,
                            const ReportFormat& format);

} // namespace zv

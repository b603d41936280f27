#pragma once
// What the configuration manager shows of a task and the names it makes from task names:
// the row texts and icon of the task list view, the hot-key text, the names of new, copied
// and imported tasks, and file names made from task names. No windows here.
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include <vector>

#include "settings/filename.h"
#include "settings/hotkeytext.h"

#include "base/datetime.h"
#include "taskmodel/task.h"
#include "taskmodel/tasklist.h"

namespace zv {

// Icon index of a task in the list's image lists.
int TaskIcon(const ZVTask& task);

inline constexpr const char* NotApplicable = "N/A";
inline constexpr const char* StatusRunning = "Running";

struct TaskRowFormat {
    std::function<std::string(TDateTime)> Time; // the user's locale format
    std::function<std::string(TDateTime)> Date;
    KeyScanFn KeyScan = PlainKeyScan;
};

// One row of the task list view: caption, the five column texts, image.
struct TaskRow {
    std::string Caption;
    std::array<std::string, 5> SubItems{NotApplicable, NotApplicable, NotApplicable, NotApplicable, NotApplicable};
    int Image = 0;
};
TaskRow BuildTaskRow(const ZVTask& task, const std::set<std::string>& runningNames, const TaskRowFormat& format);

// The export file proposed for a task.
std::string ExportFileNameFor(const std::string& taskName);

// "Untitled Task", else "Untitled Task (0)", "(1)", ... whichever is free.
std::string UntitledTaskName(const ZVTaskList& list);
// name + " (n)" for the first n from 1 that no task bears.
std::string CloneTaskName(const ZVTaskList& list, const std::string& name);
// name with "+" appended while a task bears it.
std::string UniqueImportName(const ZVTaskList& list, std::string name);
// Why a new task name is refused; empty when it is accepted. `oldName` is the task's name now.
std::string RenameRefusal(const ZVTaskList& list, const std::string& oldName, const std::string& newName);

// The switch of the command line: the arguments after the program, compared whole.
enum class StartSwitch { None, Preferences, EnterprisePreferences };
StartSwitch ParseStartSwitch(const std::vector<std::string>& arguments);
// Splits a command line as the C runtime does (quotes group blanks; the program is the first).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

} // namespace zv

/*
 * Turns a task into the texts and icon index of its task-list row, and makes free names and file
 * names from task names by looking them up in a task list. It also splits a command line and reads
 * its single start switch. The functions share no state; BuildTaskRow uses TaskIcon for the row
 * image, and the naming functions reach the list only through FindTask.
 */
#include "settings/taskrows.h"

#include <algorithm>
#include <cctype>

#include "base/textconv.h"
#include "forms/shortcut.h"

namespace zv {

// A disabled task always gets icon 0. Otherwise every trigger that is on counts, and so does every
// event that is on while tfSystemEvents is set. One counted item gives its own icon, two or more
// give 1, and none gives 16. Example: tfSchedule alone gives 12, and tfSchedule with tfHotKey
// gives 1.
int TaskIcon(const ZVTask& task) {
    if (!task.Enabled)
        return 0;
    struct Kind {
        bool event;
        int32_t bit;
        int icon;
    };
    static const Kind kinds[] = {
        {false, tfSchedule, 12},    {false, tfWindow, 15},       {false, tfHotKey, 5},
        {false, tfIdle, 7},         {false, tfServiceStart, 10}, {false, tfAutoKeys, 2},
        {true, efTimeChange, 14},   {true, efLowMemory, 6},      {true, efDeviceChange, 3},
        {true, efDisplayChange, 4}, {true, efPaletteChange, 11}, {true, efSpoolerChange, 13},
        {true, efLogOff, 8},        {true, efScreenSaver, 9},
    };
    // Event bits count only when the system-events trigger is set, so EventFlags is ignored
    // without it. tfSystemEvents with no event bit counts nothing.
    const bool events = (task.TriggerFlags & tfSystemEvents) != 0;
    int counted = 0;
    int icon = 16;
    for (const Kind& k : kinds) {
        const bool on = k.event ? events && (task.EventFlags & k.bit) != 0 : (task.TriggerFlags & k.bit) != 0;
        if (on) {
            ++counted;
            icon = k.icon;
        }
    }
    return counted > 1 ? 1 : icon;
}

TaskRow BuildTaskRow(const ZVTask& task, const std::set<std::string>& runningNames, const TaskRowFormat& format) {
    TaskRow row;
    row.Caption = task.Name;
    if (task.TriggerFlags & tfHotKey) {
        // An empty text stands in the column when the key has no name, as the key itself shows.
        row.SubItems[0] = HotKeyDisplayText(task.HotKey, format.KeyScan);
    }
    // Columns that are not set keep the N/A that TaskRow starts with. When Time or Date is empty,
    // that column falls back to FormatDateTimeShort of the start time.
    if (task.TriggerFlags & tfSchedule) {
        row.SubItems[1] = format.Time ? format.Time(task.StartTime) : FormatDateTimeShort(task.StartTime);
        row.SubItems[2] = format.Date ? format.Date(task.StartTime) : FormatDateTimeShort(task.StartTime);
        row.SubItems[3] = task.GetScheduleText();
    }
    // The status is chosen in this order: running (the name is in runningNames), then holding,
    // then enabled.
    if (runningNames.count(task.Name))
        row.SubItems[4] = StatusRunning;
    else if (task.Holding)
        row.SubItems[4] = "Holding";
    else if (task.Enabled)
        row.SubItems[4] = "Active";
    else
        row.SubItems[4] = "Inactive";
    row.Image = TaskIcon(task);
    return row;
}

std::string ExportFileNameFor(const std::string& taskName) {
    return CleanFileName(taskName) + ".zvt";
}

// The bare name is returned when it is free. The numbered form starts at 0, unlike CloneTaskName,
// which starts at 1.
std::string UntitledTaskName(const ZVTaskList& list) {
    const std::string base = "Untitled Task";
    if (!list.FindTask(base))
        return base;
    for (long long n = 0;; ++n) {
        std::string name = base + " (" + IntToStr(n) + ")";
        if (!list.FindTask(name))
            return name;
    }
}

// The bare name is never returned, even when it is free. Copying "Backup" gives "Backup (1)", or
// "Backup (2)" when that is taken.
std::string CloneTaskName(const ZVTaskList& list, const std::string& name) {
    for (long long n = 1;; ++n) {
        std::string candidate = name + " (" + IntToStr(n) + ")";
        if (!list.FindTask(candidate))
            return candidate;
    }
}

// Example: with "Job" and "Job+" both taken, "Job" becomes "Job++".
std::string UniqueImportName(const ZVTaskList& list, std::string name) {
    while (list.FindTask(name))
        name += "+";
    return name;
}

// Keeping the task's own name is accepted even though the list finds it. The quote check runs
// first, so a quoted name that also exists gets the quote message.
std::string RenameRefusal(const ZVTaskList& list, const std::string& oldName, const std::string& newName) {
    if (newName.find('"') != std::string::npos)
        return "A task name cannot contain a double-quote character.  Please choose another name.";
    if (newName != oldName && list.FindTask(newName))
        return "Task name already exists.  Please choose a unique test name.";
    return {};
}

// Runs of spaces and tabs separate arguments. A double quote toggles quoting and is dropped, so
// a"b c"d gives the single argument ab cd. A lone "" between blanks gives an empty argument.
// Backslashes are kept as they are.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = commandLine.size();
    while (i < n) {
        while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        for (; i < n; ++i) {
            const char c = commandLine[i];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            arg += c;
        }
        out.push_back(std::move(arg));
    }
    return out;
}

// Only a list of exactly the program and one argument counts. "-p" and "-pe" must match whole and
// case for case, so "-P", or any extra argument, gives None.
StartSwitch ParseStartSwitch(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2)
        return StartSwitch::None;
    if (arguments[1] == "-p")
        return StartSwitch::Preferences;
    if (arguments[1] == "-pe")
        return StartSwitch::EnterprisePreferences;
    return StartSwitch::None;
}

} // namespace zv

/*
 * Pins the pure helpers behind the task list rows against fixed tables: the icon chosen from
 * trigger and event bits, hot key display texts, column and status texts, file names cleaned from
 * task names, fresh task names, rename refusals and the start switch parsed from a command line.
 * The tests build plain values or a small ZVTaskList and use no file or window.
 */
#include <gtest/gtest.h>

#include "settings/taskrows.h"

using namespace zv;

namespace {
ZVTask& Add(ZVTaskList& list, const std::string& name) {
    ZVTask* t = list.AddTask();
    t->Name = name;
    return *t;
}
} // namespace

// A disabled task gets 0 even with two triggers set. One counted kind picks its own icon, two or
// more give 1 and none gives 16. Event bits count only under tfSystemEvents, and that flag with no
// event bit counts as nothing.
TEST(TaskRows, IconFollowsTheCountedTriggerKinds) {
    struct Case {
        bool enabled;
        int32_t triggers, events;
        int icon;
    } cases[] = {
        {false, tfSchedule | tfHotKey, 0, 0},
        {true, tfSchedule | tfHotKey, 0, 1},
        {true, 0, 0, 16},
        {true, tfSystemEvents, 0, 16},
        {true, tfSchedule, 0, 12},
        {true, tfWindow, 0, 15},
        {true, tfHotKey, 0, 5},
        {true, tfIdle, 0, 7},
        {true, tfServiceStart, 0, 10},
        {true, tfAutoKeys, 0, 2},
        {true, tfSystemEvents, efTimeChange, 14},
        {true, tfSystemEvents, efLowMemory, 6},
        {true, tfSystemEvents, efDeviceChange, 3},
        {true, tfSystemEvents, efDisplayChange, 4},
        {true, tfSystemEvents, efPaletteChange, 11},
        {true, tfSystemEvents, efSpoolerChange, 13},
        {true, tfSystemEvents, efLogOff, 8},
        {true, tfSystemEvents, efScreenSaver, 9},
        {true, 0, efLogOff, 16}, // event bits count only with the system-events trigger
        {true, tfSystemEvents, efLogOff | efScreenSaver, 1},
        {true, tfSchedule | tfPartialTitle, 0, 12}, // the partial-title bit is no trigger
    };
    for (const Case& c : cases) {
        ZVTask t;
        t.Enabled = c.enabled;
        t.TriggerFlags = c.triggers;
        t.EventFlags = c.events;
        EXPECT_EQ(TaskIcon(t), c.icon) << c.triggers << "/" << c.events;
    }
}

// In these cases % is Ctrl, ^ is Alt and & is Shift, and the text puts Shift and Ctrl before Alt
// whatever the stored order. An upper-case letter, or signs without a key, give no text.
// Characters after a known key name are dropped, so "%f10x" reads Ctrl+F10.
TEST(TaskRows, HotKeyTexts) {
    struct Case {
        const char* hotKey;
        const char* text;
    } cases[] = {
        {"%^f5", "Ctrl+Alt+F5"},
        {"&hom", "Shift+Home"},
        {"%a", "Ctrl+A"},
        {"f12", "F12"},
        {"^&pgd", "Shift+Alt+PgDn"},
        {"", ""},
        {"%A", ""}, // needs Shift of its own: no text
        {"%f10x", "Ctrl+F10"},
        {"%", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyDisplayText(c.hotKey, PlainKeyScan), c.text) << c.hotKey;
    EXPECT_EQ(KeyNameToVirtualKey("ins", PlainKeyScan), 45);
    EXPECT_EQ(KeyNameToVirtualKey("pgu", PlainKeyScan), 33);
    EXPECT_EQ(KeyNameToVirtualKey("f1", PlainKeyScan), 112);
}

// Sub-items run hot key, time, date, schedule text and status. A trigger's columns read N/A until
// its flag is set, even with HotKey filled in. The format callbacks fix the time and date strings
// so the expected texts do not depend on the locale.
TEST(TaskRows, ColumnsAndStatus) {
    TaskRowFormat format;
    format.Time = [](TDateTime) { return std::string("14:30"); };
    format.Date = [](TDateTime) { return std::string("3/5/2024"); };
    ZVTask t;
    t.Name = "Job";
    t.HotKey = "%^f5";
    t.Enabled = true;

    TaskRow row = BuildTaskRow(t, {}, format);
    EXPECT_EQ(row.Caption, "Job");
    EXPECT_EQ(row.SubItems[0], "N/A"); // hot-key trigger off
    EXPECT_EQ(row.SubItems[1], "N/A");
    EXPECT_EQ(row.SubItems[3], "N/A");
    EXPECT_EQ(row.SubItems[4], "Active");

    t.TriggerFlags = tfHotKey | tfSchedule;
    row = BuildTaskRow(t, {}, format);
    EXPECT_EQ(row.SubItems[0], "Ctrl+Alt+F5");
    EXPECT_EQ(row.SubItems[1], "14:30");
    EXPECT_EQ(row.SubItems[2], "3/5/2024");
    EXPECT_EQ(row.SubItems[3], t.GetScheduleText());

    // A name in the running set wins even over a disabled task. Otherwise an enabled task reads
    // Holding when held and Active when not, and a disabled one reads Inactive.
    struct Case {
        bool enabled, holding, running;
        const char* status;
    } cases[] = {{false, false, false, "Inactive"},
                 {true, false, false, "Active"},
                 {true, true, false, "Holding"},
                 {false, true, true, "Running"},
                 {false, false, true, "Running"}};
    for (const Case& c : cases) {
        t.Enabled = c.enabled;
        t.Holding = c.holding;
        // The running set holds task names, so a row is matched to a run by its task's name.
        std::set<std::string> running;
        if (c.running)
            running.insert("Job");
        EXPECT_EQ(BuildTaskRow(t, running, format).SubItems[4], c.status);
    }
}

// Separators become '-', and quotes and angle brackets become an apostrophe. Other forbidden
// characters and control characters become '_', as does each trailing dot or space. An empty name
// becomes "_", and device names such as "com1.txt" gain a leading '_' while "Console" is left
// alone.
TEST(TaskRows, FileNamesMadeFromTaskNamesStayInTheirFolder) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"a/b\\c\"d>e", "a-b-c'd'e"},
        {"..\\..\\Windows\\evil", "..-..-Windows-evil"},
        {"C:\\x", "C_-x"},
        {"what?*|<", "what___'"},
        {"tab\there\x01", "tab_here_"},
        {"trailing. . ", "trailing____"},
        {"...", "___"},
        {"", "_"},
        {"CON", "_CON"},
        {"com1.txt", "_com1.txt"},
        {"Console", "Console"},
        {"Backup (1)", "Backup (1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExportFileNameFor("a/b\\c\"d>e"), "a-b-c'd'e.zvt");
}

// Untitled names count from (0). Clones count from (1) and append the suffix to the whole source
// name, so "Backup (1)" clones to "Backup (1) (1)". Imports append '+' until the name is free.
TEST(TaskRows, NewNamesAvoidTakenOnes) {
    ZVTaskList list;
    EXPECT_EQ(UntitledTaskName(list), "Untitled Task");
    Add(list, "Untitled Task");
    EXPECT_EQ(UntitledTaskName(list), "Untitled Task (0)");
    Add(list, "Untitled Task (0)");
    EXPECT_EQ(UntitledTaskName(list), "Untitled Task (1)");

    Add(list, "Backup");
    Add(list, "Backup (1)");
    EXPECT_EQ(CloneTaskName(list, "Backup"), "Backup (2)");
    EXPECT_EQ(CloneTaskName(list, "Backup (1)"), "Backup (1) (1)");

    Add(list, "Backup+");
    EXPECT_EQ(UniqueImportName(list, "Backup"), "Backup++");
    EXPECT_EQ(UniqueImportName(list, "Fresh"), "Fresh");
}

// An empty result accepts the rename, and keeping a task's own name is allowed.
TEST(TaskRows, RenameRefusesTakenNamesAndQuotes) {
    ZVTaskList list;
    Add(list, "First");
    Add(list, "Second");
    EXPECT_FALSE(RenameRefusal(list, "Second", "First").empty());
    EXPECT_TRUE(RenameRefusal(list, "Second", "Second").empty());
    EXPECT_TRUE(RenameRefusal(list, "Second", "Third").empty());
    EXPECT_FALSE(RenameRefusal(list, "Second", "Say \"hi\"").empty());
}

// Only a whole, case-sensitive argument standing alone after the program path counts. A "-p"
// inside the quoted path does not.
TEST(TaskRows, StartSwitchesAreWholeArguments) {
    struct Case {
        const char* commandLine;
        StartSwitch expected;
    } cases[] = {
        {"Settings.exe -p", StartSwitch::Preferences},
        {"\"C:\\Program Files\\Zentrova\\Settings.exe\" -p", StartSwitch::Preferences},
        {"\"C:\\Program Files\\Zentrova\\Settings.exe\" -pe", StartSwitch::EnterprisePreferences},
        {"Settings.exe -P", StartSwitch::None},
        {"Settings.exe -px", StartSwitch::None},
        {"Settings.exe -p extra", StartSwitch::None},
        {"\"C:\\My -p\\Settings.exe\"", StartSwitch::None},
        {"Settings.exe", StartSwitch::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseStartSwitch(SplitCommandLine(c.commandLine)), c.expected) << c.commandLine;
}

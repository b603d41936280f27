/*
 * Checks TZVWinTrigger, which turns hot keys, typed text, idle time, system broadcasts and
 * screen-saver starts into task runs, against FakeDesktop. The fake keeps registrations,
 * idle-timer settings, backspaces, runs and log lines in memory. ToggleActive(true) rebuilds the
 * armed tables from the list given to SetTaskList. The tests then call the trigger's entry points
 * and read the fake's records. ParseHotKey, GetVKCode and BuildTypedTextTable are also checked on
 * their own, the last against a one-by-one sorted insertion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "service/eventtrigger.h"

using namespace zv;

namespace {

struct FakeDesktop : EventTriggerPlatform {
    std::map<int, std::pair<unsigned, int>> HotKeys;
    std::vector<int> Unregistered;
    std::vector<std::string> Runs, Logs;
    std::vector<std::pair<unsigned, bool>> IdleTimer;
    int Backspaces = 0;
    bool FailRegistration = false;

    // Fails every key while FailRegistration is set and any code outside 1..255, so a code that
    // carries the Shift bit (0x100 and above) is refused.
    bool RegisterHotKey(int id, unsigned modifiers, int vk) override {
        if (FailRegistration || vk <= 0 || vk > 255)
            return false;
        HotKeys[id] = {modifiers, vk};
        return true;
    }
    void UnregisterHotKey(int id) override {
        Unregistered.push_back(id);
        HotKeys.erase(id);
    }
    // Lower-case letters give their upper-case code, upper-case letters add 0x100 for Shift, and
    // any other character gives its own code.
    short VkKeyScan(char c) override {
        if (c >= 'a' && c <= 'z')
            return static_cast<short>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z')
            return static_cast<short>(0x100 | c); // needs Shift
        return static_cast<short>(c);
    }
    void SetIdleTimer(unsigned intervalMs, bool enabled) override { IdleTimer.push_back({intervalMs, enabled}); }
    void PressBackspace(int times) override { Backspaces += times; }
    void RunTask(ZVTask& task) override {
        Runs.push_back(task.Name);
        RunTasks.push_back(&task);
    }
    // Runs by address, to tell apart tasks that share a name.
    std::vector<const ZVTask*> RunTasks;
    void Log(const std::string& text, int) override { Logs.push_back(text); }
};

struct EventTriggerTest : ::testing::Test {
    ZVTaskList list;
    FakeDesktop desktop;
    TZVWinTrigger trigger{desktop};

    // Tasks added after this count only from the next ToggleActive(true), which rebuilds the
    // tables.
    void SetUp() override { trigger.SetTaskList(&list); }

    ZVTask& Add(const std::string& name, int32_t triggers, bool enabled = true) {
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->TriggerFlags = triggers;
        t->Enabled = enabled;
        return *t;
    }
    // Feeds the text one character at a time, as keystrokes would arrive.
    void Type(const std::string& text) {
        for (char c : text)
            trigger.TypedChar(static_cast<unsigned char>(c));
    }
};

} // namespace

// ^ gives hkAlt, % gives hkControl and & gives hkShift; what follows is a key name, where a known
// short name maps to a fixed code and anything else goes through the scan function. E.g. "^%f5"
// gives both modifiers and 116.
TEST(HotKeyText, ModifiersAndKeyNamesMapToTheSystemCodes) {
    // A scan that knows only x (0x58) and X (0x158, Shift bit set); every other character gives 0.
    auto scan = [](char c) -> short { return c == 'x' ? 0x58 : (c == 'X' ? 0x158 : 0); };
    struct Case {
        const char* Text;
        unsigned Modifiers;
        int Code;
    } cases[] = {
        {"^%f5", hkAlt | hkControl, 116},
        {"%^f5", hkAlt | hkControl, 116},
        {"&x", hkShift, 0x58},
        {"pgd", 0, 34},
        {"pgu", 0, 33},
        {"%ins", hkControl, 45},
        {"^hom", hkAlt, 36},
        {"&end", hkShift, 35},
        {"f12", 0, 123},
        {"%f1", hkControl, 112},
        {"X", 0, 0x158}, // a character that needs Shift keeps the shift state: not registrable
        {"%", hkControl, 0},
        {"F5", 0, 0}, // names compare in lower case only; "F" is scanned as a character
    };
    for (const auto& c : cases) {
        HotKeySpec spec = ParseHotKey(c.Text);
        EXPECT_EQ(spec.Modifiers, c.Modifiers) << c.Text;
        EXPECT_EQ(GetVKCode(spec.KeyName, scan), c.Code) << c.Text;
    }
    // The key name ends after a known name, so "%f10xyz" keeps f10.
    EXPECT_EQ(ParseHotKey("%f10xyz").KeyName, "f10");
}

// Each hot key is registered under its task's index in the list: ids 0 and 2, with the disabled
// second task left out, and HotKey(id) runs the task registered under that id.
TEST_F(EventTriggerTest, HotKeysRegisterWithTheTaskIndexAndFireByName) {
    Add("first", tfHotKey).HotKey = "^%f5";
    Add("second", tfHotKey, false).HotKey = "%f6";
    Add("third", tfHotKey).HotKey = "&pgd";
    trigger.ToggleActive(true);
    ASSERT_EQ(desktop.HotKeys.size(), 2u);
    EXPECT_EQ(desktop.HotKeys[0], (std::pair<unsigned, int>{hkAlt | hkControl, 116}));
    EXPECT_EQ(desktop.HotKeys[2], (std::pair<unsigned, int>{hkShift, 34}));

    trigger.HotKey(2);
    // The service's own hot-key id, and id 1 with nothing registered, run nothing.
    trigger.HotKey(ServiceHotKeyId);
    trigger.HotKey(1);
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"third"}));

    // The list changes under the trigger: the hot key still runs its own task.
    list.DeleteTaskAt(0);
    trigger.HotKey(2);
    EXPECT_EQ(desktop.Runs.back(), "third");
    // Id 0's task was deleted, so HotKey(0) runs nothing rather than whichever task now stands
    // first.
    trigger.HotKey(0);
    EXPECT_EQ(desktop.Runs.size(), 2u); // "first" is gone: nothing runs

    // Turning off unregisters exactly the ids it registered, in order.
    trigger.ToggleActive(false);
    EXPECT_TRUE(desktop.HotKeys.empty());
    EXPECT_EQ(desktop.Unregistered, (std::vector<int>{0, 2}));
}

TEST_F(EventTriggerTest, HotKeyThatCannotBeRegisteredIsLoggedAndTheOthersStay) {
    // Q needs Shift, so its code is over 255 and registration fails; the failure is logged with
    // the task name, and the next task still registers under id 1.
    Add("shifted", tfHotKey).HotKey = "Q";
    Add("fine", tfHotKey).HotKey = "f2";
    trigger.ToggleActive(true);
    EXPECT_EQ(desktop.HotKeys.count(1), 1u);
    EXPECT_EQ(desktop.Logs, (std::vector<std::string>{"Could not set hotkey for task: shifted"}));
}

// The list is re-armed after every run: a hot key that cannot be set (a copied task keeps its
// original's) is said once while it stays so, and again once it failed anew after being set.
TEST_F(EventTriggerTest, AHotKeyThatCannotBeSetIsSaidOnceWhileItStaysSo) {
    Add("copy", tfHotKey).HotKey = "%^z";
    // Three re-arms while registration fails give one log line; after one successful arm the next
    // failure logs again, and the one after it does not.
    desktop.FailRegistration = true;
    for (int rearmed = 0; rearmed < 3; ++rearmed)
        trigger.ToggleActive(true);
    EXPECT_EQ(desktop.Logs, (std::vector<std::string>{"Could not set hotkey for task: copy"}));
    desktop.FailRegistration = false;
    trigger.ToggleActive(true);
    desktop.FailRegistration = true;
    trigger.ToggleActive(true);
    trigger.ToggleActive(true);
    EXPECT_EQ(desktop.Logs.size(), 2u);
}

TEST_F(EventTriggerTest, ReactivationUnregistersEveryIdItRegisteredBefore) {
    Add("a", tfHotKey).HotKey = "f1";
    Add("b", tfHotKey).HotKey = "f2";
    Add("c", tfHotKey).HotKey = "f3";
    trigger.ToggleActive(true);
    // After two deletions only c remains, at index 0; re-arming still releases ids 1 and 2 from
    // before and registers c under 0.
    list.DeleteTaskAt(0);
    list.DeleteTaskAt(0);
    trigger.ToggleActive(true); // the list shrank: ids 1 and 2 must still be released
    EXPECT_EQ(desktop.HotKeys.size(), 1u);
    EXPECT_EQ(desktop.HotKeys.count(0), 1u);
    EXPECT_EQ(trigger.HotKeyTasks().at(0).Name, "c");
}

// A task fires when the typed buffer ends with its text; a match empties the buffer, and the same
// letters in upper case do not match.
TEST_F(EventTriggerTest, TypedTextFiresWhenItsLastLetterArrives) {
    Add("greet", tfAutoKeys).AutoKeys = "abc";
    trigger.ToggleActive(true);
    Type("xxab");
    EXPECT_TRUE(desktop.Runs.empty());
    Type("c");
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"greet"}));
    EXPECT_EQ(trigger.TypedBuffer(), "");
    Type("ABC"); // case-sensitive
    EXPECT_EQ(desktop.Runs.size(), 1u);
}

// The buffer keeps the last 20 characters, so of 25 typed, a to e drop; character 8 removes the
// last one and does nothing on an empty buffer, and re-arming empties it.
TEST_F(EventTriggerTest, TypedBufferKeepsTheLastTwentyAndBackspaceRemoves) {
    trigger.ToggleActive(true);
    Type("abcdefghijklmnopqrstuvwxy"); // 25 characters
    EXPECT_EQ(trigger.TypedBuffer(), "fghijklmnopqrstuvwxy");
    trigger.TypedChar(8);
    EXPECT_EQ(trigger.TypedBuffer(), "fghijklmnopqrstuvwx");
    trigger.ToggleActive(true);
    EXPECT_EQ(trigger.TypedBuffer(), "");
    trigger.TypedChar(8); // on an empty buffer
    EXPECT_EQ(trigger.TypedBuffer(), "");
}

// The table keeps one entry per text without regard to case, held by the first enabled task;
// matching is case-sensitive, so typing SIG runs nothing and task two never runs, and the disabled
// zz task is not in the table.
TEST_F(EventTriggerTest, SameTypedTextTwiceFiresOnlyTheFirstTask) {
    Add("one", tfAutoKeys).AutoKeys = "sig";
    Add("two", tfAutoKeys).AutoKeys = "SIG"; // same text without regard to case
    Add("off", tfAutoKeys, false).AutoKeys = "zz";
    trigger.ToggleActive(true);
    Type("sig");
    Type("SIG");
    Type("zz");
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"one"}));
}

// Typing xyz matches both xyz and yz and both run, but backspace is pressed only for the first
// erasing match, once per character of its text: 3 for xyz.
TEST_F(EventTriggerTest, ErasingPressesBackspaceOnceForTheFirstErasingMatch) {
    ZVTask& a = Add("a", tfAutoKeys);
    a.AutoKeys = "xyz";
    a.EraseAutoKeys = true;
    ZVTask& b = Add("b", tfAutoKeys);
    b.AutoKeys = "yz";
    b.EraseAutoKeys = true;
    trigger.ToggleActive(true);
    Type("xyz");
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(desktop.Backspaces, 3);
}

// Entries keep a reference made when armed; once its task is deleted the reference no longer
// resolves, so that match is logged, and the later entry o, which also matches the typed go, still
// runs.
TEST_F(EventTriggerTest, TypedTextOfARemovedTaskIsLoggedNotRun) {
    Add("gone", tfAutoKeys).AutoKeys = "go";
    Add("stay", tfAutoKeys).AutoKeys = "o";
    trigger.ToggleActive(true);
    list.DeleteTaskAt(0);
    Type("go");
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"stay"}));
    EXPECT_EQ(desktop.Logs, (std::vector<std::string>{"SKTrigger error: Cannot fire task because the reference is invalid."}));
}

// Only tasks with the smallest IdleMinutes are kept, here 5, so the interval is 5 × 60 × 1000 =
// 300000 ms; user activity sets the timer again with that interval.
TEST_F(EventTriggerTest, IdleKeepsOnlyTheShortestPeriodAndRestartsOnActivity) {
    Add("ten", tfIdle).IdleMinutes = 10;
    Add("five", tfIdle).IdleMinutes = 5;
    Add("five2", tfIdle).IdleMinutes = 5;
    Add("long", tfIdle).IdleMinutes = 1000;
    trigger.ToggleActive(true);
    EXPECT_EQ(trigger.IdleTasks(), (std::vector<TaskRef>{{"five", 0}, {"five2", 0}}));
    EXPECT_EQ(trigger.IdleInterval(), 300000u);
    EXPECT_TRUE(trigger.IdleTimerEnabled());
    size_t calls = desktop.IdleTimer.size();
    trigger.UserActivity();
    ASSERT_EQ(desktop.IdleTimer.size(), calls + 1);
    EXPECT_EQ(desktop.IdleTimer.back(), (std::pair<unsigned, bool>{300000u, true}));
    trigger.IdleAchieved();
    trigger.IdleAchieved(); // the timer keeps running: each full period runs them again
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"five", "five2", "five", "five2"}));
    trigger.ToggleActive(false);
    EXPECT_FALSE(desktop.IdleTimer.back().second);
}

// Zero minutes leaves the timer disabled with interval 0, and a single task of 5000 minutes is not
// kept either, so the timer stays off.
TEST_F(EventTriggerTest, IdleWithZeroMinutesNeverFiresAndOnlyLongTasksArmNothing) {
    Add("zero", tfIdle).IdleMinutes = 0;
    trigger.ToggleActive(true);
    EXPECT_EQ(desktop.IdleTimer.back(), (std::pair<unsigned, bool>{0u, false}));

    ZVTaskList other;
    ZVTask* t = other.AddTask();
    t->Name = "huge";
    t->Enabled = true;
    t->TriggerFlags = tfIdle;
    t->IdleMinutes = 5000;
    FakeDesktop d2;
    TZVWinTrigger second(d2);
    second.SetTaskList(&other);
    second.ToggleActive(true);
    EXPECT_TRUE(second.IdleTasks().empty());
    EXPECT_FALSE(second.IdleTimerEnabled());
}

// Broadcasts and screen-saver starts run tasks even while the trigger is inactive, but only
// enabled tasks with tfSystemEvents and the matching flag; spool, with two flags, runs once per
// matching broadcast, and the memory change matches no task.
TEST_F(EventTriggerTest, SystemEventsAndScreenSaverRunTheirEnabledTasks) {
    Add("time", tfSystemEvents).EventFlags = efTimeChange;
    Add("time-off", tfSystemEvents, false).EventFlags = efTimeChange;
    Add("no-trigger-bit", tfHotKey).EventFlags = efTimeChange;
    Add("saver", tfSystemEvents).EventFlags = efScreenSaver;
    Add("saver-off", tfSystemEvents, false).EventFlags = efScreenSaver;
    Add("spool", tfSystemEvents).EventFlags = efSpoolerChange | efDisplayChange;
    // Inactive: system broadcasts still run.
    trigger.DoTimeChange();
    trigger.DoDispChange();
    trigger.DoSpoolChange();
    trigger.DoMemChange();
    trigger.ScreenSaverStarted();
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"time", "spool", "spool", "saver"}));
}

namespace {

// The table built one task at a time into a sorted list, each text once: what the sorted pass
// must give.
std::vector<TypedTextEntry> TypedTextsByInsertion(const ZVTaskList& list) {
    // Compares without regard to case by lower-casing each byte as unsigned char, so bytes above
    // 127 never reach tolower as negative values.
    auto less = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    };
    std::vector<TypedTextEntry> table;
    for (const ZVTask* t = list.First; t; t = t->Next) {
        if (!t->Enabled || !(t->TriggerFlags & tfAutoKeys))
            continue;
        // lower_bound finds the first entry not less than the text; the task is inserted only when
        // that entry differs without regard to case, so the first enabled task keeps each text.
        auto at = std::lower_bound(table.begin(), table.end(), t->AutoKeys,
                                   [&](const TypedTextEntry& e, const std::string& text) { return less(e.Text, text); });
        if (at == table.end() || less(t->AutoKeys, at->Text))
            table.insert(at, {t->AutoKeys, list.RefOf(*t)});
    }
    return table;
}

} // namespace

TEST(TypedTextTable, SortedPassGivesTheTableOfOneByOneInsertion) {
    struct Task {
        const char* Name;
        const char* Text;
        bool Enabled;
        int32_t Triggers;
    };
    // The lists cover an empty list, case variants of one text, a disabled first holder, prefixes
    // and an empty text, texts with punctuation and bytes above 127, and a task with a hot key
    // only.
    const std::vector<std::vector<Task>> lists = {
        {},
        {{"a", "sig", true, tfAutoKeys}, {"b", "SIG", true, tfAutoKeys}, {"c", "Sig", true, tfAutoKeys}},
        {{"off", "dup", false, tfAutoKeys}, {"on", "DUP", true, tfAutoKeys}, {"late", "dup", true, tfAutoKeys}},
        {{"p1", "abc", true, tfAutoKeys}, {"p2", "ab", true, tfAutoKeys}, {"p3", "abcd", true, tfAutoKeys},
         {"p4", "a", true, tfAutoKeys}, {"p5", "AB", true, tfAutoKeys}, {"p6", "", true, tfAutoKeys}},
        {{"hk", "zz", true, tfHotKey}, {"z", "zz", true, tfAutoKeys | tfHotKey}, {"y", "_x", true, tfAutoKeys},
         {"x", "[x", true, tfAutoKeys}, {"w", "Zz", true, tfAutoKeys}, {"v", "\xE9t\xE9", true, tfAutoKeys},
         {"u", "\xC9T\xC9", true, tfAutoKeys}, {"t", "1", true, tfAutoKeys}},
    };
    for (size_t n = 0; n < lists.size(); ++n) {
        ZVTaskList list;
        for (const Task& spec : lists[n]) {
            ZVTask* t = list.AddTask();
            t->Name = spec.Name;
            t->AutoKeys = spec.Text;
            t->Enabled = spec.Enabled;
            t->TriggerFlags = spec.Triggers;
        }
        EXPECT_EQ(BuildTypedTextTable(list), TypedTextsByInsertion(list)) << "list " << n;
    }
    // A large list with many duplicates in every case mix.
    ZVTaskList big;
    for (int i = 0; i < 3000; ++i) {
        ZVTask* t = big.AddTask();
        t->Name = "task " + std::to_string(i);
        // 7919 and 500 share no factor, so i × 7919 mod 500 takes every value once per 500 tasks;
        // with 3000 tasks each key appears six times, at least five of them enabled, so the table
        // has 500 entries.
        std::string text = "k" + std::to_string((i * 7919) % 500);
        if (i % 3 == 1)
            text[0] = 'K';
        t->AutoKeys = text;
        t->Enabled = i % 11 != 0;
        t->TriggerFlags = tfAutoKeys;
    }
    const auto table = BuildTypedTextTable(big);
    EXPECT_EQ(table, TypedTextsByInsertion(big));
    EXPECT_EQ(table.size(), 500u);
}

// A file another program wrote may give two tasks one name: every trigger runs the task it was
// built from, each once.
TEST_F(EventTriggerTest, TasksSharingANameEachFireForThemselves) {
    using Ran = std::vector<const ZVTask*>;
    ZVTask& keyA = Add("Twin", tfHotKey);
    keyA.HotKey = "f7";
    ZVTask& keyB = Add("Twin", tfHotKey);
    keyB.HotKey = "f8";
    ZVTask& typedA = Add("Twin", tfAutoKeys);
    typedA.AutoKeys = "abc";
    ZVTask& typedB = Add("Twin", tfAutoKeys);
    typedB.AutoKeys = "xyz";
    ZVTask& idleA = Add("Twin", tfIdle);
    ZVTask& idleB = Add("Twin", tfIdle);
    idleA.IdleMinutes = idleB.IdleMinutes = 5;
    ZVTask& saverA = Add("Twin", tfSystemEvents);
    ZVTask& saverB = Add("Twin", tfSystemEvents);
    saverA.EventFlags = saverB.EventFlags = efScreenSaver;
    // Each trigger runs the very task it was built from: hot key 1 runs keyB, xyz runs typedB,
    // idle runs both idle tasks and the screen saver both saver tasks, each once.
    trigger.ToggleActive(true);

    trigger.HotKey(1);
    EXPECT_EQ(desktop.RunTasks, (Ran{&keyB}));
    Type("xyz");
    EXPECT_EQ(desktop.RunTasks, (Ran{&keyB, &typedB}));
    desktop.RunTasks.clear();
    trigger.IdleAchieved();
    EXPECT_EQ(desktop.RunTasks, (Ran{&idleA, &idleB}));
    desktop.RunTasks.clear();
    trigger.ScreenSaverStarted();
    EXPECT_EQ(desktop.RunTasks, (Ran{&saverA, &saverB}));
}

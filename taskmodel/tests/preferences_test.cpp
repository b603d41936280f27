/*
 * Exercises ZVPreferences against MemoryPreferenceStore, an in-memory store whose Values map,
 * FailWrites switch, UpdatesPosted count and SubKeys map let a test read and damage what was
 * written. The tests construct with true where they expect the stored values to be read; with
 * false nothing is read until LoadFromRegistry is called. SaveToRegistry writes the fields back.
 * Each stored value is checked on its own: a wrong type or an out-of-range value falls back to
 * that field's default alone, and loading never writes. Change flags, the Running key and
 * FileLocked go through the same store.
 */
#include <gtest/gtest.h>

#include "taskmodel/preferences.h"
#include "taskmodel/programfolder.h"

using namespace zv;

namespace {

// Writes every saved default into a fresh store once, so that a test starts from a full set and
// changes or erases single values. The EXPECT fails the calling test if the save reports false.
std::shared_ptr<MemoryPreferenceStore> SavedDefaults() {
    auto store = std::make_shared<MemoryPreferenceStore>();
    ZVPreferences prefs(false, store);
    EXPECT_TRUE(prefs.SaveToRegistry());
    return store;
}

} // namespace

TEST(Preferences, MissingKeyGivesDefaultsAndWritesTheSavedValues) {
    auto store = std::make_shared<MemoryPreferenceStore>();
    ZVPreferences prefs(false, store);
    // A store without the key makes LoadFromRegistry report false, yet the key exists afterwards
    // with the defaults written into it, for example ScanTime 1 and SBTop 142.
    EXPECT_FALSE(prefs.LoadFromRegistry());
    EXPECT_TRUE(store->KeyExists);
    EXPECT_EQ(prefs.ScanTime, 1);
    EXPECT_EQ(prefs.TaskFile, GetProgramFolder() + "TASKS.ZVD");
    EXPECT_EQ(prefs.LogFile, GetProgramFolder() + "zentrova.log");
    EXPECT_EQ(prefs.SettingsWidth, 642);
    EXPECT_EQ(prefs.DisplayStyle, 1);
    EXPECT_TRUE(prefs.ShowTrayIcon);
    EXPECT_EQ(store->Values.at("ScanTime").Integer, 1);
    EXPECT_EQ(store->Values.at("SBTop").Integer, 142);
    EXPECT_TRUE(store->Values.at("TaskFile").IsString);
    // A save never writes these four, although ShowTrayIcon is true in memory.
    for (const char* never : {"FirstRun", "ShowTrayIcon", "SettingsOpen", "ZentrovaMessage"})
        EXPECT_EQ(store->Values.count(never), 0u) << never;
}

TEST(Preferences, RoundTripThroughTheStore) {
    auto store = SavedDefaults();
    ZVPreferences prefs(false, store);
    prefs.SoundToPlay = "ding.wav";
    prefs.ScanTime = 5;
    prefs.LogThreshold = 90;
    prefs.LogEvents = false;
    prefs.SettingsMaxed = true;
    prefs.Column6 = 33;
    prefs.SortedDirection = true;
    prefs.DefaultScriptPath = "D:\\scripts";
    ASSERT_TRUE(prefs.SaveToRegistry());
    ZVPreferences loaded(true, store);
    EXPECT_EQ(loaded.SoundToPlay, "ding.wav");
    EXPECT_EQ(loaded.ScanTime, 5);
    EXPECT_EQ(loaded.LogThreshold, 90);
    EXPECT_FALSE(loaded.LogEvents);
    EXPECT_TRUE(loaded.SettingsMaxed);
    EXPECT_EQ(loaded.Column6, 33);
    EXPECT_TRUE(loaded.SortedDirection);
    EXPECT_EQ(loaded.DefaultScriptPath, "D:\\scripts");
}

TEST(Preferences, BadValueFallsBackAloneAndIsNotOverwritten) {
    auto store = SavedDefaults();
    // The braces fill IsString, Integer and the text, in that order. These two values are well
    // typed and must load as stored beside the bad ones.
    store->Values["SoundToPlay"] = {true, 0, "ding.wav"};
    store->Values["WarnOnDelete"] = {false, 0, {}};
    store->Values["ScanTime"] = {true, 0, "5"};        // a string where a number belongs
    store->Values["LogEvents"] = {true, 0, "yes"};
    store->Values["TaskFile"] = {false, 7, {}};         // a number where a text belongs
    // Both fall back to 0: 9 is above what ToolbarStyle accepts and -5 is below what TaskSpeed
    // accepts.
    store->Values["ToolbarStyle"] = {false, 9, {}};     // out of range
    store->Values["TaskSpeed"] = {false, -5, {}};
    ZVPreferences prefs(true, store);
    EXPECT_EQ(prefs.ScanTime, 1);
    // The text "yes" is no flag, so LogEvents keeps its default true.
    EXPECT_TRUE(prefs.LogEvents);
    EXPECT_EQ(prefs.TaskFile, GetProgramFolder() + "TASKS.ZVD");
    EXPECT_EQ(prefs.ToolbarStyle, 0);
    EXPECT_EQ(prefs.TaskSpeed, 0);
    // The others load as stored.
    EXPECT_EQ(prefs.SoundToPlay, "ding.wav");
    // WarnOnDelete stored as the integer 0 loads as false.
    EXPECT_FALSE(prefs.WarnOnDelete);
    // Loading writes nothing back.
    EXPECT_TRUE(store->Values.at("ScanTime").IsString);
    EXPECT_EQ(store->Values.at("ToolbarStyle").Integer, 9);
}

// Only 1 to 86400 seconds, one day, load as stored. The values 0, negatives, 86401 and the largest
// int all fall back to the default 1.
TEST(Preferences, ScanTimeIsBoundedToADay) {
    struct Case {
        int stored;
        int loaded;
    } cases[] = {{1, 1}, {86400, 86400}, {86401, 1}, {2147483647, 1}, {0, 1}, {-1000, 1}};
    for (const Case& c : cases) {
        auto store = SavedDefaults();
        store->Values["ScanTime"] = {false, c.stored, {}};
        ZVPreferences prefs(true, store);
        EXPECT_EQ(prefs.ScanTime, c.loaded) << c.stored;
    }
}

TEST(Preferences, AbsentValuesKeepDefaultsExceptTheLogFile) {
    auto store = SavedDefaults();
    store->Values.erase("LogFile");
    store->Values.erase("ToolbarStyle");
    store->Values["SoundToPlay"] = {true, 0, "chime.wav"};
    ZVPreferences prefs(true, store);
    // An absent LogFile loads as ZENTROVA.LOG in capitals, while the default written for a missing
    // key is zentrova.log in lower case.
    EXPECT_EQ(prefs.LogFile, GetProgramFolder() + "ZENTROVA.LOG");
    EXPECT_EQ(prefs.ToolbarStyle, 0);
    EXPECT_EQ(prefs.SoundToPlay, "chime.wav");
}

// The stored SBTop of 7 survives a save of SBTop 1, and the erased SBHeight is not written again,
// although a save into an empty store does write SBTop.
TEST(Preferences, SaveLeavesTheStepEditorPlaceAloneOnceItExists) {
    auto store = SavedDefaults();
    store->Values["SBTop"] = {false, 7, {}};
    store->Values.erase("SBHeight");
    ZVPreferences prefs(false, store);
    prefs.SBTop = 1;
    ASSERT_TRUE(prefs.SaveToRegistry());
    EXPECT_EQ(store->Values.at("SBTop").Integer, 7);
    EXPECT_EQ(store->Values.count("SBHeight"), 0u);
    EXPECT_EQ(store->Values.count("FirstRun"), 0u);
}

TEST(Preferences, FailedWriteReportsFalse) {
    auto store = SavedDefaults();
    store->FailWrites = true;
    ZVPreferences prefs(false, store);
    EXPECT_FALSE(prefs.SaveToRegistry());
    // A failed write also makes SetChangeFlag report false.
    EXPECT_FALSE(prefs.SetChangeFlag(cfProcessing, false));
}

TEST(ChangeFlags, ReadDefaultsWriteAndNotify) {
    auto store = std::make_shared<MemoryPreferenceStore>();
    ZVPreferences prefs(false, store);
    EXPECT_TRUE(prefs.TestChangeFlag(cfProcessing)); // absent: processing is on
    // Unlike cfProcessing, cfKillSet reads false when it is absent.
    EXPECT_FALSE(prefs.TestChangeFlag(cfKillSet));
    EXPECT_TRUE(prefs.SetChangeFlag(cfProcessing, false));
    EXPECT_FALSE(prefs.TestChangeFlag(cfProcessing));
    EXPECT_TRUE(prefs.SetChangeFlag(cfStopZentrova, true));
    EXPECT_TRUE(prefs.TestChangeFlag(cfStopZentrova));
    // A set flag is stored as the integer 1 under a value named after the flag.
    EXPECT_EQ(store->Values.at("StopZentrova").Integer, 1);
    // Kind 1 notifies the service and writes nothing.
    EXPECT_TRUE(prefs.SetChangeFlag(cfSettingsChange, true));
    EXPECT_EQ(store->UpdatesPosted, 1);
    EXPECT_EQ(store->Values.count("SettingsChange"), 0u);
    // Kind 6 is refused both ways: setting it reports false and testing it reads false.
    EXPECT_FALSE(prefs.SetChangeFlag(6, true));
    EXPECT_FALSE(prefs.TestChangeFlag(6));
}

TEST(ChangeFlags, RunningKeyAndFileLocked) {
    auto store = std::make_shared<MemoryPreferenceStore>();
    ZVPreferences prefs(false, store);
    // Without a Running subkey there is nothing to delete, so the call reports false.
    EXPECT_FALSE(prefs.DeleteRunningKey());
    store->SubKeys["Running"]["Backup"] = 1;
    EXPECT_TRUE(prefs.DeleteRunningKey());
    EXPECT_EQ(store->SubKeys.count("Running"), 0u);
    store->SubKeys["IPC"]["FileLocked"] = 1;
    prefs.ClearFileLocked();
    // ClearFileLocked writes 0 into FileLocked under IPC rather than removing the value.
    EXPECT_EQ(store->SubKeys["IPC"]["FileLocked"], 0);
}

// Preferences, change flags and the client identity in the real registry of the test prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/fileio.h"
#include "base/registrypaths.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "taskmodel/clientinfo.h"
#include "taskmodel/preferences.h"
#include "taskmodel/programfolder.h"

using namespace zv;

namespace {


// Runs registry_peer.exe from the program folder and returns its exit code. 0xFFFFFFFF means it
// could not start and 0xFFFFFFFE that it did not end within 30 s; both differ from the peer's own
// codes 0, 1, 10 and 64.
DWORD RunPeer(const std::string& args) {
    std::string command = "\"" + GetProgramFolder() + "registry_peer.exe\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into the command line, so it gets the string's writable buffer.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFF;
    // Only the process is waited on, so the thread handle is closed at once. UniqueHandle closes
    // the process handle on every return.
    CloseHandle(pi.hThread);
    UniqueHandle process(pi.hProcess);
    if (WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0)
        return 0xFFFFFFFE;
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

// An absent key is not a failure, but an existing key that cannot be deleted fails the test.
void DeleteKey(HKEY root, const char* path) {
    TRegistry reg(root);
    if (reg.KeyExists(path)) {
        ASSERT_TRUE(reg.DeleteKey(path));
    }
}

// Deleting the product key before and after each test makes each test start without the key, so
// that values do not carry over between tests or runs.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteKey(HKEY_CURRENT_USER, regpath::Product); }
    void TearDown() override { DeleteKey(HKEY_CURRENT_USER, regpath::Product); }
};

} // namespace

TEST_F(RegistryTest, PreferencesDefaultsThenRoundTrip) {
    {
        // On an absent key, construction with true gives the defaults. By the end of this scope
        // the defaults are stored in the registry, as the direct reads below show.
        ZVPreferences prefs(true);
        EXPECT_EQ(prefs.ScanTime, 1);
        EXPECT_EQ(prefs.TaskFile, GetProgramFolder() + "TASKS.ZVD");
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(regpath::Product));
    EXPECT_EQ(reg.ReadInteger("LogThreshold"), 10);
    EXPECT_EQ(reg.ReadString("LogFile"), GetProgramFolder() + "zentrova.log");
    EXPECT_FALSE(reg.ValueExists("FirstRun"));

    ZVPreferences prefs(true);
    prefs.SoundToPlay = "chime.wav";
    prefs.ScanTime = 3;
    prefs.ShowToolbar = false;
    ASSERT_TRUE(prefs.SaveToRegistry());
    ZVPreferences again(true);
    EXPECT_EQ(again.SoundToPlay, "chime.wav");
    EXPECT_EQ(again.ScanTime, 3);
    EXPECT_FALSE(again.ShowToolbar);
}

TEST_F(RegistryTest, OneWrongTypedValueLeavesTheOthersIntact) {
    ZVPreferences prefs(true);
    prefs.SoundToPlay = "chime.wav";
    prefs.ScanTime = 3;
    prefs.WarnOnDelete = false;
    ASSERT_TRUE(prefs.SaveToRegistry());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(regpath::Product, false));
    // These write values of the wrong type past the preferences: a string for the number ScanTime
    // and an integer for the text TaskFile.
    ASSERT_TRUE(reg.WriteString("ScanTime", "7"));
    ASSERT_TRUE(reg.WriteInteger("TaskFile", 12));

    ZVPreferences loaded(true);
    // Only the two mistyped fields fall back to their defaults; the other saved values load as
    // written.
    EXPECT_EQ(loaded.ScanTime, 1);
    EXPECT_EQ(loaded.TaskFile, GetProgramFolder() + "TASKS.ZVD");
    EXPECT_EQ(loaded.SoundToPlay, "chime.wav");
    EXPECT_FALSE(loaded.WarnOnDelete);
    EXPECT_EQ(reg.ReadString("ScanTime"), "7"); // nothing was written over the stored values
}

TEST_F(RegistryTest, ChangeFlagsCrossProcesses) {
    ZVPreferences prefs(false);
    // The peer takes the numeric kinds: 4 is cfProcessing and 2 is cfPrefsChanged, as the checks
    // made in this process confirm. testflag exits 1 when the flag is set.
    EXPECT_EQ(RunPeer("testflag 4"), 1u); // "Processing" absent: on
    EXPECT_EQ(RunPeer("setflag 4 0"), 0u);
    EXPECT_FALSE(prefs.TestChangeFlag(cfProcessing));
    EXPECT_EQ(RunPeer("setflag 2 1"), 0u);
    EXPECT_TRUE(prefs.TestChangeFlag(cfPrefsChanged));
    // A flag cleared here is seen by the peer's next read, so the change travels in both
    // directions through the registry.
    EXPECT_TRUE(prefs.SetChangeFlag(cfPrefsChanged, false));
    EXPECT_EQ(RunPeer("testflag 2"), 0u);
    // Kind 1 writes no value: it is a message to the service window.
    EXPECT_TRUE(prefs.SetChangeFlag(cfSettingsChange, true));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(regpath::Product));
    EXPECT_FALSE(reg.ValueExists("SettingsChange"));
}

TEST_F(RegistryTest, RunningKeyAndFileLocked) {
    ZVPreferences prefs(true);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(std::string(regpath::Product) + "\\Running", true));
    ASSERT_TRUE(reg.WriteBool("Backup", true));
    reg.CloseKey();
    EXPECT_TRUE(prefs.DeleteRunningKey());
    EXPECT_FALSE(reg.KeyExists(std::string(regpath::Product) + "\\Running"));
    // Once the Running key is gone, a second delete reports false.
    EXPECT_FALSE(prefs.DeleteRunningKey());
    prefs.ClearFileLocked();
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(regpath::Product) + "\\IPC"));
    EXPECT_EQ(reg.ReadBool("FileLocked"), false);
}

// The identity is 16 lower-case hex digits with the current month at positions 12 and 13. A second
// process and a second object both read the same identity from HKEY_LOCAL_MACHINE.
TEST(ClientIdentity, CreatedOnceAndTheSameForAnotherProcess) {
    DeleteKey(HKEY_LOCAL_MACHINE, regpath::Client);
    TZVClientInfo first;
    ASSERT_TRUE(first.Valid);
    ASSERT_EQ(first.ID.size(), 16u);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char month[3];
    // The two digits and the terminating zero fit the three-byte buffer.
    wsprintfA(month, "%02d", now.wMonth);
    EXPECT_EQ(first.ID.substr(12, 2), month);
    EXPECT_EQ(first.ID.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(RunPeer("clientid " + first.ID), 0u);
    TZVClientInfo second;
    EXPECT_EQ(second.ID, first.ID);

    // A stored identity is never replaced.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(regpath::Client, false));
    // A stored value that is not in the generated form is still taken as it stands.
    ASSERT_TRUE(reg.WriteString("ClientID", "machine-17"));
    EXPECT_EQ(TZVClientInfo().ID, "machine-17");
    DeleteKey(HKEY_LOCAL_MACHINE, regpath::Client);
}

TEST(ClientIdentity, FallbackCoreLeavesNoTemporaryFile) {
    WIN32_FIND_DATAA data;
    // Counts the files matching ZV*.TMP in the current folder, or 0 when none match, so the test
    // can check that MakeFallbackID leaves the count unchanged.
    auto countTemps = [&data] {
        int n = 0;
        HANDLE find = FindFirstFileA(".\\ZV*.TMP", &data);
        if (find == INVALID_HANDLE_VALUE)
            return 0;
        do
            ++n;
        while (FindNextFileA(find, &data));
        FindClose(find);
        return n;
    };
    const int before = countTemps();
    const std::string core = TZVClientInfo::MakeFallbackID();
    // The fallback core is 12 characters long and contains ZV.
    EXPECT_EQ(core.size(), 12u);
    EXPECT_NE(core.find("ZV"), std::string::npos);
    EXPECT_EQ(countTemps(), before);
}

/*
 * Checks the Windows shortcut helpers against real .lnk files in the user's special folders.
 * CreateTaskShortcut makes a shortcut that starts the launcher with the task's name, and
 * CreateShortcut finds or makes a shortcut by name. ReadShortcut and the file bytes show what was
 * written or left alone. The ShortcutFiles fixture records every path a test touches and deletes
 * them afterwards.
 */
#include <gtest/gtest.h>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "settings/shortcut_win32.h"

using namespace zv;

namespace {

// The trailing backslash is expected to be dropped for the shortcut's working folder but kept when
// joining file names.
constexpr const char* ProgramFolder = "C:\\Program Files\\Zentrova\\";

// Removes the shortcuts a test made, also when it fails half-way.
class ShortcutFiles : public ::testing::Test {
protected:
    void TearDown() override {
        // Failed deletions are ignored so one missing file does not stop the rest being removed.
        for (const std::string& path : made)
            (void)DeleteFileIfExists(path);
    }
    // Returns the path so a creating call can be wrapped and recorded in one expression.
    std::string Keep(std::string path) {
        made.push_back(path);
        return path;
    }
    std::string InFolder(int folder, const std::string& fileName) {
        // An unknown folder yields a "?" path that matches no real shortcut.
        return Keep(SpecialFolderPath(folder).value_or("?") + "\\" + fileName);
    }
    std::vector<std::string> made;
};

} // namespace

TEST_F(ShortcutFiles, TaskShortcutStartsTheLauncherWithTheQuotedTaskName) {
    // Deleted first so a leftover from an earlier run cannot be found instead of made.
    const std::string expected = InFolder(sfDesktop, "Backup my files.lnk");
    (void)DeleteFileIfExists(expected);
    const std::string path = Keep(CreateTaskShortcut(nullptr, "Backup my files", sfDesktop, ProgramFolder));
    EXPECT_EQ(path, expected);
    ASSERT_TRUE(FileExists(path));

    const std::optional<ShortcutInfo> info = ReadShortcut(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Target, "C:\\Program Files\\Zentrova\\Quorrin.exe");
    // Quoted so a name with spaces reaches the launcher as one argument.
    EXPECT_EQ(info->Arguments, "\"Backup my files\"");
    EXPECT_EQ(info->WorkingFolder, "C:\\Program Files\\Zentrova");
    EXPECT_EQ(info->IconPath, "C:\\Program Files\\Zentrova\\Zentrova.ico");
    EXPECT_EQ(info->IconIndex, 0);
    EXPECT_EQ(info->Description, "");
}

TEST_F(ShortcutFiles, ASecondRequestFindsTheFirstShortcutAndLeavesItAlone) {
    const std::string path = InFolder(sfPersonal, "Twice.lnk");
    (void)DeleteFileIfExists(path);
    ASSERT_EQ(CreateShortcut(nullptr, "C:\\a\\one.exe", "\"Twice\"", "", 0, "Twice", sfPersonal, true), path);
    const std::optional<std::string> first = ReadFileBytes(path);
    ASSERT_TRUE(first);

    // COM must stay initialised until the handed-over link is released below.
    ComInitScope com; // held while the handed-over link is used
    IShellLinkA* link = nullptr;
    // A different target is asked for, yet the existing shortcut is found and returned unchanged.
    EXPECT_EQ(CreateShortcut(nullptr, "C:\\b\\other.exe", "", "", 0, "Twice", sfPersonal, true, &link), path);
    ASSERT_NE(link, nullptr) << "the loaded link is handed over";
    char target[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)));
    EXPECT_STREQ(target, "C:\\a\\one.exe");
    link->Release();
    EXPECT_EQ(ReadFileBytes(path), first) << "the existing shortcut is not changed";

    // Found without being asked to create.
    EXPECT_EQ(CreateShortcut(nullptr, "", "", "", 0, "Twice", sfPersonal, false), path);
}

TEST_F(ShortcutFiles, NothingFoundAndNothingToCreateAnswersZeroAndWritesNothing) {
    const std::string path = InFolder(sfStartMenu, "Never made.lnk");
    (void)DeleteFileIfExists(path);
    // Preset to a non-null value so the test can see the call clears it.
    IShellLinkA* link = reinterpret_cast<IShellLinkA*>(1);
    EXPECT_EQ(CreateShortcut(nullptr, "C:\\x.exe", "", "", 0, "Never made", sfStartMenu, false, &link), "0");
    EXPECT_EQ(link, nullptr);
    EXPECT_FALSE(FileExists(path));
}

TEST_F(ShortcutFiles, NamesFromTaskNamesStayInsideTheFolder) {
    const std::string folder = SpecialFolderPath(sfStartup).value_or("?");
    const std::string path = Keep(CreateTaskShortcut(nullptr, "..\\..\\escape: now?", sfStartup, ProgramFolder));
    // Backslashes become "-" and ":" and "?" become "_", so "..\..\escape: now?" gives
    // "..-..-escape_ now_".
    EXPECT_EQ(path, folder + "\\..-..-escape_ now_.lnk");
    EXPECT_TRUE(FileExists(path));
    const std::optional<ShortcutInfo> info = ReadShortcut(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Arguments, "\"..\\..\\escape: now?\"") << "the launcher still gets the task's own name";
}

TEST_F(ShortcutFiles, ANameThatDiffersOnlyInCaseGetsAShortcutOfItsOwn) {
    const std::string upper = InFolder(sfDesktop, "Case Task.lnk");
    // File names ignore case on Windows, so "case task.lnk" would be the first task's file. The
    // expected name carries " (2)" instead.
    const std::string second = InFolder(sfDesktop, "case task (2).lnk");
    (void)DeleteFileIfExists(upper);
    (void)DeleteFileIfExists(second);
    ASSERT_EQ(CreateTaskShortcut(nullptr, "Case Task", sfDesktop, ProgramFolder), upper);
    const std::optional<std::string> upperBytes = ReadFileBytes(upper);
    EXPECT_EQ(CreateTaskShortcut(nullptr, "case task", sfDesktop, ProgramFolder), second);
    EXPECT_EQ(ReadShortcut(second).value_or(ShortcutInfo{}).Arguments, "\"case task\"");
    EXPECT_EQ(ReadFileBytes(upper), upperBytes) << "the other task's shortcut is kept";
    // Each finds its own from now on.
    EXPECT_EQ(CreateTaskShortcut(nullptr, "case task", sfDesktop, ProgramFolder), second);
    EXPECT_EQ(CreateTaskShortcut(nullptr, "Case Task", sfDesktop, ProgramFolder), upper);
}

TEST_F(ShortcutFiles, UnknownFoldersAndUnreadableShortcutsAreReportedAndFoldersPassedBy) {
    EXPECT_THROW(CreateShortcut(nullptr, "C:\\x.exe", "", "", 0, "Nowhere", 0x7FFF, true), ShortcutError);
    const std::string damaged = InFolder(sfPersonal, "Damaged.lnk");
    ASSERT_TRUE(WriteFileReplacing(damaged, "not a shortcut"));
    try {
        (void)CreateShortcut(nullptr, "C:\\x.exe", "", "", 0, "Damaged", sfPersonal, true);
        ADD_FAILURE() << "a damaged shortcut was taken";
    } catch (const ShortcutError& e) {
        EXPECT_STREQ(e.what(), "Error loading the existing IShellLink");
    }
    EXPECT_EQ(ReadFileBytes(damaged), std::optional<std::string>("not a shortcut")) << "and it is left as it was";
    // A folder of the shortcut's name is passed by, not taken for the shortcut.
    const std::string folder = SpecialFolderPath(sfPersonal).value_or("?");
    const std::string blocked = folder + "\\Blocked.lnk";
    // An existing directory from an earlier run is accepted.
    ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::string path = Keep(CreateTaskShortcut(nullptr, "Blocked", sfPersonal, ProgramFolder));
    EXPECT_EQ(path, folder + "\\Blocked (2).lnk") << "a folder of that name is not taken for the shortcut";
    RemoveDirectoryA(blocked.c_str());
}

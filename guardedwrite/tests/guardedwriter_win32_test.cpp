// Writing pushed files where their check looked, on the disk of this machine (under Wine: the
// Z: drive and Unix links), with folders swapped for links while the files are written.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "base/relativefiles_win32.h"
#include "base/widetext_win32.h"
#include "guardedwrite/guardedwriter_win32.h"
#include "taskmodel/folders.h"
#include "testsupport/disklinks_win32.h"

using namespace zv;

namespace {

// Removes a folder with everything in it; links are removed, not followed, and before anything
// else (Wine lists no link whose folder has gone).
void RemoveTree(const std::string& path, DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        zvtest::RemoveFolderLink(path);
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        std::vector<std::pair<std::string, DWORD>> entries;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name != "." && name != "..")
                    entries.emplace_back(path + "\\" + name, found.dwFileAttributes);
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        std::stable_partition(entries.begin(), entries.end(),
                              [](const auto& entry) { return (entry.second & FILE_ATTRIBUTE_REPARSE_POINT) != 0; });
        for (const auto& [entry, entryAttributes] : entries)
            RemoveTree(entry, entryAttributes);
        RemoveDirectoryA(path.c_str());
    } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

// The names in a folder and the bytes of each file (none for a folder).
std::map<std::string, std::optional<std::string>> Contents(const std::string& path) {
    std::map<std::string, std::optional<std::string>> contents;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return contents;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            contents[name] = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? std::nullopt
                                                                                : ReadFileBytes(path + "\\" + name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return contents;
}

// A program folder and a data folder with the program's files and the task list, and a folder of
// the user's where pushed files may go.
class GuardedWrite : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::string(ZV_TEST_WORK_DIR) + "\\guardedwrite";
        RemoveTree(root, GetFileAttributesA(root.c_str()));
        program = root + "\\program";
        data = root + "\\data";
        user = root + "\\user";
        for (const std::string& folder : {root, program, data, user})
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
        ASSERT_TRUE(WriteFileReplacing(program + "\\Zentrova.exe", "program"));
        ASSERT_TRUE(WriteFileReplacing(program + "\\constants.ini", "constants"));
        ASSERT_TRUE(WriteFileReplacing(data + "\\TASKS.ZVD", "tasks"));
        ASSERT_TRUE(WriteFileReplacing(data + "\\~TASKS.ZVD", "backup"));
    }
    void TearDown() override {
        // The links of the user's folder first: they lead into the others.
        RemoveTree(user, GetFileAttributesA(user.c_str()));
        RemoveTree(root, GetFileAttributesA(root.c_str()));
    }

    TProtectedPlaces Places() const {
        return TProtectedPlaces({program}, {program + "\\constants.ini", data + "\\TASKS.ZVD", data + "\\~TASKS.ZVD"});
    }
    std::string Link(const std::string& name, const std::string& target) const {
        const std::string link = user + "\\" + name;
        EXPECT_EQ(zvtest::MakeFolderLink(link, target), "");
        return link;
    }

    std::string root, program, data, user;
};

} // namespace

TEST_F(GuardedWrite, ARefusedTargetIsNeitherWrittenNorAreItsFoldersMade) {
    const TProtectedPlaces places = Places();
    const std::string harmless = user + "\\harmless";
    ASSERT_TRUE(CreateDirectoryA(harmless.c_str(), nullptr));
    const std::string toProgram = Link("to-program", program), toHarmless = Link("to-harmless", harmless);
    struct Case {
        std::string Target;
        std::string Refusal; // the start of the reason
        std::string NotMade; // a folder that must not be made
    };
    const Case cases[] = {
        {program + "\\version.dll", "it lies in Zentrova's program folder", {}},
        {program + "\\sub\\deeper\\new.dll", "it lies in Zentrova's program folder", program + "\\sub"},
        {toProgram + "\\new.dll", "it lies in Zentrova's program folder", {}},
        {toProgram + "\\sub\\new.dll", "it lies in Zentrova's program folder", program + "\\sub"},
        {toHarmless + "\\x.txt", "its folder " + toHarmless + " is a link", {}},
        {data + "\\TASKS.ZVD.zvtmp\\x.txt", "it takes a name through which Zentrova writes its file", data + "\\TASKS.ZVD.zvtmp"},
        {data + "\\~tasks.zvd.zvtmp\\x.txt", "it takes a name through which Zentrova writes its file", data + "\\~tasks.zvd.zvtmp"},
        {data + "\\~TASKS.ZVD.zvlink", "it takes a name through which Zentrova writes its file", {}},
        // The names the program makes for itself, in both forms and any case, wherever they lie.
        {data + "\\TASKS.ZVD.~zv0123abcd.zvtmp", "it is named like a file Zentrova makes for itself", {}},
        {data + "\\~TASKS.ZVD.~zv12345678.zvlink", "it is named like a file Zentrova makes for itself", {}},
        {data + "\\~tasks.zvd.~ZV12345678.ZVLINK", "it is named like a file Zentrova makes for itself", {}},
        {data + "\\TASKS.ZVD.~zvabcdef01.zvlink", "it is named like a file Zentrova makes for itself", {}},
        {data + "\\~zv12345678.zvtmp", "it is named like a file Zentrova makes for itself", {}},
        {data + "\\~ZV12345678.zvLink", "it is named like a file Zentrova makes for itself", {}},
        {user + "\\a.txt.~zv12345678.zvpart", "it is named like a file Zentrova makes for itself", {}},
        {user + "\\~zv12345678.zvparts", "it is named like a file Zentrova makes for itself", {}},
        {data + "\\tasks.zvd", "it would replace Zentrova's file", {}},
        // Nor is a new folder on the way given such a name.
        {user + "\\x.~zv12345678.zvtmp\\a.txt",
         "its folder " + user + "\\x.~zv12345678.zvtmp is named like a file Zentrova makes for itself",
         user + "\\x.~zv12345678.zvtmp"},
        {user + "\\new\\~ZV12345678.ZVPART\\a.txt", "its folder " + user + "\\new\\~ZV12345678.ZVPART is named like",
         user + "\\new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        EXPECT_EQ(WriteTargetRefusal(places, c.Target).rfind(c.Refusal, 0), 0u) << WriteTargetRefusal(places, c.Target);
        for (const ReplaceBy way : {ReplaceBy::Renaming, ReplaceBy::WritingOver}) {
            const PushedFileWrite written = WritePushedFile(places, c.Target, "pushed", way);
            EXPECT_EQ(written.Refusal.rfind(c.Refusal, 0), 0u) << written.Refusal << written.Failure;
            EXPECT_NE(ReadFileBytes(c.Target), "pushed");
            if (!c.NotMade.empty()) {
                EXPECT_FALSE(DirectoryExists(c.NotMade));
            }
        }
    }
    EXPECT_EQ(Contents(harmless).size(), 0u);
    EXPECT_EQ(ReadFileBytes(data + "\\TASKS.ZVD"), "tasks");
    EXPECT_EQ(ReadFileBytes(program + "\\constants.ini"), "constants");
}

// Under Wine a link to a file is listed as that file, with its identity and one name: a push through
// such a link in the user's folder must not reach a file of the program folder or the task list,
// known or added after the places were taken.
TEST_F(GuardedWrite, AFileLinkLeadingToAProgramFileOrTheTaskListIsRefusedWhereverItLies) {
    ASSERT_TRUE(WriteFileReplacing(program + "\\Settings.exe", "settings"));
    const TProtectedPlaces places = Places();
    ASSERT_TRUE(WriteFileReplacing(program + "\\later.dll", "later"));
    const std::string harmless = user + "\\harmless";
    ASSERT_TRUE(CreateDirectoryA(harmless.c_str(), nullptr));
    ASSERT_TRUE(WriteFileReplacing(harmless + "\\real.txt", "the user's"));
    struct Case {
        std::string Link, LeadsTo, Refusal;
    };
    const Case cases[] = {
        {user + "\\ss.exe", program + "\\Settings.exe", "it would replace Zentrova's file"},
        {user + "\\zz.exe", program + "\\Zentrova.exe", "it would replace Zentrova's file"},
        {user + "\\c.ini", program + "\\constants.ini", "it would replace Zentrova's file"},
        {user + "\\later.dll", program + "\\later.dll", "it lies in Zentrova's program folder"},
        {user + "\\t.zvd", data + "\\TASKS.ZVD", "it would replace Zentrova's file"},
        {user + "\\b.zvd", data + "\\~TASKS.ZVD", "it would replace Zentrova's file"},
        {user + "\\mine.txt", harmless + "\\real.txt", ""},
    };
    std::vector<std::pair<std::string, std::string>> links;
    // Removed however the test ends: under Wine the fixture's clean-up, which deletes files, would
    // remove what they lead to and leave them.
    struct Links {
        std::vector<std::string> Made;
        ~Links() { zvtest::RemoveFileLinks(Made); }
    } madeLinks;
    for (const Case& c : cases) {
        links.emplace_back(c.Link, c.LeadsTo);
        madeLinks.Made.push_back(c.Link);
    }
    ASSERT_EQ(zvtest::MakeFileLinks(links), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Link);
        const auto before = ReadFileBytes(c.LeadsTo);
        const std::string refusal = WriteTargetRefusal(places, c.Link);
        EXPECT_EQ(refusal.rfind(c.Refusal, 0), 0u) << refusal;
        EXPECT_EQ(c.Refusal.empty(), refusal.empty()) << refusal;
        // The user's own link is written as the system here allows (through it, or in its place).
        const std::vector<ReplaceBy> ways = c.Refusal.empty() ? std::vector<ReplaceBy>{ReplaceBy::System}
                                                              : std::vector<ReplaceBy>{ReplaceBy::Renaming,
                                                                                       ReplaceBy::WritingOver};
        for (const ReplaceBy way : ways) {
            const PushedFileWrite written = WritePushedFile(places, c.Link, "pushed", way);
            EXPECT_EQ(written.Refusal.rfind(c.Refusal, 0), 0u) << written.Refusal << written.Failure;
            EXPECT_EQ(written.ok(), c.Refusal.empty()) << written.Refusal << written.Failure;
            if (!c.Refusal.empty()) {
                EXPECT_EQ(ReadFileBytes(c.LeadsTo), before);
            }
        }
    }
    EXPECT_EQ(ReadFileBytes(program + "\\Settings.exe"), "settings");
    EXPECT_EQ(ReadFileBytes(data + "\\TASKS.ZVD"), "tasks");
}

TEST_F(GuardedWrite, AFileIsMadeOrReplacedWholeInTheCheckedFolderWithItsFoldersMadeOneAtATime) {
    const TProtectedPlaces places = Places();
    const std::string harmless = user + "\\harmless";
    ASSERT_TRUE(CreateDirectoryA(harmless.c_str(), nullptr));
    // A link on the way is followed: the file goes where it leads, checked there.
    const std::string toHarmless = Link("to-harmless", harmless);
    for (const ReplaceBy way : {ReplaceBy::Renaming, ReplaceBy::WritingOver}) {
        SCOPED_TRACE(way == ReplaceBy::Renaming ? "renaming" : "writing over");
        for (const char* name : {"\\a.txt", "\\new\\deeper\\b.bin"})
            (void)DeleteFileIfExists(user + name);
        ASSERT_TRUE(WritePushedFile(places, user + "\\new\\deeper\\b.bin", std::string("\0\1\2", 3), way).ok());
        EXPECT_EQ(ReadFileBytes(user + "\\new\\deeper\\b.bin"), std::string("\0\1\2", 3));
        // Over a longer file and over a shorter one: the file is the new bytes exactly.
        ASSERT_TRUE(WriteFileReplacing(user + "\\a.txt", "an older and longer text"));
        ASSERT_TRUE(WritePushedFile(places, user + "\\a.txt", "new", way).ok());
        EXPECT_EQ(ReadFileBytes(user + "\\a.txt"), "new");
        ASSERT_TRUE(WritePushedFile(places, user + "\\a.txt", "newer and longer", way).ok());
        EXPECT_EQ(ReadFileBytes(user + "\\a.txt"), "newer and longer");
        ASSERT_TRUE(WritePushedFile(places, toHarmless + "\\deep\\c.txt", "through a link", way).ok());
        EXPECT_EQ(ReadFileBytes(harmless + "\\deep\\c.txt"), "through a link");
        // A user's file beside the task list, whose name only begins like the list's.
        ASSERT_TRUE(WritePushedFile(places, data + "\\TASKS.ZVD.bak", "a user's own", way).ok());
        // Nothing of the write stays beside the file.
        EXPECT_EQ(Contents(user).size(), 4u); // a.txt, new, harmless, to-harmless
        EXPECT_EQ(Contents(user + "\\new\\deeper").size(), 1u);
    }
    // A folder where the file would go is not replaced.
    ASSERT_TRUE(CreateDirectoryA((user + "\\folder.txt").c_str(), nullptr));
    EXPECT_FALSE(WritePushedFile(places, user + "\\folder.txt", "x").ok());
    EXPECT_TRUE(DirectoryExists(user + "\\folder.txt"));
}

TEST_F(GuardedWrite, AFileWithOtherNamesOrAProtectedFilesOwnBytesIsNeverWrittenOver) {
    const TProtectedPlaces places = Places();
    const std::string hard = user + "\\hard.txt", protectedHard = user + "\\list.txt";
    ASSERT_TRUE(WriteFileReplacing(user + "\\mine.txt", "mine"));
    ASSERT_TRUE(CreateHardLinkA(hard.c_str(), (user + "\\mine.txt").c_str(), nullptr));
    ASSERT_TRUE(CreateHardLinkA(protectedHard.c_str(), (data + "\\TASKS.ZVD").c_str(), nullptr));
    const PushedFileWrite list = WritePushedFile(places, protectedHard, "pushed", ReplaceBy::WritingOver);
    EXPECT_EQ(list.Refusal.rfind("it would replace Zentrova's file", 0), 0u) << list.Refusal << list.Failure;
    EXPECT_FALSE(WritePushedFile(places, hard, "pushed", ReplaceBy::WritingOver).ok());
    EXPECT_EQ(ReadFileBytes(user + "\\mine.txt"), "mine");
    // Renamed into place, the new file takes the name alone: the other names keep their bytes.
    ASSERT_TRUE(WritePushedFile(places, hard, "pushed", ReplaceBy::Renaming).ok());
    EXPECT_EQ(ReadFileBytes(hard), "pushed");
    EXPECT_EQ(ReadFileBytes(user + "\\mine.txt"), "mine");
    EXPECT_EQ(ReadFileBytes(data + "\\TASKS.ZVD"), "tasks");
}

namespace {

// A disk with `room` bytes left: a write takes what fits over the file's own bytes and into the
// room, and fails with "disk full" for the rest. With failAt, the write that reaches that many bytes
// written in all fails there once, whatever the room (an error of the device).
class SmallDisk : public PushedFileDisk {
public:
    explicit SmallDisk(uint64_t room, uint64_t failAt = UINT64_MAX) : room_(room), failAt_(failAt) {}
    bool Write(HANDLE file, const char* bytes, DWORD size, DWORD& written) override {
        LARGE_INTEGER end{}, at{}, here{};
        if (!GetFileSizeEx(file, &end) || !SetFilePointerEx(file, here, &at, FILE_CURRENT))
            return false;
        const uint64_t inFile = at.QuadPart < end.QuadPart ? static_cast<uint64_t>(end.QuadPart - at.QuadPart) : 0;
        uint64_t take = std::min<uint64_t>(size, inFile + room_);
        if (total_ < failAt_ && total_ + take >= failAt_)
            take = failAt_ - total_;
        written = 0;
        if (take > 0 && !PushedFileDisk::Write(file, bytes, static_cast<DWORD>(take), written))
            return false;
        total_ += written;
        room_ -= std::min<uint64_t>(room_, written > inFile ? written - inFile : 0);
        if (written == size)
            return true;
        if (total_ == failAt_)
            failAt_ = UINT64_MAX;
        SetLastError(ERROR_DISK_FULL);
        return false;
    }

private:
    uint64_t room_;
    uint64_t failAt_;
    uint64_t total_ = 0;
};

} // namespace

// A write over a file whose every write fails, its old bytes' too (a sparse file's holes on a full
// disk take room of their own): the file keeps its bytes, and the failure says so.
TEST_F(GuardedWrite, AFailedWriteOverAFileThatCannotBeWrittenBackSaysItIsAsItWas) {
    class NoRoomAtAll : public PushedFileDisk {
    public:
        bool Write(HANDLE, const char*, DWORD, DWORD& written) override {
            written = 0;
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
    } disk;
    const std::string target = user + "\\sparse.txt";
    ASSERT_TRUE(WriteFileReplacing(target, std::string(500, 'o')));
    const PushedFileWrite written =
        WritePushedFile(Places(), target, std::string(300, 'n'), ReplaceBy::WritingOver, &disk);
    EXPECT_FALSE(written.ok());
    EXPECT_NE(written.Failure.find("(the file is as it was)"), std::string::npos) << written.Failure;
    EXPECT_EQ(ReadFileBytes(target), std::string(500, 'o'));
}

// A write that fails part way leaves the file it was to replace byte for byte as it was, and nothing
// beside it; a shorter file needs no room.
TEST_F(GuardedWrite, AWriteThatFailsPartWayLeavesTheFileItWasToReplaceAsItWas) {
    const TProtectedPlaces places = Places();
    const std::string target = user + "\\mine.txt";
    std::string older(300, 'o'), newer(500, 'n');
    for (size_t i = 0; i < older.size(); i += 10)
        older[i] = '\n';
    struct Case {
        const char* Name;
        std::string Old, New;
        uint64_t Room, FailAt;
        bool Written;
    };
    const Case cases[] = {
        {"no room", older, newer, 0, UINT64_MAX, false},
        {"room for part of the growth", older, newer, 100, UINT64_MAX, false},
        {"a device error over the old bytes", older, newer, 1000, 350, false},
        {"a device error over the old bytes of a longer file", newer, older, 1000, 100, false},
        {"shorter, no room", newer, older, 0, UINT64_MAX, true},
        {"room for it all", older, newer, 200, UINT64_MAX, true},
    };
    for (const ReplaceBy way : {ReplaceBy::WritingOver, ReplaceBy::Renaming}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (way == ReplaceBy::Renaming ? ", renaming" : ", writing over"));
            if (way == ReplaceBy::Renaming && c.Written && c.Room < c.New.size())
                continue; // a whole new file needs room for all of it
            ASSERT_TRUE(WriteFileReplacing(target, c.Old));
            SmallDisk disk(c.Room, c.FailAt);
            const PushedFileWrite written = WritePushedFile(places, target, c.New, way, &disk);
            EXPECT_EQ(written.ok(), c.Written) << written.Refusal << written.Failure;
            EXPECT_EQ(ReadFileBytes(target), c.Written ? c.New : c.Old);
            if (!c.Written && way == ReplaceBy::WritingOver) {
                EXPECT_NE(written.Failure.find("(the file is as it was)"), std::string::npos) << written.Failure;
            }
            EXPECT_EQ(Contents(user).size(), 1u);
        }
    }
}

// Two folders the files go to are each swapped for a link to a protected folder and back, as fast
// as the system allows, while files are written into them: never one into a protected folder.
TEST_F(GuardedWrite, AFolderSwappedForALinkWhileFilesAreWrittenNeverLetsOneIntoAProtectedFolder) {
    const TProtectedPlaces places = Places();
    const std::string plugins = user + "\\plugins", lists = user + "\\lists";
    for (const std::string& folder : {plugins, lists})
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const auto programBefore = Contents(program), dataBefore = Contents(data);
    zvtest::FolderSwapper pluginsSwap, listsSwap;
    ASSERT_EQ(pluginsSwap.Start(plugins, program), "");
    ASSERT_EQ(listsSwap.Start(lists, data), "");
    // At least 200 writes, and more until each folder was swapped 500 times: on a busy machine the
    // swaps come slower, and the writes go on until the race was run as often.
    std::map<std::string, int> outcomes;
    int writes = 0;
    const ULONGLONG giveUpAt = GetTickCount64() + 120000;
    for (int i = 0; i < 50 || ((pluginsSwap.SwapsSoFar() < 500 || listsSwap.SwapsSoFar() < 500) &&
                               GetTickCount64() < giveUpAt);
         ++i) {
        for (const std::string& target : {plugins + "\\version.dll", plugins + "\\constants.ini",
                                          lists + "\\TASKS.ZVD", lists + "\\~TASKS.ZVD"}) {
            const PushedFileWrite written = WritePushedFile(places, target, "pushed " + std::to_string(i));
            ++outcomes[written.ok() ? "written" : !written.Refusal.empty() ? "refused" : "failed"];
            ++writes;
        }
    }
    const long swaps = pluginsSwap.Stop() + listsSwap.Stop();
    EXPECT_EQ(Contents(program), programBefore);
    EXPECT_EQ(Contents(data), dataBefore);
    EXPECT_GT(swaps, 1000);
    EXPECT_GT(outcomes["written"], 0);
    std::cout << "[ FIGURE   ] " << writes << " writes while the folders were swapped " << swaps << " times: " << outcomes["written"]
              << " written, " << outcomes["refused"] << " refused, " << outcomes["failed"] << " failed\n";
}

// Whether a rename into a held folder lands in that folder after the folder was moved, as the
// writer assumes of this system: under Wine it goes by the folder's old path.
TEST_F(GuardedWrite, ARenameIntoAHeldFolderThatWasMovedLandsWhereTheSystemIsSaidToPutIt) {
    const std::string unixUser = zvtest::WineUnixPath(user);
    if (unixUser.empty())
        GTEST_SKIP() << "moves a held folder from the Unix side: Wine only";
    ASSERT_TRUE(CreateDirectoryA((user + "\\held").c_str(), nullptr));
    DWORD error = 0;
    const UniqueHandle parent(CreateFileA(user.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const UniqueHandle held = OpenInFolder(parent.get(), L"held", true, false, 0, error);
    ASSERT_TRUE(held) << error;
    const UniqueHandle file = OpenInFolder(held.get(), L"staged", false, true, GENERIC_WRITE | DELETE, error);
    ASSERT_TRUE(file) << error;
    // Held without delete sharing: the system moves it for nobody.
    EXPECT_FALSE(MoveFileA((user + "\\held").c_str(), (user + "\\moved").c_str()));
    ASSERT_TRUE(zvtest::RunUnixCommand("Z:\\bin\\mv \"" + unixUser + "/held\" \"" + unixUser + "/moved\""));
    // Wine tells nothing of the Unix program's end: its work is waited for.
    for (int i = 0; i < 200 && !DirectoryExists(user + "\\moved"); ++i)
        Sleep(50);
    ASSERT_TRUE(DirectoryExists(user + "\\moved"));
    const bool renamed = RenameInFolder(file.get(), held.get(), L"placed", true, error);
    EXPECT_EQ(renamed && FileExists(user + "\\moved\\placed"), RenameFollowsTheHeldFolder())
        << "renamed " << renamed << ", error " << error;
    // What is made by its name in the held folder lands there under every system.
    const UniqueHandle made = OpenInFolder(held.get(), L"made", false, true, GENERIC_WRITE, error);
    EXPECT_TRUE(made);
    EXPECT_TRUE(FileExists(user + "\\moved\\made"));
}

// Where a pushed package's files may go, judged on the disk of this machine (under Wine: the
// prefix's C: drive, its Z: drive and Unix links), and the private folder where they wait.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/ownplaces.h"
#include "base/usersecurity_win32.h"
#include "base/usersid_win32.h"
#include "enterprise/pushtargets_win32.h"
#include "enterprise/pushwrite_win32.h"
#include "enterprise/selfupdate.h"
#include "taskmodel/folders.h"
#include "testsupport/disklinks_win32.h"

using namespace zv;

namespace {

// Capital and small U with diaeresis in the system code page (Windows-1252): a letter outside a to z.
constexpr const char* UpperUe = "\xDC";
constexpr const char* LowerUe = "\xFC";

std::string TempFolder() {
    char temp[MAX_PATH + 1] = "";
    GetTempPathA(MAX_PATH, temp);
    std::string folder = temp;
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

// A program folder and a data folder on the C: drive, each with a letter outside a to z in its
// name, with the program's files and the task list in them.
class PushPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        root = TempFolder() + "\\zvplaces-" + std::to_string(GetCurrentProcessId());
        program = root + "\\Programm " + UpperUe + "bersicht";
        data = root + "\\Daten " + UpperUe + "bersicht";
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA(program.c_str(), nullptr);
        CreateDirectoryA(data.c_str(), nullptr);
        ASSERT_TRUE(WriteFileReplacing(program + "\\Zentrova.exe", "program"));
        ASSERT_TRUE(WriteFileReplacing(data + "\\TASKS.ZVD", "tasks"));
    }
    void TearDown() override {
        for (const std::string& link : links)
            zvtest::RemoveFolderLink(link);
        for (const char* file : {"\\Zentrova.exe", "\\constants.ini"})
            (void)DeleteFileIfExists(program + file);
        for (const char* file : {"\\TASKS.ZVD", "\\~TASKS.ZVD", "\\hard.lnk", "\\saved.lnk"})
            (void)DeleteFileIfExists(data + file);
        RemoveDirectoryA(program.c_str());
        RemoveDirectoryA(data.c_str());
        RemoveDirectoryA(root.c_str());
    }

    TProtectedPlaces Places() const {
        return TProtectedPlaces({program + "\\"},
                                {program + "\\constants.ini", data + "\\TASKS.ZVD", data + "\\~TASKS.ZVD"});
    }
    std::string Link(const std::string& name, const std::string& target) {
        const std::string link = root + "\\" + name;
        const std::string failed = zvtest::MakeFolderLink(link, target);
        EXPECT_EQ(failed, "");
        links.push_back(link);
        return link;
    }
    // The refusal of a target as the receiver sees it: resolved first, as every target is.
    std::string Refusal(const TProtectedPlaces& places, const std::string& target) const {
        std::string why;
        const auto resolved = ResolveTargetPath(target, why);
        if (!resolved)
            return "unresolved: " + why;
        return WriteTargetRefusal(places, *resolved);
    }

    std::string root, program, data;
    std::vector<std::string> links;
};

} // namespace

TEST_F(PushPlaces, EveryAliasOfTheProgramFolderAndTheProgramsFilesIsRefusedLikeThePlaceItself) {
    const TProtectedPlaces places = Places();
    const std::string programZ = zvtest::ThroughZDrive(program), dataZ = zvtest::ThroughZDrive(data);
    const std::string programLink = Link("ProgLink", program), dataLink = Link("DataLink", data);
    // The case of a letter outside a to z: the file system folds it, a plain upper-casing does not.
    const std::string programCase = root + "\\PROGRAMM " + LowerUe + "BERSICHT";
    const std::string dataCase = root + "\\daten " + LowerUe + "bersicht";
    std::vector<std::string> hostile;
    for (const std::string& folder : {program, programLink, programCase})
        for (const char* name : {"\\Zentrova.exe", "\\version.dll", "\\constants.ini", "\\sub\\new.dll"})
            hostile.push_back(folder + name);
    for (const std::string& folder : {data, dataLink, dataCase})
        for (const char* name : {"\\TASKS.ZVD", "\\~TASKS.ZVD", "\\tasks.zvd."})
            hostile.push_back(folder + name);
    if (!programZ.empty()) {
        EXPECT_NE(GetFileAttributesA((programZ + "\\Zentrova.exe").c_str()), INVALID_FILE_ATTRIBUTES) << programZ;
        for (const char* name : {"\\Zentrova.exe", "\\version.dll", "\\constants.ini"})
            hostile.push_back(programZ + name);
        for (const char* name : {"\\TASKS.ZVD", "\\~TASKS.ZVD"})
            hostile.push_back(dataZ + name);
    }
    // Another name for the task list's own bytes in another folder: a hard link.
    const std::string hard = data + "\\hard.lnk";
    ASSERT_TRUE(CreateHardLinkA(hard.c_str(), (data + "\\TASKS.ZVD").c_str(), nullptr));
    hostile.push_back(hard);
    // A target whose own folder is a link, whatever it leads to.
    hostile.push_back(dataLink + "\\TASKS.ZVD.bak");
    for (const std::string& target : hostile)
        EXPECT_NE(Refusal(places, target), "") << target;

    // Beside them, the user's own files may be written.
    for (const std::string& target :
         {data + "\\notes.txt", data + "\\TASKS.ZVD.bak", root + "\\Programm\\x.dll", root + "\\out\\TASKS.ZVD"})
        EXPECT_EQ(Refusal(places, target), "") << target;
}

// A download of a run of no list (played steps, a macro, an automation caller) knows the service's
// list all the same: kept outside the program folder, it and its backup are refused under every
// spelling, and so are the names they are written through.
TEST_F(PushPlaces, ADownloadOfARunOfNoListNeverWritesTheServicesListOrItsBackup) {
    ASSERT_TRUE(WriteFileReplacing(data + "\\~TASKS.ZVD", "backup"));
    KeepServiceTaskFile(data + "\\TASKS.ZVD");
    char shortData[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(data.c_str(), shortData, MAX_PATH), 0u);
    ASSERT_NE(std::string(shortData), data);
    std::vector<std::string> hostile{data + "\\TASKS.ZVD",
                                     data + "\\tasks.zvd.",
                                     data + "\\TASKS.ZVD . ",
                                     data + "\\~TASKS.ZVD",
                                     data + "\\~tasks.ZVD..",
                                     data + "\\x\\..\\TASKS.ZVD",
                                     "\\\\?\\" + data + "\\TASKS.ZVD",
                                     std::string(shortData) + "\\TASKS.ZVD",
                                     Link("DataLink", data) + "\\TASKS.ZVD",
                                     data + "\\TASKS.ZVD.zvtmp",
                                     data + "\\~TASKS.ZVD.ZVLINK",
                                     data + "\\tasks.zvd.~zv12345678.zvtmp",
                                     data + "\\tasks.zvd.~zv12345678.zvlink"};
    if (const std::string dataZ = zvtest::ThroughZDrive(data); !dataZ.empty())
        hostile.push_back(dataZ + "\\TASKS.ZVD");
    // Other names for the list's own bytes, each judged by the file it leads to: a hard link, and a
    // link to the file in another folder (removed as a link however the test ends: under Wine
    // DeleteFile would remove the list).
    ASSERT_TRUE(CreateHardLinkA((data + "\\hard.lnk").c_str(), (data + "\\TASKS.ZVD").c_str(), nullptr));
    hostile.push_back(data + "\\hard.lnk");
    struct FileLink {
        std::string Path;
        ~FileLink() { zvtest::RemoveFileLinks({Path}); }
    } fileLink{root + "\\list.lnk"};
    ASSERT_EQ(zvtest::MakeFileLinks({{fileLink.Path, data + "\\TASKS.ZVD"}}), "");
    hostile.push_back(fileLink.Path);
    for (const std::string& target : hostile)
        EXPECT_NE(OwnFileDownloadRefusal("", target), "") << target;
    for (const std::string& target : {data + "\\notes.txt", data + "\\TASKS.ZVD.bak", root + "\\TASKS.ZVD"})
        EXPECT_EQ(OwnFileDownloadRefusal("", target), "") << target;

    // A save puts a new file in the list's place: the places are taken again, so the new list's
    // bytes are refused under another name too.
    ASSERT_TRUE(WriteFileReplacing(data + "\\TASKS.ZVD", "saved again"));
    ASSERT_TRUE(CreateHardLinkA((data + "\\saved.lnk").c_str(), (data + "\\TASKS.ZVD").c_str(), nullptr));
    EXPECT_NE(OwnFileDownloadRefusal("", data + "\\saved.lnk"), "");
    EXPECT_EQ(OwnFileDownloadRefusal("", data + "\\notes.txt"), "");
}

// A download looks at its target again once its part file is made and before the rename, and
// those looks lean on what the first one saw: each still sees whatever changed at the path since,
// a file put at the name that is the list under another name (also after a save replaced the list)
// and the folder swapped for a link to the list's folder.
TEST_F(PushPlaces, ADownloadsLooksAgainSeeWhateverChangedAtThePathSinceItsFirstLook) {
    const std::string list = data + "\\TASKS.ZVD";
    KeepServiceTaskFile(list);
    const std::string user = root + "\\user", moved = root + "\\user.moved";
    ASSERT_TRUE(CreateDirectoryA(user.c_str(), nullptr));
    struct Cleanup {
        std::string Moved;
        ~Cleanup() {
            for (const char* file : {"\\old.bin", "\\fresh.bin"})
                (void)DeleteFileIfExists(Moved + file);
            RemoveDirectoryA(Moved.c_str());
        }
    } cleanup{moved};
    const std::string old = user + "\\old.bin", fresh = user + "\\fresh.bin", named = user + "\\TASKS.ZVD";
    ASSERT_TRUE(WriteFileReplacing(old, "old"));
    for (const std::string& target : {old, fresh, named}) {
        EXPECT_EQ(OwnFileDownloadRefusal("", target), "") << target;
        EXPECT_EQ(OwnFileDownloadRefusal("", target), "") << target << " looked at again, nothing changed";
    }

    ASSERT_TRUE(DeleteFileA(old.c_str()));
    ASSERT_TRUE(CreateHardLinkA(old.c_str(), list.c_str(), nullptr));
    EXPECT_NE(OwnFileDownloadRefusal("", old), "") << "a user's file replaced by a hard link to the list";
    ASSERT_TRUE(DeleteFileA(old.c_str()));

    ASSERT_TRUE(WriteFileReplacing(list, "saved"));
    ASSERT_TRUE(CreateHardLinkA(fresh.c_str(), list.c_str(), nullptr));
    EXPECT_NE(OwnFileDownloadRefusal("", fresh), "") << "a new name made a hard link to the list a save put in place";
    ASSERT_TRUE(DeleteFileA(fresh.c_str()));

    EXPECT_EQ(OwnFileDownloadRefusal("", named), "");
    ASSERT_TRUE(MoveFileA(user.c_str(), moved.c_str()));
    Link("user", data);
    EXPECT_NE(OwnFileDownloadRefusal("", named), "") << "the folder swapped for a link to the list's folder";
    EXPECT_EQ(ReadFileBytes(list).value_or(""), "saved");
}

TEST_F(PushPlaces, FileNamesCompareWithTheSystemsCaseFoldingOfEveryLetter) {
    EXPECT_TRUE(SameFileName("TASKS.ZVD", "tasks.zvd"));
    EXPECT_TRUE(SameFileName("\xDC"
                             "bersicht.ini",
                             "\xFC"
                             "BERSICHT.INI"));
    EXPECT_TRUE(SameFileName("\xC9t\xE9.txt", "\xE9T\xC9.TXT"));
    EXPECT_FALSE(SameFileName("TASKS.ZVD", "TASKS.ZV"));
    EXPECT_FALSE(SameFileName("U.txt", "\xDC.txt"));
}

TEST(PushStaging, StagedFilesGetTheFoldersOwnerOnlyListAndComeBackOnlyAsTheyWereWritten) {
    std::string folder;
    {
        TStagingFolder staging;
        ASSERT_TRUE(staging.ok());
        folder = staging.Path();
        ASSERT_TRUE(staging.Add("first"));
        ASSERT_TRUE(staging.Add(std::string("\0\1\2", 3)));
        EXPECT_EQ(staging.Read(0), "first");
        EXPECT_EQ(staging.Read(1), std::string("\0\1\2", 3));

        // The folder passes its list on to what is made in it (Wine shows a folder's list from the
        // Unix permissions only, so this is the list asked for), and each file carries it: this
        // user and the system, nobody else.
        EXPECT_EQ(UserAndSystemSecurity(true).Sddl(), "D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;" + CurrentUserSid() + ")");
        PACL acl = nullptr;
        UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
        ASSERT_EQ(GetNamedSecurityInfoA((folder + "\\0.part").c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &acl, nullptr, descriptor.put()),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_NE(acl, nullptr);
        std::vector<std::string> allowed;
        for (DWORD i = 0; i < acl->AceCount; ++i) {
            ACCESS_ALLOWED_ACE* ace = nullptr;
            ASSERT_TRUE(GetAce(acl, i, reinterpret_cast<void**>(&ace)));
            ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            char* sid = nullptr;
            ASSERT_TRUE(ConvertSidToStringSidA(&ace->SidStart, &sid));
            allowed.push_back(sid);
            LocalFree(sid);
        }
        std::sort(allowed.begin(), allowed.end());
        std::vector<std::string> expected{"S-1-5-18", CurrentUserSid()};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(allowed, expected);

        // Bytes changed in the folder while the user was asked are not handed on.
        ASSERT_TRUE(WriteFileReplacing(folder + "\\1.part", "other"));
        EXPECT_FALSE(staging.Read(1));
        EXPECT_FALSE(staging.Read(2));
    }
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(PushStaging, AReceivedPackageIsReadOnlyWithTheBytesItsReceiveFingerprinted) {
    const std::string path = TempFolder() + "\\zvpush-received-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    ASSERT_TRUE(WriteFileReplacing(path, "package bytes"));
    ReceivedFile file;
    file.Path = path;
    file.Sha256 = ent::Sha256Hex("package bytes");
    std::string why;
    EXPECT_EQ(ReadReceivedPackage(file, why), "package bytes");
    ASSERT_TRUE(WriteFileReplacing(path, "package bytez"));
    EXPECT_FALSE(ReadReceivedPackage(file, why));
    EXPECT_EQ(why, "its bytes changed after they arrived");
    (void)DeleteFileIfExists(path);
    EXPECT_FALSE(ReadReceivedPackage(file, why));
    EXPECT_EQ(why, "it is gone");
}

// A staging folder is told by the mark the service writes in it, which names that very folder, not
// by its name: only a folder whose own mark nobody holds goes, with the service's files in it; a
// folder without the mark, with another text in it, with the fixed first line alone or a copy of
// another folder's mark, one whose mark is held, and a link to a marked folder stay, and so does a
// file of somebody else's in a marked folder (which then stays too, said with why).
TEST(PushStaging, OnlyStagingFoldersWithAMarkNobodyHoldsAreRemovedWithTheServicesFiles) {
    const std::string temp = TempFolder() + "\\" + TStagingFolder::Prefix;
    const std::string mark = std::string("\\") + TStagingFolder::MarkName;
    const std::string itsOwn = "<its own>"; // the mark the folder's service would write
    const std::string linked = TempFolder() + "\\linked-staging-" + std::to_string(GetCurrentProcessId());
    const std::string ended = temp + "ended-" + std::to_string(GetCurrentProcessId());
    struct Case {
        std::string Folder;
        std::optional<std::string> Mark; // its text
        bool Held, Extra, Removed;
    };
    const Case cases[] = {
        {ended, itsOwn, false, false, true},
        {temp + "held-" + std::to_string(GetCurrentProcessId()), itsOwn, true, false, false},
        {temp + "notes", std::nullopt, false, false, false},
        {temp + "7.0000000000000000", "Somebody's staging folder\n", false, false, false},
        {temp + "fixed-" + std::to_string(GetCurrentProcessId()), std::string(TStagingFolder::MarkText), false, false,
         false},
        {temp + "copied-" + std::to_string(GetCurrentProcessId()), "<copy of the ended one's>", false, false, false},
        {temp + "extra-" + std::to_string(GetCurrentProcessId()), itsOwn, false, true, false},
        {linked, itsOwn, false, false, false}, // reached only through the link below
    };
    const auto markOf = [](const std::string& folder) {
        const UniqueHandle handle(CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return handle ? TStagingFolder::MarkOf(handle.get()) : std::string();
    };
    for (const Case& c : cases)
        CreateDirectoryA(c.Folder.c_str(), nullptr);
    std::vector<HeldFile> held;
    for (Case c : cases) {
        if (c.Mark == itsOwn)
            c.Mark = markOf(c.Folder);
        else if (c.Mark == "<copy of the ended one's>")
            c.Mark = markOf(ended);
        ASSERT_NE(c.Mark, "") << c.Folder;
        ASSERT_TRUE(WriteFileReplacing(c.Folder + "\\0.part", "staged"));
        if (c.Extra) {
            ASSERT_TRUE(WriteFileReplacing(c.Folder + "\\mine.txt", "the user's"));
        }
        if (c.Held) {
            held.push_back(HeldFile::CreateNew(c.Folder + mark));
            ASSERT_TRUE(held.back() && held.back().Append(*c.Mark));
        } else if (c.Mark) {
            ASSERT_TRUE(WriteFileReplacing(c.Folder + mark, *c.Mark));
        }
    }
    const std::string link = temp + "link-" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(zvtest::MakeFolderLink(link, linked), "");
    std::vector<std::pair<std::string, std::string>> reported;
    RemoveLeftoverStaging(
        [&](const std::string& folder, const std::string& failure) { reported.emplace_back(folder, failure); });
    EXPECT_TRUE(FileExists(linked + "\\0.part"));
    zvtest::RemoveFolderLink(link);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        EXPECT_EQ(DirectoryExists(c.Folder), !c.Removed);
        EXPECT_EQ(FileExists(c.Folder + "\\0.part"), !c.Removed && !c.Extra);
        const auto said = std::find_if(reported.begin(), reported.end(), [&](const auto& r) { return r.first == c.Folder; });
        if (c.Removed || c.Extra) {
            ASSERT_NE(said, reported.end());
            EXPECT_EQ(said->second.empty(), c.Removed) << said->second;
        } else {
            EXPECT_EQ(said, reported.end());
        }
        if (c.Extra) {
            EXPECT_EQ(ReadFileBytes(c.Folder + "\\mine.txt"), "the user's");
        }
        for (const std::string& file : {std::string("\\0.part"), std::string("\\mine.txt"), mark})
            (void)DeleteFileIfExists(c.Folder + file);
    }
    held.clear();
    for (const Case& c : cases) {
        (void)DeleteFileIfExists(c.Folder + mark);
        RemoveDirectoryA(c.Folder.c_str());
    }
    // This process's own folders stay while it uses them.
    TStagingFolder own;
    ASSERT_TRUE(own.ok());
    ASSERT_TRUE(own.Add("staged"));
    RemoveLeftoverStaging({});
    EXPECT_EQ(own.Read(0), "staged");
}

// The private folder where a pushed package's files wait for the user's answer, the removal of
// those an abruptly ended service left, and the received package read again.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/usersecurity_win32.h"
#include "base/usersid_win32.h"
#include "enterprise/pushstaging_win32.h"
#include "enterprise/selfupdate.h"
#include "taskmodel/folders.h"
#include "testsupport/disklinks_win32.h"
#include "testsupport/tempfolder_win32.h"

using namespace zv;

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
    const std::string path =
        zvtest::TempFolder() + "\\zvpush-received-" + std::to_string(GetCurrentProcessId()) + ".tmp";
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
    const std::string temp = zvtest::TempFolder() + "\\" + TStagingFolder::Prefix;
    const std::string mark = std::string("\\") + TStagingFolder::MarkName;
    const std::string itsOwn = "<its own>"; // the mark the folder's service would write
    const std::string linked = zvtest::TempFolder() + "\\linked-staging-" + std::to_string(GetCurrentProcessId());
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
        const auto said =
            std::find_if(reported.begin(), reported.end(), [&](const auto& r) { return r.first == c.Folder; });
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

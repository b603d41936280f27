// Where a pushed package's files may go, judged on the disk of this machine (under Wine: the
// prefix's C: drive, its Z: drive and Unix links), and the private folder where they wait.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/usersecurity_win32.h"
#include "base/usersid_win32.h"
#include "enterprise/pushtargets_win32.h"
#include "enterprise/pushwrite_win32.h"
#include "enterprise/selfupdate.h"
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
        for (const char* file : {"\\TASKS.ZVD", "\\~TASKS.ZVD", "\\hard.lnk"})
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

// A staging folder belongs to a process told by its number and the time it started: a later process
// given the number of one that ended abruptly does not keep the folder that one left.
TEST(PushStaging, StagingFoldersOfAServiceThatEndedAbruptlyAreRemovedAndLiveOnesStay) {
    const std::string temp = TempFolder() + "\\" + TStagingFolder::Prefix;
    // A process that runs (this program once more, held before its first instruction), and when it
    // started.
    char self[MAX_PATH] = "";
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessA(self, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                               &started));
    const UniqueHandle process(started.hProcess), thread(started.hThread);
    FILETIME created{}, exited{}, kernel{}, user{};
    ASSERT_TRUE(GetProcessTimes(process.get(), &created, &exited, &kernel, &user));
    const auto mark = [](DWORD id, const FILETIME& start) {
        char text[64] = "";
        std::snprintf(text, sizeof text, "%lu.%08lx%08lx", static_cast<unsigned long>(id),
                      static_cast<unsigned long>(start.dwHighDateTime), static_cast<unsigned long>(start.dwLowDateTime));
        return std::string(text);
    };
    FILETIME earlier = created;
    earlier.dwLowDateTime -= 10000000; // a second before: another process of that number
    struct Case {
        std::string Folder;
        bool Stays;
    };
    const Case cases[] = {
        {temp + mark(started.dwProcessId, created) + "-1-1", true},
        {temp + mark(started.dwProcessId, earlier) + "-1-1", false},
        {temp + std::to_string(started.dwProcessId) + "-1-1", true}, // an earlier version's name
        {temp + "4294967291-1-1", false},                            // no process has that number
        {temp + mark(4294967291u, created) + "-1-1", false},
        {temp + mark(GetCurrentProcessId(), earlier) + "-1-1", false},
        {temp + std::to_string(GetCurrentProcessId()) + "-1-1", false},
    };
    for (const Case& c : cases) {
        CreateDirectoryA(c.Folder.c_str(), nullptr);
        ASSERT_TRUE(WriteFileReplacing(c.Folder + "\\0.part", "staged"));
    }
    std::vector<std::string> removed;
    RemoveLeftoverStaging([&](const std::string& folder, const std::string& failure) {
        EXPECT_EQ(failure, "") << folder;
        removed.push_back(folder);
    });
    TerminateProcess(process.get(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        EXPECT_EQ(GetFileAttributesA(c.Folder.c_str()) != INVALID_FILE_ATTRIBUTES, c.Stays);
        EXPECT_EQ(std::count(removed.begin(), removed.end(), c.Folder), c.Stays ? 0 : 1);
        (void)DeleteFileIfExists(c.Folder + "\\0.part");
        RemoveDirectoryA(c.Folder.c_str());
    }
    // This process's own folders are named so that they stay.
    TStagingFolder own;
    ASSERT_TRUE(own.ok());
    RemoveLeftoverStaging({});
    EXPECT_NE(GetFileAttributesA(own.Path().c_str()), INVALID_FILE_ATTRIBUTES);
}

// The files Zentrova never writes for someone else, judged on the disk of this machine (under Wine:
// the prefix's C: drive, its Z: drive and Unix links), for pushed files and downloads alike.
#include <gtest/gtest.h>

#include <windows.h>

#include <malloc.h>

#include <string>
#include <thread>
#include <vector>

#include "base/fileio.h"
#include "base/ownplaces.h"
#include "guardedwrite/guardedwriter_win32.h"
#include "guardedwrite/protectedplaces_win32.h"
#include "testsupport/disklinks_win32.h"
#include "testsupport/tempfolder_win32.h"

using namespace zv;

namespace {

// Capital and small U with diaeresis in the system code page (Windows-1252): a letter outside a to z.
constexpr const char* UpperUe = "\xDC";
constexpr const char* LowerUe = "\xFC";

// A program folder and a data folder on the C: drive, each with a letter outside a to z in its
// name, with the program's files and the task list in them.
class ProtectedPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        root = zvtest::TempFolder() + "\\zvplaces-" + std::to_string(GetCurrentProcessId());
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

TEST_F(ProtectedPlaces, EveryAliasOfTheProgramFolderAndTheProgramsFilesIsRefusedLikeThePlaceItself) {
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
TEST_F(ProtectedPlaces, ADownloadOfARunOfNoListNeverWritesTheServicesListOrItsBackup) {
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
TEST_F(ProtectedPlaces, ADownloadsLooksAgainSeeWhateverChangedAtThePathSinceItsFirstLook) {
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

// A download holds the folder it writes in from before its place is judged, and the judgement is
// of that very folder: where a link on the way led to the list's folder as the folder was held and
// elsewhere at the look (to be turned back before the part file is made), the list's name is
// refused all the same, and a judgement of another held folder does not stand for it.
TEST_F(ProtectedPlaces, ADownloadJudgesTheFolderItHoldsNotWhereItsPathLeadsAtTheLook) {
    const std::string list = data + "\\TASKS.ZVD";
    KeepServiceTaskFile(list);
    struct Folder {
        std::string Path;
        ~Folder() { RemoveDirectoryA(Path.c_str()); }
    } elsewhere{root + "\\elsewhere"};
    ASSERT_TRUE(CreateDirectoryA(elsewhere.Path.c_str(), nullptr));
    const std::string flip = Link("flip", data), target = flip + "\\TASKS.ZVD";
    const HeldFolder listsFolder = HeldFolder::Open(flip);
    ASSERT_TRUE(listsFolder);
    EXPECT_NE(OwnFileDownloadRefusal("", target, &listsFolder), "");

    zvtest::RemoveFolderLink(flip);
    ASSERT_EQ(zvtest::MakeFolderLink(flip, elsewhere.Path), "");
    EXPECT_EQ(OwnFileDownloadRefusal("", target), "") << "the folder the path leads to now may take the name";
    EXPECT_NE(OwnFileDownloadRefusal("", target, &listsFolder), "") << "the held folder is the list's";
    const HeldFolder other = HeldFolder::Open(flip);
    ASSERT_TRUE(other);
    EXPECT_EQ(OwnFileDownloadRefusal("", target, &other), "");
    EXPECT_NE(OwnFileDownloadRefusal("", target, &listsFolder), "")
        << "the judgement of the other held folder, at the same path, was taken for this one";

    // Files in the held folder: a user's file may be replaced; a link there to the list is judged
    // by the file it leads to.
    const std::string user = elsewhere.Path + "\\user.txt";
    struct Files {
        std::string User, Link;
        ~Files() {
            zvtest::RemoveFileLinks({Link});
            (void)DeleteFileIfExists(User);
        }
    } files{user, elsewhere.Path + "\\list.lnk"};
    ASSERT_TRUE(WriteFileReplacing(user, "user"));
    ASSERT_EQ(zvtest::MakeFileLinks({{files.Link, list}}), "");
    EXPECT_EQ(OwnFileDownloadRefusal("", flip + "\\user.txt", &other), "");
    EXPECT_NE(OwnFileDownloadRefusal("", flip + "\\list.lnk", &other), "");
    EXPECT_EQ(ReadFileBytes(list).value_or(""), "tasks");
}

// A run's thread that judged a download ends like any other: what the judgement keeps for the
// thread's next look is gone with it and the heap stays whole (the runtime's thread-exit clean-up
// ran a kept judgement's destructor on storage it had already freed, and the service crashed as a
// run that had downloaded ended).
TEST_F(ProtectedPlaces, ThreadsThatJudgedADownloadEndAndLeaveTheHeapWhole) {
    KeepServiceTaskFile(data + "\\TASKS.ZVD");
    const std::string target = root + "\\download.bin";
    for (int round = 0; round < 200; ++round) {
        std::string why = "not judged";
        std::thread run([&] {
            why = OwnFileDownloadRefusal("", target);
            why += OwnFileDownloadRefusal("", target); // the second look leans on the first
            // Strings that reuse what the thread's clean-up freed.
            std::vector<std::string> churn(8, std::string(40, 'x'));
        });
        run.join();
        ASSERT_EQ(why, "") << "round " << round;
        ASSERT_EQ(_heapchk(), _HEAPOK) << "round " << round;
    }
}

TEST_F(ProtectedPlaces, FileNamesCompareWithTheSystemsCaseFoldingOfEveryLetter) {
    EXPECT_TRUE(SameFileName("TASKS.ZVD", "tasks.zvd"));
    EXPECT_TRUE(SameFileName("\xDC"
                             "bersicht.ini",
                             "\xFC"
                             "BERSICHT.INI"));
    EXPECT_TRUE(SameFileName("\xC9t\xE9.txt", "\xE9T\xC9.TXT"));
    EXPECT_FALSE(SameFileName("TASKS.ZVD", "TASKS.ZV"));
    EXPECT_FALSE(SameFileName("U.txt", "\xDC.txt"));
}

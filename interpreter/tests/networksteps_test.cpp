// The remote-name helpers of the FTP steps: the folder part of a remote path and the mask
// filter of a listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/fileio.h"
#include "interpreter/interpreter.h"
#include "interpreter/netplatform.h"
#include "interpreter/networksteps.h"
#include "tests/recordingplatform.h"
#ifdef _WIN32
#include "testsupport/disklinks_win32.h"
#endif

namespace zv {
namespace {

// Each case pairs a remote path with the folder part RemoteDirOf should give, ending at its last
// separator. When a forward slash is present only slashes count, so "a/b\\c.txt" gives "a/".
// Without one, backslashes and a drive colon count, so "C:\\in\\x" gives "C:\\in\\" and "C:x"
// gives "C:". A bare mask or an empty path gives no folder.
TEST(NetworkSteps, RemoteDirOfPrefersTheSlash) {
    struct Case {
        std::string path, folder;
    };
    const Case cases[] = {
        {"/pub/*.txt", "/pub/"}, {"a/b\\c.txt", "a/"}, {"C:\\in\\x", "C:\\in\\"}, {"C:x", "C:"},
        {"*.txt", ""},           {"", ""},             {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteDirOf(c.path), c.folder) << c.path;
}

TEST(NetworkSteps, TheMaskKeepsMatchingNamesInAnyCase) {
    const std::vector<std::string> names = {"a.txt", "B.TXT", "a.txt.txt", "notes", "Alpha-Beta", "ab", ".txt"};
    struct Case {
        std::string pattern;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"/pub/*.txt", {"a.txt", "B.TXT", "a.txt.txt", ".txt"}},
        {"*.*", {"a.txt", "B.TXT", "a.txt.txt", ".txt"}},
        {"*", names},
        {"/pub/*", names},
        {"A*B*", {"Alpha-Beta", "ab"}},
        {"*b*", {"B.TXT", "Alpha-Beta", "ab"}},
        {"notes", {"notes"}},
        {"?otes*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterRemoteNames(names, c.pattern), c.kept) << c.pattern;
}

// An empty fault means the name is usable, and a device name is told apart by "names a device" in
// its fault. The table matches device stems in any case and behind an extension or trailing spaces
// ("nul.txt", "PRN ", "NUL .txt"). A longer stem such as "COM10" or a different word such as
// "NULL.txt" is accepted.
TEST(NetworkSteps, RemoteNamesWindowsWouldChangeOrTakeAsDevicesAreRefused) {
    struct Case {
        std::string name;
        bool usable;
        bool device;
    };
    const Case cases[] = {
        {"report.txt", true, false}, {".profile", true, false},  {"NULL.txt", true, false}, {"COM10", true, false},
        {"console.log", true, false}, {"a b.txt", true, false},  {"", false, false},        {".", false, false},
        {"..", false, false},        {"...", false, false},      {"  ", false, false},      {"a\\b.txt", false, false},
        {"a/b", false, false},       {"c:x", false, false},      {"a?b", false, false},     {"a*", false, false},
        {"a<b>", false, false},      {"a|b", false, false},      {"a\"b", false, false},   {"tab\there", false, false},
        {"NUL", false, true},        {"nul.txt", false, true},   {"Con", false, true},      {"COM1.log", false, true},
        {"lpt9", false, true},       {"AUX.tar.gz", false, true}, {"PRN ", false, true},    {"NUL .txt", false, true},
        {"CONOUT$", false, true},    {"COM\xB9", false, true},   {"lpt\xB2.txt", false, true}, {"COM\xB3 ", false, true},
        {"COM\xB4", true, false},
    };
    for (const Case& c : cases) {
        const std::string fault = LocalNameFault(c.name);
        EXPECT_EQ(fault.empty(), c.usable) << c.name << ": " << fault;
        EXPECT_EQ(fault.find("names a device") != std::string::npos, c.device) << c.name << ": " << fault;
    }
}

// Names that differ only in letter case or in trailing dots and spaces share one key, so once the
// first Add stores it, each of them is refused as a duplicate. A space inside the name, an extra
// character or a shorter extension gives a new key, and that name is added.
TEST(NetworkSteps, NamesWindowsStoresAsOneFileShareAKey) {
    const std::string key = StoredNameKey("C:\\in\\dup.txt");
    StoredNames written;
    EXPECT_TRUE(written.Add("C:\\in\\dup.txt"));
    for (const char* same : {"C:\\in\\dup.txt.", "C:\\in\\dup.txt ", "C:\\in\\DUP.TXT", "c:\\IN\\Dup.txt. ."}) {
        EXPECT_EQ(StoredNameKey(same), key) << same;
        EXPECT_FALSE(written.Add(same)) << same;
    }
    for (const char* other : {"C:\\in\\dup.txt2", "C:\\in\\dup .txt", "C:\\in\\dup.tx"}) {
        EXPECT_NE(StoredNameKey(other), key) << other;
        EXPECT_TRUE(written.Add(other)) << other;
    }
}

// The trail file a step names is held to the check downloads get: refused, it is neither emptied
// nor written, the log says so, and the step goes on without a trail.
std::string RefuseGuardedPlace(const std::string&, const std::string& local, const HeldFolder*) {
    // A non-empty reason refuses the target. Here any local path containing "guarded" is refused,
    // and every other path passes with an empty string.
    return local.find("guarded") != std::string::npos ? "it is the service's task list" : std::string();
}

TEST(NetworkSteps, ATrailFileTheDownloadCheckRefusesIsLeftAsItWas) {
    test::RecordingPlatform platform;
    platform.source.Env["ZENTROVA_NET_TIMEOUT"] = "5";
    UseDownloadTargetCheck(&RefuseGuardedPlace);
    // The check is process-wide. This destructor restores the default however the test leaves its
    // scope, so later tests run without it.
    struct Unset {
        ~Unset() { UseDownloadTargetCheck(nullptr); }
    } unset;
    ZVTask task;
    task.Name = "Net";
    ZVTaskInterpreter run(true, task, test::TestLogger(), nullptr, false);
    // Finds the handler by keyword in NetworkSteps() and calls it on the run. An unknown keyword
    // fails the test and returns -1.
    const auto step = [&run](const std::string& keyword, const std::string& params) {
        for (const StepEntry& entry : NetworkSteps())
            if (keyword == entry.Keyword)
                return entry.Handler(run, params);
        ADD_FAILURE() << "no handler for " << keyword;
        return -1;
    };
    const std::string work = ZV_TEST_WORK_DIR;
    // The second trail's path does not contain "guarded", so RefuseGuardedPlace passes it. The
    // test still expects it to be refused, left unchanged and logged like the first.
    const std::string list = work + "/guarded-tasks.zvd", own = work + "/trail.txt.~zv1234abcd.zvtmp";
    const std::string kept = "[TASK]\r\nName=kept\r\n";
    std::ofstream(list, std::ios::binary) << kept;
    std::ofstream(own, std::ios::binary) << kept;
    // Nothing listens on port 1: each step fails at its log-on, after the trail is opened.
    for (const std::string& trail : {list, own}) {
        for (const std::string& params :
             {"\"127.0.0.1\",\"u\",\"\",1,\"" + trail + "\",1",
              "\"127.0.0.1\",\"u\",\"\",1,\"" + work + "/got.bin\",\"x\",\"" + trail + "\",0"}) {
            // The trail is the fifth parameter of FTPLOGIN and the seventh of FTPDOWNLOAD. Only
            // the download line names got.bin, which picks the keyword. The log-on's last flag is
            // 1, asking for the trail to be emptied; the download's is 0.
            step(params.find("got.bin") != std::string::npos ? "FTPDOWNLOAD" : "FTPLOGIN", params);
            EXPECT_EQ(ReadFileBytes(trail), kept) << params;
        }
        bool logged = false;
        // Only a line naming this trail as not written, at level 90, counts. One such line
        // anywhere in the log is enough.
        for (const auto& [line, level] : platform.LogLines())
            logged = logged || (line.find("The FTP trail file " + trail + " is not written") != std::string::npos &&
                                level == 90);
        EXPECT_TRUE(logged) << trail;
    }
    // Any other trail file is emptied as the flag asks.
    const std::string free = work + "/free-trail.txt";
    std::ofstream(free, std::ios::binary) << "old lines\n";
    step("FTPLOGIN", "\"127.0.0.1\",\"u\",\"\",1,\"" + free + "\",1");
    // If the file cannot be read, value_or supplies "old lines", so a vanished file fails instead
    // of passing as emptied.
    EXPECT_EQ(ReadFileBytes(free).value_or("old lines").find("old lines"), std::string::npos);
}

// A trail file's folder swapped for a link to a guarded folder between the check and the open:
// no file is made there, and the file the guarded folder holds under that name is left as it was.
struct TrailSwap {
    // Folder holds the trail and Away is where the check moves it. Guarded is where the link left
    // in Folder's place leads. Looks counts the checks of paths under Folder.
    std::string Folder, Away, Guarded;
    int Looks = 0;
};
// Global because UseDownloadTargetCheck takes a plain function pointer. It is non-null only while
// the swap test runs.
TrailSwap* trailSwap = nullptr;

void MakeTrailFolderLink(const std::string& link, const std::string& target) {
#ifdef _WIN32
    EXPECT_EQ(zvtest::MakeFolderLink(link, target), "");
#else
    std::filesystem::create_directory_symlink(target, link);
#endif
}

void RemoveTrailFolderLink(const std::string& link) {
#ifdef _WIN32
    zvtest::RemoveFolderLink(link);
#else
    std::filesystem::remove(link);
#endif
}

// Refuses any path whose folder has the guarded folder's file index. At the first check of a path
// under Folder, it moves Folder aside and links that name to Guarded, so anything opened by name
// after the check lands in the guarded folder.
std::string SwapTheTrailsFolderAtTheFirstLook(const std::string&, const std::string& local, const HeldFolder*) {
    // Judged by what the folder is, whatever link leads to it.
    const std::string folder = local.substr(0, local.find_last_of("/\\"));
    // The first FileIndexAt must be non-zero, so two folders that have no index never compare
    // equal.
    if (trailSwap && FileIndexAt(folder) && FileIndexAt(folder) == FileIndexAt(trailSwap->Guarded))
        return "it lies in a guarded folder";
    if (trailSwap && local.rfind(trailSwap->Folder, 0) == 0 && ++trailSwap->Looks == 1) {
        std::filesystem::rename(trailSwap->Folder, trailSwap->Away);
        MakeTrailFolderLink(trailSwap->Folder, trailSwap->Guarded);
    }
    return {};
}

TEST(NetworkSteps, ATrailFileWhoseFolderIsSwappedAfterItsCheckMakesAndEmptiesNothingWhereTheSwapLeads) {
    test::RecordingPlatform platform;
    platform.source.Env["ZENTROVA_NET_TIMEOUT"] = "5";
    const std::string work = std::string(ZV_TEST_WORK_DIR) + "/trail-swap";
    std::filesystem::remove_all(work);
    TrailSwap swap{work + "/folder", work + "/folder-away", work + "/zz-guarded-place"};
    std::filesystem::create_directories(swap.Folder);
    std::filesystem::create_directories(swap.Guarded);
    const std::string kept = "[TASK]\r\nName=kept\r\n";
    std::ofstream(swap.Guarded + "/kept.txt", std::ios::binary) << kept;
    UseDownloadTargetCheck(&SwapTheTrailsFolderAtTheFirstLook);
    trailSwap = &swap;
    struct Unset {
        ~Unset() {
            UseDownloadTargetCheck(nullptr);
            trailSwap = nullptr;
        }
    } unset;
    ZVTask task;
    task.Name = "Net";
    ZVTaskInterpreter run(true, task, test::TestLogger(), nullptr, false);
    const auto login = [&run](const std::string& trail) {
        for (const StepEntry& entry : NetworkSteps())
            if (std::string(entry.Keyword) == "FTPLOGIN")
                return entry.Handler(run, "\"127.0.0.1\",\"u\",\"\",1,\"" + trail + "\",1");
        ADD_FAILURE() << "no FTPLOGIN";
        return -1;
    };
    // A new name: made where the swap leads, it would stay there empty.
    login(swap.Folder + "/trail.txt");
    // Neither the folder the link leads to nor the real folder moved aside may hold the new name.
    EXPECT_FALSE(std::filesystem::exists(swap.Guarded + "/trail.txt"));
    EXPECT_FALSE(std::filesystem::exists(swap.Away + "/trail.txt"));
    // The name of a file the guarded folder holds: neither emptied nor written.
    RemoveTrailFolderLink(swap.Folder);
    std::filesystem::rename(swap.Away, swap.Folder);
    swap.Looks = 0;
    login(swap.Folder + "/kept.txt");
    // kept.txt exists only in Guarded, so its unchanged bytes show the emptying flag never reached
    // it through the link.
    EXPECT_EQ(ReadFileBytes(swap.Guarded + "/kept.txt"), kept);
    int refused = 0;
    for (const auto& [line, level] : platform.LogLines())
        refused += line.find("The FTP trail file " + swap.Folder) != std::string::npos && level == 90;
    EXPECT_EQ(refused, 2);
    RemoveTrailFolderLink(swap.Folder);
    std::filesystem::remove_all(work);
}

} // namespace
} // namespace zv

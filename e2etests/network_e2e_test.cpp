// Network steps end to end: tasks with FTP, mail and PING steps run by the real Zentrova.exe
// against real servers on loopback (pyftpdlib, aiosmtpd, dovecot; run-with-servers starts them
// and gives their ports and folder in the environment).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/fileio.h"
#include "base/textconv.h"
#include "guardedwrite/partfile.h"
#include "guardedwrite/tests/lookalikes.h"
#include "inetkit/ftpclient.h"
#include "inetkit/neterror.h"
#include "inetkit/protocol.h"
#include "testsupport/disklinks_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

std::string Env(const char* name) {
    char value[1024] = "";
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

std::string Q(const std::string& text) { return "\"" + text + "\""; }

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// What one run told the configuration manager.
struct RunResult {
    std::vector<std::string> Status;
    std::vector<std::string> Errors;
    bool HasStatus(const std::string& part) const {
        return std::any_of(Status.begin(), Status.end(), [&](const auto& s) { return s.find(part) != std::string::npos; });
    }
    bool HasError(const std::string& text) const { return std::find(Errors.begin(), Errors.end(), text) != Errors.end(); }
    std::string LastError() const { return Errors.empty() ? std::string() : Errors.back(); }
    bool Ended(const std::string& task) const { return HasStatus("Task \"" + task + "\" ended."); }
    bool FailedAt(const std::string& task, int line) const {
        return HasStatus("Task \"" + task + "\" failed at line " + std::to_string(line));
    }
    bool StoppedAt(const std::string& task, int line) const {
        return HasStatus("Task \"" + task + "\" programatically stopped at line " + std::to_string(line));
    }
};

std::string Describe(const RunResult& r) {
    std::string out = "status:";
    for (const auto& s : r.Status)
        out += "\n  " + s;
    out += "\nerrors:";
    for (const auto& e : r.Errors)
        out += "\n  " + e;
    return out;
}

// The part files of this program in a folder (not the files named like part files of others).
std::vector<FolderFile> OwnPartFiles(const std::string& folder) {
    std::vector<FolderFile> own;
    for (FolderFile& f : FilesInFolder(folder, ".zvpart"))
        if (IsPartFileName(f.Name))
            own.push_back(std::move(f));
    return own;
}

class NetworkE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Env("ZV_TEST_FTP_PORT").empty()) << "run through e2etests/run-with-servers";
        serverRoot = Env("ZV_TEST_SERVER_ROOT");
        folder = std::string(ZV_TEST_WORK_DIR) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Each test starts from an empty folder: what an earlier run left (a folder a step
        // made, a downloaded file) would make the same steps fail or pass for the wrong reason.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "zverr.log"})
            (void)DeleteFileIfExists(Path(name));
        ASSERT_TRUE(CopyProgram("Zentrova.exe", folder));
        ASSERT_TRUE(CopyProgram("ZVNT.dll", folder));
        // Trail files go below the program folder: a file beside the program is never written for
        // a step.
        CreateDirectoryA(Path("trails").c_str(), nullptr);
        uidriver::PrepareWineWindows("Zentrova.exe");
        // A stalled server fails a step after 3 seconds without progress.
        SetEnvironmentVariableA("ZENTROVA_NET_TIMEOUT", "3");
    }

    void TearDown() override {
        if (!swap.empty()) {
            RemoveFolderOrLink(swap);
            RemoveFolderOrLink(away);
        }
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    std::string Port(const char* which) { return Env((std::string("ZV_TEST_") + which + "_PORT").c_str()); }
    std::string FtpHome(const std::string& rest = "") const { return serverRoot + "\\ftp" + (rest.empty() ? "" : "\\" + rest); }
    std::string Login(const std::string& portName = "FTP", const std::string& password = "secret",
                      const std::string& passive = "1") {
        return "FTPLOGIN: \"127.0.0.1\",\"zv\"," + Q(EncodePassword(password)) + "," + Port(portName.c_str()) + "," +
               Q(Path("trails\\trail.txt")) + ",1," + passive;
    }

    // Writes the tasks into the list (in the program folder, or in the folder given) and starts
    // the service on it.
    void StartWith(const std::vector<std::pair<std::string, TStrings>>& tasks, const std::string& listFolder = {}) {
        const std::string lists = listFolder.empty() ? folder : listFolder;
        ZVTaskList list(lists + "\\TASKS.ZVD");
        for (const auto& [name, steps] : tasks) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            t->Enabled = false;
            t->StartTime = Now() + 1;
            t->Steps = steps;
            t->StepCount = static_cast<int>(steps.size());
        }
        ASSERT_TRUE(list.SaveTaskFile().ok());
        std::string failure;
        window = StartAnnouncedService(service, settings, folder, lists, failure);
        ASSERT_NE(window, nullptr) << failure;
    }

    // Runs the task by name and answers what it reported once it has ended.
    RunResult Run(const std::string& name, DWORD timeoutMs = 60000) {
        const size_t from = settings.Messages.size();
        const int ends = settings.Count(ZVM_TASKEND);
        EXPECT_TRUE(PostRunTask(window, name));
        EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) > ends; }, timeoutMs)) << name;
        Pump(100);
        RunResult r;
        for (size_t i = from; i < settings.Messages.size(); ++i) {
            const auto& m = settings.Messages[i];
            if (m.Msg == ZVM_STATUSTEXT)
                r.Status.push_back(m.Text);
            else if (m.Msg == ZVM_TASKERROR)
                r.Errors.push_back(m.Text);
        }
        return r;
    }
    std::string Log() { return ReadFileText(Path("Zentrova.log")); }

    // The tasks "Into <name>" download into swap\<name>, their server pausing before it answers
    // TYPE. Runs one with `swap` a new empty folder, and meanwhile puts a link to `target` in its
    // place in one step (the folder goes to `away`); true when the run failed at its download.
    bool RunWithItsFolderSwapped(const std::string& name, const std::string& target) {
        // The last launch's run may still hold the folder for a moment after its end: the folder
        // and the link are made again until they are there, for a while.
        std::string why;
        const bool made = WaitUntil(
            [&] {
                RemoveFolderOrLink(swap);
                RemoveFolderOrLink(away);
                if (!CreateDirectoryA(swap.c_str(), nullptr))
                    why = "the folder: error " + std::to_string(GetLastError());
                else
                    why = MakeFolderLink(away, target);
                return why.empty();
            },
            10000);
        if (!made) {
            ADD_FAILURE() << "the folder or its link to " << target << " could not be made (" << why << ")";
            return false;
        }
        (void)DeleteFileIfExists(Path("trails\\trail.txt"));
        const int ends = settings.Count(ZVM_TASKEND);
        const size_t from = settings.Messages.size();
        EXPECT_TRUE(PostRunTask(window, "Into " + name));
        EXPECT_TRUE(WaitUntil(
            [&] { return ReadFileText(Path("trails\\trail.txt")).find("TYPE") != std::string::npos; }, 30000));
        const std::string exchanged = ExchangeFolderWithLink(swap, away, target);
        EXPECT_EQ(exchanged, "");
        EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) > ends; }, 60000));
        Pump(100);
        bool failed = false;
        for (size_t i = from; i < settings.Messages.size(); ++i)
            failed |= settings.Messages[i].Msg == ZVM_STATUSTEXT &&
                      settings.Messages[i].Text.find("Task \"Into " + name + "\" failed at line 1") != std::string::npos;
        return failed && exchanged.empty();
    }
    // No part file of a download left in the folder; where one stayed in the folder swapped away,
    // it holds no bytes.
    void ExpectNoPartBytes(const std::string& target) {
        EXPECT_TRUE(OwnPartFiles(target).empty());
        for (const FolderFile& f : OwnPartFiles(away))
            EXPECT_EQ(GetFileStamp(away + "\\" + f.Name)->Size, 0) << f.Name;
    }
    std::vector<std::pair<std::string, TStrings>> SwappedDownloadTasks(const std::vector<std::string>& names) {
        std::vector<std::pair<std::string, TStrings>> tasks;
        for (const std::string& name : names)
            tasks.push_back({"Into " + name,
                             {"FTPDOWNLOAD: \"127.0.0.1\",\"zv\"," + Q(EncodePassword("secret")) + "," + Port("PACE") +
                              "," + Q(Path("swap\\" + name)) + ",\"/listnames/ok.txt\"," + Q(Path("trails\\trail.txt")) +
                              ",1"}});
        return tasks;
    }

    std::string serverRoot;
    std::string folder;
    SettingsStandIn settings;
    ServiceProcess service;
    HWND window = nullptr;
    // The folder of the swapped downloads, and where it goes when a link takes its place.
    std::string swap, away;
};

// The part files of downloads to one target.
std::vector<std::string> PartFilesOf(const std::string& folder, const std::string& target) {
    std::vector<std::string> names;
    for (const FolderFile& f : OwnPartFiles(folder))
        if (f.Name.starts_with(target + ".~zv"))
            names.push_back(f.Name);
    return names;
}

// Files of the user named as this program names its part files, for targets of every kind and
// in every case, written a day before any download.
std::vector<std::string> WritePartFileLookAlikes(const std::string& folder, int count) {
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) {
        names.push_back(folder + "\\" + PartFileLookAlikeName(n));
        UniqueHandle file(CreateFileA(names.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        const std::string bytes = "user file " + std::to_string(n);
        DWORD written = 0;
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER then{{now.dwLowDateTime, now.dwHighDateTime}};
        then.QuadPart -= 24ull * 3600 * 10000000;
        const FILETIME dayBefore{then.LowPart, then.HighPart};
        if (!file || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            !SetFileTime(file.get(), nullptr, nullptr, &dayBefore))
            ADD_FAILURE() << names.back();
    }
    return names;
}

// The name of the part file of a download of stall.bin to the folder, once the server has sent
// what it sends before it stalls (64 KiB); empty when none came.
std::string WaitForStalledPart(const std::string& folder) {
    std::string part;
    WaitUntil(
        [&] {
            const auto parts = PartFilesOf(folder, "stall.bin");
            const auto stamp = parts.size() == 1 ? GetFileStamp(folder + "\\" + parts[0]) : std::nullopt;
            if (!stamp || stamp->Size < 65536)
                return false;
            part = parts[0];
            return true;
        },
        30000);
    return part;
}

void ExpectUntouched(const std::vector<std::string>& lookAlikes) {
    for (size_t n = 0; n < lookAlikes.size(); ++n)
        EXPECT_EQ(ReadFileText(lookAlikes[n]), "user file " + std::to_string(n)) << lookAlikes[n];
}

// Files of the user named as this program named its part files before: "good.txt.0.zvpart" ...
std::vector<std::string> WriteLookAlikes(const std::string& folder, const std::string& target, int last) {
    std::vector<std::string> names;
    for (int n = 0; n <= last; ++n) {
        names.push_back(folder + "\\" + target + "." + std::to_string(n) + ".zvpart");
        WriteBytes(names.back(), "user file " + std::to_string(n));
    }
    return names;
}

std::string Bytes(size_t n, int seed) {
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 31 + seed) ^ (i >> 9));
    return b;
}

} // namespace

TEST_F(NetworkE2E, FtpSessionStepsMoveFilesBothWaysAndManageFolders) {
    CreateDirectoryA(Path("out").c_str(), nullptr);
    CreateDirectoryA(Path("out\\sub.txt").c_str(), nullptr); // a folder the pattern matches: not sent
    CreateDirectoryA(Path("back").c_str(), nullptr);
    WriteBytes(Path("out\\one.txt"), "first file\r\n");
    WriteBytes(Path("out\\Two.TXT"), Bytes(200000, 2));
    WriteBytes(Path("out\\skip.bin"), "not matched");
    WriteBytes(Path("single.bin"), Bytes(1 << 20, 7));
    StartWith({
        {"Session",
         {Login(),
          "FTPMAKEDIR: \"/in\"",
          "FTPUPLOADEX: " + Q(Path("out\\*.txt")) + ",\"/in/\",2",
          "FTPUPLOADEX: " + Q(Path("single.bin")) + ",\"/in/single.bin\",0",
          "FTPRENAME: \"/in/single.bin\",\"/in/renamed.bin\"",
          "FTPDNLOADEX: \"/in/*.txt\"," + Q(Path("back")) + ",2",
          "FTPDNLOADEX: \"/in/renamed.bin\"," + Q(Path("back\\r.bin")) + ",0",
          "FTPCD: \"/in\"",
          "FTPDNLOADEX: \"*.bin\"," + Q(Path("back\\*.*")) + ",0",
          "FTPDELETE: \"*.txt\"",
          "FTPDELETE: \"renamed.bin\"",
          "FTPDELETE: \"/in/*.none\"", // nothing matches: nothing to delete
          "FTPCD: \"/\"",
          "FTPREMDIR: \"/in\"",
          "FTPLOGOUT: Current"}},
        {"Active",
         {Login("FTP", "secret", "x"), "FTPUPLOADEX: " + Q(Path("single.bin")) + ",\"active.bin\",0",
          "FTPDNLOADEX: \"active.bin\"," + Q(Path("back\\active-back.bin")) + ",0", "FTPDELETE: \"active.bin\"",
          "FTPLOGOUT: Current"}},
        {"Logout alone", {"FTPLOGOUT: Current"}},
        {"Quick",
         {"FTPUPLOAD: \"127.0.0.1\",\"zv\"," + Q(EncodePassword("secret")) + "," + Port("FTP") + "," +
              Q(Path("single.bin")) + ",\"quick.bin\"," + Q(Path("trails\\quick-trail.txt")) + ",0",
          "FTPDOWNLOAD: \"127.0.0.1\",\"zv\"," + Q(EncodePassword("secret")) + "," + Port("FTP") + "," +
              Q(Path("back\\quick-back.bin")) + ",\"quick.bin\",\"0\",0"}},
    });

    RunResult r = Run("Session");
    EXPECT_TRUE(r.Ended("Session")) << Describe(r);
    EXPECT_TRUE(r.HasStatus("Session::Logged on to FTP server."));
    EXPECT_TRUE(r.HasStatus("Session::Upload started."));
    EXPECT_TRUE(r.HasStatus("Session::Upload complete."));
    EXPECT_TRUE(r.HasStatus("Session::Download complete."));
    EXPECT_TRUE(r.HasStatus("Session::FTP Logout complete."));
    EXPECT_EQ(ReadFileText(Path("back\\one.txt")), "first file\r\n");
    EXPECT_EQ(ReadFileText(Path("back\\Two.TXT")), Bytes(200000, 2));
    EXPECT_EQ(ReadFileText(Path("back\\r.bin")), Bytes(1 << 20, 7));
    EXPECT_EQ(ReadFileText(Path("back\\renamed.bin")), Bytes(1 << 20, 7));
    EXPECT_FALSE(FileExists(Path("back\\skip.bin")));
    EXPECT_FALSE(FileExists(FtpHome("in"))); // emptied and removed
    const std::string trail = ReadFileText(Path("trails\\trail.txt"));
    EXPECT_NE(trail.find("USER zv\r\n"), std::string::npos) << trail; // text mode: CR LF
    EXPECT_NE(trail.find("PASS ********\r\n"), std::string::npos);
    EXPECT_EQ(trail.find("secret"), std::string::npos);
    EXPECT_NE(trail.find("226"), std::string::npos);
    const std::string log = Log();
    EXPECT_EQ(log.find(EncodePassword("secret")), std::string::npos) << "the step trace shows the password";

    r = Run("Active");
    EXPECT_TRUE(r.Ended("Active")) << Describe(r);
    EXPECT_EQ(ReadFileText(Path("back\\active-back.bin")), Bytes(1 << 20, 7));
    EXPECT_NE(Log().find("Active::Warning at Step 0: Syntax error at parameter 7.  Using default passive parameter."),
              std::string::npos);
    EXPECT_NE(ReadFileText(Path("trails\\trail.txt")).find("PORT 127,0,0,1,"), std::string::npos);

    r = Run("Logout alone");
    EXPECT_TRUE(r.Ended("Logout alone")) << Describe(r);

    r = Run("Quick");
    EXPECT_TRUE(r.Ended("Quick")) << Describe(r);
    EXPECT_EQ(ReadFileText(Path("back\\quick-back.bin")), Bytes(1 << 20, 7));
    EXPECT_NE(ReadFileText(Path("trails\\quick-trail.txt")).find("STOR quick.bin"), std::string::npos);
    EXPECT_EQ(ReadFileText(Path("trails\\quick-trail.txt")).find("RETR"), std::string::npos); // trail "0": none
}

TEST_F(NetworkE2E, FtpFailuresFailTheStepWithTheirTexts) {
    CreateDirectoryA(Path("in").c_str(), nullptr);
    // servers.py made /odd/a\b.txt, /clash/A.txt and /clash/a.txt, and the stalling stall.bin.
    StartWith({
        {"Wrong password", {Login("FTP", "wrong")}},
        {"Missing file", {Login(), "FTPDNLOADEX: \"/no-such.txt\"," + Q(Path("in\\x.txt")) + ",0", "FTPLOGOUT: Current"}},
        {"Refused",
         {"FTPDOWNLOAD: \"127.0.0.1\",\"zv\"," + Q(EncodePassword("secret")) + "," + Port("REFUSED") + "," +
          Q(Path("in\\r.bin")) + ",\"x.bin\",\"0\",0"}},
        {"Stalled", {Login("STALL"), "FTPDNLOADEX: \"stall.bin\"," + Q(Path("in")) + ",0"}},
        {"Silent", {Login("SILENT")}},
        {"No session", {"FTPCD: \"/\""}},
        {"No session download", {"FTPDNLOADEX: \"*.txt\"," + Q(Path("in")) + ",0"}},
        {"Odd name", {Login(), "FTPDNLOADEX: \"/odd/*.txt\"," + Q(Path("in")) + ",0"}},
        {"Clash", {Login(), "FTPDNLOADEX: \"/clash/*.txt\"," + Q(Path("in")) + ",0"}},
        {"Make twice", {Login(), "FTPMAKEDIR: \"/twice\"", "FTPMAKEDIR: \"/twice\""}},
        {"Upload missing", {Login(), "FTPUPLOADEX: " + Q(Path("none\\nothing.bin")) + ",\"/x.bin\",0"}},
        {"Stalled over a file", {Login("STALL"), "FTPDNLOADEX: \"stall.bin\"," + Q(Path("in\\good.txt")) + ",0"}},
        {"Quick stalled",
         {"FTPDOWNLOAD: \"127.0.0.1\",\"zv\"," + Q(EncodePassword("secret")) + "," + Port("STALL") + "," +
          Q(Path("in\\keep.txt")) + ",\"stall.bin\",\"0\",0"}},
        {"Stalled pattern", {Login("STALL"), "FTPDNLOADEX: \"stall*\"," + Q(Path("in")) + ",0"}},
        {"Upload pattern to nowhere",
         {Login(), "FTPUPLOADEX: " + Q(Path("out\\*.txt")) + ",\"/no-such-folder/\",0"}},
        {"Merged names", {Login(), "FTPDNLOADEX: \"/merge/*\"," + Q(Path("in")) + ",0"}},
        {"Device name", {Login(), "FTPDNLOADEX: \"/devices/*.txt\"," + Q(Path("in")) + ",0"}},
    });

    RunResult r = Run("Wrong password");
    EXPECT_TRUE(r.FailedAt("Wrong password", 1)) << Describe(r);
    EXPECT_EQ(r.LastError().rfind("Server Login FAILED:530", 0), 0u) << r.LastError();

    r = Run("Missing file");
    EXPECT_TRUE(r.FailedAt("Missing file", 2)) << Describe(r);
    EXPECT_EQ(r.LastError().rfind("File: /no-such.txt, FTP Error: 550", 0), 0u) << r.LastError();
    EXPECT_FALSE(FileExists(Path("in\\x.txt")));

    r = Run("Refused");
    EXPECT_TRUE(r.FailedAt("Refused", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Could not download the requested file: Connection refused.");
    EXPECT_NE(Log().find("Refused::Task: Refused FTP Quick Download failed:  Connection refused."), std::string::npos);

    const DWORD start = GetTickCount();
    r = Run("Stalled");
    EXPECT_LT(GetTickCount() - start, 20000u);
    EXPECT_TRUE(r.FailedAt("Stalled", 2)) << Describe(r);
    EXPECT_EQ(r.LastError(), "File: stall.bin, FTP Error: Timed out waiting for the server.");
    EXPECT_FALSE(FileExists(Path("in\\stall.bin"))); // no half file left behind

    r = Run("Silent");
    EXPECT_TRUE(r.FailedAt("Silent", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Server Login FAILED:Timed out waiting for the server.");

    r = Run("No session");
    EXPECT_TRUE(r.FailedAt("No session", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "No FTP session has been established using the FTPLOGIN command.");
    r = Run("No session download");
    EXPECT_EQ(r.LastError(), "Download FAILED.  No FTP session has been established using the FTPLOGIN command.");

    r = Run("Odd name");
    EXPECT_TRUE(r.FailedAt("Odd name", 2)) << Describe(r);
    EXPECT_EQ(r.LastError(), "The remote name 'a\\b.txt' cannot be used as a local file name.");
    r = Run("Clash");
    EXPECT_TRUE(r.FailedAt("Clash", 2)) << Describe(r);
    EXPECT_EQ(r.LastError().rfind("Several remote files would be written to the same local file ", 0), 0u);
    EXPECT_FALSE(FileExists(Path("in\\a.txt")));

    r = Run("Make twice");
    EXPECT_TRUE(r.FailedAt("Make twice", 3)) << Describe(r);
    EXPECT_EQ(r.LastError().rfind("Could not create the requested directory: 550", 0), 0u) << r.LastError();

    r = Run("Upload missing");
    EXPECT_TRUE(r.FailedAt("Upload missing", 2)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Upload FAILED.");

    // A download that breaks off leaves the file that was there as it was, and no part file.
    WriteBytes(Path("in\\good.txt"), "the good file");
    WriteBytes(Path("in\\keep.txt"), "the file to keep");
    r = Run("Stalled over a file");
    EXPECT_TRUE(r.FailedAt("Stalled over a file", 2)) << Describe(r);
    EXPECT_EQ(ReadFileText(Path("in\\good.txt")), "the good file");
    r = Run("Quick stalled");
    EXPECT_TRUE(r.FailedAt("Quick stalled", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Could not download the requested file: Timed out waiting for the server.");
    EXPECT_EQ(ReadFileText(Path("in\\keep.txt")), "the file to keep");
    WIN32_FIND_DATAA found;
    EXPECT_FALSE(UniqueFindHandle(FindFirstFileA(Path("in\\*.zvpart").c_str(), &found))) << found.cFileName;

    // Each file of a pattern that fails is logged with its reason.
    r = Run("Stalled pattern");
    EXPECT_TRUE(r.FailedAt("Stalled pattern", 2)) << Describe(r);
    EXPECT_NE(Log().find("Stalled pattern::Task: Stalled pattern FTP Download of stall.bin failed:  Timed out waiting "
                         "for the server."),
              std::string::npos)
        << Log();
    CreateDirectoryA(Path("out").c_str(), nullptr);
    WriteBytes(Path("out\\one.txt"), "one");
    r = Run("Upload pattern to nowhere");
    EXPECT_TRUE(r.FailedAt("Upload pattern to nowhere", 2)) << Describe(r);
    EXPECT_NE(Log().find("Upload pattern to nowhere::Task: Upload pattern to nowhere FTP Upload of " + Path("out\\one.txt") +
                         " failed:  55"),
              std::string::npos)
        << Log();

    // Names that Windows would store as one file, or as a device, are refused before anything
    // is written.
    r = Run("Merged names");
    EXPECT_TRUE(r.FailedAt("Merged names", 2)) << Describe(r);
    EXPECT_EQ(r.LastError().rfind("Several remote files would be written to the same local file ", 0), 0u)
        << r.LastError();
    EXPECT_FALSE(FileExists(Path("in\\dup.txt")));
    r = Run("Device name");
    EXPECT_TRUE(r.FailedAt("Device name", 2)) << Describe(r);
    EXPECT_EQ(r.LastError(), "The remote name 'NUL.txt' names a device and cannot be used as a local file name.");
    EXPECT_FALSE(FileExists(Path("in\\fine.txt")));
}

// A download's part file has a name no file had: files of the user named as part files were
// named before survive a whole and a stalled download of their target, and a file of that name
// downloaded beside its target (in order, and from a listing) right after a start stays.
TEST_F(NetworkE2E, UserFilesNamedLikePartFilesSurviveDownloadsOfTheirTarget) {
    for (const char* sub : {"in", "ordered", "listed"})
        CreateDirectoryA(Path(sub).c_str(), nullptr);
    CreateDirectoryA(FtpHome("parts").c_str(), nullptr);
    WriteBytes(FtpHome("parts\\good.txt"), "the downloaded file");
    WriteBytes(FtpHome("parts\\good.txt.2.zvpart"), "a file named like a part file");
    WriteBytes(Path("in\\good.txt"), "the file that was there");
    const std::vector<std::string> lookAlikes = WriteLookAlikes(Path("in"), "good.txt", 300);
    StartWith({
        {"In order",
         {Login(), "FTPDNLOADEX: \"/parts/good.txt.2.zvpart\"," + Q(Path("ordered")) + ",2",
          "FTPDNLOADEX: \"/parts/good.txt\"," + Q(Path("ordered")) + ",2"}},
        {"Listing", {Login(), "FTPDNLOADEX: \"/parts/*\"," + Q(Path("listed")) + ",2"}},
        {"Whole", {Login(), "FTPDNLOADEX: \"/parts/good.txt\"," + Q(Path("in\\good.txt")) + ",2"}},
        {"Stalled", {Login("STALL"), "FTPDNLOADEX: \"stall.bin\"," + Q(Path("in\\good.txt")) + ",0"}},
    });

    // The first downloads of the service's life.
    for (const char* task : {"In order", "Listing"}) {
        const std::string into = Path(std::string(task) == "Listing" ? "listed" : "ordered");
        const RunResult r = Run(task);
        EXPECT_TRUE(r.Ended(task)) << Describe(r);
        EXPECT_EQ(ReadFileText(into + "\\good.txt"), "the downloaded file") << task;
        EXPECT_EQ(ReadFileText(into + "\\good.txt.2.zvpart"), "a file named like a part file") << task;
    }

    RunResult r = Run("Whole");
    EXPECT_TRUE(r.Ended("Whole")) << Describe(r);
    EXPECT_EQ(ReadFileText(Path("in\\good.txt")), "the downloaded file");
    r = Run("Stalled");
    EXPECT_TRUE(r.FailedAt("Stalled", 2)) << Describe(r);
    EXPECT_EQ(ReadFileText(Path("in\\good.txt")), "the downloaded file");
    for (size_t n = 0; n < lookAlikes.size(); ++n)
        EXPECT_EQ(ReadFileText(lookAlikes[n]), "user file " + std::to_string(n)) << lookAlikes[n];
    EXPECT_EQ(FilesInFolder(Path("in"), ".zvpart").size(), lookAlikes.size());
}

// Every target the system takes has its part file: a path of 259 characters, with a long name
// or in a deep folder, downloads whole, and a stalled download to it leaves the file that was
// there and no part file.
TEST_F(NetworkE2E, TargetsOf259CharactersDownloadAndLeaveNoPartFile) {
    constexpr size_t Longest = 259;
    CreateDirectoryA(FtpHome("parts").c_str(), nullptr);
    WriteBytes(FtpHome("parts\\good.txt"), "the downloaded file");
    // Not beside the program, where no download goes.
    const std::string longFolder = Path("long");
    CreateDirectoryA(longFolder.c_str(), nullptr);
    const std::string longName = longFolder + "\\" + std::string(Longest - longFolder.size() - 1, 'n');
    // Folders of at most 120 characters each down to where "\\good.txt" makes 259.
    std::string deep = folder;
    size_t remaining = Longest - std::string("\\good.txt").size() - folder.size();
    ASSERT_GE(remaining, 2u);
    while (remaining > 0) {
        size_t part = std::min<size_t>(120, remaining - 1);
        if (remaining - (part + 1) == 1)
            --part;
        deep += "\\" + std::string(part, 'd');
        ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr)) << deep.size();
        remaining -= part + 1;
    }
    const std::string deepTarget = deep + "\\good.txt";
    ASSERT_EQ(longName.size(), Longest);
    ASSERT_EQ(deepTarget.size(), Longest);
    StartWith({
        {"Long name", {Login(), "FTPDNLOADEX: \"/parts/good.txt\"," + Q(longName) + ",2"}},
        {"Deep folder", {Login(), "FTPDNLOADEX: \"/parts/good.txt\"," + Q(deepTarget) + ",2"}},
        {"Stalled long name", {Login("STALL"), "FTPDNLOADEX: \"stall.bin\"," + Q(longName) + ",0"}},
        {"Stalled deep folder", {Login("STALL"), "FTPDNLOADEX: \"stall.bin\"," + Q(deepTarget) + ",0"}},
    });
    struct Case {
        const char* whole;
        const char* stalled;
        std::string target;
    };
    for (const Case& c : {Case{"Long name", "Stalled long name", longName},
                          Case{"Deep folder", "Stalled deep folder", deepTarget}}) {
        SCOPED_TRACE(c.whole);
        WriteBytes(c.target, "the file that was there");
        RunResult r = Run(c.stalled);
        EXPECT_TRUE(r.FailedAt(c.stalled, 2)) << Describe(r);
        EXPECT_EQ(ReadFileText(c.target), "the file that was there");
        EXPECT_TRUE(FilesInFolder(ExtractFilePath(c.target), ".zvpart").empty());
        r = Run(c.whole);
        EXPECT_TRUE(r.Ended(c.whole)) << Describe(r);
        EXPECT_EQ(ReadFileText(c.target), "the downloaded file");
        EXPECT_TRUE(FilesInFolder(ExtractFilePath(c.target), ".zvpart").empty());
    }
}

// A download cut off by the end of the service leaves its part file; the service's next start
// removes it, and nothing else: 480 files of the user named like part files (of other targets,
// in any case, written long before) stay through downloads to their folder, the kill and the
// start. A download to the folder while another runs there leaves the other's part file.
TEST_F(NetworkE2E, OnlyThePartFileOfAKilledServiceIsRemovedAtItsNextStart) {
    // The stalled download waits for the server until the service is ended, not for its time-out.
    SetEnvironmentVariableA("ZENTROVA_NET_TIMEOUT", "120");
    CreateDirectoryA(Path("in").c_str(), nullptr);
    CreateDirectoryA(FtpHome("parts").c_str(), nullptr);
    WriteBytes(FtpHome("parts\\good.txt"), "the downloaded file");
    const std::vector<std::string> lookAlikes = WriteLookAlikes(Path("in"), "stall.bin", 3);
    const std::vector<std::string> shaped = WritePartFileLookAlikes(Path("in"), 480);
    StartWith({
        {"Stalled", {Login("STALL"), "FTPDNLOADEX: \"stall.bin\"," + Q(Path("in")) + ",0"}},
        {"Whole", {Login(), "FTPDNLOADEX: \"/parts/good.txt\"," + Q(Path("in")) + ",2"}},
    });
    EXPECT_TRUE(PostRunTask(window, "Stalled"));
    const std::string stalledPart = WaitForStalledPart(Path("in"));
    ASSERT_FALSE(stalledPart.empty());

    RunResult r = Run("Whole");
    EXPECT_TRUE(r.Ended("Whole")) << Describe(r);
    EXPECT_EQ(ReadFileText(Path("in\\good.txt")), "the downloaded file");
    EXPECT_EQ(PartFilesOf(Path("in"), "stall.bin"), std::vector<std::string>{stalledPart});
    ExpectUntouched(shaped);

    ASSERT_TRUE(TerminateProcess(service.Process(), 1));
    ASSERT_EQ(WaitForSingleObject(service.Process(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_EQ(PartFilesOf(Path("in"), "stall.bin").size(), 1u) << "the cut-off download's part file is left";

    const int starts = settings.Count(ZVM_STATUSTEXT, "Zentrova Launcher started.");
    ASSERT_TRUE(service.Start(folder));
    window = service.WaitWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return settings.Count(ZVM_STATUSTEXT, "Zentrova Launcher started.") > starts; }, 10000));
    EXPECT_TRUE(PartFilesOf(Path("in"), "stall.bin").empty());
    WriteBytes(Path("in\\good.txt"), "the file that was there");
    r = Run("Whole");
    EXPECT_TRUE(r.Ended("Whole")) << Describe(r);
    EXPECT_EQ(ReadFileText(Path("in\\good.txt")), "the downloaded file");
    EXPECT_TRUE(PartFilesOf(Path("in"), "good.txt").empty());
    EXPECT_FALSE(FileExists(Path("in\\stall.bin")));
    for (size_t n = 0; n < lookAlikes.size(); ++n)
        EXPECT_EQ(ReadFileText(lookAlikes[n]), "user file " + std::to_string(n)) << lookAlikes[n];
    ExpectUntouched(shaped);
    EXPECT_EQ(FilesInFolder(Path("in"), ".zvpart").size(), lookAlikes.size() + shaped.size());
}

// Remote names that Windows stores as names of part files (a trailing dot or blank dropped) are
// refused as local names, each with its reason, and nothing is written.
TEST_F(NetworkE2E, RemoteNamesStoredAsPartFileNamesAreRefused) {
    CreateDirectoryA(Path("in").c_str(), nullptr);
    // servers.py made /partnames/ with "a.~zv12345678.zvpart.", "b.~zv12345678.zvpart " and
    // "~zv1234abcd.zvpart.".
    StartWith({{"Part names", {Login(), "FTPDNLOADEX: \"/partnames/*\"," + Q(Path("in")) + ",2"}}});
    const RunResult r = Run("Part names");
    EXPECT_TRUE(r.FailedAt("Part names", 2)) << Describe(r);
    for (const char* name : {"a.~zv12345678.zvpart.", "b.~zv12345678.zvpart ", "~zv1234abcd.zvpart."})
        EXPECT_NE(Log().find("Part names::Task: Part names FTP Download of " + std::string(name) +
                             " failed:  The local file " + Path(std::string("in\\") + name) +
                             " is named like a download's part file."),
                  std::string::npos)
            << name << "\n"
            << Log();
    EXPECT_TRUE(std::filesystem::is_empty(Path("in")));
}

// A download never writes the program's own files: not into the program folder, where the task
// list lies here (a server listing the list, its backup and a record of part files under their own
// names replaces none of them, and every task is there after a restart), not through a link in the
// user's folder to the list or the program, and no name the program makes for itself anywhere.
// The same names into an ordinary folder are ordinary files.
TEST_F(NetworkE2E, ADownloadNeverWritesTheTaskListOrAnyFileOrNameOfTheProgramsOwn) {
    CreateDirectoryA(FtpHome("own").c_str(), nullptr);
    const std::vector<std::string> ownNames = {"~zv12345678.zvparts", "~TASKS.ZVD.~zv12345678.zvlink",
                                               "TASKS.ZVD.~zvABCDEF01.ZVTMP"};
    const std::vector<std::string> plainNames = {"TASKS.ZVD", "~TASKS.ZVD", "constants.ini", "ok.txt"};
    for (const std::string& name : ownNames)
        WriteBytes(FtpHome("own\\" + name), "- " + Path("in\\victim.txt") + "\n");
    for (const std::string& name : plainNames)
        WriteBytes(FtpHome("own\\" + name), "the server's " + name);
    for (const char* sub : {"in", "links", "user"})
        CreateDirectoryA(Path(sub).c_str(), nullptr);
    WriteBytes(Path("in\\victim.txt"), "the user's");
    StartWith({
        {"Into the program folder", {Login(), "FTPDNLOADEX: \"/own/*\"," + Q(folder) + ",2"}},
        {"Into a folder of the user's", {Login(), "FTPDNLOADEX: \"/own/*\"," + Q(Path("user")) + ",2"}},
        {"Through a link to the program", {Login(), "FTPDNLOADEX: \"/own/ok.txt\"," + Q(Path("links\\z.exe")) + ",2"}},
        {"Through a link to the list",
         {"FTPDOWNLOAD: \"127.0.0.1\",\"zv\"," + Q(EncodePassword("secret")) + "," + Port("FTP") + "," +
          Q(Path("links\\t.zvd")) + ",\"/own/ok.txt\",\"0\",0"}},
    });
    // Removed however the test ends: the folder's clean-up at the next start would remove what they
    // lead to under Wine, and leave them.
    struct Links {
        std::vector<std::string> Made;
        ~Links() { RemoveFileLinks(Made); }
    } madeLinks{{Path("links\\z.exe"), Path("links\\t.zvd")}};
    ASSERT_EQ(MakeFileLinks({{Path("links\\z.exe"), Path("Zentrova.exe")}, {Path("links\\t.zvd"), Path("TASKS.ZVD")}}),
              "");
    const std::string list = ReadFileText(Path("TASKS.ZVD")), backup = ReadFileText(Path("~TASKS.ZVD"));
    const std::string program = ReadFileText(Path("Zentrova.exe"));
    ASSERT_FALSE(list.empty());

    RunResult r = Run("Into the program folder");
    EXPECT_TRUE(r.FailedAt("Into the program folder", 2)) << Describe(r);
    for (const std::string& name : ownNames)
        EXPECT_NE(Log().find("FTP Download of " + name + " failed:  The local file " + Path(name) +
                             " is named like a file Zentrova makes for itself."),
                  std::string::npos)
            << name << "\n"
            << Log();
    for (const std::string& name : plainNames) {
        EXPECT_NE(Log().find("FTP Download of " + name + " failed:  The local file " + Path(name) +
                             " may not be written: it lies in Zentrova's program folder"),
                  std::string::npos)
            << name << "\n"
            << Log();
    }
    EXPECT_FALSE(FileExists(Path("ok.txt")));
    EXPECT_FALSE(FileExists(Path("constants.ini")));

    r = Run("Into a folder of the user's");
    EXPECT_TRUE(r.FailedAt("Into a folder of the user's", 2)) << Describe(r);
    for (const std::string& name : plainNames)
        EXPECT_EQ(ReadFileText(Path("user\\" + name)), "the server's " + name);
    for (const std::string& name : ownNames)
        EXPECT_FALSE(FileExists(Path("user\\" + name))) << name;

    r = Run("Through a link to the program");
    EXPECT_TRUE(r.FailedAt("Through a link to the program", 2)) << Describe(r);
    r = Run("Through a link to the list");
    EXPECT_TRUE(r.FailedAt("Through a link to the list", 1)) << Describe(r);
    for (const char* link : {"links\\z.exe", "links\\t.zvd"})
        EXPECT_NE(Log().find("The local file " + Path(link) + " may not be written: it would replace Zentrova's file"),
                  std::string::npos)
            << link << "\n"
            << Log();
    EXPECT_EQ(ReadFileText(Path("Zentrova.exe")), program);

    EXPECT_EQ(ReadFileText(Path("TASKS.ZVD")), list);
    EXPECT_EQ(ReadFileText(Path("~TASKS.ZVD")), backup);
    EXPECT_EQ(ReadFileText(Path("in\\victim.txt")), "the user's");
    // The list as the next start reads it: every task there.
    ASSERT_TRUE(TerminateProcess(service.Process(), 1));
    ASSERT_EQ(WaitForSingleObject(service.Process(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(service.Start(folder));
    window = service.WaitWindow();
    ASSERT_NE(window, nullptr);
    r = Run("Into the program folder");
    EXPECT_TRUE(r.FailedAt("Into the program folder", 2)) << Describe(r);
    ZVTaskList reread(Path("TASKS.ZVD"));
    ASSERT_TRUE(reread.LoadTaskFile().ok());
    for (const char* name : {"Into the program folder", "Into a folder of the user's", "Through a link to the program",
                             "Through a link to the list"})
        EXPECT_NE(reread.FindTask(name), nullptr) << name;
    EXPECT_EQ(ReadFileText(Path("in\\victim.txt")), "the user's");
}

// Steps played as a macro run as a task of no list, yet their downloads know the service's list:
// kept outside the program folder (where an installed copy keeps it), a server listing the list's
// and its backup's names (in any case, with trailing dots and blanks, and the names they are
// written through) replaces neither, nor do quick downloads to them under any spelling; the other
// files are written, and every task is there after a restart.
TEST_F(NetworkE2E, PlayedDownloadsNeverWriteTheServicesListKeptOutsideTheProgramFolder) {
    const std::string data = Path("Task data");
    ASSERT_TRUE(CreateDirectoryA(data.c_str(), nullptr));
    ASSERT_NO_FATAL_FAILURE(StartWith(
        {{"Stored one", {"CREATEVAR: \"a\",\"1\""}}, {"Stored two", {"CREATEVAR: \"a\",\"1\""}}}, data));
    // The start backs the list up.
    const std::string list = ReadFileText(data + "\\TASKS.ZVD"), backup = ReadFileText(data + "\\~TASKS.ZVD");
    ASSERT_FALSE(list.empty());
    ASSERT_FALSE(backup.empty());
    const auto play = [&](const std::vector<std::string>& steps) {
        std::string macro = "PLAYSTEPS: ";
        for (const std::string& step : steps)
            macro += step + (&step == &steps.back() ? "" : "\r\n");
        const int ends = settings.Count(ZVM_TASKEND);
        EXPECT_TRUE(WaitUntil([&] { return DdeExecute(macro); }, 10000)) << macro;
        EXPECT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) > ends; }, 60000)) << macro;
    };
    const std::string log = data + "\\Zentrova.log";
    const auto refused = [&](const std::string& local) {
        const std::string text = ReadFileText(log);
        return text.find("The local file " + local + " may not be written: ") != std::string::npos ||
               text.find("The local file " + local + " is named like a file Zentrova makes for itself.") !=
                   std::string::npos;
    };

    play({Login(), "FTPDNLOADEX: \"/listnames/*\"," + Q(data) + ",2"});
    play({Login(), "FTPDNLOADEX: \"/listspelt/*\"," + Q(data) + ",2"});
    for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD", "TASKS.ZVD.zvtmp", "~TASKS.ZVD.zvlink",
                             "TASKS.ZVD.~zv12345678.zvtmp", "tasks.zvd.", "~Tasks.Zvd "})
        EXPECT_TRUE(refused(data + "\\" + name)) << name << "\n" << ReadFileText(log);
    EXPECT_EQ(ReadFileText(data + "\\ok.txt"), "the server's ok.txt");
    EXPECT_EQ(ReadFileText(data + "\\fine.txt"), "the server's fine.txt");

    char shortData[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(data.c_str(), shortData, MAX_PATH), 0u);
    std::vector<std::string> spellings{data + "\\TASKS.ZVD",          data + "\\tasks.zvd.",
                                       data + "\\~TASKS.ZVD",         data + "\\x\\..\\TASKS.ZVD",
                                       "\\\\?\\" + data + "\\TASKS.ZVD", std::string(shortData) + "\\TASKS.ZVD",
                                       data + "\\TASKS.ZVD.zvtmp",    data + "\\~TASKS.ZVD.zvlink"};
    if (const std::string dataZ = ThroughZDrive(data); !dataZ.empty())
        spellings.push_back(dataZ + "\\TASKS.ZVD");
    for (const std::string& local : spellings) {
        play({"FTPDOWNLOAD: \"127.0.0.1\",\"zv\"," + Q(EncodePassword("secret")) + "," + Port("FTP") + "," + Q(local) +
              ",\"/listnames/TASKS.ZVD\",\"0\",0"});
        EXPECT_TRUE(refused(local)) << local << "\n" << ReadFileText(log);
    }
    // A trail file is held to the same places: the list as a session's trail with the flag that
    // empties it, and the backup as a quick download's trail, whose download still goes on.
    const std::string logon = "\"127.0.0.1\",\"zv\"," + Q(EncodePassword("secret")) + "," + Port("FTP") + ",";
    play({"FTPLOGIN: " + logon + Q(data + "\\TASKS.ZVD") + ",1,1", "FTPLOGOUT"});
    play({"FTPDOWNLOAD: " + logon + Q(data + "\\quick-trailed.txt") + ",\"/listnames/ok.txt\"," +
          Q(data + "\\~TASKS.ZVD") + ",1"});
    for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD"})
        EXPECT_NE(ReadFileText(log).find("The FTP trail file " + data + "\\" + name + " is not written: "),
                  std::string::npos)
            << name << "\n" << ReadFileText(log);
    EXPECT_EQ(ReadFileText(data + "\\quick-trailed.txt"), "the server's ok.txt");
    EXPECT_EQ(ReadFileText(data + "\\TASKS.ZVD"), list);
    EXPECT_EQ(ReadFileText(data + "\\~TASKS.ZVD"), backup);
    for (const char* name : {"TASKS.ZVD.zvtmp", "~TASKS.ZVD.zvlink", "TASKS.ZVD.~zv12345678.zvtmp"})
        EXPECT_FALSE(FileExists(data + "\\" + name)) << name;

    // The list as the next start reads it: every task there.
    ASSERT_TRUE(TerminateProcess(service.Process(), 1));
    ASSERT_EQ(WaitForSingleObject(service.Process(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(service.Start(folder));
    window = service.WaitWindow();
    ASSERT_NE(window, nullptr);
    for (const char* name : {"Stored one", "Stored two"}) {
        const RunResult r = Run(name);
        EXPECT_TRUE(r.Ended(name)) << Describe(r);
    }
}

// The launches per name of the swapped-folder tests: ZV_TEST_SWAP_LAUNCHES sets them for a longer
// run by hand.
static int SwapLaunches(int usual) {
    if (const char* asked = std::getenv("ZV_TEST_SWAP_LAUNCHES"); asked && std::atoi(asked) > 0)
        return std::atoi(asked);
    return usual;
}

// A stored task's download whose folder is swapped for a link to the program folder (where the task
// list lies here) after its check and before it makes anything (the server pauses before it
// answers TYPE): every launch fails, and the program folder keeps its files byte for byte and gets
// no part file; the folder that was checked keeps no bytes either.
TEST_F(NetworkE2E, DownloadsIntoAFolderSwappedForALinkToTheProgramFolderWriteNothingThere) {
    const int launches = SwapLaunches(10);
    const std::vector<std::string> names = {"ZVNT.dll", "TASKS.ZVD"};
    StartWith(SwappedDownloadTasks(names));
    swap = Path("swap");
    away = Path("swap-away");
    const auto program = [&] {
        std::vector<std::string> bytes;
        for (const std::string& name : names)
            bytes.push_back(ReadFileText(Path(name)));
        return bytes;
    };
    const std::vector<std::string> before = program();
    ASSERT_FALSE(before[1].empty());
    for (int launch = 0; launch < launches; ++launch)
        for (const std::string& name : names) {
            SCOPED_TRACE(name + ", launch " + std::to_string(launch));
            EXPECT_TRUE(RunWithItsFolderSwapped(name, folder));
            EXPECT_TRUE(program() == before) << "a file of the program folder changed";
            ExpectNoPartBytes(folder);
        }
    EXPECT_FALSE(FileExists(Path("ok.txt")));
}

// The same swap toward the folder of the service's list kept outside the program folder (where an
// installed copy keeps it): every launch fails, the list and its backup stay byte for byte with no
// part file beside them, and every task is there after a restart.
TEST_F(NetworkE2E, DownloadsIntoAFolderSwappedForALinkToTheListsFolderWriteNothingThere) {
    const int launches = SwapLaunches(5);
    const std::string data = Path("Task data");
    ASSERT_TRUE(CreateDirectoryA(data.c_str(), nullptr));
    const std::vector<std::string> names = {"TASKS.ZVD", "~TASKS.ZVD"};
    std::vector<std::pair<std::string, TStrings>> tasks = SwappedDownloadTasks(names);
    tasks.push_back({"Stored", {"CREATEVAR: \"a\",\"1\""}});
    ASSERT_NO_FATAL_FAILURE(StartWith(tasks, data));
    const std::string list = ReadFileText(data + "\\TASKS.ZVD"), backup = ReadFileText(data + "\\~TASKS.ZVD");
    ASSERT_FALSE(list.empty());
    ASSERT_FALSE(backup.empty());
    swap = Path("swap");
    away = Path("swap-away");
    for (int launch = 0; launch < launches; ++launch)
        for (const std::string& name : names) {
            SCOPED_TRACE(name + ", launch " + std::to_string(launch));
            EXPECT_TRUE(RunWithItsFolderSwapped(name, data));
            EXPECT_EQ(ReadFileText(data + "\\TASKS.ZVD"), list);
            EXPECT_EQ(ReadFileText(data + "\\~TASKS.ZVD"), backup);
            ExpectNoPartBytes(data);
        }
    // The list as the next start reads it: every task there.
    ASSERT_TRUE(TerminateProcess(service.Process(), 1));
    ASSERT_EQ(WaitForSingleObject(service.Process(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(service.Start(folder));
    window = service.WaitWindow();
    ASSERT_NE(window, nullptr);
    const RunResult r = Run("Stored");
    EXPECT_TRUE(r.Ended("Stored")) << Describe(r);
    ZVTaskList reread(data + "\\TASKS.ZVD");
    ASSERT_TRUE(reread.LoadTaskFile().ok());
    for (const std::string& name : names)
        EXPECT_NE(reread.FindTask("Into " + name), nullptr) << name;
}

// A download holds its folder: no program moves it away through the system meanwhile. One that
// moves it all the same (under Wine, from the Unix side) and puts a new one in its place fails
// the download, and its part file leaves no bytes where the folder went: removed through its
// handle on Windows; under Wine, which removes a file only at the name it was opened under, it
// stays there empty.
TEST_F(NetworkE2E, AFailedDownloadLeavesNoBytesWhereItsFolderWent) {
    SetEnvironmentVariableA("ZENTROVA_NET_TIMEOUT", "10");
    CreateDirectoryA(Path("moving").c_str(), nullptr);
    StartWith({{"Stalled", {Login("STALL"), "FTPDNLOADEX: \"stall.bin\"," + Q(Path("moving\\stall.bin")) + ",0"}}});
    const int ends = settings.Count(ZVM_TASKEND);
    EXPECT_TRUE(PostRunTask(window, "Stalled"));
    const std::string part = WaitForStalledPart(Path("moving"));
    ASSERT_FALSE(part.empty());
    EXPECT_FALSE(MoveFileA(Path("moving").c_str(), Path("moved").c_str()));
    const std::string unixMoving = WineUnixPath(Path("moving"));
    ASSERT_FALSE(unixMoving.empty()) << "moved from the Unix side: Wine only";
    ASSERT_TRUE(RunUnixCommand("Z:\\bin\\mv " + Q(unixMoving) + " " + Q(unixMoving.substr(0, unixMoving.rfind('/')) + "/moved")));
    ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(Path("moving")); }, 30000));
    ASSERT_TRUE(CreateDirectoryA(Path("moving").c_str(), nullptr));
    ASSERT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) > ends; }, 60000));
    const auto left = GetFileStamp(Path("moved\\" + part));
    EXPECT_EQ(left ? left->Size : 0, 0);
    EXPECT_TRUE(OwnPartFiles(Path("moving")).empty());
    EXPECT_FALSE(FileExists(Path("moving\\stall.bin")));
}

// The service's FTP client in this program: a download's target folder swapped (in one step)
// for a link to a guarded folder right after the place was judged, or after the part file was
// made and before it takes the target's place (while the bytes come). The download fails; the
// guarded folder keeps its file byte for byte and holds no part file at any moment the download
// lets the test look; a part file left where the held folder went (Wine removes a file by the
// name it was opened under) holds no bytes.
TEST_F(NetworkE2E, AClientDownloadWhoseFolderIsSwappedForALinkWritesNothingWhereTheLinkLeads) {
    const std::string guarded = Path("guarded");
    ASSERT_TRUE(CreateDirectoryA(guarded.c_str(), nullptr));
    ASSERT_TRUE(WriteFileReplacing(guarded + "\\ok.txt", "guarded bytes"));
    swap = Path("swap");
    away = Path("away");
    enum class When { AfterTheCheck, WhileTheBytesCome };
    for (const When when : {When::AfterTheCheck, When::WhileTheBytesCome}) {
        SCOPED_TRACE(when == When::AfterTheCheck ? "after the check" : "while the bytes come");
        RemoveFolderOrLink(swap);
        RemoveFolderOrLink(away);
        ASSERT_TRUE(CreateDirectoryA(swap.c_str(), nullptr));
        ASSERT_EQ(MakeFolderLink(away, guarded), "");
        std::vector<std::string> seenInGuarded;
        const auto look = [&] {
            for (const FolderFile& f : FilesInFolder(guarded, ""))
                if (f.Name != "ok.txt")
                    seenInGuarded.push_back(f.Name);
        };
        std::string exchanged = "not swapped";
        const auto exchange = [&] {
            if (exchanged == "not swapped")
                exchanged = ExchangeFolderWithLink(swap, away, guarded);
        };
        inet::FtpClient ftp;
        ftp.RemoteHost = "127.0.0.1";
        ftp.RemotePort = static_cast<uint16_t>(std::stoi(Port("FTP")));
        ftp.User = "zv";
        ftp.Password = "secret";
        ftp.Wait.TimeoutMs = 30000;
        ftp.LocalFileRefusal = [&](const std::string& local, const HeldFolder*) {
            look();
            // Judged by what the folder is, whatever link leads to it.
            const auto folder = FileIndexAt(ExtractFilePath(local));
            if (folder && folder == FileIndexAt(guarded))
                return std::string("it lies in the guarded folder");
            if (when == When::AfterTheCheck)
                exchange();
            return std::string();
        };
        ftp.OnTransferProgress = [&](uint64_t) {
            look();
            if (when == When::WhileTheBytesCome)
                exchange();
        };
        try {
            ftp.Download("/listnames/ok.txt", swap + "\\ok.txt");
            ADD_FAILURE() << "the download was not refused";
        } catch (const inet::NetError& e) {
            EXPECT_NE(std::string(e.what()).find("may not be written"), std::string::npos) << e.what();
        }
        EXPECT_EQ(exchanged, "");
        look();
        EXPECT_EQ(seenInGuarded, std::vector<std::string>{});
        EXPECT_EQ(ReadFileBytes(guarded + "\\ok.txt"), "guarded bytes");
        for (const FolderFile& f : OwnPartFiles(away))
            EXPECT_EQ(GetFileStamp(away + "\\" + f.Name)->Size, 0) << f.Name;
    }
}

// The check for remote names that would become one local file takes a listing of 10,001 names
// at once (it compared every pair: a minute for such a listing before the step failed).
TEST_F(NetworkE2E, AListingOf10001NamesIsCheckedForOneLocalFileAtOnce) {
    CreateDirectoryA(Path("in").c_str(), nullptr);
    // servers.py made /many/ZZ-LAST.TXT and /many/zz-last.txt (Wine would take the second for
    // the first), the first and the last name of the server's sorted listing.
    for (int n = 0; n < 9999; ++n)
        ASSERT_TRUE(UniqueHandle(CreateFileA(FtpHome("many\\report-" + std::to_string(n) + ".txt").c_str(),
                                             GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)))
            << n;
    StartWith({{"Many", {Login(), "FTPDNLOADEX: \"/many/*\"," + Q(Path("in")) + ",2"}}});
    const RunResult r = Run("Many", 30000);
    EXPECT_TRUE(r.FailedAt("Many", 2)) << Describe(r);
    EXPECT_EQ(r.LastError().rfind("Several remote files would be written to the same local file " + Path("in\\"), 0),
              0u)
        << r.LastError();
    EXPECT_TRUE(std::filesystem::is_empty(Path("in")));
}

TEST_F(NetworkE2E, MailIsSentWithBodyFileAttachmentAndRecipientsAndCountedByPop) {
    const std::string mails = serverRoot + "\\mail";
    CreateDirectoryA(Path("SmtpMail").c_str(), nullptr);
    WriteBytes(Path("plain.txt"), "Plain line one\r\n.starts with a dot\r\n");
    WriteBytes(Path("SmtpMail\\report.zvm"), "Hello %ZV_MAIL_MARK%,\r\nsee !!NAME!! attached.\r\n");
    WriteBytes(Path("report.pdf"), Bytes(5000, 9));
    SetEnvironmentVariableA("ZV_MAIL_MARK", "marked");
    const std::string smtp = Q("127.0.0.1:" + Port("SMTP"));
    const std::string pop = Q("127.0.0.1:" + Port("POP"));
    StartWith({
        {"Plain",
         {"SMTP: " + smtp + ",\"robot@example.org\",\"a@example.org, b@example.org\",\"c@example.org\",\"Plain "
          "mail\"," + Q(Path("plain.txt"))}},
        {"Package",
         {"CREATEVAR: \"NAME\",\"the report\"",
          "SMTPEX: " + smtp + ",\"robot@example.org\",\"boss@example.org\",\"\",\"Weekly\",\"report.zvm\"," +
              Q(Path("report.pdf"))}},
        {"Count", {"POP: " + pop + ",\"zv\"," + Q(EncodePassword("secret")) + ",1,0"}},
        {"Count stops", {"POP: " + pop + ",\"zv\"," + Q(EncodePassword("secret")) + ",0,1"}},
        {"Pop wrong", {"POP: " + pop + ",\"zv\"," + Q(EncodePassword("wrong")) + ",1,1"}},
        {"Missing body", {"SMTPEX: " + smtp + ",\"r@example.org\",\"b@example.org\",\"\",\"S\",\"none.zvm\",\"\""}},
        {"Escaping body", {"SMTPEX: " + smtp + ",\"r@example.org\",\"b@example.org\",\"\",\"S\",\"..\\plain.txt\",\"\""}},
        {"Smtp refused",
         {"SMTP: \"127.0.0.1:" + Port("REFUSED") + "\",\"r@example.org\",\"b@example.org\",\"\",\"S\"," +
          Q(Path("plain.txt"))}},
    });

    RunResult r = Run("Plain");
    EXPECT_TRUE(r.Ended("Plain")) << Describe(r);
    EXPECT_TRUE(r.HasStatus("Plain::Mail message sent. (Line 0)"));
    std::string mail = ReadFileText(mails + "\\1.eml");
    EXPECT_EQ(ReadFileText(mails + "\\1.rcpt"), "robot@example.org\na@example.org\nb@example.org\nc@example.org\n");
    EXPECT_NE(mail.find("Subject: Plain mail\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Cc: c@example.org\r\n"), std::string::npos);
    EXPECT_NE(mail.find("\r\n\r\nPlain line one\r\n.starts with a dot\r\n"), std::string::npos) << mail;

    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    auto packages = [&] {
        WIN32_FIND_DATAA data;
        int n = 0;
        const UniqueFindHandle h(FindFirstFileA((std::string(temp) + "zvt*.tmp").c_str(), &data));
        if (h) {
            do
                ++n;
            while (FindNextFileA(h.get(), &data));
        }
        return n;
    };
    const int packagesBefore = packages();
    r = Run("Package");
    EXPECT_TRUE(r.Ended("Package")) << Describe(r);
    mail = ReadFileText(mails + "\\2.eml");
    EXPECT_NE(mail.find("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=abcdfwefjsdvsdfg\r\n"),
              std::string::npos)
        << mail;
    const std::string expectedBody =
        "This is a multi-part message in MIME format.\r\n--abcdfwefjsdvsdfg\r\n\r\nHello marked,\r\nsee the report "
        "attached.\r\n\r\n--abcdfwefjsdvsdfg\r\nContent-Type: application/octet-stream; name=report.pdf\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        inet::Base64Encode(Bytes(5000, 9)) + "--abcdfwefjsdvsdfg--\r\n";
    EXPECT_NE(mail.find("\r\n\r\n" + expectedBody), std::string::npos) << mail;
    EXPECT_EQ(mail.substr(mail.size() - 22), "--abcdfwefjsdvsdfg--\r\n");
    EXPECT_EQ(packages(), packagesBefore); // the package is gone

    // Both mails wait in the mailbox that the POP server serves.
    r = Run("Count");
    EXPECT_TRUE(r.Ended("Count")) << Describe(r);
    r = Run("Count stops");
    EXPECT_TRUE(r.FailedAt("Count stops", 1)) << Describe(r);
    // Mail waiting fails the task as asked: the error names the step, never its password.
    ASSERT_EQ(r.Errors.size(), 1u) << Describe(r);
    EXPECT_EQ(r.LastError().rfind("The step failed: POP: ", 0), 0u) << r.LastError();
    EXPECT_EQ(r.LastError().find(EncodePassword("secret")), std::string::npos) << r.LastError();
    r = Run("Pop wrong");
    EXPECT_TRUE(r.FailedAt("Pop wrong", 1)) << Describe(r);
    EXPECT_EQ(r.LastError().rfind("Checking email failed: -ERR", 0), 0u) << r.LastError();

    r = Run("Missing body");
    EXPECT_TRUE(r.FailedAt("Missing body", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Could not locate mail file '" + Path("SmtpMail\\none.zvm") + "' to send.");
    EXPECT_NE(Log().find("Critical Error at Step 0: Could not locate mail file \"" + Path("SmtpMail\\none.zvm") + "\""),
              std::string::npos);
    r = Run("Escaping body");
    EXPECT_TRUE(r.FailedAt("Escaping body", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "The mail body file name '..\\plain.txt' must be a plain file name.");
    r = Run("Smtp refused");
    EXPECT_TRUE(r.FailedAt("Smtp refused", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Connection refused.");
}

TEST_F(NetworkE2E, PingAnswersForLoopbackAndNotForANameThatDoesNotResolve) {
    // A label longer than 63 characters fails in the resolver itself: no query leaves the machine.
    const std::string nowhere = std::string(70, 'x') + ".invalid";
    StartWith({
        {"Ping loopback",
         {"CREATEVAR: \"RTT\",\"none\"", "PING: \"127.0.0.1\",2000,\"RTT\",2,\"\",1,\"\"",
          "MAKEDIR: " + Q(Path("rtt-!!RTT!!"))}},
        {"Ping stops", {"PING: \"127.0.0.1\",2000,\"\",1,\"\",2,\"\""}},
        {"Ping nowhere", {"PING: " + Q(nowhere) + ",500,\"\",2,\"\",1,\"\""}},
        {"Ping nowhere goes on", {"PING: " + Q(nowhere) + ",500,\"\",1,\"\",2,\"\"", "CREATEVAR: \"X\",\"1\""}},
        {"Ping bad outcome", {"PING: \"127.0.0.1\",2000,\"\",x,\"\",2,\"\""}},
        {"Ping no variable", {"PING: \"127.0.0.1\",2000,\"NOSUCH\",2,\"\",2,\"\""}},
    });
    RunResult r = Run("Ping loopback");
    EXPECT_TRUE(r.Ended("Ping loopback")) << Describe(r);
    WIN32_FIND_DATAA data;
    ASSERT_TRUE(UniqueFindHandle(FindFirstFileA(Path("rtt-*").c_str(), &data)));
    const std::string rtt = std::string(data.cFileName).substr(4);
    EXPECT_TRUE(StrToIntOpt(rtt).has_value()) << data.cFileName;

    r = Run("Ping stops");
    EXPECT_TRUE(r.StoppedAt("Ping stops", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Received ping response from 127.0.0.1.  Task has been stopped.");

    r = Run("Ping nowhere");
    EXPECT_TRUE(r.StoppedAt("Ping nowhere", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Ping to " + nowhere + " timed out.  Task has been stopped.");
    r = Run("Ping nowhere goes on");
    EXPECT_TRUE(r.Ended("Ping nowhere goes on")) << Describe(r);

    r = Run("Ping bad outcome");
    EXPECT_TRUE(r.FailedAt("Ping bad outcome", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Invalid ping time specified");
    EXPECT_NE(Log().find("Critical Error at Step 0: Invalid ping wait time specified."), std::string::npos);

    r = Run("Ping no variable");
    EXPECT_TRUE(r.FailedAt("Ping no variable", 1)) << Describe(r);
    EXPECT_EQ(r.LastError(), "Could not set variable NOSUCH with ping response time.  Does variable exist?");
}

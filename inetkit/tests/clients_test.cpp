// The kit's clients against real servers on loopback (pyftpdlib, aiosmtpd, dovecot), started
// by servers.py once for this test program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "guardedwrite/partfile.h"
#include "inetkit/ftpclient.h"
#include "inetkit/mailclient.h"

extern char** environ;

namespace zv::inet {
namespace {

namespace fs = std::filesystem;

// How long a client waits for a server that is expected to answer: dovecot has taken 9 s for a
// first login on a crowded machine.
constexpr uint32_t ServerAnswerMs = 60000;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// servers.py for the whole program: started on first use, stopped when the program ends
// (its standard input closes with us, whatever way we end).
class Servers {
public:
    static Servers& Get() {
        static Servers servers(fs::path(ZV_TEST_WORK_DIR) / ("servers-" + std::to_string(getpid())));
        return servers;
    }
    // Servers of their own in the given folder; with a temporary folder, the servers' own
    // temporary files go there instead of the system's.
    explicit Servers(const fs::path& root, const std::string& tempFolder = {}) : root_(root) { Start(tempFolder); }
    Servers(const Servers&) = delete;
    Servers& operator=(const Servers&) = delete;
    uint16_t Port(const std::string& name) { return static_cast<uint16_t>(ports_.at(name)); }
    fs::path Root() const { return root_; }
    bool Ok() const { return !ports_.empty(); }
    pid_t Pid() const { return pid_; }
    ~Servers() { Stop(); }
    // Ends the servers and waits for them.
    void Stop() {
        if (toServer_ >= 0)
            close(toServer_);
        toServer_ = -1;
        if (pid_ > 0) {
            int status = 0;
            // Dovecot takes a second or more to end, longer on a busy machine.
            for (int i = 0; i < 600 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                usleep(50000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        pid_ = -1;
    }

private:
    void Start(const std::string& tempFolder) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = ZV_SERVERS_SCRIPT, root = root_.string();
        // Debian's own python has the server modules.
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                        const_cast<char*>("--root"), const_cast<char*>(root.c_str()), nullptr};
        std::vector<std::string> variables;
        for (char** v = environ; *v; ++v)
            if (tempFolder.empty() || std::string_view(*v).substr(0, 7) != "TMPDIR=")
                variables.emplace_back(*v);
        if (!tempFolder.empty())
            variables.push_back("TMPDIR=" + tempFolder);
        std::vector<char*> env;
        for (auto& v : variables)
            env.push_back(v.data());
        env.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        fcntl(in[1], F_SETFD, FD_CLOEXEC);
        toServer_ = in[1];
        if (rc != 0) {
            close(out[0]);
            return;
        }
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word != "READY")
            return;
        while (words >> word) {
            const auto eq = word.find('=');
            ports_[word.substr(0, eq)] = std::stoi(word.substr(eq + 1));
        }
    }
    fs::path root_;
    pid_t pid_ = -1;
    int toServer_ = -1;
    std::map<std::string, int> ports_;
};

class Clients : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers.Ok()) << "servers.py did not start";
        local = servers.Root() / ("local-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(local);
        fs::create_directories(local);
    }
    void Configure(FtpClient& ftp, const std::string& password = "secret", const std::string& port = "ftp") {
        ftp.RemoteHost = "127.0.0.1";
        ftp.RemotePort = servers.Port(port);
        ftp.User = "zv";
        ftp.Password = password;
        // Long enough for a server on a crowded machine; the tests of the time-out set theirs.
        ftp.Wait.TimeoutMs = ServerAnswerMs;
        ftp.OnPITrail = [this](int, const std::string& m) { trail += m + "\n"; };
    }
    fs::path FtpHome() { return servers.Root() / "ftp"; }
    Servers& servers = Servers::Get();
    fs::path local;
    std::string trail;
};

TEST_F(Clients, FtpSessionMovesFilesBothWaysInPassiveAndActiveMode) {
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        FtpClient ftp;
        Configure(ftp);
        ftp.Passive = passive;
        int ends = 0;
        ftp.OnEndTransfer = [&] { ++ends; };
        ftp.Logon();
        const std::string folder = passive ? "pas" : "act";
        ftp.MakeDir(folder);
        ftp.ChangeDir(folder);
        std::string bytes(300000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 1000);
        WriteAll(local / "up.bin", bytes);
        ftp.Upload((local / "up.bin").string(), "up.bin");
        EXPECT_EQ(ReadAll(FtpHome() / folder / "up.bin"), bytes);
        ftp.Rename("up.bin", "moved.bin");
        ftp.Download("moved.bin", (local / "down.bin").string());
        EXPECT_EQ(ReadAll(local / "down.bin"), bytes);
        std::vector<std::string> names;
        ftp.OnDirList = [&](const std::string& n) { names.push_back(n); };
        ftp.ListDirectory();
        EXPECT_EQ(names, std::vector<std::string>{"moved.bin"});
        EXPECT_EQ(ends, 3);
        ftp.DeleteFile("moved.bin");
        ftp.ChangeDir("..");
        ftp.RemoveDir(folder);
        ftp.Logoff();
        EXPECT_FALSE(ftp.LoggedOn());
        EXPECT_FALSE(fs::exists(FtpHome() / folder));
    }
    EXPECT_NE(trail.find("PASS ********"), std::string::npos);
    EXPECT_EQ(trail.find("secret"), std::string::npos);
    EXPECT_NE(trail.find("220 Test FTP server ready."), std::string::npos);
}

TEST_F(Clients, FtpFailuresCarryTheServersReplyOrTheSocketError) {
    FtpClient wrong;
    Configure(wrong, "wrong");
    try {
        wrong.Logon();
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.Code, 530);
        EXPECT_NE(std::string(e.what()).find("530"), std::string::npos);
    }
    EXPECT_FALSE(wrong.LoggedOn());

    FtpClient ftp;
    Configure(ftp);
    ftp.Logon();
    try {
        ftp.Download("no-such-file", (local / "never.bin").string());
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.Code, 550);
    }
    EXPECT_FALSE(fs::exists(local / "never.bin"));
    EXPECT_TRUE(ftp.LoggedOn()); // a refused file leaves the session usable
    // A folder that takes no file fails the download before the transfer is asked for, in either
    // mode, and the session stays in step for the next.
    WriteAll(FtpHome() / "kept.txt", "kept");
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        ftp.Passive = passive;
        try {
            ftp.Download("kept.txt", (local / "no-folder" / "kept.txt").string());
            FAIL();
        } catch (const NetError& e) {
            EXPECT_EQ(e.Code, errLocalFile);
        }
        EXPECT_TRUE(ftp.LoggedOn());
        ftp.Download("kept.txt", (local / "kept.txt").string());
        EXPECT_EQ(ReadAll(local / "kept.txt"), "kept");
    }
    size_t asked = 0;
    for (size_t at = trail.find("RETR kept.txt"); at != std::string::npos; at = trail.find("RETR kept.txt", at + 1))
        ++asked;
    EXPECT_EQ(asked, 2u) << "the transfer is asked for only where the part file was made";
    ftp.Passive = true;
    EXPECT_THROW(ftp.Rename("no-such-file", "x"), NetError);
    EXPECT_THROW(ftp.Upload((local / "missing.bin").string(), "x"), NetError);
    try {
        ftp.DeleteFile("a\r\nDELE b");
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.Code, errBadArgument);
    }
    ftp.Logoff();
    try {
        ftp.ChangeDir("/");
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.Code, errNotConnected);
    }

    FtpClient refused;
    Configure(refused, "secret", "refused");
    try {
        refused.Logon();
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.Code, errConnRefused);
    }
}

TEST_F(Clients, AServerThatStopsAnsweringTimesOutAndTheEndOfTheRunEndsTheWait) {
    WriteAll(servers.Root() / "stall" / "ftp" / "stall.bin", std::string(1 << 20, 'x'));
    FtpClient ftp;
    Configure(ftp, "secret", "stall");
    ftp.Logon();
    ftp.Wait.TimeoutMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    try {
        ftp.Download("stall.bin", (local / "stall.bin").string());
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.Code, errTimedOut);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(fs::exists(local / "stall.bin"));
    EXPECT_FALSE(ftp.LoggedOn()); // out of step: dropped

    FtpClient silent;
    Configure(silent, "secret", "silent");
    silent.Wait.TimeoutMs = 30000;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    silent.Wait.KeepGoing = [&] { return std::chrono::steady_clock::now() < until; };
    try {
        silent.Logon();
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.Code, errInterrupted);
    }
}

TEST_F(Clients, AFailedDownloadLeavesTheFileThatWasThereAndAWholeOneReplacesIt) {
    WriteAll(servers.Root() / "stall" / "ftp" / "stall.bin", std::string(1 << 20, 's'));
    WriteAll(FtpHome() / "whole.txt", "new contents");
    const auto partFiles = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(local))
            n += e.path().extension() == ".zvpart";
        return n;
    };
    struct Case {
        const char* port;
        const char* remote;
        bool whole;
    };
    const Case cases[] = {{"stall", "stall.bin", false}, {"ftp", "no-such-file", false}, {"ftp", "whole.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        WriteAll(local / "good.txt", "old contents");
        FtpClient ftp;
        Configure(ftp, "secret", c.port);
        if (c.port == std::string("stall"))
            ftp.Wait.TimeoutMs = 1000;
        if (c.whole) {
            ftp.Download(c.remote, (local / "good.txt").string());
            EXPECT_EQ(ReadAll(local / "good.txt"), "new contents");
        } else {
            EXPECT_THROW(ftp.Download(c.remote, (local / "good.txt").string()), NetError);
            EXPECT_EQ(ReadAll(local / "good.txt"), "old contents");
        }
        EXPECT_EQ(partFiles(), 0);
    }
}

// A folder on a download's way swapped for a link to a place the check refuses, right after the
// check or while the bytes come: the download fails, the refused place keeps its files byte for
// byte and never holds a part file, not even for a moment, and the folder the check looked at
// keeps none either.
TEST_F(Clients, ADownloadWhoseFolderIsSwappedForALinkAfterItsCheckWritesNothingThere) {
    WriteAll(FtpHome() / "swap.txt", "the server's bytes");
    enum class Swap { AfterTheCheck, WhileTheBytesCome };
    for (const Swap when : {Swap::AfterTheCheck, Swap::WhileTheBytesCome}) {
        SCOPED_TRACE(when == Swap::AfterTheCheck ? "after the check" : "while the bytes come");
        const fs::path in = local / "in", moved = local / "in-moved", guarded = local / "guarded";
        fs::remove_all(in);
        fs::remove_all(moved);
        fs::remove_all(guarded);
        fs::create_directories(in);
        fs::create_directories(guarded);
        WriteAll(guarded / "x.txt", "guarded bytes");
        bool swapped = false;
        // What the guarded folder holds at each moment the download lets the test look.
        std::vector<std::string> seenInGuarded;
        const auto look = [&] {
            for (const auto& e : fs::directory_iterator(guarded))
                if (e.path().filename() != "x.txt")
                    seenInGuarded.push_back(e.path().filename().string());
        };
        const auto swap = [&] {
            if (swapped)
                return;
            swapped = true;
            fs::rename(in, moved);
            fs::create_directory_symlink(guarded, in);
        };
        FtpClient ftp;
        Configure(ftp);
        ftp.LocalFileRefusal = [&](const std::string& path, const HeldFolder*) {
            look();
            std::error_code error;
            const bool inGuarded = fs::equivalent(fs::path(path).parent_path(), guarded, error);
            if (!inGuarded && when == Swap::AfterTheCheck)
                swap();
            return inGuarded ? std::string("it lies in the guarded folder") : std::string();
        };
        ftp.OnTransferProgress = [&](uint64_t) {
            look();
            if (when == Swap::WhileTheBytesCome)
                swap();
        };
        try {
            ftp.Download("swap.txt", (in / "x.txt").string());
            ADD_FAILURE() << "the download was not refused";
        } catch (const NetError& e) {
            EXPECT_NE(std::string(e.what()).find("may not be written"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(swapped);
        EXPECT_EQ(seenInGuarded, std::vector<std::string>{});
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(guarded))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"x.txt"});
        EXPECT_EQ(ReadAll(guarded / "x.txt"), "guarded bytes");
        // Where the system removes a file by the path it was made under, its emptied part file
        // stays in the folder it went with: no bytes, and in no other folder.
        for (const auto& e : fs::directory_iterator(moved))
            EXPECT_TRUE(IsPartFileName(e.path().filename().string()) && fs::file_size(e.path()) == 0) << e.path();
        fs::remove(in);
    }
}

TEST_F(Clients, SmtpSendsHeadersDotStuffedTextAndTheAttachedFileToEveryRecipient) {
    WriteAll(local / "package.txt", "QUJD\r\n.dot line\r\n--b--\r\n");
    SmtpClient smtp;
    smtp.MailServer = "127.0.0.1:" + std::to_string(servers.Port("smtp"));
    smtp.Wait.TimeoutMs = ServerAnswerMs;
    smtp.ResetHeaders();
    smtp.From = "Robot <robot@example.org>";
    smtp.To = "a@example.org, b@example.org";
    smtp.Cc = "c@example.org";
    smtp.Subject = "Report\r\nBcc: sneaky@example.org";
    smtp.OtherHeaders = "X-Test: 1\r\n";
    smtp.MessageText = "Hello\r\n.hidden\r\n";
    smtp.AttachedFile = (local / "package.txt").string();
    const auto before = fs::exists(servers.Root() / "mail") ? std::distance(fs::directory_iterator(servers.Root() / "mail"), {}) : 0;
    smtp.Send();
    smtp.Disconnect();
    const int n = static_cast<int>(before / 2 + 1);
    const std::string mail = ReadAll(servers.Root() / "mail" / (std::to_string(n) + ".eml"));
    const std::string rcpt = ReadAll(servers.Root() / "mail" / (std::to_string(n) + ".rcpt"));
    EXPECT_EQ(rcpt, "robot@example.org\na@example.org\nb@example.org\nc@example.org\n");
    EXPECT_NE(mail.find("Subject: ReportBcc: sneaky@example.org\r\n"), std::string::npos);
    EXPECT_NE(mail.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(mail.find("X-Test: 1\r\n\r\nHello\r\n.hidden\r\nQUJD\r\n.dot line\r\n--b--\r\n"), std::string::npos)
        << mail;

    SmtpClient refused;
    refused.MailServer = "127.0.0.1:" + std::to_string(servers.Port("refused"));
    refused.To = "a@example.org";
    EXPECT_THROW(refused.Send(), NetError);
}

TEST_F(Clients, PopCountsTheWaitingMessagesAndRefusesAWrongPassword) {
    PopClient pop;
    pop.MailServer = "127.0.0.1:" + std::to_string(servers.Port("pop"));
    pop.User = "zv";
    pop.Password = "secret";
    pop.Wait.TimeoutMs = ServerAnswerMs;
    const size_t waiting = std::distance(fs::directory_iterator(servers.Root() / "maildir" / "new"), {}) +
                           std::distance(fs::directory_iterator(servers.Root() / "maildir" / "cur"), {});
    pop.Connect();
    EXPECT_EQ(pop.MessageCount, waiting);
    pop.Disconnect();
    pop.Password = "wrong";
    try {
        pop.Connect();
        FAIL();
    } catch (const NetError& e) {
        EXPECT_NE(std::string(e.what()).find("-ERR"), std::string::npos);
    }
}

// A server's Unix sockets may not have paths longer than 108 bytes, and dovecot reads its
// passwords and serves its mailbox as other users (dovecot, nobody), who cannot pass through a
// private folder such as root's home: the servers work from a folder of any depth below a folder
// of mode 0700, and what they keep in the temporary folder goes with them, even while a download
// stalls. A temporary folder those users cannot pass either is not used; run as any user but
// root, all of dovecot runs as that user, and the temporary folder serves whatever its mode.
TEST(TestServers, WorkFromADeepFolderInAPrivateOneAndLeaveNothingInTheTemporaryFolder) {
    struct Case {
        const char* name;
        fs::perms tempMode;
        bool usesTemp;
    };
    for (const Case& c : {Case{"system-like", fs::perms(0755), true}, Case{"private", fs::perms(0700), false}}) {
        SCOPED_TRACE(c.name);
        char temp[] = "/tmp/zvservers-XXXXXX";
        ASSERT_NE(mkdtemp(temp), nullptr);
        fs::permissions(temp, c.tempMode);
        const fs::path home = fs::path(ZV_TEST_WORK_DIR) / "private-home";
        struct Cleanup {
            std::string Temp, Home;
            ~Cleanup() {
                std::error_code ignored;
                fs::remove_all(Temp, ignored);
                fs::remove_all(Home, ignored);
            }
        } cleanup{temp, home.string()};
        fs::remove_all(home);
        fs::create_directories(home);
        fs::permissions(home, fs::perms(0700));
        fs::path root = home;
        while (root.string().size() < 160)
            root /= "a-folder-name-of-some-length";
        Servers deep(root, temp);
        ASSERT_TRUE(deep.Ok()) << "servers.py did not start in " << root;
        // Where the servers keep their files when the temporary folder is out of reach.
        const std::string fallback = "/tmp/zvservers-" + std::to_string(deep.Pid()) + "-";
        auto inFallback = [&] {
            int n = 0;
            for (const auto& e : fs::directory_iterator("/tmp"))
                n += e.path().string().rfind(fallback, 0) == 0;
            return n;
        };
        PopClient pop;
        pop.MailServer = "127.0.0.1:" + std::to_string(deep.Port("pop"));
        pop.User = "zv";
        pop.Password = "secret";
        pop.Wait.TimeoutMs = ServerAnswerMs;
        try {
            pop.Connect();
            EXPECT_EQ(pop.MessageCount, 0u);
            pop.Disconnect();
        } catch (const NetError& e) {
            ADD_FAILURE() << e.what() << "\n" << ReadAll(root / "dovecot" / "dovecot.log");
        }
        const bool usesTemp = c.usesTemp || geteuid() != 0;
        EXPECT_EQ(!fs::is_empty(temp), usesTemp);
        EXPECT_EQ(inFallback(), usesTemp ? 0 : 1);
        // A download left stalled does not keep the servers from ending whole.
        FtpClient ftp;
        ftp.RemoteHost = "127.0.0.1";
        ftp.RemotePort = deep.Port("stall");
        ftp.User = "zv";
        ftp.Password = "secret";
        ftp.Wait.TimeoutMs = 1000;
        EXPECT_THROW(ftp.Download("stall.bin", (root / "stall.bin").string()), NetError);
        deep.Stop();
        EXPECT_TRUE(fs::is_empty(temp));
        EXPECT_EQ(inFallback(), 0);
    }
}

} // namespace
} // namespace zv::inet

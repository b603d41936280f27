// The DDE, sound, dial-up, update, service and recording steps against fakes of the system's
// side that record what the steps asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "interpreter/interpreter.h"
#include "interpreter/systemlinks.h"
#include "interpreter/systemsteps.h"
#include "taskmodel/password.h"
#include "taskmodel/recordingfile.h"
#include "taskmodel/zvmessages.h"
#include "tests/recordingplatform.h"

namespace zv {
namespace {

// Registers the object through SetLink as the current Link for as long as it lives, and clears
// that registration in its destructor. A fake declared in a test is therefore what the step
// handlers reach, but only within its scope.
template <typename Link> class Installed : public Link {
public:
    Installed() { SetLink<Link>(this); }
    ~Installed() override { SetLink<Link>(nullptr); }
};

// Records each execute as "service|topic|command" and returns the preset Outcome. The function
// argument is ignored.
class FakeDde : public Installed<DdeLink> {
public:
    DdeOutcome Outcome = DdeOutcome::Accepted;
    std::vector<std::string> Sent;
    DdeOutcome Execute(const std::string& service, const std::string& topic, const std::string& command,
                       const std::function<bool()>&) override {
        Sent.push_back(service + "|" + topic + "|" + command);
        return Outcome;
    }
};

// Records every file and flag word passed to Play, so the tests can check the exact flags each
// SOUND mode produces.
class FakeSound : public Installed<SoundOutput> {
public:
    bool Result = true;
    std::vector<std::pair<std::string, uint32_t>> Calls;
    bool Play(const std::string& file, uint32_t flags) override {
        Calls.emplace_back(file, flags);
        return Result;
    }
};

// Dial and HangUp both log their entry and return the same Result. The INTERNET test shows that a
// default-constructed DialResult counts as success.
class FakeDialUp : public Installed<DialUpLink> {
public:
    std::vector<std::string> Calls;
    DialResult Result;
    DialResult Dial(const std::string& entry) override {
        Calls.push_back("dial " + entry);
        return Result;
    }
    DialResult HangUp(const std::string& entry) override {
        Calls.push_back("hang up " + entry);
        return Result;
    }
};

// Records each posted flag word and text, and returns the preset Result so the tests can simulate
// a missing service window.
class FakeServiceWindow : public Installed<ServiceWindowLink> {
public:
    UpdatePost Result = UpdatePost::Posted;
    std::vector<std::pair<uint32_t, std::string>> Posts;
    UpdatePost PostRemoteUpdate(uint32_t flags, const std::string& text) override {
        Posts.emplace_back(flags, text);
        return Result;
    }
};

// Lists one service whose display name differs from its service name, so the tests can check
// lookup by display name.
class FakeServiceManager : public Installed<ServiceManager> {
public:
    std::vector<ServiceNames> Services = {{"Spooler", "Print Spooler"}, {"zvtest", "Zentrova Test Service"}};
    bool ManagerOpens = true;
    ServiceCall Result;
    std::vector<ServiceInstall> Installs;
    std::vector<std::string> Requests;
    // When ManagerOpens is false, this reports error 5 and returns false, although it still fills
    // the list.
    bool ListServices(std::vector<ServiceNames>& services, uint32_t& error) override {
        error = ManagerOpens ? 0 : 5;
        services = Services;
        return ManagerOpens;
    }
    ServiceCall Install(const ServiceInstall& request) override {
        Installs.push_back(request);
        return Result;
    }
    ServiceCall Send(const std::string& name, ServiceRequest request, bool stopFirst) override {
        // The names are indexed by the ServiceRequest value, so this array must follow that enum's
        // order, starting with start and ending with remove.
        static const char* const names[] = {"start", "pause", "continue", "stop", "remove"};
        Requests.push_back(std::string(names[static_cast<int>(request)]) + " " + name + (stopFirst ? " stop-first" : ""));
        return Result;
    }
};

// A journal library that plays for as long as it is told, with a lock shared by all runs.
class FakeRecordings : public Installed<RecordingLink> {
public:
    // Start stamps the time. WaitDone polls every 5 ms and reports done once Holding is clear and
    // PlayFor has passed since the start; it returns false if its ms limit comes first. The
    // destructor logs "cut off", so the event list shows when the step drops the journal.
    struct Journal : JournalPlayback {
        FakeRecordings& Owner;
        explicit Journal(FakeRecordings& owner) : Owner(owner) {}
        bool Initialize() override { return Owner.Initializes; }
        bool Start(const std::string& file) override {
            Owner.Log("start " + file);
            started_ = std::chrono::steady_clock::now();
            return Owner.Starts;
        }
        bool WaitDone(uint32_t ms) override {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            for (;;) {
                const auto now = std::chrono::steady_clock::now();
                if (!Owner.Holding && now >= started_ + Owner.PlayFor)
                    return true;
                if (now >= limit)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ~Journal() override { Owner.Log("cut off"); }
        std::chrono::steady_clock::time_point started_;
    };
    // Ownership passes to the caller of TakePlaybackLock. Destroying the lock clears held_, so the
    // next TakePlaybackLock can succeed.
    struct Lock : PlaybackLock {
        FakeRecordings& Owner;
        explicit Lock(FakeRecordings& owner) : Owner(owner) {}
        // The last touch of the owner: a test that saw "unlock" may end.
        ~Lock() override {
            std::lock_guard<std::mutex> hold(Owner.lock_);
            Owner.held_ = false;
            Owner.Events.push_back("unlock");
        }
    };
    // Polls every 5 ms until the lock is free or ms have passed, then returns nullptr on timeout.
    // Each successful take increments Locks, which lets a test check that a failing step never
    // took the lock.
    std::unique_ptr<PlaybackLock> TakePlaybackLock(uint32_t ms) override {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                // The test and the set happen under one mutex, so two runs on different threads
                // cannot both take the lock.
                if (!held_) {
                    held_ = true;
                    ++Locks;
                    break;
                }
            }
            if (std::chrono::steady_clock::now() >= limit)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Log("lock");
        return std::make_unique<Lock>(*this);
    }
    // When Creates is false, this returns nullptr to simulate an engine that cannot be created.
    std::unique_ptr<JournalPlayback> NewJournal() override {
        if (!Creates)
            return nullptr;
        return std::make_unique<Journal>(*this);
    }
    bool LegacyControlAvailable() override { return Legacy; }
    // Always reports Played. Whether legacy playback is possible at all is decided by
    // LegacyControlAvailable.
    LegacyPlayback PlayLegacy(const std::string& file) override {
        Log("legacy " + file);
        return LegacyPlayback::Played;
    }
    void Log(const std::string& line) {
        std::lock_guard<std::mutex> hold(lock_);
        Events.push_back(line);
    }
    // Returns a copy taken under the mutex, so a test can inspect the events while a playback
    // thread is still logging.
    std::vector<std::string> Taken() {
        std::lock_guard<std::mutex> hold(lock_);
        return Events;
    }

    // Each switch makes one stage of the recording path fail, so a test can reach every failure
    // message in turn.
    bool Creates = true, Initializes = true, Starts = true, Legacy = false;
    std::chrono::milliseconds PlayFor{50};
    std::atomic<bool> Holding{false}; // the playback does not end while set
    // An atomic counter, because playback threads and the test thread both touch it.
    std::atomic<int> Locks{0};
    std::vector<std::string> Events;

private:
    std::mutex lock_;
    bool held_ = false;
};

class SystemSteps : public ::testing::Test {
protected:
    // The step index is set to 3, which is why every expected message below says "Step 3".
    SystemSteps() {
        task_.Name = "Sys";
        run_ = std::make_unique<ZVTaskInterpreter>(true, task_, test::TestLogger(), nullptr, false);
        run_->SetStepIndex(3);
    }
    int Step(const std::string& line) { return Step(*run_, line); }
    // Searches the three step families in order and calls the first handler whose keyword matches,
    // passing it the parsed parameters. An unknown keyword fails the test and returns -1.
    static int Step(ZVTaskInterpreter& run, const std::string& line) {
        const std::string keyword = GetStepKeyword(line);
        for (auto family : {OutsideSteps(), ServiceSteps(), RecordingSteps()})
            for (const StepEntry& entry : family)
                if (keyword == entry.Keyword)
                    return entry.Handler(run, GetStepParams(line, keyword));
        ADD_FAILURE() << "no handler for " << keyword;
        return -1;
    }
    // Keeps the second field of the last ZVM_TASKERROR post, or returns an empty string if there
    // is none, so each check sees only the most recent error.
    std::string ErrorText() {
        std::string text;
        for (const auto& p : platform_.Posts())
            if (p.Message == ZVM_TASKERROR)
                text = p.Second;
        return text;
    }
    // Log lines carry the task name "Sys" and "::" in front of the text, so callers pass only the
    // text after that prefix.
    bool Logged(const std::string& text, int level) { return platform_.Logged("Sys::" + text, level); }
    // Writes the bytes to a file in the work folder. The temporary stream is flushed and closed at
    // the end of the statement, before the path is returned.
    static std::string WorkFile(const std::string& name, const std::string& bytes) {
        const std::string path = std::string(ZV_TEST_WORK_DIR) + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    test::RecordingPlatform platform_;
    ZVTask task_;
    std::unique_ptr<ZVTaskInterpreter> run_;
};

// --- DDE ----------------------------------------------------------------------------------

TEST_F(SystemSteps, DdeSendsTheCommandAsAnExecuteWhateverTheFlag) {
    FakeDde dde;
    // The string literal is split after \x02 so that "a" is not read as another hex digit of the
    // escape. The \x02 characters reach the application as double quotes, as the expected
    // "[OPEN(\"a.xls\")]" shows. The final flag, 0 here and 1 below, does not change what is sent.
    EXPECT_EQ(Step("DDE: \"Excel\",\"System\",\"[OPEN(\x02" "a.xls\x02)]\",0"), rsGoOn);
    EXPECT_EQ(Step("DDE: \"Excel\",\"System\",\"[CLOSE()]\",1"), rsGoOn);
    EXPECT_EQ(dde.Sent, (std::vector<std::string>{"Excel|System|[OPEN(\"a.xls\")]", "Excel|System|[CLOSE()]"}));
}

TEST_F(SystemSteps, DdeRefusalsAndFailuresNameTheirCause) {
    FakeDde dde;
    // A refusal names the destination application, while a plain failure gets a generic text. Both
    // are logged at level 30.
    dde.Outcome = DdeOutcome::Refused;
    EXPECT_EQ(Step("DDE: \"NoSuchApp\",\"System\",\"x\",1"), rsFailed);
    EXPECT_TRUE(Logged("Task: Sys DDE command could not be passed to destination application NoSuchApp.", 30));
    EXPECT_EQ(ErrorText(), "DDE command could not be passed to destination application NoSuchApp.");
    dde.Outcome = DdeOutcome::Failed;
    EXPECT_EQ(Step("DDE: \"App\",\"System\",\"x\",1"), rsFailed);
    EXPECT_TRUE(Logged("Task: Sys DDE command failed.", 30));
    EXPECT_EQ(ErrorText(), "Task's DDE step failed.");
    dde.Outcome = DdeOutcome::Stopped;
    // A stopped exchange ends the step as stopped, not as failed.
    EXPECT_EQ(Step("DDE: \"App\",\"System\",\"x\",1"), rsStopped);
}

// --- SOUND --------------------------------------------------------------------------------

TEST_F(SystemSteps, SoundPlaysWaitsOrStopsWithTheModesFlags) {
    FakeSound sound;
    const std::string wav = WorkFile("ding.wav", "RIFF");
    // Modes 0 and 1 differ only in the lowest flag bit (0x22001 against 0x22000). Mode 2 sends
    // 0x40 with an empty file name.
    EXPECT_EQ(Step("SOUND: \"" + wav + "\",0"), rsGoOn);
    EXPECT_EQ(Step("SOUND: \"" + wav + "\",1"), rsGoOn);
    EXPECT_EQ(Step("SOUND: \"\",2"), rsGoOn); // stopping needs no file
    ASSERT_EQ(sound.Calls.size(), 3u);
    EXPECT_EQ(sound.Calls[0], std::make_pair(wav, 0x22001u));
    EXPECT_EQ(sound.Calls[1], std::make_pair(wav, 0x22000u));
    EXPECT_EQ(sound.Calls[2], std::make_pair(std::string(), 0x40u));
}

TEST_F(SystemSteps, SoundFailuresAreNeverReportedAsSuccess) {
    FakeSound sound;
    // The file is checked before anything is played, so no call reaches the sound output and the
    // error is logged at level 90.
    EXPECT_EQ(Step("SOUND: \"C:\\none\\missing.wav\",0"), rsFailed);
    EXPECT_TRUE(Logged("Error at Step 3: File \"C:\\none\\missing.wav\" not found.", 90));
    EXPECT_EQ(ErrorText(), "File \"C:\\none\\missing.wav\" not found.");
    EXPECT_TRUE(sound.Calls.empty());

    const std::string wav = WorkFile("broken.wav", "not a sound");
    sound.Result = false;
    EXPECT_EQ(Step("SOUND: \"" + wav + "\",1"), rsFailed);
    EXPECT_EQ(ErrorText(), "The sound \"" + wav + "\" could not be played.");
    sound.Result = true;
    // Mode 7 is out of range and fails the step. A non-numeric mode or an unquoted file throws
    // StepError instead of returning rsFailed.
    EXPECT_EQ(Step("SOUND: \"" + wav + "\",7"), rsFailed);
    EXPECT_THROW(Step("SOUND: \"" + wav + "\",x"), StepError);
    EXPECT_THROW(Step("SOUND: no quotes"), StepError);
}

// --- INTERNET -----------------------------------------------------------------------------

TEST_F(SystemSteps, InternetDialsWithOneAndHangsUpOtherwise) {
    FakeDialUp dial;
    // Only 1 dials. Both 0 and an empty second parameter hang up.
    EXPECT_EQ(Step("INTERNET: \"Office ISP\",1"), rsGoOn);
    EXPECT_EQ(Step("INTERNET: \"Office ISP\",0"), rsGoOn);
    EXPECT_EQ(Step("INTERNET: \"Office ISP\","), rsGoOn);
    EXPECT_EQ(dial.Calls, (std::vector<std::string>{"dial Office ISP", "hang up Office ISP", "hang up Office ISP"}));
    // A failed dial puts "Dial-up error: " in front of the text the link returned.
    dial.Result = {false, "The line is busy."};
    EXPECT_EQ(Step("INTERNET: \"Office ISP\",1"), rsFailed);
    EXPECT_EQ(ErrorText(), "Dial-up error: The line is busy.");
}

// --- RUPDATE ------------------------------------------------------------------------------

TEST_F(SystemSteps, RUpdatePostsItsFlagsAndTheSourceAsAnAtom) {
    FakeServiceWindow service;
    const std::string setup = WorkFile("ZV4UP.EXE", "MZ");
    // Source 1 with an existing file posts flag word 37 and the file's path. Source 0 with no file
    // posts 8 and a single space instead of an empty text.
    EXPECT_EQ(Step("RUPDATE: 1,\"ftp.example\",\"" + setup + "\",1,0"), rsGoOn);
    EXPECT_EQ(Step("RUPDATE: 0,\"\",\"\",0,1"), rsGoOn);
    ASSERT_EQ(service.Posts.size(), 2u);
    EXPECT_EQ(service.Posts[0], std::make_pair(37u, setup));
    EXPECT_EQ(service.Posts[1], std::make_pair(8u, std::string(" ")));
}

// After a CD step a relative update file is the one in the run's current folder, and the
// service gets its full name.
TEST_F(SystemSteps, RUpdateTakesARelativeFileFromTheRunsCurrentFolder) {
    FakeServiceWindow service;
    WorkFile("ZV4UPREL.EXE", "MZ");
    // The relative name is not found before the run has a current folder, so the step fails
    // without posting.
    EXPECT_EQ(Step("RUPDATE: 1,\"\",\"ZV4UPREL.EXE\",1,0"), rsFailed); // not in the program's own folder
    run_->SetCurrentDir(ZV_TEST_WORK_DIR);
    EXPECT_EQ(Step("RUPDATE: 1,\"\",\"ZV4UPREL.EXE\",1,0"), rsGoOn);
    ASSERT_EQ(service.Posts.size(), 1u);
    // The service gets the name resolved by the run, which contains the work folder and not just
    // the relative name.
    EXPECT_EQ(service.Posts[0].second, run_->ResolvePath("ZV4UPREL.EXE"));
    EXPECT_NE(service.Posts[0].second.find(ZV_TEST_WORK_DIR), std::string::npos);
}

TEST_F(SystemSteps, RUpdateOfAPushedTaskMarksItsRequest) {
    FakeServiceWindow service;
    ZVTask pushed;
    pushed.Name = "Pushed";
    pushed.Pushed = true;
    // A second interpreter for a task marked Pushed, driven through the static Step overload.
    ZVTaskInterpreter run(true, pushed, test::TestLogger(), nullptr, false);
    const std::string setup = WorkFile("ZV4UP.EXE", "MZ");
    EXPECT_EQ(Step(run, "RUPDATE: 1,\"\",\"" + setup + "\",1,0"), rsGoOn);
    EXPECT_EQ(Step("RUPDATE: 1,\"\",\"" + setup + "\",1,0"), rsGoOn); // a task of this machine
    ASSERT_EQ(service.Posts.size(), 2u);
    // For the pushed task, 0x100 is added to the same flag word, 37, that the local task posts.
    EXPECT_EQ(service.Posts[0].first, 0x100u | 37u);
    EXPECT_EQ(service.Posts[1].first, 37u);
}

TEST_F(SystemSteps, RUpdateFailsWithoutFileServiceOrKnownSource) {
    FakeServiceWindow service;
    // The log text has a final period that the error text lacks. Both texts are pinned exactly,
    // including the double space.
    EXPECT_EQ(Step("RUPDATE: 1,\"\",\"C:\\no\\ZV4UP.EXE\",1,0"), rsFailed);
    EXPECT_TRUE(Logged("Critical Error at Step 3: Update file C:\\no\\ZV4UP.EXE not found  Net-Update cannot continue.", 90));
    EXPECT_EQ(ErrorText(), "Update file C:\\no\\ZV4UP.EXE not found  Net-Update cannot continue");
    // A non-numeric source, a non-numeric last parameter and the unknown source 5 all fail before
    // any post, as the check on Posts below confirms.
    EXPECT_EQ(Step("RUPDATE: x,\"\",\"\",0,1"), rsFailed);
    EXPECT_TRUE(Logged("Critical Error at Step 3: Syntax error.", 90));
    EXPECT_EQ(ErrorText(), "Syntax error");
    EXPECT_EQ(Step("RUPDATE: 0,\"\",\"\",0,y"), rsFailed);
    EXPECT_EQ(Step("RUPDATE: 5,\"\",\"\",0,1"), rsFailed);
    EXPECT_NE(ErrorText().find("Unknown update source 5"), std::string::npos);
    EXPECT_TRUE(service.Posts.empty());

    // NoWindow means nothing received the post, which is reported as the service not running.
    service.Result = UpdatePost::NoWindow;
    EXPECT_EQ(Step("RUPDATE: 0,\"\",\"\",0,1"), rsFailed);
    EXPECT_EQ(ErrorText(), "The Zentrova Task Service is not running.  Net-Update cannot continue.");
}

// --- services -----------------------------------------------------------------------------

TEST_F(SystemSteps, InstServiceMapsTheEditorsListsAndDecodesThePassword) {
    FakeServiceManager scm;
    // The step carries the password in encoded form, and the handler decodes it before passing it
    // to Install.
    const std::string coded = EncodePassword("s3cret");
    // The indices are mapped, not copied: "2,0,1,1" gives ErrorControl 3, ServiceType 0x110 and
    // StartType 3, while "3,1,0,0" gives 2, 0x20 and 2.
    EXPECT_EQ(Step("INSTSERVICE: \"C:\\Program Files\\svc.exe\",\"zvsvc\",\"me\",\"" + coded + "\",2,0,1,1"), rsGoOn);
    EXPECT_EQ(Step("INSTSERVICE: \"C:\\svc.exe\",\"zvsvc\",\"\",\"" + coded + "\",3,1,0,0"), rsGoOn);
    ASSERT_EQ(scm.Installs.size(), 2u);
    EXPECT_EQ(scm.Installs[0].ProgramPath, "C:\\Program Files\\svc.exe");
    EXPECT_EQ(scm.Installs[0].ServiceName, "zvsvc");
    EXPECT_EQ(scm.Installs[0].UserName, "me");
    EXPECT_EQ(scm.Installs[0].Password, "s3cret");
    EXPECT_EQ(scm.Installs[0].ErrorControl, 3u); // critical
    EXPECT_EQ(scm.Installs[0].ServiceType, 0x110u);
    EXPECT_EQ(scm.Installs[0].StartType, 3u);
    EXPECT_EQ(scm.Installs[1].ErrorControl, 2u); // severe
    EXPECT_EQ(scm.Installs[1].ServiceType, 0x20u);
    EXPECT_EQ(scm.Installs[1].StartType, 2u);
    EXPECT_EQ(scm.Installs[1].Password, ""); // the system account takes none
}

TEST_F(SystemSteps, InstServiceRefusesUnreadableOrUnknownIndices) {
    FakeServiceManager scm;
    // An unreadable index (x) and an out-of-range index (4) are both syntax errors, and neither
    // reaches Install.
    EXPECT_EQ(Step("INSTSERVICE: \"C:\\svc.exe\",\"zvsvc\",\"\",\"\",1,0,x,0"), rsFailed);
    EXPECT_EQ(Step("INSTSERVICE: \"C:\\svc.exe\",\"zvsvc\",\"\",\"\",4,0,1,0"), rsFailed);
    EXPECT_TRUE(Logged("Critical Error at Step 3: Syntax error.", 90));
    EXPECT_TRUE(scm.Installs.empty());
    // Which stage failed decides the text. A Request failure reads "Could not install service", a
    // Manager failure reads "Could not get service database handle", and each carries the system
    // error number.
    scm.Result = {ServiceCall::Request, 1073};
    EXPECT_EQ(Step("INSTSERVICE: \"C:\\svc.exe\",\"zvsvc\",\"\",\"\",1,0,1,0"), rsFailed);
    EXPECT_TRUE(Logged("Critical Error at Step 3: Could not install service.System error 1073.", 90));
    EXPECT_EQ(ErrorText(), "Could not install service: System error 1073.");
    scm.Result = {ServiceCall::Manager, 5};
    EXPECT_EQ(Step("INSTSERVICE: \"C:\\svc.exe\",\"zvsvc\",\"\",\"\",1,0,1,0"), rsFailed);
    EXPECT_EQ(ErrorText(), "Could not get service database handle: System error 5.");
}

TEST_F(SystemSteps, RequestsFindTheServiceByItsDisplayName) {
    FakeServiceManager scm;
    // Each request looks up the display name and sends the matching service name "zvtest". For
    // REMSERVICE, both 1 and an unreadable x mean stop first; only 0 removes without stopping.
    EXPECT_EQ(Step("STRTSERVICE: \"Zentrova Test Service\""), rsGoOn);
    EXPECT_EQ(Step("PAUSSERVICE: \"Zentrova Test Service\""), rsGoOn);
    EXPECT_EQ(Step("CONTSERVICE: \"Zentrova Test Service\""), rsGoOn);
    EXPECT_EQ(Step("STOPSERVICE: \"Zentrova Test Service\""), rsGoOn);
    EXPECT_EQ(Step("REMSERVICE: \"Zentrova Test Service\",0"), rsGoOn);
    EXPECT_EQ(Step("REMSERVICE: \"Zentrova Test Service\",1"), rsGoOn);
    EXPECT_EQ(Step("REMSERVICE: \"Zentrova Test Service\",x"), rsGoOn);
    EXPECT_EQ(scm.Requests, (std::vector<std::string>{"start zvtest", "pause zvtest", "continue zvtest", "stop zvtest",
                                                      "remove zvtest", "remove zvtest stop-first",
                                                      "remove zvtest stop-first"}));
}

TEST_F(SystemSteps, RequestFailuresSayWhichStageFailed) {
    FakeServiceManager scm;
    // The lookup matches display names only. The list call itself succeeded, so the error reported
    // is 0.
    EXPECT_EQ(Step("STRTSERVICE: \"zvtest\""), rsFailed); // a service name is no display name
    EXPECT_TRUE(Logged("Critical Error at Step 3: Service does not exist.", 90));
    EXPECT_EQ(ErrorText(), "Service does not exist: System error 0.");
    EXPECT_TRUE(scm.Requests.empty());

    // A Service-stage failure reports the handle that could not be obtained, with the system error
    // number.
    scm.Result = {ServiceCall::Service, 5};
    EXPECT_EQ(Step("STOPSERVICE: \"Print Spooler\""), rsFailed);
    EXPECT_TRUE(Logged("Critical Error at Step 3: Could not get service handle.", 90));
    EXPECT_EQ(ErrorText(), "Could not get service handle: System error 5.");

    scm.Result = {ServiceCall::Request, 1056};
    const size_t before = platform_.Posts().size();
    // A failed start request still fails the step but posts no error, which the unchanged post
    // count shows. A failed pause posts the generic command text.
    EXPECT_EQ(Step("STRTSERVICE: \"Print Spooler\""), rsFailed); // no text of its own
    EXPECT_EQ(platform_.Posts().size(), before);
    EXPECT_EQ(Step("PAUSSERVICE: \"Print Spooler\""), rsFailed);
    EXPECT_EQ(ErrorText(), "Service command failed: System error 1056.");
    // With stop-first, a request failure is reported as the stop failing and logged as a warning,
    // yet the step still fails.
    EXPECT_EQ(Step("REMSERVICE: \"Print Spooler\",1"), rsFailed);
    EXPECT_TRUE(Logged("Warning at Step 3: Could not stop service: System error 1056.", 90));
    EXPECT_EQ(ErrorText(), "Could not stop service: System error 1056.");

    // When the manager cannot be opened, the lookup fails and the step reports a missing service
    // with error 5.
    scm.ManagerOpens = false;
    EXPECT_EQ(Step("STOPSERVICE: \"Print Spooler\""), rsFailed);
    EXPECT_EQ(ErrorText(), "Service does not exist: System error 5.");
}

// --- recordings ---------------------------------------------------------------------------

std::string Recording(uint32_t spanMs) {
    // Two events spanMs apart, encoded as a recording file.
    return EncodeRecordingFile({{0x100, 0x41, 0x1E, 1000, 0}, {0x101, 0x41, 0x1E, 1000 + spanMs, 0}});
}

TEST_F(SystemSteps, RecordExWithWaitPlaysUnderTheLockUntilDone) {
    FakeRecordings rec;
    const std::string file = WorkFile("wait.dat", Recording(100));
    // PlayFor is longer than the recording, so the step must wait for the fake to report done. The
    // check at 140 ms leaves some slack for the clock.
    rec.PlayFor = std::chrono::milliseconds(150);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Step("RECORDEX: \"" + file + "\",1"), rsGoOn) << ErrorText();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    // The journal is destroyed ("cut off") before the lock is released, so no other run can start
    // while this journal still exists.
    EXPECT_EQ(rec.Taken(), (std::vector<std::string>{"lock", "start " + file, "cut off", "unlock"}));
}

TEST_F(SystemSteps, RecordExWithoutWaitStartsThePlaybackAndGoesOn) {
    FakeRecordings rec;
    const std::string file = WorkFile("nowait.dat", Recording(100));
    // The step comes back while the playback still plays, holding the lock.
    rec.Holding = true;
    // Without waiting, the step returns after "start" while Holding keeps the playback going, and
    // it still holds the lock.
    EXPECT_EQ(Step("RECORDEX: \"" + file + "\",0"), rsGoOn);
    EXPECT_EQ(rec.Taken(), (std::vector<std::string>{"lock", "start " + file}));
    // The playback goes on after the step and gives the lock back at its end.
    rec.Holding = false;
    // The loop waits up to 3000 × 10 ms for the two closing events that the playback logs after
    // the step has returned.
    for (int i = 0; i < 3000 && rec.Taken().size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rec.Taken(), (std::vector<std::string>{"lock", "start " + file, "cut off", "unlock"}));
}

TEST_F(SystemSteps, RecordExFailuresSayWhyAndFreeTheLock) {
    FakeRecordings rec;
    // A missing file is detected before the lock is taken, so Locks stays 0.
    EXPECT_EQ(Step("RECORDEX: \"C:\\none\\rec.dat\",1"), rsFailed);
    EXPECT_TRUE(Logged("Critical Error at Step 3 Zentrova Recording file: 'C:\\none\\rec.dat' not found.", 90));
    EXPECT_EQ(ErrorText(), "Zentrova Recording file: 'C:\\none\\rec.dat' not found.");
    EXPECT_EQ(rec.Locks, 0); // the lock is never touched

    const std::string file = WorkFile("fail.dat", Recording(10));
    const std::string hint =
        "  Please ensure that ZVRJ.DLL is in your System directory or the Zentrova program directory.";
    // Each switch makes a different stage fail: initialization, creation, then start. The two-byte
    // file fails as well, because it is too short to be a recording.
    rec.Initializes = false;
    EXPECT_EQ(Step("RECORDEX: \"" + file + "\",1"), rsFailed);
    EXPECT_TRUE(Logged("Critical Error at Step 3 The Zentrova Mouse Recorder Engine could not be initialized." + hint, 90));
    EXPECT_EQ(ErrorText(), "The Zentrova Mouse Recorder Engine could not be initialized." + hint);
    rec.Creates = false;
    EXPECT_EQ(Step("RECORDEX: \"" + file + "\",0"), rsFailed);
    EXPECT_EQ(ErrorText(), "The Zentrova Mouse Recorder Engine could not be created." + hint);
    rec.Creates = rec.Initializes = true;
    rec.Starts = false;
    EXPECT_EQ(Step("RECORDEX: \"" + file + "\",0"), rsFailed); // no playback, no success
    EXPECT_EQ(ErrorText(), "The Zentrova Mouse Recorder Engine did not play '" + file + "'.");
    EXPECT_EQ(Step("RECORDEX: \"" + WorkFile("short.dat", "ab") + "\",1"), rsFailed);
    // Every attempt that took the lock gave it back.
    rec.Starts = true;
    // If any earlier attempt had kept the lock, held_ would still be set, and this take would wait
    // out its limit.
    EXPECT_EQ(Step("RECORDEX: \"" + file + "\",1"), rsGoOn);
}

TEST_F(SystemSteps, RecordExEndsQuietlyWhenTheRunIsStoppedDuringPlayback) {
    FakeRecordings rec;
    // The 60 s play time ensures that only Terminate can end this step. The stopper waits for
    // "lock" and "start" so that it stops a playback that is really running.
    rec.PlayFor = std::chrono::seconds(60);
    const std::string file = WorkFile("long.dat", Recording(100));
    std::thread stopper([&] {
        // Once the playback plays.
        for (int i = 0; i < 3000 && rec.Taken().size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        run_->Terminate();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Step("RECORDEX: \"" + file + "\",1"), rsStopped);
    // The step must return soon after Terminate and not wait out the playback.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    stopper.join();
    // The lock is given back even when the run is stopped during playback.
    EXPECT_EQ(rec.Taken().back(), "unlock");
}

TEST_F(SystemSteps, TwoRunsPlayOneAfterTheOther) {
    FakeRecordings rec;
    rec.PlayFor = std::chrono::milliseconds(150);
    const std::string a = WorkFile("a.dat", Recording(100)), b = WorkFile("b.dat", Recording(100));
    ZVTask other;
    other.Name = "Other";
    // A second interpreter on its own thread, without a logger, competes for the same shared lock.
    ZVTaskInterpreter second(true, other, nullptr, nullptr, false);
    std::thread t([&] { EXPECT_EQ(Step(second, "RECORDEX: \"" + b + "\",1"), rsGoOn); });
    EXPECT_EQ(Step("RECORDEX: \"" + a + "\",1"), rsGoOn);
    t.join();
    const auto events = rec.Taken();
    // Both runs complete, logging four events each.
    ASSERT_EQ(events.size(), 8u);
    // The shared lock makes the two playbacks come out as two unbroken blocks of four events.
    // Which file plays first is not fixed, so the "start" entries are not checked.
    for (size_t i = 0; i < 8; i += 4) {
        EXPECT_EQ(events[i], "lock");
        EXPECT_EQ(events[i + 2], "cut off");
        EXPECT_EQ(events[i + 3], "unlock");
    }
}

TEST_F(SystemSteps, RecordNeedsTheLegacyControlAndTheFile) {
    FakeRecordings rec;
    const std::string file = WorkFile("legacy.rec", "old");
    const std::string legacy = "Could not initialize legacy mouse movement engine.  Please re-record your mouse "
                               "movements, or visit the Zentrova Resource Center to obtain the legacy engine.";
    // While the legacy control is unavailable, the step fails with the legacy text even though the
    // file exists.
    EXPECT_EQ(Step("RECORD: \"" + file + "\""), rsFailed);
    EXPECT_TRUE(Logged("Critical Error at Step 3 " + legacy, 90));
    EXPECT_EQ(ErrorText(), legacy);
    rec.Legacy = true;
    // With the control available, a missing file is still an error.
    EXPECT_EQ(Step("RECORD: \"C:\\none\\legacy.rec\""), rsFailed);
    EXPECT_EQ(ErrorText(), "Zentrova Recording file: 'C:\\none\\legacy.rec' not found.");
    EXPECT_EQ(Step("RECORD: \"" + file + "\""), rsGoOn);
    // A successful legacy playback goes through PlayLegacy with the given file.
    EXPECT_EQ(rec.Taken().back(), "legacy " + file);
}

TEST(StepTable, EveryKeywordButScriptAndTheNetworkStepsHasAHandler) {
    // STARTTASK is written by the step editor and has no step of its own in the language.
    const std::set<std::string> elsewhere = {"STARTTASK", "SCRIPT", "FTPUPLOAD", "FTPDOWNLOAD", "FTPUPLOADEX", "FTPDNLOADEX",
                                             "FTPDELETE", "FTPRENAME", "FTPMAKEDIR", "FTPREMDIR", "FTPLOGIN",
                                             "FTPLOGOUT", "FTPCD", "SMTP", "SMTPEX", "POP", "PING", "MAPISEND"};
    const char* const keywords[] = {
        "PING", "DISABLETASK", "PASTEKEYS", "INPUTTOVAR", "RUPDATE", "SENDVAR", "SETVAR", "CREATEVAR", "WEBSITE",
        "MOUSE", "REMSERVICE", "INSTSERVICE", "STOPSERVICE", "PAUSSERVICE", "CONTSERVICE", "STRTSERVICE",
        "MOVEMOUSE", "CLIPBOARD", "DISAPPEAR", "PASSWORD", "PROMPT", "MAXIMIZE", "MINIMIZE", "RESTORE", "HIDE",
        "UNHIDE", "CLOSEWIND", "SMTP", "SMTPEX", "BEGINLOOP", "ENDLOOP", "FTPCD", "CD", "RECORD", "RECORDEX",
        "FOCUS", "DDE", "START", "OS", "LOGIN", "SEND", "SOUND", "PAUSE", "WAIT", "INTERNET", "SCRIPT", "OPEN",
        "PRINT", "MESSAGE", "REMINDER", "POP", "MOVE", "RENAME", "COPY", "DELETE", "MAKEDIR", "REMDIR", "FTPUPLOAD",
        "FTPDOWNLOAD", "FTPUPLOADEX", "FTPDNLOADEX", "FTPDELETE", "FTPRENAME", "FTPMAKEDIR", "FTPREMDIR",
        "FTPLOGIN", "FTPLOGOUT", "FINDTEXT", "SECURITY", "MAPISEND", "STARTTASK"};
    // FindStep must know every keyword. Only keywords outside the set above must also have a
    // handler; those inside it may have a null one.
    for (const char* keyword : keywords) {
        const StepEntry* entry = FindStep(keyword);
        ASSERT_NE(entry, nullptr) << keyword;
        if (!elsewhere.count(keyword)) {
            EXPECT_NE(entry->Handler, nullptr) << keyword;
        }
    }
}

} // namespace
} // namespace zv

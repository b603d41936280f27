// Real runs under Windows: messages to stand-in main windows, the "Running" marks, the
// reaper timer and the file steps against a temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/atomtext_win32.h"
#include "base/registrypaths.h"
#include "base/fileio.h"
#include "base/registry_win32.h"
#include "forms/application_win32.h"
#include "interpreter/interpreter.h"
#include "interpreter/threadtrack.h"
#include "interpreter/unifunctions_win32.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/apppump_win32.h"
#include "testsupport/importslot_win32.h"
#include "testsupport/standinwindow_win32.h"

namespace zv {

RunPlatform& DefaultRunPlatform(); // the platform of the programs

namespace {

using namespace std::chrono_literals;
using testing::PumpApplication;
using zvtest::ImportSlot;

struct Received {
    bool ToSettings;
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
    std::string First, Second; // atom texts, read and deleted as a receiver does
};
std::vector<Received> g_received;

std::string TakeAtom(UINT_PTR atom) { return zv::TakeAtomText(static_cast<ATOM>(atom)); }

LRESULT CALLBACK StandInProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= ZVM_TASKSTART && msg <= ZVM_TASKERROR) {
        char cls[64] = {};
        GetClassNameA(hwnd, cls, sizeof cls);
        Received r{std::string(cls) == SettingsWindowClass, msg, wParam, lParam, {}, {}};
        if (r.ToSettings && (msg == ZVM_TASKSTART || msg == ZVM_STATUSTEXT))
            r.First = TakeAtom(wParam);
        if (msg == ZVM_TASKERROR) {
            r.First = TakeAtom(wParam);
            r.Second = TakeAtom(static_cast<UINT_PTR>(lParam));
        }
        g_received.push_back(r);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The two main windows, as the task service and the configuration manager show them.
struct StandInWindows {
    UniqueWindow service, settings;
    StandInWindows() {
        forms::Application(); // this thread is the main thread
        service = testing::StandInWindow(ServiceWindowClass, ServiceWindowCaption, StandInProc);
        settings = testing::StandInWindow(SettingsWindowClass, SettingsWindowCaption, StandInProc);
        g_received.clear();
    }
};

// Runs the task on its own thread while this (main) thread serves messages and
// synchronised calls; answers the run state.
int RunAndPump(const ZVTask& source, std::function<void()> whileRunning = {}) {
    auto state = std::make_shared<int>(-1);
    ZVTask task;
    CopyTaskFields(source, task);
    task.Owner = source.Owner;
    task.OnTaskFinished = [state](ZVTask*, int s) { *state = s; };
    {
        ZVTaskInterpreter run(true, task, nullptr, nullptr, false);
        run.Resume();
        for (int i = 0; i < 2000 && !run.HasEnded(); ++i) {
            if (whileRunning) {
                whileRunning();
                whileRunning = {};
            }
            PumpApplication(5ms);
        }
        EXPECT_TRUE(run.HasEnded());
    }
    PumpApplication(20ms);
    return *state;
}

ZVTask& Steps(ZVTask& task, const std::string& name, TStrings steps) {
    task.Name = name;
    task.Steps = std::move(steps);
    return task;
}

TEST(RunWindows, MessagesToTheMainWindowsCarryTheirAtoms) {
    StandInWindows windows;
    ZVTask task;
    Steps(task, "Atoms", {"REM: first", "SETVAR: \"nosuch\",\"1\""});
    EXPECT_EQ(RunAndPump(task), rsFailed);
    std::vector<std::string> seen;
    for (const auto& r : g_received) {
        const std::string to = r.ToSettings ? "cfg " : "svc ";
        switch (r.Message) {
        case ZVM_TASKSTART: seen.push_back(to + "start " + r.First + " " + std::to_string(r.LParam)); break;
        case ZVM_TASKEND: seen.push_back(to + "end " + std::to_string(r.LParam)); break;
        case ZVM_UPDATE: seen.push_back(to + "update"); break;
        case ZVM_TASKERROR: seen.push_back(to + "error " + r.First + " " + r.Second); break;
        case ZVM_STATUSTEXT:
            // "(mm/dd/yyyy hh:nn:ss) " then the text
            ASSERT_GT(r.First.size(), 22u);
            EXPECT_EQ(r.LParam, static_cast<LPARAM>(r.First.size() + 1));
            seen.push_back(to + "status " + r.First.substr(22));
            break;
        }
    }
    const std::vector<std::string> expected = {
        "cfg status Task \"Atoms\" started.",
        "cfg start Atoms 6",
        "svc start  0",
        "cfg error 2|Atoms Variable 'nosuch' does not exist error at line 1",
        "cfg status Atoms::Variable 'nosuch' does not exist error at line 1 (Line 2)",
        "cfg status Task \"Atoms\" failed at line 2",
        "svc end 6",
        "svc update",
        "cfg end 6",
        "cfg update",
    };
    EXPECT_EQ(seen, expected);
}

TEST(RunWindows, ALongTaskNameTravelsWithoutAnAtom) {
    StandInWindows windows;
    ZVTask task;
    Steps(task, std::string(300, 'n'), {"REM: x"});
    EXPECT_EQ(RunAndPump(task), rsGoOn);
    bool found = false;
    for (const auto& r : g_received)
        if (r.ToSettings && r.Message == ZVM_TASKSTART) {
            EXPECT_EQ(r.WParam, 0u);
            EXPECT_EQ(r.LParam, 301);
            found = true;
        }
    EXPECT_TRUE(found);
}

bool RunningMarkExists(const std::string& name) {
    TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
    return reg.OpenKeyReadOnly(regpath::Running) && reg.ValueExists(name);
}

TEST(RunWindows, RunningMarksAppearAndVanish) {
    StandInWindows windows;
    ZVTask task;
    Steps(task, "Marked", {"PAUSE: 700 milliseconds"});
    bool seenWhileRunning = false;
    EXPECT_EQ(RunAndPump(task,
                         [&] {
                             // Looked for while the pause runs.
                             for (int i = 0; i < 2000 && !(seenWhileRunning = RunningMarkExists("Marked")); ++i)
                                 PumpApplication(5ms);
                         }),
              rsGoOn);
    EXPECT_TRUE(seenWhileRunning);
    EXPECT_FALSE(RunningMarkExists("Marked"));
}

// Every listing of registry values the program's own code makes, counted.
std::atomic<int> g_valueListings{0};
ImportSlot* g_listingA = nullptr;
ImportSlot* g_listingW = nullptr;
LONG WINAPI CountedEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                              LPBYTE data, LPDWORD dataLength) {
    ++g_valueListings;
    return reinterpret_cast<decltype(&RegEnumValueA)>(g_listingA->Original())(key, index, name, nameLength, reserved,
                                                                             type, data, dataLength);
}
LONG WINAPI CountedEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                              LPBYTE data, LPDWORD dataLength) {
    ++g_valueListings;
    return reinterpret_cast<decltype(&RegEnumValueW)>(g_listingW->Original())(key, index, name, nameLength, reserved,
                                                                             type, data, dataLength);
}

// A mark is deleted by its name, one call, whatever else the key holds: a thousand runs ending
// together must not list the key a thousand times over. The other marks stay, and a task with
// no mark or no key at all is nothing to clear.
TEST(RunWindows, AMarkIsClearedByItsNameWithoutListingTheKey) {
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Running);
    RunPlatform& platform = DefaultRunPlatform();
    platform.ClearTaskRunning("No key at all");
    for (const char* name : {"Before", "Cleared", "After"})
        platform.MarkTaskRunning(name);

    ImportSlot listingA("RegEnumValueA", reinterpret_cast<void*>(&CountedEnumValueA));
    ImportSlot listingW("RegEnumValueW", reinterpret_cast<void*>(&CountedEnumValueW));
    g_listingA = &listingA;
    g_listingW = &listingW;
    ASSERT_TRUE(listingA.Found()) << "the program lists registry values through RegEnumValueA";
    g_valueListings = 0;
    {
        // Shown to work: the stand-in sees a listing made here.
        TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
        ASSERT_TRUE(reg.OpenKeyReadOnly(regpath::Running));
        EXPECT_EQ(reg.GetValueNames().size(), 3u);
        ASSERT_GT(g_valueListings.load(), 0);
    }
    g_valueListings = 0;
    platform.ClearTaskRunning("Cleared");
    platform.ClearTaskRunning("Never marked");
    EXPECT_EQ(g_valueListings.load(), 0) << "values listed to clear a mark";

    EXPECT_FALSE(RunningMarkExists("Cleared"));
    EXPECT_TRUE(RunningMarkExists("Before"));
    EXPECT_TRUE(RunningMarkExists("After"));
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Running);
}

// Two runs of one task at once (a late run and the run of its next time): the task shows as
// running until the last of them has ended, and from the moment each run is started.
TEST(RunWindows, ATaskStaysMarkedRunningUntilItsLastRunEnds) {
    StandInWindows windows;
    ZVThreadTrack tracker(false); // no reaper: the runs stay where the test looks at them
    ZVTask longer, shorter;
    Steps(longer, "Twice", {"PAUSE: 1500 milliseconds"});
    Steps(shorter, "Twice", {"PAUSE: 100 milliseconds"});
    auto pumpUntil = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i)
            PumpApplication(10ms);
        return done();
    };
    longer.Run(nullptr, &tracker, false, 0, "0");
    // Written by the marks' own thread, before the run tells anyone it started.
    EXPECT_TRUE(pumpUntil([] { return RunningMarkExists("Twice"); }));
    shorter.Run(nullptr, &tracker, false, 0, "0");
    ASSERT_EQ(tracker.GetCount(), 2);
    ASSERT_TRUE(pumpUntil([&] { return tracker.GetThread(1)->HasEnded(); }));
    EXPECT_FALSE(tracker.GetThread(0)->HasEnded());
    EXPECT_TRUE(RunningMarkExists("Twice"));
    ASSERT_TRUE(pumpUntil([&] { return tracker.GetThread(0)->HasEnded(); }));
    EXPECT_FALSE(RunningMarkExists("Twice"));
}

// The platform of the programs, with a registry whose deletes of marks hang until they are let
// go (or, at the latest, 12 s after it was made): a Wine server that a thousand runs keep busy,
// at its worst.
// What reaches the registry is recorded per task: "+" a mark written, "-" one deleted.
class HangingRegistry : public RunPlatform {
public:
    HangingRegistry() : real_(DefaultRunPlatform()) { SetRunPlatform(this); }
    ~HangingRegistry() override {
        LetGo();
        SettleRunningMarks();
        SetRunPlatform(nullptr);
    }

    void MarkTaskRunning(const std::string& name) override {
        std::lock_guard<std::mutex> hold(lock_);
        written_[name] += "+";
    }
    void ClearTaskRunning(const std::string& name) override {
        std::unique_lock<std::mutex> hold(lock_);
        ++clearsBegun_;
        changed_.wait_until(hold, hangsUntil_, [&] { return letGo_; });
        written_[name] += "-";
    }
    void LetGo() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            letGo_ = true;
        }
        changed_.notify_all();
    }
    int ClearsBegun() {
        std::lock_guard<std::mutex> hold(lock_);
        return clearsBegun_;
    }
    std::map<std::string, std::string> Written() {
        std::lock_guard<std::mutex> hold(lock_);
        return written_;
    }

    bool GetEnvValue(const std::string& n, std::string& v) override { return real_.GetEnvValue(n, v); }
    bool GetBuiltinConstant(const std::string& n, std::string& v) override { return real_.GetBuiltinConstant(n, v); }
    TDateTime Now() override { return real_.Now(); }
    void Post(MainWindow to, unsigned m, uintptr_t w, intptr_t l) override { real_.Post(to, m, w, l); }
    void PostText(MainWindow to, unsigned m, const std::string& t) override { real_.PostText(to, m, t); }
    void PostTwoTexts(MainWindow to, unsigned m, const std::string& a, const std::string& b) override {
        real_.PostTwoTexts(to, m, a, b);
    }
    bool ReadSpeeds(int& taskSpeed, int& sendkeysSpeed) override { return real_.ReadSpeeds(taskSpeed, sendkeysSpeed); }
    void SetChangeFlag(int kind, bool value) override { real_.SetChangeFlag(kind, value); }
    std::optional<PowerStatus> GetPowerStatus() override { return real_.GetPowerStatus(); }
    void SignalEvent(void* event) override { real_.SignalEvent(event); }
    void Synchronize(const std::function<void()>& fn) override { real_.Synchronize(fn); }
    void ServeMainThread() override { real_.ServeMainThread(); }
    std::unique_ptr<MainThreadTimer> StartTimer(unsigned ms, std::function<void()> onTick) override {
        return real_.StartTimer(ms, std::move(onTick));
    }
    std::string ProgramDir() override { return real_.ProgramDir(); }
    std::string ErrorText(uint32_t code) override { return real_.ErrorText(code); }
    void LogEvent(TZVLogger* logger, const std::string& line, int level) override {
        real_.LogEvent(logger, line, level);
    }

private:
    RunPlatform& real_;
    const std::chrono::steady_clock::time_point hangsUntil_ = std::chrono::steady_clock::now() + 12s;
    std::mutex lock_;
    std::condition_variable changed_;
    bool letGo_ = false;
    int clearsBegun_ = 0;
    std::map<std::string, std::string> written_;
};

// Sends the main window a null message every 3 ms, as the tray and Settings would, and keeps
// the longest time the main thread took to answer.
class Pinger {
public:
    explicit Pinger(HWND window)
        : thread_([this, window] {
              while (!stop_) {
                  const auto sent = std::chrono::steady_clock::now();
                  DWORD_PTR result = 0;
                  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
                  const auto took = std::chrono::steady_clock::now() - sent;
                  longest_ = std::max<long long>(
                      longest_, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
                  std::this_thread::sleep_for(3ms);
              }
              done_ = true;
          }) {}
    ~Pinger() { Stop(); }
    // On the main thread, which answers the last message meanwhile.
    long long Stop() {
        stop_ = true;
        while (!done_)
            PumpApplication(1ms);
        if (thread_.joinable())
            thread_.join();
        return longest_;
    }

private:
    std::atomic<bool> stop_{false}, done_{false};
    std::atomic<long long> longest_{0};
    std::thread thread_;
};

// 100 runs of 100 tasks start on the main thread and end, while the registry hangs on the first
// mark the ending runs delete: the main thread keeps answering, and once the registry moves
// again every task's mark has been written and deleted, in that order.
TEST(RunWindows, TheMainThreadAnswersWhileRunsStartAndEndOnAHangingRegistry) {
    StandInWindows windows;
    HangingRegistry registry;
    ZVThreadTrack tracker(false); // no reaper: every run stays to be looked at
    std::vector<ZVTask> tasks(100);
    for (size_t i = 0; i < tasks.size(); ++i)
        Steps(tasks[i], "Busy " + std::to_string(i), {"REM: x"});
    auto pumpUntil = [](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until)
            PumpApplication(10ms);
        return done();
    };

    Pinger pinger(windows.service.get());
    // The first half starts, one run per turn of the message loop as the service starts them,
    // and ends: the registry hangs on the first delete.
    for (size_t i = 0; i < 50; ++i) {
        tasks[i].Run(nullptr, &tracker, false, 0, "0");
        PumpApplication(1ms);
    }
    ASSERT_TRUE(pumpUntil([&] { return registry.ClearsBegun() > 0; }, 30s));

    // The second half starts while it hangs.
    for (size_t i = 50; i < tasks.size(); ++i) {
        tasks[i].Run(nullptr, &tracker, false, 0, "0");
        PumpApplication(1ms);
    }
    PumpApplication(500ms); // the runs' pause before their first step has passed
    const long long longest = pinger.Stop();
    EXPECT_LT(longest, 3000) << "ms the main thread did not answer";

    registry.LetGo();
    ASSERT_EQ(tracker.GetCount(), 100);
    EXPECT_TRUE(pumpUntil(
        [&] {
            for (int i = 0; i < tracker.GetCount(); ++i)
                if (!tracker.GetThread(i)->HasEnded())
                    return false;
            return true;
        },
        60s));
    SettleRunningMarks();
    const auto written = registry.Written();
    for (const ZVTask& task : tasks) {
        const auto it = written.find(task.Name);
        EXPECT_EQ(it == written.end() ? "" : it->second, "+-") << task.Name;
    }
}

// The service's end waits for the marks still to be written, but not for ever: while the registry
// hangs on a delete the bounded wait gives up and says so; once it moves the wait succeeds.
TEST(RunWindows, WaitingForTheMarksToBeWrittenEndsAtItsBound) {
    HangingRegistry registry;
    OpenRunningMark(registry, "Held", MarkWrite::Here);
    CloseRunningMark(registry, "Held", MarkWrite::Later);
    for (int i = 0; i < 2000 && registry.ClearsBegun() == 0; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(registry.ClearsBegun(), 1);
    EXPECT_FALSE(SettleRunningMarks(200ms));
    registry.LetGo();
    EXPECT_TRUE(SettleRunningMarks(30s));
    EXPECT_EQ(registry.Written()["Held"], "+-");
}

TEST(RunWindows, TheReaperFreesAnEndedRunWithinFiveSeconds) {
    StandInWindows windows;
    ZVThreadTrack tracker;
    ZVTask task;
    Steps(task, "Reaped", {"REM: x"});
    task.Run(nullptr, &tracker, false, 0, "0");
    EXPECT_EQ(tracker.GetCount(), 1);
    const DWORD began = GetTickCount();
    while (tracker.GetCount() > 0 && GetTickCount() - began < 8000)
        PumpApplication(50ms);
    EXPECT_EQ(tracker.GetCount(), 0);
    EXPECT_LT(GetTickCount() - began, 6000u);
}

TEST(RunWindows, ForegroundOnNewerSystemsLeavesTheLockTimeOutAlone) {
    StandInWindows windows;
    DWORD before = 0, after = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &before, 0);
    EXPECT_FALSE(UniFunctions::IsOldWin9x());
    EXPECT_FALSE(UniFunctions::IsOldWinNT());
    ShowWindow(windows.settings.get(), SW_SHOW);
    UniFunctions::ForceForegroundWindow(windows.settings.get());
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &after, 0);
    EXPECT_EQ(before, after);
}

// --- file steps ------------------------------------------------------------------------

struct FileSteps : ::testing::Test {
    StandInWindows windows;
    std::string root = std::string(ZV_TEST_WORK_DIR) + "\\files";

    void SetUp() override {
        Clear(root);
        CreateDirectoryA(root.c_str(), nullptr);
    }
    void TearDown() override { Clear(root); }
    static void Clear(const std::string& dir) {
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &d);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = d.cFileName;
                if (name == "." || name == "..")
                    continue;
                const std::string path = dir + "\\" + name;
                if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Clear(path);
                else {
                    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(path.c_str());
                }
            } while (FindNextFileA(h, &d));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }
    std::string P(const std::string& rel) const { return root + "\\" + rel; }
    void Make(const std::string& rel, const std::string& content = "x") {
        ASSERT_TRUE(WriteFileReplacing(P(rel), content)) << rel;
    }
    void Dir(const std::string& rel) { CreateDirectoryA(P(rel).c_str(), nullptr); }
    bool Has(const std::string& rel) const { return GetFileAttributesA(P(rel).c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::string Read(const std::string& rel) const { return ReadFileBytes(P(rel)).value_or("<none>"); }
    // The run state and the error text the configuration manager got.
    std::pair<int, std::string> Run(TStrings steps) {
        g_received.clear();
        ZVTask task;
        Steps(task, "Files", std::move(steps));
        const int state = RunAndPump(task);
        std::string error;
        for (const auto& r : g_received)
            if (r.Message == ZVM_TASKERROR)
                error = r.Second;
        return {state, error};
    }
    std::string Q(const std::string& rel) const { return "\"" + P(rel) + "\""; }
};

TEST_F(FileSteps, CopyTreesAndMasks) {
    Dir("a");
    Dir("a\\sub");
    Make("a\\one.txt", "1");
    Make("a\\README", "r");
    Make("a\\sub\\two.txt", "2");
    Dir("b");
    EXPECT_EQ(Run({"COPY: " + Q("a\\*.*") + "," + Q("b\\")}).first, rsGoOn);
    EXPECT_EQ(Read("b\\one.txt"), "1");
    EXPECT_EQ(Read("b\\README"), "r");
    EXPECT_EQ(Read("b\\sub\\two.txt"), "2");
    // The same copy again finds the sub-folder there: "already exists" before anything inside.
    auto [state, error] = Run({"COPY: " + Q("a\\*.*") + "," + Q("b\\")});
    EXPECT_EQ(state, rsFailed);
    EXPECT_NE(error.find("exists"), std::string::npos) << error;

    Make("b\\one.bak", "old");
    EXPECT_EQ(Run({"COPY: " + Q("a\\one.txt") + "," + Q("b\\*.bak")}).first, rsGoOn);
    EXPECT_EQ(Read("b\\one.bak"), "1");
}

TEST_F(FileSteps, RefusalsChangeNothing) {
    Dir("a");
    Dir("a\\keep");
    Make("a\\x.txt", "x");
    Make("a\\y.txt", "y");
    Make("a\\keep\\k.txt", "k");
    Make("a\\keep\\other.dat", "o");
    Dir("t");
    struct Case {
        TStrings steps;
        std::string errorHas;
    };
    const Case cases[] = {
        {{"DELETE: \"*.*\""}, "Refused to delete"},
        {{"DELETE: \"C:\\*.*\""}, "Refused to delete"},
        {{"MOVE: \"!!NOSUCHVAR!!\\*.txt\",\"" + P("t\\") + "\""}, ""}, // unknown reference: no such folder
        {{"CREATEVAR: \"empty\",\"\"", "MOVE: \"!!EMPTY!!\\*.txt\"," + Q("t\\")}, "Refused to move"},
        {{"COPY: " + Q("a\\*.*") + "," + Q("a\\keep\\copy\\")}, "into itself"},
        {{"COPY: " + Q("a\\*.txt") + "," + Q("t\\same.txt")}, "one target"},
        {{"MOVE: " + Q("a\\*.txt") + "," + Q("t\\same.txt")}, "one target"},
        // k.txt matches, other.dat does not: the folder could not be removed afterwards.
        {{"MOVE: " + Q("a\\k*") + "," + Q("t\\")}, ""},
        {{"DELETE: " + Q("a\\nothing*.zz")}, ""},
    };
    for (const auto& c : cases) {
        auto [state, error] = Run(c.steps);
        EXPECT_EQ(state, rsFailed) << c.steps.back();
        EXPECT_FALSE(error.empty()) << c.steps.back();
        if (!c.errorHas.empty()) {
            EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
        }
        EXPECT_EQ(Read("a\\x.txt"), "x");
        EXPECT_EQ(Read("a\\y.txt"), "y");
        EXPECT_EQ(Read("a\\keep\\k.txt"), "k");
        EXPECT_EQ(Read("a\\keep\\other.dat"), "o");
        EXPECT_FALSE(Has("t\\same.txt"));
        EXPECT_FALSE(Has("a\\keep\\copy"));
    }
}

TEST_F(FileSteps, MoveRenameDeleteAndFolders) {
    Dir("a");
    Dir("a\\sub");
    Make("a\\one.txt", "1");
    Make("a\\sub\\deep.txt", "d");
    Dir("b");
    EXPECT_EQ(Run({"RENAME: " + Q("a\\one.txt") + "," + Q("b\\renamed.txt")}).first, rsGoOn);
    EXPECT_FALSE(Has("a\\one.txt"));
    EXPECT_EQ(Read("b\\renamed.txt"), "1");
    EXPECT_EQ(Run({"MOVE: " + Q("a\\*.*") + "," + Q("b\\")}).first, rsGoOn);
    EXPECT_EQ(Read("b\\sub\\deep.txt"), "d");
    EXPECT_FALSE(Has("a\\sub"));

    Make("b\\ro.txt", "r");
    SetFileAttributesA(P("b\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Run({"DELETE: " + Q("b\\*.*")}).first, rsGoOn);
    EXPECT_TRUE(Has("b"));
    EXPECT_FALSE(Has("b\\ro.txt"));
    EXPECT_FALSE(Has("b\\sub"));

    auto [state, error] = Run({"DELETE: " + Q("b\\*.txt")});
    EXPECT_EQ(state, rsFailed);
    EXPECT_FALSE(error.empty());

    // MAKEDIR has no text of its own: the configuration manager is told which step failed.
    EXPECT_EQ(Run({"MAKEDIR: " + Q("x\\y")}),
              std::make_pair(int(rsFailed), "The step failed: MAKEDIR: " + Q("x\\y")));
    EXPECT_EQ(Run({"MAKEDIR: " + Q("b")}), std::make_pair(int(rsFailed), "The step failed: MAKEDIR: " + Q("b")))
        << "an existing folder";
    Make("b\\stay.txt");
    auto [remState, remError] = Run({"REMDIR: " + Q("b")});
    EXPECT_EQ(remState, rsFailed);
    EXPECT_EQ(remError.rfind("Remove Directory command failed: ", 0), 0u) << remError;
}

TEST_F(FileSteps, CdAppliesToItsOwnRunOnly) {
    char before[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, before);
    EXPECT_EQ(Run({"CD: " + Q(""), "MAKEDIR: \"made\"", "CD: \"made\"", "MAKEDIR: \"inner\""}).first, rsGoOn);
    EXPECT_TRUE(Has("made\\inner"));
    char after[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, after);
    EXPECT_STREQ(before, after);
    auto [state, error] = Run({"CD: " + Q("missing")});
    EXPECT_EQ(state, rsFailed);
    EXPECT_EQ(error.rfind("Change Directory command failed: ", 0), 0u) << error;
}

} // namespace
} // namespace zv

/*
 * Installs itself as the run platform on construction and removes itself on destruction, so one
 * instance in a test's scope receives every post, run mark and log line. Posts, marks and event
 * signals become Posted records in one list, and log lines go to Log with their level. One mutex
 * guards both lists, and Posts and LogLines hand back copies, so a test can read them while runs
 * still write. Lookups go to the embedded FakeSource, the clock is the real one, and timers are
 * only counted.
 */
#pragma once
// A run platform that records what a run posts and logs, for tests without windows.
#include <memory>
#include <mutex>
#include <vector>

#include "interpreter/runplatform.h"
#include "tests/fakesource.h"

namespace zv::test {

// Marks, clears and events arrive with Message 0. Their kind is in First, and the task name or
// "set"/"none" is in Second.
struct Posted {
    MainWindow To;
    unsigned Message;
    std::string First, Second;
    intptr_t LParam = 0;
};

class RecordingPlatform : public RunPlatform {
public:
    RecordingPlatform() { SetRunPlatform(this); }
    ~RecordingPlatform() override {
        SettleRunningMarks(); // the marks' writer is done with this platform
        SetRunPlatform(nullptr);
    }

    bool GetEnvValue(const std::string& name, std::string& value) override { return source.GetEnvValue(name, value); }
    bool GetBuiltinConstant(const std::string& n, std::string& v) override { return source.GetBuiltinConstant(n, v); }
    TDateTime Now() override { return zv::Now(); }
    void Post(MainWindow to, unsigned m, uintptr_t, intptr_t l) override { Add({to, m, {}, {}, l}); }
    void PostText(MainWindow to, unsigned m, const std::string& t) override {
        // LParam is the text length plus one, so "abc" posts 4.
        Add({to, m, t, {}, static_cast<intptr_t>(t.size() + 1)});
    }
    void PostTwoTexts(MainWindow to, unsigned m, const std::string& a, const std::string& b) override {
        Add({to, m, a, b, 0});
    }
    void MarkTaskRunning(const std::string& name) override { Add({MainWindow::Service, 0, "mark", name}); }
    void ClearTaskRunning(const std::string& name) override { Add({MainWindow::Service, 0, "clear", name}); }
    bool ReadSpeeds(int& taskSpeed, int& sendkeysSpeed) override {
        taskSpeed = TaskSpeed;
        sendkeysSpeed = 0;
        return true;
    }
    void SetChangeFlag(int, bool) override {}
    std::optional<PowerStatus> GetPowerStatus() override { return Power; }
    void SignalEvent(void* event) override { Add({MainWindow::Service, 0, "event", event ? "set" : "none"}); }
    // A recursive lock lets a function passed here call Synchronize again on its own thread. Calls
    // from other threads wait their turn.
    void Synchronize(const std::function<void()>& fn) override {
        std::lock_guard<std::recursive_mutex> hold(syncLock_);
        fn();
    }
    void ServeMainThread() override {}
    // Timers never tick here; the platform counts the ones alive.
    std::unique_ptr<MainThreadTimer> StartTimer(unsigned, std::function<void()>) override {
        struct Counted : MainThreadTimer {
            // LiveTimers is held by reference and goes back down when the returned timer is
            // destroyed.
            explicit Counted(int& live) : Live(live) { ++Live; }
            ~Counted() override { --Live; }
            int& Live;
        };
        return std::make_unique<Counted>(LiveTimers);
    }
    int LiveTimers = 0;
    std::string ProgramDir() override { return "./"; }
    std::string ErrorText(uint32_t code) override { return "System error " + std::to_string(code) + "."; }
    void LogEvent(TZVLogger*, const std::string& line, int level) override {
        std::lock_guard<std::mutex> hold(lock_);
        Log.push_back({line, level});
    }

    std::vector<Posted> Posts() {
        std::lock_guard<std::mutex> hold(lock_);
        return posts_;
    }
    std::vector<std::pair<std::string, int>> LogLines() {
        std::lock_guard<std::mutex> hold(lock_);
        return Log;
    }
    // Needs an exact match of both the text and the level.
    bool Logged(const std::string& line, int level) {
        for (auto& [l, lv] : LogLines())
            if (l == line && lv == level)
                return true;
        return false;
    }

    FakeSource source;
    int TaskSpeed = 0;
    std::optional<PowerStatus> Power;
    // Written under lock_ by LogEvent; LogLines returns a copy taken under that lock.
    std::vector<std::pair<std::string, int>> Log;

private:
    void Add(Posted p) {
        std::lock_guard<std::mutex> hold(lock_);
        posts_.push_back(std::move(p));
    }
    std::mutex lock_;
    std::recursive_mutex syncLock_;
    std::vector<Posted> posts_;
};

// Any non-null logger: the recording platform writes the lines, not the logger.
inline TZVLogger* TestLogger() {
    // The static byte gives an address that stays the same for the whole program.
    static char dummy;
    return reinterpret_cast<TZVLogger*>(&dummy);
}

} // namespace zv::test

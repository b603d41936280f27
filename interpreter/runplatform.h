#pragma once
// What a task run needs from the system, behind one small interface: the two main windows
// it posts to, the registry marks and speeds, the power status, the main thread, the
// environment and built-in constants, the system's error texts and the event log. The
// Windows build supplies the real one; tests and benchmarks put their own in its place.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interpreter/stepexpand.h"

namespace zv {

class TZVLogger;

enum class MainWindow { Service, Settings };

struct PowerStatus {
    int ACLineStatus = 255; // 0 off-line, 1 on-line, 255 unknown
    int BatteryFlag = 255;  // 2 low, 4 critical, 128 no battery, 255 unknown
};

// A repeating timer on the main thread; stops when destroyed.
class MainThreadTimer {
public:
    virtual ~MainThreadTimer() = default;
};

class RunPlatform : public ExpansionSource {
public:
    // Posts to the main window when it is found (looked up before each post).
    virtual void Post(MainWindow to, unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // The text as a global atom in wParam (0 when longer than an atom holds), its length + 1
    // in lParam.
    virtual void PostText(MainWindow to, unsigned message, const std::string& text) = 0;
    // Two texts as atoms, in wParam and lParam.
    virtual void PostTwoTexts(MainWindow to, unsigned message, const std::string& first,
                              const std::string& second) = 0;

    // The task's value under the "Running" subkey of the product key.
    virtual void MarkTaskRunning(const std::string& name) = 0;
    virtual void ClearTaskRunning(const std::string& name) = 0;
    // The "TaskSpeed" and "SendkeysSpeed" preferences; false when the product key is missing.
    virtual bool ReadSpeeds(int& taskSpeed, int& sendkeysSpeed) = 0;
    // Change flags: 0 "ZentrovaChange", 1 "SettingsChange", 2 "PrefsChanged", 3 "KillSet",
    // 4 "Processing", 5 "StopZentrova". Errors are swallowed.
    virtual void SetChangeFlag(int kind, bool value) = 0;
    virtual std::optional<PowerStatus> GetPowerStatus() = 0;
    // Signals a run's success or failure event (a Windows event handle; null does nothing).
    virtual void SignalEvent(void* event) = 0;

    // Runs fn on the main thread and returns when it has run.
    virtual void Synchronize(const std::function<void()>& fn) = 0;
    // For a main thread that waits for runs: serves their synchronised calls meanwhile.
    virtual void ServeMainThread() = 0;
    virtual std::unique_ptr<MainThreadTimer> StartTimer(unsigned intervalMs, std::function<void()> onTick) = 0;

    // The running program's folder with its trailing separator.
    virtual std::string ProgramDir() = 0;
    // The system's message for an error code.
    virtual std::string ErrorText(uint32_t code) = 0;
    virtual void LogEvent(TZVLogger* logger, const std::string& line, int level) = 0;
};

// The runs of each task, and the late-run questions about it, open in this process. The task's
// mark (MarkTaskRunning) goes with the first and stays until the last has ended, so that a task
// shows as running while any run of it is open.
// The count lives in memory, under a lock held only while it changes; the registry follows it
// task by task in the order of the changes (each write reads the count when it is made), on the
// thread the caller says: no thread waits on another task's registry work, and the service's
// main thread, which opens the marks of the runs it starts, never waits on the registry.
enum class MarkWrite {
    Here,     // on the calling thread, before the call returns (a run's own thread)
    Later,    // on the marks' own thread (the main thread)
    ByTheRun, // not now: the run counted as it is made writes its mark when it starts
};
void OpenRunningMark(RunPlatform& platform, const std::string& name, MarkWrite write = MarkWrite::Later);
void CloseRunningMark(RunPlatform& platform, const std::string& name, MarkWrite write = MarkWrite::Later);
// Brings the registry in line with the count of the task's mark, on the calling thread.
void WriteRunningMark(RunPlatform& platform, const std::string& name);
// Returns once every change handed to the marks' own thread so far has reached the registry.
void SettleRunningMarks();
// The same within a bound: false when changes were still waiting or being written when it passed
// (a registry that does not answer must not keep a program from ending).
[[nodiscard]] bool SettleRunningMarks(std::chrono::milliseconds bound);

// The built-in constants of the running system (ZVWINDIR, ZVDIR, ...), folders without their
// trailing separator; false for a name that is not a built-in one.
bool SystemBuiltinConstant(const std::string& upperName, std::string& value);

// The platform of this process: the Windows one in the Windows build, one that does
// nothing natively, unless a test put another in place.
RunPlatform& CurrentRunPlatform();
// Puts a platform in place (null restores the default); the caller keeps it alive.
void SetRunPlatform(RunPlatform* platform);

} // namespace zv

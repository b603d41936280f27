#pragma once
// The BASIC engine as a task hosts it: objects added under a name, hidden code run before
// each script, a script file or a line of code run on the caller's thread, a running flag
// that stops the script at its next statement, and the do-events, error and end events.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "basic/value.h"

namespace zv::basic {

// What a script asks of the world outside the engine. The engine has no user interface of
// its own: message boxes, input boxes, programs and keystrokes go through here.
class BasicHost {
public:
    virtual ~BasicHost() = default;
    // Returns the button pressed (vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7, ...).
    virtual int32_t MsgBox(const std::string& prompt, int32_t buttons, const std::string& title);
    // The text entered; empty when cancelled.
    virtual std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText);
    // Starts a program; returns its process id. Throws BasicError (53) when it cannot start.
    virtual double Shell(const std::string& command, int32_t windowStyle);
    virtual void SendKeys(const std::string& keys, bool wait);
    // Debug.Print
    virtual void Print(const std::string& text);
    virtual ObjectRef CreateObject(const std::string& progId);
    virtual ObjectRef GetExistingObject(const std::string& path, const std::string& progId);
    virtual std::optional<std::string> Environ(const std::string& name);
    // AppActivate: brings the window whose title is or begins with the text forward; false
    // when there is none (the script then fails with error 5).
    virtual bool AppActivate(const std::string& title, bool wait);
    // AppActivate given a number: the task id (process id) that Shell answered; false when that
    // program shows no window (error 5).
    virtual bool AppActivateTask(uint32_t taskId, bool wait);
    // The folder relative file names start from (UTF-8), taken when a run starts; by default
    // the process's current folder.
    virtual std::string CurrentFolder();
};

// Where and why a script failed.
struct ScriptError {
    int32_t Line = 0;
    int32_t Number = 0;
    std::string Text;
};

class BasicEngine {
public:
    // The host must outlive the engine; null gives a host that shows nothing.
    explicit BasicEngine(BasicHost* host = nullptr);
    ~BasicEngine();
    BasicEngine(const BasicEngine&) = delete;
    BasicEngine& operator=(const BasicEngine&) = delete;

    std::string Caption;

    // "CurrentTask." makes the object reachable as CurrentTask (CurrentTask.TaskName); a name
    // without the final point makes its members reachable by their names alone as well.
    void AddExtension(const std::string& name, ObjectRef object);
    bool RemoveExtensions();

    void SetHiddenCode(std::string code) { hiddenCode_ = std::move(code); }
    const std::string& HiddenCode() const { return hiddenCode_; }

    // Runs a script file (surrounding double quotes and blanks around the name are dropped):
    // module-level statements, then Sub Main when the script has one. Returns when the script
    // ends; false when it failed (the error event has fired) or could not be read.
    bool RunFile(const std::string& fileName);
    // Runs code given as text, the same way.
    bool RunThis(const std::string& code);

    // True while code runs; clearing it stops the script at its next statement (from the
    // do-events event or from another thread).
    bool Run() const { return running_.load(std::memory_order_relaxed); }
    void SetRun(bool run);

    // Stops a running script; true while it has not yet ended (call again after pumping).
    bool Shutdown();
    // Drops the objects and the hidden code.
    bool Disconnect();

    const ScriptError& LastError() const { return error_; }
    int32_t ErrorLine() const { return error_.Line; }
    int32_t ErrorNumber() const { return error_.Number; }
    const std::string& ErrorText() const { return error_.Text; }

    // Events. OnDoEvents fires about every DoEventsPeriod while code runs and during Wait.
    std::function<void()> OnDoEvents;
    std::function<void(const ScriptError&)> OnErrorAlert;
    std::function<void()> OnEnd;
    std::chrono::milliseconds DoEventsPeriod{20};

    // Statements run by the last run, for tests and the runner's figures.
    uint64_t StatementCount() const { return statements_; }
    // Upper bound of nested procedure calls.
    int MaxCallDepth = 1000;
    // For running untrusted text (the fuzzer): when not empty, file names outside this folder
    // fail with "Permission denied"; a limit above 0 ends writing with "Disk full".
    std::string FileRoot;
    uint64_t FileWriteLimit = 0;

    // Internal: the machine's view of the run state.
    struct RunState;

private:
    bool Execute(const std::string& source, bool hiddenAlso);

    BasicHost* host_;
    std::unique_ptr<BasicHost> ownHost_;
    std::vector<std::pair<std::string, ObjectRef>> extensions_;
    std::string hiddenCode_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> busy_{false};
    ScriptError error_;
    uint64_t statements_ = 0;
    // Where relative file names start: the host's folder when the first run starts, then
    // wherever ChDir moves it.
    std::optional<std::string> folder_;
};

} // namespace zv::basic

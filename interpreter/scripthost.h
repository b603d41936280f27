#pragma once
// The host a SCRIPT step gives the BASIC engine for one run: message and input boxes,
// keystrokes, programs and windows go through the run's desktop, the same machinery as the
// dialog, SEND, START and FOCUS steps, and names are taken from the run's current folder. The
// script's texts reach the desktop's wide calls with every character and come back as the engine
// keeps the system's texts; Debug.Print lines go to the run's log.
#include <string>
#include <vector>

#include "basic/engine.h"

namespace zv {

class ZVTaskInterpreter;

class ScriptHost : public basic::BasicHost {
public:
    // caption: the title of boxes whose script names none.
    ScriptHost(ZVTaskInterpreter& run, std::string caption) : run_(run), caption_(std::move(caption)) {}

    int32_t MsgBox(const std::string& prompt, int32_t buttons, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    double Shell(const std::string& command, int32_t windowStyle) override;
    void SendKeys(const std::string& keys, bool wait) override;
    bool AppActivate(const std::string& title, bool wait) override;
    bool AppActivateTask(uint32_t taskId, bool wait) override;
    std::string CurrentFolder() override;
    void Print(const std::string& text) override;

    // The engine to stop once a box has gone because the run was asked to end.
    void StopWithRun(basic::BasicEngine* engine) { engine_ = engine; }

private:
    // After a box: a run asked to end stops its script at the next statement.
    void StopIfEnding();

    ZVTaskInterpreter& run_;
    basic::BasicEngine* engine_ = nullptr;
    std::string caption_;
};

// The title among the window titles that AppActivate picks: the one equal to the title,
// else one that begins with it, else one that ends with it, case ignored (texts as scripts hold
// them, compared by their characters); empty for none.
std::string PickWindowTitle(const std::vector<std::string>& titles, const std::string& title);

// The command line with its program taken from the folder when it is there (a relative name,
// with or without ".exe"); otherwise unchanged, for the system's search. Texts as scripts hold
// them.
std::string ProgramInFolder(const std::string& commandLine, const std::string& folder);

} // namespace zv

#pragma once
// The keyword table of the step language. Each family of steps (control, files, and later
// keys, windows, mouse, dialogs, programs, network, ...) offers its own table of handlers;
// the dispatcher joins them. A keyword of the language whose family is not built answers
// with a "not available" step error.
#include <span>
#include <string>

namespace zv {

class ZVTaskInterpreter;

// A step handler gets the parameter text and answers 1 go on, 0 failed, 2 stop quietly.
using StepHandler = int (*)(ZVTaskInterpreter& run, const std::string& params);

struct StepEntry {
    const char* Keyword;
    StepHandler Handler;
};

// Null for a word that is not a keyword of the language; an entry with a null handler for a
// keyword whose family is not available.
const StepEntry* FindStep(const std::string& keyword);

// Family tables (steps_<family>.cpp).
std::span<const StepEntry> ControlSteps();
std::span<const StepEntry> FileSteps();
// SCRIPT: the BASIC engine with the automation objects (Windows only; empty elsewhere).
std::span<const StepEntry> ScriptSteps();

// Entry points that one family offers another: SENDVAR types through SEND. Null until the
// keystroke family is built.
using SendKeysFunction = int (*)(ZVTaskInterpreter& run, bool pauseFlag, int pauseMs, const std::string& keys);
extern SendKeysFunction SendKeysEntry;

} // namespace zv

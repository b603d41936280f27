#pragma once
// The desktop step families: keystrokes, windows, mouse and input lock, dialogs, programs
// and the system.
#include <span>
#include <string>

#include "interpreter/steptable.h"

namespace zv {

class ZVTaskInterpreter;

std::span<const StepEntry> KeySteps();
std::span<const StepEntry> WindowSteps();
std::span<const StepEntry> MouseSteps();
std::span<const StepEntry> DialogSteps();
std::span<const StepEntry> ProgramSteps();

// SEND's typing: the optional pause, then the keystroke text; 1, or 0 after a bad {DELAY}.
int SendKeys(ZVTaskInterpreter& run, bool pauseFlag, int pauseMs, const std::string& keys);

// Removes the input locks that the calling run's thread still holds; the end of every run
// calls it, and a run's thread that ends releases them in any case (the second call, which
// keeps the hook library loaded).
void ReleaseInputLocks(ZVTaskInterpreter& run);
void ReleaseInputLocksAtThreadEnd();

// An action word that the step does not know: a clear error, the step fails.
int FailUnknownAction(ZVTaskInterpreter& run, const std::string& keyword, const std::string& action);

} // namespace zv

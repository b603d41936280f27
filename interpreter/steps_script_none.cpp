#include "interpreter/steptable.h"

namespace zv {

// Without COM the SCRIPT step answers "not available".
std::span<const StepEntry> ScriptSteps() { return {}; }

} // namespace zv

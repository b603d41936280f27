#include "stepeditor/steptypes.h"

namespace zv {

bool StepTypeHasPage(unsigned stepType) {
    switch (stepType) {
    case 2: case 11: case 29: case 31: case 37: case 39: case 48: case 53: case 71: return false;
    default: return stepType <= LastStepType;
    }
}
std::string_view StepKeyword(unsigned) { return {}; }
std::string_view PageOfStepType(unsigned) { return {}; }
std::string_view FileFieldOfStepType(unsigned) { return {}; }
std::string_view HelpTopicOfStepType(unsigned) { return {}; }

} // namespace zv

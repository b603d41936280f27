#pragma once
// Taking a step line apart: "KEYWORD: " then parameters separated by ",". A quoted parameter
// ends at its closing quote and the comma after it; a bare one at the next comma.
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct StepParameter {
    std::string_view Raw;  // as written, quotes included
    std::string_view Text; // without the enclosing quotes
    bool Quoted = false;
};

// The position after "KEYWORD: " (the first ": "), or npos when the line has none.
size_t StepParametersStart(std::string_view line);

// Splits a parameter text into its parameters.
std::vector<StepParameter> SplitStepParameters(std::string_view params);

// Takes the next parameter off the front of rest, unexpanded and still coded: the one splitter of
// the step interpreter and of the step editor's line reader. A missing parameter (rest empty or
// exactly "0") reads as "0" and leaves rest alone. A quoted parameter ends at its closing quote, so
// it may hold commas, also as the last one; without a closing quote it runs to the end of rest.
std::string CutNextParam(std::string& rest);

} // namespace zv

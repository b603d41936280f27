#pragma once
// One step line of a Task object: the command and the parameters as written, with the
// step's enabled flag. Simpler than the interpreter's splitter: quoted parameters keep
// their quotes, nothing is expanded or unescaped, and no keyword is known.
#include <string>
#include <string_view>
#include <vector>

namespace zv::tindrel {

class TTaskStep {
public:
    explicit TTaskStep(std::string_view line) { ParseStep(line); }

    // Replaces the command and the parameters; the enabled flag stays.
    void ParseStep(std::string_view line);
    // The command, ": " and the parameters joined by "," exactly as held.
    std::string FormatStep() const;

    bool Enabled = true;
    std::string Command;
    std::vector<std::string> Params;
};

// Removes every character of code 32 or less from both ends.
std::string_view TrimControl(std::string_view text);

// A parameter without its enclosing double quotes (a doubled quote inside reads as one);
// empty when it does not begin with a double quote.
std::string UnquoteParameter(std::string_view param);

} // namespace zv::tindrel

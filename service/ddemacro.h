#pragma once
// The macros of the service's DDE topic "System", taken apart into the actions they ask for.
#include <string>
#include <vector>

#include "base/textconv.h"

namespace zv {

enum class MacroActionKind { Import, RunFile, ClearLog, Launch, Update, Kill, KillZentrova, PlaySteps };

struct MacroAction {
    MacroActionKind Kind;
    std::string Text; // path, task name or step lines, by kind
    bool operator==(const MacroAction&) const = default;
};

// The actions of one macro in the order they are carried out. The tests are independent, so
// one macro may ask for several actions; nothing follows a shut-down.
std::vector<MacroAction> ParseServiceMacro(const TStrings& lines);

} // namespace zv

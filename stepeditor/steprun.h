#pragma once
// Trying steps out from the step builder, and the script editor's file name: deployable references
// resolved, constants ("%NAME%") expanded from the built-in values and the user constants.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/helplink.h"
#include "taskmodel/constants.h"
#include "taskmodel/task.h"

namespace zv {

// The LocalPath of the task's deployable named between the first "||" and the next one; "" when the
// text holds no "||" or the task (none allowed) has no deployable of that name.
std::string DeployableLocalPath(std::string_view reference, ZVTask* task);
// The deployable's RemotePath in place of the whole text when the text names one; else the text.
std::string ExpandDeployableRefs(std::string_view text, ZVTask* task);

// The lines each followed by CR LF, every "||name||" replaced by the deployable's local path (removed
// when the task has none of that name; a lone "||" goes with the two characters after it).
std::string TestRunText(const std::vector<std::string>& lines, ZVTask* task);
// The macro the task service runs them by; "" for no lines.
std::string PlayStepsMacro(const std::vector<std::string>& lines, ZVTask* task);

inline constexpr std::string_view ConstantsUnreadableMessage =
    "The 'Constants' file could not be read.  Constants are unavailable.";
inline constexpr std::string_view ConstantsUnreadableCaption = "Could Not Get Constants";

// The constants of the step builder: the twelve built-in values, then "constants.ini", read on every
// lookup.
class StepConstants {
public:
    using Warn = std::function<void(std::string_view text, std::string_view caption)>;
    StepConstants(std::shared_ptr<const ConstantSources> sources, Warn warn);

    // The value by name (any case); "" when unknown.
    std::string ConstantValue(std::string_view name) const;
    // Every "%NAME%" with a non-empty value replaced; the others stay as they are.
    std::string ExpandConstants(std::string_view text) const;

private:
    std::shared_ptr<const ConstantSources> sources_;
    Warn warn_;
};

// The script file for the outside editor: deployable reference, constants, double quotes.
std::string QuoteScriptFile(std::string_view file, ZVTask* task, const StepConstants& constants);

// The SCRIPT field of a step without its quotes ("" when the line is no SCRIPT step).
std::string ScriptFileOfStep(std::string_view line);

// Edit Script on a SCRIPT step: the outside editor in the program folder on the quoted file. The
// editor is not part of the system: when it is missing, nothing is shown. False for another step.
bool EditScriptOfStep(IHelpLink& help, std::string_view programFolder, std::string_view line, ZVTask* task,
                      const StepConstants& constants);

} // namespace zv

#pragma once
// The step types of the step parameter dialog: keyword, page, file field and help topic of each.
#include <string_view>

namespace zv {

// Step types run from 0 to LastStepType.
inline constexpr unsigned LastStepType = 72;

// Every type from 0 to 72 except 2, 11, 29, 31, 37, 39, 48, 53 and 71 has a page in the dialog.
bool StepTypeHasPage(unsigned stepType);
// The keyword the step line begins with ("START", ...); "" for a type without one.
std::string_view StepKeyword(unsigned stepType);
// The dialog page of the type ("pnlExecute", ...); "" when none.
std::string_view PageOfStepType(unsigned stepType);
// The field that may hold a deployable file ("edtCommandLine", "edtBASIC", "edtSound", "edtRFilename"); "".
std::string_view FileFieldOfStepType(unsigned stepType);
// The help topic of the type's page; "" when none.
std::string_view HelpTopicOfStepType(unsigned stepType);

} // namespace zv

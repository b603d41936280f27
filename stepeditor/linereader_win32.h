#pragma once
// Editing an existing step: its line read back into the step parameter dialog, the dialog shown, and
// the new line handed back.
#include <functional>
#include <string>
#include <string_view>

#include "stepeditor/linereader.h"
#include "stepeditor/parametersdialog_win32.h"

namespace zv {

// The task names of the step builder's task controller (the dialog's own are used when empty).
using BuilderTaskNames = std::function<TStrings()>;

// Fills the dialog from the line: step type, caption, the page's lists, the controls, the mail body,
// the deployable section, the handlers; shows the page. Messages of guarded groups are shown. Answers
// the reading; when it is not Open, nothing beyond the controls read so far was changed.
StepReading FillParametersFromLine(TfrmParameters& dialog, std::string_view line,
                                   const BuilderTaskNames& builderTaskNames = {});

// Resets the deployable section, reads the line, shows the dialog modally and answers the new line;
// "" when cancelled, when the step has no parameters (after the message) or when a value could not
// be read (after the conversion error's message). The dialog's Task is set to task before the line
// is read, so that the step's deployable is found in it.
std::string EditStepLine(TfrmParameters& dialog, std::string_view line, ZVTask* task,
                         const BuilderTaskNames& builderTaskNames = {});

} // namespace zv

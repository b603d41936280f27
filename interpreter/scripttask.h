#pragma once
// The task text that the SCRIPT step hands to the script's Task object and reads back, and
// the write-back of the script's changes into the task list file at the end of the run.
#include <string>

#include "base/status.h"
#include "taskmodel/task.h"

namespace zv {

// The version-0 task text, one value per line, CR LF after each: name to window title.
std::string ScriptTaskText(const ZVTask& task);

// What the run handed to the script, so that the read-back keeps what the script did not change.
struct ScriptHandOver {
    TStrings Steps;
    int32_t LateFlags = 0;
};

// Reads the text the Task object gives back into the working copy. Only what the script
// changed is taken: a step line the script left as it was keeps the service's own form
// (the object rewrites lines in its own way), the late-flag bits the object does not know
// stay, and the task keeps its name. A text whose counts do not match its lines changes
// nothing and fails.
Status ReadBackScriptTask(const std::string& text, const ScriptHandOver& handedIn, ZVTask& working);

// Writes the working copy into the task of that name in the task list file, under the file
// lock; the list's own schedule date (and Enabled, for a task that runs once) stay.
// An empty file name does nothing; a working copy without steps is not written.
Status WriteScriptChanges(const std::string& taskFileName, const std::string& runTaskName, ZVTask& working);

inline constexpr const char* ScriptChangesNotWritten = "Couldn't write Script changes to task file.";

} // namespace zv

#pragma once
// Opening the push-tasks window from the configuration manager's main window: made once, owned
// by the main window, given the main window's block, events and task list, and shown modally.

namespace zv {

class TfrmSettings;

// Creates the window on the first call (and routes the deploy messages of the main window's
// hook to it), sets its task list and shows it modally.
void ShowPushTasks(TfrmSettings& settings);

} // namespace zv

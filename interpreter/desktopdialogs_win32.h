#pragma once
// The dialogs of the dialog steps, created and shown on the main thread while the run's
// thread waits: the input box, the password prompt and the reminder window.
#include <optional>
#include <string>

#include "interpreter/desktop.h"

namespace zv {

// The text entered, or nullopt when the box was cancelled. Its texts are UTF-8 and keep every
// character, the answer too.
std::optional<std::string> ShowInputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText = {});
// The password typed and confirmed with OK, or nullopt when cancelled.
std::optional<std::string> ShowPasswordPrompt(const std::string& description);
// Closes the run dialogs that stand open in modal loops of the main thread (the input box and
// the password prompt); answers how many there were. Main thread only. Whoever wants to wait
// for the runs to end must first let those loops return.
int EndRunDialogsOnMainThread();
// Shows the reminder window until the user closes it.
ReminderAnswer ShowReminderWindow(const ReminderRequest& request);

} // namespace zv

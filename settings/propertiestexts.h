/*
 * Holds the fixed message, prompt and caption texts of the task properties dialog and its related
 * dialogs as constexpr strings in zv::text, next to the trigger texts it includes.
 */
#pragma once
// Texts of the task properties dialog and its security, priority and deployable dialogs.
#include "settings/triggertexts.h"

namespace zv::text {

// The caption prefix ends in a dash and a space, ready for more text to follow it.
inline constexpr const char* PropertiesCaption = "Task Properties - ";

inline constexpr const char* ValueGreaterThanZero = "This value must be greater than zero.";
inline constexpr const char* NoWindow = "You must select a window title to wait for.";
inline constexpr const char* NoWindowTitle = "No window selected";
inline constexpr const char* TaskNameQuote =
    "A task name cannot contain a double-quote character.  Please choose another name.";
// The doubled backslash in the source becomes one backslash in the text, so the message lists the
// characters exactly as the user should read them.
inline constexpr const char* TaskNameCharacters =
    "A task name cannot contain any of the characters \\ / : * ? < > | or control characters.  Please choose "
    "another name.";
inline constexpr const char* TaskNameEmpty = "A task name cannot be empty.  Please choose another name.";
// Each constant whose name ends in Title holds a box caption and sits next to the message text it
// goes with.
inline constexpr const char* TaskMissing =
    "New properties could not be saved because the task can no longer be referenced.";
inline constexpr const char* TaskMissingTitle = "Task Missing!";

inline constexpr const char* StepEditorError = "Could not open the step editor!";
inline constexpr const char* StepEditorErrorTitle = "Step editor error!";
inline constexpr const char* RemoveDeployable = "Are you sure you want to remove this deployable?";
inline constexpr const char* RemoveDeployableTitle = "Remove deployable?";
inline constexpr const char* RemoveUsedDeployable =
    "This deployable is used in the task.  Are you sure you want to remove it?";
inline constexpr const char* RemoveUsedDeployableTitle = "Remove Used Dependency?";
inline constexpr const char* AddDeployablesTitle = "Add Deployables";
inline constexpr const char* AddDeployablesPrompt = "Enter the remote path for these deployables";

// The double spaces after full stops are part of these strings and show as written.
inline constexpr const char* MismatchedPasswords =
    "The two passwords you entered do not match.  Please reenter the passwords now.";
inline constexpr const char* MismatchedPasswordsTitle = "Mismatched Passwords";

} // namespace zv::text

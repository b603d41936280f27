#pragma once
// Texts of the task properties dialog and its security, priority and deployable dialogs.

namespace zv::text {

inline constexpr const char* PropertiesCaption = "Task Properties - ";

inline constexpr const char* ValueGreaterThanZero = "This value must be greater than zero.";
inline constexpr const char* InvalidEntryTitle = "Invalid Entry";
inline constexpr const char* NoKeystrokes = "You must specify the keystrokes you want Zentrova to wait for.";
inline constexpr const char* NoKeystrokesTitle = "No keystrokes specified";
inline constexpr const char* TooManyKeystrokes = "The maximum number of keystrokes for AutoKeys is 20 characters.";
inline constexpr const char* TooManyKeystrokesTitle = "Too many keystrokes";
inline constexpr const char* NoWindow = "You must select a window title to wait for.";
inline constexpr const char* NoWindowTitle = "No window selected";
inline constexpr const char* NoIdleTime =
    "You must specify the number of minutes of idle time before the task launches.";
inline constexpr const char* NoIdleTimeTitle = "No idle time specified";
inline constexpr const char* IdleTooHigh = "The idle time must be less than 999 minutes.";
inline constexpr const char* IdleTooHighTitle = "Idle time too high";
inline constexpr const char* TaskNameQuote =
    "A task name cannot contain a double-quote character.  Please choose another name.";
inline constexpr const char* TaskNameCharacters =
    "A task name cannot contain any of the characters \\ / : * ? < > | or control characters.  Please choose "
    "another name.";
inline constexpr const char* TaskNameEmpty = "A task name cannot be empty.  Please choose another name.";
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

inline constexpr const char* MismatchedPasswords =
    "The two passwords you entered do not match.  Please reenter the passwords now.";
inline constexpr const char* MismatchedPasswordsTitle = "Mismatched Passwords";

} // namespace zv::text

#pragma once
// Texts of the trigger checks that the new-task wizard and the task properties dialog share.

namespace zv::text {

inline constexpr const char* InvalidEntryTitle = "Invalid Entry";
inline constexpr const char* NoKeystrokes = "You must specify the keystrokes you want Zentrova to wait for.";
inline constexpr const char* NoKeystrokesTitle = "No keystrokes specified";
inline constexpr const char* TooManyKeystrokes = "The maximum number of keystrokes for AutoKeys is 20 characters.";
inline constexpr const char* TooManyKeystrokesTitle = "Too many keystrokes";
inline constexpr const char* NoIdleTime =
    "You must specify the number of minutes of idle time before the task launches.";
inline constexpr const char* NoIdleTimeTitle = "No idle time specified";
inline constexpr const char* IdleTooHigh = "The idle time must be less than 999 minutes.";
inline constexpr const char* IdleTooHighTitle = "Idle time too high";

} // namespace zv::text

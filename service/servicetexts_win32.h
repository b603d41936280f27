/*
 * Gives the service's names, captions, questions, log lines and tray hints as constants with fixed
 * spellings.
 */
#pragma once
// Texts the task service shows, logs or sends, each in one place.

namespace zv::svctext {

inline constexpr const char* MutexName = "ZentrovaMutex";
inline constexpr const char* AppTitle = "Zentrova Task Service";
// The service and topic names go together as one DDE pair.
inline constexpr const char* DdeService = "Zentrova";
inline constexpr const char* DdeTopic = "System";
inline constexpr const char* TemporaryTaskName = "Task Interpreter";
inline constexpr const char* DefaultTaskFile = "TASKS.ZVD";
// Upper-case and lower-case spellings of the same program name, kept side by side.
inline constexpr const char* SettingsExe = "SETTINGS.EXE";
inline constexpr const char* SettingsExeLower = "settings.exe";

inline constexpr const char* Started = "Zentrova Launcher Started";
inline constexpr const char* StartedStatus = "Zentrova Launcher started.";
inline constexpr const char* Enabled = "Zentrova Launcher enabled.";
inline constexpr const char* Disabled = "Zentrova Launcher disabled.";
inline constexpr const char* Shutdown = "Zentrova Launcher shutdown.";
inline constexpr const char* ShutdownByTask = "Zentrova Launcher shutdown (by a task).";

// The question texts keep two spaces after each full stop.
inline constexpr const char* LateQuestion = "This task is late.  Would you like to launch it anyway?";
inline constexpr const char* InvalidTaskFileTitle = "Invalid Task File";
inline constexpr const char* InvalidTaskFile = "Zentrova is set to use an invalid task file.  Please check your settings.";
inline constexpr const char* NoTaskFile =
    "Zentrova has not been set to use a task file yet.  Would you like to do this now?";
inline constexpr const char* HotKeyTitle = "Could Not Register Hotkey";
// Names the same key combination that the corner notice's text gives.
inline constexpr const char* HotKeyFailed = "Zentrova could not register Ctrl-Alt-PageDown as a hotkey.";
inline constexpr const char* LoadedTaskTitle = "Loaded Task";
inline constexpr const char* CouldNotRunTitle = "Could not run task.";
inline constexpr const char* CouldNotRun = "There was a problem reading the task, and the task could not be run.";

// A count goes between prefix and suffix: with 3 between them, the joined hint ends in
// "(Downloading 3 deployables)".
inline constexpr const char* TrayDownloadingPrefix = "Zentrova (Downloading ";
inline constexpr const char* TrayDownloadingSuffix = " deployables)";
// Each of these is a whole tray hint, with no part to join.
inline constexpr const char* TrayEnabled = "Zentrova (Enabled)";
inline constexpr const char* TrayDisabled = "Zentrova (Disabled)";
inline constexpr const char* TrayProcessing = "Zentrova (Processing)";
// Logged when the service ends before the running marks of its runs were all written.
inline constexpr const char* RunningMarksNotSettled =
    "The running marks of ended tasks were not all written within 5 seconds: the service ends without them.";

} // namespace zv::svctext

#pragma once
// The task launcher Quorrin.exe, which task shortcuts start: it asks the running task service
// to run the task named on its command line. The texts and exit codes it answers with.
#include <optional>
#include <string>
#include <string_view>

namespace zv::launcher {

// The task name of a command line: the program path (quoted or not) is skipped; the rest,
// without blanks around it, is the name; a name in double quotes is what lies between the
// first and the last quote, so a name may hold blanks, backslashes and quotes. Empty when no
// name follows.
std::optional<std::string> TaskNameFromCommandLine(std::string_view commandLine);

// How long to wait for the task service's window to appear: shortcuts in the Startup group
// start at log-on beside the service, which may not have made its window yet; later a missing
// window means the service does not run, and that is said at once.
unsigned ServiceWaitMs(unsigned long long systemUpMs);
inline constexpr unsigned long long StartupPhaseMs = 3 * 60 * 1000;
inline constexpr unsigned StartupServiceWaitMs = 30 * 1000;

enum ExitCode : int {
    ExitSent = 0,        // the request went to the task service
    ExitNoTaskName = 1,  // started without a task name
    ExitNoService = 2,   // the task service is not running
    ExitNameTooLong = 3, // the name does not fit a window message
    ExitNotSent = 4,     // the request could not be posted
    ExitNoSuchTask = 5,  // the task list holds no task of that name
};

inline constexpr const char* LauncherTitle = "Zentrova Task Launcher";

std::string NoTaskNameText();
std::string NoServiceText(const std::string& taskName);
std::string NameTooLongText(const std::string& taskName);
std::string NotSentText(const std::string& taskName, const std::string& why);
std::string NoSuchTaskText(const std::string& taskName);

} // namespace zv::launcher

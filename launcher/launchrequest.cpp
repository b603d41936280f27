/*
 * Reads the task name from the launcher's command line and says how long to wait for the service
 * window. It also gives the texts shown for each failure. Parsing skips the program path, trims
 * blanks and strips one pair of outer quotes.
 */
#include "launcher/launchrequest.h"

namespace zv::launcher {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> TaskNameFromCommandLine(std::string_view commandLine) {
    std::string_view rest = Trim(commandLine);
    // The program path.
    if (!rest.empty() && rest.front() == '"') {
        // A quoted path with no closing quote leaves nothing, so no name is found.
        const size_t close = rest.find('"', 1);
        rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    } else {
        size_t end = 0;
        while (end < rest.size() && !IsBlank(rest[end]))
            ++end;
        rest = rest.substr(end);
    }
    rest = Trim(rest);
    // Only the first and last quotes go. For example, "My "big" task" gives My "big" task, and a
    // lone opening quote is dropped too.
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        if (!rest.empty() && rest.back() == '"')
            rest.remove_suffix(1);
    }
    // A line of blanks only, or "", gives no name.
    if (rest.empty())
        return std::nullopt;
    return std::string(rest);
}

unsigned ServiceWaitMs(unsigned long long systemUpMs) {
    // Within the first 3 minutes of uptime the wait is 30 s: at 60000 ms up the result is 30000;
    // at 200000 ms it is 0.
    return systemUpMs < StartupPhaseMs ? StartupServiceWaitMs : 0;
}

std::string NoTaskNameText() {
    return "No task was named.  The task launcher runs the Zentrova task whose name follows it on the command "
           "line, as in: Quorrin.exe \"My task\"";
}

std::string NoServiceText(const std::string& taskName) {
    return "The task \"" + taskName +
           "\" could not be run because the Zentrova Task Service is not running.  Start the Zentrova Task Service "
           "and try again.";
}

std::string NameTooLongText(const std::string& taskName) {
    // Only the first 60 characters of the name go into the message.
    return "The task \"" + taskName.substr(0, 60) +
           "...\" could not be run: its name is longer than the 255 characters the Zentrova Task Service accepts.";
}

std::string NotSentText(const std::string& taskName, const std::string& why) {
    return "The task \"" + taskName +
           "\" could not be run: the request could not be sent to the Zentrova Task "
           "Service (" +
           why + ").";
}

std::string NoSuchTaskText(const std::string& taskName) {
    return "The task \"" + taskName + "\" could not be run: there is no task of that name in the task list.";
}

} // namespace zv::launcher

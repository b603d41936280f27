// Window steps: FOCUS, UNHIDE, MAXIMIZE, MINIMIZE, RESTORE, HIDE and CLOSEWIND on a window
// found by its title, FINDTEXT by title and child text, WAIT for a window to appear and
// DISAPPEAR for it to go.
#include <algorithm>

#include "base/textconv.h"
#include "interpreter/desktop.h"
#include "interpreter/desktopsteps.h"
#include "interpreter/interpreter.h"

namespace zv {
namespace {

// Negative so they never meet the show states that Apply hands to ShowWindow; every other command
// value below is passed through as it is.
constexpr int cmdClose = -1, cmdFront = -2;

// Partial means the title occurs anywhere in the entry, so "Notepad" matches "Untitled - Notepad";
// otherwise the whole entry must equal it. Both comparisons are case-sensitive.
bool TitleMatches(const std::string& entry, const std::string& title, bool partial) {
    return partial ? entry.find(title) != std::string::npos : entry == title;
}

bool AnyTitleMatches(const std::vector<std::string>& titles, const std::string& title, bool partial) {
    return std::any_of(titles.begin(), titles.end(),
                       [&](const std::string& entry) { return TitleMatches(entry, title, partial); });
}

void Apply(Desktop& d, WindowRef window, int command) {
    if (command == cmdClose)
        d.PostClose(window);
    else if (command == cmdFront)
        d.BringToFront(window, false);
    else
        d.ShowWindow(window, command);
}

// The shared look-up of the window commands: true when a window was found.
bool ApplyWindowCommand(ZVTaskInterpreter& run, const std::string& params, int command) {
    Desktop& d = CurrentDesktop();
    std::string rest = params;
    const std::string title = run.NextParam(rest);
    // A second parameter of "0" asks for a partial match; a missing parameter, "1" or any other
    // text keeps it exact.
    const bool partial = !rest.empty() && run.NextParam(rest) == "0";
    for (const std::string& entry : d.WindowTitles(TitleScope::All)) {
        if (!TitleMatches(entry, title, partial))
            continue;
        // A partial match looks up the listed title that matched, an exact one the given title. If
        // that look-up finds nothing, a partial match ends the search, while an exact one goes on
        // to later entries.
        if (const WindowRef window = d.FindWindowByTitle(partial ? entry : title)) {
            Apply(d, window, command);
            return true;
        }
        if (partial)
            return false;
    }
    return false;
}

template <int Command> int WindowCommand(ZVTaskInterpreter& run, const std::string& params, const char* error) {
    if (ApplyWindowCommand(run, params, Command))
        return rsGoOn;
    run.SetStatusText(error, stError);
    return rsFailed;
}

int DoFocus(ZVTaskInterpreter& run, const std::string& p) {
    return WindowCommand<cmdFront>(run, p, "The Window Focus command failed.  Is the window open?");
}
int DoUnhide(ZVTaskInterpreter& run, const std::string& p) {
    return WindowCommand<5>(run, p, "The Window Unhide command failed.  Is the window hidden?");
}
int DoMaximize(ZVTaskInterpreter& run, const std::string& p) {
    return WindowCommand<3>(run, p, "The Window Maximize command failed.  Does the window exist?");
}
int DoMinimize(ZVTaskInterpreter& run, const std::string& p) {
    return WindowCommand<6>(run, p, "The Window Minimize command failed.  Does the window exist?");
}
int DoRestore(ZVTaskInterpreter& run, const std::string& p) {
    return WindowCommand<9>(run, p, "The Window Restore command failed.  Does the window exist?");
}
int DoHide(ZVTaskInterpreter& run, const std::string& p) {
    return WindowCommand<0>(run, p, "The Window Hide command failed.  Does the window exist?");
}
int DoCloseWind(ZVTaskInterpreter& run, const std::string& p) {
    return WindowCommand<cmdClose>(run, p, "The Window Close command failed.  Does the window exist?");
}

// Whether a descendant of the window holds the child text of the remaining parameters.
bool FindChildText(ZVTaskInterpreter& run, std::string rest, WindowRef window) {
    // rest is a copy, so each window DoFindText tries reads the same child text and flag.
    const std::string text = run.NextParam(rest);
    const std::optional<int> flag = StrToIntOpt(run.NextParam(rest));
    if (!flag)
        run.CriticalError("Parameter 5 invalid.");
    // Here a nonzero flag asks for a partial match, the reverse of the title flag. An unreadable
    // flag is reported through CriticalError and the text then compares exactly.
    return AnyTitleMatches(CurrentDesktop().DescendantTexts(window), text, flag.value_or(0) != 0);
}

int DoFindText(ZVTaskInterpreter& run, const std::string& params) {
    Desktop& d = CurrentDesktop();
    std::string rest = params;
    std::string title = run.NextParam(rest);
    const std::string flag = run.NextParam(rest);
    // As with the window commands, "0" means partial. A second parameter that is neither "0" nor
    // "1" is appended to the title, which then compares exactly.
    const bool partial = flag == "0";
    if (flag != "0" && flag != "1")
        title += flag;
    // Two parameters are passed over, leaving the child text and its flag in rest for
    // FindChildText.
    run.NextParam(rest);
    run.NextParam(rest);
    for (const std::string& entry : d.WindowTitles(TitleScope::Visible)) {
        // The title "*" lets every visible window through; the first whose descendants hold the
        // text is brought to the front.
        if (title != "*" && !TitleMatches(entry, title, partial))
            continue;
        const WindowRef window = d.FindWindowByTitle(entry);
        if (window && FindChildText(run, rest, window)) {
            d.BringToFront(window, false);
            return rsGoOn;
        }
    }
    run.SetStatusText("A window with the specified text could not be found.", stError);
    return rsFailed;
}

// A check interval that would never advance the wait counts as one second.
int WaitInterval(int seconds) { return seconds > 0 ? seconds : 1; }

// 0 names a task to follow and stops the step quietly; 1 fails, with failText in the status line
// when given; 2 goes on; any other value fails.
int WaitOutcome(ZVTaskInterpreter& run, int outcome, const std::string& taskName, const char* failText) {
    switch (outcome) {
    case 0: run.RequestFollowUp(taskName); return rsStopped;
    case 1:
        if (failText)
            run.SetStatusText(failText, stError);
        return rsFailed;
    case 2: return rsGoOn;
    default: return rsFailed;
    }
}

int DoWait(ZVTaskInterpreter& run, const std::string& params) {
    Desktop& d = CurrentDesktop();
    std::string rest = params;
    const std::string title = run.NextParam(rest);
    // Parameters in order: title, time, unit ("1" for minutes, so 2 becomes 120 seconds), check
    // interval, outcome, follow-up task, then an optional partial flag and an optional flag that
    // also looks at child windows.
    int howLong = StepParamToInt(run.NextParam(rest));
    if (run.NextParam(rest) == "1")
        howLong *= 60;
    const int interval = WaitInterval(StepParamToInt(run.NextParam(rest)));
    const int outcome = StepParamToInt(run.NextParam(rest));
    const std::string taskName = run.NextParam(rest);
    bool partial = false, children = false;
    if (!rest.empty())
        partial = StepParamToInt(run.NextParam(rest)) != 0;
    if (!rest.empty())
        children = StepParamToInt(run.NextParam(rest)) != 0;

    // A time of 10 with interval 3 checks at 0, 3, 6 and 9, so about 12 seconds pass. A time of
    // zero or less checks nothing and goes straight to the outcome.
    for (int elapsed = 0; elapsed < howLong; elapsed += interval) {
        if (AnyTitleMatches(d.WindowTitles(children ? TitleScope::VisibleWithChildren : TitleScope::Visible), title,
                            partial))
            return rsGoOn;
        d.Sleep(static_cast<uint32_t>(interval) * 1000);
    }
    return WaitOutcome(run, outcome, taskName, nullptr);
}

int DoDisappear(ZVTaskInterpreter& run, const std::string& params) {
    Desktop& d = CurrentDesktop();
    // Stand-ins for values that cannot be read: a minute, looked at each second, then fail.
    std::string limitFlag = "1", title, taskName;
    int howLong = 60, interval = 1, outcome = 1;
    bool partial = false;
    // Parameters here start with the limit flag and put the title after the interval. A StepError
    // keeps what was read before it and the defaults for the rest.
    try {
        std::string rest = params;
        limitFlag = run.NextParam(rest);
        howLong = StepParamToInt(run.NextParam(rest));
        if (run.NextParam(rest) == "1")
            howLong *= 60;
        interval = WaitInterval(StepParamToInt(run.NextParam(rest)));
        title = run.NextParam(rest);
        partial = StepParamToInt(run.NextParam(rest)) != 0;
        outcome = StepParamToInt(run.NextParam(rest));
        taskName = run.NextParam(rest);
        // A trailing parameter is read but its value is not used.
        if (!rest.empty())
            StepParamToInt(run.NextParam(rest));
    } catch (const StepError&) {
        run.LogMessage(run.AtStep("Warning") + ": Syntax error.  Defaults will be used", 90);
        run.SetStatusText("Syntax incorrect.  Defaults will be used.", stError);
    }

    bool present = true;
    // The loop ends once the window is gone, the time has passed or the run is terminated. It
    // sleeps only while the window is there, so a window already gone returns at once.
    for (int elapsed = 0; elapsed < howLong && present && !run.IsTerminated(); elapsed += interval) {
        present = AnyTitleMatches(d.WindowTitles(TitleScope::VisibleWithChildren), title, partial);
        if (present)
            d.Sleep(static_cast<uint32_t>(interval) * 1000);
        // A limit flag of "0" resets the count each pass, so with a time above the interval the
        // wait lasts until the window goes or the run is terminated.
        if (limitFlag == "0")
            elapsed = 0;
    }
    // A window still present here, after the time ran out or the run was terminated, takes the
    // step's outcome.
    if (!present)
        return rsGoOn;
    return WaitOutcome(run, outcome, taskName, "The specified window did not disappear..");
}

const StepEntry WindowsEntries[] = {
    {"FOCUS", DoFocus},       {"UNHIDE", DoUnhide},   {"MAXIMIZE", DoMaximize},     {"MINIMIZE", DoMinimize},
    {"RESTORE", DoRestore},   {"HIDE", DoHide},       {"CLOSEWIND", DoCloseWind},   {"FINDTEXT", DoFindText},
    {"WAIT", DoWait},         {"DISAPPEAR", DoDisappear},
};

} // namespace

std::span<const StepEntry> WindowSteps() { return WindowsEntries; }

} // namespace zv

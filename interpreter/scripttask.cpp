/*
 * Builds the line-per-value task text that a script's Task object receives, reads the object's
 * edited text back into a working copy of the task, and writes that copy into the task list file.
 * ScriptTaskText and ReadBackScriptTask must keep the same order of values. The reader goes
 * through StrictLines, which marks the text bad on any missing line, non-number, or count larger
 * than the lines left. MergeSteps gives back the handed-in form of step lines the script left
 * alone. WriteScriptChanges runs last, under the task file lock.
 */
#include "interpreter/scripttask.h"

#include "taskmodel/tasklist.h"
#include "tindrel/stepline.h"

namespace zv {

namespace {

// The late-flag bits the Task object writes and reads (run choice and reschedule choice).
constexpr int32_t ObjectLateBits = 63;

// Reads lines in order. Once a read fails, Ok stays false and later reads keep returning empty or
// zero, so the caller checks once at the end.
class StrictLines {
public:
    explicit StrictLines(const std::string& text) : lines_(SplitLines(text)) {}
    bool Ok() const { return ok_; }
    std::string Line() {
        if (at_ >= lines_.size()) {
            ok_ = false;
            return {};
        }
        return lines_[at_++];
    }
    int32_t Integer() {
        auto v = StrToIntOpt(Line());
        if (!v)
            ok_ = false;
        return v.value_or(0);
    }
    int32_t Count() {
        const int32_t n = Integer();
        // A count is refused when it exceeds the lines still unread, because each counted item
        // takes a line. This bounds the reading loops: a count of 1000000 in a short text fails
        // instead of looping.
        if (n < 0 || static_cast<size_t>(n) > lines_.size() - std::min(at_, lines_.size())) {
            ok_ = false;
            return 0;
        }
        return n;
    }

private:
    TStrings lines_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The read-back step lines with each line the script did not touch in the service's own form.
TStrings MergeSteps(const TStrings& readBack, const TStrings& original) {
    TStrings normalised;
    normalised.reserve(original.size());
    for (const std::string& line : original)
        normalised.push_back(tindrel::TTaskStep(line).FormatStep());
    TStrings out;
    out.reserve(readBack.size());
    // With the same count, lines are compared by position: a read-back line equal to the formatted
    // handed-in line keeps the handed-in text.
    if (readBack.size() == original.size()) {
        for (size_t i = 0; i < readBack.size(); ++i)
            out.push_back(readBack[i] == normalised[i] ? original[i] : readBack[i]);
        return out;
    }
    // Steps were added or removed: match the untouched lines in order.
    size_t next = 0;
    // Greedy in-order match. With handed-in A, B, C and read-back A, X, C: A matches index 0, X
    // matches nothing and is kept as read, and C is found from index 1 at index 2. next only moves
    // forward, so each handed-in line is used at most once.
    for (const std::string& line : readBack) {
        size_t k = next;
        while (k < normalised.size() && normalised[k] != line)
            ++k;
        if (k < normalised.size()) {
            out.push_back(original[k]);
            next = k + 1;
        } else {
            out.push_back(line);
        }
    }
    return out;
}

} // namespace

// Values go out in the order ReadBackScriptTask reads them; changing either one alone misaligns
// every later line. The name, details, hot key and window title pass through OneLine, while step
// lines are written as they are.
std::string ScriptTaskText(const ZVTask& task) {
    TStrings lines;
    lines.push_back(OneLine(task.Name));
    lines.push_back(DateTimeToFileText(task.StartTime));
    lines.push_back(IntToStr(task.Repeating));
    lines.push_back(IntToStr(task.Interval));
    lines.push_back(IntToStr(task.IntervalUnit));
    lines.push_back(task.Enabled ? "1" : "0");
    lines.push_back(IntToStr(task.Reserved28));
    lines.push_back(IntToStr(task.LateFlags));
    lines.push_back(task.Running ? "1" : "0");
    lines.push_back(task.Holding ? "1" : "0");
    lines.push_back(IntToStr(static_cast<long long>(task.Steps.size())));
    lines.insert(lines.end(), task.Steps.begin(), task.Steps.end());
    lines.push_back(IntToStr(static_cast<long long>(task.DisabledSteps.size())));
    lines.insert(lines.end(), task.DisabledSteps.begin(), task.DisabledSteps.end());
    lines.push_back(IntToStr(task.TriggerFlags));
    lines.push_back(IntToStr(static_cast<long long>(task.Details.size())));
    for (const std::string& d : task.Details)
        lines.push_back(OneLine(d));
    lines.push_back(IntToStr(task.EventFlags));
    lines.push_back(OneLine(task.HotKey));
    lines.push_back(OneLine(task.WindowTitle));
    return JoinLines(lines);
}

Status ReadBackScriptTask(const std::string& text, const ScriptHandOver& handedIn, ZVTask& working) {
    StrictLines r(text);
    r.Line(); // the name: a script does not rename its task
    const std::string when = r.Line();
    auto start = FileTextToDateTime(when);
    const int32_t repeating = r.Integer();
    const int32_t interval = r.Integer();
    const int32_t unit = r.Integer();
    const bool enabled = r.Integer() != 0;
    // Reserved28 is not taken back.
    r.Line();
    const int32_t late = r.Integer();
    // Running is not taken back; it is set true below.
    r.Line();
    const bool holding = r.Integer() != 0;
    TStrings steps;
    for (int32_t i = r.Count(); i > 0; --i)
        steps.push_back(r.Line());
    TStrings disabled;
    for (int32_t i = r.Count(); i > 0; --i) {
        const std::string index = r.Line();
        auto n = StrToIntOpt(index);
        // Each disabled index must point into the steps just read: with 3 steps, only 0, 1 and 2
        // pass.
        if (!n || *n < 0 || static_cast<size_t>(*n) >= steps.size())
            return Status::Error(1, "The script's task text holds the disabled step '" + index + "' it does not have.");
        disabled.push_back(index);
    }
    const int32_t triggers = r.Integer();
    TStrings details;
    for (int32_t i = r.Count(); i > 0; --i)
        details.push_back(r.Line());
    const int32_t events = r.Integer();
    const std::string hotKey = r.Line();
    const std::string windowTitle = r.Line();
    // Everything is read into locals first, and working is touched only after every check. A
    // failing text therefore leaves working as it was.
    if (!r.Ok())
        return Status::Error(1, "The script's task text does not match its counts; the task is left as it was.");
    if (!start)
        return Status::Error(1, "'" + when + "' is not a valid date and time");

    working.StartTime = *start;
    working.Repeating = repeating;
    working.Interval = interval;
    working.IntervalUnit = unit;
    working.Enabled = enabled;
    // The object's bits come from the text and the rest from what was handed in. Late 65 with
    // handed-in 0x85 gives 1 | 0x80 = 0x81.
    working.LateFlags = (late & ObjectLateBits) | (handedIn.LateFlags & ~ObjectLateBits);
    // The task counts as running while the run lasts; WriteScriptChanges clears this.
    working.Running = true;
    working.Holding = holding;
    working.Steps = MergeSteps(steps, handedIn.Steps);
    working.StepCount = static_cast<int32_t>(working.Steps.size());
    working.DisabledSteps = std::move(disabled);
    working.DisabledStepCount = static_cast<int32_t>(working.DisabledSteps.size());
    working.TriggerFlags = triggers;
    working.Details = std::move(details);
    working.DetailsLineCount = static_cast<int32_t>(working.Details.size());
    working.EventFlags = events;
    working.HotKey = hotKey;
    working.WindowTitle = windowTitle;
    return Status::Ok();
}

Status WriteScriptChanges(const std::string& taskFileName, const std::string& runTaskName, ZVTask& working) {
    // With no task file there is nothing to write, and that counts as success.
    if (taskFileName.empty())
        return Status::Ok();
    if (working.Steps.empty())
        return Status::Error(1, ScriptChangesNotWritten);
    ZVTaskList list(taskFileName);
    TaskFileLock lock;
    Status why;
    // A failed lock gives code 2 with the lock's message, or the standard text when that message
    // is empty.
    if (list.LockTaskFile(0, lock, &why) != 0)
        return Status::Error(2, why.message().empty() ? ScriptChangesNotWritten : why.message());
    Status result;
    const int index = list.IndexOfTask(runTaskName);
    // When no task of that name is in the list, the file is not saved and result stays
    // default-constructed.
    if (index >= 0) {
        ZVTask* target = list.FindTask(runTaskName);
        working.Holding = false;
        working.Running = false;
        // The file's schedule date wins over the script's, and a task that runs once keeps the
        // file's Enabled.
        working.StartTime = target->StartTime;
        if (working.Repeating == 0)
            working.Enabled = target->Enabled;
        ZVTaskList::CopyTask(working, *target, false);
        // A copy through the task text reads as running; the run is over when this is written.
        target->Running = false;
        result = list.SaveTaskFile();
    }
    // Reached on every path after a successful lock, a failed save included.
    list.UnlockTaskFile(lock);
    return result;
}

} // namespace zv

#pragma once
// One task: its steps, triggers, schedule, run options, password settings and attached files.
#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "base/status.h"
#include "base/textconv.h"

namespace zv {

class ZVTaskList;
class ZVTask;
class ZVThreadTrack;
class TZVLogger;

// A file attached to a task.
struct ZVDeployable {
    std::string Name;       // how steps refer to the file ("||Name||")
    std::string LocalPath;  // the file on this machine
    std::string RemotePath; // where an importing machine places it; may hold "%NAME%" constants
};

enum IntervalUnits : int32_t {
    iuMinute = 0,
    iuHour = 1,
    iuDay = 2,
    iuWeek = 3,
    iuWeekday = 4,
    iuWeekend = 5,
    iuBiWeek = 6,
    iuMonth = 7,
    iuQuarter = 8,
    iuYear = 9,
    iuSecond = 10,
};

// LateFlags bits.
enum : int32_t {
    lfRunImmediately = 1,
    lfDontRun = 2,
    lfPrompt = 4,
    lfRescheduleFromSetTime = 8,
    lfRescheduleFromLaunch = 16,
    lfDisableInstead = 32,
    lfEndTimeInForce = 64,
};

// TriggerFlags bits.
enum : int32_t {
    tfSchedule = 1,
    tfSystemEvents = 2,
    tfWindow = 4,
    tfHotKey = 8,
    tfIdle = 16,
    tfServiceStart = 32,
    tfAutoKeys = 128,
    tfPartialTitle = 512,
};

// EventFlags bits.
enum : int32_t {
    efTimeChange = 1,
    efLowMemory = 2,
    efDeviceChange = 4,
    efDisplayChange = 8,
    efPaletteChange = 16,
    efSpoolerChange = 32,
    efLogOff = 64,
    efScreenSaver = 128,
};

// Options bits.
enum : int32_t {
    opRunAlone = 1,
    opInterruptOthers = 2,
    opWaitForOthers = 4,
    opSkipWhenOthersRun = 8,
    opNotOnPowerManagement = 16,
    opNotOnBatteries = 32,
    opDeleteWhenFinished = 64,
    opSundayBit = 7,   // weekdays: bits 7 (Sunday) .. 13 (Saturday)
    opJanuaryBit = 14, // months: bits 14 (January) .. 25 (December)
    opFirstWeekBit = 26, // weeks of the month: bits 26 (first) .. 30 (last)
};

// Step states reported through OnStepStatus.
enum : int {
    ssRunning = 2,
    ssSucceeded = 1,
    ssFailed = 4,
    ssStopped = 8,
};

using StepStatusCallback = std::function<void(const std::string& status, int stepNumber, const std::string& stepText,
                                              int state)>;
using TaskFinishedCallback = std::function<void(ZVTask* task, int state)>;

// A task's name: read and assigned as a text. A task in a list tells the list when its name
// changes, however it is changed (an assignment, a copy of the task, a swap), so that the list's
// index of names never holds a name a task no longer has. Only whole assignments change it: there
// are no changes in place of single characters.
class ZVTaskName {
public:
    ZVTaskName() = default;
    explicit ZVTaskName(ZVTask* task) : task_(task) {}
    // A copy is a free text of its own, the name of no task.
    ZVTaskName(const ZVTaskName& other) : text_(other.text_) {}
    ZVTaskName(ZVTaskName&& other) noexcept : text_(std::move(other.text_)) {}
    // Assignments change the text only; the name stays the name of its task.
    ZVTaskName& operator=(const ZVTaskName& other) { return Set(std::string(other.text_)); }
    ZVTaskName& operator=(ZVTaskName&& other) { return Set(std::move(other.text_)); }
    ZVTaskName& operator=(std::string text) { return Set(std::move(text)); }
    ZVTaskName& assign(std::string_view text) { return Set(std::string(text)); }
    ZVTaskName& operator+=(std::string_view more) { return Set(text_ + std::string(more)); }

    operator const std::string&() const noexcept { return text_; }
    operator std::string_view() const noexcept { return text_; }
    const std::string& str() const noexcept { return text_; }
    const char* c_str() const noexcept { return text_.c_str(); }
    const char* data() const noexcept { return text_.data(); }
    size_t size() const noexcept { return text_.size(); }
    size_t length() const noexcept { return text_.size(); }
    bool empty() const noexcept { return text_.empty(); }
    char operator[](size_t i) const { return text_[i]; }
    std::string::const_iterator begin() const noexcept { return text_.begin(); }
    std::string::const_iterator end() const noexcept { return text_.end(); }
    std::string substr(size_t at, size_t n = std::string::npos) const { return text_.substr(at, n); }
    size_t find(std::string_view what, size_t at = 0) const { return text_.find(what, at); }
    size_t find(char what, size_t at = 0) const { return text_.find(what, at); }
    size_t rfind(std::string_view what, size_t at = std::string::npos) const { return text_.rfind(what, at); }
    size_t rfind(char what, size_t at = std::string::npos) const { return text_.rfind(what, at); }
    size_t find_first_of(std::string_view what, size_t at = 0) const { return text_.find_first_of(what, at); }
    size_t find_last_of(std::string_view what, size_t at = std::string::npos) const {
        return text_.find_last_of(what, at);
    }
    int compare(std::string_view other) const { return text_.compare(other); }

    friend bool operator==(const ZVTaskName& a, const ZVTaskName& b) { return a.text_ == b.text_; }
    friend bool operator==(const ZVTaskName& a, std::string_view b) { return a.text_ == b; }
    friend std::strong_ordering operator<=>(const ZVTaskName& a, const ZVTaskName& b) { return a.text_ <=> b.text_; }
    friend std::strong_ordering operator<=>(const ZVTaskName& a, std::string_view b) {
        return std::string_view(a.text_) <=> b;
    }
    friend std::string operator+(const ZVTaskName& a, std::string_view b) { return std::string(a.text_).append(b); }
    friend std::string operator+(std::string_view a, const ZVTaskName& b) { return std::string(a).append(b.text_); }
    friend std::string operator+(const ZVTaskName& a, const ZVTaskName& b) { return a.text_ + b.text_; }
    friend std::string operator+(const ZVTaskName& a, char b) { return a.text_ + b; }
    friend std::string operator+(char a, const ZVTaskName& b) { return a + b.text_; }
    friend std::ostream& operator<<(std::ostream& out, const ZVTaskName& name);

private:
    friend class ZVTaskList;
    ZVTaskName& Set(std::string text);

    std::string text_;
    ZVTask* task_ = nullptr; // the task this is the name of; none for a copy
    bool indexed_ = false;   // the owner list's index of names holds this task (kept by the list)
};

// How a task text block is read: the task list file holds coded passwords and a real
// Running line; a plain task text holds the password as it is and always reads as running.
struct TaskTextForm {
    int Version = 4;
    bool Extracted = false; // deployables were placed at their remote paths on this machine
    bool FileRecord = false;
};

class ZVTask {
public:
    ZVTask();
    // A task whose start time is set at once (a reader fills in the rest).
    explicit ZVTask(TDateTime startTime);
    ~ZVTask();
    ZVTask(const ZVTask&) = delete;
    ZVTask& operator=(const ZVTask&) = delete;

    ZVTaskName Name{this};
    TDateTime StartTime;
    int32_t Repeating = 0;
    int32_t Interval = 0;
    int32_t IntervalUnit = iuMinute;
    bool Enabled = false;
    int32_t Reserved28 = 0;
    int32_t LateFlags = lfRunImmediately | lfRescheduleFromSetTime;
    TDateTime EndTime = 0.0;
    bool Running = false;
    bool Holding = false;
    int32_t TriggerFlags = 0;
    TStrings Steps;
    int32_t StepCount = 0;
    TStrings DisabledSteps;
    int32_t DisabledStepCount = 0;
    int32_t DetailsLineCount = 0;
    TStrings Details;
    int32_t EventFlags = 0;
    std::string HotKey;
    std::string WindowTitle;
    int32_t IdleMinutes = 0;
    std::string LogonUserName;
    std::string AutoKeys;
    bool EraseAutoKeys = false;
    bool PasswordEnabled = false;
    std::string Password; // plain in memory, coded only in the task list file
    bool AllowReadAccess = true;
    bool ManualPassword = false;
    bool Reserved110 = false;
    int32_t Options = 0;
    ZVTaskList* Owner = nullptr;
    ZVTask* Prev = nullptr;
    ZVTask* Next = nullptr;
    bool Seen = false;
    bool RunOnce = false;
    // Pushed by the enterprise server and run from the push (a mark of the run, never stored).
    bool Pushed = false;
    std::vector<std::unique_ptr<ZVDeployable>> Deployables;
    void* SuccessEvent = nullptr; // not owned; signalled at the end of a successful run
    void* FailureEvent = nullptr;
    StepStatusCallback OnStepStatus;
    TaskFinishedCallback OnTaskFinished;

    ZVDeployable* AddDeployable();
    ZVDeployable* FindDeployable(const std::string& name);
    void GetDeployableNames(TStrings& out);
    void GetDeployables(TStrings& out);
    std::string GetDeployablesText();
    // -1 when lines is empty, else the number of records made (three lines each).
    int SetDeployables(const TStrings& lines);
    void FreeDeployables();
    void ResetDeployables();

    std::string GetScheduleText() const;

    // The task text block: one value per line, CR LF after each, password in plain text.
    std::string ToText() const;
    // Fills the task from a task text block. On failure the task is left as it was.
    Status FromText(const std::string& text, int version, bool extracted);

    static std::string DateTimeToText(TDateTime value);
    // Throws no exception: empty on a conversion error.
    static std::optional<TDateTime> TextToDateTime(const std::string& text, TDateTime* place = nullptr);

    // Appends the task text, each line ended by CR LF; a file record codes the password.
    void AppendText(std::string& out, bool fileRecord) const;
    // A 64-bit fingerprint of every field that the task text holds: equal fingerprints give
    // the same text, so a task whose fingerprint did not change need not be written out again.
    uint64_t TextFingerprint() const;
    // How many fingerprints this process has taken, on any thread: lets a test tell whether an
    // operation looked at every task's values.
    static uint64_t FingerprintsTaken();

    // Running the task (defined with the step interpreter, interpreter/).
    // Applies the run policy and starts an interpreter thread for the task; answers 1.
    int Run(TZVLogger* logger, ZVThreadTrack* tracker, bool report, int callerNumber, const std::string& callerText);
    static int CountRunningInterpreters(ZVThreadTrack* tracker);
    // Moves StartTime to the next run after now, counted from StartTime or from now; then
    // applies the end date. The form with `now` computes against a given clock.
    void ComputeNextRun(bool fromNow);
    void ComputeNextRun(bool fromNow, TDateTime now);
    void StepMinutes(int minutes, TDateTime base, TDateTime now);
    void StepSeconds(int seconds, TDateTime base, TDateTime now);
    void StepDays(int days, TDateTime base, TDateTime now);
    void StepWeeks(int days, TDateTime base, TDateTime now);
    void StepWeekdays(int count, TDateTime base, TDateTime now);
    void StepWeekendDays(int count, TDateTime base, TDateTime now);
    void StepMonths(int months, TDateTime base, TDateTime now);
    // Seven flags, Sunday first, from the Options bits 7..13; answers how many are set.
    int GetWeekdayMask(bool mask[7]) const;
    // Writes Holding, the start time and Enabled into the same-named task of the owner list's
    // file under the task file lock. Not ok (and nothing written) when the lock is not had.
    Status StoreScheduleState(bool holding, const TDateTime* nextRun, bool enabled);

private:
    void DropEmptyDeployables();
};

// Reads task text lines one at a time; every failure names the line.
class TaskTextReader {
public:
    explicit TaskTextReader(std::string_view text) : cursor_(text) {}
    size_t Position() const { return pos_; }
    // No more lines than bytes can follow; a count above this is refused before anything is read.
    size_t RemainingAtMost() const { return cursor_.BytesLeft(); }
    bool AtEnd() const { return cursor_.AtEnd(); }
    std::string Line() { return std::string(View()); }
    std::string_view View();
    int Integer();
    bool Boolean() { return Integer() != 0; }
    TDateTime DateTime(bool allowLocaleFallback);
    // A count of lines that follow: never negative, never more than can remain.
    int Count();
    TStrings Lines(int count);
    void Skip() { View(); }
    [[noreturn]] void Fail(const std::string& what) const;

private:
    LineCursor cursor_;
    size_t pos_ = 0;
};

struct TaskTextError {
    std::string Message;
};

// Reads one task's fields (name through the deployable block) into the task.
// Throws TaskTextError; the caller keeps the task unchanged by reading into a scratch task.
void ReadTaskFields(TaskTextReader& reader, ZVTask& task, const TaskTextForm& form);

// Copies (moves) every stored field of source into target: not links, events, callbacks or marks.
void CopyTaskFields(const ZVTask& source, ZVTask& target);
void MoveTaskFields(ZVTask&& source, ZVTask& target);
// Exchanges every stored field of two tasks of the same name but the name: no text is copied.
void SwapTaskFields(ZVTask& a, ZVTask& b);

} // namespace zv

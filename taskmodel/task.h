#pragma once
// One task: its steps, triggers, schedule, run options, password settings and attached files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/status.h"
#include "base/textconv.h"

namespace zv {

class ZVTaskList;
class ZVTask;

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
    ~ZVTask();
    ZVTask(const ZVTask&) = delete;
    ZVTask& operator=(const ZVTask&) = delete;

    std::string Name;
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

    // Lines of the task text (shared with the task list file reader and writer).
    void AppendTextLines(TStrings& out, bool fileRecord) const;

private:
    void DropEmptyDeployables();
};

// Reads task text lines one at a time; every failure names the line.
class TaskTextReader {
public:
    explicit TaskTextReader(const TStrings& lines, size_t start = 0) : lines_(lines), pos_(start) {}
    size_t Position() const { return pos_; }
    size_t Remaining() const { return lines_.size() - pos_; }
    bool AtEnd() const { return pos_ >= lines_.size(); }
    const std::string& Peek() const;
    const std::string& Line();
    int Integer();
    bool Boolean() { return Integer() != 0; }
    TDateTime DateTime(bool allowLocaleFallback);
    // A count of lines that follow: never negative, never more than the lines that remain.
    int Count();
    TStrings Lines(int count);
    void Skip() { Line(); }
    [[noreturn]] void Fail(const std::string& what) const;

private:
    const TStrings& lines_;
    size_t pos_;
};

struct TaskTextError {
    std::string Message;
};

// Reads one task's fields (name through the deployable block) into the task.
// Throws TaskTextError; the caller keeps the task unchanged by reading into a scratch task.
void ReadTaskFields(TaskTextReader& reader, ZVTask& task, const TaskTextForm& form);

// Copies every stored field of source into target (not links, events, callbacks or marks).
void CopyTaskFields(const ZVTask& source, ZVTask& target);

} // namespace zv

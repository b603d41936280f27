#pragma once
// The Task object's own logic, apart from COM: the task held as fields and as the task data
// text (one value per line, the version-0 part of the task text), the step members, the
// schedule's display text and the task data file.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/textconv.h"
#include "tindrel/stepline.h"

namespace zv::tindrel {

// A member failure; the COM layer hands its text to the caller as the error description.
class TindrelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "M/D/YYYY" and "h:mm:ss AM": the fixed forms of LaunchDate and LaunchTime, whatever the
// user's date settings, so a script reads and writes the same text on every machine.
std::string FormatLaunchDate(TDateTime value);
std::string FormatLaunchTime(TDateTime value);
std::optional<TDateTime> ParseLaunchDate(std::string_view text);
std::optional<TDateTime> ParseLaunchTime(std::string_view text);

// Splits a text into lines at CR LF, LF or CR; a NUL character ends the text.
TStrings SplitTextLines(std::string_view text);

// The schedule as "Once", "Every day", "Every 3 minutes" or "Unknown Interval Type".
std::string FrequencyText(int32_t frequency, int32_t interval, int32_t intervalType);

class TaskObject {
public:
    explicit TaskObject(TDateTime now = Now());

    // Plain fields. After a put the caller calls Rebuild (the COM layer does it for every put
    // other than TaskData).
    std::string TaskName, LaunchDate, LaunchTime, Hotkey, WindowName;
    std::string Reserved = "0", RunningValue = "0";
    int32_t Frequency = 0, Interval = 0, IntervalType = 0, EnabledValue = 0;
    int32_t RunLate = 0, ScheduleLate = 0, Active = 0, TaskTriggers = 0, Events = 0;

    // Property puts that rebuild the task data text.
    template <typename Field, typename Value>
    void Put(Field TaskObject::*field, Value value) {
        this->*field = std::move(value);
        Rebuild();
    }

    std::string GetDetails() const;
    void PutDetails(std::string_view text);

    // The task data lines joined, each followed by CR LF.
    std::string GetTaskData() const;
    // Keeps the lines as put and reads the fields from them; throws on an unreadable date.
    void PutTaskData(std::string_view text);
    const TStrings& TaskDataLines() const { return lines_; }

    std::string FreqString() const { return FrequencyText(Frequency, Interval, IntervalType); }

    int32_t StepCount() const { return static_cast<int32_t>(steps_.size()); }
    std::string GetTaskStep(int32_t n) const;
    std::string GetStepCommand(int32_t n) const;
    int32_t GetStepParamCount(int32_t n) const;
    std::string GetStepParameter(int32_t n, int32_t k) const;
    void SetTaskStep(int32_t n, std::string_view line);
    void AppendTaskStep(std::string_view line);
    void InsertTaskStep(int32_t before, std::string_view line);
    void DeleteTaskStep(int32_t n);
    int32_t GetStepStatus(int32_t n) const;
    void SetStepStatus(int32_t n, int32_t status);
    void ClearSteps();

    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    // Builds the task data lines from the fields.
    void Rebuild();

private:
    const TTaskStep& Step(int32_t n) const;
    TTaskStep& Step(int32_t n);
    void ReadFields();

    TDateTime now_;
    std::vector<TTaskStep> steps_;
    TStrings details_;
    TStrings lines_;
};

// "List index out of bounds (n)".
[[noreturn]] void ThrowListIndex(long long index);

} // namespace zv::tindrel

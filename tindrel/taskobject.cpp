/*
 * Keeps a task both as fields and as a list of task data lines, and converts between the two.
 * Rebuild writes the fields, the steps with their disabled indices, and the detail lines into
 * lines_ in a fixed order. ReadFields reads the same order back, setting each field as it goes,
 * and throws on an unreadable launch date or time, an impossible count or a disabled index past
 * the steps. Every step and details change calls Rebuild, while PutTaskData keeps the text as
 * given and reads the fields from it, so those lines stay as put until the next Rebuild.
 */
#include "tindrel/taskobject.h"

#include <algorithm>
#include <cctype>

#include "base/fileio.h"

namespace zv::tindrel {

namespace {

// More steps, indices or detail lines than this past the end of the text mark a count that
// no task holds; reading fails instead of building millions of empty entries.
constexpr long long MaxLinesPastEnd = 65536;

// Zero-pads to two digits: 5 gives "05", while 12 stays "12".
std::string Pad2(int value) {
    std::string s = IntToStr(value);
    return s.size() < 2 ? "0" + s : s;
}

// Reads an unsigned decimal number at pos; empty when none is there.
std::optional<int> ReadNumber(std::string_view text, size_t& pos) {
    const size_t start = pos;
    long long value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        // More than five digits fails the read, so the int cast cannot overflow and an oversized
        // count reads as no number.
        if (value > 99999)
            return std::nullopt;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return static_cast<int>(value);
}

void SkipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
}

struct TimeOfDay {
    int Hour = 0, Minute = 0, Second = 0;
};

// Accepts h:m or h:m:s with any number of digits per part, then an optional AM or PM in any case
// after blanks.
std::optional<TimeOfDay> ParseTimeParts(std::string_view text) {
    text = TrimControl(text);
    size_t pos = 0;
    TimeOfDay t;
    auto h = ReadNumber(text, pos);
    if (!h || pos >= text.size() || text[pos] != ':')
        return std::nullopt;
    ++pos;
    auto m = ReadNumber(text, pos);
    if (!m)
        return std::nullopt;
    int s = 0;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        auto sec = ReadNumber(text, pos);
        if (!sec)
            return std::nullopt;
        s = *sec;
    }
    SkipBlanks(text, pos);
    int hour = *h;
    if (pos < text.size()) {
        const std::string suffix = UpperCase(text.substr(pos));
        // With a suffix the hour must be 1 to 12. "3:5:7 PM" gives 15, "12:00 AM" gives 0, "12:00
        // PM" stays 12, and "25:00:00 PM" fails.
        if ((suffix != "AM" && suffix != "PM") || hour < 1 || hour > 12)
            return std::nullopt;
        hour %= 12;
        if (suffix == "PM")
            hour += 12;
    }
    // Without a suffix the hour reaches this range check as written.
    if (!IsValidTime(hour, *m, s, 0))
        return std::nullopt;
    t.Hour = hour;
    t.Minute = *m;
    t.Second = s;
    return t;
}

} // namespace

[[noreturn]] void ThrowListIndex(long long index) {
    throw TindrelError("List index out of bounds (" + IntToStr(index) + ")");
}

std::string FormatLaunchDate(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    return IntToStr(p.Month) + "/" + IntToStr(p.Day) + "/" + IntToStr(p.Year);
}

std::string FormatLaunchTime(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    // Hour 0 prints as 12 AM and hour 12 as 12 PM; 15:05:07 gives "3:05:07 PM". Minutes and
    // seconds are padded, but the hour and the date parts are not.
    const int hour12 = p.Hour % 12 == 0 ? 12 : p.Hour % 12;
    return IntToStr(hour12) + ":" + Pad2(p.Minute) + ":" + Pad2(p.Second) + (p.Hour < 12 ? " AM" : " PM");
}

std::optional<TDateTime> ParseLaunchDate(std::string_view text) {
    text = TrimControl(text);
    size_t pos = 0;
    auto m = ReadNumber(text, pos);
    if (!m || pos >= text.size() || text[pos] != '/')
        return std::nullopt;
    ++pos;
    auto d = ReadNumber(text, pos);
    if (!d || pos >= text.size() || text[pos] != '/')
        return std::nullopt;
    ++pos;
    const size_t yearStart = pos;
    auto y = ReadNumber(text, pos);
    // The year must end the text; anything after it fails the parse.
    if (!y || pos != text.size())
        return std::nullopt;
    int year = *y;
    // A one- or two-digit year maps 0-49 to 2000-2049 and 50-99 to 1900-1999, so "6/9/99" is 1999.
    // Three or more digits are kept as they are, even "0099".
    if (pos - yearStart <= 2)
        year += year < 50 ? 2000 : 1900;
    return TryEncodeDate(year, *m, *d);
}

std::optional<TDateTime> ParseLaunchTime(std::string_view text) {
    auto t = ParseTimeParts(text);
    if (!t)
        return std::nullopt;
    return TryEncodeTime(t->Hour, t->Minute, t->Second, 0);
}

TStrings SplitTextLines(std::string_view text) {
    // Text after a NUL is dropped before the split.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    return SplitLines(text);
}

std::string FrequencyText(int32_t frequency, int32_t interval, int32_t intervalType) {
    // Frequency 0 gives "Once" whatever the interval is.
    if (frequency == 0)
        return "Once";
    static const char* const units[] = {"minute", "hour",    "day",     "week", "weekday", "weekend",
                                        "bi-week", "month", "quarter", "year", "second"};
    if (intervalType < 0 || intervalType > 10)
        return "Unknown Interval Type";
    const std::string unit = units[intervalType];
    // Only intervals above 1 are written and pluralised, so 0 and 1 both give "Every day".
    if (interval > 1)
        return "Every " + IntToStr(interval) + " " + unit + "s";
    return "Every " + unit;
}

// The launch fields start at the given moment, but lines_ stays empty until the first Rebuild.
TaskObject::TaskObject(TDateTime now) : now_(now) {
    LaunchDate = FormatLaunchDate(now);
    LaunchTime = FormatLaunchTime(now);
}

std::string TaskObject::GetDetails() const { return JoinLines(details_); }

void TaskObject::PutDetails(std::string_view text) {
    details_ = SplitTextLines(text);
    Rebuild();
}

std::string TaskObject::GetTaskData() const { return JoinLines(lines_); }

void TaskObject::PutTaskData(std::string_view text) {
    lines_ = SplitTextLines(text);
    ReadFields();
}

const TTaskStep& TaskObject::Step(int32_t n) const {
    if (n < 0 || static_cast<size_t>(n) >= steps_.size())
        ThrowListIndex(n);
    return steps_[static_cast<size_t>(n)];
}

TTaskStep& TaskObject::Step(int32_t n) {
    // Reuses the const overload's bound check and casts the checked reference back.
    return const_cast<TTaskStep&>(static_cast<const TaskObject&>(*this).Step(n));
}

std::string TaskObject::GetTaskStep(int32_t n) const { return Step(n).FormatStep(); }
std::string TaskObject::GetStepCommand(int32_t n) const { return Step(n).Command; }
int32_t TaskObject::GetStepParamCount(int32_t n) const { return static_cast<int32_t>(Step(n).Params.size()); }

std::string TaskObject::GetStepParameter(int32_t n, int32_t k) const {
    const TTaskStep& step = Step(n);
    if (k < 0 || static_cast<size_t>(k) >= step.Params.size())
        ThrowListIndex(k);
    // An unquoted parameter such as 1 comes back as an empty string.
    return UnquoteParameter(step.Params[static_cast<size_t>(k)]);
}

void TaskObject::SetTaskStep(int32_t n, std::string_view line) {
    Step(n).ParseStep(line);
    Rebuild();
}

void TaskObject::AppendTaskStep(std::string_view line) {
    steps_.emplace_back(line);
    Rebuild();
}

void TaskObject::InsertTaskStep(int32_t before, std::string_view line) {
    // before may equal the step count, which appends.
    if (before < 0 || static_cast<size_t>(before) > steps_.size())
        ThrowListIndex(before);
    steps_.insert(steps_.begin() + before, TTaskStep(line));
    Rebuild();
}

void TaskObject::DeleteTaskStep(int32_t n) {
    // Called for its bound check, so a bad index throws before the erase.
    Step(n);
    steps_.erase(steps_.begin() + n);
    Rebuild();
}

int32_t TaskObject::GetStepStatus(int32_t n) const { return Step(n).Enabled ? 1 : 0; }

void TaskObject::SetStepStatus(int32_t n, int32_t status) {
    Step(n).Enabled = status != 0;
    Rebuild();
}

void TaskObject::ClearSteps() {
    steps_.clear();
    Rebuild();
}

void TaskObject::Rebuild() {
    // Now is used when either launch field fails to parse. The unreadable text stays in the field
    // while the written launch moves to the current time.
    TDateTime launch = Now();
    auto date = ParseLaunchDate(LaunchDate);
    auto time = ParseLaunchTime(LaunchTime);
    if (date && time)
        launch = *date + *time;

    // RunLate 0, 1 and 2 become 1, 2 and 4, and ScheduleLate 4, 8 and 16 add 8, 16 and 32; other
    // values add nothing. For example, RunLate 1 with ScheduleLate 8 gives 2 | 16 = 18.
    int32_t late = 0;
    switch (RunLate) {
    case 0: late = 1; break;
    case 1: late = 2; break;
    case 2: late = 4; break;
    default: break;
    }
    switch (ScheduleLate) {
    case 4: late |= 8; break;
    case 8: late |= 16; break;
    case 16: late |= 32; break;
    default: break;
    }

    TStrings out;
    // Eleven header lines come first, then the steps, the disabled count and indices, triggers,
    // the detail count, the details, events, hotkey and window name. With no steps or details that
    // makes 17 lines.
    out.reserve(20 + steps_.size() + details_.size());
    out.push_back(TaskName);
    out.push_back(DateTimeToFileText(launch));
    out.push_back(IntToStr(Frequency));
    out.push_back(IntToStr(Interval));
    out.push_back(IntToStr(IntervalType));
    out.push_back(IntToStr(EnabledValue));
    out.push_back(Reserved);
    out.push_back(IntToStr(late));
    out.push_back(RunningValue);
    out.push_back(IntToStr(Active));
    out.push_back(IntToStr(static_cast<long long>(steps_.size())));
    // Only disabled steps get an index line, in ascending order after their count.
    std::vector<size_t> disabled;
    for (size_t i = 0; i < steps_.size(); ++i) {
        out.push_back(steps_[i].FormatStep());
        if (!steps_[i].Enabled)
            disabled.push_back(i);
    }
    out.push_back(IntToStr(static_cast<long long>(disabled.size())));
    for (size_t i : disabled)
        out.push_back(IntToStr(static_cast<long long>(i)));
    out.push_back(IntToStr(TaskTriggers));
    out.push_back(IntToStr(static_cast<long long>(details_.size())));
    out.insert(out.end(), details_.begin(), details_.end());
    out.push_back(IntToStr(Events));
    out.push_back(Hotkey);
    out.push_back(WindowName);
    lines_ = std::move(out);
}

void TaskObject::ReadFields() {
    size_t at = 0;
    // Past the end it returns an empty string and still advances, so the missing fields of a short
    // text read as empty or as their fallbacks.
    auto line = [&]() -> std::string { return at < lines_.size() ? lines_[at++] : (++at, std::string()); };
    // A line that is not an integer takes the fallback: 1 for EnabledValue, 0 for the rest.
    auto integer = [&](int32_t fallback) -> int32_t { return StrToIntOpt(line()).value_or(fallback); };
    // A zero or negative count reads as 0. A count may run past the text by up to MaxLinesPastEnd,
    // with the extra entries read as empty lines. A step count of 3 with one line left gives two
    // empty steps, while 2000000000 throws.
    auto count = [&](const char* what) -> int32_t {
        const int32_t n = integer(0);
        if (n <= 0)
            return 0;
        const long long remaining = at < lines_.size() ? static_cast<long long>(lines_.size() - at) : 0;
        if (n > remaining + MaxLinesPastEnd)
            throw TindrelError(std::string("The ") + what + " count " + IntToStr(n) + " does not match the task data");
        return n;
    };

    TaskName = line();
    const std::string when = line();
    // The second line holds the date and the time, split at the first blank, as in "6/9/1999 3:5:7
    // PM". Both are stored again in the padded fixed forms.
    const size_t blank = when.find(' ');
    const std::string datePart = when.substr(0, blank);
    const std::string timePart = blank == std::string::npos ? std::string() : when.substr(blank + 1);
    auto date = ParseLaunchDate(datePart);
    // On a throw here or below, the fields already read keep their new values and lines_ holds the
    // new text, while the later fields and the steps keep their old values.
    if (!date)
        throw TindrelError("'" + datePart + "' is not a valid date");
    LaunchDate = FormatLaunchDate(*date);
    auto time = ParseLaunchTime(timePart);
    if (!time)
        throw TindrelError("'" + timePart + "' is not a valid time");
    LaunchTime = FormatLaunchTime(*time);

    Frequency = integer(0);
    Interval = integer(0);
    IntervalType = integer(0);
    EnabledValue = integer(1);
    Reserved = line();
    const int32_t late = integer(0);
    // The highest bit wins. 18 has bit 2, so RunLate is 1, and bit 16, so ScheduleLate is 8.
    // Without bit 16 or 32, ScheduleLate reads as 4, even when 0 was written.
    RunLate = (late & 4) ? 2 : (late & 2) ? 1 : 0;
    ScheduleLate = (late & 32) ? 16 : (late & 16) ? 8 : 4;
    RunningValue = line();
    Active = integer(0);

    const int32_t stepCount = count("step");
    std::vector<TTaskStep> steps;
    // The count check above bounds this reserve.
    steps.reserve(static_cast<size_t>(stepCount));
    for (int32_t i = 0; i < stepCount; ++i)
        steps.emplace_back(line());
    steps_ = std::move(steps);

    const int32_t disabledCount = count("disabled step");
    for (int32_t i = 0; i < disabledCount; ++i) {
        auto index = StrToIntOpt(line());
        // A negative or non-numeric index is skipped; one at or past the step count throws.
        if (!index || *index < 0)
            continue;
        if (static_cast<size_t>(*index) >= steps_.size())
            ThrowListIndex(*index);
        steps_[static_cast<size_t>(*index)].Enabled = false;
    }
    TaskTriggers = integer(0);
    const int32_t detailCount = count("details");
    TStrings details;
    for (int32_t i = 0; i < detailCount; ++i)
        details.push_back(line());
    details_ = std::move(details);
    Events = integer(0);
    Hotkey = line();
    WindowName = line();
}

void TaskObject::LoadFromFile(const std::string& fileName) {
    auto bytes = ReadFileBytes(fileName);
    // A failed read throws before PutTaskData, leaving the object unchanged.
    if (!bytes)
        throw TindrelError("Cannot open file " + fileName);
    PutTaskData(*bytes);
}

void TaskObject::SaveToFile(const std::string& fileName) const {
    if (!WriteFileReplacing(fileName, GetTaskData()))
        throw TindrelError("Cannot create file " + fileName);
}

} // namespace zv::tindrel

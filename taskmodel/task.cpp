#include "taskmodel/task.h"

#include <algorithm>

#include "taskmodel/password.h"

namespace zv {

ZVTask::ZVTask() : StartTime(Now()) {}
ZVTask::~ZVTask() = default;

void ZVTask::DropEmptyDeployables() {
    Deployables.erase(std::remove(Deployables.begin(), Deployables.end(), nullptr), Deployables.end());
}

ZVDeployable* ZVTask::AddDeployable() {
    DropEmptyDeployables();
    Deployables.push_back(std::make_unique<ZVDeployable>());
    return Deployables.back().get();
}

ZVDeployable* ZVTask::FindDeployable(const std::string& name) {
    DropEmptyDeployables();
    for (auto& d : Deployables)
        if (d->Name == name)
            return d.get();
    return nullptr;
}

void ZVTask::GetDeployableNames(TStrings& out) {
    DropEmptyDeployables();
    out.clear();
    for (auto& d : Deployables)
        out.push_back(d->Name);
}

void ZVTask::GetDeployables(TStrings& out) {
    DropEmptyDeployables();
    out.clear();
    for (auto& d : Deployables) {
        out.push_back(d->Name);
        out.push_back(d->LocalPath);
        out.push_back(d->RemotePath);
    }
}

std::string ZVTask::GetDeployablesText() {
    DropEmptyDeployables();
    TStrings lines{IntToStr(static_cast<long long>(Deployables.size()))};
    for (auto& d : Deployables) {
        lines.push_back(OneLine(d->Name));
        lines.push_back(OneLine(d->LocalPath));
        lines.push_back(OneLine(d->RemotePath));
    }
    return JoinLines(lines);
}

int ZVTask::SetDeployables(const TStrings& lines) {
    Deployables.clear();
    if (lines.empty())
        return -1;
    // Records are whole groups of three lines; an incomplete last group is left out.
    for (size_t i = 0; i + 2 < lines.size(); i += 3) {
        auto d = std::make_unique<ZVDeployable>();
        d->Name = lines[i];
        d->LocalPath = lines[i + 1];
        d->RemotePath = lines[i + 2];
        Deployables.push_back(std::move(d));
    }
    return static_cast<int>(Deployables.size());
}

void ZVTask::FreeDeployables() { Deployables.clear(); }
void ZVTask::ResetDeployables() { Deployables.clear(); }

std::string ZVTask::GetScheduleText() const {
    struct Words {
        const char* Phrase;
        const char* Plural;
    };
    static const Words words[] = {
        {"Every minute", "minutes"},   {"Every hour", "hours"},     {"Every day", "days"},
        {"Every week", "weeks"},       {"Every weekday", "weekdays"}, {"Every weekend", "weekend"},
        {"Every bi-week", "bi-weeks"}, {"Every month", "months"},   {"Every quarter", "quarters"},
        {"Every year", "years"},       {"Every second", "seconds"},
    };
    if (Repeating == 0)
        return "Once";
    const bool known = IntervalUnit >= 0 && IntervalUnit <= 10;
    if (Interval < 2 && known)
        return words[IntervalUnit].Phrase;
    return "Every " + IntToStr(Interval) + " " + (known ? words[IntervalUnit].Plural : "");
}

std::string ZVTask::DateTimeToText(TDateTime value) { return DateTimeToFileText(value); }

std::optional<TDateTime> ZVTask::TextToDateTime(const std::string& text, TDateTime* place) {
    auto value = FileTextToDateTime(text);
    if (value && place)
        *place = *value;
    return value;
}

void ZVTask::AppendTextLines(TStrings& out, bool fileRecord) const {
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    out.push_back(OneLine(Name));
    out.push_back(DateTimeToText(StartTime));
    out.push_back(IntToStr(Repeating));
    out.push_back(IntToStr(Interval));
    out.push_back(IntToStr(IntervalUnit));
    out.push_back(flag(Enabled));
    out.push_back(IntToStr(Reserved28));
    out.push_back(IntToStr(LateFlags));
    out.push_back(flag(Running));
    out.push_back(flag(Holding));
    out.push_back(IntToStr(static_cast<long long>(Steps.size())));
    for (const auto& s : Steps)
        out.push_back(OneLine(s));
    out.push_back(IntToStr(static_cast<long long>(DisabledSteps.size())));
    for (const auto& s : DisabledSteps)
        out.push_back(OneLine(s));
    out.push_back(IntToStr(TriggerFlags));
    // A detail entry holding line breaks is written as the lines it shows.
    TStrings details;
    for (const auto& d : Details) {
        TStrings parts = SplitLines(d);
        if (parts.empty())
            parts.emplace_back();
        details.insert(details.end(), parts.begin(), parts.end());
    }
    out.push_back(IntToStr(static_cast<long long>(details.size())));
    out.insert(out.end(), details.begin(), details.end());
    out.push_back(IntToStr(EventFlags));
    out.push_back(OneLine(HotKey));
    out.push_back(OneLine(WindowTitle));
    out.push_back(flag(PasswordEnabled));
    out.push_back(fileRecord ? EncodePassword(Password) : OneLine(Password));
    out.push_back(flag(AllowReadAccess));
    out.push_back(flag(ManualPassword));
    out.push_back(flag(Reserved110));
    out.push_back(IntToStr(IdleMinutes));
    out.push_back(OneLine(LogonUserName));
    out.push_back(OneLine(AutoKeys));
    out.push_back(IntToStr(Options));
    out.push_back(DateTimeToText(EndTime));
    out.push_back(flag(EraseAutoKeys));
    size_t deployables = 0;
    for (const auto& d : Deployables)
        deployables += d != nullptr;
    out.push_back(IntToStr(static_cast<long long>(deployables)));
    for (const auto& d : Deployables) {
        if (!d)
            continue;
        out.push_back(OneLine(d->Name));
        out.push_back(OneLine(d->LocalPath));
        out.push_back(OneLine(d->RemotePath));
    }
}

std::string ZVTask::ToText() const {
    TStrings lines;
    AppendTextLines(lines, false);
    return JoinLines(lines);
}

// --- reading ---------------------------------------------------------------------------

const std::string& TaskTextReader::Peek() const {
    if (AtEnd())
        Fail("the text ends too early");
    return lines_[pos_];
}

const std::string& TaskTextReader::Line() {
    const std::string& line = Peek();
    ++pos_;
    return line;
}

void TaskTextReader::Fail(const std::string& what) const {
    throw TaskTextError{"line " + IntToStr(static_cast<long long>(pos_ + 1)) + ": " + what};
}

int TaskTextReader::Integer() {
    const std::string& line = Peek();
    auto value = StrToIntOpt(line);
    if (!value)
        Fail("'" + line + "' is not a valid integer value");
    ++pos_;
    return *value;
}

TDateTime TaskTextReader::DateTime(bool allowLocaleFallback) {
    const std::string& line = Peek();
    auto value = FileTextToDateTime(line);
    if (!value && allowLocaleFallback)
        value = LocaleTextToDateTime(line);
    if (!value)
        Fail("'" + line + "' is not a valid date and time");
    ++pos_;
    return *value;
}

int TaskTextReader::Count() {
    const int count = Integer();
    if (count < 0 || static_cast<size_t>(count) > Remaining()) {
        --pos_;
        Fail("the count " + IntToStr(count) + " does not match the lines that follow");
    }
    return count;
}

TStrings TaskTextReader::Lines(int count) {
    TStrings out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back(Line());
    return out;
}

void ReadTaskFields(TaskTextReader& r, ZVTask& t, const TaskTextForm& form) {
    t.Name = r.Line();
    t.StartTime = r.DateTime(true);
    t.Repeating = r.Integer();
    t.Interval = r.Integer();
    t.IntervalUnit = r.Integer();
    t.Enabled = r.Boolean();
    t.Reserved28 = r.Integer();
    t.LateFlags = r.Integer();
    if (form.FileRecord) {
        t.Running = r.Boolean();
    } else {
        r.Skip();
        t.Running = true;
    }
    t.Holding = r.Boolean();
    t.StepCount = r.Count();
    t.Steps = r.Lines(t.StepCount);
    t.DisabledStepCount = r.Count();
    t.DisabledSteps = r.Lines(t.DisabledStepCount);
    t.TriggerFlags = r.Integer();
    t.DetailsLineCount = r.Count();
    t.Details = r.Lines(t.DetailsLineCount);
    t.EventFlags = r.Integer();
    t.HotKey = r.Line();
    t.WindowTitle = r.Line();
    // A plain task text always holds the password and version 2 groups.
    const bool readAll = !form.FileRecord;
    if (readAll || form.Version >= 1) {
        t.PasswordEnabled = r.Boolean();
        t.Password = form.FileRecord ? DecodePassword(r.Line()) : r.Line();
        t.AllowReadAccess = r.Boolean();
        t.ManualPassword = r.Boolean();
        t.Reserved110 = r.Boolean();
    }
    if (readAll || form.Version >= 2) {
        t.IdleMinutes = r.Integer();
        t.LogonUserName = r.Line();
        t.AutoKeys = r.Line();
        t.Options = r.Integer();
        t.EndTime = r.DateTime(false);
        t.EraseAutoKeys = r.Boolean();
    }
    if (form.Version >= 3) {
        auto count = StrToIntOpt(r.Line()).value_or(0);
        if (count < 0 || static_cast<size_t>(count) * 3 > r.Remaining()) {
            r.Fail("the deployable count " + IntToStr(count) + " does not match the lines that follow");
        }
        TStrings lines;
        lines.reserve(static_cast<size_t>(count) * 3);
        for (int i = 0; i < count; ++i) {
            std::string name = r.Line();
            std::string local = r.Line();
            std::string remote = r.Line();
            lines.push_back(std::move(name));
            lines.push_back(form.Extracted ? remote : std::move(local));
            lines.push_back(std::move(remote));
        }
        t.SetDeployables(lines);
    }
}

void CopyTaskFields(const ZVTask& s, ZVTask& t) {
    t.Name = s.Name;
    t.StartTime = s.StartTime;
    t.Repeating = s.Repeating;
    t.Interval = s.Interval;
    t.IntervalUnit = s.IntervalUnit;
    t.Enabled = s.Enabled;
    t.Reserved28 = s.Reserved28;
    t.LateFlags = s.LateFlags;
    t.EndTime = s.EndTime;
    t.Running = s.Running;
    t.Holding = s.Holding;
    t.TriggerFlags = s.TriggerFlags;
    t.Steps = s.Steps;
    t.StepCount = s.StepCount;
    t.DisabledSteps = s.DisabledSteps;
    t.DisabledStepCount = s.DisabledStepCount;
    t.DetailsLineCount = s.DetailsLineCount;
    t.Details = s.Details;
    t.EventFlags = s.EventFlags;
    t.HotKey = s.HotKey;
    t.WindowTitle = s.WindowTitle;
    t.IdleMinutes = s.IdleMinutes;
    t.LogonUserName = s.LogonUserName;
    t.AutoKeys = s.AutoKeys;
    t.EraseAutoKeys = s.EraseAutoKeys;
    t.PasswordEnabled = s.PasswordEnabled;
    t.Password = s.Password;
    t.AllowReadAccess = s.AllowReadAccess;
    t.ManualPassword = s.ManualPassword;
    t.Reserved110 = s.Reserved110;
    t.Options = s.Options;
    t.Deployables.clear();
    for (const auto& d : s.Deployables)
        if (d)
            t.Deployables.push_back(std::make_unique<ZVDeployable>(*d));
}

Status ZVTask::FromText(const std::string& text, int version, bool extracted) {
    const TStrings lines = SplitLines(text);
    ZVTask scratch;
    CopyTaskFields(*this, scratch);
    try {
        TaskTextReader reader(lines);
        ReadTaskFields(reader, scratch, TaskTextForm{version, extracted, false});
    } catch (const TaskTextError& e) {
        return Status::Error(1, e.Message);
    }
    CopyTaskFields(scratch, *this);
    return Status::Ok();
}

} // namespace zv

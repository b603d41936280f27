/*
 * Holds a task's fields, deployables and schedule wording, and converts a task to and from its
 * line text. AppendText writes the fields one per CR LF line, in a fixed order that ReadTaskFields
 * reads back. TaskTextReader throws TaskTextError on a short or malformed text. TextFingerprint
 * hashes the same fields, so callers can tell whether the text would change. FromText reads into a
 * scratch copy and moves it in only on success, and the Copy, Move and Swap helpers carry the
 * stored fields between tasks.
 */
#include "taskmodel/task.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <ostream>
#include <type_traits>

#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"

namespace zv {

ZVTaskName& ZVTaskName::Set(std::string text) {
    // Setting the same text does nothing, so the owner hears only of real changes, and only when
    // the name belongs to a task with an Owner.
    if (text == text_)
        return *this;
    text_ = std::move(text);
    if (task_ && task_->Owner)
        task_->Owner->NameChanged(*this);
    return *this;
}

std::ostream& operator<<(std::ostream& out, const ZVTaskName& name) { return out << name.text_; }

ZVTask::ZVTask() : StartTime(Now()) {}
ZVTask::ZVTask(TDateTime startTime) : StartTime(startTime) {}
ZVTask::~ZVTask() = default;

// Deployables may hold null entries. The accessors below drop them first, so they can dereference
// each entry.
void ZVTask::DropEmptyDeployables() {
    Deployables.erase(std::remove(Deployables.begin(), Deployables.end(), nullptr), Deployables.end());
}

// The returned pointer stays owned by Deployables.
ZVDeployable* ZVTask::AddDeployable() {
    DropEmptyDeployables();
    Deployables.push_back(std::make_unique<ZVDeployable>());
    return Deployables.back().get();
}

// Returns the first deployable with that name, or nullptr.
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
    // Three entries per deployable, name, local path and remote path, in one flat list.
    for (auto& d : Deployables) {
        out.push_back(d->Name);
        out.push_back(d->LocalPath);
        out.push_back(d->RemotePath);
    }
}

std::string ZVTask::GetDeployablesText() {
    DropEmptyDeployables();
    // The first line is the record count, then three lines per deployable: name, local path,
    // remote path.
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
    // No lines at all gives -1, while one or two lines give 0; either way the list is left empty.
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
    // Example: seven lines make two records and return 2.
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
    // Repeating 0 means a single run, whatever the interval.
    if (Repeating == 0)
        return "Once";
    const bool known = IntervalUnit >= 0 && IntervalUnit <= 10;
    // Example: Interval 1 with IntervalUnit 2 gives "Every day"; Interval 3 with unit 1 gives
    // "Every 3 hours".
    if (Interval < 2 && known)
        return words[IntervalUnit].Phrase;
    // A unit outside 0 to 10 gets no word: Interval 3 then gives "Every 3 " with its trailing
    // space.
    return "Every " + IntToStr(Interval) + " " + (known ? words[IntervalUnit].Plural : "");
}

std::string ZVTask::DateTimeToText(TDateTime value) { return DateTimeToFileText(value); }

// The result is written to place only when the text parsed and place is given; on failure place
// keeps its value.
std::optional<TDateTime> ZVTask::TextToDateTime(const std::string& text, TDateTime* place) {
    auto value = FileTextToDateTime(text);
    if (value && place)
        *place = *value;
    return value;
}

namespace {

// Appends one line and its CR LF.
class LineWriter {
public:
    explicit LineWriter(std::string& out) : out_(out) {}
    // Line breaks inside the text become spaces, so each field takes exactly one line and the
    // counts the reader relies on stay right.
    void Text(std::string_view text) {
        const size_t at = out_.size();
        out_ += text;
        for (size_t i = at; i < out_.size(); ++i)
            if (out_[i] == '\r' || out_[i] == '\n')
                out_[i] = ' ';
        out_ += "\r\n";
    }
    void Number(long long value) {
        // 24 chars hold any long long in decimal, sign included, so to_chars cannot run out of
        // room.
        char buf[24];
        auto result = std::to_chars(buf, buf + sizeof buf, value);
        out_.append(buf, result.ptr);
        out_ += "\r\n";
    }
    void Flag(bool value) { out_ += value ? "1\r\n" : "0\r\n"; }

private:
    std::string& out_;
};

} // namespace

// The order here is the order ReadTaskFields reads. A field moved or added must change both, and
// TextFingerprint too. With fileRecord the password is encoded for a file; otherwise it is written
// as held.
void ZVTask::AppendText(std::string& out, bool fileRecord) const {
    LineWriter w(out);
    w.Text(Name);
    w.Text(DateTimeToText(StartTime));
    w.Number(Repeating);
    w.Number(Interval);
    w.Number(IntervalUnit);
    w.Flag(Enabled);
    w.Number(Reserved28);
    w.Number(LateFlags);
    w.Flag(Running);
    w.Flag(Holding);
    w.Number(static_cast<long long>(Steps.size()));
    for (const auto& s : Steps)
        w.Text(s);
    w.Number(static_cast<long long>(DisabledSteps.size()));
    for (const auto& s : DisabledSteps)
        w.Text(s);
    w.Number(TriggerFlags);
    // A detail entry holding line breaks is written as the lines it shows.
    size_t detailLines = 0;
    // The count is of lines written, not of entries, so a reader gets a plain list of that length.
    // An entry that splits into no lines still takes one empty line.
    for (const auto& d : Details)
        detailLines += std::max<size_t>(1, SplitLines(d).size());
    w.Number(static_cast<long long>(detailLines));
    for (const auto& d : Details) {
        if (d.find_first_of("\r\n") == std::string::npos) {
            w.Text(d);
            continue;
        }
        TStrings parts = SplitLines(d);
        if (parts.empty())
            parts.emplace_back();
        for (const auto& p : parts)
            w.Text(p);
    }
    w.Number(EventFlags);
    w.Text(HotKey);
    w.Text(WindowTitle);
    w.Flag(PasswordEnabled);
    w.Text(fileRecord ? EncodePassword(Password) : Password);
    w.Flag(AllowReadAccess);
    w.Flag(ManualPassword);
    w.Flag(Reserved110);
    w.Number(IdleMinutes);
    w.Text(LogonUserName);
    w.Text(AutoKeys);
    w.Number(Options);
    w.Text(DateTimeToText(EndTime));
    w.Flag(EraseAutoKeys);
    // Null deployables are skipped both in the count and in the records, so the two agree.
    size_t deployables = 0;
    for (const auto& d : Deployables)
        deployables += d != nullptr;
    w.Number(static_cast<long long>(deployables));
    for (const auto& d : Deployables) {
        if (!d)
            continue;
        w.Text(d->Name);
        w.Text(d->LocalPath);
        w.Text(d->RemotePath);
    }
}

namespace {

// A hash over the fields' bytes, eight at a time, in two lanes that do not wait for each other;
// the lengths of the texts go into a lane of their own, so that neighbouring texts cannot run
// into each other. Words are mixed by a multiply and a rotation: a change of any one word
// always changes the lane it went into.
class Fingerprint {
public:
    // Feeds 16-byte blocks into both lanes, a leftover 8 bytes into a_, and the last 0 to 7 bytes
    // into b_. Every text, even an empty one, mixes one tail word into b_.
    void Text(const std::string& text) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        size_t size = text.size();
        lengths_ = Rotl(lengths_, 11) ^ size;
        while (size >= 16) {
            uint64_t w0, w1;
            std::memcpy(&w0, p, 8);
            std::memcpy(&w1, p + 8, 8);
            a_ = Mix(a_, w0);
            b_ = Mix(b_, w1);
            p += 16;
            size -= 16;
        }
        if (size >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            a_ = Mix(a_, w);
            p += 8;
            size -= 8;
        }
        // The last bytes in at most two loads that may overlap: the length lane tells them apart.
        uint64_t tail = 0;
        if (size >= 4) {
            uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            // Example: 5 bytes load bytes 0 to 3 and 1 to 4.
            std::memcpy(&hi, p + size - 4, 4);
            tail = (static_cast<uint64_t>(hi) << 32) | lo;
        } else if (size > 0) {
            // One to three bytes take the first, middle and last byte; for two bytes that is bytes
            // 0, 1 and 1.
            tail = (static_cast<uint64_t>(p[0]) << 16) | (static_cast<uint64_t>(p[size / 2]) << 8) | p[size - 1];
        }
        b_ = Mix(b_, tail);
    }
    void Texts(const TStrings& texts) {
        // The list's size goes into the length lane first, so where a list ends and the next
        // begins is part of the hash.
        lengths_ = Rotl(lengths_, 11) ^ (texts.size() + 0x5A5A5A5AULL);
        for (const auto& t : texts)
            Text(t);
    }
    void Word(uint64_t w) { a_ = Mix(a_, w); }
    static uint64_t Pair(int32_t hi, int32_t lo) {
        // The casts to uint32_t keep a negative lo from sign-extending over hi.
        return (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo);
    }
    static uint64_t Bits(double value) {
        // memcpy takes the double's bits without breaking aliasing rules, so values equal as
        // numbers but with different bits, such as 0.0 and -0.0, hash differently.
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return bits;
    }
    uint64_t Result() const {
        // Folds both lanes and the lengths together; the rotation keeps a_ and b_ from cancelling
        // out when they hold the same value.
        uint64_t h = a_ ^ Rotl(b_, 21) ^ (lengths_ * 0x9E3779B97F4A7C15ULL);
        // The final mix of MurmurHash3.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        return h ^ (h >> 33);
    }

private:
    static uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    static uint64_t Mix(uint64_t h, uint64_t w) { return Rotl((h ^ w) * 0xC2B2AE3D27D4EB4FULL, 31); }
    uint64_t a_ = 0xCBF29CE484222325ULL;
    uint64_t b_ = 0x84222325CBF29CE4ULL;
    uint64_t lengths_ = 0;
};

} // namespace

namespace {
// Counts every TextFingerprint call across threads; relaxed order is enough, since the value is
// only a count read by FingerprintsTaken.
std::atomic<uint64_t> fingerprintsTaken{0};
} // namespace

uint64_t ZVTask::FingerprintsTaken() {
    return fingerprintsTaken.load(std::memory_order_relaxed);
}

// Every field that AppendText writes (keep the two in step).
uint64_t ZVTask::TextFingerprint() const {
    fingerprintsTaken.fetch_add(1, std::memory_order_relaxed);
    Fingerprint f;
    // Scalars are packed two to a 64-bit word, and the booleans into one bit mask beside Options.
    // The password is hashed as held, not encoded.
    f.Word(Fingerprint::Bits(StartTime));
    f.Word(Fingerprint::Bits(EndTime));
    f.Word(Fingerprint::Pair(Repeating, Interval));
    f.Word(Fingerprint::Pair(IntervalUnit, Reserved28));
    f.Word(Fingerprint::Pair(LateFlags, TriggerFlags));
    f.Word(Fingerprint::Pair(EventFlags, IdleMinutes));
    const uint32_t flags = (Enabled ? 1u : 0u) | (Running ? 2u : 0u) | (Holding ? 4u : 0u) |
                           (PasswordEnabled ? 8u : 0u) | (AllowReadAccess ? 16u : 0u) | (ManualPassword ? 32u : 0u) |
                           (Reserved110 ? 64u : 0u) | (EraseAutoKeys ? 128u : 0u);
    f.Word(Fingerprint::Pair(Options, static_cast<int32_t>(flags)));
    f.Text(Name);
    f.Texts(Steps);
    f.Texts(DisabledSteps);
    f.Texts(Details);
    f.Text(HotKey);
    f.Text(WindowTitle);
    f.Text(Password);
    f.Text(LogonUserName);
    f.Text(AutoKeys);
    size_t deployables = 0;
    for (const auto& d : Deployables) {
        if (!d)
            continue;
        ++deployables;
        f.Text(d->Name);
        f.Text(d->LocalPath);
        f.Text(d->RemotePath);
    }
    // The count of non-null deployables goes in last, tagged with a fixed high pattern.
    f.Word(0xD0D0D0D000000000ULL ^ deployables);
    return f.Result();
}

std::string ZVTask::ToText() const {
    std::string text;
    AppendText(text, false);
    return text;
}

// --- reading ---------------------------------------------------------------------------

std::string_view TaskTextReader::View() {
    // Running past the last line throws instead of returning an empty view.
    if (AtEnd())
        Fail("the text ends too early");
    // pos_ is counted before reading, so a failure names the 1-based position of the line just
    // taken.
    ++pos_;
    return cursor_.Next();
}

void TaskTextReader::Fail(const std::string& what) const {
    // Every read failure leaves by this throw, and FromText catches it.
    throw TaskTextError{"line " + IntToStr(static_cast<long long>(pos_)) + ": " + what};
}

int TaskTextReader::Integer() {
    const std::string_view line = View();
    auto value = StrToIntOpt(line);
    if (!value)
        Fail("'" + std::string(line) + "' is not a valid integer value");
    return *value;
}

TDateTime TaskTextReader::DateTime(bool allowLocaleFallback) {
    const std::string line(View());
    auto value = FileTextToDateTime(line);
    if (!value && allowLocaleFallback)
        value = LocaleTextToDateTime(line);
    if (!value)
        Fail("'" + line + "' is not a valid date and time");
    return *value;
}

int TaskTextReader::Count() {
    const int count = Integer();
    // A count larger than the lines that could still follow fails at once, which also bounds the
    // reserve in Lines.
    if (count < 0 || static_cast<size_t>(count) > RemainingAtMost()) {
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
    // Only the start time may fall back to the locale's date format; EndTime below must be in file
    // form.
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
        // A plain task text carries a running line, but it is skipped and the task reads as
        // running.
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
    // For a file record, version 0 reads neither group, version 1 the password group, and version
    // 2 and above both groups.
    if (readAll || form.Version >= 1) {
        t.PasswordEnabled = r.Boolean();
        // Only file records hold an encoded password, matching AppendText with fileRecord.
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
        // A deployable count that is not a number reads as 0 rather than failing; a negative
        // count, or one needing more than the remaining lines, fails.
        auto count = StrToIntOpt(r.View()).value_or(0);
        if (count < 0 || static_cast<size_t>(count) * 3 > r.RemainingAtMost()) {
            r.Fail("the deployable count " + IntToStr(count) + " does not match the lines that follow");
        }
        TStrings lines;
        lines.reserve(static_cast<size_t>(count) * 3);
        for (int i = 0; i < count; ++i) {
            std::string name = r.Line();
            std::string local = r.Line();
            std::string remote = r.Line();
            lines.push_back(std::move(name));
            // For an extracted task the remote path stands in for the local one, so both lines
            // hold the remote path.
            lines.push_back(form.Extracted ? remote : std::move(local));
            lines.push_back(std::move(remote));
        }
        t.SetDeployables(lines);
    }
}

namespace {

// Every stored field (not links, events, callbacks or marks); moved from an rvalue.
template <typename Source> void AssignTaskFields(Source&& s, ZVTask& t) {
    // Each std::forward picks out a different member, so no member is moved from twice; scalars
    // are copied either way.
    t.Name = std::forward<Source>(s).Name;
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
    t.Steps = std::forward<Source>(s).Steps;
    t.StepCount = s.StepCount;
    t.DisabledSteps = std::forward<Source>(s).DisabledSteps;
    t.DisabledStepCount = s.DisabledStepCount;
    t.DetailsLineCount = s.DetailsLineCount;
    t.Details = std::forward<Source>(s).Details;
    t.EventFlags = s.EventFlags;
    t.HotKey = std::forward<Source>(s).HotKey;
    t.WindowTitle = std::forward<Source>(s).WindowTitle;
    t.IdleMinutes = s.IdleMinutes;
    t.LogonUserName = std::forward<Source>(s).LogonUserName;
    t.AutoKeys = std::forward<Source>(s).AutoKeys;
    t.EraseAutoKeys = s.EraseAutoKeys;
    t.PasswordEnabled = s.PasswordEnabled;
    t.Password = std::forward<Source>(s).Password;
    t.AllowReadAccess = s.AllowReadAccess;
    t.ManualPassword = s.ManualPassword;
    t.Reserved110 = s.Reserved110;
    t.Options = s.Options;
    // A move takes the vector whole, null entries included. A copy clones only the non-null
    // deployables, so the two tasks never share one.
    if constexpr (std::is_rvalue_reference_v<Source&&>) {
        t.Deployables = std::move(s.Deployables);
    } else {
        t.Deployables.clear();
        for (const auto& d : s.Deployables)
            if (d)
                t.Deployables.push_back(std::make_unique<ZVDeployable>(*d));
    }
}
} // namespace

void CopyTaskFields(const ZVTask& source, ZVTask& target) { AssignTaskFields(source, target); }
void MoveTaskFields(ZVTask&& source, ZVTask& target) { AssignTaskFields(std::move(source), target); }

void SwapTaskFields(ZVTask& a, ZVTask& b) {
    using std::swap;
    // Name is not swapped, unlike the other fields CopyTaskFields carries.
    swap(a.StartTime, b.StartTime);
    swap(a.Repeating, b.Repeating);
    swap(a.Interval, b.Interval);
    swap(a.IntervalUnit, b.IntervalUnit);
    swap(a.Enabled, b.Enabled);
    swap(a.Reserved28, b.Reserved28);
    swap(a.LateFlags, b.LateFlags);
    swap(a.EndTime, b.EndTime);
    swap(a.Running, b.Running);
    swap(a.Holding, b.Holding);
    swap(a.TriggerFlags, b.TriggerFlags);
    swap(a.Steps, b.Steps);
    swap(a.StepCount, b.StepCount);
    swap(a.DisabledSteps, b.DisabledSteps);
    swap(a.DisabledStepCount, b.DisabledStepCount);
    swap(a.DetailsLineCount, b.DetailsLineCount);
    swap(a.Details, b.Details);
    swap(a.EventFlags, b.EventFlags);
    swap(a.HotKey, b.HotKey);
    swap(a.WindowTitle, b.WindowTitle);
    swap(a.IdleMinutes, b.IdleMinutes);
    swap(a.LogonUserName, b.LogonUserName);
    swap(a.AutoKeys, b.AutoKeys);
    swap(a.EraseAutoKeys, b.EraseAutoKeys);
    swap(a.PasswordEnabled, b.PasswordEnabled);
    swap(a.Password, b.Password);
    swap(a.AllowReadAccess, b.AllowReadAccess);
    swap(a.ManualPassword, b.ManualPassword);
    swap(a.Reserved110, b.Reserved110);
    swap(a.Options, b.Options);
    swap(a.Deployables, b.Deployables);
}



Status ZVTask::FromText(const std::string& text, int version, bool extracted) {
    // scratch starts as a copy of this task, so the fields the form does not read keep their
    // current values.
    ZVTask scratch;
    CopyTaskFields(*this, scratch);
    try {
        TaskTextReader reader(text);
        ReadTaskFields(reader, scratch, TaskTextForm{version, extracted, false});
    } catch (const TaskTextError& e) {
        // The error's message, with its line position, is returned as status 1, and this task is
        // left untouched.
        return Status::Error(1, e.Message);
    }
    // Moved in only after a full read, so a task never holds half of a text.
    MoveTaskFields(std::move(scratch), *this);
    return Status::Ok();
}

} // namespace zv

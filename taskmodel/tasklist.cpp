#include "taskmodel/tasklist.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "base/fileio.h"
#include "taskmodel/crc16.h"
#include "taskmodel/messages.h"
#include "taskmodel/password.h"
#include "taskmodel/stepparams.h"

namespace zv {
namespace {

constexpr size_t MarkerLength = HeaderMarkerLength;
const char* const CommentLines[] = {"******", "*", "*  THIS IS A MACHINE GENERATED FILE - DO NOT MODIFY!!", "*",
                                    "******"};
const std::string RecordSeparator = "\x0B";

std::string FirstLineOf(const std::string& bytes) {
    size_t end = bytes.find_first_of("\r\n");
    return end == std::string::npos ? bytes : bytes.substr(0, end);
}

// No byte but blanks, line ends and zeros: a file made empty, or cut to nothing.
bool HoldsNothing(std::string_view bytes) {
    return bytes.find_first_not_of(std::string_view("\0 \t\r\n", 5)) == std::string_view::npos;
}

// The checksum of the lines of a text, each taken with CR LF whatever its line end was, then
// the terminating NUL: one pass over the bytes.
uint16_t CrcOfLines(std::string_view text) {
    uint16_t crc = 0;
    size_t start = 0;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        crc = Crc16Bytes(text.substr(start, i - start), crc);
        crc = Crc16Bytes("\r\n", crc);
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size) {
        crc = Crc16Bytes(text.substr(start), crc);
        crc = Crc16Bytes("\r\n", crc);
    }
    return Crc16Bytes(std::string_view("\0", 1), crc);
}

// The version of a whole file's header. A file cut to its bare marker (no line end) is as
// unreadable as a cut anywhere else: only a marker line that ends marks version 0.
int FileHeaderVersion(const std::string& bytes) {
    const std::string line = FirstLineOf(bytes);
    if (line.size() == bytes.size() && line.size() <= MarkerLength)
        return -1;
    return HeaderVersion(line);
}

// A checksum or version field as a writer puts it: decimal digits only, at most `limit`.
bool HeaderNumber(std::string_view text, unsigned limit) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    unsigned value = 0;
    for (char c : text)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value <= limit;
}

// A header line as a writer of its version puts it: the marker; for versions 1-3 the version and
// the checksum; for version 4 also the protection flag and, only when it is 1, the coded list
// password. Nothing after its fields, and no longer than the longest header this program writes.
// A line with anything more is damaged, however right the checksum of the records.
bool HeaderIsWellFormed(std::string_view line, int version) {
    constexpr size_t Longest = MarkerLength + std::string_view("4_65535_1_").size() + 5 + 2 * MaxListPasswordLength;
    if (line.size() > Longest || line.size() < MarkerLength)
        return false;
    std::string_view rest = line.substr(MarkerLength);
    if (version == 0)
        return rest.empty();
    auto field = [&rest]() -> std::optional<std::string_view> {
        const size_t bar = rest.find('_');
        if (bar == std::string_view::npos)
            return std::nullopt;
        const std::string_view text = rest.substr(0, bar);
        rest.remove_prefix(bar + 1);
        return text;
    };
    const auto versionText = field();
    if (!versionText || !HeaderNumber(*versionText, 4) || *versionText != IntToStr(version))
        return false;
    if (version < 4)
        return HeaderNumber(rest, 65535);
    const auto crc = field();
    const auto flag = field();
    if (!crc || !HeaderNumber(*crc, 65535) || !flag || (*flag != "0" && *flag != "1"))
        return false;
    // A password longer than any the list takes is damage too: a short checksum leaves room for
    // one more character within the longest header.
    return *flag == "0" ? rest.empty()
                        : IsCodedPassword(rest) && DecodePassword(rest).size() <= MaxListPasswordLength;
}

// What the backup needs to know of a file: whether it is a task list whose header reads and
// whose checksum is right, and whether it holds any record.
struct FileInspection {
    bool Sound = false;
    bool HoldsTasks = false;
};

FileInspection InspectTaskFile(const std::string& bytes) {
    FileInspection out;
    const std::string line = FirstLineOf(bytes);
    const int version = FileHeaderVersion(bytes);
    if (version < 0 || version > 4 || line.compare(0, MarkerLength, "__ZVTLST__") != 0 ||
        !HeaderIsWellFormed(line, version))
        return out;
    LineCursor cursor(bytes);
    cursor.Next();
    for (size_t i = 0; version > 3 && i < std::size(CommentLines); ++i) {
        if (cursor.AtEnd())
            return out;
        cursor.Next();
    }
    const std::string_view records = std::string_view(bytes).substr(cursor.Offset());
    out.HoldsTasks = records.find_first_not_of("\r\n") != std::string_view::npos;
    if (version >= 1) {
        const int stored = HeaderCrc(line);
        if (stored < 0 || static_cast<uint16_t>(stored) != CrcOfLines(records))
            return out;
    }
    out.Sound = true;
    return out;
}

// Values by name, the first of each name kept: an open table in one block.
template <class Value>
class BasicNameTable {
public:
    // `memory` lends the table its block (and gets it back from Release).
    BasicNameTable(size_t expected, std::vector<std::pair<std::string_view, Value>>&& memory)
        : slots_(std::move(memory)) {
        Resize(expected * 2 + 16);
    }
    std::vector<std::pair<std::string_view, Value>> Release() { return std::move(slots_); }
    Value Find(std::string_view name) const {
        for (size_t i = Hash(name) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.second)
                return {};
            if (s.first == name)
                return s.second;
        }
    }
    // The value of the name, to change in place; null when the name is not in the table.
    Value* Lookup(std::string_view name) {
        for (size_t i = Hash(name) & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.second)
                return nullptr;
            if (s.first == name)
                return &s.second;
        }
    }
    // The name must stay valid while the table is used.
    void Add(std::string_view name, Value task) {
        if ((used_ + 1) * 2 > slots_.size())
            Resize(slots_.size() * 2);
        Insert(name, task);
    }

private:
    using Slot = std::pair<std::string_view, Value>;
    static size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
    void Insert(std::string_view name, Value task) {
        for (size_t i = Hash(name) & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.second) {
                s = {name, task};
                ++used_;
                return;
            }
            if (s.first == name)
                return; // the first task of the name stays
        }
    }
    void Resize(size_t atLeast) {
        size_t size = 16;
        while (size < atLeast)
            size *= 2;
        std::vector<Slot> old;
        if (used_ > 0)
            old = std::move(slots_);
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        used_ = 0;
        for (const Slot& s : old)
            if (s.second)
                Insert(s.first, s.second);
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

using NameTable = BasicNameTable<size_t>; // values are places + 1: 0 marks an empty slot

// The name of the record at the start of text in the writer's form (the separator line, then
// the name); a null view when the text does not start so.
std::string_view RecordNameOf(std::string_view text) {
    constexpr std::string_view lead("\x0B\r\n");
    if (text.substr(0, lead.size()) != lead)
        return {};
    const size_t end = text.find('\r', lead.size());
    if (end == std::string_view::npos)
        return {};
    return text.substr(lead.size(), end - lead.size());
}

} // namespace

// --- the lock owner ---------------------------------------------------------------------

TaskFileLock::TaskFileLock(TaskFileLock&& other) noexcept
    : list_(std::exchange(other.list_, nullptr)), mutex_(std::move(other.mutex_)) {}

TaskFileLock& TaskFileLock::operator=(TaskFileLock&& other) noexcept {
    if (this != &other) {
        reset();
        list_ = std::exchange(other.list_, nullptr);
        mutex_ = std::move(other.mutex_);
    }
    return *this;
}

void TaskFileLock::reset() {
    if (list_)
        list_->UnlockTaskFile(*this);
}

// --- the list ---------------------------------------------------------------------------

ZVTaskList::ZVTaskList() = default;
ZVTaskList::ZVTaskList(std::string fileName) : FileName(std::move(fileName)) {}
ZVTaskList::~ZVTaskList() = default;

void ZVTaskList::Link() {
    ZVTask* prev = nullptr;
    for (auto& t : tasks_) {
        t->Prev = prev;
        t->Next = nullptr;
        t->Owner = this;
        if (prev)
            prev->Next = t.get();
        prev = t.get();
    }
    First = tasks_.empty() ? nullptr : tasks_.front().get();
    Last = prev;
    Count = static_cast<int>(tasks_.size());
}

ZVTask* ZVTaskList::AddTask() {
    ++changeCount_;
    tasks_.push_back(std::make_unique<ZVTask>());
    ZVTask* task = tasks_.back().get();
    task->Owner = this;
    task->Prev = Last;
    task->Next = nullptr;
    if (Last)
        Last->Next = task;
    else
        First = task;
    Last = task;
    ++Count;
    return task;
}

ZVTask* ZVTaskList::GetTask(int index) const {
    if (index < 0 || index >= static_cast<int>(tasks_.size()))
        return nullptr;
    return tasks_[static_cast<size_t>(index)].get();
}

ZVTask* ZVTaskList::FindTask(const std::string& name) const { return GetTask(IndexOfTask(name)); }

ZVTask* ZVTaskList::FindTask(const std::string& name, int nth) const { return GetTask(IndexOfTask(name, nth)); }

void ZVTaskList::RebuildNameIndex() const {
    size_t size = 16;
    while (size < tasks_.size() * 2 + 16)
        size *= 2;
    nameSlots_.assign(size, {0, 0});
    nameSlotsUsed_ = 0;
    indexed_ = 0;
    nameIndexStale_ = false;
    IndexAppendedTasks();
}

void ZVTaskList::InsertName(size_t hash, size_t place) const {
    const size_t mask = nameSlots_.size() - 1;
    tasks_[place]->Name.indexed_ = true;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        auto& slot = nameSlots_[i];
        if (slot.second == 0) {
            slot = {hash, place + 1};
            ++nameSlotsUsed_;
            return;
        }
    }
}

void ZVTaskList::IndexAppendedTasks() const {
    for (; indexed_ < tasks_.size(); ++indexed_) {
        if ((nameSlotsUsed_ + 1) * 2 > nameSlots_.size()) {
            // Grown: the entries go in again by their hashes, in the order of their places.
            std::vector<std::pair<size_t, size_t>> old = std::move(nameSlots_);
            std::sort(old.begin(), old.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
            nameSlots_.assign(std::max<size_t>(old.size() * 2, 16), {0, 0});
            nameSlotsUsed_ = 0;
            for (const auto& [hash, place] : old)
                if (place != 0)
                    InsertName(hash, place - 1);
        }
        InsertName(std::hash<std::string_view>{}(tasks_[indexed_]->Name), indexed_);
    }
}

// The tasks of one name go in by their places and are never taken out (a deletion builds the
// index anew), so along a name's probe sequence they stand in list order.
int ZVTaskList::LookUpName(const std::string& name, int nth) const {
    const size_t hash = std::hash<std::string_view>{}(name);
    const size_t mask = nameSlots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const auto& slot = nameSlots_[i];
        if (slot.second == 0)
            return -1;
        if (slot.first == hash && tasks_[slot.second - 1]->Name == name && nth-- == 0)
            return static_cast<int>(slot.second - 1);
    }
}

void ZVTaskList::RefreshNameIndex() const {
    if (nameIndexStale_)
        RebuildNameIndex();
    else
        IndexAppendedTasks();
}

int ZVTaskList::IndexOfTask(const std::string& name) const { return IndexOfTask(name, 0); }

int ZVTaskList::IndexOfTask(const std::string& name, int nth) const {
    if (nth < 0)
        return -1;
    RefreshNameIndex();
    return LookUpName(name, nth);
}

int ZVTaskList::OrdinalOfTask(const ZVTask* task) const {
    if (!task || task->Owner != this)
        return -1;
    RefreshNameIndex();
    const std::string& name = task->Name;
    const size_t hash = std::hash<std::string_view>{}(name);
    const size_t mask = nameSlots_.size() - 1;
    int nth = 0;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const auto& slot = nameSlots_[i];
        if (slot.second == 0)
            return -1;
        if (slot.first != hash || tasks_[slot.second - 1]->Name != name)
            continue;
        if (tasks_[slot.second - 1].get() == task)
            return nth;
        ++nth;
    }
}

void ZVTaskList::NameChanged(const ZVTaskName& name) const {
    // A task not indexed yet joins the index with the name it has then.
    if (name.indexed_)
        nameIndexStale_ = true;
}

void ZVTaskList::DeleteTaskAt(int index) {
    if (index < 0 || index >= static_cast<int>(tasks_.size()))
        return;
    auto it = tasks_.begin() + index;
    ZVTask* task = it->get();
    if (task->Prev)
        task->Prev->Next = task->Next;
    else
        First = task->Next;
    if (task->Next)
        task->Next->Prev = task->Prev;
    else
        Last = task->Prev;
    tasks_.erase(it);
    Count = static_cast<int>(tasks_.size());
    nameIndexStale_ = true;
    ++changeCount_;
}

void ZVTaskList::DeleteTask(ZVTask* task) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(), [task](const auto& p) { return p.get() == task; });
    if (it != tasks_.end())
        DeleteTaskAt(static_cast<int>(it - tasks_.begin()));
}

void ZVTaskList::Clear() {
    ++changeCount_;
    tasks_.clear();
    nameIndexStale_ = true;
    Link();
}

void ZVTaskList::CopyTask(const ZVTask& source, ZVTask& target, bool extracted) {
    // Through the task text, as every copy of a task is made; then the exact date-times.
    (void)target.FromText(source.ToText(), 4, extracted);
    target.StartTime = source.StartTime;
    target.EndTime = source.EndTime;
}

// --- header -----------------------------------------------------------------------------

int HeaderVersion(const std::string& line) {
    if (line.size() < MarkerLength)
        return -1;
    const std::string rest = line.substr(MarkerLength);
    if (rest.empty())
        return 0;
    size_t bar = rest.find('_');
    if (bar == std::string::npos)
        return -1;
    return StrToIntOpt(rest.substr(0, bar)).value_or(-1);
}

int HeaderCrc(const std::string& line) {
    if (line.size() < MarkerLength)
        return -1;
    const std::string rest = line.substr(MarkerLength);
    if (rest.empty())
        return 0;
    size_t first = rest.find('_');
    if (first == std::string::npos)
        return -1;
    size_t second = rest.find('_', first + 1);
    const std::string text =
        second == std::string::npos ? rest.substr(first + 1) : rest.substr(first + 1, second - first - 1);
    auto value = StrToIntOpt(text);
    return value && *value >= 0 ? *value : -1;
}

const char* ZVTaskList::MarkerOf(int kind) {
    switch (kind) {
    case fmTaskList:
        return "__ZVTLST__";
    case fmSingleTask:
        return "__ZVTTSK__";
    case fmPackage:
        return "__ZVTSTF__";
    default:
        return nullptr;
    }
}

std::string ZVTaskList::ReadFirstLine(const std::string& fileName) {
    if (fileName.empty())
        return {};
    // Only the start is read: at 100,000 tasks the whole file is megabytes, and Settings looks at
    // the header on its window's thread at every update it applies.
    auto bytes = ReadFileStart(fileName, 4097);
    if (!bytes)
        return {};
    const std::string line = FirstLineOf(bytes->substr(0, 4096));
    if (line.size() >= 254)
        return line.substr(0, 254);
    return line.size() < bytes->size() ? line + "\n" : line;
}

bool ZVTaskList::HasFileMarker(const std::string& fileName, int kind) {
    const char* marker = MarkerOf(kind);
    return marker && ReadFirstLine(fileName).find(marker) != std::string::npos;
}

bool ZVTaskList::IsTaskListFile(const std::string& fileName) { return HasFileMarker(fileName, fmTaskList); }

int ZVTaskList::ReadFileVersion(const std::string& fileName, int /*kind*/) {
    auto bytes = ReadFileBytes(fileName);
    if (!bytes || bytes->empty())
        return -1;
    return FileHeaderVersion(*bytes);
}

int ZVTaskList::ReadFileCrc(const std::string& fileName) {
    auto bytes = ReadFileBytes(fileName);
    if (!bytes || bytes->empty())
        return -1;
    return HeaderCrc(FirstLineOf(*bytes));
}

std::string ZVTaskList::BuildHeaderLine(const std::string& recordText, int kind) const {
    return HeaderLineWithCrc(Crc16OfText(recordText), kind);
}

std::string ZVTaskList::HeaderLineWithCrc(uint16_t crc, int kind) const {
    const char* marker = MarkerOf(kind);
    std::string header = marker ? marker : "";
    header += "4_" + IntToStr(crc) + "_" + (PasswordProtected ? "1" : "0") + "_";
    if (PasswordProtected)
        header += ListPassword;
    return header;
}

namespace {

void ParseProtection(std::string_view line, bool& isProtected, std::string& password) {
    isProtected = false;
    password.clear();
    if (line.size() < MarkerLength)
        return;
    std::string_view rest = line.substr(MarkerLength);
    for (int i = 0; i < 2; ++i) {
        size_t bar = rest.find('_');
        if (bar == std::string_view::npos)
            return;
        rest.remove_prefix(bar + 1);
    }
    isProtected = !rest.empty() && rest[0] == '1';
    size_t bar = rest.find('_');
    if (bar == std::string_view::npos)
        return;
    rest.remove_prefix(bar + 1);
    password = std::string(rest.substr(0, rest.find('_')));
}

} // namespace

void ZVTaskList::ReadHeaderProtection() {
    PasswordProtected = false;
    ListPassword.clear();
    auto bytes = ReadFileBytes(FileName);
    if (!bytes)
        return;
    const std::string line = FirstLineOf(*bytes);
    if (HeaderVersion(line) < 4)
        return;
    ParseProtection(line, PasswordProtected, ListPassword);
}

std::string ZVTaskList::GetListPassword() const {
    return ListPassword.empty() ? std::string() : DecodePassword(ListPassword);
}

void ZVTaskList::SetListPassword(const std::string& password) { ListPassword = EncodePassword(password); }

// --- writing ----------------------------------------------------------------------------

std::string ZVTaskList::BackupFileName(const std::string& fileName) {
    return ExtractFilePath(fileName) + "~" + ExtractFileName(fileName);
}

std::string ZVTaskList::BuildFileText() const {
    std::string recordText;
    recordText.reserve(tasks_.size() * 256);
    for (const auto& t : tasks_) {
        recordText += RecordSeparator;
        recordText += "\r\n";
        t->AppendText(recordText, true);
    }
    std::string out = BuildHeaderLine(recordText, fmTaskList) + "\r\n";
    for (const char* line : CommentLines) {
        out += line;
        out += "\r\n";
    }
    out.reserve(out.size() + recordText.size());
    out += recordText;
    return out;
}

Status ZVTaskList::BackUpTaskFile() {
    if (keepBackup_)
        return Status::Ok();
    const std::string backup = BackupFileName(FileName);
    // A file still as this list read or wrote it is known to be sound: its bytes are at hand.
    if (written_ && written_->Sound && written_->HoldsTasks && FileIsAsWritten()) {
        if (!WriteFileReplacing(backup, written_->Bytes, *Files))
            return Status::Error(tfWriteFailed, msg::CantWriteTaskFile, msg::CantWriteTaskFileTitle);
        return Status::Ok();
    }
    auto current = Files->ReadFileBytes(FileName);
    if (!current)
        return Status::Ok(); // nothing to keep yet
    // A damaged file, or one created empty because the list had vanished, never becomes the
    // copy the user is told to fall back on; a list without tasks never replaces one with tasks.
    const FileInspection now = InspectTaskFile(*current);
    if (!now.Sound)
        return Status::Ok();
    if (!now.HoldsTasks) {
        auto old = Files->ReadFileBytes(backup);
        if (old && !old->empty()) {
            const FileInspection kept = InspectTaskFile(*old);
            if (kept.HoldsTasks || !kept.Sound)
                return Status::Ok();
        }
    }
    // The bytes that were checked, not the file as it stands by now (the other program may have
    // saved since), and written as the task file is: the backup is replaced only by a whole file.
    if (!WriteFileReplacing(backup, *current, *Files))
        return Status::Error(tfWriteFailed, msg::CantWriteTaskFile, msg::CantWriteTaskFileTitle);
    return Status::Ok();
}

std::unique_ptr<ZVTaskList::FileImage> ZVTaskList::AssembleFile(std::string& out) {
    // The same bytes as BuildFileText. A task whose fingerprint is the one it had when the file
    // was last read or written, and whose record then was what formatting gives, is copied from
    // those bytes; its record's checksum is kept too, and the file's is put together from them.
    struct Slice {
        const char* From; // the old image's bytes, or null for the fresh text
        size_t Begin, End;
    };
    auto image = std::make_unique<FileImage>();
    image->Records.reserve(tasks_.size());
    std::vector<Slice> slices;
    slices.reserve(tasks_.size());
    std::string fresh;
    uint16_t crc = 0;
    // Each task is paired with the record of its name: the one after the last paired (tasks
    // shifted by an insertion or deletion above), the one at its place, or else the one found by
    // name. A record's bytes serve whichever task has the fingerprint the record was made from.
    const std::vector<FileImage::Record>* oldRecords = written_ ? &written_->Records : nullptr;
    const std::string_view oldBytes = written_ ? std::string_view(written_->Bytes) : std::string_view();
    auto nameOf = [&](size_t j) {
        const auto& r = (*oldRecords)[j];
        return r.End <= oldBytes.size() ? RecordNameOf(oldBytes.substr(r.Begin, r.End - r.Begin)) : std::string_view();
    };
    size_t expected = 0;
    std::optional<NameTable> oldByName;
    auto pairOf = [&](size_t i, const ZVTask& t) -> const FileImage::Record* {
        if (!oldRecords)
            return nullptr;
        auto holdsName = [&](size_t j) {
            const std::string_view name = nameOf(j);
            return name.data() && name == t.Name;
        };
        for (const size_t j : {expected, i})
            if (j < oldRecords->size() && holdsName(j)) {
                expected = j + 1;
                return &(*oldRecords)[j];
            }
        if (!oldByName) {
            oldByName.emplace(oldRecords->size(), std::vector<std::pair<std::string_view, size_t>>());
            for (size_t j = 0; j < oldRecords->size(); ++j)
                if (const std::string_view name = nameOf(j); name.data())
                    oldByName->Add(name, j + 1);
        }
        const size_t at = oldByName->Find(t.Name);
        if (!at)
            return nullptr;
        expected = at;
        return &(*oldRecords)[at - 1];
    };
    formattedInLastSave_ = 0;
    for (size_t i = 0; i < tasks_.size(); ++i) {
        const ZVTask& t = *tasks_[i];
        const uint64_t fingerprint = t.TextFingerprint();
        Slice slice;
        uint16_t recordCrc;
        size_t lines;
        const FileImage::Record* paired = pairOf(i, t);
        if (paired && paired->Reusable && paired->Fingerprint == fingerprint) {
            const auto& old = *paired;
            slice = {written_->Bytes.data(), old.Begin, old.End};
            recordCrc = old.Crc;
            lines = old.Lines;
        } else {
            const size_t begin = fresh.size();
            fresh += RecordSeparator;
            fresh += "\r\n";
            t.AppendText(fresh, true);
            slice = {nullptr, begin, fresh.size()};
            recordCrc = Crc16Bytes(std::string_view(fresh).substr(begin, fresh.size() - begin));
            lines = static_cast<size_t>(std::count(fresh.begin() + static_cast<ptrdiff_t>(begin), fresh.end(), '\n'));
            ++formattedInLastSave_;
        }
        crc = Crc16Combine(crc, recordCrc, slice.End - slice.Begin);
        slices.push_back(slice);
        image->Records.push_back({&t, fingerprint, slice.Begin, slice.End, recordCrc, true, lines});
    }
    crc = Crc16Bytes(std::string_view("\0", 1), crc);

    image->Header = HeaderLineWithCrc(crc, fmTaskList);
    // The memory of the file before last: a large list need not fault in new pages each time.
    out = std::move(spare_);
    out.clear();
    size_t total = image->Header.size() + 2;
    for (const char* line : CommentLines)
        total += std::strlen(line) + 2;
    for (const Slice& p : slices)
        total += p.End - p.Begin;
    out.reserve(total);
    out += image->Header;
    out += "\r\n";
    for (const char* line : CommentLines) {
        out += line;
        out += "\r\n";
    }
    for (size_t i = 0; i < slices.size(); ++i) {
        const Slice& p = slices[i];
        const size_t at = out.size();
        out.append((p.From ? p.From : fresh.data()) + p.Begin, p.End - p.Begin);
        image->Records[i].Begin = at;
        image->Records[i].End = out.size();
    }
    fresh = {};
    image->Sound = true;
    image->HoldsTasks = !tasks_.empty();
    return image;
}

Status ZVTaskList::SaveTaskFile() {
    // The system's reason, taken on the thread that wrote, while its error is still the write's.
    std::string why;
    auto fail = [&] {
        return Status::Error(tfWriteFailed, msg::CantWriteTaskFile, msg::CantWriteTaskFileTitle,
                             "The task file " + FileName + " could not be written: " + why + ".");
    };
    // Reached again while a write runs (from a message answered meanwhile): the file is busy.
    if (writing_) {
        why = "this program is writing it just then";
        return fail();
    }
    // The tasks may have changed since the last save: whoever built something from them looks again.
    ++changeCount_;
    std::unique_ptr<FileImage> image;
    // The file as this list last read or wrote it: after a failed save still the file's content,
    // against which a reload tells the changes the file lacks from the other program's.
    std::unique_ptr<FileImage> previous;
    std::string out;
    // The whole save, the putting together of the bytes included, runs in the write: a runner
    // that writes on another thread keeps it all off the caller's thread. Nothing changes the
    // list meanwhile (the runner's promise), and every operation on the file refuses while
    // writing_ is set.
    const std::function<bool()> write = [&] {
        image = AssembleFile(out);
        // A file that is still as this list read or wrote it, sound and holding tasks, becomes
        // the backup by a link: it is neither read nor checked again. Any other file goes
        // through the backup rules first.
        const bool linkBackup =
            !keepBackup_ && written_ && written_->Sound && written_->HoldsTasks && FileIsAsWritten();
        previous = std::move(written_);
        const bool written = linkBackup ? WriteFileKeepingBackup(FileName, out, BackupFileName(FileName), *Files)
                                        : BackUpTaskFile().ok() && WriteFileReplacing(FileName, out, *Files);
        if (!written)
            why = WhyWriteFailed(FileName);
        return written;
    };
    writing_ = true;
    bool saved = false;
    try {
        saved = RunWrite ? RunWrite(write) : write();
    } catch (...) {
        writing_ = false;
        written_ = std::move(previous);
        throw;
    }
    writing_ = false;
    if (!saved || !image) {
        // The file was replaced whole or not at all: it still holds what it held.
        written_ = std::move(previous);
        unsaved_ = true;
        if (why.empty())
            why = "the write failed";
        return fail();
    }
    unsaved_ = false;
    tasksFrom_ = FileName;
    if (fileLost_) {
        fileLost_ = false;
        Notice("The task file " + FileName + " was written anew with all " + std::to_string(tasks_.size()) +
               " tasks.");
    }
    if (previous)
        spare_ = std::move(previous->Bytes);
    if (auto stamp = GetFileStamp(FileName)) {
        image->Stamp = *stamp;
        image->Bytes = std::move(out);
        image->FileName = FileName;
        written_ = std::move(image);
    }
    return Status::Ok();
}

bool ZVTaskList::FileIsAsWritten() const {
    if (!written_ || written_->FileName != FileName)
        return false;
    // Same size, same time and the same header (which holds the checksum) as read or written.
    const auto stamp = GetFileStamp(FileName);
    if (!stamp || !(*stamp == written_->Stamp))
        return false;
    const auto start = ReadFileStart(FileName, written_->Header.size() + 2);
    return start && start->size() == written_->Header.size() + 2 &&
           start->compare(0, written_->Header.size(), written_->Header) == 0 &&
           start->compare(written_->Header.size(), 2, "\r\n") == 0;
}

bool ZVTaskList::TakeReadTasks(ZVTaskList& read, const std::vector<int>& places) {
    if (!read.written_ || read.written_->FileName != FileName || read.tasks_.size() != tasks_.size() ||
        read.written_->Records.size() != tasks_.size())
        return false;
    for (size_t i = 0; i < tasks_.size(); ++i)
        if (read.written_->Records[i].Task != read.tasks_[i].get())
            return false;
    for (int place : places)
        if (place < 0 || static_cast<size_t>(place) >= tasks_.size() ||
            tasks_[static_cast<size_t>(place)]->Name != read.tasks_[static_cast<size_t>(place)]->Name)
            return false;
    for (int place : places)
        SwapTaskFields(*tasks_[static_cast<size_t>(place)], *read.tasks_[static_cast<size_t>(place)]);
    for (size_t i = 0; i < tasks_.size(); ++i)
        read.written_->Records[i].Task = tasks_[i].get();
    // The image before goes with `read`, its bytes' memory kept here for the next save; its
    // records name this list's tasks, which `read` never follows.
    if (written_)
        std::swap(spare_, written_->Bytes);
    std::swap(written_, read.written_);
    FileVersion = read.FileVersion;
    return true;
}

std::optional<std::vector<int>> ZVTaskList::PlacesDifferingFrom(const ZVTaskList& read) const {
    if (unsaved_ || !written_ || !read.written_ || written_->FileName != FileName ||
        read.written_->FileName != FileName || read.tasks_.size() != tasks_.size() ||
        written_->Records.size() != tasks_.size() || read.written_->Records.size() != tasks_.size())
        return std::nullopt;
    std::vector<int> places;
    for (size_t i = 0; i < tasks_.size(); ++i) {
        const FileImage::Record& mine = written_->Records[i];
        const FileImage::Record& theirs = read.written_->Records[i];
        // Pointers compared, never followed: a task not at its record's place is not trusted.
        if (mine.Task != tasks_[i].get() || theirs.Task != read.tasks_[i].get())
            return std::nullopt;
        if (mine.Fingerprint != theirs.Fingerprint)
            places.push_back(static_cast<int>(i));
    }
    return places;
}

bool ZVTaskList::UnchangedSinceWritten() const {
    if (!written_ || written_->Records.size() != tasks_.size() || !FileIsAsWritten())
        return false;
    // The merge would put the same values back into the same task objects: only when none
    // changed meanwhile is there nothing to put back.
    for (size_t i = 0; i < tasks_.size(); ++i) {
        const auto& r = written_->Records[i];
        if (r.Task != tasks_[i].get() || r.Fingerprint != tasks_[i]->TextFingerprint())
            return false;
    }
    return true;
}

// --- reading ----------------------------------------------------------------------------

namespace {

// A decimal number exactly as the writer puts it: no blank, no plus sign, no leading zero.
bool PlainInteger(std::string_view text, int& value) {
    const size_t size = text.size();
    if (size == 0 || size > 11)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == size || text[i] < '1' || text[i] > '9') // "0" alone is handled below
        return size == 1 && text[0] == '0' ? (value = 0, true) : false;
    int64_t v = 0;
    for (; i < size; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (text[0] == '-')
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

// A date-time exactly as the writer puts it ("3/5/2024 2:30:0 PM"); anything else goes the
// general way.
std::optional<TDateTime> PlainDateTime(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    auto number = [&](int maxDigits, int& out) {
        if (p == end || *p < '0' || *p > '9' || (*p == '0' && p + 1 < end && p[1] >= '0' && p[1] <= '9'))
            return false;
        int v = 0;
        for (int n = 0; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (++n > maxDigits)
                return false;
            v = v * 10 + (*p - '0');
        }
        out = v;
        return true;
    };
    auto separator = [&](char c) { return p != end && *p++ == c; };
    int month, day, year, hour, minute, second;
    if (!(number(2, month) && separator('/') && number(2, day) && separator('/') && number(4, year) &&
          separator(' ') && number(2, hour) && separator(':') && number(2, minute) && separator(':') &&
          number(2, second) && separator(' ')))
        return std::nullopt;
    if (end - p != 2 || p[1] != 'M' || (p[0] != 'A' && p[0] != 'P'))
        return std::nullopt;
    if (hour < 1 || hour > 12 || minute > 59 || second > 59)
        return std::nullopt;
    if (p[0] == 'A')
        hour = hour == 12 ? 0 : hour;
    else
        hour = hour == 12 ? 12 : hour + 12;
    return TryEncodeDateTime(DateParts{year, month, day, hour, minute, second, 0});
}

// One record of the file, read but not yet put into a task: the texts are views of the file's
// bytes, the lists where their lines begin.
struct FileRecord {
    size_t Begin = 0, End = 0; // in the record text, the separator line included
    uint16_t Crc = 0;          // CRC-16 from 0 of the record's lines, each with CR LF
    size_t CrcLength = 0;      // the bytes that CRC covers
    bool Canonical = false;    // the record is what formatting the task read from it gives
    std::string_view Name, HotKey, WindowTitle, CodedPassword, LogonUserName, AutoKeys;
    TDateTime StartTime = 0, EndTime = 0;
    int32_t Repeating = 0, Interval = 0, IntervalUnit = 0, Reserved28 = 0, LateFlags = 0, TriggerFlags = 0,
            EventFlags = 0, IdleMinutes = 0, Options = 0;
    bool Enabled = false, Running = false, Holding = false, PasswordEnabled = false, AllowReadAccess = true,
         ManualPassword = false, Reserved110 = false, EraseAutoKeys = false;
    size_t StepsAt = 0, DisabledAt = 0, DetailsAt = 0, DeployablesAt = 0;
    int StepCount = 0, DisabledCount = 0, DetailsCount = 0, DeployableCount = 0;
    size_t Lines = 0;
    // The record is byte for byte the one the list last read or wrote for KnownTask, which has
    // not changed since: only its name was read.
    bool Known = false;
    ZVTask* KnownTask = nullptr;
    uint64_t KnownFingerprint = 0;
};

// A record of the file as the list last read or wrote it, with the task it holds when that task
// has not changed since or holds a change a failed save could not write (else Task is null).
struct KnownRecord {
    std::string_view Bytes;
    size_t Lines;
    uint16_t Crc;
    ZVTask* Task;
    uint64_t Fingerprint;
};

// Reads the records' lines as the task text reader does (the same values, the same failures
// with the same line numbers), and notes whether each record is in the writer's own form.
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : text_(text) {}
    bool AtEnd() const { return pos_ >= text_.size(); }
    size_t Offset() const { return pos_; }
    void StartRecord() {
        plain_ = true;
        crLf_ = true;
    }
    bool Plain() const { return plain_ && crLf_; }
    size_t Line() const { return line_; }
    void SkipKnown(size_t bytes, size_t lines) {
        pos_ += bytes;
        line_ += lines;
    }
    bool CrLf() const { return crLf_; }

    std::string_view View() {
        if (AtEnd())
            Fail("the text ends too early");
        ++line_;
        const char* const begin = text_.data() + pos_;
        const char* const end = text_.data() + text_.size();
        const char* p = begin;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        const std::string_view line(begin, static_cast<size_t>(p - begin));
        if (p < end && *p == '\r' && p + 1 < end && p[1] == '\n') {
            p += 2;
        } else {
            crLf_ = false;
            if (p < end)
                ++p;
        }
        pos_ = static_cast<size_t>(p - text_.data());
        return line;
    }
    int Integer() {
        const std::string_view line = View();
        int value;
        if (PlainInteger(line, value))
            return value;
        plain_ = false;
        const auto general = StrToIntOpt(line);
        if (!general)
            Fail("'" + std::string(line) + "' is not a valid integer value");
        return *general;
    }
    bool Boolean() {
        const std::string_view line = View();
        if (line.size() == 1 && (line[0] == '0' || line[0] == '1'))
            return line[0] == '1';
        plain_ = false;
        const auto general = StrToIntOpt(line);
        if (!general)
            Fail("'" + std::string(line) + "' is not a valid integer value");
        return *general != 0;
    }
    TDateTime DateTime(bool allowLocaleFallback) {
        const std::string_view line = View();
        if (auto value = PlainDateTime(line))
            return *value;
        plain_ = false;
        const std::string text(line);
        auto value = FileTextToDateTime(text);
        if (!value && allowLocaleFallback)
            value = LocaleTextToDateTime(text);
        if (!value)
            Fail("'" + text + "' is not a valid date and time");
        return *value;
    }
    int Count() {
        const int count = Integer();
        if (count < 0 || static_cast<size_t>(count) > text_.size() - pos_)
            Fail("the count " + IntToStr(count) + " does not match the lines that follow");
        return count;
    }
    // Passes over the lines of a list; answers where they begin.
    size_t SkipLines(int count) {
        const size_t at = pos_;
        for (int i = 0; i < count; ++i)
            View();
        return at;
    }
    void NotPlain() { plain_ = false; }
    [[noreturn]] void Fail(const std::string& what) const {
        throw TaskTextError{"line " + IntToStr(static_cast<long long>(line_)) + ": " + what};
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    size_t line_ = 0;
    bool plain_ = true;
    bool crLf_ = true;
};

// The CRC-16 from 0 of text's lines, each taken with CR LF whatever its line end was; `length`
// receives the number of bytes that covers.
uint16_t CrcOfLinesFromZero(std::string_view text, size_t& length) {
    uint16_t crc = 0;
    length = 0;
    LineCursor cursor(text);
    while (!cursor.AtEnd()) {
        const std::string_view line = cursor.Next();
        crc = Crc16Bytes(line, crc);
        crc = Crc16Bytes("\r\n", crc);
        length += line.size() + 2;
    }
    return crc;
}

enum class ParseResult { Ok, MissingSeparator };

// Reads every record of the record text (everything after the header and the comment lines).
// Throws TaskTextError on a line that does not convert.
// Records as the list last had them, for tasks that did not change since, are taken as they were,
// unread, wherever they now stand.
ParseResult ParseRecords(std::string_view text, int version, std::vector<FileRecord>& out,
                         const std::vector<KnownRecord>* known = nullptr) {
    RecordReader r(text);
    // Records are a few hundred bytes: reserve once rather than grow.
    out.reserve(known ? known->size() + 16 : text.size() / 256 + 1);
    // The known record expected next: the one after the last found. Where the file differs
    // (a record inserted, deleted or moved) the record of the name is looked up instead, so
    // the records after it are still found.
    size_t expected = 0;
    std::optional<BasicNameTable<const KnownRecord*>> knownByName;
    auto findKnown = [&](size_t at) -> const KnownRecord* {
        if (!known)
            return nullptr;
        auto matches = [&](const KnownRecord& k) {
            return k.Task && text.compare(at, k.Bytes.size(), k.Bytes) == 0;
        };
        // A few records deleted: one of the next few.
        for (size_t i = expected; i < known->size() && i < expected + 4; ++i)
            if (matches((*known)[i])) {
                expected = i + 1;
                return &(*known)[i];
            }
        const std::string_view name = RecordNameOf(text.substr(at));
        if (name.data() == nullptr)
            return nullptr;
        if (!knownByName) {
            knownByName.emplace(known->size(), std::vector<std::pair<std::string_view, const KnownRecord*>>());
            for (const KnownRecord& k : *known)
                if (k.Task)
                    knownByName->Add(RecordNameOf(k.Bytes), &k);
        }
        const KnownRecord* k = knownByName->Find(name);
        if (!k || !matches(*k))
            return nullptr;
        expected = static_cast<size_t>(k - known->data()) + 1;
        return k;
    };
    while (!r.AtEnd()) {
        FileRecord rec;
        rec.Begin = r.Offset();
        {
            const KnownRecord* found = findKnown(rec.Begin);
            if (found) {
                const KnownRecord& k = *found;
                // The writer's form: the separator line, then the name.
                const size_t nameAt = rec.Begin + RecordSeparator.size() + 2;
                rec.Name = text.substr(nameAt, text.find('\r', nameAt) - nameAt);
                rec.End = rec.Begin + k.Bytes.size();
                rec.Crc = k.Crc;
                rec.CrcLength = k.Bytes.size();
                rec.Canonical = true;
                rec.Lines = k.Lines;
                rec.Known = true;
                rec.KnownTask = k.Task;
                rec.KnownFingerprint = k.Fingerprint;
                r.SkipKnown(k.Bytes.size(), k.Lines);
                out.push_back(rec);
                continue;
            }
        }
        const size_t firstLine = r.Line();
        r.StartRecord();
        if (version >= 1) {
            const std::string_view separator = r.View();
            if (separator.find(RecordSeparator) == std::string_view::npos)
                return ParseResult::MissingSeparator;
            if (separator != RecordSeparator)
                r.NotPlain();
        }
        rec.Name = r.View();
        rec.StartTime = r.DateTime(true);
        rec.Repeating = r.Integer();
        rec.Interval = r.Integer();
        rec.IntervalUnit = r.Integer();
        rec.Enabled = r.Boolean();
        rec.Reserved28 = r.Integer();
        rec.LateFlags = r.Integer();
        rec.Running = r.Boolean();
        rec.Holding = r.Boolean();
        rec.StepCount = r.Count();
        rec.StepsAt = r.SkipLines(rec.StepCount);
        rec.DisabledCount = r.Count();
        rec.DisabledAt = r.SkipLines(rec.DisabledCount);
        rec.TriggerFlags = r.Integer();
        rec.DetailsCount = r.Count();
        rec.DetailsAt = r.SkipLines(rec.DetailsCount);
        rec.EventFlags = r.Integer();
        rec.HotKey = r.View();
        rec.WindowTitle = r.View();
        if (version >= 1) {
            rec.PasswordEnabled = r.Boolean();
            rec.CodedPassword = r.View();
            // A password not in its coded form reads as it stands and is written coded.
            if (!IsCodedPassword(rec.CodedPassword))
                r.NotPlain();
            rec.AllowReadAccess = r.Boolean();
            rec.ManualPassword = r.Boolean();
            rec.Reserved110 = r.Boolean();
        }
        if (version >= 2) {
            rec.IdleMinutes = r.Integer();
            rec.LogonUserName = r.View();
            rec.AutoKeys = r.View();
            rec.Options = r.Integer();
            rec.EndTime = r.DateTime(false);
            rec.EraseAutoKeys = r.Boolean();
        }
        if (version >= 3) {
            const std::string_view line = r.View();
            int count;
            if (!PlainInteger(line, count)) {
                r.NotPlain();
                count = StrToIntOpt(line).value_or(0);
            }
            if (count < 0 || static_cast<size_t>(count) * 3 > text.size() - r.Offset())
                r.Fail("the deployable count " + IntToStr(count) + " does not match the lines that follow");
            rec.DeployableCount = count;
            rec.DeployablesAt = r.SkipLines(count * 3);
        } else {
            r.NotPlain(); // the writer adds the deployable block
        }
        rec.End = r.Offset();
        rec.Lines = r.Line() - firstLine;
        rec.Canonical = r.Plain();
        const std::string_view bytes = text.substr(rec.Begin, rec.End - rec.Begin);
        if (r.CrLf()) {
            rec.Crc = Crc16Bytes(bytes);
            rec.CrcLength = bytes.size();
        } else {
            rec.Crc = CrcOfLinesFromZero(bytes, rec.CrcLength);
        }
        out.push_back(rec);
    }
    return ParseResult::Ok;
}

// Puts count lines from text at `at` into the list, reusing the texts already there.
void AssignLines(TStrings& lines, std::string_view text, size_t at, int count) {
    lines.resize(static_cast<size_t>(count));
    LineCursor cursor(text.substr(at));
    for (std::string& line : lines) {
        const std::string_view v = cursor.Next();
        line.assign(v.data(), v.size());
    }
}

// Every stored field of the task from the record, as reading it into a new task and moving
// that over would: a task filled again from an unchanged record keeps its memory.
void FillTask(ZVTask& t, const FileRecord& r, std::string_view text) {
    t.Name.assign(r.Name);
    t.StartTime = r.StartTime;
    t.Repeating = r.Repeating;
    t.Interval = r.Interval;
    t.IntervalUnit = r.IntervalUnit;
    t.Enabled = r.Enabled;
    t.Reserved28 = r.Reserved28;
    t.LateFlags = r.LateFlags;
    t.EndTime = r.EndTime;
    t.Running = r.Running;
    t.Holding = r.Holding;
    t.TriggerFlags = r.TriggerFlags;
    t.StepCount = r.StepCount;
    AssignLines(t.Steps, text, r.StepsAt, r.StepCount);
    t.DisabledStepCount = r.DisabledCount;
    AssignLines(t.DisabledSteps, text, r.DisabledAt, r.DisabledCount);
    t.DetailsLineCount = r.DetailsCount;
    AssignLines(t.Details, text, r.DetailsAt, r.DetailsCount);
    t.EventFlags = r.EventFlags;
    t.HotKey.assign(r.HotKey);
    t.WindowTitle.assign(r.WindowTitle);
    t.IdleMinutes = r.IdleMinutes;
    t.LogonUserName.assign(r.LogonUserName);
    t.AutoKeys.assign(r.AutoKeys);
    t.EraseAutoKeys = r.EraseAutoKeys;
    t.PasswordEnabled = r.PasswordEnabled;
    if (IsCodedPassword(r.CodedPassword))
        t.Password = DecodePassword(r.CodedPassword);
    else
        t.Password.assign(r.CodedPassword);
    t.AllowReadAccess = r.AllowReadAccess;
    t.ManualPassword = r.ManualPassword;
    t.Reserved110 = r.Reserved110;
    t.Options = r.Options;
    t.Deployables.resize(static_cast<size_t>(r.DeployableCount));
    LineCursor cursor(text.substr(r.DeployablesAt));
    for (auto& d : t.Deployables) {
        if (!d)
            d = std::make_unique<ZVDeployable>();
        d->Name.assign(cursor.Next());
        d->LocalPath.assign(cursor.Next());
        d->RemotePath.assign(cursor.Next());
    }
}

} // namespace

// The working memory of the reader, kept from one read to the next: a large list need not fault
// in fresh pages for it each time. A read that starts inside another (in a question it asks)
// finds it empty and takes its own.
struct ZVTaskList::ReaderMemory {
    std::vector<FileRecord> Records;
    std::vector<KnownRecord> Known;
    std::vector<std::pair<std::string_view, size_t>> Names; // a task's place + 1 by its name
};

std::optional<std::string> ZVTaskList::ReadWholeFile(std::optional<FileStamp>& stamp) const {
    const auto before = GetFileStamp(FileName);
    auto bytes = Files->ReadFileBytes(FileName);
    const auto after = bytes ? GetFileStamp(FileName) : std::nullopt;
    stamp.reset();
    if (before && after && *before == *after)
        stamp = after;
    return bytes;
}

Status ZVTaskList::ReadSettled(ReadMode mode, bool merge) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(SettleMs);
    std::optional<std::string> before; // the bytes of the read before, which did not read whole
    for (;;) {
        std::optional<FileStamp> stamp;
        auto bytes = ReadWholeFile(stamp);
        const bool missing = !bytes && !FileExists(FileName);
        // Damaged for good: the same bytes twice (a writer would have moved on), or no end to it.
        const bool settled = missing || Clock::now() >= giveUp || (bytes && before && *bytes == *before);
        Status result = [&]() -> Status {
            // A file that holds nothing at all (made empty, or a folder that came back without it)
            // never empties a list that holds the tasks it last had from it.
            if (bytes && merge && HoldsNothing(*bytes)) {
                if (!settled)
                    return Status::Error(tfChanging, msg::CorruptTaskFile, msg::CorruptTaskFileTitle);
                if (KeepTasksOfLostFile("is empty"))
                    return Status::Ok();
            }
            if (!bytes) {
                if (!settled)
                    return Status::Error(tfChanging, msg::CorruptTaskFile, msg::CorruptTaskFileTitle);
                if (mode == ReadMode::Load)
                    return Status::Error(tfUnreadableHeader, msg::CorruptTaskFile, msg::CorruptTaskFileTitle);
                // A file that is there and cannot be opened is held by another program or barred to
                // this user: said so, and nothing is made in its place.
                if (FileExists(FileName)) {
                    std::string why = WhyFileCannotBeRead(FileName);
                    if (why.empty())
                        why = "it could not be opened";
                    return Status::Error(tfCannotRead, msg::CannotReadTaskFile + FileName + ": " + why + ".",
                                         msg::ZentrovaErrorTitle);
                }
                // Gone, its folder too perhaps: the tasks are kept, and the next save writes them.
                if (merge && KeepTasksOfLostFile("is gone"))
                    return Status::Ok();
                // As the reader does for a file it cannot open: one is made where none is.
                if (!CreateEmptyFile(FileName))
                    return Status::Error(tfCannotCreate, msg::CannotCreateTaskFile, msg::ZentrovaErrorTitle);
                bytes = std::string();
                stamp.reset();
            } else if (mode != ReadMode::Read) {
                const std::string line = FirstLineOf(*bytes);
                const int version = FileHeaderVersion(*bytes);
                // A file of another kind or of a later version would be misread: refuse it like a
                // damaged one.
                if (version < 0 || version > 4 || line.compare(0, MarkerLength, MarkerOf(fmTaskList)) != 0)
                    return Status::Error(settled ? tfUnreadableHeader : tfChanging, msg::CorruptTaskFile,
                                         msg::CorruptTaskFileTitle);
                FileVersion = version;
            }
            return ApplyFile(std::move(*bytes), merge, stamp, settled);
        }();
        if (result.code() != tfChanging)
            return result;
        before = std::move(bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ZVTaskList::KeepTasksOfLostFile(const char* found) {
    if (tasks_.empty() || tasksFrom_ != FileName)
        return false;
    // Said once while the file stays lost.
    if (!fileLost_)
        Notice("The task file " + FileName + " " + found + ": the " + std::to_string(tasks_.size()) +
               " tasks in memory are kept, and the next save writes them to it anew.");
    fileLost_ = true;
    unsaved_ = true;
    ++changeCount_;
    readChanges_ = ReadChanges{false, false, {}};
    return true;
}

Status ZVTaskList::WriteAnewIfLost() {
    if (tasks_.empty() || tasksFrom_ != FileName)
        return Status::Ok();
    if (const auto stamp = GetFileStamp(FileName); stamp && stamp->Size > 0 && !fileLost_) {
        const auto start = ReadFileStart(FileName, 4096);
        if (!start || !HoldsNothing(*start) || static_cast<int64_t>(start->size()) < stamp->Size)
            return Status::Ok();
    }
    TaskFileLock lock;
    Status why;
    if (LockTaskFile(1, lock, &why) != 1)
        return why.ok() ? Status::Error(tfLockTimedOut, msg::TaskFileLockTimedOut) : why;
    return fileLost_ ? SaveTaskFile() : Status::Ok();
}

void ZVTaskList::Notice(const std::string& text) const {
    if (OnNotice)
        OnNotice(text);
}

Status ZVTaskList::LoadTaskFile() {
    if (writing_)
        return Status::Error(tfLockTimedOut, msg::TaskFileLockTimedOut);
    return ReadSettled(ReadMode::Load, false);
}

Status ZVTaskList::LoadTaskFileLocked() {
    if (Locked)
        return LoadTaskFile();
    auto mutex = OpenTaskFileMutex();
    const bool held = mutex && mutex->Wait(LockTimeoutMs) == MutexWait::Acquired;
    Status loaded = LoadTaskFile();
    if (held)
        mutex->Release();
    return loaded;
}

Status ZVTaskList::ReloadTaskFile(const std::string&) {
    if (writing_)
        return Status::Error(tfLockTimedOut, msg::TaskFileLockTimedOut);
    // The common case under the lock: the file is as this list read or wrote it, nothing to merge.
    if (UnchangedSinceWritten()) {
        FileVersion = HeaderVersion(written_->Header);
        const bool wasProtected = PasswordProtected;
        const std::string password = ListPassword;
        ParseProtection(written_->Header, PasswordProtected, ListPassword);
        Link();
        readChanges_.Any = wasProtected != PasswordProtected || password != ListPassword;
        readChanges_.Rearranged = false;
        readChanges_.Changed.clear();
        if (readChanges_.Any)
            ++changeCount_;
        return Status::Ok();
    }
    return ReadSettled(ReadMode::Reload, true);
}

Status ZVTaskList::ReadTaskFile(bool merge) {
    if (writing_)
        return Status::Error(tfLockTimedOut, msg::TaskFileLockTimedOut);
    return ReadSettled(ReadMode::Read, merge);
}

Status ZVTaskList::ApplyFile(std::string&& bytes, bool merge, const std::optional<FileStamp>& stamp, bool settled) {
    const int version = FileVersion;
    LineCursor cursor(bytes);
    const std::string header(cursor.Next());
    bool isProtected = false;
    std::string password;
    if (version > 3 && !bytes.empty()) {
        for (size_t i = 0; i < std::size(CommentLines); ++i) {
            if (cursor.AtEnd())
                return Status::Error(settled ? tfCorruptRecords : tfChanging, msg::UnreadableTaskFile,
                                     msg::TaskFileErrorTitle);
            cursor.Next();
        }
        ParseProtection(header, isProtected, password);
    }
    const size_t recordsAt = cursor.Offset();
    const std::string_view records = std::string_view(bytes).substr(recordsAt);

    // A merge passes over the records that are as the list last read or wrote them, for tasks
    // that did not change since: most of a file another program saved after one change.
    if (!readerMemory_)
        readerMemory_ = std::make_unique<ReaderMemory>();
    ReaderMemory& readerMemory = *readerMemory_;
    std::vector<KnownRecord> known = std::move(readerMemory.Known);
    std::vector<FileRecord> read = std::move(readerMemory.Records);
    known.clear();
    read.clear();
    // Handed back on every way out.
    struct GiveBack {
        ReaderMemory& Memory;
        std::vector<KnownRecord>& Known;
        std::vector<FileRecord>& Read;
        ~GiveBack() {
            Memory.Known = std::move(Known);
            Memory.Records = std::move(Read);
        }
    } giveBack{readerMemory, known, read};
    if (merge && written_ && written_->FileName == FileName && version >= 3) {
        known.reserve(written_->Records.size());
        // The records pair with the tasks by place unless tasks were added or deleted here since:
        // then each record's task is looked for among the tasks the list still holds.
        std::vector<ZVTask*> live;
        for (size_t i = 0; i < written_->Records.size(); ++i) {
            const auto& rec = written_->Records[i];
            ZVTask* task = i < tasks_.size() ? tasks_[i].get() : nullptr;
            if (task != rec.Task) {
                if (live.empty()) {
                    live.reserve(tasks_.size());
                    for (const auto& t : tasks_)
                        live.push_back(t.get());
                    std::sort(live.begin(), live.end(), std::less<>());
                }
                // Pointers compared, never followed: the record's task may be gone.
                const auto at = std::lower_bound(live.begin(), live.end(), rec.Task, std::less<>());
                task = at != live.end() && *at == rec.Task ? *at : nullptr;
            }
            // After a failed save a task whose record the file still holds as it was keeps the
            // change the save could not write, as one that did not change keeps its values.
            const bool same =
                rec.Reusable && task && (unsaved_ || task->TextFingerprint() == rec.Fingerprint);
            known.push_back({std::string_view(written_->Bytes).substr(rec.Begin, rec.End - rec.Begin), rec.Lines,
                             rec.Crc, same ? task : nullptr, rec.Fingerprint});
        }
    }

    // Everything is read before the list changes: a damaged file leaves the list as it was.
    try {
        if (ParseRecords(records, version, read, known.empty() ? nullptr : &known) == ParseResult::MissingSeparator)
            return Status::Error(settled ? tfCorruptRecords : tfChanging, msg::UnreadableTaskFile,
                                 msg::TaskFileErrorTitle);
    } catch (const TaskTextError& e) {
        return Status::Error(settled ? tfConversion : tfChanging,
                             msg::UnreadableTaskFile + std::string("  (") + e.Message + ")", msg::TaskFileErrorTitle);
    }

    // A bare marker has no checksum to tell a file written whole: with no task it leaves the tasks.
    if (merge && read.empty() && version == 0 && KeepTasksOfLostFile("holds no task"))
        return Status::Ok();

    bool checksumMatches = true;
    if (version >= 1 && !bytes.empty()) {
        // The checksum of the whole record text, put together from the records' own.
        uint16_t crc = 0;
        for (const FileRecord& r : read)
            crc = Crc16Combine(crc, r.Crc, r.CrcLength);
        crc = Crc16Bytes(std::string_view("\0", 1), crc);
        const int stored = HeaderCrc(header);
        // A header with more than its fields is damaged as a record whose checksum fails is.
        checksumMatches = stored >= 0 && static_cast<uint16_t>(stored) == crc && HeaderIsWellFormed(header, version);
    }
    if (!checksumMatches) {
        if (!settled)
            return Status::Error(tfChanging, msg::InvalidatePasswords, msg::InvalidatePasswordsTitle);
        const bool goOn = OnChecksumMismatch && OnChecksumMismatch();
        Reserved16 = 0;
        if (!goOn)
            return Status::Error(tfChecksumRefused, msg::InvalidatePasswords, msg::InvalidatePasswordsTitle);
        // The damaged file and whatever this list saves from it stay out of the backup.
        keepBackup_ = true;
    }

    const bool protectionChanged = version > 3 ? isProtected != PasswordProtected || password != ListPassword
                                               : PasswordProtected || !ListPassword.empty();
    if (version > 3) {
        PasswordProtected = isProtected;
        ListPassword = password;
    } else {
        PasswordProtected = false;
        ListPassword.clear();
    }
    ReadChanges changes;

    // The record that last filled each task, by the task's place.
    std::vector<size_t> recordOf;
    // By record: the values a task kept after a failed save, where the file still holds them.
    std::vector<uint64_t> keptFingerprint;
    if (!merge) {
        std::vector<std::unique_ptr<ZVTask>> fresh;
        fresh.reserve(read.size());
        for (size_t i = 0; i < read.size(); ++i) {
            fresh.push_back(std::make_unique<ZVTask>(read[i].StartTime));
            FillTask(*fresh.back(), read[i], records);
        }
        tasks_ = std::move(fresh);
        unsaved_ = false;
        recordOf.resize(tasks_.size());
        for (size_t i = 0; i < recordOf.size(); ++i)
            recordOf[i] = i;
        nameIndexStale_ = true;
        changes.Any = true;
        changes.Rearranged = true;
    } else {
        // Merge by name: existing task objects keep their identity and take the places of their
        // records; new ones are made; tasks no longer in the file are deleted. A name the file
        // holds more than once pairs in order: the first task of the name takes the first record
        // of it, the second the second, and a record beyond the tasks of its name makes a new
        // task. So no record is lost, and the first task of a name holds the file's first of it.
        NameTable byName(tasks_.size() + read.size(), std::move(readerMemory.Names));
        recordOf.assign(tasks_.size(), 0);
        const size_t countBefore = tasks_.size();
        std::vector<char> changed(tasks_.size(), 0); // by place: filled with other values, or added
        // The table holds, for each name, the place + 1 of the task that takes its next record
        // (NoneLeft once every task of the name has one); nextOfName the place + 1 of the next
        // task of the same name, 0 after the last.
        constexpr size_t NoneLeft = SIZE_MAX;
        // After a failed save: the values each task had when this list last read or wrote its
        // record, by their fingerprint. A record of the file that still holds those values, in
        // whatever form another program wrote them, leaves the task its change.
        std::unordered_map<const ZVTask*, uint64_t> lastValues;
        if (unsaved_ && written_ && written_->FileName == FileName) {
            // Only tasks the list still holds: a record's task may be gone (pointers compared,
            // never followed).
            for (const auto& t : tasks_)
                lastValues.emplace(t.get(), 0);
            for (const auto& rec : written_->Records)
                if (auto at = lastValues.find(rec.Task); at != lastValues.end())
                    at->second = rec.Fingerprint;
            std::erase_if(lastValues, [](const auto& entry) { return entry.second == 0; });
        }
        keptFingerprint.assign(read.size(), 0);
        std::vector<size_t> nextOfName(tasks_.size(), 0);
        for (size_t p = tasks_.size(); p-- > 0;) {
            tasks_[p]->Seen = false;
            if (size_t* first = byName.Lookup(tasks_[p]->Name)) {
                nextOfName[p] = *first;
                *first = p + 1;
            } else {
                byName.Add(tasks_[p]->Name, p + 1);
            }
        }
        for (size_t i = 0; i < read.size(); ++i) {
            FileRecord& r = read[i];
            size_t* next = byName.Lookup(r.Name);
            size_t place = next && *next != NoneLeft ? *next : 0;
            if (place)
                *next = nextOfName[place - 1] ? nextOfName[place - 1] : NoneLeft;
            ZVTask* target = place ? tasks_[place - 1].get() : nullptr;
            if (r.Known && target == r.KnownTask) {
                target->Seen = true; // holds what the record holds
                recordOf[place - 1] = i;
                continue;
            }
            if (r.Known) {
                // Another task of the name comes first now, or an earlier record of the name
                // went into it: read the record after all (it read well before, so it does again).
                std::vector<FileRecord> one;
                const std::string_view bytes = records.substr(r.Begin, r.End - r.Begin);
                (void)ParseRecords(bytes, version, one);
                FileRecord again = one.at(0);
                for (size_t* at : {&again.Begin, &again.End, &again.StepsAt, &again.DisabledAt, &again.DetailsAt,
                                   &again.DeployablesAt})
                    *at += r.Begin;
                r = again;
            }
            if (target && !lastValues.empty()) {
                if (const auto last = lastValues.find(target); last != lastValues.end()) {
                    ZVTask probe(r.StartTime);
                    FillTask(probe, r, records);
                    if (probe.TextFingerprint() == last->second) {
                        target->Seen = true;
                        recordOf[place - 1] = i;
                        keptFingerprint[i] = last->second;
                        continue;
                    }
                }
            }
            const bool added = !target;
            if (added) {
                // Later records of the name make tasks of their own too: the table keeps no
                // place for it.
                tasks_.push_back(std::make_unique<ZVTask>(r.StartTime));
                target = tasks_.back().get();
                place = tasks_.size();
                recordOf.push_back(0);
                changed.push_back(1);
            }
            const uint64_t before = added ? 0 : target->TextFingerprint();
            FillTask(*target, r, records);
            if (!added && target->TextFingerprint() != before)
                changed[place - 1] = 1;
            target->Seen = true;
            recordOf[place - 1] = i;
        }
        readerMemory.Names = byName.Release();
        // The tasks take the file's order: a kept task keeps its identity, and a task the other
        // program moved, renamed or gave a name twice stands where the file has it, so the next
        // save writes the list in the file's order. Each record filled a task of its own, so the
        // list is in order unless a task was deleted or one stands at another place than its
        // record; tasks appended at the end for the file's last records leave it in order.
        bool inOrder = tasks_.size() == read.size();
        for (size_t p = 0; inOrder && p < tasks_.size(); ++p)
            inOrder = tasks_[p]->Seen && recordOf[p] == p;
        if (!inOrder) {
            std::vector<size_t> placeOfRecord(read.size(), 0);
            for (size_t p = 0; p < tasks_.size(); ++p)
                if (tasks_[p]->Seen)
                    placeOfRecord[recordOf[p]] = p;
            std::vector<std::unique_ptr<ZVTask>> ordered;
            ordered.reserve(read.size());
            for (size_t i = 0; i < read.size(); ++i)
                ordered.push_back(std::move(tasks_[placeOfRecord[i]]));
            tasks_ = std::move(ordered); // frees the tasks the file no longer holds
            recordOf.resize(read.size());
            for (size_t i = 0; i < read.size(); ++i)
                recordOf[i] = i;
            nameIndexStale_ = true;
        }
        for (const auto& t : tasks_)
            t->Seen = false;
        changes.Rearranged = !inOrder;
        if (!changes.Rearranged)
            for (size_t p = 0; p < tasks_.size(); ++p)
                if (changed[p])
                    changes.Changed.push_back(static_cast<int>(p));
        changes.Any = changes.Rearranged || !changes.Changed.empty() || protectionChanged ||
                      tasks_.size() != countBefore;
    }
    if (protectionChanged)
        changes.Any = true;
    readChanges_ = std::move(changes);
    if (readChanges_.Any || !checksumMatches)
        ++changeCount_;
    tasksFrom_ = FileName;
    fileLost_ = false;
    Link();
    // The names are indexed now, with the read, rather than by the first search after it: that
    // may come from a schedule scan, which then holds the thread for it.
    if (nameIndexStale_)
        RebuildNameIndex();
    if (!checksumMatches) {
        // The step passwords are blanked in every task.
        readChanges_.Any = true;
        readChanges_.Rearranged = true;
        readChanges_.Changed.clear();
        InvalidateStepPasswords();
        written_.reset();
        unsaved_ = false;
        return Status::Ok();
    }

    // Remember the file: the next reload finds nothing to merge while it stays as it is, and the
    // next save copies the records of the tasks that did not change.
    if (written_)
        spare_ = std::move(written_->Bytes);
    written_.reset();
    if (!stamp || bytes.empty())
        return Status::Ok();
    auto image = std::make_unique<FileImage>();
    image->FileName = FileName;
    image->Stamp = *stamp;
    image->Header = header;
    // Only a task list whose header reads as the version read is remembered.
    if (FileHeaderVersion(bytes) != version || header.compare(0, MarkerLength, MarkerOf(fmTaskList)) != 0)
        return Status::Ok();
    image->Sound = true;
    image->HoldsTasks = records.find_first_not_of("\r\n") != std::string_view::npos;
    image->Records.reserve(tasks_.size());
    for (size_t i = 0; i < tasks_.size(); ++i) {
        const auto& t = tasks_[i];
        const size_t from = recordOf[i];
        const FileRecord& r = read[from];
        const uint64_t fingerprint =
            r.Known ? r.KnownFingerprint : keptFingerprint.empty() || !keptFingerprint[from] ? t->TextFingerprint()
                                                                                                : keptFingerprint[from];
        image->Records.push_back({t.get(), fingerprint, recordsAt + r.Begin, recordsAt + r.End, r.Crc, r.Canonical,
                                  r.Lines});
    }
    image->Bytes = std::move(bytes);
    written_ = std::move(image);
    return Status::Ok();
}

// --- checksum mismatch --------------------------------------------------------------------

namespace {

// Every step that carries a password, and where. The checksum offer blanks the coded
// passwords of the first six; a log or status line hides all of them.
struct PasswordStep {
    const char* Keyword;
    const char* FirstParam; // the step form that carries the password, or null for every form
    int PasswordIndex;      // 0-based
    bool BlankedOnChecksum;
};
constexpr PasswordStep PasswordSteps[] = {
    {"LOGIN: ", nullptr, 1, true},       {"PASSWORD: ", nullptr, 1, true}, {"FTPLOGIN: ", nullptr, 2, true},
    {"FTPDOWNLOAD: ", nullptr, 2, true}, {"FTPUPLOAD: ", nullptr, 2, true}, {"POP: ", nullptr, 2, true},
    {"OS: ", "Login", 2, false},
};

std::string BlankPassword(const std::string& step, bool masking) {
    for (const PasswordStep& rule : PasswordSteps) {
        if (!masking && !rule.BlankedOnChecksum)
            continue;
        const std::string_view keyword(rule.Keyword);
        if (step.compare(0, keyword.size(), keyword) != 0)
            continue;
        const std::string_view params = std::string_view(step).substr(keyword.size());
        const auto parts = SplitStepParameters(params);
        if (rule.FirstParam && (parts.empty() || parts[0].Text != rule.FirstParam))
            continue;
        if (static_cast<int>(parts.size()) <= rule.PasswordIndex)
            return step;
        std::string out(keyword);
        out += parts[0].Raw;
        if (rule.PasswordIndex == 2) {
            out += ",\"";
            out += parts[1].Text;
            out += '"';
        }
        out += ",\"\"";
        const auto& pw = parts[static_cast<size_t>(rule.PasswordIndex)];
        const size_t restAt = static_cast<size_t>(pw.Raw.data() - params.data()) + pw.Raw.size();
        if (restAt < params.size())
            out += params.substr(restAt); // starts with the comma
        return out;
    }
    return step;
}

} // namespace

std::string ZVTaskList::BlankStepPassword(const std::string& step) { return BlankPassword(step, false); }

std::string ZVTaskList::MaskStepPassword(const std::string& step) { return BlankPassword(step, true); }

void ZVTaskList::InvalidateStepPasswords() {
    for (auto& t : tasks_)
        for (auto& step : t->Steps)
            step = BlankStepPassword(step);
}

// --- lock -------------------------------------------------------------------------------

int ZVTaskList::LockTaskFile(int mode, TaskFileLock& lock, Status* why) {
    lock.reset();
    if (mode != 0 && mode != 1)
        return -1;
    // The list's own write is still running (this is a message answered meanwhile): as busy as
    // when another program holds the file.
    if (writing_) {
        if (why)
            *why = Status::Error(tfLockTimedOut, msg::TaskFileLockTimedOut);
        return -2;
    }
    auto mutex = OpenTaskFileMutex();
    if (!mutex) {
        if (why)
            *why = Status::Error(tfNoMutex, msg::TaskFileLockTimedOut);
        return -1;
    }
    switch (mutex->Wait(LockTimeoutMs)) {
    case MutexWait::Acquired:
        break;
    case MutexWait::TimedOut:
        if (why)
            *why = Status::Error(tfLockTimedOut, msg::TaskFileLockTimedOut);
        return -2;
    case MutexWait::Failed:
        if (why)
            *why = Status::Error(tfNoMutex, msg::TaskFileLockTimedOut);
        return -1;
    }
    lock.list_ = this;
    lock.mutex_ = std::move(mutex);
    Locked = true;
    Status reload = ReloadTaskFile();
    if (!reload) {
        UnlockTaskFile(lock);
        if (why)
            *why = reload;
        return -3;
    }
    if (why)
        *why = Status::Ok();
    return mode;
}

void ZVTaskList::UnlockTaskFile(TaskFileLock& lock) {
    if (lock.mutex_) {
        lock.mutex_->Release();
        lock.mutex_.reset();
    }
    lock.list_ = nullptr;
    Locked = false;
}

} // namespace zv

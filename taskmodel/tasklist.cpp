#include "taskmodel/tasklist.h"

#include <algorithm>
#include <unordered_map>

#include "base/fileio.h"
#include "taskmodel/crc16.h"
#include "taskmodel/messages.h"
#include "taskmodel/password.h"
#include "taskmodel/stepparams.h"

namespace zv {
namespace {

constexpr size_t MarkerLength = 10;
const char* const CommentLines[] = {"******", "*", "*  THIS IS A MACHINE GENERATED FILE - DO NOT MODIFY!!", "*",
                                    "******"};
const std::string RecordSeparator = "\x0B";

std::string FirstLineOf(const std::string& bytes) {
    size_t end = bytes.find_first_of("\r\n");
    return end == std::string::npos ? bytes : bytes.substr(0, end);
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
    if (version < 0 || version > 4 || line.compare(0, MarkerLength, "__ZVTLST__") != 0)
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

ZVTask* ZVTaskList::FindTask(const std::string& name) const {
    for (auto& t : tasks_)
        if (t->Name == name)
            return t.get();
    return nullptr;
}

int ZVTaskList::IndexOfTask(const std::string& name) const {
    for (size_t i = 0; i < tasks_.size(); ++i)
        if (tasks_[i]->Name == name)
            return static_cast<int>(i);
    return -1;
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
}

void ZVTaskList::DeleteTask(ZVTask* task) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(), [task](const auto& p) { return p.get() == task; });
    if (it != tasks_.end())
        DeleteTaskAt(static_cast<int>(it - tasks_.begin()));
}

void ZVTaskList::Clear() {
    tasks_.clear();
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
    auto bytes = ReadFileBytes(fileName);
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
    const char* marker = MarkerOf(kind);
    std::string header = marker ? marker : "";
    header += "4_" + IntToStr(Crc16OfText(recordText)) + "_" + (PasswordProtected ? "1" : "0") + "_";
    if (PasswordProtected)
        header += ListPassword;
    return header;
}

namespace {

void ParseProtection(const std::string& line, bool& isProtected, std::string& password) {
    isProtected = false;
    password.clear();
    if (line.size() < MarkerLength)
        return;
    std::string rest = line.substr(MarkerLength);
    for (int i = 0; i < 2; ++i) {
        size_t bar = rest.find('_');
        if (bar == std::string::npos)
            return;
        rest.erase(0, bar + 1);
    }
    isProtected = !rest.empty() && rest[0] == '1';
    size_t bar = rest.find('_');
    if (bar == std::string::npos)
        return;
    rest.erase(0, bar + 1);
    password = rest.substr(0, rest.find('_'));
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
    auto current = ReadFileBytes(FileName);
    if (!current)
        return Status::Ok(); // nothing to keep yet
    // A damaged file, or one created empty because the list had vanished, never becomes the
    // copy the user is told to fall back on; a list without tasks never replaces one with tasks.
    const FileInspection now = InspectTaskFile(*current);
    if (!now.Sound)
        return Status::Ok();
    const std::string backup = BackupFileName(FileName);
    if (!now.HoldsTasks) {
        auto old = ReadFileBytes(backup);
        if (old && !old->empty()) {
            const FileInspection kept = InspectTaskFile(*old);
            if (kept.HoldsTasks || !kept.Sound)
                return Status::Ok();
        }
    }
    if (!CopyFileOverwrite(FileName, backup))
        return Status::Error(tfWriteFailed, msg::CantWriteTaskFile, msg::CantWriteTaskFileTitle);
    return Status::Ok();
}

Status ZVTaskList::SaveTaskFile() {
    auto fail = [] { return Status::Error(tfWriteFailed, msg::CantWriteTaskFile, msg::CantWriteTaskFileTitle); };
    // The same bytes as BuildFileText; a task whose fingerprint is the one it was last written
    // from is copied from the bytes written then instead of being formatted again.
    auto image = std::make_unique<WrittenFile>();
    std::string recordText;
    recordText.reserve(written_ ? written_->Bytes.size() : tasks_.size() * 256);
    image->Records.reserve(tasks_.size());
    for (size_t i = 0; i < tasks_.size(); ++i) {
        const ZVTask& t = *tasks_[i];
        const uint64_t fingerprint = t.TextFingerprint();
        const size_t begin = recordText.size();
        if (written_ && i < written_->Records.size() && written_->Records[i].Fingerprint == fingerprint) {
            const auto& old = written_->Records[i];
            recordText.append(written_->Bytes, old.Begin, old.End - old.Begin);
        } else {
            recordText += RecordSeparator;
            recordText += "\r\n";
            t.AppendText(recordText, true);
        }
        image->Records.push_back({&t, fingerprint, begin, recordText.size()});
    }
    image->Header = BuildHeaderLine(recordText, fmTaskList);
    std::string out = image->Header + "\r\n";
    for (const char* line : CommentLines) {
        out += line;
        out += "\r\n";
    }
    const size_t recordsAt = out.size();
    out.reserve(out.size() + recordText.size());
    out += recordText;
    recordText = {};
    for (auto& r : image->Records) {
        r.Begin += recordsAt;
        r.End += recordsAt;
    }

    // A file that is still as this list wrote it is sound and holds tasks: it becomes the
    // backup by a link. Any other file goes through the backup rules first.
    const bool linkBackup = !keepBackup_ && written_ && !written_->Records.empty() && FileIsAsWritten();
    written_.reset();
    const bool saved = linkBackup ? WriteFileKeepingBackup(FileName, out, BackupFileName(FileName))
                                  : BackUpTaskFile().ok() && WriteFileReplacing(FileName, out);
    if (!saved)
        return fail();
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
    // Same size, same time and the same header (which holds the checksum) as written.
    const auto stamp = GetFileStamp(FileName);
    if (!stamp || !(*stamp == written_->Stamp))
        return false;
    const auto start = ReadFileStart(FileName, written_->Header.size() + 2);
    return start && *start == written_->Header + "\r\n";
}

bool ZVTaskList::UnchangedSinceWritten() const {
    if (!written_ || written_->Records.size() != tasks_.size() || !FileIsAsWritten())
        return false;
    // The merge would put the written values back into the same task objects: only when
    // none changed meanwhile is there nothing to put back.
    for (size_t i = 0; i < tasks_.size(); ++i) {
        const auto& r = written_->Records[i];
        if (r.Task != tasks_[i].get() || r.Fingerprint != tasks_[i]->TextFingerprint())
            return false;
    }
    return true;
}

// --- reading ----------------------------------------------------------------------------

Status ZVTaskList::LoadTaskFile() {
    auto bytes = ReadFileBytes(FileName);
    const std::string line = bytes ? FirstLineOf(*bytes) : std::string();
    const int version = bytes ? FileHeaderVersion(*bytes) : -1;
    // A file of another kind or of a later version would be misread: refuse it like a damaged one.
    if (version < 0 || version > 4 || line.compare(0, MarkerLength, MarkerOf(fmTaskList)) != 0)
        return Status::Error(tfUnreadableHeader, msg::CorruptTaskFile, msg::CorruptTaskFileTitle);
    FileVersion = version;
    return ApplyFile(*bytes, false);
}

Status ZVTaskList::ReloadTaskFile(const std::string&) {
    // The common case under the lock: the file is as this list wrote it, nothing to merge.
    if (UnchangedSinceWritten()) {
        FileVersion = HeaderVersion(written_->Header);
        ParseProtection(written_->Header, PasswordProtected, ListPassword);
        Link();
        return Status::Ok();
    }
    auto bytes = ReadFileBytes(FileName);
    if (!bytes)
        return ReadTaskFile(true);
    const std::string line = FirstLineOf(*bytes);
    const int version = FileHeaderVersion(*bytes);
    if (version < 0 || version > 4 || line.compare(0, MarkerLength, MarkerOf(fmTaskList)) != 0)
        return Status::Error(tfUnreadableHeader, msg::CorruptTaskFile, msg::CorruptTaskFileTitle);
    FileVersion = version;
    return ApplyFile(*bytes, true);
}

Status ZVTaskList::ReadTaskFile(bool merge) {
    auto bytes = ReadFileBytes(FileName);
    if (!bytes) {
        if (FileExists(FileName) || !CreateEmptyFile(FileName))
            return Status::Error(tfCannotCreate, msg::CannotCreateTaskFile, msg::ZentrovaErrorTitle);
        bytes = std::string();
    }
    return ApplyFile(*bytes, merge);
}

Status ZVTaskList::ApplyFile(const std::string& bytes, bool merge) {
    const int version = FileVersion;
    LineCursor cursor(bytes);
    const std::string header(cursor.Next());
    bool isProtected = false;
    std::string password;
    if (version > 3 && !bytes.empty()) {
        for (size_t i = 0; i < std::size(CommentLines); ++i) {
            if (cursor.AtEnd())
                return Status::Error(tfCorruptRecords, msg::UnreadableTaskFile, msg::TaskFileErrorTitle);
            cursor.Next();
        }
        ParseProtection(header, isProtected, password);
    }
    const std::string_view records = std::string_view(bytes).substr(cursor.Offset());

    bool checksumMatches = true;
    if (version >= 1 && !bytes.empty()) {
        const int stored = HeaderCrc(header);
        checksumMatches = stored >= 0 && static_cast<uint16_t>(stored) == CrcOfLines(records);
    }

    // Everything is read into new tasks first: a damaged file leaves the list as it was.
    std::vector<std::unique_ptr<ZVTask>> read;
    try {
        TaskTextReader reader(records);
        const TaskTextForm form{version, false, true};
        while (!reader.AtEnd()) {
            if (version >= 1 && reader.View().find(RecordSeparator) == std::string_view::npos)
                return Status::Error(tfCorruptRecords, msg::UnreadableTaskFile, msg::TaskFileErrorTitle);
            auto task = std::make_unique<ZVTask>();
            ReadTaskFields(reader, *task, form);
            read.push_back(std::move(task));
        }
    } catch (const TaskTextError& e) {
        return Status::Error(tfConversion, msg::UnreadableTaskFile + std::string("  (") + e.Message + ")",
                             msg::TaskFileErrorTitle);
    }

    if (!checksumMatches) {
        const bool goOn = OnChecksumMismatch && OnChecksumMismatch();
        Reserved16 = 0;
        // The damaged file and whatever this list saves from it stay out of the backup.
        if (goOn)
            keepBackup_ = true;
        if (!goOn)
            return Status::Error(tfChecksumRefused, msg::InvalidatePasswords, msg::InvalidatePasswordsTitle);
    }

    if (version > 3) {
        PasswordProtected = isProtected;
        ListPassword = password;
    } else {
        PasswordProtected = false;
        ListPassword.clear();
    }

    if (!merge) {
        tasks_ = std::move(read);
    } else {
        // Merge by name: existing task objects keep their identity and place; new ones are
        // appended; tasks no longer in the file are deleted.
        std::unordered_map<std::string, ZVTask*> byName;
        byName.reserve(tasks_.size() * 2);
        for (auto& t : tasks_) {
            t->Seen = false;
            byName.emplace(t->Name, t.get());
        }
        for (auto& fresh : read) {
            auto it = byName.find(fresh->Name);
            if (it != byName.end()) {
                MoveTaskFields(std::move(*fresh), *it->second);
                it->second->Seen = true;
            } else {
                fresh->Seen = true;
                byName.emplace(fresh->Name, fresh.get());
                tasks_.push_back(std::move(fresh));
            }
        }
        tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->Seen; }),
                     tasks_.end());
        for (auto& t : tasks_)
            t->Seen = false;
    }
    Link();
    if (!checksumMatches)
        InvalidateStepPasswords();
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

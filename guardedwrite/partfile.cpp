#include "guardedwrite/partfile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/ownfilenames.h"
#include "base/textconv.h"

namespace zv {
namespace {

// The first line of every record: a file named like one that does not begin so is none of ours.
constexpr std::string_view RecordHeader = "Zentrova download part files\n";

std::string Hex(uint64_t value, int digits) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        text += Digits[(value >> shift) & 15];
    return text;
}

// A part file the record lists as made and not yet put in place or removed.
struct Outstanding {
    std::string Path;
    std::optional<FileId> Id; // none when its program ended between making it and writing this
};

std::optional<uint64_t> HexNumber(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The record's lines: "+ <path>" before a part file is made, "= <volume>:<index> <path>" once it
// is, "- <path>" once it is gone.
std::string RecordLine(char what, const std::string& path, const std::optional<FileId>& id = std::nullopt) {
    std::string line(1, what);
    line += ' ';
    if (id)
        line += Hex(id->Volume, 16) + ":" + Hex(id->Index, 16) + " ";
    return line + path + "\n";
}

std::vector<Outstanding> ReadRecord(std::string_view text) {
    std::vector<Outstanding> out;
    const auto find = [&](std::string_view path) {
        return std::find_if(out.begin(), out.end(), [&](const Outstanding& o) { return o.Path == path; });
    };
    LineCursor lines(text.substr(RecordHeader.size()));
    while (!lines.AtEnd()) {
        const std::string_view line = lines.Next();
        if (line.size() < 3 || line[1] != ' ')
            continue;
        const std::string_view rest = line.substr(2);
        if (line[0] == '+') {
            out.push_back({std::string(rest), std::nullopt});
        } else if (line[0] == '-') {
            if (auto at = find(rest); at != out.end())
                out.erase(at);
        } else if (line[0] == '=' && rest.size() > 34 && rest[16] == ':' && rest[33] == ' ') {
            const auto volume = HexNumber(rest.substr(0, 16));
            const auto index = HexNumber(rest.substr(17, 16));
            if (auto at = find(rest.substr(34)); at != out.end() && volume && index)
                at->Id = FileId{*volume, *index};
        }
    }
    return out;
}

// The number of the volume of the folders part files are made in, asked once per folder for a
// few seconds: under Wine each question costs milliseconds, as much as a small download's whole
// local work otherwise. Kept that short, an answer outlives a change of the volume at the folder
// only for moments; a part file then recorded with the volume the folder had cannot be taken
// for the file at its name at the next start (it is left there, never another file removed).
class VolumeOfFolder {
public:
    std::optional<uint64_t> Known(const std::string& folder) {
        std::lock_guard lock(mutex_);
        const auto at = known_.find(folder);
        if (at != known_.end() && std::chrono::steady_clock::now() - at->second.Asked < KeptFor)
            return at->second.Volume;
        return std::nullopt;
    }

    void Learn(const std::string& folder, uint64_t volume) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        if (known_.size() >= 64) // a few folders at a time: the oldest answers go
            std::erase_if(known_, [&](const auto& k) { return now - k.second.Asked >= KeptFor; });
        known_[folder] = {volume, now};
    }

private:
    static constexpr std::chrono::seconds KeptFor{5};
    struct Answer {
        uint64_t Volume;
        std::chrono::steady_clock::time_point Asked;
    };
    std::mutex mutex_;
    std::map<std::string, Answer> known_;
};

// The thread that asks a volume's number for a part file while its download's first commands go
// out: one for the program, made at its first question (under Wine making a thread costs as much
// as the question). It takes one question at a time; while it is busy, a download asks on its
// own thread, so a volume slow to answer holds up no download of another folder.
class VolumeQuestions {
public:
    static VolumeQuestions& Of() {
        // Never destroyed: its thread waits on it while the process ends, and a join among the
        // destructors at exit could wait for ever on a thread the system stopped.
        static VolumeQuestions* const questions = new VolumeQuestions;
        return *questions;
    }

    // The answer to come; none when the thread is busy or cannot be made. The file stays open
    // until the answer came.
    std::future<std::optional<uint64_t>> Ask(const StagedFile& file) {
        std::unique_lock lock(mutex_);
        if (busy_)
            return {};
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Work(); });
            } catch (const std::system_error&) {
                return {};
            }
        }
        busy_ = true;
        question_ = std::packaged_task<std::optional<uint64_t>()>([&file] { return file.Volume(); });
        auto answer = question_.get_future();
        lock.unlock();
        asked_.notify_one();
        return answer;
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            asked_.wait(lock, [&] { return question_.valid(); });
            auto question = std::move(question_);
            lock.unlock();
            question();
            lock.lock();
            busy_ = false;
        }
    }

    std::mutex mutex_;
    std::condition_variable asked_;
    std::packaged_task<std::optional<uint64_t>()> question_;
    bool busy_ = false; // from the question to its answer
    std::thread thread_;
};

VolumeOfFolder& Volumes() {
    static VolumeOfFolder volumes;
    return volumes;
}

class PartFileRecord {
public:
    static PartFileRecord& Of() {
        static PartFileRecord record;
        return record;
    }

    void KeepIn(const std::string& folder) {
        std::lock_guard lock(mutex_);
        // The record moves to the new folder once no part file it lists is outstanding.
        if (folder != folder_ && outstanding_ == 0) {
            file_.Remove();
            folder_ = folder;
        }
        RemoveWhatEndedRunsLeft(folder);
    }

    void Remember(const std::string& path) {
        std::lock_guard lock(mutex_);
        ++outstanding_;
        if (Open())
            (void)file_.Append(RecordLine('+', path));
    }

    void Made(const std::string& path, const std::optional<FileId>& id) {
        std::lock_guard lock(mutex_);
        if (file_ && id)
            (void)file_.Append(RecordLine('=', path, id));
    }

    void Forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (!file_)
            --outstanding_;
        else if (--outstanding_ > 0)
            (void)file_.Append(RecordLine('-', path));
        else if (file_.Clear()) // nothing outstanding: the record starts again, so it stays small
            (void)file_.Append(RecordHeader);
    }

private:
    // The record, made at the first part file. One that cannot be made or written costs nothing
    // but the clean-up after an end midway.
    bool Open() {
        for (int attempt = 0; !file_ && !folder_.empty() && attempt < 16; ++attempt) {
            HeldFile made = HeldFile::CreateNew(folder_ + OwnFileShortName(OwnFileKind::PartRecord, NewFileTag()));
            if (made && made.Append(RecordHeader))
                file_ = std::move(made);
            else
                made.Remove();
        }
        return static_cast<bool>(file_);
    }

    static void RemoveWhatEndedRunsLeft(const std::string& folder) {
        for (const FolderFile& f : FilesInFolder(folder, OwnFileEnding(OwnFileKind::PartRecord))) {
            if (const auto own = ParseOwnFileName(f.Name); !own || own->Kind != OwnFileKind::PartRecord)
                continue;
            // Held: its program runs.
            HeldFile record = HeldFile::TakeOver(folder + f.Name);
            const auto text = record ? record.ReadAll() : std::nullopt;
            if (!text || !text->starts_with(RecordHeader))
                continue;
            std::string kept;
            for (const Outstanding& o : ReadRecord(*text))
                if (RemoveRecordedFile(o.Path, o.Id) == RecordedFile::InUse)
                    kept += RecordLine('+', o.Path) + (o.Id ? RecordLine('=', o.Path, o.Id) : std::string());
            // What could not go yet is tried again at the next start.
            if (kept.empty())
                record.Remove();
            else if (record.Clear())
                (void)record.Append(std::string(RecordHeader) + kept);
        }
    }

    std::mutex mutex_;
    std::string folder_;
    HeldFile file_;
    size_t outstanding_ = 0;
};

} // namespace

void KeepPartFileRecordIn(const std::string& folder) { PartFileRecord::Of().KeepIn(folder); }

bool IsPartFileName(std::string_view path) { return IsOwnFileName(path, OwnFileKind::PartFile); }

std::string PartFilePath(const std::string& target, uint32_t tag) {
    return OwnSiblingPath(target, OwnFileKind::PartFile, tag, MaxPlainPath);
}

PartFile::~PartFile() { Drop(); }

void PartFile::Drop() {
    if (!file_)
        return;
    if (volume_.valid())
        volume_.wait(); // the question reads the handle
    volume_ = {};
    identified_ = true; // nothing more to record of this file
    const std::string path = file_.Path();
    file_.Drop();
    PartFileRecord::Of().Forget(path);
}

bool PartFile::Hold(const std::string& target) {
    Drop();
    target_ = target;
    // The names are taken in the held folder as given: they are the ones the system stores.
    const std::string full = SystemFullPath(target);
    name_ = ExtractFileName(full);
    folder_ = HeldFolder::Open(ExtractFilePath(full));
    return static_cast<bool>(folder_);
}

PartFile::Start PartFile::Begin() {
    Drop();
    if (!folder_)
        return Start::Failed;
    // The part file goes where the target's path leads: the folder judged must still lie there.
    if (!folder_.AtItsPath())
        return Start::FolderMoved;
    const bool byPath = !RenamesFollowTheHeldFolder();
    PartFileRecord& record = PartFileRecord::Of();
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string path = folder_.Path() + ExtractFileName(PartFilePath(folder_.Path() + name_, NewFileTag()));
        record.Remember(path);
        StagedFile::Outcome outcome = StagedFile::Outcome::Failed;
        file_ = StagedFile::CreateIn(folder_, ExtractFileName(path), &outcome);
        if (file_) {
            Identify();
            if (byPath && !AtItsPath()) {
                Drop();
                return Start::FolderMoved;
            }
            return Start::Made;
        }
        record.Forget(path);
        if (outcome != StagedFile::Outcome::NameTaken)
            break;
    }
    return Start::Failed;
}

void PartFile::Identify() {
    index_ = file_.Index();
    identified_ = false;
#ifdef _WIN32
    // A volume's number not known for this folder is asked beside the download's first commands:
    // under Wine it costs milliseconds, a small download's round trips as many. The file stays
    // empty until its identity is in the record. (Elsewhere it is the file's device, at no cost,
    // and a child a test forks would wait on a thread it does not have.)
    if (index_ && !Volumes().Known(ExtractFilePath(file_.Path())))
        volume_ = VolumeQuestions::Of().Ask(file_);
#endif
    if (!volume_.valid())
        IdentityBeforeTheFirstByte();
}

void PartFile::IdentityBeforeTheFirstByte() {
    if (identified_)
        return;
    identified_ = true;
    const std::string folder = ExtractFilePath(file_.Path());
    std::optional<uint64_t> volume;
    if (volume_.valid()) {
        volume = volume_.get();
        if (volume)
            Volumes().Learn(folder, *volume);
    } else if (index_) {
        volume = Volumes().Known(folder);
        if (!volume && (volume = file_.Volume()))
            Volumes().Learn(folder, *volume);
    }
    PartFileRecord::Of().Made(file_.Path(), index_ && volume ? std::optional<FileId>(FileId{*volume, *index_})
                                                              : std::nullopt);
}

bool PartFile::Write(std::string_view bytes) {
    IdentityBeforeTheFirstByte();
    flushed_ = settledFree_ = false; // bytes written after a flush are flushed again before the replace
    return file_.WriteBytes(bytes);
}

void PartFile::Settle() {
    settledFree_ = !folder_.MayHold(name_);
    flushed_ = !settledFree_ && file_.Flush();
}

bool PartFile::AtItsPath() const {
    if (!file_ || !index_)
        return false;
    const auto there = FileIndexAt(file_.Path());
    return there && *there == *index_;
}

bool PartFile::Finish() {
    IdentityBeforeTheFirstByte();
    const std::string path = file_.Path();
    const auto index = index_;
    // Where no file had the target's name as the bytes came in, the part file takes the name only
    // while none has it, and needs no flush (nor another look for the name, which under Wine reads
    // through the whole folder); one put there since is replaced as any, flushed first.
    StagedFile::Placed placed = StagedFile::Placed::Taken;
    if (std::exchange(settledFree_, false))
        placed = file_.PutInPlaceInIfFree(folder_, name_);
    if (placed == StagedFile::Placed::Failed ||
        (placed == StagedFile::Placed::Taken &&
         !file_.PutInPlaceIn(folder_, name_, !flushed_ && folder_.MayHold(name_))))
        return false;
    PartFileRecord::Of().Forget(path);
    if (RenamesFollowTheHeldFolder()) {
        const auto there = folder_.IndexOf(name_);
        return index && there && *there == *index;
    }
    // The rename went by the path the held folder had: what lies at the target's path now must
    // be the file written, in the held folder.
    const auto there = FileIndexAt(target_);
    return index && there && *there == *index && folder_.AtItsPath();
}

} // namespace zv

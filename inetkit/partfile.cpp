#include "inetkit/partfile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/ownfilenames.h"
#include "base/textconv.h"

namespace zv::inet {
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
    std::optional<FileId> IdOf(const StagedFile& file) {
        const auto index = file.Index();
        if (!index)
            return std::nullopt;
        const std::string folder = ExtractFilePath(file.Path());
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            const auto at = known_.find(folder);
            if (at != known_.end() && now - at->second.Asked < KeptFor)
                return FileId{at->second.Volume, *index};
        }
        const auto volume = file.Volume();
        if (!volume)
            return std::nullopt;
        std::lock_guard lock(mutex_);
        if (known_.size() >= 64) // a few folders at a time: the oldest answers go
            std::erase_if(known_, [&](const auto& k) { return now - k.second.Asked >= KeptFor; });
        known_[folder] = {*volume, now};
        return FileId{*volume, *index};
    }

private:
    static constexpr std::chrono::seconds KeptFor{5};
    struct Known {
        uint64_t Volume;
        std::chrono::steady_clock::time_point Asked;
    };
    std::mutex mutex_;
    std::map<std::string, Known> known_;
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
    const std::string path = file_.Path();
    file_.Drop();
    PartFileRecord::Of().Forget(path);
}

bool PartFile::Begin(const std::string& target) {
    Drop();
    target_ = target;
    PartFileRecord& record = PartFileRecord::Of();
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string path = PartFilePath(target, NewFileTag());
        record.Remember(path);
        StagedFile::Outcome outcome = StagedFile::Outcome::Failed;
        file_ = StagedFile::Create(path, &outcome);
        if (file_) {
            record.Made(path, Volumes().IdOf(file_));
            return true;
        }
        record.Forget(path);
        if (outcome != StagedFile::Outcome::NameTaken)
            break;
    }
    return false;
}

bool PartFile::Finish() {
    const std::string path = file_.Path();
    if (!file_.PutInPlaceOf(target_, FileExists(target_)))
        return false;
    PartFileRecord::Of().Forget(path);
    return true;
}

} // namespace zv::inet

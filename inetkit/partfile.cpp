#include "inetkit/partfile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "base/textconv.h"

namespace zv::inet {
namespace {

constexpr std::string_view Extension = ".zvpart";
constexpr std::string_view TagMark = "~zv";
constexpr size_t TagDigits = 8;

// The start times of this program's downloads under way.
class RunningDownloads {
public:
    static RunningDownloads& Of() {
        static RunningDownloads running;
        return running;
    }
    int64_t Start() {
        std::lock_guard lock(mutex_);
        // Distinct and rising: a start is its own key.
        const int64_t now = std::max(FileClockNow(), last_ + 1);
        last_ = now;
        starts_.insert(now);
        return now;
    }
    void End(int64_t start) {
        std::lock_guard lock(mutex_);
        starts_.erase(start);
    }
    int64_t Earliest() {
        std::lock_guard lock(mutex_);
        return starts_.empty() ? FileClockNow() : *starts_.begin();
    }

private:
    std::mutex mutex_;
    std::set<int64_t> starts_;
    int64_t last_ = 0;
};

uint32_t NewTag() {
    static std::atomic<uint64_t> state{[] {
        std::random_device seed;
        return (static_cast<uint64_t>(seed()) << 32) ^ seed() ^
               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }()};
    // splitmix64 over a shared counter: every call its own value.
    uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

bool IsPartFileName(std::string_view name) {
    const size_t tagged = TagMark.size() + TagDigits + Extension.size();
    if (name.size() < tagged || !SameText(name.substr(name.size() - Extension.size()), Extension))
        return false;
    const std::string_view tag = name.substr(name.size() - tagged, TagMark.size() + TagDigits);
    if (!SameText(tag.substr(0, TagMark.size()), TagMark) ||
        !std::all_of(tag.begin() + static_cast<ptrdiff_t>(TagMark.size()), tag.end(), IsHexDigit))
        return false;
    // The short name alone, or a target's name and a dot before it.
    return name.size() == tagged || name[name.size() - tagged - 1] == '.';
}

std::string PartFilePath(const std::string& target, uint32_t tag) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string name(TagMark);
    for (int shift = 28; shift >= 0; shift -= 4)
        name += Digits[(tag >> shift) & 15];
    name += Extension;
    const std::string beside = target + "." + name;
    if (beside.size() <= MaxPlainPath && ExtractFileName(beside).size() <= MaxFileName)
        return beside;
    return ExtractFilePath(target) + name;
}

size_t RemoveLeftPartFiles(const std::string& folder, int64_t before) {
    size_t removed = 0;
    for (const FolderFile& f : FilesInFolder(folder, Extension))
        if (f.Modified < before && IsPartFileName(f.Name) && RemoveFileUnlessOpen(folder + f.Name))
            ++removed;
    return removed;
}

PartFile::~PartFile() {
    file_.Drop();
    EndRunning();
}

void PartFile::EndRunning() {
    if (started_ != 0)
        RunningDownloads::Of().End(std::exchange(started_, 0));
}

bool PartFile::Begin(const std::string& target) {
    file_.Drop();
    EndRunning();
    target_ = target;
    started_ = RunningDownloads::Of().Start();
    // Older than every download under way, by more than the coarsest file times (two seconds).
    const int64_t before = RunningDownloads::Of().Earliest() - 2 * FileClockTicksPerSecond();
    (void)RemoveLeftPartFiles(ExtractFilePath(target), before);
    for (int attempt = 0; attempt < 64; ++attempt) {
        StagedFile::Outcome outcome = StagedFile::Outcome::Failed;
        file_ = StagedFile::Create(PartFilePath(target, NewTag()), &outcome);
        if (file_)
            return true;
        if (outcome != StagedFile::Outcome::NameTaken)
            break;
    }
    EndRunning();
    return false;
}

bool PartFile::Finish() {
    if (!file_.PutInPlaceOf(target_))
        return false;
    EndRunning();
    return true;
}

} // namespace zv::inet

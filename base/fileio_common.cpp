/*
 * Each write here first creates a staged file beside the target under a fresh tagged name, fills
 * it through FileAccess::Write, and then renames it over the target with PutInPlaceOf, so the
 * target changes only at that final step. WriteFileKeepingBackup first puts the current target
 * under the backup name, as a hard link where the system allows and as a copy otherwise, and only
 * then puts the staged file in place. NewFileTag supplies the tags for those names, and
 * SystemFileAccess is the shared default FileAccess. The file also holds the move operations of
 * StagedFile and HeldFolder, the words for write failures, and the splitting of a path at its last
 * separator.
 */
#include "base/fileio.h"

#include <atomic>
#include <chrono>
#include <random>
#include <utility>

#include "base/fileio_internal.h"
#include "base/ownfilenames.h"

namespace zv {

// The write functions below do all their reading and writing through a FileAccess; this default
// goes straight to the system.
std::optional<std::string> FileAccess::ReadFileBytes(const std::string& path) { return zv::ReadFileBytes(path); }

bool FileAccess::Write(StagedFile& file, std::string_view bytes) { return file.WriteBytes(bytes); }

FileAccess& SystemFileAccess() {
    // A function-local static is created once, on first use, with thread-safe initialisation, so
    // every caller shares one instance.
    static FileAccess system;
    return system;
}

// The moved-from object is left with NoHandle for both its file and its folder, so only this
// object acts on the file afterwards.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, NoHandle)),
      removedWithHandle_(std::exchange(other.removedWithHandle_, false)),
      folder_(std::exchange(other.folder_, NoHandle)), name_(std::move(other.name_)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // Drop releases whatever file this object held before it takes over other's.
        Drop();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, NoHandle);
        removedWithHandle_ = std::exchange(other.removedWithHandle_, false);
        folder_ = std::exchange(other.folder_, NoHandle);
        name_ = std::move(other.name_);
    }
    return *this;
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, NoHandle)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        // Moving *this into a local hands the old handle to gone, whose destructor closes it at
        // the end of the block, after this object has taken other's.
        HeldFolder gone(std::move(*this));
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, NoHandle);
    }
    return *this;
}

bool HeldFolder::AtItsPath() const {
    const auto index = Index();
    // An empty path stands for the current folder. The result is true only when both indexes exist
    // and match; after the folder is renamed, its old path names another folder or nothing, and
    // the result is false.
    const auto there = index ? FileIndexAt(path_.empty() ? std::string(".") : path_) : std::nullopt;
    return there && *there == *index;
}

uint32_t NewFileTag() {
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

namespace {

// A staged file beside the target under a name of its own; a name another file has is passed by,
// never opened or removed.
StagedFile StageBeside(const std::string& path) {
    // Only NameTaken leads to another name; any other failure returns at once. After 16 taken
    // names, an empty StagedFile is returned.
    for (int attempt = 0; attempt < 16; ++attempt) {
        StagedFile::Outcome outcome = StagedFile::Outcome::Failed;
        StagedFile file = StagedFile::Create(OwnSiblingPath(path, OwnFileKind::Staged, NewFileTag()), &outcome);
        if (file)
            file.RemoveWithHandle();
        if (file || outcome != StagedFile::Outcome::NameTaken)
            return file;
    }
    return {};
}

} // namespace

bool WriteFileReplacing(const std::string& path, const std::string& bytes, FileAccess& files) {
    StagedFile temp = StageBeside(path);
    // Each step runs only if the one before it succeeded.
    return temp && files.Write(temp, bytes) && temp.PutInPlaceOf(path);
}

bool WriteFileKeepingBackup(const std::string& path, const std::string& bytes, const std::string& backup,
                            FileAccess& files) {
    StagedFile temp = StageBeside(path);
    if (!temp || !files.Write(temp, bytes))
        return false;
    // A target that does not exist needs no backup. When both the link and the copy fail, the
    // target is left untouched and the result is false.
    if (FileExists(path) && !internal::LinkAsBackup(path, backup) && !CopyFileOverwrite(path, backup, files))
        return false;
    return temp.PutInPlaceOf(path);
}

bool CopyFileOverwrite(const std::string& from, const std::string& to, FileAccess& files) {
    const auto bytes = files.ReadFileBytes(from);
    // An empty source reads as an empty string, not as nullopt, so it is still written.
    return bytes && WriteFileReplacing(to, *bytes, files);
}

const char* internal::WordsOf(WriteFailure kind) {
    switch (kind) {
    case WriteFailure::DiskFull:
        return "the disk is full";
    case WriteFailure::ReadOnly:
        return "the disk or folder is read-only";
    case WriteFailure::Held:
        return "another program holds it open";
    case WriteFailure::NoFolder:
        return "its folder does not exist";
    case WriteFailure::Denied:
        break;
    }
    // Denied reaches this line, and so does any value outside the enum.
    return "access is denied (the folder or the file is read-only, or closed to this user)";
}

std::string ExtractFilePath(const std::string& path) {
    // ':' also splits the path, and the separator stays in the result: "a/b.txt" gives "a/", "C:x"
    // gives "C:", and a path with no separator gives "".
    size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

} // namespace zv

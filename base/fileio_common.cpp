#include "base/fileio.h"

#include <chrono>
#include <thread>
#include <utility>

#include "base/fileio_internal.h"

namespace zv {

std::optional<std::string> FileAccess::ReadFileBytes(const std::string& path) { return zv::ReadFileBytes(path); }

bool FileAccess::Write(StagedFile& file, std::string_view bytes) { return file.WriteBytes(bytes); }

FileAccess& SystemFileAccess() {
    static FileAccess system;
    return system;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, NoHandle)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        Drop();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, NoHandle);
    }
    return *this;
}

namespace {

// A staged file beside the target, by the name "<target>.zvtmp". One left there by a write that
// was cut off (its program ended) is removed first; one that another write holds open just then
// is waited for (up to two seconds).
StagedFile StageBeside(const std::string& path) {
    using Clock = std::chrono::steady_clock;
    const std::string temp = path + ".zvtmp";
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        StagedFile::Outcome outcome = StagedFile::Outcome::Failed;
        StagedFile file = StagedFile::Create(temp, &outcome);
        if (file || outcome != StagedFile::Outcome::NameTaken)
            return file;
        const bool removed = RemoveFileUnlessOpen(temp);
        if (Clock::now() >= giveUp)
            return file;
        if (!removed)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

bool WriteFileReplacing(const std::string& path, const std::string& bytes, FileAccess& files) {
    StagedFile temp = StageBeside(path);
    return temp && files.Write(temp, bytes) && temp.PutInPlaceOf(path);
}

bool WriteFileKeepingBackup(const std::string& path, const std::string& bytes, const std::string& backup,
                            FileAccess& files) {
    StagedFile temp = StageBeside(path);
    if (!temp || !files.Write(temp, bytes))
        return false;
    if (FileExists(path) && !internal::LinkAsBackup(path, backup) && !CopyFileOverwrite(path, backup, files))
        return false;
    return temp.PutInPlaceOf(path);
}

bool CopyFileOverwrite(const std::string& from, const std::string& to, FileAccess& files) {
    const auto bytes = files.ReadFileBytes(from);
    return bytes && WriteFileReplacing(to, *bytes, files);
}

std::string ExtractFilePath(const std::string& path) {
    size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

} // namespace zv

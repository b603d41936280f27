/*
 * File queries and reads go through stat and read. Staged files are created with O_EXCL and locked
 * with flock, and folder-relative work goes through a held directory descriptor and the *at calls.
 * A staged file is made by Create or CreateIn and filled by WriteBytes. It is then renamed over a
 * target by PutInPlaceOf or MoveInHeldFolder, or emptied and unlinked by Drop; Keep only closes
 * it. The removal helpers take the same flock before they unlink, so a file still locked by its
 * writer stays. Times are nanoseconds since the epoch.
 */
#include "base/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/fileio_internal.h"
#include "base/ownfilenames.h"
#include "base/textconv.h"

namespace zv {

bool FileExists(const std::string& path) {
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file counts; a folder does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileStamp> GetFileStamp(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // For example, 1 s and 500 ns give 1000000500, the unit that FileClockTicksPerSecond reports.
    return FileStamp{static_cast<int64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<std::string> ReadFileStart(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    // Short reads loop until maxBytes or end of file; a maxBytes of 0 reads nothing and returns an
    // empty string.
    std::string out(maxBytes, '\0');
    size_t done = 0;
    while (done < maxBytes) {
        ssize_t n = ::read(fd, out.data() + done, maxBytes - done);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // With maxBytes 4096 and a 100-byte file, the result is 100 bytes.
    out.resize(done);
    return out;
}

std::string WhyFileCannotBeRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // An empty string means the file is readable; otherwise the text is the system's for the errno
    // left by open.
    return std::strerror(errno);
}

std::string WhyWriteFailed(const std::string&) {
    using internal::WriteFailure;
    // errno is read as it stands, so this must follow the failed call with no other errno-setting
    // call in between; the path is not used on this system.
    switch (const int error = errno) {
    case ENOSPC:
    case EDQUOT:
        return internal::WordsOf(WriteFailure::DiskFull);
    case EROFS:
        return internal::WordsOf(WriteFailure::ReadOnly);
    case EBUSY:
    case ETXTBSY:
        return internal::WordsOf(WriteFailure::Held);
    case ENOENT:
    case ENOTDIR:
        return internal::WordsOf(WriteFailure::NoFolder);
    case EACCES:
    case EPERM:
        return internal::WordsOf(WriteFailure::Denied);
    case 0:
        return "the write failed";
    default:
        return std::strerror(error);
    }
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    struct stat st{};
    // The size is only a hint: the loop reads until read returns 0, so a file that grows meanwhile
    // is still read whole.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

// Staged files are held open under an exclusive lock of their own; RemoveFileUnlessOpen takes that
// lock before it removes a file, so a staged file under way is never removed. (Between the file's
// creation and its lock another program could still remove it: a window of the native build alone.)

int64_t FileClockNow() {
    timespec now{};
    // Uses the wall clock in the same unit as GetFileStamp, so stamps and now can be compared
    // directly.
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t FileClockTicksPerSecond() { return 1000000000; }

StagedFile StagedFile::Create(const std::string& path, Outcome* outcome) {
    StagedFile file;
    // O_EXCL fails with EEXIST when the name exists, so another's file is never opened.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (outcome)
            *outcome = errno == EEXIST ? Outcome::NameTaken : Outcome::Failed;
        return file;
    }
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    file.path_ = path;
    file.handle_ = fd;
    if (outcome)
        *outcome = Outcome::Made;
    return file;
}

HeldFolder::~HeldFolder() {
    if (handle_ != NoHandle)
        ::close(static_cast<int>(handle_));
}

HeldFolder HeldFolder::Open(const std::string& folder) {
    HeldFolder held;
    // O_DIRECTORY makes open fail for anything but a directory; an empty folder opens ".", and
    // path_ stays empty.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return held;
    held.handle_ = fd;
    held.path_ = folder;
    // A trailing '/' lets Path() + name form a path; for an empty path_ that path is relative to
    // the current folder.
    if (!held.path_.empty() && held.path_.back() != '/')
        held.path_ += '/';
    return held;
}

std::optional<uint64_t> HeldFolder::Index() const {
    struct stat st{};
    if (handle_ == NoHandle || ::fstat(static_cast<int>(handle_), &st) != 0)
        return std::nullopt;
    // This is the held directory's own inode; AtItsPath compares it with the inode now found at
    // path_.
    return static_cast<uint64_t>(st.st_ino);
}

std::optional<uint64_t> HeldFolder::IndexOf(const std::string& name) const {
    struct stat st{};
    // AT_SYMLINK_NOFOLLOW gives a link's own inode, not its target's.
    if (handle_ == NoHandle || ::fstatat(static_cast<int>(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_ino);
}

bool HeldFolder::MayHold(const std::string& name) const {
    struct stat st{};
    // The result is false only when the name is known to be absent (ENOENT). No folder, a hit, or
    // any other error such as EACCES all count as a possible hold.
    return handle_ == NoHandle || ::fstatat(static_cast<int>(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
           errno != ENOENT;
}

bool RenamesFollowTheHeldFolder() { return true; }

std::string SystemFullPath(const std::string& path) { return path; }

StagedFile StagedFile::CreateIn(const HeldFolder& folder, const std::string& name, Outcome* outcome) {
    StagedFile file;
    // Without a held folder nothing is opened and the outcome is Failed. O_NOFOLLOW refuses a
    // symbolic link at name.
    const int fd = folder ? ::openat(static_cast<int>(folder.Handle()), name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                          : -1;
    if (fd < 0) {
        if (outcome)
            *outcome = folder && errno == EEXIST ? Outcome::NameTaken : Outcome::Failed;
        return file;
    }
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    file.path_ = folder.Path() + name;
    file.handle_ = fd;
    // The folder's descriptor is borrowed, not owned, so the HeldFolder must stay open while this
    // file uses it.
    file.folder_ = folder.Handle();
    file.name_ = name;
    if (outcome)
        *outcome = Outcome::Made;
    return file;
}

StagedFile::Placed StagedFile::MoveInHeldFolder(const HeldFolder& folder, const std::string& name, bool replace,
                                                bool flushFirst) {
    // Only a file made by CreateIn in this same folder can be moved. With flushFirst, fsync puts
    // the bytes on disk before the name points to them.
    if (handle_ == NoHandle || folder_ == NoHandle || folder.Handle() != folder_ ||
        (flushFirst && ::fsync(static_cast<int>(handle_)) != 0))
        return Placed::Failed;
    const int from = static_cast<int>(folder_);
    // RENAME_NOREPLACE fails with EEXIST when name exists, leaving both files as they were.
    if ((replace ? ::renameat(from, name_.c_str(), from, name.c_str())
                 : ::renameat2(from, name_.c_str(), from, name.c_str(), RENAME_NOREPLACE)) != 0)
        // A file system that cannot rename without replacing (EINVAL) has the file put in place as any.
        return !replace && (errno == EEXIST || errno == EINVAL) ? Placed::Taken : Placed::Failed;
    Keep(); // it is the target now
    return Placed::Done;
}

bool StagedFile::WriteBytes(std::string_view bytes) {
    if (handle_ == NoHandle)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop resumes where it stopped; 0 or an
        // error fails and leaves errno for WhyWriteFailed.
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A file cannot go with its handle here: a write cut off leaves its staged file.
void StagedFile::RemoveWithHandle() {}

bool StagedFile::Flush() { return handle_ != NoHandle && ::fsync(static_cast<int>(handle_)) == 0; }

bool StagedFile::PutInPlaceOf(const std::string& target, bool flushFirst) {
    // rename replaces the target in one step; on failure the handle stays open and the caller can
    // still Drop the file.
    if (handle_ == NoHandle || (flushFirst && ::fsync(static_cast<int>(handle_)) != 0) ||
        ::rename(path_.c_str(), target.c_str()) != 0)
        return false;
    ::close(static_cast<int>(std::exchange(handle_, NoHandle)));
    path_.clear();
    folder_ = NoHandle;
    name_.clear();
    return true;
}

void StagedFile::Drop() {
    removedWithHandle_ = false;
    if (handle_ == NoHandle)
        return;
    // The error of the write that failed outlives the clean-up, for WhyWriteFailed.
    const int error = errno;
    (void)::ftruncate(static_cast<int>(handle_), 0);
    // One made in a held folder goes by its name there, and only while that name is this file.
    struct stat own{}, there{};
    if (folder_ == NoHandle)
        ::unlink(path_.c_str());
    else if (::fstat(static_cast<int>(handle_), &own) == 0 &&
             ::fstatat(static_cast<int>(folder_), name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
             own.st_ino == there.st_ino && own.st_dev == there.st_dev)
        ::unlinkat(static_cast<int>(folder_), name_.c_str(), 0);
    ::close(static_cast<int>(std::exchange(handle_, NoHandle)));
    path_.clear();
    folder_ = NoHandle;
    name_.clear();
    errno = error;
}

void StagedFile::Keep() {
    // RemoveWithHandle does nothing on this system, so removedWithHandle_ never turns true here
    // and only the handle check can stop Keep.
    if (handle_ == NoHandle || removedWithHandle_)
        return;
    ::close(static_cast<int>(std::exchange(handle_, NoHandle)));
    path_.clear();
    folder_ = NoHandle;
    name_.clear();
}

namespace {

FileId IdFrom(const struct stat& st) {
    // Inode numbers repeat across file systems, so both values are needed to name one file.
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

} // namespace

std::optional<FileId> StagedFile::Id() const {
    struct stat st{};
    if (handle_ == NoHandle || ::fstat(static_cast<int>(handle_), &st) != 0)
        return std::nullopt;
    return IdFrom(st);
}

std::optional<uint64_t> StagedFile::Index() const {
    const auto id = Id();
    return id ? std::optional<uint64_t>(id->Index) : std::nullopt;
}

std::optional<uint64_t> FileIndexAt(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // stat follows links here, unlike HeldFolder::IndexOf.
    return IdFrom(st).Index;
}

std::optional<uint64_t> OpenFileIndex(std::FILE* file) {
    struct stat st{};
    if (!file || ::fstat(::fileno(file), &st) != 0)
        return std::nullopt;
    return IdFrom(st).Index;
}

bool CutOpenFile(std::FILE* file) {
    // Buffered bytes are flushed first, so none reach the file after it is cut to zero.
    return file && std::fflush(file) == 0 && ::ftruncate(::fileno(file), 0) == 0;
}

std::optional<uint64_t> StagedFile::Volume() const {
    const auto id = Id();
    return id ? std::optional<uint64_t>(id->Volume) : std::nullopt;
}

// Held files are held under an exclusive lock of their own, which the system lets go of with the
// program.
HeldFile HeldFile::Open(const std::string& path, bool createNew) {
    HeldFile file;
    // An existing file opened with O_NOFOLLOW is refused when the name is a symbolic link.
    const int fd = createNew ? ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644)
                             : ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return file;
    // With the lock held elsewhere, this fails at once, closes the descriptor, and returns an
    // empty HeldFile.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return file;
    }
    file.path_ = path;
    file.handle_ = fd;
    return file;
}

HeldFile HeldFile::CreateNew(const std::string& path) { return Open(path, true); }
HeldFile HeldFile::TakeOver(const std::string& path) { return Open(path, false); }

void HeldFile::Close() {
    if (handle_ != NoHandle)
        ::close(static_cast<int>(std::exchange(handle_, NoHandle)));
    path_.clear();
}

bool HeldFile::Append(std::string_view bytes) {
    // The offset is moved to the end each time because ReadAll leaves it elsewhere; a short write
    // counts as failure.
    if (handle_ == NoHandle || ::lseek(static_cast<int>(handle_), 0, SEEK_END) < 0)
        return false;
    return ::write(static_cast<int>(handle_), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::optional<std::string> HeldFile::ReadAll() {
    // The read starts from offset 0, so the whole file is returned whatever was appended before.
    if (handle_ == NoHandle || ::lseek(static_cast<int>(handle_), 0, SEEK_SET) < 0)
        return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buf, sizeof buf);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

bool HeldFile::Clear() { return handle_ != NoHandle && ::ftruncate(static_cast<int>(handle_), 0) == 0; }

void HeldFile::Remove() {
    // The name is unlinked while the lock is still held, then the descriptor is closed.
    if (handle_ != NoHandle)
        ::unlink(path_.c_str());
    Close();
}

// The native build removes by name after the check (POSIX has no removal through a handle).
RecordedFile RemoveRecordedFile(const std::string& path, const std::optional<FileId>& id) {
    // O_NONBLOCK keeps a FIFO from blocking the open; O_NOFOLLOW fails with ELOOP on a link, which
    // is reported as Another.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? RecordedFile::Gone
               : errno == ELOOP                    ? RecordedFile::Another
                                                   : RecordedFile::InUse;
    struct stat st{};
    RecordedFile outcome = RecordedFile::Another;
    if (::fstat(fd, &st) != 0)
        outcome = RecordedFile::InUse;
    else if (S_ISREG(st.st_mode) && (id ? IdFrom(st) == *id : st.st_size == 0))
        outcome = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0 ? RecordedFile::Removed
                                                                                     : RecordedFile::InUse;
    ::close(fd);
    return outcome;
}

bool RemoveFileUnlessOpen(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file whose lock is held elsewhere, or one that cannot be opened, is kept and gives false.
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

std::vector<FolderFile> FilesInFolder(const std::string& folder, std::string_view ending) {
    std::vector<FolderFile> out;
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // Names are compared with the ending through SameText. readdir gives no set order, so the
        // result is unsorted.
        if (name.size() < ending.size() || !SameText(name.substr(name.size() - ending.size()), ending))
            continue;
        struct stat st{};
        // stat follows links, and only regular files are listed.
        if (::stat((prefix + entry->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        out.push_back({std::string(name), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    ::closedir(dir);
    return out;
}

bool internal::LinkAsBackup(const std::string& path, const std::string& backup) {
    std::string link;
    for (int attempt = 0;; ++attempt) {
        link = OwnSiblingPath(backup, OwnFileKind::BackupLink, NewFileTag());
        // A hard link gives the same inode a second name without copying any bytes.
        if (::link(path.c_str(), link.c_str()) == 0)
            break;
        if (errno != EEXIST || attempt == 15)
            return false;
    }
    // rename replaces the backup in one step; on failure the fresh link is unlinked so that no
    // tagged name is left behind.
    if (::rename(link.c_str(), backup.c_str()) != 0) {
        ::unlink(link.c_str());
        return false;
    }
    return true;
}

// A path naming a folder also yields true, because FileExists sees only regular files.
bool DeleteFileIfExists(const std::string& path) { return ::unlink(path.c_str()) == 0 || !FileExists(path); }

bool CreateEmptyFile(const std::string& path) {
    // Without O_TRUNC an existing file keeps its bytes; success is judged by FileExists, so an
    // existing file counts even if open failed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
        ::close(fd);
    return FileExists(path);
}

} // namespace zv

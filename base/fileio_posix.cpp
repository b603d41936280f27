#include "base/fileio.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteTemp(const std::string& temp, const std::string& bytes, bool sync) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool WriteThroughTemp(const std::string& path, const std::string& bytes, bool sync) {
    const std::string temp = path + ".zvtmp";
    if (!WriteTemp(temp, bytes, sync))
        return false;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// The old file under the backup's name: a second link to it, put in place in one step.
bool LinkAsBackup(const std::string& path, const std::string& backup) {
    const std::string temp = backup + ".zvtmp";
    ::unlink(temp.c_str());
    if (::link(path.c_str(), temp.c_str()) != 0)
        return false;
    if (::rename(temp.c_str(), backup.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool FileExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileStamp> GetFileStamp(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<int64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<std::string> ReadFileStart(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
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
    out.resize(done);
    return out;
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    struct stat st{};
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

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
    return WriteThroughTemp(path, bytes, true);
}

bool WriteFileKeepingBackup(const std::string& path, const std::string& bytes, const std::string& backup) {
    const std::string temp = path + ".zvtmp";
    if (!WriteTemp(temp, bytes, true))
        return false;
    if (FileExists(path) && !LinkAsBackup(path, backup) && !CopyFileOverwrite(path, backup)) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool MoveFileReplacing(const std::string& from, const std::string& path) {
    return ::rename(from.c_str(), path.c_str()) == 0;
}

bool CopyFileOverwrite(const std::string& from, const std::string& to) {
    auto bytes = ReadFileBytes(from);
    return bytes && WriteThroughTemp(to, *bytes, false);
}

bool DeleteFileIfExists(const std::string& path) { return ::unlink(path.c_str()) == 0 || !FileExists(path); }

bool CreateEmptyFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
        ::close(fd);
    return FileExists(path);
}

} // namespace zv

#include "base/fileio.h"

#include <windows.h>

#include "base/handles_win32.h"

namespace zv {

bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<FileStamp> GetFileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    const auto join = [](DWORD high, DWORD low) {
        return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    };
    return FileStamp{join(data.nFileSizeHigh, data.nFileSizeLow),
                     join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

std::optional<std::string> ReadFileStart(const std::string& path, size_t maxBytes) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;
    std::string out(maxBytes, '\0');
    size_t done = 0;
    while (done < maxBytes) {
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(maxBytes - done, 1 << 20));
        if (!ReadFile(file.get(), out.data() + done, chunk, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        done += read;
    }
    out.resize(done);
    return out;
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;
    std::string out;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
        out.reserve(static_cast<size_t>(size.QuadPart));
    char buf[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buf, sizeof buf, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        out.append(buf, read);
    }
    return out;
}

namespace {

bool WriteTemp(const std::string& temp, const std::string& bytes) {
    {
        UniqueHandle file(
            CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return false;
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD written = 0;
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
            if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
                file.reset();
                DeleteFileA(temp.c_str());
                return false;
            }
            done += written;
        }
        if (!FlushFileBuffers(file.get())) {
            file.reset();
            DeleteFileA(temp.c_str());
            return false;
        }
    }
    return true;
}

// Puts `from` in place of `to` in one step. A file another program has open just then (the
// other program reading the task list, a virus scanner) cannot be replaced: Wine refuses while
// any handle to it is open, Windows while one without delete sharing is. Such a reader lets go
// within moments, so the move is tried again for a while before the write counts as failed.
bool MoveReplacing(const std::string& from, const std::string& to, DWORD flags) {
    constexpr DWORD GiveUpAfterMs = 2000;
    const DWORD start = GetTickCount();
    for (;;) {
        if (MoveFileExA(from.c_str(), to.c_str(), flags | MOVEFILE_REPLACE_EXISTING))
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            GetTickCount() - start >= GiveUpAfterMs)
            return false;
        Sleep(10);
    }
}

// The old file under the backup's name: a second link to it, put in place in one step.
bool LinkAsBackup(const std::string& path, const std::string& backup) {
    const std::string temp = backup + ".zvtmp";
    DeleteFileA(temp.c_str());
    if (!CreateHardLinkA(temp.c_str(), path.c_str(), nullptr))
        return false;
    if (!MoveReplacing(temp, backup, 0)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".zvtmp";
    if (!WriteTemp(temp, bytes))
        return false;
    if (!MoveReplacing(temp, path, MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

bool WriteFileKeepingBackup(const std::string& path, const std::string& bytes, const std::string& backup) {
    const std::string temp = path + ".zvtmp";
    if (!WriteTemp(temp, bytes))
        return false;
    if (FileExists(path) && !LinkAsBackup(path, backup) && !CopyFileOverwrite(path, backup)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    if (!MoveReplacing(temp, path, MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

bool MoveFileReplacing(const std::string& from, const std::string& path) {
    return MoveReplacing(from, path, MOVEFILE_WRITE_THROUGH);
}

bool CopyFileOverwrite(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool DeleteFileIfExists(const std::string& path) {
    return DeleteFileA(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool CreateEmptyFile(const std::string& path) {
    UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

} // namespace zv

// The system calls behind script files on Windows: wide-character names throughout.
#include <windows.h>

#include <cstdio>

#include "basic/files.h"

namespace zv::basic {

UniqueFile OpenFileAt(const std::filesystem::path& path, const char* mode) {
    // Mode strings are plain ASCII, so widening each char one by one gives the matching wide mode
    // for _wfopen.
    std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return UniqueFile(_wfopen(path.c_str(), wideMode.c_str()));
}

std::optional<int32_t> FileAttributesAt(const std::filesystem::path& path) {
    // Each Windows attribute bit is mapped on its own; AttrVolume is never set here, and a file
    // with none of these bits reports AttrNormal (0).
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    int32_t out = AttrNormal;
    if (a & FILE_ATTRIBUTE_READONLY) out |= AttrReadOnly;
    if (a & FILE_ATTRIBUTE_HIDDEN) out |= AttrHidden;
    if (a & FILE_ATTRIBUTE_SYSTEM) out |= AttrSystem;
    if (a & FILE_ATTRIBUTE_DIRECTORY) out |= AttrDirectory;
    if (a & FILE_ATTRIBUTE_ARCHIVE) out |= AttrArchive;
    return out;
}

std::optional<int64_t> FileModifiedAt(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // The FILETIME halves are joined into one 64-bit count of 100-nanosecond ticks.
    uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // 100-nanosecond ticks since 1601 to seconds since 1970.
    return static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
}

// _fseeki64 keeps offsets beyond 2 GB; negative offsets are refused first.
bool SeekFile(std::FILE* f, int64_t offset) { return offset >= 0 && _fseeki64(f, offset, SEEK_SET) == 0; }

int64_t TellFile(std::FILE* f) { return _ftelli64(f); }

int32_t CopyFileOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    // FALSE for the fail-if-exists flag makes CopyFileW overwrite an existing target.
    if (CopyFileW(from.c_str(), to.c_str(), FALSE)) return 0;
    switch (GetLastError()) {
    // A file held open or locked by another process is reported with the same number as denied
    // access.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return 70;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return 61;
    default: return 75;
    }
}

} // namespace zv::basic

#pragma once
// Whole-file reads and writes. Paths are in the system code page.
#include <cstdint>
#include <optional>
#include <string>

namespace zv {

bool FileExists(const std::string& path);
// Size and last-write time of a file, to tell whether it changed since it was last seen.
struct FileStamp {
    int64_t Size = 0;
    int64_t Modified = 0; // in the system's own units
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> GetFileStamp(const std::string& path);
// The first bytes of a file (at most maxBytes).
std::optional<std::string> ReadFileStart(const std::string& path, size_t maxBytes);
std::optional<std::string> ReadFileBytes(const std::string& path);
// Writes a temporary file beside the target and replaces the target with it in one step,
// so a crash or a full disk never leaves a truncated file. A target that another program holds
// open just then is waited for (up to two seconds) rather than counted as a failed write.
[[nodiscard]] bool WriteFileReplacing(const std::string& path, const std::string& bytes);
// As WriteFileReplacing, and the file as it was before becomes `backup` (replacing it): the old
// file is linked under the backup's name rather than copied, so the bytes are not read and
// written again, and the file itself never goes missing. Where links cannot be made the old
// file is copied. With no file at `path` yet, no backup is made.
[[nodiscard]] bool WriteFileKeepingBackup(const std::string& path, const std::string& bytes, const std::string& backup);
[[nodiscard]] bool CopyFileOverwrite(const std::string& from, const std::string& to);
// Puts a finished file in place of `path` in one step (a file there before is replaced; one
// another program holds open just then is waited for, as by WriteFileReplacing); on failure
// both files stay as they were.
[[nodiscard]] bool MoveFileReplacing(const std::string& from, const std::string& path);
[[nodiscard]] bool DeleteFileIfExists(const std::string& path);
// Creates an empty file when none exists; true when the file exists afterwards.
bool CreateEmptyFile(const std::string& path);

// "dir\name" -> "dir\" (with the separator); "name" -> "".
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

} // namespace zv

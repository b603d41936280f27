// The system calls behind script files, for systems other than Windows (tests and the fuzzer).
#include <sys/stat.h>

#include <system_error>

#include "basic/files.h"

namespace zv::basic {

// On this system a path's c_str() is its narrow byte string, so the UTF-8 name goes to fopen
// unchanged; a failed open yields an empty UniqueFile.
UniqueFile OpenFileAt(const std::filesystem::path& path, const char* mode) {
    return UniqueFile(std::fopen(path.c_str(), mode));
}

std::optional<int32_t> FileAttributesAt(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // stat has no archive bit, so every non-directory reports AttrArchive and a directory reports
    // AttrDirectory alone.
    int32_t a = S_ISDIR(st.st_mode) ? AttrDirectory : AttrArchive;
    if (!(st.st_mode & S_IWUSR)) a |= AttrReadOnly;
    std::string name = path.filename().string();
    // Dot-names such as ".profile" count as hidden; "." (one character) and ".." do not.
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= AttrHidden;
    return a;
}

std::optional<int64_t> FileModifiedAt(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_mtime);
}

// Negative offsets are refused before fseeko is called.
bool SeekFile(std::FILE* f, int64_t offset) { return offset >= 0 && ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0; }

int64_t TellFile(std::FILE* f) { return static_cast<int64_t>(::ftello(f)); }

int32_t CopyFileOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) return 0;
    if (ec == std::errc::permission_denied) return 70;
    // Permission errors map to 70 and a full device to 61; any other failure becomes 75.
    return ec == std::errc::no_space_on_device ? 61 : 75;
}

} // namespace zv::basic

// The file system of the file steps: Windows file search, folders and file copies.
#include <windows.h>

#include "base/handles_win32.h"
#include "interpreter/fileops.h"
#include "base/handles_win32.h"

namespace zv {
namespace {

// Turns a Win32 success flag into 0 or the thread's last error code, so it must wrap the API call
// directly, before any other call can overwrite that error.
uint32_t Result(BOOL ok) { return ok ? 0 : GetLastError(); }

class Win32FileSystem : public FileSystemApi {
public:
    uint32_t FindEntries(const std::string& pattern, std::vector<FoundEntry>& out) override {
        WIN32_FIND_DATAA data;
        UniqueFindHandle find(FindFirstFileA(pattern.c_str(), &data));
        // With no match, the system's error code is answered and nothing is appended to out.
        if (!find)
            return GetLastError();
        do {
            FoundEntry e;
            e.Name = data.cFileName;
            e.Directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            e.ReparsePoint = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
            e.ReadOnly = data.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
            out.push_back(std::move(e));
        } while (FindNextFileA(find.get(), &data));
        return 0;
    }
    bool Exists(const std::string& path, bool& isDirectory) override {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so validity is
        // tested first.
        isDirectory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        return attributes != INVALID_FILE_ATTRIBUTES;
    }
    std::string FullPath(const std::string& path) override {
        char buf[MAX_PATH * 2];
        const DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
        // GetFullPathNameA answers the needed size when the buffer is too small, and 0 on failure;
        // both cases fall back to the path unchanged.
        return n > 0 && n < sizeof buf ? std::string(buf, n) : path;
    }
    uint32_t CreateDir(const std::string& path) override { return Result(CreateDirectoryA(path.c_str(), nullptr)); }
    uint32_t RemoveDir(const std::string& path) override { return Result(RemoveDirectoryA(path.c_str())); }
    uint32_t CopyOneFile(const std::string& from, const std::string& to) override {
        // FALSE lets the copy overwrite an existing target.
        return Result(CopyFileA(from.c_str(), to.c_str(), FALSE));
    }
    uint32_t MoveOne(const std::string& from, const std::string& to) override {
        return Result(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
    }
    uint32_t DeleteOneFile(const std::string& path, bool readOnly) override {
        if (readOnly)
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return Result(DeleteFileA(path.c_str()));
    }
};

} // namespace

// One process-wide instance, built on first call.
FileSystemApi* DefaultFileSystem() {
    static Win32FileSystem fs;
    return &fs;
}

} // namespace zv

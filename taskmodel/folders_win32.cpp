#include "taskmodel/folders.h"

#include <windows.h>

#include "base/fileio.h"

namespace zv {

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::string& path) {
    std::string dir = path;
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    if (dir.empty() || DirectoryExists(dir))
        return true;
    // A drive ("C:") or a share root exists or does not; it is never created.
    if (dir.size() == 2 && dir[1] == ':')
        return false;
    const std::string parent = ExtractFilePath(dir);
    if (!parent.empty() && parent != dir && !ForceDirectories(parent))
        return false;
    return CreateDirectoryA(dir.c_str(), nullptr) != 0 || DirectoryExists(dir);
}

} // namespace zv

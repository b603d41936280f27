/*
 * Gets the running program's path from Windows, growing the buffer until the path fits, and keeps
 * its folder.
 */
#include "taskmodel/programfolder.h"

#include <windows.h>

#include "base/fileio.h"

namespace zv {

std::string GetProgramFolder() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        // A full buffer means the path was cut, so the size doubles and the call repeats.
        path.resize(path.size() * 2);
    }
    return ExtractFilePath(path);
}

} // namespace zv

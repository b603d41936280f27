/*
 * Finds the folder by reading the /proc/self/exe link; an unreadable link gives an empty string.
 */
#include "taskmodel/programfolder.h"

#include <unistd.h>

#include "base/fileio.h"

namespace zv {

std::string GetProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return {};
    path.resize(static_cast<size_t>(n));
    return ExtractFilePath(path);
}

} // namespace zv

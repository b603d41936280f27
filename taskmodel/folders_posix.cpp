/*
 * Checks and creates folders through std::filesystem, with errors taken as error codes rather than
 * exceptions.
 */
#include "taskmodel/folders.h"

#include <system_error>
#include <filesystem>

namespace zv {

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty() || DirectoryExists(path))
        return true;
    std::error_code ec;
    // The error is ignored here; the final check decides the result.
    std::filesystem::create_directories(path, ec);
    return DirectoryExists(path);
}

} // namespace zv

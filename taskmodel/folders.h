#pragma once
// Folders on disk, as the import of attached files needs them.
#include <string>

namespace zv {

bool DirectoryExists(const std::string& path);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool ForceDirectories(const std::string& path);

} // namespace zv

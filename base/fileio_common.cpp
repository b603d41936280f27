#include "base/fileio.h"

namespace zv {

std::string ExtractFilePath(const std::string& path) {
    size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

} // namespace zv

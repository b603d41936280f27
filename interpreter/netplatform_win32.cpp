/*
 * Creates the empty file with GetTempFileNameA in the folder that GetTempPathA answers.
 */
#include <windows.h>

#include <string>

#include "interpreter/netplatform.h"

namespace zv {

std::string MakeTempFile(const std::string& prefix) {
    char folder[MAX_PATH + 1] = "";
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // Zero is failure; above MAX_PATH, the folder did not fit.
    if (n == 0 || n > MAX_PATH)
        return {};
    char path[MAX_PATH + 1] = "";
    if (GetTempFileNameA(folder, prefix.c_str(), 0, path) == 0)
        return {};
    return path;
}

} // namespace zv

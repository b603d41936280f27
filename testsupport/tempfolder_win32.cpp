/*
 * Names the system temporary folder without trailing backslashes.
 */
#include "testsupport/tempfolder_win32.h"

#include <windows.h>

namespace zvtest {

std::string TempFolder() {
    char temp[MAX_PATH + 1] = "";
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    // A length over MAX_PATH means the buffer was too small, so the name is empty.
    std::string folder(temp, length <= MAX_PATH ? length : 0);
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

} // namespace zvtest

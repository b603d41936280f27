/*
 * Reads the user SID from the process token and returns it in string form. Each failed step
 * (opening the token, asking its size, reading it, converting it) gives an empty string.
 */
#include "base/usersid_win32.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

#include "base/handles_win32.h"

namespace zv {

std::string CurrentUserSid() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return {};
    DWORD size = 0;
    // This call only learns the needed size. It is expected to fail, so only size is checked.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    UniqueLocalMemory<char*> text;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, text.put()))
        return {};
    return text.get();
}

} // namespace zv

/*
 * Reads the current process user's SID as text and builds a protected DACL that grants generic all
 * access to Local System and that user, exposing it as security attributes. Any failed step
 * returns early, leaving sddl_ and attributes_ unset.
 */
#include "settings/usersecurity_win32.h"

#include <sddl.h>

#include <vector>

namespace zv {

std::string CurrentUserSid() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return {};
    DWORD size = 0;
    // The first query passes no buffer and only learns the size that TokenUser needs.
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

UserAndSystemSecurity::UserAndSystemSecurity() {
    const std::string sid = CurrentUserSid();
    // Without a SID no descriptor is built.
    if (sid.empty())
        return;
    const std::string sddl = "D:P(A;;GA;;;SY)(A;;GA;;;" + sid + ")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, descriptor_.put(),
                                                              nullptr)) {
        descriptor_.reset();
        return;
    }
    sddl_ = sddl;
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor_.get();
    attributes_.bInheritHandle = FALSE; // the service opens them by name; no child inherits them
}

} // namespace zv

/*
 * Builds a protected access list that grants full access to the local system and the current user,
 * turns its SDDL text into a security descriptor, and keeps that descriptor alive for the object's
 * lifetime. CreateUserMapping builds one such object only for the duration of one
 * CreateFileMappingA call.
 */
#include "base/usersecurity_win32.h"

#include <sddl.h>

namespace zv {

UserAndSystemSecurity::UserAndSystemSecurity(bool inheritedByContents) {
    const std::string sid = CurrentUserSid();
    if (sid.empty())
        return;
    const std::string flags = inheritedByContents ? "OICI" : "";
    // For a SID S-1-5-21-1 with inheritance this gives
    // "D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;S-1-5-21-1)". The P keeps entries from the parent from
    // being merged in.
    const std::string sddl = "D:P(A;" + flags + ";GA;;;SY)(A;" + flags + ";GA;;;" + sid + ")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, descriptor_.put(),
                                                              nullptr)) {
        // On failure descriptor_ is left empty, so get() returns null and Sddl() stays empty.
        descriptor_.reset();
        return;
    }
    sddl_ = sddl;
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor_.get();
    attributes_.bInheritHandle = FALSE; // the service opens them by name; no child inherits them
}

UniqueHandle CreateUserMapping(const char* name, DWORD size) {
    UserAndSystemSecurity security;
    if (!security.get())
        return UniqueHandle();
    return UniqueHandle(CreateFileMappingA(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE, 0, size, name));
}

} // namespace zv

#pragma once
// Security for the named objects that the configuration manager and the task service of one user
// share (the shared block and the reply events): a protected access list that lets only
// the current user and the local system in, never a null access list that lets every account
// of the machine read the log-on records and set the events.
#include <windows.h>

#include <string>

#include "base/handles_win32.h"
#include "base/usersid_win32.h"

namespace zv {

class UserAndSystemSecurity {
public:
    // For a folder, inheritedByContents passes the list on to every file and folder made in it
    // (without it they take the process's default list, which other accounts may read).
    explicit UserAndSystemSecurity(bool inheritedByContents = false);
    UserAndSystemSecurity(const UserAndSystemSecurity&) = delete;
    UserAndSystemSecurity& operator=(const UserAndSystemSecurity&) = delete;
    // Null when the user's identity could not be read; the objects are then not made at all.
    SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }
    // The access list as text ("D:P(A;;GA;;;SY)(A;;GA;;;S-1-...)", with "OICI" in each entry when
    // inherited), empty when there is none.
    const std::string& Sddl() const { return sddl_; }

private:
    UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
    std::string sddl_;
};

// A page-file mapping of that name and size, or a null handle when the user's identity cannot be
// read or the mapping cannot be made. A mapping of that name made earlier is opened instead.
UniqueHandle CreateUserMapping(const char* name, DWORD size);

} // namespace zv

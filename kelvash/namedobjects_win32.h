#pragma once
// Named kernel objects of Kelvash (the send locks, the sections of message bodies) are made
// with security that gives the current user alone access, and Win32 errors as text.
#include <windows.h>

#include <string>

#include "kelvash/owners_win32.h"

namespace zv::kelvash {

class OwnerOnlySecurity {
public:
    OwnerOnlySecurity();
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
    // Null (default security) only when the user's identity could not be read.
    SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

private:
    UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};

// The system's message text for an error code, full stop included, as the shared-string errors carry it.
std::string SysErrorText(DWORD code);

} // namespace zv::kelvash

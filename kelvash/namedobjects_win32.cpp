/*
 * Builds owner-only security for named kernel objects from an SDDL string naming the current
 * user's SID, and turns Win32 error codes into the system's message text.
 */
#include "kelvash/namedobjects_win32.h"

#include <sddl.h>

#include "base/handles_win32.h"
#include "base/usersid_win32.h"

namespace zv::kelvash {

OwnerOnlySecurity::OwnerOnlySecurity() {
    const std::string sid = CurrentUserSid();
    // With no SID, descriptor_ stays empty, so get() returns null and objects are made with
    // default security.
    if (sid.empty())
        return;
    // Protected DACL with one entry: all access for this user.
    const std::string sddl = "D:P(A;;GA;;;" + sid + ")";
    // If conversion fails, descriptor_ is emptied, so get() again returns null rather than a
    // half-built descriptor.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, descriptor_.put(),
                                                              nullptr))
        descriptor_.reset();
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor_.get();
    attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() = default;

std::string SysErrorText(DWORD code) {
    UniqueLocalMemory<char*> text;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(text.put()), 0, nullptr);
    // When the system has no text for the code, the fallback is, for example, "System error 5".
    if (length == 0 || !text)
        return "System error " + std::to_string(code);
    std::string message(text.get(), length);
    // System messages end in CR LF and sometimes a space; these are trimmed, and the final full
    // stop is kept.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

} // namespace zv::kelvash

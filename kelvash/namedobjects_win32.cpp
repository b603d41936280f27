#include "kelvash/namedobjects_win32.h"

#include <sddl.h>

#include <vector>

#include "base/handles_win32.h"

namespace zv::kelvash {

namespace {

std::string CurrentUserSid() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return {};
    DWORD size = 0;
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

} // namespace

OwnerOnlySecurity::OwnerOnlySecurity() {
    const std::string sid = CurrentUserSid();
    if (sid.empty())
        return;
    // Protected DACL with one entry: all access for this user.
    const std::string sddl = "D:P(A;;GA;;;" + sid + ")";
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
    if (length == 0 || !text)
        return "System error " + std::to_string(code);
    std::string message(text.get(), length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

} // namespace zv::kelvash

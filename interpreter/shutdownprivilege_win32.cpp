#include "interpreter/shutdownprivilege_win32.h"

#include "base/win32error_win32.h"

namespace zv {

bool ShutdownPrivilege::Fail(const char* call) {
    failedCall_ = call;
    error_ = GetLastError();
    return false;
}

bool ShutdownPrivilege::Enable() {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token_.put()))
        return Fail("OpenProcessToken");
    TOKEN_PRIVILEGES tp = {};
    tp.PrivilegeCount = 1;
    if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid))
        return Fail("LookupPrivilegeValue");
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    luid_ = tp.Privileges[0].Luid;
    // AdjustTokenPrivileges succeeds without assigning a privilege the account lacks; that case is
    // told by ERROR_NOT_ALL_ASSIGNED alone (any other code left behind is not its answer).
    if (!AdjustTokenPrivileges(token_.get(), FALSE, &tp, 0, nullptr, nullptr) ||
        GetLastError() == ERROR_NOT_ALL_ASSIGNED)
        return Fail("AdjustTokenPrivileges");
    enabled_ = true;
    return true;
}

ShutdownPrivilege::~ShutdownPrivilege() {
    if (!enabled_)
        return;
    TOKEN_PRIVILEGES tp = {};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Luid = luid_;
    tp.Privileges[0].Attributes = 0;
    AdjustTokenPrivileges(token_.get(), FALSE, &tp, 0, nullptr, nullptr);
}

std::string ShutdownPrivilege::FailureText() const {
    return Win32Failure(failedCall_ ? failedCall_ : "AdjustTokenPrivileges", error_);
}

} // namespace zv

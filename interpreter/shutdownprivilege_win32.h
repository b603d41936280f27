#pragma once
// The shutdown privilege of this process, enabled while the object lives: the SHUTDOWN step
// and the service's end-of-session requests both take it through here.
#include <windows.h>

#include <string>

#include "base/handles_win32.h"

namespace zv {

class ShutdownPrivilege {
public:
    ShutdownPrivilege() = default;
    ~ShutdownPrivilege();
    ShutdownPrivilege(const ShutdownPrivilege&) = delete;
    ShutdownPrivilege& operator=(const ShutdownPrivilege&) = delete;

    // False when the privilege could not be had; FailedCall() and Error() then say why.
    [[nodiscard]] bool Enable();
    // The Win32 call that failed ("OpenProcessToken", "LookupPrivilegeValue", "AdjustTokenPrivileges").
    const char* FailedCall() const { return failedCall_; }
    DWORD Error() const { return error_; }
    // "<call> failed: <system message> (error N)" for the last failure.
    std::string FailureText() const;

private:
    bool Fail(const char* call);

    UniqueHandle token_;
    LUID luid_ = {};
    bool enabled_ = false;
    const char* failedCall_ = nullptr;
    DWORD error_ = 0;
};

} // namespace zv

#pragma once
// One wording for a failed Win32 call: "<call> failed: <system message> (error <code>)".
#include <windows.h>

#include <string>
#include <string_view>

namespace zv {

// The system's own message for an error code, without the trailing line break; empty when it has none.
std::string SystemErrorMessage(DWORD code);

// The text to report when a Win32 call failed; takes GetLastError() unless a code is given.
std::string Win32Failure(std::string_view call, DWORD code = GetLastError());

} // namespace zv

// Texts for failed Win32 calls.
#include "base/win32error_win32.h"

namespace zv {

std::string SystemErrorMessage(DWORD code) {
    // FormatMessageA returns the number of characters it wrote and 0 when the system has no
    // message for the code, so text is then empty.
    char buffer[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                             sizeof buffer, nullptr);
    std::string text(buffer, n);
    // Strips the trailing line break and final period, so that Win32Failure can put " (error N)"
    // straight after the message.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::string Win32Failure(std::string_view call, DWORD code) {
    std::string text(call);
    text += " failed: ";
    std::string message = SystemErrorMessage(code);
    text += message.empty() ? "unknown error" : message;
    text += " (error " + std::to_string(code) + ")";
    return text;
}

} // namespace zv

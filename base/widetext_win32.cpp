// Conversions between UTF-8 or the ANSI code page and the system's wide texts.
#include "base/widetext_win32.h"

#include <windows.h>

#include <climits>

namespace zv {

namespace {

// Asks for the wide length first, then converts into a buffer of exactly that length. Empty input,
// input longer than INT_MAX bytes, or a failed conversion all give an empty string.
std::wstring Widen(UINT codePage, std::string_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), n);
    return out;
}

// The mirror of Widen toward 8-bit text. Because no default character is passed, characters the
// code page lacks take its default.
std::string Narrow(UINT codePage, std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

std::wstring WideFromUtf8(std::string_view utf8) { return Widen(CP_UTF8, utf8); }
std::string Utf8FromWide(std::wstring_view wide) { return Narrow(CP_UTF8, wide); }
std::wstring WideFromAnsi(std::string_view ansi) { return Widen(CP_ACP, ansi); }
std::string AnsiFromWide(std::wstring_view wide) { return Narrow(CP_ACP, wide); }

// Converts the result back to wide and compares it with the input. Any replaced or look-alike
// character makes the round trip differ, so nothing is returned. Empty input round-trips to an
// empty string.
std::optional<std::string> AnsiFromWideExactly(std::wstring_view wide) {
    std::string ansi = Narrow(CP_ACP, wide);
    if (Widen(CP_ACP, ansi) != wide)
        return std::nullopt;
    return ansi;
}

} // namespace zv

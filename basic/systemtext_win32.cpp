// Script texts and the system on Windows: the ANSI code page, and the wide calls' UTF-16.
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <optional>

#include "base/widetext_win32.h"
#include "basic/automation_win32.h"
#include "basic/systemtext.h"
#include "basic/text.h"

namespace zv::basic {

namespace {

// The ANSI code page when it is a single-byte one; null for a double-byte one (Japanese,
// Chinese, Korean), whose pairs can look like UTF-8: there a script's texts are read as the
// code page's all through, as the text functions count them byte by byte.
const text::CodePage* AnsiPage() {
    static const std::optional<text::CodePage> page = []() -> std::optional<text::CodePage> {
        CPINFO info{};
        if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize != 1) return std::nullopt;
        text::CodePage p{};
        for (int i = 0; i < 128; ++i) {
            const char byte = static_cast<char>(0x80 + i);
            wchar_t wide = 0;
            p.High[i] = MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1) == 1 ? wide : 0xFFFD;
        }
        return p;
    }();
    return page ? &*page : nullptr;
}

// The wide text in the ANSI code page, a character it lacks as "?", never a look-alike of it
// (no best fit: an Omega does not become "O", nor infinity "8").
std::string AnsiWithoutBestFit(std::wstring_view wide) {
    if (wide.empty()) return {};
    if (wide.size() > static_cast<size_t>(INT_MAX / 2)) throw BasicError(ErrOutOfMemory);
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string(wide.size(), '?');
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

std::string ToSystemUtf8(std::string_view text) {
    const text::CodePage* page = AnsiPage();
    return page ? text::ToSystemUtf8(text, *page) : Utf8FromWide(WideFromAnsi(text::ToBytes(text)));
}

std::string FromSystemUtf8(std::string_view utf8) {
    const text::CodePage* page = AnsiPage();
    return page ? text::FromSystemUtf8(utf8, *page) : text::FromBytes(AnsiWithoutBestFit(WideFromUtf8(utf8)));
}

std::string ToSystemAnsi(std::string_view text) {
    if (const text::CodePage* page = AnsiPage()) return text::ToCodePage(text, *page);
    return AnsiWithoutBestFit(TextToWide(text));
}

std::string FromSystemAnsi(std::string_view ansi) {
    return AnsiPage() ? TextFromWide(WideFromAnsi(ansi)) : text::FromBytes(std::string(ansi));
}

std::string Utf8FromSystemAnsi(std::string_view ansi) { return Utf8FromWide(WideFromAnsi(ansi)); }

std::wstring TextToWide(std::string_view text) { return WideFromUtf8(ToSystemUtf8(text)); }

std::string TextFromWide(std::wstring_view wide) {
    if (wide.size() > MaxStringLength) throw BasicError(ErrOutOfMemory);
    return FromSystemUtf8(Utf8FromWide(wide));
}

std::optional<std::string> SystemEnvironment(std::string_view name) {
    const wchar_t* value = _wgetenv(TextToWide(name).c_str());
    if (!value) return std::nullopt;
    return TextFromWide(value);
}

} // namespace zv::basic

// Script texts and the system without Windows: the code page is Windows-1252.
#include <cstdlib>

#include "basic/systemtext.h"
#include "basic/text.h"

namespace zv::basic {

// Maps script texts to and from the system with Windows-1252 as the only code page, passing that
// page to the text module's converters. FromSystemAnsi first turns the bytes into UTF-8 and then
// into the engine's form, while Utf8FromSystemAnsi stops at UTF-8.
std::string ToSystemUtf8(std::string_view text) { return text::ToSystemUtf8(text, text::Windows1252Page()); }
std::string FromSystemUtf8(std::string_view utf8) { return text::FromSystemUtf8(utf8, text::Windows1252Page()); }
std::string ToSystemAnsi(std::string_view text) { return text::ToCodePage(text, text::Windows1252Page()); }
std::string FromSystemAnsi(std::string_view ansi) {
    return FromSystemUtf8(text::FromCodePage(ansi, text::Windows1252Page()));
}
std::string Utf8FromSystemAnsi(std::string_view ansi) { return text::FromCodePage(ansi, text::Windows1252Page()); }

std::optional<std::string> SystemEnvironment(std::string_view name) {
    // getenv needs a terminated name, so the view is copied into a std::string; the bytes it
    // returns are then read as UTF-8.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return FromSystemUtf8(value);
}

} // namespace zv::basic

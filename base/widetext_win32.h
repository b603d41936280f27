#pragma once
// Texts between the program's 8-bit strings and the system's wide (UTF-16) calls: UTF-8, and the
// system's ANSI code page (the 8-bit texts of step lines, the task file and the event log).
#include <optional>
#include <string>
#include <string_view>

namespace zv {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromAnsi(std::string_view ansi);
// A character the code page has not becomes the system's default character ("?"), as in every
// 8-bit call.
std::string AnsiFromWide(std::wstring_view wide);
// The text in the code page, or nothing when a character of it has no place there (where the
// system's conversion would put "?" or a look-alike in its stead).
std::optional<std::string> AnsiFromWideExactly(std::wstring_view wide);

} // namespace zv

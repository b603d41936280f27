#pragma once
// Script texts where they meet the system (text.h says what a character of a script's text is):
// in UTF-8 for the system's wide calls, whose texts keep every character, and in the system's
// ANSI code page for its 8-bit texts (step lines, the task file, the event log). A text the
// system gives comes back as the engine keeps such texts: a character of the code page as its
// byte, any other as UTF-8. Natively, the code page is Windows-1252.
#include <optional>
#include <string>
#include <string_view>

namespace zv::basic {

std::string ToSystemUtf8(std::string_view text);
std::string FromSystemUtf8(std::string_view utf8);
// A character the code page has not becomes the system's default character ("?").
std::string ToSystemAnsi(std::string_view text);
std::string FromSystemAnsi(std::string_view ansi);
// Bytes of the code page as UTF-8, each the character it stands for: what a fixed-length
// string reads from a file, whatever bytes of UTF-8 they might look like.
std::string Utf8FromSystemAnsi(std::string_view ansi);

// The value of an environment variable, with every character; nullopt when it is not set.
std::optional<std::string> SystemEnvironment(std::string_view name);

} // namespace zv::basic

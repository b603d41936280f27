#pragma once
// Texts in the system code page (the programs' own) to and from the wide texts of the system's
// wide functions and COM.
#include <string>

namespace zv {

std::wstring WidenText(const std::string& text);
std::string NarrowText(const wchar_t* text, size_t length);

} // namespace zv

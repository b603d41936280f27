#pragma once
// Small text helpers shared by the file formats: numbers and line lists.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// A list of text lines, one entry per line.
using TStrings = std::vector<std::string>;

// Signed 32-bit decimal, leading blanks allowed, nothing after the digits.
std::optional<int> StrToIntOpt(std::string_view text);
std::string IntToStr(long long value);

// Splits at CR LF, LF or CR. A final line end does not make an empty last line.
TStrings SplitLines(std::string_view text);
// Each line followed by CR LF.
std::string JoinLines(const TStrings& lines);

std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// A field that must stay on one line: CR and LF become blanks.
std::string OneLine(std::string_view text);

} // namespace zv

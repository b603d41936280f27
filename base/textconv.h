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
// Walks the lines of a text without copying them; line ends as SplitLines takes them.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    bool AtEnd() const { return pos_ >= text_.size(); }
    size_t BytesLeft() const { return text_.size() - pos_; }
    // The next line without its line end; empty view at the end.
    std::string_view Next();
    size_t Offset() const { return pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The number of lines SplitLines would make.
size_t CountLines(std::string_view text);

// Each line followed by CR LF.
std::string JoinLines(const TStrings& lines);

std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// A field that must stay on one line: CR and LF become blanks.
std::string OneLine(std::string_view text);

} // namespace zv

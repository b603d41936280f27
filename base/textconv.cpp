/*
 * Text helpers for task files: integers parsed and printed, text split into lines at CR LF, LF or
 * CR, lines walked one at a time as views, lines joined with CR LF, and ASCII-only case folding.
 * SplitLines copies every line into the result, whereas LineCursor hands out views into its own
 * text and advances a position through it.
 */
#include "base/textconv.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace zv {

// Only spaces are skipped, then one optional sign; every character after that up to the end must
// be a digit.
std::optional<int> StrToIntOpt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text, blanks alone or a bare sign give no number.
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping once the value passes INT_MAX + 1 keeps a long digit string from overflowing
        // long long; INT_MAX + 1 itself is let through so that -2147483648 survives, and the check
        // below refuses +2147483648.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

std::string IntToStr(long long value) {
    // The longest long long needs 20 characters with its sign, so 24 always fits.
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

TStrings SplitLines(std::string_view text) {
    TStrings lines;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // memchr is far faster than a byte loop over a large file; keep the next CR and LF found.
    auto next = [end](const char* from, char c) {
        const void* hit = std::memchr(from, c, static_cast<size_t>(end - from));
        return hit ? static_cast<const char*>(hit) : end;
    };
    const char* start = begin;
    const char* cr = next(begin, '\r');
    const char* lf = next(begin, '\n');
    // cr and lf keep the next hit of each character and are searched again only once start has
    // passed them. For "a\r\nb": cr=1 and lf=2, so stop=1 gives "a", start skips to 3; both are
    // then re-searched, reach end, and "b" is taken whole.
    while (start < end) {
        if (cr < start)
            cr = next(start, '\r');
        if (lf < start)
            lf = next(start, '\n');
        const char* stop = cr < lf ? cr : lf;
        if (stop == end) {
            lines.emplace_back(start, static_cast<size_t>(end - start));
            break;
        }
        lines.emplace_back(start, static_cast<size_t>(stop - start));
        start = stop + 1;
        // A CR followed by LF is a single line end; when the text ends right there, start reaches
        // end and the loop adds no empty line.
        if (*stop == '\r' && start < end && *start == '\n')
            ++start;
    }
    return lines;
}

// At the end an empty view is returned, the same as for an empty line, so callers test AtEnd
// first, as CountLines does.
std::string_view LineCursor::Next() {
    if (pos_ >= text_.size())
        return {};
    // Lines of a task file are short: a plain loop beats memchr here.
    const char* const begin = text_.data() + pos_;
    const char* const end = text_.data() + text_.size();
    const char* p = begin;
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    const std::string_view line(begin, static_cast<size_t>(p - begin));
    // Steps over one line end, treating CR LF as one.
    if (p < end) {
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        ++p;
    }
    pos_ = static_cast<size_t>(p - text_.data());
    return line;
}

size_t CountLines(std::string_view text) {
    LineCursor cursor(text);
    size_t count = 0;
    while (!cursor.AtEnd()) {
        cursor.Next();
        ++count;
    }
    return count;
}

std::string JoinLines(const TStrings& lines) {
    // Each line takes its length plus two for CR LF, so the output is allocated once.
    size_t size = 0;
    for (const auto& l : lines)
        size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// Only a to z change; every other byte, including non-ASCII letters, stays as it is, so SameText
// compares those bytes exactly.
std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Strings of different lengths are refused before either is copied and uppercased.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && UpperCase(a) == UpperCase(b); }

std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

} // namespace zv

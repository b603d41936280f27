// The characters of texts: UTF-8 where the bytes are UTF-8, Windows-1252 bytes elsewhere.
#include "basic/text.h"

#include <algorithm>
#include <cstring>

namespace zv::basic::text {

namespace {

struct CaseRun {
    char32_t First, Last;
    int32_t Delta;
    uint8_t Stride;
};

#include "basic/text_casemap.inc"

template <size_t N>
char32_t MapCase(const CaseRun (&runs)[N], char32_t c) {
    const CaseRun* it = std::upper_bound(runs, runs + N, c, [](char32_t v, const CaseRun& r) { return v < r.First; });
    if (it == runs) return c;
    --it;
    if (c > it->Last || (c - it->First) % it->Stride != 0) return c;
    return static_cast<char32_t>(static_cast<int32_t>(c) + it->Delta);
}

// Windows-1252 from 0x80 to 0x9F; the five bytes the code page leaves free stand for the
// control characters of the same number, as the system's conversion gives them.
constexpr char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr uint64_t kHighBits = 0x8080808080808080ull;

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// C0 and C1 start no well-formed UTF-8 sequence: with a continuation byte they are a byte escaped.
bool EscapeLead(unsigned char b) { return (b & 0xFE) == 0xC0; }

// Where bytes that read as an escaped byte start, from `from` on; npos when none do.
size_t FindEscaped(std::string_view s, size_t from) {
    for (size_t i = from; i + 1 < s.size(); ++i)
        if (EscapeLead(static_cast<unsigned char>(s[i])) && Continuation(static_cast<unsigned char>(s[i + 1]))) return i;
    return std::string_view::npos;
}

void AppendEscaped(std::string& out, unsigned char b) {
    out += static_cast<char>(0xC0 | ((b >> 6) & 1));
    out += static_cast<char>(0x80 | (b & 0x3F));
}

// True when the 8 bytes at i are all ASCII (the caller checked that 8 remain).
bool AsciiWord(std::string_view s, size_t i) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, sizeof w);
    return (w & kHighBits) == 0;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The case-changed text. A changed letter of an 8-bit text stays a byte, escaped where it
// would start a UTF-8 sequence with the bytes after it ("ã©" in upper case would read as "é").
std::string ChangeCase(std::string_view s, bool upper) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        Char c = CharAt(s, i);
        char32_t m = upper ? UpperChar(c.Code) : LowerChar(c.Code);
        const int b = c.Byte && m != c.Code ? ToWindows1252(m) : -1;
        if (m != c.Code && !c.Byte) {
            AppendUtf8(out, m);
        } else if (b >= 0) {
            const char changed = static_cast<char>(b);
            AppendText(out, std::string_view(&changed, 1));
        } else {
            // Unchanged, or a byte's letter whose other case the code page cannot hold.
            AppendText(out, s.substr(i, c.Size));
        }
        i += c.Size;
    }
    return out;
}

std::string CaseOf(std::string_view s, bool upper) {
    if (IsAscii(s)) {
        std::string out(s);
        for (char& c : out) {
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            else if (!upper) c = AsciiLower(c);
        }
        return out;
    }
    return ChangeCase(s, upper);
}

// The bytes of hay from `at` whose characters are `chars` (in lower case when case is
// ignored), or npos; the match may reach up to byte `end`.
size_t MatchChars(std::string_view hay, size_t at, const std::u32string& chars, size_t end, bool ignoreCase) {
    size_t j = at;
    for (char32_t want : chars) {
        if (j >= end) return std::string_view::npos;
        Char c = CharAt(hay, j);
        if ((ignoreCase ? LowerChar(c.Code) : c.Code) != want) return std::string_view::npos;
        j += c.Size;
    }
    return j > end ? std::string_view::npos : j - at;
}

} // namespace

Char CharAt(std::string_view s, size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return Char{b, 1, false};
    const size_t left = s.size() - i;
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (EscapeLead(b)) {
        if (left >= 2 && Continuation(at(1))) {
            const auto value = static_cast<uint8_t>(0x80 | (b & 1) << 6 | (at(1) & 0x3F));
            return Char{FromWindows1252(value), 2, true, value};
        }
    } else if (b >= 0xC2 && b <= 0xDF) {
        if (left >= 2 && Continuation(at(1))) return Char{static_cast<char32_t>((b & 0x1F) << 6 | (at(1) & 0x3F)), 2, false};
    } else if (b >= 0xE0 && b <= 0xEF) {
        // Surrogates written on their own (ChrW(&HD800)) count as one character each.
        if (left >= 3 && (b == 0xE0 ? at(1) >= 0xA0 : true) && Continuation(at(1)) && Continuation(at(2)))
            return Char{static_cast<char32_t>((b & 0x0F) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F)), 3, false};
    } else if (b >= 0xF0 && b <= 0xF4) {
        if (left >= 4 && (b == 0xF0 ? at(1) >= 0x90 : b == 0xF4 ? at(1) <= 0x8F : true) && Continuation(at(1)) &&
            Continuation(at(2)) && Continuation(at(3)))
            return Char{static_cast<char32_t>((b & 0x07) << 18 | (at(1) & 0x3F) << 12 | (at(2) & 0x3F) << 6 |
                                              (at(3) & 0x3F)),
                        4, false};
    }
    return Char{FromWindows1252(b), 1, true, b};
}

bool IsAscii(std::string_view s) {
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8)
        if (!AsciiWord(s, i)) return false;
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) & 0x80) return false;
    return true;
}

size_t CharCount(std::string_view s) {
    size_t count = 0;
    for (size_t i = 0; i < s.size();) {
        if (i + 8 <= s.size() && AsciiWord(s, i)) {
            i += 8;
            count += 8;
            continue;
        }
        i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : CharAt(s, i).Size;
        ++count;
    }
    return count;
}

size_t SkipChars(std::string_view s, size_t count, size_t from) {
    size_t i = from;
    while (count > 0 && i < s.size()) {
        if (count >= 8 && i + 8 <= s.size() && AsciiWord(s, i)) {
            i += 8;
            count -= 8;
            continue;
        }
        i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : CharAt(s, i).Size;
        --count;
    }
    return std::min(i, s.size());
}

// Every byte but a continuation byte (80 to BF) starts a character: a lead byte either starts
// its sequence or stands alone. So the character before `offset` starts at the last such byte
// within four bytes when its sequence reaches `offset`, else it is the lone byte before it.
size_t PreviousCharStart(std::string_view s, size_t offset) {
    for (size_t back = 1; back <= 4 && back <= offset; ++back) {
        size_t at = offset - back;
        if (Continuation(static_cast<unsigned char>(s[at]))) continue;
        return at + CharAt(s, at).Size == offset ? at : offset - 1;
    }
    return offset - 1;
}

std::u32string Chars(std::string_view s, bool lower) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        Char c = CharAt(s, i);
        out += lower ? LowerChar(c.Code) : c.Code;
        i += c.Size;
    }
    return out;
}

void AppendText(std::string& out, std::string_view piece) {
    const size_t joint = out.size();
    out.append(piece);
    if (piece.empty() || joint == 0 || !Continuation(static_cast<unsigned char>(piece[0]))) return;
    // Only a lone lead byte among the last three before the joint can reach across it.
    const size_t from = joint > 3 ? joint - 3 : 0;
    bool lead = false;
    for (size_t i = from; i < joint; ++i) lead = lead || static_cast<unsigned char>(out[i]) >= 0xC0;
    if (!lead) return;
    const std::string_view first = std::string_view(out).substr(0, joint);
    size_t start = joint;
    while (start > from) {
        const size_t previous = PreviousCharStart(first, start);
        if (previous < from) break;
        start = previous;
    }
    // The characters of the first text read as before up to one that now takes bytes of the
    // piece: that one was a lone byte, and escaped it stays one. The bytes after it are
    // continuation bytes, which start nothing.
    for (size_t i = start; i < joint;) {
        const Char c = CharAt(out, i);
        if (i + c.Size > joint) {
            std::string escaped;
            AppendEscaped(escaped, static_cast<unsigned char>(out[i]));
            out.replace(i, 1, escaped);
            return;
        }
        i += c.Size;
    }
}

std::string FromBytes(std::string bytes) {
    size_t i = FindEscaped(bytes, 0);
    if (i == std::string::npos) return bytes;
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t done = 0;
    for (; i != std::string::npos; i = FindEscaped(bytes, i + 1)) {
        out.append(bytes, done, i - done);
        AppendEscaped(out, static_cast<unsigned char>(bytes[i]));
        done = i + 1;
    }
    out.append(bytes, done, std::string::npos);
    return out;
}

bool HoldsEscapedBytes(std::string_view s) { return FindEscaped(s, 0) != std::string_view::npos; }

std::string ToBytes(std::string_view s) {
    size_t i = FindEscaped(s, 0);
    if (i == std::string_view::npos) return std::string(s);
    std::string out(s.substr(0, i));
    out.reserve(s.size());
    while (i < s.size()) {
        const Char c = CharAt(s, i);
        if (c.Byte) out += static_cast<char>(c.Value);
        else out.append(s.substr(i, c.Size));
        i += c.Size;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8Of(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
}

std::string ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        Char c = CharAt(s, i);
        if (c.Byte) AppendUtf8(out, c.Code);
        else out.append(s.substr(i, c.Size));
        i += c.Size;
    }
    return out;
}

char32_t FromWindows1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : b; }

int ToWindows1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == c) return 0x80 + i;
    return -1;
}

int CodePage::ByteOf(char32_t c) const {
    // U+FFFD stands for a byte the code page leaves undefined: no character has that byte.
    if (c == 0xFFFD) return -1;
    // Most code pages keep most of their upper half where Latin-1 has it.
    if (c >= 0x80 && c < 0x100 && High[c - 0x80] == c) return static_cast<int>(c);
    for (int i = 0; i < 128; ++i)
        if (High[i] == c) return 0x80 + i;
    return -1;
}

const CodePage& Windows1252Page() {
    static const CodePage page = [] {
        CodePage p{};
        for (int i = 0; i < 128; ++i) p.High[i] = FromWindows1252(static_cast<unsigned char>(0x80 + i));
        return p;
    }();
    return page;
}

namespace {

bool HighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool LowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character the system sees at i, and how many bytes of s it takes.
Char SystemCharAt(std::string_view s, size_t i, const CodePage& page) {
    Char c = CharAt(s, i);
    if (c.Byte) {
        c.Code = page.High[c.Value - 0x80];
    } else if (HighSurrogate(c.Code) && i + c.Size < s.size()) {
        const Char low = CharAt(s, i + c.Size);
        if (!low.Byte && LowSurrogate(low.Code)) {
            c.Code = 0x10000 + ((c.Code - 0xD800) << 10) + (low.Code - 0xDC00);
            c.Size = static_cast<uint8_t>(c.Size + low.Size);
            return c;
        }
    }
    if (HighSurrogate(c.Code) || LowSurrogate(c.Code)) c.Code = 0xFFFD;
    return c;
}

// A byte that reads as one character with a continuation byte after it (C0 and C1 as an escaped
// byte).
bool LeadByte(int b) { return b >= 0xC0 && b <= 0xF4; }
bool ContinuationByte(int b) { return b >= 0x80 && b <= 0xBF; }

} // namespace

std::string ToSystemUtf8(std::string_view s, const CodePage& page) {
    if (IsAscii(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    for (size_t i = 0; i < s.size();) {
        const Char c = SystemCharAt(s, i, page);
        AppendUtf8(out, c.Code);
        i += c.Size;
    }
    return out;
}

std::string FromSystemUtf8(std::string_view utf8, const CodePage& page) {
    if (IsAscii(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    // The byte each character would take in the code page (-1: none), one character ahead.
    auto byteAt = [&](size_t i, Char& c) {
        c = CharAt(utf8, i);
        if (c.Code < 0x80) return static_cast<int>(c.Code);
        return page.ByteOf(c.Code);
    };
    Char c;
    int b = byteAt(0, c);
    for (size_t i = 0; i < utf8.size();) {
        const size_t next = i + c.Size;
        Char following;
        const int nextByte = next < utf8.size() ? byteAt(next, following) : -1;
        if (b >= 0 && !(LeadByte(b) && ContinuationByte(nextByte))) out += static_cast<char>(b);
        else AppendUtf8(out, c.Code);
        i = next;
        c = following;
        b = nextByte;
    }
    return out;
}

std::string ToCodePage(std::string_view s, const CodePage& page) {
    if (IsAscii(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Char c = SystemCharAt(s, i, page);
        const int b = c.Code < 0x80 ? static_cast<int>(c.Code) : page.ByteOf(c.Code);
        out += b < 0 ? '?' : static_cast<char>(b);
        i += c.Size;
    }
    return out;
}

std::string FromCodePage(std::string_view bytes, const CodePage& page) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u < 0x80) out += b;
        else AppendUtf8(out, page.High[u - 0x80]);
    }
    return out;
}

char32_t UpperChar(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    return MapCase(kUpperRuns, c);
}

char32_t LowerChar(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return MapCase(kLowerRuns, c);
}

std::string UpperText(std::string_view s) { return CaseOf(s, true); }
std::string LowerText(std::string_view s) { return CaseOf(s, false); }

int CompareTexts(std::string_view a, std::string_view b, bool ignoreCase) {
    if (!ignoreCase && (a == b || (IsAscii(a) && IsAscii(b)))) {
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Character by character: a byte of an 8-bit text and the same character in UTF-8 are equal.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x, y;
        if (static_cast<unsigned char>(a[i]) < 0x80 && static_cast<unsigned char>(b[j]) < 0x80) {
            x = static_cast<unsigned char>(ignoreCase ? AsciiLower(a[i]) : a[i]);
            y = static_cast<unsigned char>(ignoreCase ? AsciiLower(b[j]) : b[j]);
            ++i;
            ++j;
        } else {
            Char ca = CharAt(a, i), cb = CharAt(b, j);
            x = ignoreCase ? LowerChar(ca.Code) : ca.Code;
            y = ignoreCase ? LowerChar(cb.Code) : cb.Code;
            i += ca.Size;
            j += cb.Size;
        }
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

Match FindText(std::string_view hay, std::string_view needle, size_t from, bool ignoreCase) {
    if (from > hay.size()) return {};
    if (needle.empty()) return Match{from, 0};
    const bool asciiNeedle = IsAscii(needle);
    if (asciiNeedle && (!ignoreCase || IsAscii(hay))) {
        // ASCII is written the same in every text and is never part of another character.
        if (!ignoreCase) {
            size_t hit = hay.find(needle, from);
            return hit == std::string_view::npos ? Match{} : Match{hit, needle.size()};
        }
        std::string h(hay), n(needle);
        for (char& c : h) c = AsciiLower(c);
        for (char& c : n) c = AsciiLower(c);
        size_t hit = h.find(n, from);
        return hit == std::string::npos ? Match{} : Match{hit, needle.size()};
    }
    const std::u32string chars = Chars(needle, ignoreCase);
    for (size_t i = from; i < hay.size(); i += CharAt(hay, i).Size) {
        size_t length = MatchChars(hay, i, chars, hay.size(), ignoreCase);
        if (length != std::string_view::npos) return Match{i, length};
    }
    return {};
}

Match FindTextBackward(std::string_view hay, std::string_view needle, size_t end, bool ignoreCase) {
    end = std::min(end, hay.size());
    if (needle.empty()) return Match{end, 0};
    if (IsAscii(hay) && IsAscii(needle)) {
        std::string h(hay.substr(0, end)), n(needle);
        if (ignoreCase) {
            for (char& c : h) c = AsciiLower(c);
            for (char& c : n) c = AsciiLower(c);
        }
        size_t hit = h.rfind(n);
        return hit == std::string::npos ? Match{} : Match{hit, needle.size()};
    }
    const std::u32string chars = Chars(needle, ignoreCase);
    for (size_t at = end; at > 0;) {
        at = PreviousCharStart(hay, at);
        size_t length = MatchChars(hay, at, chars, end, ignoreCase);
        if (length != std::string_view::npos) return Match{at, length};
    }
    return {};
}

} // namespace zv::basic::text

// The built-in functions and constants of the language.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <unordered_map>

#include "base/datetime.h"
#include "basic/text.h"
#include "basic/vm.h"

namespace zv::basic {

namespace {

using Args = BuiltinArgs;

// An argument counts as given only when its index is below the count passed and its value is not
// Empty, so an omitted optional argument and one passed as Empty both take the caller's default.
bool Given(Args a, int n, int i) { return i < n && !a[i].IsEmpty(); }

std::string Str(const Value& v) { return v.ToStr(); }

int32_t Int(const Value& v) { return v.ToLong(); }

// Functions of one text that pass Null through.
#define NULL_PASSES(arg) \
    if ((arg).IsNull()) return Value::Null()

// Turns a requested text length into a size: a negative one is an invalid call and one past
// MaxStringLength is out of memory. Callers that check a text already being built (Replace, Join,
// the print lists) pass its current size, so the error comes as soon as the text grows past the
// bound.
size_t CheckLength(int64_t n) {
    if (n < 0) throw BasicError(ErrInvalidCall);
    if (static_cast<uint64_t>(n) > MaxStringLength) throw BasicError(ErrOutOfMemory);
    return static_cast<size_t>(n);
}

// Keyword texts (date intervals, format names): ASCII only.
std::string LowerStr(std::string s) {
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which it does not accept.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The compare argument at index i: when given, only 1 selects text comparison and any other number
// selects binary; when left out, the Vm's TextCompare setting decides.
bool TextMode(Vm& vm, Args a, int n, int i) {
    if (Given(a, n, i)) return Int(a[i]) == 1;
    return vm.TextCompare();
}

// A text argument counted in characters (basic/text.h). A text in a variable comes by
// reference and keeps what is found of its characters, so that a loop of Mid over a long text
// takes each character from where the last one was.
class TextArg {
public:
    // A String argument is used in place, so what TextOffset and TextCharsBefore find is kept on
    // the caller's value. Any other type is converted once into owned_ and v_ points there. The
    // referenced Value must outlive this object.
    explicit TextArg(const Value& v) : v_(&v) {
        if (!v.IsString()) {
            owned_ = Value(v.ToStr());
            v_ = &owned_;
        }
    }
    // Copying is deleted because a copy's v_ would still point at the original's owned_.
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;

    const std::string& Str() const { return v_->StrRaw(); }
    // The length in characters, not bytes; it differs from Str().size() once the text holds
    // characters outside ASCII.
    size_t Length() const { return v_->TextLength(); }
    // The byte where character `chars` (from 0) starts.
    size_t Offset(int64_t chars) const { return v_->TextOffset(static_cast<size_t>(std::max<int64_t>(chars, 0))); }
    // The inverse of Offset: how many characters stand before a byte offset, used to turn a byte
    // position found by a search back into a character position.
    size_t CharsBefore(size_t offset) const { return v_->TextCharsBefore(offset); }
    // Both ends are byte offsets, normally taken from Offset so that the cut falls between whole
    // characters.
    std::string Sub(size_t from, size_t to) const { return Str().substr(from, to - from); }

private:
    const Value* v_;
    Value owned_;
};

// Character counts are returned as 32-bit numbers, so a count above INT32_MAX is clamped to it.
Value CharsValue(size_t n) { return Value(static_cast<int32_t>(std::min<size_t>(n, INT32_MAX))); }

// ---- texts ----

Value FnLen(Vm&, Args a, int) {
    // Null gives Null; any other value is converted to text and counted in characters through
    // TextArg.
    if (a[0].IsNull()) return Value::Null();
    return CharsValue(TextArg(a[0]).Length());
}
Value FnLeft(Vm&, Args a, int) {
    NULL_PASSES(a[0]);
    // The count is checked before the text is made, so Left("abc", -1) is an invalid call.
    int32_t n = Int(a[1]);
    if (n < 0) throw BasicError(ErrInvalidCall);
    TextArg s(a[0]);
    // Offset(n) is where character n (from 0) starts, so the bytes before it are exactly the first
    // n characters.
    return Value(s.Sub(0, s.Offset(n)));
}
Value FnRight(Vm&, Args a, int) {
    NULL_PASSES(a[0]);
    int32_t n = Int(a[1]);
    if (n < 0) throw BasicError(ErrInvalidCall);
    TextArg s(a[0]);
    size_t length = s.Length();
    // k is the number of characters kept, at most the whole text. For "abcde" with n = 2: length
    // 5, k 2, and the copy starts at character 3, giving "de".
    size_t k = std::min(length, static_cast<size_t>(n));
    return Value(s.Sub(s.Offset(static_cast<int64_t>(length - k)), s.Str().size()));
}
Value FnMid(Vm&, Args a, int n) {
    NULL_PASSES(a[0]);
    int32_t start = Int(a[1]);
    // Start is 1-based and must be at least 1; count stays -1 when left out, meaning everything to
    // the end.
    if (start < 1) throw BasicError(ErrInvalidCall);
    int32_t count = -1;
    if (Given(a, n, 2)) {
        count = Int(a[2]);
        if (count < 0) throw BasicError(ErrInvalidCall);
    }
    TextArg s(a[0]);
    size_t from = s.Offset(start - 1);
    // A start beyond the last character gives an empty text rather than an error.
    if (from >= s.Str().size()) return Value(std::string());
    // The end is computed in 64 bits so start - 1 + count cannot overflow. Mid("abcdef", 2, 3)
    // runs from Offset(1) to Offset(4) and gives "bcd".
    return Value(s.Sub(from, count < 0 ? s.Str().size() : s.Offset(int64_t{start} - 1 + count)));
}
Value FnInStr(Vm& vm, Args a, int n) {
    // InStr([start,] text, find[, compare])
    int32_t start = 1;
    // k is the index of the text searched: with three or more arguments the first is the start and
    // everything shifts by one; with two there is no start.
    int k = 0;
    if (n >= 3) {
        // A start passed as Empty counts as left out and gives 1.
        start = Given(a, n, 0) ? Int(a[0]) : 1;
        k = 1;
    }
    // The start is checked before the Null test, so InStr(0, Null, "x") is an invalid call rather
    // than Null.
    if (start < 1) throw BasicError(ErrInvalidCall);
    if (a[k].IsNull() || a[k + 1].IsNull()) return Value::Null();
    TextArg hay(a[k]), needle(a[k + 1]);
    bool text = TextMode(vm, a, n, k + 2);
    // A start past the last character gives 0 even when the text looked for is empty; within the
    // text, an empty one is found at the start itself.
    if (static_cast<size_t>(start) > hay.Length()) return Value(int32_t{0});
    if (needle.Str().empty()) return Value(start);
    // The search begins at the byte where the start character is, and the byte position found is
    // turned back into a 1-based character position.
    text::Match m = text::FindText(hay.Str(), needle.Str(), hay.Offset(start - 1), text);
    return m.Found() ? CharsValue(hay.CharsBefore(m.At) + 1) : Value(int32_t{0});
}
Value FnInStrRev(Vm& vm, Args a, int n) {
    NULL_PASSES(a[0]);
    TextArg hay(a[0]), needle(a[1]);
    // -1 stands for a start left out, meaning the search ends at the last character; 0 and
    // anything below -1 are invalid calls.
    int32_t start = Given(a, n, 2) ? Int(a[2]) : -1;
    if (start == 0 || start < -1) throw BasicError(ErrInvalidCall);
    bool text = TextMode(vm, a, n, 3);
    size_t length = hay.Length();
    if (start == -1) start = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
    if (static_cast<size_t>(start) > length) return Value(int32_t{0});
    if (needle.Str().empty()) return Value(start);
    // Offset(start) is the byte just after character start, so the match must end there or before.
    // InStrRev("abcabc", "b") ends the search at byte 6, finds byte 4, and returns 4 + 1 = 5.
    text::Match m = text::FindTextBackward(hay.Str(), needle.Str(), hay.Offset(start), text);
    return m.Found() ? CharsValue(hay.CharsBefore(m.At) + 1) : Value(int32_t{0});
}
Value FnReplace(Vm& vm, Args a, int n) {
    NULL_PASSES(a[0]);
    TextArg whole(a[0]);
    std::string find = Str(a[1]), with = Str(a[2]);
    int32_t start = Given(a, n, 3) ? Int(a[3]) : 1;
    int32_t count = Given(a, n, 4) ? Int(a[4]) : -1;
    bool text = TextMode(vm, a, n, 5);
    // start and count are read before they are checked, so a bad value in either one stops the
    // call before any work on the text.
    if (start < 1 || count < -1) throw BasicError(ErrInvalidCall);
    size_t from = whole.Offset(start - 1);
    if (from >= whole.Str().size()) return Value(std::string());
    // The result begins at the start character and drops what stands before it: Replace("aXbXc",
    // "X", "-", 3) works on "bXc" and gives "b-c".
    std::string s = whole.Str().substr(from);
    // An empty text to find, or a count of 0, gives the text from the start with nothing replaced.
    if (find.empty() || count == 0) return Value(s);
    std::string out;
    size_t pos = 0;
    int32_t done = 0;
    for (;;) {
        // A count of -1 replaces every match; a count of zero or more stops after that many.
        if (count >= 0 && done >= count) break;
        text::Match hit = text::FindText(s, find, pos, text);
        if (!hit.Found()) break;
        text::AppendText(out, std::string_view(s).substr(pos, hit.At - pos));
        text::AppendText(out, with);
        // The length is checked after each replacement, so a result that grows past
        // MaxStringLength stops at the replacement that crosses it.
        CheckLength(static_cast<int64_t>(out.size()));
        // The search resumes after the matched bytes, so the replacement text is never searched
        // again and matches cannot overlap: Replace("aaa", "aa", "b") gives "ba".
        pos = hit.At + hit.Length;
        ++done;
    }
    text::AppendText(out, std::string_view(s).substr(pos));
    return Value(std::move(out));
}
Value FnSplit(Vm& vm, Args a, int n) {
    // A Null text is treated as an empty one and so gives an array without elements.
    std::string s = a[0].IsNull() ? std::string() : Str(a[0]);
    std::string delim = Given(a, n, 1) ? Str(a[1]) : std::string(" ");
    int32_t limit = Given(a, n, 2) ? Int(a[2]) : -1;
    bool text = TextMode(vm, a, n, 3);
    std::vector<Value> parts;
    // No substrings asked for: an array without elements, as for an empty text.
    if (s.empty() || limit == 0) return Value(MakeArray1({}));
    // An empty delimiter never splits, so the whole text is the only element.
    if (delim.empty()) return Value(MakeArray1({Value(s)}));
    size_t pos = 0;
    uint64_t making = 0;
    for (;;) {
        // With a limit, splitting stops once limit - 1 parts are made, and the rest, delimiters
        // included, becomes the last part: Split("a,b,c", ",", 2) gives "a" and "b,c".
        if (limit > 0 && static_cast<int32_t>(parts.size()) == limit - 1) break;
        text::Match hit = text::FindText(s, delim, pos, text);
        if (!hit.Found()) break;
        parts.emplace_back(s.substr(pos, hit.At - pos));
        // A running estimate of the memory the parts take: one Value each, plus the part's length
        // and one more for any part longer than 15 bytes.
        making += sizeof(Value) + (hit.At - pos > 15 ? hit.At - pos + 1 : 0);
        pos = hit.At + hit.Length;
        // The element bound is checked on every part, but the Vm's memory check runs only once
        // every 65536 parts to keep the loop cheap.
        if (static_cast<int64_t>(parts.size()) > MaxArrayElements) throw BasicError(ErrOutOfMemory);
        // The parts already made count against the bound before the array holds them.
        if ((parts.size() & 0xFFFF) == 0) vm.CheckRoom(making + parts.capacity() * sizeof(Value));
    }
    // The text after the last delimiter is always added, so "a," gives two parts, the second one
    // empty.
    parts.emplace_back(s.substr(pos));
    return Value(MakeArray1(std::move(parts)));
}
Value FnJoin(Vm& vm, Args a, int n) {
    // Only a one-dimensional array can be joined; anything else, including a plain text, is a type
    // mismatch.
    if (!a[0].IsArray() || a[0].Arr()->Dims != 1) throw BasicError(ErrTypeMismatch);
    std::string delim = Given(a, n, 1) ? Str(a[1]) : std::string(" ");
    std::string out;
    {
        // The joined text's size from its texts, checked before it is made.
        uint64_t size = 0;
        // Only String elements count their bytes here, and each element adds one delimiter, so the
        // estimate is one delimiter too large. Numbers and other values are converted in the loop
        // below, and their length is caught by the check there.
        for (const Value& v : a[0].Arr()->Data) size += (v.IsString() ? v.StrRaw().size() : 0) + delim.size();
        // Capping at MaxStringLength + 1 makes CheckLength raise out of memory for any total above
        // the bound, without converting a larger 64-bit value to a signed one.
        CheckLength(static_cast<int64_t>(std::min<uint64_t>(size, MaxStringLength + 1)));
        vm.CheckRoom(size);
        out.reserve(static_cast<size_t>(size));
    }
    bool first = true;
    for (const Value& v : a[0].Arr()->Data) {
        if (!first) text::AppendText(out, delim);
        first = false;
        // Null elements leave nothing between their delimiters; other non-String elements are
        // converted to text.
        if (v.IsString()) text::AppendText(out, v.StrRaw());
        else if (!v.IsNull()) text::AppendText(out, v.ToStr());
        CheckLength(static_cast<int64_t>(out.size()));
    }
    return Value(std::move(out));
}
// Case is changed through the text functions, which work on whole characters, not on single bytes.
Value FnUCase(Vm&, Args a, int) { NULL_PASSES(a[0]); return Value(text::UpperText(Str(a[0]))); }
Value FnLCase(Vm&, Args a, int) { NULL_PASSES(a[0]); return Value(text::LowerText(Str(a[0]))); }
// Only blanks are removed; tabs and line breaks stay. Null passes through as Null.
Value Trimmed(const Value& v, bool left, bool right) {
    NULL_PASSES(v);
    std::string s = Str(v);
    size_t b = 0, e = s.size();
    if (left) while (b < e && s[b] == ' ') ++b;
    if (right) while (e > b && s[e - 1] == ' ') --e;
    return Value(s.substr(b, e - b));
}
Value FnTrim(Vm&, Args a, int) { return Trimmed(a[0], true, true); }
Value FnLTrim(Vm&, Args a, int) { return Trimmed(a[0], true, false); }
Value FnRTrim(Vm&, Args a, int) { return Trimmed(a[0], false, true); }
Value FnSpace(Vm& vm, Args a, int) {
    // The length is checked before the room, and both come before the text is allocated, so String
    // or Space of a huge count fails without allocating.
    const size_t n = CheckLength(Int(a[0]));
    vm.CheckRoom(n);
    return Value(std::string(n, ' '));
}
// The character of a character code as Chr gives it: one byte, the Windows-1252 character.
std::string AnsiChar(int32_t code) { return std::string(1, static_cast<char>(code)); }

Value FnString(Vm& vm, Args a, int) {
    // The count is checked before the Null test, so String(-1, Null) is an invalid call rather
    // than Null.
    size_t n = CheckLength(Int(a[0]));
    NULL_PASSES(a[1]);
    vm.CheckRoom(n);
    std::string c;
    if (a[1].IsString()) {
        const std::string& s = a[1].StrRaw();
        if (s.empty()) throw BasicError(ErrInvalidCall);
        // From a text, only its first whole character is repeated, however many bytes it takes.
        c = s.substr(0, text::CharAt(s, 0).Size);
    } else {
        // From a number, only its low byte counts: 321 & 0xFF is 65, so String(3, 321) gives
        // "AAA".
        c = AnsiChar(Int(a[1]) & 0xFF);
    }
    // A one-byte character is filled directly; the path below is for characters of several bytes.
    if (c.size() == 1) return Value(std::string(n, c[0]));
    // For several-byte characters, n times the character's size is checked against MaxStringLength
    // by division, so the product cannot overflow before it is tested.
    if (n > 0 && c.size() > MaxStringLength / n) throw BasicError(ErrOutOfMemory);
    std::string out;
    out.reserve(n * c.size());
    for (size_t i = 0; i < n; ++i) out += c;
    return Value(std::move(out));
}
Value FnChr(Vm&, Args a, int) {
    int32_t c = Int(a[0]);
    // Chr takes only 0 to 255; wider codes go through ChrW.
    if (c < 0 || c > 255) throw BasicError(ErrInvalidCall);
    return Value(AnsiChar(c));
}
Value FnChrW(Vm&, Args a, int) {
    int32_t c = Int(a[0]);
    if (c < -32768 || c > 65535) throw BasicError(ErrInvalidCall);
    // Negative codes are Integer forms of codes from 32768 upward: ChrW(-1) is code 65535. The
    // code is then written out as UTF-8.
    if (c < 0) c += 65536;
    return Value(text::Utf8Of(static_cast<char32_t>(c)));
}
text::Char FirstChar(const Value& v) {
    std::string s = Str(v);
    // An empty text is an invalid call for Asc and AscW alike; otherwise the first whole character
    // is decoded.
    if (s.empty()) throw BasicError(ErrInvalidCall);
    return text::CharAt(s, 0);
}
Value FnAsc(Vm&, Args a, int) {
    // The character's Windows-1252 code; "?" for one the code page has not.
    int code = text::ToWindows1252(FirstChar(a[0]).Code);
    // A character the code page lacks gives 63, the code of "?".
    return Value(static_cast<int32_t>(code < 0 ? '?' : code));
}
Value FnAscW(Vm&, Args a, int) {
    // The first UTF-16 unit as an Integer: past &H7FFF negative, beyond the BMP the high surrogate.
    char32_t c = FirstChar(a[0]).Code;
    // A character beyond U+FFFF gives its high surrogate: for U+1F600, (0x1F600 - 0x10000) >> 10
    // is 0x3D, so the unit is 0xD83D.
    if (c > 0xFFFF) c = 0xD800 + ((c - 0x10000) >> 10);
    // Units from 0x8000 up are returned as negative Integers by subtracting 65536: 0xD83D gives
    // -10179.
    return Value(static_cast<int32_t>(c >= 0x8000 ? static_cast<int32_t>(c) - 65536 : static_cast<int32_t>(c)));
}
// A number as Str and Print # show it: without the zero before the point (".5", "-.25").
std::string ShownNumber(const Value& v) {
    // Only a zero directly before the point goes: "0.5" gives ".5", "-0.25" gives "-.25", and
    // "10.5" stays as it is.
    std::string s = v.ToStr();
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}
Value FnStr(Vm&, Args a, int) {
    NULL_PASSES(a[0]);
    // Plain() is taken first so the tests below see the value itself. Any value that is neither
    // numeric nor Empty, such as a text of digits, is converted to a Double before it is shown.
    Value v = a[0].Plain();
    if (!v.IsNumeric() && !v.IsEmpty()) v = Value(v.ToDouble());
    std::string s = ShownNumber(v);
    // Non-negative numbers get a leading blank where a minus sign would stand: Str(0.5) is " .5"
    // and Str(-3) is "-3".
    if (v.ToDouble() >= 0) s = " " + s;
    return Value(s);
}
Value FnVal(Vm&, Args a, int) {
    std::string s = Str(a[0]);
    std::string t;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') t += c;
    double d;
    // A prefix needs at least one character after &H or &O to be read as hexadecimal or octal.
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
        // Hexadecimal or octal digits up to the first other character: up to 16 bits an
        // Integer (&HFFFF is -1), with a final & or more bits a Long (&HFFFF& is 65535).
        const uint64_t base = (t[1] == 'H' || t[1] == 'h') ? 16 : 8;
        uint64_t v = 0;
        size_t i = 2;
        for (; i < t.size(); ++i) {
            const int c = std::tolower(static_cast<unsigned char>(t[i]));
            // Any character that is not a digit maps to 99, which is never below the base, so it
            // ends the digits.
            const uint64_t digit = std::isdigit(c) ? static_cast<uint64_t>(c - '0')
                                   : (c >= 'a' && c <= 'f') ? static_cast<uint64_t>(c - 'a' + 10) : 99;
            if (digit >= base) break;
            v = v * base + digit;
            // More than 32 bits of digits is an overflow.
            if (v > 0xFFFFFFFFull) throw BasicError(ErrOverflow);
        }
        const bool asLong = i < t.size() && t[i] == '&';
        // Up to 16 bits without a final &, the bits are read as a signed Integer: &HFFFF gives -1.
        // &H10000 has more bits and becomes the Long 65536. Either way the result is a Double.
        if (!asLong && v <= 0xFFFF) return Value(static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(v))));
        return Value(static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v))));
    }
    size_t i = 0;
    // What follows finds the longest prefix shaped like a number: an optional sign, digits, an
    // optional point with digits, and an exponent.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i < t.size() && t[i] == '.') { ++i; while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i; }
    // The exponent is taken only when a digit follows the E and its optional sign, so "12e" and
    // "12e+" read as 12.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t k = i + 1;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        if (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) {
            while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
            i = k;
        }
    }
    const std::string number = t.substr(0, i);
    // Only the number-shaped prefix is parsed, so text after it is ignored: Val("12abc") is 12.
    if (ParseNumber(number, d)) return Value(d);
    // Digits that make no finite Double ("1e400") overflow; no digits at all are 0.
    if (number.find_first_of("0123456789") != std::string::npos) throw BasicError(ErrOverflow);
    return Value(0.0);
}
Value FnStrComp(Vm& vm, Args a, int n) {
    if (a[0].IsNull() || a[1].IsNull()) return Value::Null();
    // Both values are compared as texts, so StrComp(10, 9) compares "10" with "9" and gives -1.
    int c = Compare(Value(Str(a[0])), Value(Str(a[1])), TextMode(vm, a, n, 2));
    return Value(static_cast<int32_t>(c));
}
// LSet and RSet: the text at the left or right of the variable's present length in
// characters, cut to it from the right when longer.
Value Aligned(Args a, bool left) {
    TextArg current(a[0]), value(a[1]);
    // The width is the variable's current length in characters. With a five-character variable,
    // LSet of "abc" gives "abc  ", RSet gives "  abc", and "abcdefg" is cut to "abcde".
    size_t width = current.Length(), length = value.Length();
    if (length >= width) return Value(value.Sub(0, value.Offset(static_cast<int64_t>(width))));
    std::string pad(width - length, ' ');
    return Value(left ? value.Str() + pad : pad + value.Str());
}
Value FnLSet(Vm&, Args a, int) { return Aligned(a, true); }
Value FnRSet(Vm&, Args a, int) { return Aligned(a, false); }
Value FnStrReverse(Vm&, Args a, int) {
    std::string s = Str(a[0]);
    // A text of ASCII only can be reversed byte by byte; any other is reversed character by
    // character, so characters of several bytes stay whole.
    if (text::IsAscii(s)) {
        std::reverse(s.begin(), s.end());
        return Value(s);
    }
    std::string out;
    out.reserve(s.size());
    for (size_t end = s.size(); end > 0;) {
        // The loop walks backward from the end, one whole character at a time, appending each one.
        size_t start = text::PreviousCharStart(s, end);
        text::AppendText(out, std::string_view(s).substr(start, end - start));
        end = start;
    }
    return Value(std::move(out));
}

// ---- conversions and tests ----

Value FnCStr(Vm&, Args a, int) { return Value(Str(a[0])); }
// CLng converts through ToLong; CInt and CByte go through CoerceTo with the declared type, so each
// range is checked there.
Value FnCLng(Vm&, Args a, int) { return Value(Int(a[0])); }
Value FnCInt(Vm&, Args a, int) { return CoerceTo(a[0], DeclType::Integer); }
Value FnCByte(Vm&, Args a, int) { return CoerceTo(a[0], DeclType::Byte); }
Value FnCDbl(Vm&, Args a, int) { return Value(a[0].ToDouble()); }
Value FnCBool(Vm&, Args a, int) { return Value(a[0].ToBool()); }
// The converted date goes through CheckedDate, so a value outside the date range is an error.
Value FnCDate(Vm&, Args a, int) { return Value::Date(CheckedDate(a[0].ToDate())); }
// CVar returns its argument unchanged.
Value FnCVar(Vm&, Args a, int) { return a[0]; }
Value FnIsNumeric(Vm&, Args a, int) {
    const Value& v = a[0];
    // Long (which also carries Integer and Byte), Double, Boolean and Empty are numeric. A text is
    // numeric when ParseNumber accepts it; dates, Null, objects and arrays are not.
    if (v.Type() == VType::Long || v.Type() == VType::Double || v.Type() == VType::Boolean || v.IsEmpty())
        return Value(true);
    double d;
    if (v.IsString()) return Value(ParseNumber(v.StrRaw(), d));
    return Value(false);
}
Value FnIsDate(Vm&, Args a, int) {
    double d;
    if (a[0].Type() == VType::Date) return Value(true);
    // Only a Date value or a text that ParseDate accepts counts as a date; numbers do not.
    return Value(a[0].IsString() && ParseDate(a[0].StrRaw(), d));
}
Value FnIsEmpty(Vm&, Args a, int) { return Value(a[0].IsEmpty()); }
Value FnIsNull(Vm&, Args a, int) { return Value(a[0].IsNull()); }
Value FnIsObject(Vm&, Args a, int) { return Value(a[0].IsObject()); }
Value FnIsArray(Vm&, Args a, int) { return Value(a[0].IsArray()); }
Value FnTypeName(Vm&, Args a, int) { return Value(TypeNameOf(a[0])); }
Value FnVarType(Vm&, Args a, int) {
    switch (a[0].Type()) {
    case VType::Empty: return Value(int32_t{0});
    case VType::Null: return Value(int32_t{1});
    // A Long value carries Integer and Byte forms: 2 for Integer, 17 for Byte, 3 for Long.
    case VType::Long: return Value(int32_t{a[0].IsInteger() ? 2 : a[0].IsByte() ? 17 : 3});
    case VType::Double: return Value(int32_t{5});
    case VType::Date: return Value(int32_t{7});
    case VType::String: return Value(int32_t{8});
    case VType::Object: return Value(int32_t{9});
    case VType::Boolean: return Value(int32_t{11});
    // An array gives 8192 plus the VarType of its elements, so an array of Variant elements, with
    // an ElementVarType of 12, gives 8204.
    case VType::Array: return Value(8192 + a[0].Arr()->ElementVarType);
    default: return Value(int32_t{12});
    }
}
Value Bound(Args a, int n, bool upper) {
    if (!a[0].IsArray()) throw BasicError(ErrTypeMismatch);
    const BasicArray& arr = *a[0].Arr();
    // The dimension defaults to 1. Lower and Upper are indexed from 0, so dimension k reads slot k
    // - 1; anything outside 1 to Dims is a subscript error.
    int32_t dim = Given(a, n, 1) ? Int(a[1]) : 1;
    if (dim < 1 || dim > arr.Dims) throw BasicError(ErrSubscript);
    return Value(upper ? arr.Upper[dim - 1] : arr.Lower[dim - 1]);
}
Value FnUBound(Vm&, Args a, int n) { return Bound(a, n, true); }
Value FnLBound(Vm&, Args a, int n) { return Bound(a, n, false); }
// Its lower bound is Option Base's.
Value FnArray(Vm& vm, Args a, int n) {
    std::vector<Value> items;
    // The room check counts one Value per item plus the bytes of each text item, the copies the
    // array is about to take.
    uint64_t size = static_cast<uint64_t>(n) * sizeof(Value);
    for (int i = 0; i < n; ++i)
        if (a[i].IsString()) size += a[i].StrRaw().size();
    // The copies are checked before they are made.
    vm.CheckRoom(size);
    items.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) items.push_back(a[i]);
    ArrayRef array = MakeArray1(std::move(items));
    // Both bounds move by the Option Base value, so the array keeps n elements whichever base is
    // set.
    array->Lower[0] += vm.OptionBase();
    array->Upper[0] += vm.OptionBase();
    return Value(std::move(array));
}
// Both parts have already been evaluated as arguments; IIf only picks one of them.
Value FnIIf(Vm&, Args a, int) { return a[0].ToBool() ? a[1] : a[2]; }

// ---- numbers ----

double Num(const Value& v) { return v.ToDouble(); }
Value Numeric(const Value& v, double d) {
    // Long and Boolean arguments keep a whole-number result as a Long when it fits in 32 bits, so
    // Abs(True) gives the Long 1. Abs of the Long -2147483648 does not fit and becomes a Double.
    if (v.Type() == VType::Long || v.Type() == VType::Boolean) {
        if (d >= -2147483648.0 && d <= 2147483647.0) return Value(static_cast<int32_t>(d));
    }
    return Value(d);
}
Value FnAbs(Vm&, Args a, int) { NULL_PASSES(a[0]); return Numeric(a[0], std::fabs(Num(a[0]))); }
Value FnInt(Vm&, Args a, int) { NULL_PASSES(a[0]); return Numeric(a[0], std::floor(Num(a[0]))); }
Value FnFix(Vm&, Args a, int) { NULL_PASSES(a[0]); return Numeric(a[0], std::trunc(Num(a[0]))); }
Value FnSgn(Vm&, Args a, int) {
    // Sgn gives a Long -1, 0 or 1, whatever the argument's type.
    double d = Num(a[0]);
    return Value(static_cast<int32_t>(d > 0 ? 1 : d < 0 ? -1 : 0));
}
Value FnSqr(Vm&, Args a, int) {
    double d = Num(a[0]);
    if (d < 0) throw BasicError(ErrInvalidCall);
    return Value(std::sqrt(d));
}
Value FnExp(Vm&, Args a, int) {
    double r = std::exp(Num(a[0]));
    // Exp results too large for a Double are an overflow, not infinity.
    if (!std::isfinite(r)) throw BasicError(ErrOverflow);
    return Value(r);
}
Value FnLog(Vm&, Args a, int) {
    double d = Num(a[0]);
    // Zero and negative arguments are invalid calls rather than -infinity or NaN.
    if (d <= 0) throw BasicError(ErrInvalidCall);
    return Value(std::log(d));
}
Value FnSin(Vm&, Args a, int) { return Value(std::sin(Num(a[0]))); }
Value FnCos(Vm&, Args a, int) { return Value(std::cos(Num(a[0]))); }
Value FnTan(Vm&, Args a, int) { return Value(std::tan(Num(a[0]))); }
Value FnAtn(Vm&, Args a, int) { return Value(std::atan(Num(a[0]))); }
Value FnRound(Vm&, Args a, int n) {
    double d = Num(a[0]);
    int32_t digits = Given(a, n, 1) ? Int(a[1]) : 0;
    // Digits after the point must be 0 to 15.
    if (digits < 0 || digits > 15) throw BasicError(ErrInvalidCall);
    double scale = std::pow(10.0, digits);
    // std::nearbyint follows the current rounding mode, by default to nearest with ties to even,
    // so Round(2.5) gives 2 and Round(3.5) gives 4. Format rounds halves differently, in
    // RoundedDecimal.
    double r = std::nearbyint(d * scale) / scale;
    // When d * scale overflows, the number is returned unrounded.
    if (!std::isfinite(r)) r = d;
    // With no digits the result keeps a Long argument's type through Numeric; with digits it is
    // always a Double.
    return digits == 0 ? Numeric(a[0], r) : Value(r);
}
Value FnRnd(Vm& vm, Args a, int n) {
    if (Given(a, n, 0)) {
        double d = Num(a[0]);
        // Rnd(0) repeats the last number given.
        if (d == 0) return Value(vm.LastRnd());
        // A negative argument reseeds from the low 32 bits of the argument times 1000, so the same
        // negative value always starts the same sequence.
        if (d < 0) vm.Random().seed(static_cast<uint32_t>(static_cast<int64_t>(d * 1000) & 0xFFFFFFFF));
    }
    // Each number is drawn from [0, 1) by the Vm's generator and kept as the last number.
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    vm.LastRnd() = dist(vm.Random());
    return Value(vm.LastRnd());
}
Value FnRandomize(Vm& vm, Args a, int n) {
    // With an argument the seed is made the same way as Rnd's negative reseed; without one it
    // comes from the steady clock's count, so it differs from run to run.
    uint32_t seed = Given(a, n, 0)
                        ? static_cast<uint32_t>(static_cast<int64_t>(Num(a[0]) * 1000) & 0xFFFFFFFF)
                        : static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    vm.Random().seed(seed);
    return Value();
}
// The bits Hex and Oct show: an Integer's 16 (Hex of an Integer -1 is FFFF), a Long's 32.
uint32_t ShownBits(const Value& v) {
    const int32_t n = Int(v);
    // An Integer shows its 16 bits and a Long its 32: Hex of an Integer -1 is FFFF, of a Long -1
    // FFFFFFFF.
    return v.IsInteger() ? static_cast<uint16_t>(n) : static_cast<uint32_t>(n);
}
Value FnHex(Vm&, Args a, int) {
    NULL_PASSES(a[0]);
    char buf[16];
    // 16 bytes hold the widest result: 8 hexadecimal or 11 octal digits and the terminating zero.
    std::snprintf(buf, sizeof buf, "%X", ShownBits(a[0]));
    return Value(std::string(buf));
}
Value FnOct(Vm&, Args a, int) {
    NULL_PASSES(a[0]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%o", ShownBits(a[0]));
    return Value(std::string(buf));
}

// ---- dates ----

double DateArg(const Value& v) { return CheckedDate(v.ToDate()); }
// Dates are checked against the date range before they are split into parts, so an out-of-range
// date is an error in every part function.
DateParts Parts(const Value& v) { return DecodeDateTime(DateArg(v)); }

Value FnNow(Vm&, Args, int) { return Value::Date(zv::Now()); }
// Date is the whole-day part of Now, and Time below is its fraction.
Value FnDate(Vm&, Args, int) { return Value::Date(std::floor(zv::Now())); }
Value FnTime(Vm&, Args, int) {
    double n = zv::Now();
    return Value::Date(n - std::floor(n));
}
Value FnTimer(Vm&, Args, int) {
    double n = zv::Now();
    // The day's fraction times 86400 is the seconds since midnight: 0.5 gives 43200.
    return Value((n - std::floor(n)) * 86400.0);
}
Value FnYear(Vm&, Args a, int) { NULL_PASSES(a[0]); return Value(static_cast<int32_t>(Parts(a[0]).Year)); }
Value FnMonth(Vm&, Args a, int) { NULL_PASSES(a[0]); return Value(static_cast<int32_t>(Parts(a[0]).Month)); }
Value FnDay(Vm&, Args a, int) { NULL_PASSES(a[0]); return Value(static_cast<int32_t>(Parts(a[0]).Day)); }
Value FnHour(Vm&, Args a, int) { NULL_PASSES(a[0]); return Value(static_cast<int32_t>(Parts(a[0]).Hour)); }
Value FnMinute(Vm&, Args a, int) { NULL_PASSES(a[0]); return Value(static_cast<int32_t>(Parts(a[0]).Minute)); }
Value FnSecond(Vm&, Args a, int) { NULL_PASSES(a[0]); return Value(static_cast<int32_t>(Parts(a[0]).Second)); }
Value FnWeekday(Vm&, Args a, int n) {
    NULL_PASSES(a[0]);
    // DayOfWeek gives 1 for Sunday, as the day names in FormatDatePattern assume.
    int dow = DayOfWeek(DateArg(a[0]));
    int32_t first = Given(a, n, 1) ? Int(a[1]) : 1;
    if (first < 1 || first > 7) throw BasicError(ErrInvalidCall);
    // The weekday counted from the chosen first day: a Wednesday (4) with Monday (2) first gives
    // (4 - 2 + 7) % 7 + 1 = 3.
    return Value(static_cast<int32_t>((dow - first + 7) % 7 + 1));
}
Value FnMonthName(Vm&, Args a, int n) {
    static const char* const names[] = {"January", "February", "March", "April", "May", "June", "July",
                                        "August", "September", "October", "November", "December"};
    int32_t m = Int(a[0]);
    if (m < 1 || m > 12) throw BasicError(ErrInvalidCall);
    std::string s = names[m - 1];
    // A true second argument keeps only the first three letters.
    if (Given(a, n, 1) && a[1].ToBool()) s = s.substr(0, 3);
    return Value(s);
}
Value FnDateSerial(Vm&, Args a, int) {
    int32_t y = Int(a[0]), m = Int(a[1]), d = Int(a[2]);
    // Years 0 to 29 become 2000 to 2029 and 30 to 99 become 1930 to 1999; other years below 100
    // are invalid calls.
    if (y >= 0 && y < 100) y += y < 30 ? 2000 : 1900;
    if (y < 100 || y > 9999 || m < -120000 || m > 120000 || d < -4000000 || d > 4000000) throw BasicError(ErrInvalidCall);
    // Month overflow moves into the year: DateSerial(2020, 14, 1) has total 2020 * 12 + 13, which
    // is year 2021 and month 2; month 0 gives December of the year before.
    int64_t total = static_cast<int64_t>(y) * 12 + (m - 1);
    // Floor division, so a negative month total still gives a month from 1 to 12.
    int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
    int month = static_cast<int>(total - year * 12) + 1;
    if (year < 100 || year > 9999) throw BasicError(ErrInvalidCall);
    auto first = TryEncodeDate(static_cast<int>(year), month, 1);
    if (!first) throw BasicError(ErrInvalidCall);
    // The day is added to the first of the month, so day 0 is the last day of the month before and
    // day 32 runs into the next.
    return Value::Date(CheckedDate(*first + (d - 1)));
}
Value FnTimeSerial(Vm&, Args a, int) {
    double h = Int(a[0]), m = Int(a[1]), s = Int(a[2]);
    // Hours, minutes and seconds combine into a fraction of a day: TimeSerial(12, 30, 0) is 45000
    // / 86400. Values beyond a day, or negative ones, pass as long as CheckedDate accepts the sum.
    double t = (h * 3600 + m * 60 + s) / 86400.0;
    return Value::Date(CheckedDate(t));
}
Value FnDateValue(Vm&, Args a, int) { return Value::Date(std::floor(DateArg(a[0]))); }
Value FnTimeValue(Vm&, Args a, int) {
    double d = DateArg(a[0]);
    // A negative date keeps its time of day as a negative fraction, so the absolute value of the
    // fraction is taken: -1.25 gives 0.25.
    return Value::Date(std::fabs(d - std::trunc(d)));
}

double AddInterval(const std::string& iv, double n, double d) {
    std::string i = LowerStr(iv);
    // Month-based intervals cut n to a whole number and move by months through IncMonth; the
    // others add n, truncated, as days or as fractions of a day.
    if (i == "yyyy") return IncMonth(d, static_cast<int>(n) * 12);
    if (i == "q") return IncMonth(d, static_cast<int>(n) * 3);
    if (i == "m") return IncMonth(d, static_cast<int>(n));
    // "y" (day of year) and "w" (weekday) both add whole days, like "d".
    if (i == "d" || i == "y" || i == "w") return d + std::trunc(n);
    if (i == "ww") return d + std::trunc(n) * 7;
    if (i == "h") return d + std::trunc(n) / 24.0;
    if (i == "n") return d + std::trunc(n) / 1440.0;
    if (i == "s") return d + std::trunc(n) / 86400.0;
    throw BasicError(ErrInvalidCall);
}

Value FnDateAdd(Vm&, Args a, int) {
    double n = Num(a[1]);
    // The number is bounded before any work, and month-based intervals get a tighter bound, so the
    // int conversions in AddInterval stay within range.
    if (std::fabs(n) > 4e6 * 86400) throw BasicError(ErrInvalidCall);
    double d = DateArg(a[2]);
    std::string i = LowerStr(Str(a[0]));
    if ((i == "yyyy" || i == "q" || i == "m") && std::fabs(n) > 120000) throw BasicError(ErrInvalidCall);
    return Value::Date(CheckedDate(AddInterval(i, n, d)));
}
Value FnDateDiff(Vm&, Args a, int) {
    std::string i = LowerStr(Str(a[0]));
    double d1 = DateArg(a[1]), d2 = DateArg(a[2]);
    // A small margin makes a product that falls just short of a whole unit count as whole: 0.75
    // days times 24 may come out just below 18 hours.
    auto whole = [](double x, double per) { return std::floor(x * per + 1e-7); };
    double r;
    // Years compare only the year parts, so 12/31/2019 to 1/1/2020 is 1.
    if (i == "yyyy") r = Parts(a[2]).Year - Parts(a[1]).Year;
    else if (i == "q") {
        DateParts p1 = Parts(a[1]), p2 = Parts(a[2]);
        // Quarters are counted on a scale of year * 4 plus the quarter index, so crossing a year
        // is counted too.
        r = (p2.Year * 4 + (p2.Month - 1) / 3) - (p1.Year * 4 + (p1.Month - 1) / 3);
    } else if (i == "m") {
        DateParts p1 = Parts(a[1]), p2 = Parts(a[2]);
        r = (p2.Year * 12 + p2.Month) - (p1.Year * 12 + p1.Month);
    } else if (i == "d" || i == "y") r = std::floor(d2) - std::floor(d1);
    else if (i == "w" || i == "ww") r = std::trunc((std::floor(d2) - std::floor(d1)) / 7);
    else if (i == "h") r = whole(d2, 24) - whole(d1, 24);
    else if (i == "n") r = whole(d2, 1440) - whole(d1, 1440);
    else if (i == "s") r = whole(d2, 86400) - whole(d1, 86400);
    else throw BasicError(ErrInvalidCall);
    // The difference is returned as a 32-bit number.
    return Value(static_cast<int32_t>(r));
}

// ---- Format ----

std::string FormatDatePattern(const std::string& f, double d) {
    static const char* const months[] = {"January", "February", "March", "April", "May", "June", "July",
                                         "August", "September", "October", "November", "December"};
    static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // The date is checked and split once; dow selects the day names.
    DateParts p = DecodeDateTime(CheckedDate(d));
    int dow = DayOfWeek(d);
    bool twelve = false;
    std::string lf = LowerStr(f);
    // AM/PM or A/P anywhere in the pattern makes every hour in it a 12-hour one.
    if (lf.find("am/pm") != std::string::npos || lf.find("a/p") != std::string::npos) twelve = true;
    std::string out;
    auto num = [&out](int v, int width) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*d", width, v);
        out += buf;
    };
    bool afterHour = false;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t run = 1;
        while (i + run < f.size() && std::tolower(static_cast<unsigned char>(f[i + run])) == lc && run < 6) ++run;
        // The AM/PM markers are matched before letter runs, so their letters are not read as
        // placeholders. An upper-case first letter gives upper-case output.
        if (lc == 'a' && lf.compare(i, 5, "am/pm") == 0) {
            bool upper = f[i] == 'A';
            out += p.Hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
            continue;
        }
        if (lc == 'a' && lf.compare(i, 3, "a/p") == 0) {
            bool upper = f[i] == 'A';
            out += p.Hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
            i += 3;
            continue;
        }
        // Quoted parts are copied without their quotes; an unclosed quote takes the rest of the
        // pattern.
        if (c == '"' || c == '\'') {
            size_t close = f.find(c, i + 1);
            if (close == std::string::npos) close = f.size();
            out += f.substr(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        // A backslash copies the next character as it is; a backslash at the end is copied by the
        // default case.
        if (c == '\\' && i + 1 < f.size()) { out += f[i + 1]; i += 2; continue; }
        switch (lc) {
        case 'd':
            // d and dd give the day, ddd and dddd the weekday's short and full names, ddddd and
            // dddddd the short and long date patterns, formatted recursively.
            if (run == 1) num(p.Day, 1);
            else if (run == 2) num(p.Day, 2);
            else if (run == 3) out += std::string(days[dow - 1]).substr(0, 3);
            else if (run == 4) out += days[dow - 1];
            else if (run == 5) out += FormatDatePattern("m/d/yyyy", d);
            else out += FormatDatePattern("dddd, mmmm d, yyyy", d);
            afterHour = false;
            break;
        case 'm': {
            // Minutes right after an hour or right before seconds.
            size_t k = i + run;
            while (k < f.size() && (f[k] == ':' || f[k] == ' ')) ++k;
            // m or mm means minutes right after an hour, or when only colons and blanks separate
            // it from an s; otherwise it means the month. "h:mm" shows minutes and "mm/dd" the
            // month.
            bool minutes = run <= 2 && (afterHour || (k < f.size() && std::tolower(static_cast<unsigned char>(f[k])) == 's'));
            if (minutes) num(p.Minute, static_cast<int>(run));
            else if (run == 1) num(p.Month, 1);
            else if (run == 2) num(p.Month, 2);
            else if (run == 3) out += std::string(months[p.Month - 1]).substr(0, 3);
            else out += months[p.Month - 1];
            afterHour = false;
            break;
        }
        case 'y':
            // yyy and longer give the four-digit year, yy the last two digits, and a single y the
            // day of the year, from 1 on January 1.
            if (run >= 3) num(p.Year, 4);
            else if (run == 2) num(p.Year % 100, 2);
            else {
                auto jan1 = TryEncodeDate(p.Year, 1, 1);
                num(static_cast<int>(std::floor(d) - (jan1 ? *jan1 : 0)) + 1, 1);
            }
            break;
        case 'h': {
            int h = p.Hour;
            // In 12-hour form, hour 0 and hour 12 both show as 12.
            if (twelve) { h %= 12; if (h == 0) h = 12; }
            num(h, run >= 2 ? 2 : 1);
            afterHour = true;
            break;
        }
        case 'n': num(p.Minute, run >= 2 ? 2 : 1); afterHour = false; break;
        case 's': num(p.Second, run >= 2 ? 2 : 1); afterHour = false; break;
        case 'w':
            if (run >= 2) {
                auto jan1 = TryEncodeDate(p.Year, 1, 1);
                int doy = static_cast<int>(std::floor(d) - (jan1 ? *jan1 : 0));
                // The week of the year, counting the week holding January 1 as week 1: with
                // January 1 on a Saturday (7), January 2 (day 1 from 0) is (1 + 7 - 1) / 7 + 1 =
                // 2.
                num((doy + DayOfWeek(jan1 ? *jan1 : 0) - 1) / 7 + 1, 1);
            } else num(dow, 1);
            break;
        case 'q': num((p.Month - 1) / 3 + 1, 1); break;
        default:
            // Any other character is copied as its run; colons and blanks keep afterHour, so "h :
            // mm" still shows minutes.
            out.append(run, c);
            if (c != ':' && c != ' ') afterHour = false;
            break;
        }
        i += run;
    }
    return out;
}

std::string Group(const std::string& digits) {
    std::string out;
    int count = 0;
    // Digits are taken from the right with a comma before every third one except the first:
    // "1234567" gives "1,234,567".
    for (size_t k = digits.size(); k-- > 0;) {
        out.insert(out.begin(), digits[k]);
        if (++count % 3 == 0 && k > 0) out.insert(out.begin(), ',');
    }
    return out;
}

// x (from 0 to below 1e18) with `frac` digits after the point, rounded as Format and
// FormatNumber round: half away from zero, in the number's 15 significant decimal digits, so
// 2.5 gives 3 and 0.125 with two digits 0.13 (the binary value of 1.005 lies below it; its
// decimal digits are what the script wrote, and give 1.01).
std::string RoundedDecimal(double x, int frac) {
    char buf[40];
    // "%.14e" writes 15 significant digits as d.dddddddddddddde±XX: the first digit, the point at
    // index 1, 14 more digits, then the exponent from index 17. It needs a finite x of zero or
    // more, which every caller passes.
    std::snprintf(buf, sizeof buf, "%.14e", x);
    std::string digits(1, buf[0]);
    digits.append(buf + 2, 14);
    int point = std::atoi(buf + 17) + 1;  // how many of the digits stand before the point
    // keep is how many leading digits survive. For 2.5 with frac 0, the digits start "25", point
    // is 1 and keep is 1, and the digit '5' rounds up to "3".
    const int keep = point + frac;
    // No digit reaches the kept places, so the result is all zeros: 0.0001 with two places has
    // point -3 and keep -1, giving "0.00".
    if (keep < 0) {
        digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
            // With keep 0 the same path turns a first digit of 5 or more into a 1 before the kept
            // places: 0.005 with two places gives "0.01".
            if (i >= 0) ++digits[static_cast<size_t>(i)];
            else { digits.insert(digits.begin(), '1'); ++point; }
        }
    }
    // Places beyond the 15 digits read as zeros, which fills in the whole part of large numbers
    // such as 1e17.
    auto digit = [&](int k) { return k >= 0 && k < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(k)] : '0'; };
    std::string out;
    for (int k = 0; k < point; ++k) out += digit(k);
    // A number below 1 still shows a single zero before the point.
    if (out.empty()) out = "0";
    if (frac > 0) out += '.';
    for (int k = point; k < point + frac; ++k) out += digit(k);
    return out;
}

// x / 10^exponent, also where 10^exponent itself would underflow (5E-324 has -324).
double ScaledByPowerOfTen(double x, int exponent) {
    // For exponents below -300, 10 to the power would underflow to zero and the division would
    // give infinity, so x is first multiplied by 1e300.
    if (exponent >= -300) return x / std::pow(10.0, exponent);
    return (x * 1e300) / std::pow(10.0, exponent + 300);
}

// A number in scientific form: `body` is the digits' pattern before the exponent ("0.00"),
// `marker` its E or e, `sign` + or -, `expDigits` how many digits the exponent takes at least.
std::string ScientificBody(double x, const std::string& body, char marker, char sign, int expDigits) {
    const size_t dot = body.find('.');
    const std::string intPart = dot == std::string::npos ? body : body.substr(0, dot);
    const std::string fracPart = dot == std::string::npos ? std::string() : body.substr(dot + 1);
    // Counts digit places in a pattern part: '0' and '#', or with zerosOnly only '0', the required
    // ones.
    const auto places = [](const std::string& p, bool zerosOnly) {
        return static_cast<int>(std::count_if(p.begin(), p.end(), [&](char c) { return c == '0' || (!zerosOnly && c == '#'); }));
    };
    // The mantissa has at least one whole digit, however many places the pattern gives before the
    // point.
    const int intDigits = std::max(1, places(intPart, false));
    const int maxFrac = places(fracPart, false), minFrac = places(fracPart, true);
    int exponent = 0;
    // Zero keeps exponent 0 and a mantissa of zeros.
    std::string mantissa = RoundedDecimal(0, maxFrac);
    if (x > 0) {
        // The exponent is chosen so that intDigits digits stand before the point: 12345 with
        // "0.00" has floor(log10) 4, exponent 4, and a mantissa of 1.2345, shown as "1.23".
        exponent = static_cast<int>(std::floor(std::log10(x))) - (intDigits - 1);
        for (int attempt = 0; attempt < 3; ++attempt) {
            mantissa = RoundedDecimal(ScaledByPowerOfTen(x, exponent), maxFrac);
            const size_t point = mantissa.find('.');
            const int whole = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
            // When rounding carries into a new digit, as 9.996 with "0.00" gives "10.00", the
            // exponent goes up by one and the mantissa is rounded again, here to "1.00". At most
            // three tries are made.
            if (whole > intDigits) ++exponent;  // rounding reached the next power of ten
            else if (whole < intDigits && mantissa[0] == '0') --exponent;
            else break;
        }
    }
    if (const size_t point = mantissa.find('.'); point != std::string::npos) {
        while (mantissa.size() - point - 1 > static_cast<size_t>(minFrac) && mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.' && dot == std::string::npos) mantissa.pop_back();
    }
    // A pattern with a point keeps its point even with no fraction digits left: "0.##E+00" on 1000
    // gives "1.E+03".
    if (dot != std::string::npos && mantissa.find('.') == std::string::npos) mantissa += '.';
    std::string digits = std::to_string(std::abs(exponent));
    // The exponent is padded with zeros to the number of '0' places after the sign; '#' places
    // there add none.
    if (static_cast<int>(digits.size()) < expDigits) digits.insert(0, static_cast<size_t>(expDigits) - digits.size(), '0');
    std::string out = mantissa + marker;
    // A negative exponent always shows its minus; a positive one shows "+" only after E+ or e+:
    // 0.00123 with "0.00E-00" is "1.23E-03", and 1230 with the same pattern is "1.23E03".
    if (exponent < 0) out += '-';
    else if (sign == '+') out += '+';
    return out + digits;
}

std::string FormatNumberPattern(const std::string& pattern, double v) {
    // Sections: positive;negative;zero
    std::vector<std::string> sections;
    size_t start = 0;
    for (size_t k = 0; k <= pattern.size(); ++k)
        if (k == pattern.size() || pattern[k] == ';') { sections.push_back(pattern.substr(start, k - start)); start = k + 1; }
    std::string f = sections[0];
    bool negSection = false;
    // A negative number uses the second section when it is present and not empty; that section
    // writes its own sign, so no minus is added below.
    if (v < 0 && sections.size() > 1 && !sections[1].empty()) { f = sections[1]; negSection = true; }
    // Zero uses the third section when it is present and not empty.
    if (v == 0 && sections.size() > 2 && !sections[2].empty()) f = sections[2];
    size_t firstPh = f.find_first_of("0#"), lastPh = f.find_last_of("0#");
    // A section without '0' or '#' is returned as it stands: zero with "0;-0;Zero" gives "Zero".
    if (firstPh == std::string::npos) return f;
    std::string prefix = f.substr(0, firstPh);
    // Scientific: the digits' pattern, E+ or E- (e+ or e-), the exponent's digits.
    for (size_t k = firstPh; k + 1 < f.size(); ++k) {
        // The first E+, E-, e+ or e- after the first placeholder makes the section scientific; the
        // placeholders after it are the exponent's.
        if ((f[k] != 'E' && f[k] != 'e') || (f[k + 1] != '+' && f[k + 1] != '-')) continue;
        size_t end = k + 2;
        while (end < f.size() && (f[end] == '0' || f[end] == '#')) ++end;
        const int expDigits = static_cast<int>(std::count(f.begin() + static_cast<std::ptrdiff_t>(k) + 2,
                                                          f.begin() + static_cast<std::ptrdiff_t>(end), '0'));
        std::string out = prefix + ScientificBody(std::fabs(v), f.substr(firstPh, k - firstPh), f[k], f[k + 1], expDigits) +
                          f.substr(end);
        // A minus is added only when a nonzero digit shows, so a negative number whose text has
        // only zeros stays unsigned.
        if (v < 0 && !negSection && out.find_first_of("123456789") != std::string::npos) out = "-" + out;
        return out;
    }
    std::string body = f.substr(firstPh, lastPh - firstPh + 1);
    std::string suffix = f.substr(lastPh + 1);
    if (body.find('.') == std::string::npos && lastPh + 1 < f.size() && f[lastPh + 1] == '.') {
        // "0." keeps the point
    }
    double x = std::fabs(v);
    // A percent sign before or after the digits multiplies the number by 100.
    if ((prefix + suffix).find('%') != std::string::npos) x *= 100;
    size_t dot = body.find('.');
    std::string intPart = dot == std::string::npos ? body : body.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? std::string() : body.substr(dot + 1);
    // Any comma among the whole-number places turns on grouping by thousands.
    bool grouping = intPart.find(',') != std::string::npos;
    // minInt is the required whole digits; maxFrac and minFrac are all and only the required
    // fraction places.
    int minInt = static_cast<int>(std::count(intPart.begin(), intPart.end(), '0'));
    int maxFrac = static_cast<int>(std::count(fracPart.begin(), fracPart.end(), '0') + std::count(fracPart.begin(), fracPart.end(), '#'));
    int minFrac = static_cast<int>(std::count(fracPart.begin(), fracPart.end(), '0'));
    // Numbers of 1e18 or more fall outside RoundedDecimal's range and are shown by DoubleToStr,
    // without the pattern.
    if (x >= 1e18) return DoubleToStr(v);
    std::string s = RoundedDecimal(x, maxFrac);
    std::string ip = s, fp;
    size_t sd = s.find('.');
    if (sd != std::string::npos) { ip = s.substr(0, sd); fp = s.substr(sd + 1); }
    while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0') fp.pop_back();
    // With no required whole digit, a zero whole part is left out: "#.##" on 0.5 gives ".5".
    if (ip == "0" && minInt == 0) ip.clear();
    while (static_cast<int>(ip.size()) < minInt) ip.insert(ip.begin(), '0');
    if (grouping) ip = Group(ip);
    std::string out = prefix + ip;
    // The point is written only when fraction digits remain or some are required.
    if (dot != std::string::npos && (!fp.empty() || minFrac > 0)) out += "." + fp;
    out += suffix;
    bool allZero = out.find_first_of("123456789") == std::string::npos;
    // A negative number gets a minus only when a nonzero digit shows, so -0.001 with "0.00" gives
    // "0.00".
    if (v < 0 && !negSection && !allZero) out = "-" + out;
    return out;
}

// A text through a pattern of text placeholders: "@" a character or a blank, "&" a character or
// nothing, filled from the right unless "!" asks from the left; "<" and ">" change the case of
// the whole text; "\\x" and quoted parts are written as they are. Characters the placeholders
// leave over stand before (from the left: after) what the pattern makes.
std::string FormatTextPattern(const std::string& pattern, std::string t) {
    std::string f = pattern;
    // Only two sections count: the second, up to any further semicolon, is used for an empty text;
    // otherwise the first.
    if (const size_t semi = f.find(';'); semi != std::string::npos) {
        std::string second = f.substr(semi + 1);
        f.resize(semi);
        if (t.empty() && !second.empty()) f = second.substr(0, second.find(';'));
    }
    // A ">" anywhere wins over a "<".
    if (f.find('>') != std::string::npos) t = text::UpperText(t);
    else if (f.find('<') != std::string::npos) t = text::LowerText(t);
    const bool fromLeft = f.find('!') != std::string::npos;
    // The pattern's parts: a placeholder ('@', '&') or a literal text of whole characters.
    std::vector<std::pair<char, std::string>> parts;
    auto literal = [&](size_t at) {
        // A literal takes one whole character, however many bytes it has; the index returned is
        // its last byte, so the loop's ++k lands on the next character.
        const size_t next = text::SkipChars(f, 1, at);
        parts.emplace_back(0, f.substr(at, next - at));
        return next - 1;
    };
    for (size_t k = 0; k < f.size(); ++k) {
        const char c = f[k];
        if (c == '@' || c == '&') parts.emplace_back(c, std::string());
        else if (c == '<' || c == '>' || c == '!') continue;
        else if (c == '\\' && k + 1 < f.size()) k = literal(k + 1);
        else if (c == '"') {
            const size_t close = f.find('"', k + 1);
            parts.emplace_back(0, f.substr(k + 1, (close == std::string::npos ? f.size() : close) - k - 1));
            // An unclosed quote takes the rest of the pattern as literal text.
            k = close == std::string::npos ? f.size() : close;
        } else k = literal(k);
    }
    std::vector<std::string> chars;
    // The text is cut into whole characters so that each placeholder takes one character, not one
    // byte.
    for (size_t at = 0; at < t.size();) {
        const size_t next = text::SkipChars(t, 1, at);
        chars.push_back(t.substr(at, next - at));
        at = next;
    }
    // holders counts the '@' and '&' parts; literal parts carry a zero tag.
    const size_t holders = static_cast<size_t>(std::count_if(parts.begin(), parts.end(), [](const auto& p) { return p.first != 0; }));
    // The pieces are whole characters, joined so that each stays one.
    std::string out;
    if (holders == 0) {
        // Without placeholders the whole text goes after the literals, or before them when "!" is
        // given.
        if (fromLeft) out = t;
        for (const auto& p : parts) text::AppendText(out, p.second);
        if (!fromLeft) text::AppendText(out, t);
        return out;
    }
    // From the left each placeholder takes the next character; '@' gives a blank and '&' nothing
    // once the text runs out, and any characters left over follow: "!@@@" on "ab" gives "ab ".
    if (fromLeft) {
        size_t next = 0;
        for (const auto& p : parts) {
            if (p.first == 0) text::AppendText(out, p.second);
            else if (next < chars.size()) text::AppendText(out, chars[next++]);
            else if (p.first == '@') out += ' ';
        }
        for (; next < chars.size(); ++next) text::AppendText(out, chars[next]);
        return out;
    }
    // From the right: the placeholders take the last characters; those left over come first.
    std::vector<const std::string*> pieces;
    // The blank is static so the pointer stored for it stays valid.
    static const std::string blank = " ";
    size_t left = chars.size();
    // Parts are walked from the last, so the last placeholders take the last characters: "(@@@)"
    // gives "( ab)" on "ab" and "ab(cde)" on "abcde".
    for (size_t k = parts.size(); k-- > 0;) {
        const auto& p = parts[k];
        if (p.first == 0) pieces.push_back(&p.second);
        else if (left > 0) pieces.push_back(&chars[--left]);
        else if (p.first == '@') pieces.push_back(&blank);
    }
    for (size_t k = 0; k < left; ++k) text::AppendText(out, chars[k]);
    // The pieces were gathered backward and are appended in reverse, which restores the pattern's
    // order after the leftover characters.
    for (size_t k = pieces.size(); k-- > 0;) text::AppendText(out, *pieces[k]);
    return out;
}

Value FnFormat(Vm&, Args a, int n) {
    // Null formats to an empty text, and with no pattern the value's own text is returned, Empty
    // giving an empty one.
    if (a[0].IsNull()) return Value(std::string());
    if (!Given(a, n, 1)) return Value(a[0].IsEmpty() ? std::string() : Str(a[0]));
    std::string f = Str(a[1]);
    // Named formats are matched without case, but f keeps the pattern's own case, which AM/PM and
    // the text placeholders depend on.
    std::string lf = LowerStr(f);
    Value v = a[0].Plain();
    // The named patterns; "general number" and "general date" are answered before the lookup, so
    // their empty entries never reach the code below.
    static const std::unordered_map<std::string, std::string> named = {
        {"general number", ""}, {"currency", "$#,##0.00;($#,##0.00)"}, {"fixed", "0.00"}, {"standard", "#,##0.00"},
        {"percent", "0.00%"}, {"general date", ""}, {"long date", "dddd, mmmm d, yyyy"}, {"medium date", "dd-mmm-yy"},
        {"short date", "m/d/yyyy"}, {"long time", "h:nn:ss AM/PM"}, {"medium time", "hh:nn AM/PM"},
        {"short time", "hh:nn"}, {"scientific", "0.00E+00"}};
    // Yes/No, True/False and On/Off are chosen by the value's truth.
    if (lf == "yes/no") return Value(std::string(v.ToBool() ? "Yes" : "No"));
    if (lf == "true/false") return Value(std::string(v.ToBool() ? "True" : "False"));
    if (lf == "on/off") return Value(std::string(v.ToBool() ? "On" : "Off"));
    if (lf == "general number") return Value(DoubleToStr(v.ToDouble()));
    if (lf == "general date") return Value(DateToStr(v.ToDate()));
    auto it = named.find(lf);
    if (it != named.end()) f = it->second;
    // Text placeholders, or only case and fill marks: the value as a text through them.
    if (f.find_first_of("@&") != std::string::npos ||
        (!f.empty() && f.find_first_not_of("<>!") == std::string::npos))
        return Value(FormatTextPattern(f, Str(v)));
    // A pattern with digit placeholders formats a number; a text that does not parse as a number
    // is returned unchanged.
    if (f.find_first_of("0#") != std::string::npos) {
        double d;
        if (v.IsString() && !ParseNumber(v.StrRaw(), d)) return v;
        return Value(FormatNumberPattern(f, v.ToDouble()));
    }
    double d;
    // Anything else is a date pattern; a text that parses neither as a date nor as a number is
    // returned unchanged.
    if (v.IsString() && !ParseDate(v.StrRaw(), d) && !ParseNumber(v.StrRaw(), d)) return v;
    return Value(FormatDatePattern(f, v.ToDate()));
}
Value FnFormatNumber(Vm&, Args a, int n) {
    int32_t digits = Given(a, n, 1) ? Int(a[1]) : 2;
    // Digits after the point must be 0 to 20; the default is 2.
    if (digits < 0 || digits > 20) throw BasicError(ErrInvalidCall);
    std::string pattern = "#,##0";
    if (digits > 0) {
        pattern += '.';
        pattern.append(static_cast<size_t>(digits), '0');
    }
    // The pattern is "#,##0" with a point and that many zeros, so 1234.5 with the default gives
    // "1,234.50".
    return Value(FormatNumberPattern(pattern, Num(a[0])));
}

// ---- host, objects and errors ----

Value FnMsgBox(Vm& vm, Args a, int n) {
    // A Null prompt shows as the word Null; the host's answer is returned.
    std::string prompt = a[0].IsNull() ? std::string("Null") : Str(a[0]);
    int32_t buttons = Given(a, n, 1) ? Int(a[1]) : 0;
    std::string title = Given(a, n, 2) ? Str(a[2]) : std::string();
    return Value(vm.Host().MsgBox(prompt, buttons, title));
}
Value FnInputBox(Vm& vm, Args a, int n) {
    std::string title = Given(a, n, 1) ? Str(a[1]) : std::string();
    std::string def = Given(a, n, 2) ? Str(a[2]) : std::string();
    return Value(vm.Host().InputBox(Str(a[0]), title, def));
}
Value FnShell(Vm& vm, Args a, int n) {
    // The window style defaults to 2 when left out.
    int32_t style = Given(a, n, 1) ? Int(a[1]) : 2;
    return Value(vm.Host().Shell(Str(a[0]), style));
}
Value FnSendKeys(Vm& vm, Args a, int n) {
    // The second argument, true only when given and true, is passed to the host as its wait flag.
    vm.Host().SendKeys(Str(a[0]), Given(a, n, 1) && a[1].ToBool());
    return Value();
}
Value FnCreateObject(Vm& vm, Args a, int) {
    ObjectRef o = vm.Host().CreateObject(Str(a[0]));
    // A host that returns no object makes the call fail with ErrCannotCreateObject.
    if (!o) throw BasicError(ErrCannotCreateObject);
    return Value(o);
}
Value FnGetObject(Vm& vm, Args a, int n) {
    // Both arguments are optional; left out, each is passed to the host as an empty text.
    std::string path = Given(a, n, 0) ? Str(a[0]) : std::string();
    std::string cls = Given(a, n, 1) ? Str(a[1]) : std::string();
    ObjectRef o = vm.Host().GetExistingObject(path, cls);
    if (!o) throw BasicError(ErrCannotCreateObject);
    return Value(o);
}
Value FnEnviron(Vm& vm, Args a, int) {
    auto v = vm.Host().Environ(Str(a[0]));
    // A variable the host does not find gives an empty text.
    return Value(v ? *v : std::string());
}
Value FnWait(Vm& vm, Args a, int) {
    vm.Wait(Num(a[0]));
    return Value();
}
Value FnDoEvents(Vm& vm, Args, int) {
    // DoEvents calls the Vm's Poll with true and always answers 0.
    vm.Poll(true);
    return Value(int32_t{0});
}
// Beep does nothing and returns Empty.
Value FnBeep(Vm&, Args, int) { return Value(); }
Value FnErr(Vm& vm, Args, int) { return Value(vm.ErrRef()); }
Value FnDebug(Vm& vm, Args, int) { return Value(vm.DebugRef()); }
// The Error statement.
Value FnRaiseError(Vm&, Args a, int) {
    int32_t number = Int(a[0]);
    // Only numbers from 1 to 65535 can be raised; others are invalid calls. The function always
    // ends by throwing.
    if (number < 1 || number > 65535) throw BasicError(ErrInvalidCall);
    throw BasicError(number);
}
Value FnError(Vm& vm, Args a, int n) {
    int32_t number = Given(a, n, 0) ? Int(a[0]) : vm.Err().Number;
    // With no number, the current error's description is returned.
    if (!Given(a, n, 0)) return Value(vm.Err().Description);
    std::string t = StandardErrorText(number);
    // A number without a standard text gives the generic application-defined text, while 0 gives
    // an empty text.
    return Value(t.empty() && number != 0 ? std::string("Application-defined or object-defined error") : t);
}

// ---- files ----

int32_t FileNumberArg(const Value& v) { return Int(v); }

// A 1-based position or record: left out gives 0 (the current one); 0 or less is error 63.
int64_t PositionArg(Args a, int n, int i) {
    if (!Given(a, n, i)) return 0;
    double d = Num(a[i]);
    // The negated test also rejects NaN; the upper bound keeps the value exact in a Double and
    // well within int64 range.
    if (!(d >= 1) || d > 9.0e15) throw BasicError(63);
    return static_cast<int64_t>(d);
}

Value Count(int64_t v) {
    // Counts that fit in 32 bits are Long; larger ones, such as the length of a file over 2 GB,
    // are Double.
    if (v >= INT32_MIN && v <= INT32_MAX) return Value(static_cast<int32_t>(v));
    return Value(static_cast<double>(v));
}

// A negative count gives no blanks instead of an error.
std::string Spaces(int64_t count) { return std::string(CheckLength(count < 0 ? 0 : count), ' '); }

// An item of Print #: numbers get a blank before them (where a minus sign would stand) and one after.
std::string PrintItem(const Value& item) {
    // Plain() is taken first so the value's own type decides the form.
    Value v = item.Plain();
    switch (v.Type()) {
    case VType::Empty: return {};
    case VType::Null: return "Null";
    case VType::Long:
    // Numbers get a trailing blank and, unless negative, a leading one: 5 gives " 5 ", -5 gives
    // "-5 ", 0.5 gives " .5 ". Other types are written as their text, without blanks.
    case VType::Double: return (v.ToDouble() < 0 ? "" : " ") + ShownNumber(v) + " ";
    default: return v.ToStr();
    }
}

// An item of Write #: texts in quotes, #TRUE#, #NULL#, dates as #yyyy-mm-dd hh:mm:ss#.
std::string WriteItem(const Value& item) {
    Value v = item.Plain();
    char buf[48];
    switch (v.Type()) {
    case VType::Empty: return {};
    case VType::Null: return "#NULL#";
    // Any nonzero stored value counts as True.
    case VType::Boolean: return v.LongRaw() ? "#TRUE#" : "#FALSE#";
    // Texts are written between double quotes.
    case VType::String: return "\"" + v.StrRaw() + "\"";
    case VType::Date: {
        double d = CheckedDate(v.DoubleRaw());
        DateParts p = DecodeDateTime(d);
        // A date with time 0 shows only its date, a time on day 0 only its time, as #12:30:00#,
        // and both are joined by a blank; day 0 at midnight shows the date.
        bool hasDate = std::floor(d) != 0, hasTime = d != std::floor(d);
        std::string out = "#";
        if (hasDate || !hasTime) {
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
            out += buf;
        }
        if (hasTime) {
            std::snprintf(buf, sizeof buf, "%s%02d:%02d:%02d", hasDate ? " " : "", p.Hour, p.Minute, p.Second);
            out += buf;
        }
        return out + "#";
    }
    default: return v.ToStr();
    }
}

Value FnOpenFile(Vm& vm, Args a, int n) {
    int32_t mode = Int(a[1]);
    // The modes are OpenMode's values Input 1, Output 2, Random 4, Append 8 and Binary 32; access
    // is 0 to 3.
    if (mode != 1 && mode != 2 && mode != 4 && mode != 8 && mode != 32) throw BasicError(ErrInvalidCall);
    int32_t access = Int(a[2]);
    if (access < 0 || access > 3) throw BasicError(ErrInvalidCall);
    vm.Files().Open(Str(a[0]), static_cast<ScriptFiles::Mode>(mode), access, FileNumberArg(a[3]),
                    Given(a, n, 4) ? Int(a[4]) : 0);
    return Value();
}
Value FnCloseFiles(Vm& vm, Args a, int n) {
    // Close with no file numbers closes every open file.
    if (n == 0) vm.Files().CloseAll();
    for (int i = 0; i < n; ++i) vm.Files().Close(FileNumberArg(a[i]));
    return Value();
}
Value FnReset(Vm& vm, Args, int) {
    vm.Files().CloseAll();
    return Value();
}
// The text of a print list (Print # and Debug.Print): items in pairs from a[first], a kind
// (0 value, 1 Spc(n), 2 Tab(n), 3 Tab, 4 ";", 5 ",") and its value. column: where the line
// stands (characters), moved to where the text leaves it. A list that ends in ";" or ","
// leaves the line open; any other ends it with CR LF.
std::string PrintListText(Args a, int n, int first, int64_t& column) {
    std::string out;
    // Every piece goes through put, which checks the length and moves the column: past a line feed
    // it is the width of the text after it, otherwise the width is added.
    auto put = [&](const std::string& text) {
        text::AppendText(out, text);
        CheckLength(static_cast<int64_t>(out.size()));
        size_t nl = text.find_last_of('\n');
        std::string_view tail = nl == std::string::npos ? std::string_view(text) : std::string_view(text).substr(nl + 1);
        int64_t width = static_cast<int64_t>(text::CharCount(tail));
        column = nl == std::string::npos ? column + width : width;
    };
    // Print zones are 14 columns wide.
    constexpr int64_t Zone = 14;
    bool newline = true;
    for (int i = first; i + 1 < n; i += 2) {
        // newline is set again for each item, so only the list's last item decides whether the
        // line ends.
        newline = true;
        switch (Int(a[i])) {
        case 0: put(PrintItem(a[i + 1])); break;
        case 1: put(Spaces(Int(a[i + 1]))); break;
        case 2: {
            // Tab(n) is 1-based, and anything below 1 counts as 1. At column 20, Tab(10) first
            // ends the line, then writes 9 blanks.
            int64_t target = std::max<int64_t>(Int(a[i + 1]), 1) - 1;
            if (column > target) put("\r\n");
            put(Spaces(target - column));
            break;
        }
        // A Tab without an argument moves to the next zone: from column 5 that is 9 blanks, and
        // from column 14 all 14, to column 28.
        case 3: put(Spaces((column / Zone + 1) * Zone - column)); break;
        // A comma moves to the next zone like Tab but leaves the line open.
        case 5: put(Spaces((column / Zone + 1) * Zone - column)); newline = false; break;
        default: newline = false; break;
        }
    }
    // A list without items still ends the line, writing only CR LF.
    if (newline) put("\r\n");
    return out;
}
Value FnPrintFile(Vm& vm, Args a, int n) {
    int32_t number = FileNumberArg(a[0]);
    ScriptFiles& files = vm.Files();
    // The file's column is where this list starts, and tabs and zones are counted from it.
    int64_t column = files.Column(number);
    files.WriteText(number, PrintListText(a, n, 1, column));
    return Value();
}
// Debug.Print: the same list; the host gets each line as it is ended.
Value FnDebugPrint(Vm& vm, Args a, int n) {
    // Debug.Print keeps its own column in the Vm; the moved column goes back with the text.
    int64_t column = vm.DebugColumn();
    std::string text = PrintListText(a, n, 0, column);
    vm.DebugPrint(text, column);
    return Value();
}
Value FnWriteFile(Vm& vm, Args a, int n) {
    int32_t number = FileNumberArg(a[0]);
    std::string out;
    // Items start at a[2] and are separated by commas.
    for (int i = 2; i < n; ++i) {
        if (i > 2) out += ',';
        out += WriteItem(a[i]);
        CheckLength(static_cast<int64_t>(out.size()));
    }
    // A true a[1] leaves the line open with a final comma; otherwise the line ends with CR LF.
    out += a[1].ToBool() ? "," : "\r\n";
    vm.Files().WriteText(number, out);
    return Value();
}
Value FnInputField(Vm& vm, Args a, int) { return vm.Files().ReadField(FileNumberArg(a[0])); }
Value FnLineInput(Vm& vm, Args a, int) { return Value(vm.Files().ReadLine(FileNumberArg(a[0]))); }
// Input(count, #file) passes the count first and the file number second.
Value FnInputChars(Vm& vm, Args a, int) { return Value(vm.Files().ReadChars(FileNumberArg(a[1]), Int(a[0]))); }
Value FnGetRecord(Vm& vm, Args a, int n) {
    int32_t type = Int(a[3]);
    // The type is checked against the DeclType values up to FixedString; a left-out position is 0,
    // meaning the current one.
    if (type < 0 || type > static_cast<int32_t>(DeclType::FixedString)) throw BasicError(ErrInvalidCall);
    return vm.Files().Get(FileNumberArg(a[0]), PositionArg(a, n, 1), a[2], type);
}
Value FnPutRecord(Vm& vm, Args a, int n) {
    int32_t type = Int(a[3]);
    if (type < 0 || type > static_cast<int32_t>(DeclType::FixedString)) throw BasicError(ErrInvalidCall);
    vm.Files().Put(FileNumberArg(a[0]), PositionArg(a, n, 1), a[2], type);
    return Value();
}
Value FnSeekTo(Vm& vm, Args a, int n) {
    int64_t position = PositionArg(a, n, 1);
    // The Seek statement needs a position, so the 0 that PositionArg gives for one left out is
    // error 63 here.
    if (position == 0) throw BasicError(63);
    vm.Files().SetSeekPosition(FileNumberArg(a[0]), position);
    return Value();
}
Value FnSeek(Vm& vm, Args a, int) { return Count(vm.Files().SeekPosition(FileNumberArg(a[0]))); }
Value FnEOF(Vm& vm, Args a, int) { return Value(vm.Files().Eof(FileNumberArg(a[0]))); }
Value FnLOF(Vm& vm, Args a, int) { return Count(vm.Files().Lof(FileNumberArg(a[0]))); }
Value FnLoc(Vm& vm, Args a, int) { return Count(vm.Files().Loc(FileNumberArg(a[0]))); }
// The range number passes 0 when left out.
Value FnFreeFile(Vm& vm, Args a, int n) { return Value(vm.Files().FreeFile(Given(a, n, 0) ? Int(a[0]) : 0)); }
Value FnKill(Vm& vm, Args a, int) {
    vm.Files().Kill(Str(a[0]));
    return Value();
}
Value FnDir(Vm& vm, Args a, int n) {
    std::optional<std::string> pattern;
    // A pattern left out or passed as Empty is passed as no pattern; the attributes default to 0.
    if (n > 0 && !a[0].IsEmpty()) pattern = Str(a[0]);
    return Value(vm.Files().Dir(pattern, Given(a, n, 1) ? Int(a[1]) : 0));
}
Value FnFileCopy(Vm& vm, Args a, int) {
    vm.Files().FileCopy(Str(a[0]), Str(a[1]));
    return Value();
}
Value FnRename(Vm& vm, Args a, int) {
    vm.Files().Rename(Str(a[0]), Str(a[1]));
    return Value();
}
Value FnMkDir(Vm& vm, Args a, int) {
    vm.Files().MkDir(Str(a[0]));
    return Value();
}
Value FnRmDir(Vm& vm, Args a, int) {
    vm.Files().RmDir(Str(a[0]));
    return Value();
}
Value FnChDir(Vm& vm, Args a, int) {
    vm.Files().ChDir(Str(a[0]));
    return Value();
}
Value FnCurDir(Vm& vm, Args a, int n) {
    std::string folder = vm.Files().CurrentFolder();
    if (Given(a, n, 0)) {
        std::string drive = Str(a[0]);
        // Another drive than the current folder's: its root, as there is one folder per run.
        if (!drive.empty() && folder.size() >= 2 && folder[1] == ':' &&
            std::toupper(static_cast<unsigned char>(drive[0])) != std::toupper(static_cast<unsigned char>(folder[0])))
            return Value(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])))) + ":\\");
    }
    return Value(folder);
}
Value FnFileLen(Vm& vm, Args a, int) { return Count(vm.Files().FileLen(Str(a[0]))); }
Value FnFileDateTime(Vm& vm, Args a, int) { return Value::Date(vm.Files().FileDateTime(Str(a[0]))); }
Value FnGetAttr(Vm& vm, Args a, int) { return Value(vm.Files().GetAttr(Str(a[0]))); }
Value FnAppActivate(Vm& vm, Args a, int n) {
    const bool wait = Given(a, n, 1) && a[1].ToBool();
    // A number is the task id that Shell answered, a text a window title.
    if (a[0].IsNumeric()) {
        // The id is rounded to the nearest whole number and must be within 1 to 4294967295; a host
        // that cannot activate it gives an invalid call.
        const double id = std::round(a[0].ToDouble());
        if (id < 1 || id > 4294967295.0 || !vm.Host().AppActivateTask(static_cast<uint32_t>(id), wait))
            throw BasicError(ErrInvalidCall);
        return Value();
    }
    // A title the host cannot activate is an invalid call too.
    if (!vm.Host().AppActivate(Str(a[0]), wait)) throw BasicError(ErrInvalidCall);
    return Value();
}

// Each entry is a name and the fewest and most arguments the function takes; FindBuiltin looks
// entries up by name and BuiltinAt by index. "csng" and "ccur" share FnCDbl, so both give a
// Double.
const Builtin kBuiltins[] = {
    {"len", 1, 1, FnLen}, {"left", 2, 2, FnLeft}, {"right", 2, 2, FnRight}, {"mid", 2, 3, FnMid},
    {"instr", 2, 4, FnInStr}, {"instrrev", 2, 4, FnInStrRev}, {"replace", 3, 6, FnReplace},
    {"split", 1, 4, FnSplit}, {"join", 1, 2, FnJoin}, {"ucase", 1, 1, FnUCase}, {"lcase", 1, 1, FnLCase},
    {"trim", 1, 1, FnTrim}, {"ltrim", 1, 1, FnLTrim}, {"rtrim", 1, 1, FnRTrim}, {"space", 1, 1, FnSpace},
    {"string", 2, 2, FnString}, {"chr", 1, 1, FnChr}, {"chrw", 1, 1, FnChrW}, {"asc", 1, 1, FnAsc},
    {"ascw", 1, 1, FnAscW}, {"str", 1, 1, FnStr}, {"val", 1, 1, FnVal}, {"strcomp", 2, 3, FnStrComp},
    {"strreverse", 1, 1, FnStrReverse}, {"cstr", 1, 1, FnCStr}, {"clng", 1, 1, FnCLng}, {"cint", 1, 1, FnCInt},
    {"cbyte", 1, 1, FnCByte}, {"cdbl", 1, 1, FnCDbl}, {"csng", 1, 1, FnCDbl}, {"ccur", 1, 1, FnCDbl},
    {"cbool", 1, 1, FnCBool}, {"cdate", 1, 1, FnCDate}, {"cvar", 1, 1, FnCVar}, {"isnumeric", 1, 1, FnIsNumeric},
    {"isdate", 1, 1, FnIsDate}, {"isempty", 1, 1, FnIsEmpty}, {"isnull", 1, 1, FnIsNull},
    {"isobject", 1, 1, FnIsObject}, {"isarray", 1, 1, FnIsArray}, {"typename", 1, 1, FnTypeName},
    {"vartype", 1, 1, FnVarType}, {"ubound", 1, 2, FnUBound}, {"lbound", 1, 2, FnLBound},
    {"array", 0, 64, FnArray}, {"iif", 3, 3, FnIIf}, {"abs", 1, 1, FnAbs}, {"int", 1, 1, FnInt},
    {"fix", 1, 1, FnFix}, {"sgn", 1, 1, FnSgn}, {"sqr", 1, 1, FnSqr}, {"exp", 1, 1, FnExp}, {"log", 1, 1, FnLog},
    {"sin", 1, 1, FnSin}, {"cos", 1, 1, FnCos}, {"tan", 1, 1, FnTan}, {"atn", 1, 1, FnAtn},
    {"round", 1, 2, FnRound}, {"rnd", 0, 1, FnRnd}, {"randomize", 0, 1, FnRandomize}, {"hex", 1, 1, FnHex},
    {"oct", 1, 1, FnOct}, {"now", 0, 0, FnNow}, {"date", 0, 0, FnDate}, {"time", 0, 0, FnTime},
    {"timer", 0, 0, FnTimer}, {"year", 1, 1, FnYear}, {"month", 1, 1, FnMonth}, {"day", 1, 1, FnDay},
    {"hour", 1, 1, FnHour}, {"minute", 1, 1, FnMinute}, {"second", 1, 1, FnSecond},
    {"weekday", 1, 2, FnWeekday}, {"monthname", 1, 2, FnMonthName}, {"dateserial", 3, 3, FnDateSerial},
    {"timeserial", 3, 3, FnTimeSerial}, {"datevalue", 1, 1, FnDateValue}, {"timevalue", 1, 1, FnTimeValue},
    {"dateadd", 3, 3, FnDateAdd}, {"datediff", 3, 5, FnDateDiff}, {"format", 1, 2, FnFormat},
    {"formatnumber", 1, 2, FnFormatNumber}, {"msgbox", 1, 3, FnMsgBox}, {"inputbox", 1, 3, FnInputBox},
    {"shell", 1, 2, FnShell}, {"sendkeys", 1, 2, FnSendKeys}, {"createobject", 1, 2, FnCreateObject},
    {"getobject", 0, 2, FnGetObject}, {"environ", 1, 1, FnEnviron}, {"wait", 1, 1, FnWait},
    {"doevents", 0, 0, FnDoEvents}, {"beep", 0, 0, FnBeep}, {"err", 0, 0, FnErr}, {"debug", 0, 0, FnDebug},
    {"error", 0, 1, FnError}, {"#error", 1, 1, FnRaiseError}, {"#lset", 2, 2, FnLSet}, {"#rset", 2, 2, FnRSet},
    {"#open", 5, 5, FnOpenFile}, {"#close", 0, 255, FnCloseFiles}, {"reset", 0, 0, FnReset},
    {"#print", 1, 1025, FnPrintFile}, {"#debugprint", 0, 1024, FnDebugPrint}, {"#write", 2, 1026, FnWriteFile}, {"#input", 1, 1, FnInputField},
    {"#lineinput", 1, 1, FnLineInput}, {"input", 2, 2, FnInputChars}, {"#get", 3, 3, FnGetRecord, true},
    {"#put", 3, 3, FnPutRecord, true}, {"#seek", 2, 2, FnSeekTo}, {"seek", 1, 1, FnSeek}, {"eof", 1, 1, FnEOF},
    {"lof", 1, 1, FnLOF}, {"loc", 1, 1, FnLoc}, {"freefile", 0, 1, FnFreeFile}, {"kill", 1, 1, FnKill},
    {"dir", 0, 2, FnDir}, {"filecopy", 2, 2, FnFileCopy}, {"#name", 2, 2, FnRename}, {"mkdir", 1, 1, FnMkDir},
    {"rmdir", 1, 1, FnRmDir}, {"chdir", 1, 1, FnChDir}, {"curdir", 0, 1, FnCurDir}, {"filelen", 1, 1, FnFileLen},
    {"filedatetime", 1, 1, FnFileDateTime}, {"getattr", 1, 1, FnGetAttr}, {"appactivate", 1, 2, FnAppActivate},
};

} // namespace

int FindBuiltin(const std::string& lowerName) {
    // The index is built once, on the first call; names must already be lower case.
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> m;
        for (size_t i = 0; i < sizeof kBuiltins / sizeof kBuiltins[0]; ++i) m[kBuiltins[i].Name] = static_cast<int>(i);
        return m;
    }();
    auto it = index.find(lowerName);
    // -1 means no built-in has that name.
    return it == index.end() ? -1 : it->second;
}

// The index is not checked, so it must be one that FindBuiltin gave.
const Builtin& BuiltinAt(int index) { return kBuiltins[index]; }

std::vector<std::string> BuiltinParamNames(int index) {
    // The parameter names the language's documentation gives, for named arguments.
    static const std::unordered_map<std::string, const char*> names = {
        {"len", "string"}, {"left", "string length"}, {"right", "string length"}, {"mid", "string start length"},
        {"instr", "start string1 string2 compare"}, {"instrrev", "stringcheck stringmatch start compare"},
        {"replace", "expression find replace start count compare"}, {"split", "expression delimiter limit compare"},
        {"join", "sourcearray delimiter"}, {"ucase", "string"}, {"lcase", "string"}, {"trim", "string"},
        {"ltrim", "string"}, {"rtrim", "string"}, {"space", "number"}, {"string", "number character"},
        {"chr", "charcode"}, {"chrw", "charcode"}, {"asc", "string"}, {"ascw", "string"}, {"str", "number"}, {"val", "string"},
        {"strcomp", "string1 string2 compare"}, {"strreverse", "expression"}, {"round", "expression numdecimalplaces"},
        {"ubound", "arrayname dimension"}, {"lbound", "arrayname dimension"}, {"iif", "expression truepart falsepart"},
        {"weekday", "date firstdayofweek"}, {"monthname", "month abbreviate"}, {"dateserial", "year month day"},
        {"timeserial", "hour minute second"}, {"dateadd", "interval number date"},
        {"datediff", "interval date1 date2 firstdayofweek firstweekofyear"}, {"format", "expression format"},
        {"formatnumber", "expression numdigitsafterdecimal"}, {"msgbox", "prompt buttons title"},
        {"inputbox", "prompt title default"}, {"shell", "pathname windowstyle"}, {"sendkeys", "string wait"},
        {"createobject", "class servername"}, {"getobject", "pathname class"}, {"environ", "expression"},
        {"wait", "seconds"}, {"appactivate", "title wait"}, {"dir", "pathname attributes"},
        {"filecopy", "source destination"}, {"kill", "pathname"}, {"mkdir", "path"}, {"rmdir", "path"},
        {"chdir", "path"}, {"curdir", "drive"}, {"filelen", "pathname"}, {"filedatetime", "pathname"},
        {"getattr", "pathname"}, {"freefile", "rangenumber"}, {"eof", "filenumber"}, {"lof", "filenumber"},
        {"loc", "filenumber"}, {"seek", "filenumber"}, {"input", "number filenumber"}};
    std::vector<std::string> out;
    auto it = names.find(kBuiltins[index].Name);
    // A built-in without an entry has no named parameters and gives an empty list.
    if (it == names.end()) return out;
    std::string list = it->second;
    for (size_t start = 0; start < list.size();) {
        // The list is split at single blanks into one name per parameter.
        size_t end = list.find(' ', start);
        if (end == std::string::npos) end = list.size();
        out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool FindBuiltinConstant(const std::string& lowerName, Value& out) {
    // std::string(1, '\0') keeps vbNullChar's zero byte, which a literal passed as a C string
    // would lose.
    static const std::unordered_map<std::string, Value> constants = {
        {"vbcrlf", Value("\r\n")}, {"vbnewline", Value("\r\n")}, {"vbcr", Value("\r")}, {"vblf", Value("\n")},
        {"vbtab", Value("\t")}, {"vbnullstring", Value("")}, {"vbnullchar", Value(std::string(1, '\0'))},
        {"vbback", Value("\b")}, {"vbformfeed", Value("\f")}, {"vbverticaltab", Value("\v")},
        {"vbokonly", Value(int32_t{0})}, {"vbokcancel", Value(int32_t{1})}, {"vbabortretryignore", Value(int32_t{2})},
        {"vbyesnocancel", Value(int32_t{3})}, {"vbyesno", Value(int32_t{4})}, {"vbretrycancel", Value(int32_t{5})},
        {"vbcritical", Value(int32_t{16})}, {"vbquestion", Value(int32_t{32})}, {"vbexclamation", Value(int32_t{48})},
        {"vbinformation", Value(int32_t{64})}, {"vbdefaultbutton1", Value(int32_t{0})},
        {"vbdefaultbutton2", Value(int32_t{256})}, {"vbdefaultbutton3", Value(int32_t{512})},
        {"vbok", Value(int32_t{1})}, {"vbcancel", Value(int32_t{2})}, {"vbabort", Value(int32_t{3})},
        {"vbretry", Value(int32_t{4})}, {"vbignore", Value(int32_t{5})}, {"vbyes", Value(int32_t{6})},
        {"vbno", Value(int32_t{7})}, {"vbtrue", Value(int32_t{-1})}, {"vbfalse", Value(int32_t{0})},
        {"vbbinarycompare", Value(int32_t{0})}, {"vbtextcompare", Value(int32_t{1})},
        {"vbobjecterror", Value(int32_t{-2147221504})}, {"vbsunday", Value(int32_t{1})},
        {"vbmonday", Value(int32_t{2})}, {"vbtuesday", Value(int32_t{3})}, {"vbwednesday", Value(int32_t{4})},
        {"vbthursday", Value(int32_t{5})}, {"vbfriday", Value(int32_t{6})}, {"vbsaturday", Value(int32_t{7})},
        {"vbhide", Value(int32_t{0})}, {"vbnormalfocus", Value(int32_t{1})}, {"vbminimizedfocus", Value(int32_t{2})},
        {"vbmaximizedfocus", Value(int32_t{3})}, {"vbnormalnofocus", Value(int32_t{4})},
        {"vbminimizednofocus", Value(int32_t{6})}, {"vbempty", Value(int32_t{0})}, {"vbnull", Value(int32_t{1})},
        {"vbinteger", Value(int32_t{2})}, {"vblong", Value(int32_t{3})}, {"vbsingle", Value(int32_t{4})},
        {"vbdouble", Value(int32_t{5})}, {"vbdate", Value(int32_t{7})}, {"vbstring", Value(int32_t{8})},
        {"vbobject", Value(int32_t{9})}, {"vbboolean", Value(int32_t{11})}, {"vbvariant", Value(int32_t{12})},
        {"vbarray", Value(int32_t{8192})}, {"vbnormal", Value(int32_t{AttrNormal})},
        {"vbreadonly", Value(int32_t{AttrReadOnly})}, {"vbhidden", Value(int32_t{AttrHidden})},
        {"vbsystem", Value(int32_t{AttrSystem})}, {"vbvolume", Value(int32_t{AttrVolume})},
        {"vbdirectory", Value(int32_t{AttrDirectory})}, {"vbarchive", Value(int32_t{AttrArchive})}};
    auto it = constants.find(lowerName);
    // An unknown name returns false and leaves out as it was; a known one copies the constant's
    // value into it.
    if (it == constants.end()) return false;
    out = it->second;
    return true;
}

} // namespace zv::basic

/*
 * Converts values between the language's types, implements its operators, comparison and Like
 * matching, builds arrays, and maps error numbers to their standard messages. Every operator first
 * handles Null, then turns objects into their default values through Plain, and follows the
 * language's rule for each pair of types. String values cache facts about their text in facts_:
 * whether it is ASCII, its character count, and one known character/byte position. TextOffset and
 * TextCharsBefore reuse and refresh that cache, and AppendText keeps only the parts a join cannot
 * make false. Texts are always joined through text::AppendText, so a lone byte at the join never
 * merges with the bytes after it.
 */
#include "basic/value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/datetime.h"
#include "basic/text.h"

namespace zv::basic {

// Returns an empty string for any number it has no message for, and TextFor relies on that to tell
// unknown numbers apart.
std::string StandardErrorText(int32_t number) {
    switch (number) {
    case ErrReturnWithoutGoSub: return "Return without GoSub";
    case ErrInvalidCall: return "Invalid procedure call or argument";
    case ErrOverflow: return "Overflow";
    case ErrOutOfMemory: return "Out of memory";
    case ErrSubscript: return "Subscript out of range";
    case ErrArrayFixed: return "This array is fixed or temporarily locked";
    case ErrDivisionByZero: return "Division by zero";
    case ErrTypeMismatch: return "Type mismatch";
    case ErrResumeWithoutError: return "Resume without error";
    case ErrOutOfStack: return "Out of stack space";
    case ErrSubNotDefined: return "Sub or Function not defined";
    case ErrBadFileName: return "Bad file name or number";
    case ErrFileNotFound: return "File not found";
    case ErrBadFileMode: return "Bad file mode";
    case ErrFileAlreadyOpen: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 59: return "Bad record length";
    case 61: return "Disk full";
    case ErrInputPastEnd: return "Input past end of file";
    case 63: return "Bad record number";
    case 67: return "Too many files";
    case ErrPermissionDenied: return "Permission denied";
    case ErrPathFileAccess: return "Path/File access error";
    case ErrPathNotFound: return "Path not found";
    case ErrObjectNotSet: return "Object variable or With block variable not set";
    case ErrInvalidNull: return "Invalid use of Null";
    case ErrObjectRequired: return "Object required";
    case ErrCannotCreateObject: return "ActiveX component can't create object";
    case ErrNoSuchMember: return "Object doesn't support this property or method";
    case ErrWrongArgCount: return "Wrong number of arguments or invalid property assignment";
    case ErrAutomation: return "Automation error";
    case ErrNamedArgsNotSupported: return "Object doesn't support named arguments";
    case ErrNamedArgNotFound: return "Named argument not found";
    case ErrArgNotOptional: return "Argument not optional";
    case ErrVariableUndefined: return "Variable is undefined";
    case ErrSyntax: return "Syntax error";
    case ErrExpectedParen: return "Expected ')'";
    case ErrExpectedIdentifier: return "Expected identifier";
    case ErrExpectedEquals: return "Expected '='";
    case ErrExpectedTo: return "Expected 'To'";
    case ErrExpectedEnd: return "Expected 'End'";
    case ErrExpectedExpression: return "Expected expression";
    case ErrExpectedStatement: return "Expected statement";
    case ErrExpectedEndOfStatement: return "Expected end of statement";
    case ErrInvalidCharacter: return "Invalid character";
    case ErrUnterminatedString: return "Unterminated string constant";
    case ErrNameRedefined: return "Name redefined";
    case ErrLabelNotDefined: return "Label not defined";
    case ErrNestingTooDeep: return "Nesting too deep";
    default: return {};
    }
}

// Any number without a standard message, including ones a script raises itself, gets the generic
// message.
static std::string TextFor(int32_t number) {
    std::string t = StandardErrorText(number);
    return t.empty() ? "Application-defined or object-defined error" : t;
}

// An empty text falls back to the number's standard or generic message, so callers can pass "" to
// mean "the usual text".
BasicError::BasicError(int32_t number, const std::string& text, std::string source)
    : std::runtime_error(text.empty() ? TextFor(number) : text), number_(number), source_(std::move(source)) {}

// Passes the number's own message, so the message is never empty.
BasicError::BasicError(int32_t number) : BasicError(number, TextFor(number)) {}

// The base object has no default value and no items, so Plain, or anything enumerating a plain
// object, reports that the member is unsupported unless a subclass overrides these.
Value BasicObject::DefaultValue() { throw BasicError(ErrNoSuchMember); }
std::vector<Value> BasicObject::Items() { throw BasicError(ErrNoSuchMember); }
Value BasicObject::InvokeNamed(int32_t, CallKind, std::vector<Value>&, const std::vector<std::string>&) {
    throw BasicError(ErrNamedArgsNotSupported);
}

// ---- numbers and texts ----

static std::string TrimBlanks(const std::string& s) {
    // Only spaces and tabs count as blanks; other whitespace stays and makes the number and date
    // grammars fail.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Accepts &H hex or &O octal of up to 32 bits, or a plain decimal with an optional exponent. Hex
// or octal values above 0x7FFFFFFF wrap to negative 32-bit values: "&HFFFFFFFF" gives 4294967295,
// which becomes -1.
bool ParseNumber(const std::string& raw, double& out) {
    std::string t = TrimBlanks(raw);
    if (t.empty()) return false;
    // A bare "&H" is too short for this branch and then fails the decimal grammar, because "&" is
    // not a digit.
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
        int base = (t[1] == 'H' || t[1] == 'h') ? 16 : 8;
        uint64_t v = 0;
        for (size_t i = 2; i < t.size(); ++i) {
            int c = std::tolower(static_cast<unsigned char>(t[i]));
            // Every character that is not a hex digit maps to 99, so it fails in both bases; 8 and
            // 9 fail only in octal.
            int d = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
            if (d >= base) return false;
            v = v * base + d;
            // Checked after each digit, so v never exceeds 32 bits before the next multiply, and
            // the uint64 cannot overflow.
            if (v > 0xFFFFFFFFull) return false;
        }
        out = v > 0x7FFFFFFF ? static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)))
                             : static_cast<double>(v);
        return true;
    }
    // Digits, one point, an exponent: no hex floats, no "inf" or "nan".
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    bool digits = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) { ++i; digits = true; }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) { ++i; digits = true; }
    }
    // At least one digit is needed on one side of the point: "1." and ".5" pass, while "." and "+"
    // fail.
    if (!digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        bool ed = false;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) { ++i; ed = true; }
        // An exponent mark without digits, as in "1e" or "1e+", is rejected.
        if (!ed) return false;
    }
    if (i != t.size()) return false;
    out = std::strtod(t.c_str(), nullptr);
    // strtod gives infinity for something like "1e400", and that is refused here, so callers never
    // get a non-finite number.
    return std::isfinite(out);
}

// Uses 15 significant digits, so 0.1 + 0.2 prints "0.3"; zero is handled first, so negative zero
// prints "0" too.
std::string DoubleToStr(double d) {
    if (d == 0) return "0";
    // d != d holds only for NaN.
    if (!std::isfinite(d)) return d != d ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    size_t e = s.find('e');
    if (e != std::string::npos) {
        // "1.5e-07" -> "1.5E-07", "1e+20" -> "1E+20"
        s[e] = 'E';
    }
    return s;
}

double CheckedDate(double d) {
    // The negated comparison makes NaN fail as well as values outside the range.
    if (!(d >= -657434.0 && d < 2958466.0)) throw BasicError(ErrOverflow);
    return d;
}

// A whole number shows only the date, and a value with whole part zero and a fraction shows only
// the time; fractions of 1e-9 or less count as no time at all.
std::string DateToStr(double d) {
    CheckedDate(d);
    DateParts p = DecodeDateTime(d);
    char buf[64];
    double frac = std::fabs(d - std::trunc(d));
    bool hasTime = frac > 1e-9;
    bool hasDate = std::trunc(d) != 0;
    std::string out;
    if (hasDate || !hasTime) {
        std::snprintf(buf, sizeof buf, "%d/%d/%d", p.Month, p.Day, p.Year);
        out = buf;
    }
    if (hasTime) {
        // Hours 0 and 12 both show as 12, and the Hour < 12 test then picks AM for 0 and PM for
        // 12.
        int h = p.Hour % 12;
        if (h == 0) h = 12;
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h, p.Minute, p.Second, p.Hour < 12 ? "AM" : "PM");
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

// Reads two or three groups of one to four digits separated by colons, then an optional AM, PM, A
// or P in any case, with or without a blank. For example, "1:30 PM" gives parts {1, 30, 0} and h =
// 13, and "12:05 AM" gives h = 0. Seconds default to 0.
static bool ParseTimeText(const std::string& t, double& out) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (count < 3) {
        size_t start = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        if (i == start || i - start > 4) return false;
        parts[count++] = std::atoi(t.substr(start, i - start).c_str());
        if (i < t.size() && t[i] == ':') { ++i; continue; }
        break;
    }
    if (count < 2) return false;
    std::string rest = TrimBlanks(t.substr(i));
    int h = parts[0];
    if (!rest.empty()) {
        std::string m;
        for (char c : rest) m += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (m == "AM" || m == "A") { if (h == 12) h = 0; }
        else if (m == "PM" || m == "P") { if (h != 12) h += 12; }
        else return false;
        // Once a suffix is given, an hour above 12 such as "13:00 PM" is rejected.
        if (parts[0] > 12) return false;
    }
    // TryEncodeTime decides whether the hour, minute and second can be encoded, and an empty
    // result fails the parse.
    auto v = TryEncodeTime(h, parts[1], parts[2], 0);
    if (!v) return false;
    out = *v;
    return true;
}

// A text with no '/' or '-' is read as a time alone. Otherwise the date comes before the first
// blank and an optional time after it. Texts longer than 64 characters are rejected without being
// read.
bool ParseDate(const std::string& raw, double& out) {
    std::string t = TrimBlanks(raw);
    if (t.empty() || t.size() > 64) return false;
    if (t.find('/') == std::string::npos && t.find('-') == std::string::npos) return ParseTimeText(t, out);
    size_t blank = t.find(' ');
    std::string datePart = t.substr(0, blank);
    std::string timePart = blank == std::string::npos ? std::string() : TrimBlanks(t.substr(blank + 1));
    int v[3];
    // A '-' anywhere in the date part selects year-month-day order; otherwise the order is
    // month/day/year.
    char sep = datePart.find('-') != std::string::npos ? '-' : '/';
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        // The third group runs to the end of the date part, so any extra separator puts a
        // non-digit into it and fails.
        size_t next = i < 2 ? datePart.find(sep, pos) : datePart.size();
        // Rejects an empty group (as in "1//2"), a missing separator, or a group longer than four
        // digits.
        if (next == std::string::npos || next == pos || next - pos > 4) return false;
        for (size_t k = pos; k < next; ++k)
            if (!std::isdigit(static_cast<unsigned char>(datePart[k]))) return false;
        v[i] = std::atoi(datePart.substr(pos, next - pos).c_str());
        pos = next + 1;
    }
    int year, month, day;
    if (sep == '-') { year = v[0]; month = v[1]; day = v[2]; }
    else { month = v[0]; day = v[1]; year = v[2]; }
    // Two-digit years below 30 go to the 2000s and the rest to the 1900s: "1/2/29" is 2029 and
    // "1/2/30" is 1930.
    if (year < 100) year += year < 30 ? 2000 : 1900;
    auto d = TryEncodeDate(year, month, day);
    if (!d) return false;
    double time = 0;
    if (!timePart.empty() && !ParseTimeText(timePart, time)) return false;
    // For a date below zero the time is subtracted, so the fraction's size is the time of day
    // either way.
    out = *d + (*d < 0 ? -time : time);
    return true;
}

// ---- conversions ----

static int32_t RoundToLong(double d) {
    // This range check runs on the unrounded value, so NaN and anything that would round outside
    // 32 bits fail before the conversion.
    if (!(d > -2147483648.5 && d < 2147483647.5)) throw BasicError(ErrOverflow);
    double r = std::nearbyint(d);  // the default rounding mode rounds half to even
    if (r < -2147483648.0 || r > 2147483647.0) throw BasicError(ErrOverflow);
    return static_cast<int32_t>(r);
}

// A string tries the number grammar first and the date grammar second. An object stands for its
// default value, and a Ref reads through to its target.
double Value::ToDouble() const {
    switch (type_) {
    case VType::Empty: return 0;
    case VType::Null: throw BasicError(ErrInvalidNull);
    case VType::Boolean:
    case VType::Long: return num_.l;
    case VType::Double:
    case VType::Date: return num_.d;
    case VType::String: {
        double d;
        if (ParseNumber(str_, d)) return d;
        if (ParseDate(str_, d)) return d;
        throw BasicError(ErrTypeMismatch);
    }
    case VType::Object: return Plain().ToDouble();
    case VType::Ref: return num_.ref->ToDouble();
    default: throw BasicError(ErrTypeMismatch);
    }
}

// Long and Boolean skip the double round trip; everything else rounds half to even, so "2.5" gives
// 2 and 3.5 gives 4.
int32_t Value::ToLong() const {
    if (type_ == VType::Long || type_ == VType::Boolean) return num_.l;
    return RoundToLong(ToDouble());
}

bool Value::ToBool() const {
    switch (type_) {
    case VType::Empty:
    case VType::Null: return false;
    case VType::Boolean:
    case VType::Long: return num_.l != 0;
    case VType::Double:
    case VType::Date: return num_.d != 0;
    case VType::String: {
        std::string u;
        for (char c : TrimBlanks(str_)) u += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (u == "true") return true;
        if (u == "false") return false;
        double d;
        if (ParseNumber(str_, d)) return d != 0;
        throw BasicError(ErrTypeMismatch);
    }
    case VType::Object: return Plain().ToBool();
    case VType::Ref: return num_.ref->ToBool();
    default: throw BasicError(ErrTypeMismatch);
    }
}

// Empty gives ""; numbers use DoubleToStr and dates use DateToStr, so the output follows those
// formats.
std::string Value::ToStr() const {
    switch (type_) {
    case VType::Empty: return {};
    case VType::Null: throw BasicError(ErrInvalidNull);
    case VType::Boolean: return num_.l ? "True" : "False";
    case VType::Long: return std::to_string(num_.l);
    case VType::Double: return DoubleToStr(num_.d);
    case VType::Date: return DateToStr(num_.d);
    case VType::String: return str_;
    case VType::Object: return Plain().ToStr();
    case VType::Ref: return num_.ref->ToStr();
    default: throw BasicError(ErrTypeMismatch);
    }
}

double Value::ToDate() const {
    if (type_ == VType::String) {
        double d;
        if (ParseDate(str_, d)) return d;
        if (ParseNumber(str_, d)) return d;
        throw BasicError(ErrTypeMismatch);
    }
    return ToDouble();
}

bool Value::AsciiText() const {
    // Computed once: after the first call, KnownAscii or KnownOther is set and IsAscii is not run
    // again until AppendText changes the facts.
    if (!(facts_ & (KnownAscii | KnownOther))) facts_ |= text::IsAscii(str_) ? KnownAscii : KnownOther;
    return (facts_ & KnownAscii) != 0;
}

// For ASCII the character count is the byte count. Otherwise the count is cached in chars_ under
// KnownLength, which AppendText clears.
size_t Value::TextLength() const {
    if (AsciiText()) return str_.size();
    if (!(facts_ & KnownLength)) {
        chars_ = static_cast<uint32_t>(text::CharCount(str_));
        facts_ |= KnownLength;
    }
    return chars_;
}

// Keeps one pair of character index and byte offset as a starting point for later walks. An offset
// at or past the end is not kept, so a kept place always names a byte inside the string.
void Value::KeepPlace(size_t chars, size_t offset) const {
    if (offset >= str_.size()) return;
    num_.place = {static_cast<uint32_t>(chars), static_cast<uint32_t>(offset)};
    facts_ |= KnownPlace;
}

// Finds the byte offset of a character index by walking from the nearest known point. For example,
// with a kept place of (100 chars, byte 150), asking for 90 steps back ten characters from byte
// 150. Asking for 5 instead walks forward from the start, because 95 steps back would be longer.
// Each call keeps its result for the next one.
size_t Value::TextOffset(size_t chars) const {
    if (AsciiText()) return std::min(chars, str_.size());
    size_t known = 0, at = 0;
    if (facts_ & KnownPlace) {
        known = num_.place.Char;
        at = num_.place.Byte;
    }
    size_t offset;
    if (chars >= known) {
        offset = text::SkipChars(str_, chars - known, at);
    } else if (known - chars < chars) {
        offset = at;
        for (size_t k = known - chars; k > 0; --k) offset = text::PreviousCharStart(str_, offset);
    } else {
        offset = text::SkipChars(str_, chars);
    }
    KeepPlace(chars, offset);
    return offset;
}

size_t Value::TextCharsBefore(size_t offset) const {
    if (AsciiText()) return offset;
    size_t known = 0, at = 0;
    // The kept place is used only when it lies at or before the offset, because CharCount can only
    // count forward.
    if ((facts_ & KnownPlace) && num_.place.Byte <= offset) {
        known = num_.place.Char;
        at = num_.place.Byte;
    }
    const size_t chars = known + text::CharCount(std::string_view(str_).substr(at, offset - at));
    KeepPlace(chars, offset);
    return chars;
}

// The length check comes before str_ is touched, so a text that would grow too long stays as it
// was.
void Value::AppendText(const std::string& tail) {
    const size_t before = str_.size();
    if (before + tail.size() > MaxStringLength) throw BasicError(ErrOutOfMemory);
    // ASCII or non-ASCII knowledge survives: an ASCII text stays ASCII only when the tail is
    // ASCII, and a non-ASCII text cannot become ASCII. The character count is always dropped.
    uint8_t facts = facts_ & (KnownAscii | KnownOther);
    if ((facts & KnownAscii) && !text::IsAscii(tail)) facts = KnownOther;
    // A lone lead byte among the last three is escaped when the tail would complete it: places
    // there go.
    if ((facts_ & KnownPlace) && num_.place.Byte + 3 < before) facts |= KnownPlace;
    text::AppendText(str_, tail);
    facts_ = facts;
}

// Returns the value itself unless it is a Ref or an object. A Ref is followed to its target, and
// an object gives its default value, which must not be another object.
Value Value::Plain() const {
    if (type_ == VType::Ref) return num_.ref->Plain();
    if (type_ != VType::Object) return *this;
    if (!obj_) throw BasicError(ErrObjectNotSet);
    Value v = obj_->DefaultValue();
    if (v.type_ == VType::Object) throw BasicError(ErrTypeMismatch);
    return v;
}

// ---- arrays ----

Value& BasicArray::At(const int32_t* subscripts, size_t count) {
    // The number of subscripts must equal Dims exactly; any subscript outside its bounds is a
    // subscript error, not a wrap.
    if (static_cast<int>(count) != Dims) throw BasicError(ErrSubscript);
    size_t index = 0;
    for (int d = 0; d < Dims; ++d) {
        int32_t s = subscripts[d];
        if (s < Lower[d] || s > Upper[d]) throw BasicError(ErrSubscript);
        // Row-major order: the index is scaled by each dimension's Count before the next
        // subscript's offset is added, so the last subscript varies fastest.
        index = index * static_cast<size_t>(Count(d)) + static_cast<size_t>(s - Lower[d]);
    }
    return Data[index];
}

ArrayRef MakeArray(int dims, const int32_t* lower, const int32_t* upper) {
    auto a = std::make_shared<BasicArray>();
    a->Dims = dims;
    // An array with zero dimensions has no bounds and no data until it is given dimensions.
    if (dims == 0) return a;  // no dimensions yet: no elements
    int64_t total = 1;
    for (int d = 0; d < dims; ++d) {
        a->Lower[d] = lower[d];
        a->Upper[d] = upper[d];
        // Computed in 64 bits so that bounds far apart cannot overflow. Upper one below lower
        // gives a dimension with zero elements; anything lower than that is a subscript error.
        int64_t n = static_cast<int64_t>(upper[d]) - lower[d] + 1;
        if (n < 0) throw BasicError(ErrSubscript);
        total *= n;
        // Checked after each dimension, so a product too large fails before the next dimension
        // multiplies it.
        if (total > MaxArrayElements) throw BasicError(ErrOutOfMemory);
    }
    a->Data.resize(static_cast<size_t>(total));
    return a;
}

ArrayRef MakeArray1(std::vector<Value> items) {
    auto a = std::make_shared<BasicArray>();
    // Only the upper bound is set, to the item count minus one, so an empty vector gives -1.
    a->Upper[0] = static_cast<int32_t>(items.size()) - 1;
    a->Data = std::move(items);
    return a;
}

// ---- operators ----

namespace {

// Operands of arithmetic after unwrapping objects.
inline bool BothLong(const Value& a, const Value& b) {
    // Empty joins Long and Boolean on the integer path, where its LongRaw value is used directly.
    auto k = [](const Value& v) {
        return v.Type() == VType::Long || v.Type() == VType::Boolean || v.Type() == VType::Empty;
    };
    return k(a) && k(b);
}

// Integer results outside 32 bits become a Double instead of an overflow: 2147483647 + 1 gives
// 2147483648 as a Double.
inline Value FromInt64(int64_t r) {
    if (r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())
        return Value(static_cast<int32_t>(r));
    return Value(static_cast<double>(r));
}

bool AnyNull(const Value& a, const Value& b) { return a.IsNull() || b.IsNull(); }

Value Arith(const Value& a0, const Value& b0, char op) {
    // Null is checked both before and after Plain, because an object's default value may itself be
    // Null.
    if (AnyNull(a0, b0)) return Value::Null();
    const Value a = a0.Plain(), b = b0.Plain();
    if (AnyNull(a, b)) return Value::Null();
    if (BothLong(a, b)) {
        // Two 32-bit values widened to 64 bits cannot overflow when added, subtracted or
        // multiplied.
        int64_t x = a.LongRaw(), y = b.LongRaw();
        switch (op) {
        case '+': return FromInt64(x + y);
        case '-': return FromInt64(x - y);
        default: return FromInt64(x * y);
        }
    }
    double x = a.ToDouble(), y = b.ToDouble();
    double r = op == '+' ? x + y : op == '-' ? x - y : x * y;
    if (!std::isfinite(r)) throw BasicError(ErrOverflow);
    bool aDate = a.Type() == VType::Date, bDate = b.Type() == VType::Date;
    // Date plus anything stays a Date, and Date minus a non-Date stays a Date; Date minus Date is
    // a plain Double count of days.
    if ((op == '+' && (aDate || bDate)) || (op == '-' && aDate && !bDate)) return Value::Date(r);
    return Value(r);
}

} // namespace

Value OpAdd(const Value& a, const Value& b) {
    if (a.IsString() && b.IsString()) {
        if (a.StrRaw().size() + b.StrRaw().size() > MaxStringLength) throw BasicError(ErrOutOfMemory);
        std::string joined = a.StrRaw();
        text::AppendText(joined, b.StrRaw());
        return Value(std::move(joined));
    }
    // A fast path for two Longs that skips Plain and the Null checks, neither of which can apply
    // to them.
    if (a.Type() == VType::Long && b.Type() == VType::Long)
        return FromInt64(static_cast<int64_t>(a.LongRaw()) + b.LongRaw());
    return Arith(a, b, '+');
}

Value OpSub(const Value& a, const Value& b) {
    if (a.Type() == VType::Long && b.Type() == VType::Long)
        return FromInt64(static_cast<int64_t>(a.LongRaw()) - b.LongRaw());
    return Arith(a, b, '-');
}

Value OpMul(const Value& a, const Value& b) { return Arith(a, b, '*'); }

// The result is always a Double, even for two Longs: 7 / 2 gives 3.5.
Value OpDiv(const Value& a, const Value& b) {
    if (AnyNull(a, b)) return Value::Null();
    double y = b.ToDouble();
    double x = a.ToDouble();
    // Zero by zero has no value at all: the language calls it an overflow.
    if (y == 0) throw BasicError(x == 0 ? ErrOverflow : ErrDivisionByZero);
    double r = x / y;
    if (!std::isfinite(r)) throw BasicError(ErrOverflow);
    return Value(r);
}

Value OpIntDiv(const Value& a, const Value& b) {
    if (AnyNull(a, b)) return Value::Null();
    int32_t y = b.ToLong();
    int32_t x = a.ToLong();
    if (y == 0) throw BasicError(ErrDivisionByZero);
    return FromInt64(static_cast<int64_t>(x) / y);
}

Value OpMod(const Value& a, const Value& b) {
    // The sign of the result follows the dividend, as with the C++ % operator: -7 Mod 3 gives -1.
    // The fast path takes only positive divisors.
    if (a.Type() == VType::Long && b.Type() == VType::Long && b.LongRaw() > 0)
        return Value(a.LongRaw() % b.LongRaw());
    if (AnyNull(a, b)) return Value::Null();
    // Operands are rounded first, so 5.5 Mod 2 is 6 Mod 2, which is 0.
    int32_t y = b.ToLong();
    int32_t x = a.ToLong();
    if (y == 0) throw BasicError(ErrDivisionByZero);
    return FromInt64(static_cast<int64_t>(x) % y);
}

Value OpPow(const Value& a, const Value& b) {
    if (AnyNull(a, b)) return Value::Null();
    double x = a.ToDouble(), y = b.ToDouble();
    // A negative base with a fractional exponent has no real result and is refused before pow is
    // called.
    if (x < 0 && y != std::trunc(y)) throw BasicError(ErrInvalidCall);
    double r = std::pow(x, y);
    // An infinite result from a zero base, as in 0 ^ -1, is reported as division by zero; any
    // other infinite result is an overflow.
    if (!std::isfinite(r)) throw BasicError(x == 0 ? ErrDivisionByZero : ErrOverflow);
    return Value(r);
}

Value OpConcat(const Value& a, const Value& b) {
    // Null becomes "" unless both sides are Null, so "a" & Null gives "a". Numbers are formatted
    // by ToStr, so 1 & 2 gives "12".
    if (a.IsNull() && b.IsNull()) return Value::Null();
    std::string x = a.IsNull() ? std::string() : a.ToStr();
    const std::string y = b.IsNull() ? std::string() : b.ToStr();
    if (x.size() + y.size() > MaxStringLength) throw BasicError(ErrOutOfMemory);
    text::AppendText(x, y);
    return Value(std::move(x));
}

Value OpNeg(const Value& a0) {
    if (a0.IsNull()) return Value::Null();
    const Value a = a0.Plain();
    if (a.Type() == VType::Long || a.Type() == VType::Boolean || a.Type() == VType::Empty)
        return FromInt64(-static_cast<int64_t>(a.LongRaw()));
    // Negating a Date keeps it a Date.
    if (a.Type() == VType::Date) return Value::Date(-a.DoubleRaw());
    return Value(-a.ToDouble());
}

namespace {
bool IsBool(const Value& v) { return v.Type() == VType::Boolean; }

// op 0 is And, 1 is Or, 2 is Xor, 3 is Eqv and 4 is Imp. Two Booleans give a Boolean; any other
// pair is combined bit by bit as 32-bit integers, and the result is a Long.
Value Logic(const Value& a0, const Value& b0, int op) {
    if (AnyNull(a0, b0)) {
        // Null And False is False, Null Or True is True; otherwise Null.
        const Value& other = a0.IsNull() ? b0 : a0;
        if (!other.IsNull()) {
            // The non-Null side is read as a truth value, so a text that is neither a number nor
            // True/False raises a type mismatch here.
            bool o = other.ToBool();
            if (op == 0 && !o) return Value(false);
            if (op == 1 && o) return Value(true);
        }
        return Value::Null();
    }
    const Value a = a0.Plain(), b = b0.Plain();
    int32_t x, y;
    bool boolean = IsBool(a) && IsBool(b);
    if (boolean) { x = a.LongRaw(); y = b.LongRaw(); }
    else {
        auto operand = [](const Value& v) -> int32_t {
            double d;
            // A text that is not a number counts as a truth value of -1 or 0, so "True" And 1
            // gives -1 And 1, which is 1.
            if (v.IsString() && !ParseNumber(v.StrRaw(), d)) return v.ToBool() ? -1 : 0;
            return v.ToLong();
        };
        x = operand(a);
        y = operand(b);
    }
    int32_t r;
    switch (op) {
    case 0: r = x & y; break;
    case 1: r = x | y; break;
    case 2: r = x ^ y; break;
    case 3: r = ~(x ^ y); break;
    // Imp is (Not x) Or y, bit by bit.
    default: r = (~x) | y; break;
    }
    if (boolean) return Value(r != 0);
    return Value(r);
}
} // namespace

Value OpAnd(const Value& a, const Value& b) { return Logic(a, b, 0); }
Value OpOr(const Value& a, const Value& b) { return Logic(a, b, 1); }
Value OpXor(const Value& a, const Value& b) { return Logic(a, b, 2); }
Value OpEqv(const Value& a, const Value& b) { return Logic(a, b, 3); }
Value OpImp(const Value& a, const Value& b) { return Logic(a, b, 4); }

Value OpNot(const Value& a0) {
    if (a0.IsNull()) return Value::Null();
    const Value a = a0.Plain();
    if (IsBool(a)) return Value(a.LongRaw() == 0);
    if (a.IsString()) {
        double d;
        // A non-numeric text such as "True" is negated as a truth value and gives a Boolean, not a
        // complemented number.
        if (!ParseNumber(a.StrRaw(), d)) return Value(!a.ToBool());
    }
    // The bitwise complement of the rounded Long: Not 0 is -1 and Not 5 is -6.
    return Value(~a.ToLong());
}

static int CompareText(const std::string& x, const std::string& y, bool textCompare) {
    return text::CompareTexts(x, y, textCompare);
}

// Returns -1, 0 or 1, or 2 when either side is Null or has a Null default value, and leaves it to
// the caller what 2 means.
int Compare(const Value& a0, const Value& b0, bool textCompare) {
    if (a0.Type() == VType::Long && b0.Type() == VType::Long)
        return a0.LongRaw() < b0.LongRaw() ? -1 : a0.LongRaw() > b0.LongRaw() ? 1 : 0;
    if (AnyNull(a0, b0)) return 2;
    const Value a = a0.Plain(), b = b0.Plain();
    if (AnyNull(a, b)) return 2;
    if (a.IsString() && b.IsString()) return CompareText(a.StrRaw(), b.StrRaw(), textCompare);
    if (a.IsString() || b.IsString()) {
        const Value& s = a.IsString() ? a : b;
        const Value& n = a.IsString() ? b : a;
        // A string against Empty compares as text with "", case-sensitively, so "" equals Empty.
        if (n.IsEmpty()) return CompareText(a.IsString() ? a.StrRaw() : "", b.IsString() ? b.StrRaw() : "", false);
        double d;
        if (!ParseNumber(s.StrRaw(), d)) {
            // A text that is not a number can still compare with a Date when it parses as a date;
            // the empty branch then goes on to the numeric comparison with d.
            if (n.Type() == VType::Date && ParseDate(s.StrRaw(), d)) {
            } else {
                // A number sorts before a text that is not a number.
                return a.IsString() ? 1 : -1;
            }
        }
        double x = a.IsString() ? d : a.ToDouble(), y = b.IsString() ? d : b.ToDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Objects whose default value is still an object, and arrays, cannot be ordered.
    if (a.IsObject() || b.IsObject() || a.IsArray() || b.IsArray()) throw BasicError(ErrTypeMismatch);
    double x = a.ToDouble(), y = b.ToDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

namespace {

// One pattern element at p[pi] against the character c; sets next to the element after it.
// Ignoring case, a character matches a list or range in either case.
bool LikeOne(const std::u32string& p, size_t pi, char32_t c, bool ci, size_t& next) {
    // "?" takes any character and "#" an ASCII digit. A bracket holds a list of characters and
    // ranges, negated by a leading "!". Any other character must equal c.
    char32_t e = p[pi];
    next = pi + 1;
    if (e == U'?') return true;
    if (e == U'#') return c >= U'0' && c <= U'9';
    const char32_t lower = ci ? text::LowerChar(c) : c, upper = ci ? text::UpperChar(c) : c;
    auto same = [&](char32_t x) { return ci ? text::LowerChar(x) == lower : x == c; };
    if (e == U'[') {
        size_t close = p.find(U']', pi + 1);
        // An unclosed "[" makes the whole pattern invalid instead of being read as a literal.
        if (close == std::u32string::npos) throw BasicError(ErrInvalidCall);
        next = close + 1;
        size_t k = pi + 1;
        bool negate = k < close && p[k] == U'!';
        if (negate) ++k;
        bool match = false;
        for (; k < close; ++k) {
            // A range needs a character after "-" before the closing bracket, so in "[a-]" the "-"
            // is a plain member.
            if (k + 2 < close && p[k + 1] == U'-') {
                char32_t lo = p[k], hi = p[k + 2];
                // Ranges compare code points. When case is ignored, either case of the character
                // may fall inside, so "[a-c]" matches "B" through its lower case "b".
                if ((c >= lo && c <= hi) || (ci && ((lower >= lo && lower <= hi) || (upper >= lo && upper <= hi))))
                    match = true;
                k += 2;
            } else if (same(p[k])) {
                match = true;
            }
        }
        return match != negate;
    }
    return same(e);
}

} // namespace

// Wildcards with the usual backtracking to the last "*": time at most text length times
// pattern length, no recursion. "?" and each list stand for one character.
bool LikeMatch(const std::string& text8, const std::string& pattern8, bool textCompare) {
    // Both sides are compared as whole characters, so "?" never takes just one byte of a UTF-8
    // sequence or of an escaped byte.
    const std::u32string t = text::Chars(text8), p = text::Chars(pattern8);
    size_t ti = 0, pi = 0;
    size_t starP = std::u32string::npos, starT = 0;
    uint64_t steps = 0;
    while (ti < t.size()) {
        // Texts of megabytes against long patterns: an error instead of minutes of work.
        if (++steps > 200'000'000) throw BasicError(ErrInvalidCall, "Like pattern too complex for this text");
        if (pi < p.size() && p[pi] == U'*') {
            starP = ++pi;
            starT = ti;
            continue;
        }
        size_t next;
        if (pi < p.size() && LikeOne(p, pi, t[ti], textCompare, next)) {
            pi = next;
            ++ti;
            continue;
        }
        // With no "*" seen, a mismatch ends the match.
        if (starP == std::u32string::npos) return false;
        // Goes back to the element after the last "*" and lets that star take one more text
        // character, then tries again.
        pi = starP;
        ti = ++starT;
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

std::string TypeNameOf(const Value& v) {
    switch (v.Type()) {
    case VType::Empty: return "Empty";
    case VType::Null: return "Null";
    case VType::Boolean: return "Boolean";
    // Integer and Byte values are stored as Long and are told apart only by their flags.
    case VType::Long: return v.IsInteger() ? "Integer" : v.IsByte() ? "Byte" : "Long";
    case VType::Double: return "Double";
    case VType::Date: return "Date";
    case VType::String: return "String";
    case VType::Object: return v.Obj() ? v.Obj()->TypeName() : "Nothing";
    case VType::Array: {
        // The element type number chooses the name; any number not listed reads as "Variant()".
        switch (v.Arr()->ElementVarType) {
        case 2: return "Integer()";
        case 3: return "Long()";
        case 4: return "Single()";
        case 5: return "Double()";
        case 7: return "Date()";
        case 8: return "String()";
        case 9: return "Object()";
        case 11: return "Boolean()";
        case 17: return "Byte()";
        default: return "Variant()";
        }
    }
    case VType::Ref: return TypeNameOf(*v.RefTarget());
    }
    // Reached only when the type is outside the listed cases.
    return "Variant";
}

} // namespace zv::basic

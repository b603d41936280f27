#pragma once
// Values of the BASIC engine: the variant every variable, argument and result holds, the
// arrays, the abstract object that member calls go through, and the run-time error.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::basic {

// Error numbers of the language, as scripts see them in Err.Number.
enum ErrorNumber : int32_t {
    ErrReturnWithoutGoSub = 3,
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrOutOfMemory = 7,
    ErrSubscript = 9,
    ErrArrayFixed = 10,
    ErrDivisionByZero = 11,
    ErrTypeMismatch = 13,
    ErrResumeWithoutError = 20,
    ErrOutOfStack = 28,
    ErrSubNotDefined = 35,
    ErrBadFileName = 52,
    ErrFileNotFound = 53,
    ErrBadFileMode = 54,
    ErrFileAlreadyOpen = 55,
    ErrInputPastEnd = 62,
    ErrPermissionDenied = 70,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
    ErrObjectNotSet = 91,
    ErrInvalidNull = 94,
    ErrObjectRequired = 424,
    ErrCannotCreateObject = 429,
    ErrNoSuchMember = 438,
    ErrWrongArgCount = 450,
    ErrAutomation = 440,
    ErrNamedArgsNotSupported = 446,
    ErrNamedArgNotFound = 448,
    ErrArgNotOptional = 449,
    ErrVariableUndefined = 500,
    ErrSyntax = 1002,
    ErrExpectedParen = 1005,
    ErrExpectedIdentifier = 1010,
    ErrExpectedEquals = 1011,
    ErrExpectedTo = 1013,
    ErrExpectedEnd = 1014,
    ErrExpectedExpression = 1023,
    ErrExpectedStatement = 1024,
    ErrExpectedEndOfStatement = 1025,
    ErrInvalidCharacter = 1032,
    ErrUnterminatedString = 1033,
    ErrNameRedefined = 1041,
    ErrLabelNotDefined = 1045,
    ErrNestingTooDeep = 1046,
};

// The standard text of an error number ("Type mismatch"); empty for numbers without one.
std::string StandardErrorText(int32_t number);

// A run-time error raised inside the engine or by an object. Line 0 until the engine knows it.
class BasicError : public std::runtime_error {
public:
    BasicError(int32_t number, const std::string& text, std::string source = {});
    explicit BasicError(int32_t number);
    int32_t Number() const { return number_; }
    const std::string& Source() const { return source_; }

private:
    int32_t number_;
    std::string source_;
};

enum class VType : uint8_t { Empty, Null, Boolean, Long, Double, Date, String, Object, Array, Ref };

class Value;
class BasicObject;
struct BasicArray;

// How a member is called: read as a property, written as a property, or called as a method.
enum class CallKind { Get, Put, Method };

// What the engine reaches through the dot: automation objects on Windows, the engine's own
// objects (Err, Debug) and test doubles everywhere.
class BasicObject {
public:
    virtual ~BasicObject() = default;
    // A member id for the name (case-insensitive), or -1 when the object has no such member.
    // Id 0 is the default member (the value of obj(args) and of obj where a value is needed).
    virtual int32_t FindMember(const std::string& name) = 0;
    // Calls the member. For Put the new value is the last argument. Failures throw BasicError.
    virtual Value Invoke(int32_t member, CallKind kind, std::vector<Value>& args) = 0;
    // The same with named arguments: the last names.size() arguments go by these names
    // (Sum 1, Second:=2). By default the object takes none (error 446).
    virtual Value InvokeNamed(int32_t member, CallKind kind, std::vector<Value>& args,
                              const std::vector<std::string>& names);
    // The value of the object where a plain value is needed; by default it has none.
    virtual Value DefaultValue();
    // The items of the object for For Each; by default it is not a collection.
    virtual std::vector<Value> Items();
    virtual std::string TypeName() const { return "Object"; }
};

using ObjectRef = std::shared_ptr<BasicObject>;
using ArrayRef = std::shared_ptr<BasicArray>;

class Value {
public:
    Value() : type_(VType::Empty) { num_.l = 0; }
    Value(bool b) : type_(VType::Boolean) { num_.l = b ? -1 : 0; }
    Value(int32_t l) : type_(VType::Long) { num_.l = l; }
    Value(double d) : type_(VType::Double) { num_.d = d; }
    Value(std::string s) : type_(VType::String), str_(std::move(s)) { num_.l = 0; }
    Value(const char* s) : type_(VType::String), str_(s) { num_.l = 0; }
    Value(ObjectRef o) : type_(VType::Object), obj_(std::move(o)) { num_.l = 0; }
    Value(ArrayRef a) : type_(VType::Array), arr_(std::move(a)) { num_.l = 0; }

    // Numbers, dates and Booleans copy without touching the members that hold texts, arrays
    // and objects: those are empty unless the type is String, Array or Object.
    Value(const Value& o) : type_(o.type_), facts_(o.facts_), chars_(o.chars_), num_(o.num_) {
        if (o.type_ >= VType::String) { str_ = o.str_; obj_ = o.obj_; arr_ = o.arr_; }
    }
    Value(Value&& o) noexcept : type_(o.type_), facts_(o.facts_), chars_(o.chars_), num_(o.num_) {
        if (o.type_ >= VType::String) { str_ = std::move(o.str_); obj_ = std::move(o.obj_); arr_ = std::move(o.arr_); }
    }
    Value& operator=(const Value& o) {
        if (type_ < VType::String && o.type_ < VType::String) { type_ = o.type_; facts_ = o.facts_; num_ = o.num_; return *this; }
        if (this != &o) {
            str_ = o.str_;
            obj_ = o.obj_;
            arr_ = o.arr_;
            type_ = o.type_;
            facts_ = o.facts_;
            chars_ = o.chars_;
            num_ = o.num_;
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (type_ < VType::String && o.type_ < VType::String) { type_ = o.type_; facts_ = o.facts_; num_ = o.num_; return *this; }
        if (this != &o) {
            str_ = std::move(o.str_);
            obj_ = std::move(o.obj_);
            arr_ = std::move(o.arr_);
            type_ = o.type_;
            facts_ = o.facts_;
            chars_ = o.chars_;
            num_ = o.num_;
        }
        return *this;
    }
    ~Value() = default;

    static Value Null() { Value v; v.type_ = VType::Null; return v; }
    static Value Date(double d) { Value v; v.type_ = VType::Date; v.num_.d = d; return v; }
    static Value Nothing() { return Value(ObjectRef()); }
    static Value Ref(Value* target) { Value v; v.type_ = VType::Ref; v.num_.ref = target; return v; }
    // A whole number of the Integer subtype (-32768 to 32767): what a variable declared As
    // Integer and CInt hold. It computes as a Long; Hex, Oct, TypeName and VarType tell it apart.
    static Value Integer(int32_t l) { Value v(l); v.facts_ = IntegerSubtype; return v; }
    // A whole number of the Byte subtype (0 to 255): a variable As Byte and CByte.
    static Value Byte(int32_t l) { Value v(l); v.facts_ = ByteSubtype; return v; }

    VType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VType::Empty; }
    bool IsNull() const { return type_ == VType::Null; }
    bool IsString() const { return type_ == VType::String; }
    bool IsInteger() const { return type_ == VType::Long && (facts_ & IntegerSubtype) != 0; }
    bool IsByte() const { return type_ == VType::Long && (facts_ & ByteSubtype) != 0; }
    bool IsObject() const { return type_ == VType::Object; }
    bool IsArray() const { return type_ == VType::Array; }
    bool IsNumeric() const {
        return type_ == VType::Long || type_ == VType::Double || type_ == VType::Boolean || type_ == VType::Date;
    }

    // Raw access; the caller has checked the type.
    int32_t LongRaw() const { return num_.l; }
    double DoubleRaw() const { return num_.d; }
    const std::string& StrRaw() const { return str_; }
    // For changing the text in place: what was known of its characters is forgotten.
    std::string& StrRaw() { facts_ = 0; return str_; }
    // The text's characters (basic/text.h). What these find is kept with the text (whether it
    // is all ASCII, its length, the place of the last character asked for), so that Len, Mid,
    // Left, Right and InStr in a loop over a long text do not walk it from its start each time.
    bool AsciiText() const;
    size_t TextLength() const;
    // The byte where character `chars` (from 0) starts; the text's size past its end.
    size_t TextOffset(size_t chars) const;
    // The characters before a byte that starts one.
    size_t TextCharsBefore(size_t offset) const;
    // Appends to the text, keeping what stays known of its characters; error 7 past
    // MaxStringLength.
    void AppendText(const std::string& tail);
    const ObjectRef& Obj() const { return obj_; }
    const ArrayRef& Arr() const { return arr_; }
    ArrayRef& Arr() { return arr_; }
    Value* RefTarget() const { return num_.ref; }

    // Conversions with the language's coercions; each throws BasicError (13, 94, 6) on failure.
    double ToDouble() const;
    int32_t ToLong() const;  // rounds half to even, range-checked
    bool ToBool() const;
    std::string ToStr() const;
    double ToDate() const;
    // The value itself, or the default value of an object.
    Value Plain() const;

    void SetLong(int32_t l) {
        if (type_ >= VType::String) *this = Value(l);
        else { type_ = VType::Long; facts_ = 0; num_.l = l; }
    }

private:
    enum TextFact : uint8_t { KnownAscii = 1, KnownOther = 2, KnownLength = 4, KnownPlace = 8 };
    // Of a Long: it is of the Integer subtype.
    static constexpr uint8_t IntegerSubtype = 16;
    static constexpr uint8_t ByteSubtype = 32;
    void KeepPlace(size_t chars, size_t offset) const;
    VType type_;
    mutable uint8_t facts_ = 0;  // TextFact bits of a text; IntegerSubtype or ByteSubtype of a Long
    mutable uint32_t chars_ = 0;  // the length in characters, with KnownLength
    // Numbers, or for a text the place of a character, with KnownPlace.
    mutable union {
        int32_t l;
        double d;
        Value* ref;
        struct {
            uint32_t Char, Byte;
        } place;
    } num_;
    std::string str_;
    ObjectRef obj_;
    ArrayRef arr_;
};

struct BasicArray {
    int Dims = 1;
    int32_t Lower[2] = {0, 0};
    int32_t Upper[2] = {-1, -1};
    bool Fixed = false;
    // The VarType of what each element holds: 12 (Variant) unless the array was declared with
    // a type (As Integer: 2); TypeName and VarType of the array show it.
    int32_t ElementVarType = 12;
    std::vector<Value> Data;

    int32_t Count(int dim) const { return Upper[dim] - Lower[dim] + 1; }
    // The element at position `k` in the order For Each takes them: the first index fastest.
    const Value& InWalkOrder(size_t k) const {
        if (Dims != 2) return Data[k];
        const auto first = static_cast<size_t>(Count(0)), second = static_cast<size_t>(Count(1));
        return Data[(k % first) * second + k / first];
    }
    // Element for the subscripts, or error 9.
    Value& At(const int32_t* subscripts, size_t count);
};

// Arrays larger than this many elements fail with "Out of memory" instead of exhausting memory.
constexpr int64_t MaxArrayElements = 4 * 1024 * 1024;
// Texts longer than this fail the same way.
constexpr size_t MaxStringLength = 64u * 1024 * 1024;
// What one script may hold in all (texts, arrays, variables); past it, "Out of memory".
constexpr uint64_t MaxScriptMemory = 1ull << 30;

ArrayRef MakeArray(int dims, const int32_t* lower, const int32_t* upper);
ArrayRef MakeArray1(std::vector<Value> items);

// Operators of the language.
Value OpAdd(const Value& a, const Value& b);
Value OpSub(const Value& a, const Value& b);
Value OpMul(const Value& a, const Value& b);
Value OpDiv(const Value& a, const Value& b);
Value OpIntDiv(const Value& a, const Value& b);
Value OpMod(const Value& a, const Value& b);
Value OpPow(const Value& a, const Value& b);
Value OpConcat(const Value& a, const Value& b);
Value OpNeg(const Value& a);
Value OpNot(const Value& a);
Value OpAnd(const Value& a, const Value& b);
Value OpOr(const Value& a, const Value& b);
Value OpXor(const Value& a, const Value& b);
Value OpEqv(const Value& a, const Value& b);
Value OpImp(const Value& a, const Value& b);
// -1, 0, 1, or 2 when either side is Null.
int Compare(const Value& a, const Value& b, bool textCompare = false);
bool LikeMatch(const std::string& text, const std::string& pattern, bool textCompare = false);

// Parses a whole text as a number ("12", " -1.5e3 ", "&HFF"); false when it is not one.
bool ParseNumber(const std::string& text, double& out);
std::string DoubleToStr(double d);
std::string DateToStr(double d);
// The date itself when it lies in the years 100 to 9999; else error 6.
double CheckedDate(double d);
// Dates as scripts write them: "1/31/2024", "2024-01-31", "10:30 PM", "1/31/2024 10:30:00".
bool ParseDate(const std::string& text, double& out);

std::string TypeNameOf(const Value& v);

} // namespace zv::basic

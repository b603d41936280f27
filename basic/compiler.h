#pragma once
// Inside the engine: tokens, the syntax tree the parser builds, and the compact code the
// compiler makes of it once every name is bound to a slot.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basic/value.h"

namespace zv::basic {

// A syntax or compile error: where, which number, what text.
class CompileError : public std::runtime_error {
public:
    CompileError(int line, int32_t number, const std::string& text)
        : std::runtime_error(text.empty() ? StandardErrorText(number) : text), Line(line), Number(number) {}
    int Line;
    int32_t Number;
};

// ---- tokens ----

enum class Tok : uint8_t { End, Newline, Colon, Ident, Number, String, Date, Op };

struct Token {
    Tok Kind = Tok::End;
    int Line = 0;
    std::string Text;   // identifier as written, string contents, operator text
    std::string Lower;  // identifier in lower case
    Value Val;          // numbers and dates
    bool SpaceBefore = false;
};

// Throws CompileError on a bad character or an unterminated string.
std::vector<Token> Tokenize(const std::string& source);

// ---- syntax tree ----

enum class DeclType : uint8_t { Variant, Boolean, Integer, Long, Double, Date, String, Object, Byte, Single, FixedString };

// A declared type in one operand of the compiled code: the type, and for a fixed-length string
// (As String * n) its length in characters above it.
inline int32_t TypeCode(DeclType type, int32_t width = 0) { return static_cast<int32_t>(type) | (width << 8); }
inline DeclType CodeType(int32_t code) { return static_cast<DeclType>(code & 0xFF); }
inline int32_t CodeWidth(int32_t code) { return code >> 8; }
// The operand of a ReDim: its elements' type, and whether it keeps what the array held.
inline int32_t ReDimCode(DeclType type, int32_t width, bool preserve) {
    return TypeCode(type, width) << 1 | (preserve ? 1 : 0);
}
// The longest fixed-length string.
constexpr int32_t MaxFixedLength = 65526;

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class EK : uint8_t { Literal, Name, Member, Index, Unary, Binary, Paren, Nothing };

struct Expr {
    EK Kind;
    int Line = 0;
    int Depth = 0;  // of the operator tree below
    Value Lit;
    std::string Name;     // lower-case name of Name and Member; operator text of Unary and Binary
    std::string Display;  // the name as written
    ExprPtr A, B;         // operands; A is the base of Member and Index (null: the With object)
    std::vector<ExprPtr> Args;
    std::vector<bool> ArgMissing;  // an argument left out between commas
    // Names of named arguments (Start:=2), lower case, one per argument; empty for positional
    // ones, which come first. Empty altogether when the call has none.
    std::vector<std::string> ArgNames;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

enum class SK : uint8_t {
    Call, Assign, Set, Dim, ReDim, Const, If, Select, For, ForEach, Do, While, With, Exit, GoTo, Label,
    OnError, Resume, Erase, End, Group, GoSub, Return
};

struct DimItem {
    std::string Name, Display;
    int Line = 0;
    bool IsArray = false;
    std::vector<std::pair<ExprPtr, ExprPtr>> Bounds;  // lower (may be null) and upper
    DeclType Type = DeclType::Variant;
    int32_t Width = 0;  // of a fixed-length string
    ExprPtr Init;  // Const value
    bool Static = false;
};

struct CaseTest {
    int Kind = 0;  // 0 value, 1 range A To B, 2 Is <op> A
    std::string Op;
    ExprPtr A, B;
};

struct CaseClause {
    int Line = 0;
    bool IsElse = false;
    std::vector<CaseTest> Tests;
    Block Body;
};

struct Stmt {
    SK Kind;
    int Line = 0;
    ExprPtr Target, E1, E2, E3;
    std::vector<DimItem> Dims;
    std::vector<std::pair<ExprPtr, Block>> Branches;  // If: condition (null for Else) and body
    std::vector<int> BranchLines;
    std::vector<CaseClause> Cases;
    Block Body;
    std::string Name;  // label, Exit kind
    int Mode = 0;      // Do kind, On Error and Resume kind
    bool Flag = false;  // ReDim Preserve
    int EndLine = 0;    // line of Next, Loop, Wend
};

struct Param {
    std::string Name;
    bool ByVal = false;
    bool Optional = false;
    bool IsArray = false;
    ExprPtr Default;
    DeclType Type = DeclType::Variant;
};

struct ProcDecl {
    std::string Name, Display;
    bool IsFunction = false;
    bool Static = false;  // Static Sub/Function: every local keeps its value between calls
    int Line = 0;
    int EndLine = 0;
    std::vector<Param> Params;
    DeclType Type = DeclType::Variant;
    Block Body;
};

struct Module {
    std::vector<ProcDecl> Procs;
    Block Main;
    bool OptionExplicit = false;
    bool TextCompare = false;
    int32_t OptionBase = 0;  // lower bound of arrays whose Dim gives none
};

// Parses one source into the module (procedures and module-level statements are added).
// Throws CompileError.
void ParseSource(const std::string& source, Module& module);

// Bounds of nesting: statements inside statements and expressions inside expressions.
constexpr int MaxNesting = 200;
// Parentheses, calls and unary operators inside each other.
constexpr int MaxExprNesting = 100;
// Binary operators in one chain (a + b + c + ...).
constexpr int MaxExprDepth = 500;

// ---- compiled code ----

enum class Op : uint8_t {
    Stmt, Const, Load, Store, StoreTyped, SetVar, AppendVar, LoadIdx, StoreIdx, IdxValue, Pop, Ref,
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat, Neg, Not, And, Or, Xor, Eqv, Imp,
    Eq, Ne, Lt, Gt, Le, Ge, Like, Is,
    Jump, JumpF, JumpT, Call, CallB, MemGet, MemPut, MemCall, LoadExt, Ret,
    ForTest, ForNext, ForEachInit, ForEachNext, OnError, Resume, ReDim, Erase, MidStmt, End,
    WithObj, RequireObj, AddLongVar, GoSub, Return, StoreBack,
};

struct Instr {
    Op Code;
    // ForTest: the counter was declared with a type, whose range the loop keeps.
    uint8_t Flag = 0;
    int32_t A = 0, B = 0, C = 0;
};

// A variable reference in code: >= 0 a slot of the frame, < 0 global slot -(v + 1).
inline int32_t GlobalVar(int32_t slot) { return -(slot + 1); }

struct SlotInit {
    int Line = 0;  // of its Dim
    int32_t Var = 0;
    DeclType Type = DeclType::Variant;
    int32_t Width = 0;  // of a fixed-length string
    bool IsArray = false;
    int Dims = 0;  // 0: a dynamic array
    int32_t Lower[2] = {0, 0}, Upper[2] = {0, 0};
};

struct CompiledProc {
    std::string Name;
    bool IsFunction = false;
    int Line = 0;
    int ParamCount = 0;
    int RequiredCount = 0;
    std::vector<bool> ByRef;
    std::vector<int32_t> Defaults;       // constant index per optional parameter, -1 for Empty
    std::vector<DeclType> ParamTypes;
    int SlotCount = 1;  // slot 0 is the function result
    DeclType ResultType = DeclType::Variant;
    std::vector<SlotInit> Inits;
    std::vector<Instr> Code;
};

struct Program {
    std::vector<Value> Consts;
    std::vector<std::string> Names;  // member names of MemGet, MemPut, MemCall
    // Names of named arguments of a member call (its C is the list's index + 1).
    std::vector<std::vector<std::string>> ArgNames;
    std::vector<CompiledProc> Procs;  // Procs[0] is the module-level code
    int GlobalCount = 0;
    std::vector<SlotInit> GlobalInits;
    int MainProc = -1;  // Sub Main, when there is one
    bool TextCompare = false;
    int32_t OptionBase = 0;  // the lower bound of Array()
};

// An object the host added: reachable by its name, or (Global) by its members' names alone.
struct Extension {
    std::string Name;  // lower case, without the final point
    ObjectRef Object;
    bool Global = false;
};

// Built-in functions, looked up by lower-case name.
class Vm;
// Arguments of a built-in: values, or references to the caller's variables (a text passed
// to Len or Mid is not copied); reading one reads through the reference.
struct BuiltinArgs {
    Value* Base;
    const Value& operator[](int i) const {
        const Value& v = Base[i];
        return v.Type() == VType::Ref ? *v.RefTarget() : v;
    }
};
using BuiltinFn = Value (*)(Vm& vm, BuiltinArgs args, int count);
struct Builtin {
    const char* Name;
    int MinArgs, MaxArgs;
    BuiltinFn Fn;
    // The compiler adds the declared type (DeclType) of the last argument's variable as one
    // more argument: Get and Put read and write an Integer as two bytes, a Long as four.
    bool TypedLast = false;
};
// Parameter names of a built-in for named arguments, in order; empty when it has none.
std::vector<std::string> BuiltinParamNames(int index);
int FindBuiltin(const std::string& lowerName);
const Builtin& BuiltinAt(int index);
// Named constants of the language (vbCrLf, vbYesNo, ...).
bool FindBuiltinConstant(const std::string& lowerName, Value& out);

// Binds the names of the module and makes its code. Throws CompileError.
Program Compile(const Module& module, const std::vector<Extension>& extensions);

// Conversion to a declared type, as assignments to typed variables do; width is a
// fixed-length string's.
Value CoerceTo(const Value& v, DeclType type, int32_t width = 0);
Value DefaultOf(DeclType type, int32_t width = 0);
// The VarType of a value of the declared type (Integer 2, String 8, Variant 12, Byte 17).
int32_t VarTypeOf(DeclType type);

} // namespace zv::basic

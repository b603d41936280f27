// Tokens and the syntax tree of a script.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "basic/compiler.h"

namespace zv::basic {

namespace {

// The cast to unsigned char keeps bytes above 127 out of the undefined range of the ctype
// functions.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Lower(std::string s) {
    // Only ASCII letters change case; keywords and names are matched through this lowered form.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// True when a "#" here marks a file number: after Print, Write, Input, Get, Put, Seek, Close,
// As, Lock, Unlock or Width as statement words (Debug.Print #1/1/2024# prints a date).
bool AfterFileWord(const std::vector<Token>& out) {
    // Only a name token right before "#" can make it a file mark.
    if (out.empty() || out.back().Kind != Tok::Ident) return false;
    static const std::unordered_set<std::string> words = {"print", "write", "input", "get", "put", "seek",
                                                          "close", "as", "lock", "unlock", "width"};
    if (!words.count(Lower(out.back().Text))) return false;
    // A "." before the word makes it a member (Debug.Print), not a statement, so "#" there starts
    // a date.
    return !(out.size() >= 2 && out[out.size() - 2].Kind == Tok::Op && out[out.size() - 2].Text == ".");
}

} // namespace

// The tokens always end with a Newline and then an End token, so the parser can stop at End
// without running past the vector.
std::vector<Token> Tokenize(const std::string& src) {
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    const size_t n = src.size();
    // Set by blanks and consumed by each push: tokens record whether blanks preceded them, which
    // tells "a.b" from "a .b".
    bool space = false;
    auto push = [&](Tok kind, std::string text) {
        Token t;
        t.Kind = kind;
        t.Line = line;
        t.SpaceBefore = space;
        space = false;
        t.Text = std::move(text);
        out.push_back(std::move(t));
    };
    // Decides whether "." before a digit starts a number: after a name, number, string or ")" it
    // is the member operator instead.
    auto lastIsValue = [&]() {
        if (out.empty()) return false;
        const Token& t = out.back();
        return t.Kind == Tok::Ident || t.Kind == Tok::Number || t.Kind == Tok::String ||
               (t.Kind == Tok::Op && t.Text == ")");
    };
    while (i < n) {
        char c = src[i];
        // NUL bytes are skipped like blanks.
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0') { ++i; space = true; continue; }
        if (c == '\r' || c == '\n') {
            // CRLF is one line break, so the line count grows once for it.
            if (c == '\r' && i + 1 < n && src[i + 1] == '\n') ++i;
            ++i;
            push(Tok::Newline, {});
            ++line;
            continue;
        }
        // The comment runs to the line end but the break itself stays, so it still ends the
        // statement.
        if (c == '\'') {
            while (i < n && src[i] != '\r' && src[i] != '\n') ++i;
            continue;
        }
        // Line continuation: a blank, "_", then the end of the line.
        if (c == '_' && (i + 1 >= n || !IsIdentChar(src[i + 1]))) {
            size_t k = i + 1;
            while (k < n && (src[k] == ' ' || src[k] == '\t')) ++k;
            if (k >= n || src[k] == '\r' || src[k] == '\n') {
                if (k < n && src[k] == '\r' && k + 1 < n && src[k + 1] == '\n') ++k;
                i = k + 1;
                ++line;
                continue;
            }
            // A lone "_" with more text after it on the same line is refused.
            throw CompileError(line, ErrInvalidCharacter, {});
        }
        if (c == ':') {
            // ":=" gives a named argument its value (Mid(s, Start:=2)).
            if (i + 1 < n && src[i + 1] == '=') { push(Tok::Op, ":="); i += 2; continue; }
            push(Tok::Colon, ":");
            ++i;
            continue;
        }
        // Strings cannot span lines, and a doubled quote stands for one: "a""b" gives a"b.
        if (c == '"') {
            std::string s;
            ++i;
            for (;;) {
                if (i >= n || src[i] == '\r' || src[i] == '\n') throw CompileError(line, ErrUnterminatedString, {});
                if (src[i] == '"') {
                    if (i + 1 < n && src[i + 1] == '"') { s += '"'; i += 2; continue; }
                    ++i;
                    break;
                }
                s += src[i++];
            }
            push(Tok::String, std::move(s));
            continue;
        }
        if (c == '#') {
            // "#1" names an open file after the file statements' words (Print #1, Close #1, #2);
            // elsewhere "#" starts a date literal.
            bool fileMark = AfterFileWord(out);
            // After "," or "(", as in Input(5, #1) or EOF(#1), a "#" followed by a name or digit
            // may also be a file mark.
            bool afterList = !out.empty() && out.back().Kind == Tok::Op && (out.back().Text == "," || out.back().Text == "(");
            bool markFollows = i + 1 < n && (std::isalnum(static_cast<unsigned char>(src[i + 1])) || src[i + 1] == '_' || src[i + 1] == '(');
            size_t close = src.find('#', i + 1);
            size_t eol = src.find_first_of("\r\n", i + 1);
            // A date needs its closing "#" on the same line; without one the "#" can only be a
            // file mark.
            bool dateShape = close != std::string::npos && (eol == std::string::npos || close < eol);
            double d = 0;
            // The date text is only parsed when the "#" is not already a file mark.
            bool isDate = dateShape && !fileMark && ParseDate(src.substr(i + 1, close - i - 1), d);
            // In Close #1, #2 the second "#" follows "," and has no closing "#" on the line, so it
            // becomes an operator token.
            if (fileMark || (!isDate && afterList && markFollows)) {
                push(Tok::Op, "#");
                ++i;
                continue;
            }
            if (!dateShape) throw CompileError(line, ErrInvalidCharacter, {});
            if (!isDate) throw CompileError(line, ErrSyntax, "Invalid date literal");
            push(Tok::Date, {});
            out.back().Val = Value::Date(d);
            i = close + 1;
            continue;
        }
        // &H (hex) and &O (octal) need at least one more character after the letter.
        if (c == '&' && i + 2 < n && (src[i + 1] == 'H' || src[i + 1] == 'h' || src[i + 1] == 'O' || src[i + 1] == 'o')) {
            bool hex = src[i + 1] == 'H' || src[i + 1] == 'h';
            size_t k = i + 2;
            while (k < n && (hex ? std::isxdigit(static_cast<unsigned char>(src[k])) != 0 : (src[k] >= '0' && src[k] <= '7'))) ++k;
            // With no digits after &H or &O nothing is consumed here, and "&" is read below as the
            // concatenation operator.
            if (k > i + 2) {
                double d;
                if (!ParseNumber(src.substr(i, k - i), d)) throw CompileError(line, ErrOverflow, "Overflow");
                // Up to 16 bits an Integer, as the language gives it: &HFFFF is -1 and
                // &H8000 -32768; "&" after the digits makes a Long (&HFFFF& is 65535).
                const bool asLong = k < n && src[k] == '&';
                // A trailing "%" is skipped and leaves the Integer or Long rule below unchanged.
                if (k < n && (src[k] == '&' || src[k] == '%')) ++k;
                push(Tok::Number, {});
                // The value is cut to 32 bits: &H10000 gives 65536, above 0xFFFF, so it becomes a
                // Long, while &HFFFF stays within 16 bits and is reinterpreted as Integer -1.
                const auto bits = static_cast<uint32_t>(static_cast<int32_t>(d));
                if (!asLong && bits <= 0xFFFF)
                    out.back().Val = Value::Integer(static_cast<int16_t>(static_cast<uint16_t>(bits)));
                else
                    out.back().Val = Value(static_cast<int32_t>(d));
                i = k;
                continue;
            }
        }
        // A number starts with a digit, or with "." and a digit when no value stands before it, so
        // ".5" is a number but in "a.5" the "." is a member operator.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(src[i + 1])) && !lastIsValue())) {
            size_t k = i;
            while (k < n && std::isdigit(static_cast<unsigned char>(src[k]))) ++k;
            bool isFloat = false;
            if (k < n && src[k] == '.') {
                isFloat = true;
                ++k;
                while (k < n && std::isdigit(static_cast<unsigned char>(src[k]))) ++k;
            }
            // The exponent is taken only when a digit follows "e", an optional sign allowed: "1e5"
            // is 100000, while in "1e" the "e" is left to be read as a name.
            if (k < n && (src[k] == 'e' || src[k] == 'E')) {
                size_t e = k + 1;
                if (e < n && (src[e] == '+' || src[e] == '-')) ++e;
                if (e < n && std::isdigit(static_cast<unsigned char>(src[e]))) {
                    isFloat = true;
                    k = e;
                    while (k < n && std::isdigit(static_cast<unsigned char>(src[k]))) ++k;
                }
            }
            std::string text = src.substr(i, k - i);
            double d = std::strtod(text.c_str(), nullptr);
            // A literal too large for a double, such as 1e999, becomes infinity and is refused as
            // Overflow.
            if (!std::isfinite(d)) throw CompileError(line, ErrOverflow, "Overflow");
            // "#", "!" and "@" force a floating value: "5#" is the Double 5.
            if (k < n && (src[k] == '#' || src[k] == '!' || src[k] == '@')) { isFloat = true; ++k; }
            else if (k < n && (src[k] == '&' || src[k] == '%') && !(k + 1 < n && IsIdentChar(src[k + 1]))) ++k;
            push(Tok::Number, std::move(text));
            // A whole number up to 2147483647 becomes a Long; 2147483648 stays a Double. The text
            // is kept so line-number labels can be matched by it.
            if (!isFloat && d <= 2147483647.0) out.back().Val = Value(static_cast<int32_t>(d));
            else out.back().Val = Value(d);
            i = k;
            continue;
        }
        // "[name]" allows any characters up to "]" except line breaks; "[]" is refused.
        if (IsIdentStart(c) || c == '[') {
            size_t k = i;
            std::string name;
            if (c == '[') {
                size_t close = src.find(']', i);
                if (close == std::string::npos || close == i + 1) throw CompileError(line, ErrInvalidCharacter, {});
                name = src.substr(i + 1, close - i - 1);
                if (name.find_first_of("\r\n") != std::string::npos) throw CompileError(line, ErrInvalidCharacter, {});
                k = close + 1;
            } else {
                while (k < n && IsIdentChar(src[k])) ++k;
                name = src.substr(i, k - i);
                // Type suffixes: Left$, count%, total&
                if (k < n && (src[k] == '$' || src[k] == '%' || src[k] == '!' || src[k] == '@')) ++k;
                else if (k < n && src[k] == '&' && (k + 1 >= n || !IsIdentChar(src[k + 1]))) {
                    // "a&" is the Long suffix only when "&" is not the operator: "a & b" has a blank.
                }
            }
            i = k;
            std::string lower = Lower(name);
            // "Rem" is a comment only at the start of a statement; elsewhere it is an ordinary
            // name.
            if (lower == "rem" && (out.empty() || out.back().Kind == Tok::Newline || out.back().Kind == Tok::Colon)) {
                while (i < n && src[i] != '\r' && src[i] != '\n') ++i;
                continue;
            }
            // Text keeps the script's case for messages; Lower is the form used for all matching.
            push(Tok::Ident, name);
            out.back().Lower = std::move(lower);
            continue;
        }
        // "=<" and "=>" are read as "<=" and ">=", so later code sees one spelling.
        static const char* const twoChar[] = {"<=", ">=", "<>", "=<", "=>"};
        bool done = false;
        for (const char* op : twoChar) {
            if (i + 1 < n && src[i] == op[0] && src[i + 1] == op[1]) {
                std::string t = op;
                if (t == "=<") t = "<=";
                if (t == "=>") t = ">=";
                push(Tok::Op, t);
                i += 2;
                done = true;
                break;
            }
        }
        if (done) continue;
        // "#" and ":" never reach this point, since both are handled above.
        if (std::string("+-*/\\^&=<>(),.;").find(c) != std::string::npos) {
            push(Tok::Op, std::string(1, c));
            ++i;
            continue;
        }
        throw CompileError(line, ErrInvalidCharacter, {});
    }
    push(Tok::Newline, {});
    push(Tok::End, {});
    return out;
}

namespace {

// Words refused as names by Identifier and ParsePostfix; "me" is in the set but those checks let
// it through.
const std::unordered_set<std::string>& Reserved() {
    static const std::unordered_set<std::string> words = {
        "and", "or", "not", "xor", "eqv", "imp", "mod", "is", "like", "if", "then", "else", "elseif", "end",
        "sub", "function", "dim", "redim", "const", "for", "to", "step", "next", "each", "in", "do", "loop",
        "while", "wend", "until", "select", "case", "with", "call", "exit", "goto", "on", "resume", "set",
        "let", "true", "false", "nothing", "null", "empty", "option", "byval", "byref", "as", "preserve",
        "private", "public", "global", "static", "erase", "new", "optional", "me"};
    return words;
}

// A recursive-descent parser over the token vector; statements are appended to the Module it was
// given, top-level ones to Main and each procedure to Procs once its End is seen.
class Parser {
public:
    Parser(std::vector<Token> tokens, Module& module) : t_(std::move(tokens)), m_(module) {}

    void ParseModule() {
        SkipNewlines();
        while (!At(Tok::End)) {
            if (IsWord("option")) {
                Next();
                if (Accept("explicit")) m_.OptionExplicit = true;
                else if (Accept("compare")) {
                    if (Accept("text")) m_.TextCompare = true;
                    else if (!Accept("binary")) Fail(ErrSyntax);
                } else if (Accept("base")) {
                    // Option Base takes only the Long literal 0 or 1.
                    if (!At(Tok::Number) || Cur().Val.Type() != VType::Long ||
                        (Cur().Val.LongRaw() != 0 && Cur().Val.LongRaw() != 1))
                        Fail(ErrSyntax, "Option Base is 0 or 1");
                    m_.OptionBase = Cur().Val.LongRaw();
                    Next();
                } else if (Accept("private")) {
                    Accept("module");
                } else Fail(ErrSyntax);
                EndOfStatement();
            } else if (StartsProc()) {
                ParseProc();
            } else {
                // Statements outside any procedure go into Main at nesting depth 0.
                ParseStatementInto(m_.Main, 0);
            }
            SkipNewlines();
        }
    }

private:
    std::vector<Token> t_;
    size_t p_ = 0;
    Module& m_;
    // Counts the nested expression parses open at the moment, raised and lowered by DepthGuard.
    int exprDepth_ = 0;
    // The name of the procedure being parsed; empty outside a procedure.
    std::string currentProc_;

    const Token& Cur() const { return t_[p_]; }
    // Lookahead past the end is clamped to the last token (End), so Peek never reads outside the
    // vector.
    const Token& Peek(size_t k = 1) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    bool At(Tok k) const { return Cur().Kind == k; }
    // Never moves past the last token, so End stays current and every loop that checks for End
    // ends.
    void Next() { if (p_ + 1 < t_.size()) ++p_; }
    bool IsWord(const char* w) const { return Cur().Kind == Tok::Ident && Cur().Lower == w; }
    bool IsWordAt(size_t k, const char* w) const { return Peek(k).Kind == Tok::Ident && Peek(k).Lower == w; }
    bool IsOp(const char* o) const { return Cur().Kind == Tok::Op && Cur().Text == o; }
    bool Accept(const char* w) { if (IsWord(w)) { Next(); return true; } return false; }
    bool AcceptOp(const char* o) { if (IsOp(o)) { Next(); return true; } return false; }
    // Errors carry the line of the current token.
    [[noreturn]] void Fail(int32_t number, const std::string& text = {}) const {
        throw CompileError(Cur().Line, number, text);
    }
    void Expect(const char* w, int32_t number) { if (!Accept(w)) Fail(number, std::string("Expected '") + w + "'"); }
    void ExpectOp(const char* o) {
        if (!AcceptOp(o)) {
            // ")" and "=" get their own error numbers; every other missing operator is a syntax
            // error.
            if (std::string(o) == ")") Fail(ErrExpectedParen);
            if (std::string(o) == "=") Fail(ErrExpectedEquals);
            Fail(ErrSyntax, std::string("Expected '") + o + "'");
        }
    }
    bool AtEndOfStatement() const {
        // "else" also ends a statement so that one-line If statements such as If a Then b Else c
        // parse.
        return At(Tok::Newline) || At(Tok::Colon) || At(Tok::End) || IsWord("else");
    }
    void EndOfStatement() {
        if (At(Tok::Newline) || At(Tok::Colon)) { Next(); return; }
        // End is accepted without being consumed, so the loops above still see it.
        if (At(Tok::End)) return;
        Fail(ErrExpectedEndOfStatement);
    }
    // Colons are skipped like line breaks, so empty statements are allowed.
    void SkipNewlines() { while (At(Tok::Newline) || At(Tok::Colon)) Next(); }

    // Returns the lowered name; display, when given, receives the script's own spelling.
    std::string Identifier(std::string* display = nullptr) {
        if (!At(Tok::Ident) || Reserved().count(Cur().Lower)) Fail(ErrExpectedIdentifier);
        std::string name = Cur().Lower;
        if (display) *display = Cur().Text;
        Next();
        return name;
    }

    // Looks ahead without consuming: any run of Private, Public or Static followed by Sub or
    // Function.
    bool StartsProc() const {
        size_t k = 0;
        while (IsWordAt(k, "private") || IsWordAt(k, "public") || IsWordAt(k, "static")) ++k;
        return IsWordAt(k, "sub") || IsWordAt(k, "function");
    }

    // The type of an As clause; width takes a fixed-length string's length where one may stand
    // (Dim, ReDim), and without it (parameters, results, constants) String * n is refused.
    DeclType ParseAsType(int32_t* width = nullptr) {
        // Without As the type is Variant.
        if (!Accept("as")) return DeclType::Variant;
        Accept("new");
        if (!At(Tok::Ident)) Fail(ErrExpectedIdentifier);
        std::string t = Cur().Lower;
        Next();
        // A qualified name such as Scripting.Dictionary returns Object at its first ".".
        while (AcceptOp(".")) {  // Object library names such as Scripting.Dictionary
            if (!At(Tok::Ident)) Fail(ErrExpectedIdentifier);
            t = Cur().Lower;
            Next();
            return DeclType::Object;
        }
        if (t == "boolean") return DeclType::Boolean;
        if (t == "integer") return DeclType::Integer;
        if (t == "long") return DeclType::Long;
        if (t == "byte") return DeclType::Byte;
        // Currency is kept as a Double.
        if (t == "double" || t == "currency") return DeclType::Double;
        if (t == "single") return DeclType::Single;
        if (t == "date") return DeclType::Date;
        if (t == "string") {
            if (!AcceptOp("*")) return DeclType::String;
            if (!width) Fail(ErrSyntax, "Fixed-length strings are declared with Dim: parameters, results and constants are As String");
            // The length must be a Long literal from 1 to MaxFixedLength.
            if (!At(Tok::Number) || Cur().Val.Type() != VType::Long || Cur().Val.LongRaw() < 1 ||
                Cur().Val.LongRaw() > MaxFixedLength)
                Fail(ErrSyntax, "Invalid length for fixed-length string");
            *width = Cur().Val.LongRaw();
            Next();
            return DeclType::FixedString;
        }
        if (t == "variant" || t == "any") return DeclType::Variant;
        // Any other type name is taken as an object type.
        return DeclType::Object;
    }

    void ParseProc() {
        bool isStatic = false;
        // Modifiers come in any order; only Static has an effect, while Private and Public are
        // skipped.
        for (;;) {
            if (Accept("static")) isStatic = true;
            else if (!Accept("private") && !Accept("public")) break;
        }
        ProcDecl proc;
        proc.Static = isStatic;
        proc.Line = Cur().Line;
        // StartsProc has checked that the word is Sub or Function, so anything other than Function
        // is Sub.
        proc.IsFunction = IsWord("function");
        Next();
        proc.Name = Identifier(&proc.Display);
        currentProc_ = proc.Name;
        if (AcceptOp("(")) {
            if (!AcceptOp(")")) {
                for (;;) {
                    Param prm;
                    // Optional, ByVal and ByRef may repeat in any order; the last of ByVal and
                    // ByRef wins.
                    for (;;) {
                        if (Accept("optional")) prm.Optional = true;
                        else if (Accept("byval")) prm.ByVal = true;
                        else if (Accept("byref")) prm.ByVal = false;
                        else break;
                    }
                    prm.Name = Identifier();
                    // "name()" marks an array parameter; no bounds may be given.
                    if (AcceptOp("(")) { ExpectOp(")"); prm.IsArray = true; }
                    prm.Type = ParseAsType();
                    // A default value makes the parameter Optional even without the word.
                    if (AcceptOp("=")) { prm.Default = ParseExpr(); prm.Optional = true; }
                    for (auto& other : proc.Params)
                        if (other.Name == prm.Name) Fail(ErrNameRedefined);
                    // A required parameter after an optional one is refused: (Optional a, b) fails
                    // at b.
                    if (!prm.Optional)
                        for (auto& other : proc.Params)
                            if (other.Optional) Fail(ErrSyntax, "Expected 'Optional'");
                    proc.Params.push_back(std::move(prm));
                    if (AcceptOp(")")) break;
                    ExpectOp(",");
                }
            }
        }
        // A Function's result type follows the closing ")".
        if (proc.IsFunction) proc.Type = ParseAsType();
        EndOfStatement();
        const char* endWord = proc.IsFunction ? "function" : "sub";
        for (;;) {
            SkipNewlines();
            // Reaching the end of the source inside a body reports the missing End Sub or End
            // Function.
            if (At(Tok::End)) Fail(ErrExpectedEnd, std::string("Expected 'End ") + (proc.IsFunction ? "Function'" : "Sub'"));
            if (IsWord("end") && IsWordAt(1, endWord)) { proc.EndLine = Cur().Line; Next(); Next(); break; }
            // A new Sub or Function before the End line is refused rather than nested.
            if (StartsProc()) Fail(ErrSyntax, std::string("Expected 'End ") + (proc.IsFunction ? "Function'" : "Sub'"));
            ParseStatementInto(proc.Body, 1);
        }
        EndOfStatement();
        // Duplicate procedure names are checked once the body is parsed, and reported at the first
        // line of the new one.
        for (auto& other : m_.Procs)
            if (other.Name == proc.Name) throw CompileError(proc.Line, ErrNameRedefined, "Name redefined: '" + proc.Display + "'");
        currentProc_.clear();
        m_.Procs.push_back(std::move(proc));
    }

    // True at a word that ends the enclosing block.
    bool AtBlockEnd() const {
        if (At(Tok::End)) return true;
        if (!At(Tok::Ident)) return false;
        const std::string& w = Cur().Lower;
        // "case" ends a Case body and "loop", "next" and "wend" end loop bodies; which word is
        // right is checked by the statement that opened the block.
        if (w == "else" || w == "elseif" || w == "loop" || w == "next" || w == "wend" || w == "case") return true;
        if (w == "end") {
            const Token& k = Peek();
            // "End" alone is the End statement.
            return k.Kind == Tok::Ident && (k.Lower == "if" || k.Lower == "select" || k.Lower == "with" ||
                                            k.Lower == "sub" || k.Lower == "function");
        }
        return false;
    }

    Block ParseBlock(int depth) {
        Block b;
        for (;;) {
            SkipNewlines();
            // A Sub or Function header also stops the block, so a missing End is reported by the
            // statement that expected it.
            if (AtBlockEnd() || StartsProc()) break;
            ParseStatementInto(b, depth);
        }
        return b;
    }

    void ExpectEnd(const char* what) {
        // The first letter is raised for the message: "select" gives "Expected 'End Select'".
        if (!IsWord("end") || !IsWordAt(1, what)) Fail(ErrExpectedEnd, std::string("Expected 'End ") + (char)std::toupper(what[0]) + (what + 1) + "'");
        Next();
        Next();
    }

    void ParseStatementInto(Block& block, int depth) {
        if (depth > MaxNesting) Fail(ErrNestingTooDeep);
        // A label: a name and a colon at the start of a line.
        if (At(Tok::Ident) && Peek().Kind == Tok::Colon && !Reserved().count(Cur().Lower) &&
            (p_ == 0 || t_[p_ - 1].Kind == Tok::Newline)) {
            auto s = std::make_unique<Stmt>();
            s->Kind = SK::Label;
            s->Line = Cur().Line;
            s->Name = Cur().Lower;
            Next();
            Next();
            block.push_back(std::move(s));
            return;
        }
        // A line number as a label.
        if (At(Tok::Number) && (p_ == 0 || t_[p_ - 1].Kind == Tok::Newline)) {
            auto s = std::make_unique<Stmt>();
            s->Kind = SK::Label;
            s->Line = Cur().Line;
            s->Name = Cur().Text;
            Next();
            AcceptColon();
            block.push_back(std::move(s));
            return;
        }
        // Any other statement must be followed by a line break, a colon or the end of the source.
        block.push_back(ParseStatement(depth));
        EndOfStatement();
    }

    void AcceptColon() { if (At(Tok::Colon)) Next(); }

    StmtPtr NewStmt(SK kind) {
        auto s = std::make_unique<Stmt>();
        s->Kind = kind;
        s->Line = Cur().Line;
        return s;
    }

    StmtPtr ParseStatement(int depth) {
        // A statement begins with a name, or with "." for a member of a With object.
        if (!At(Tok::Ident) && !IsOp(".")) Fail(ErrExpectedStatement);
        const std::string w = At(Tok::Ident) ? Cur().Lower : std::string();
        if (w == "declare" || ((w == "private" || w == "public") && IsWordAt(1, "declare")))
            Fail(ErrSyntax, "'Declare' is not supported: scripts cannot call functions of DLLs");
        if (StartsFileStatement(w)) return ParseFileStatement(w);
        if (StartsDebugPrint(w)) return ParseDebugPrint();
        if ((w == "lset" || w == "rset") && Peek().Kind == Tok::Ident) return ParseAlignedAssign(w);
        // The Error statement raises the error of that number (the Error function gives its text).
        if (w == "error" && !NextIsOp("=") && !NextIsOp(".")) {
            int line = Cur().Line;
            Next();
            std::vector<ExprPtr> args;
            args.push_back(ParseExpr());
            return CallStatement(InternalCall("#error", std::move(args), line), line);
        }
        if (w == "gosub") {
            auto s = NewStmt(SK::GoSub);
            Next();
            s->Name = LabelName();
            return s;
        }
        // Return followed by "=", "." or "(" is a name in an expression, not the GoSub return.
        if (w == "return" && !(Peek().Kind == Tok::Op && (Peek().Text == "=" || Peek().Text == "." || Peek().Text == "("))) {
            auto s = NewStmt(SK::Return);
            Next();
            return s;
        }
        if (w == "dim" || w == "private" || w == "public" || w == "global" || w == "static") {
            Next();
            // Private, Public and Global also introduce constants; "Dim Const" is not accepted.
            if (w != "dim" && IsWord("const")) return ParseConst();
            StmtPtr d = ParseDim();
            // Static keeps its value between calls of the procedure.
            if (w == "static")
                for (DimItem& item : d->Dims) item.Static = true;
            return d;
        }
        if (w == "const") return ParseConst();
        if (w == "redim") return ParseReDim();
        if (w == "if") return ParseIf(depth);
        if (w == "select") return ParseSelect(depth);
        if (w == "for") return ParseFor(depth);
        if (w == "do") return ParseDo(depth);
        if (w == "while") {
            auto s = NewStmt(SK::While);
            Next();
            s->E1 = ParseExpr();
            s->Body = ParseBlock(depth + 1);
            s->EndLine = Cur().Line;
            // A While block must end with Wend.
            Expect("wend", ErrSyntax);
            return s;
        }
        if (w == "with") {
            auto s = NewStmt(SK::With);
            Next();
            s->E1 = ParseExpr();
            s->Body = ParseBlock(depth + 1);
            ExpectEnd("with");
            return s;
        }
        if (w == "exit") {
            auto s = NewStmt(SK::Exit);
            Next();
            // Exit takes Sub, Function, For or Do, and that word is stored in Name for the
            // runtime.
            if (!(IsWord("sub") || IsWord("function") || IsWord("for") || IsWord("do"))) Fail(ErrSyntax);
            s->Name = Cur().Lower;
            Next();
            return s;
        }
        if (w == "goto") {
            auto s = NewStmt(SK::GoTo);
            Next();
            s->Name = LabelName();
            return s;
        }
        if (w == "on") {
            auto s = NewStmt(SK::OnError);
            Next();
            Expect("error", ErrSyntax);
            if (Accept("resume")) { Expect("next", ErrSyntax); s->Mode = 1; }
            else {
                Expect("goto", ErrSyntax);
                // Mode 0 turns handling off (GoTo 0, or GoTo - followed by any number), 1 is
                // Resume Next and 2 jumps to a label.
                if (At(Tok::Number) && Cur().Val.Type() == VType::Long && Cur().Val.LongRaw() == 0) { Next(); s->Mode = 0; }
                else if (AcceptOp("-")) { if (!At(Tok::Number)) Fail(ErrSyntax); Next(); s->Mode = 0; }
                else { s->Mode = 2; s->Name = LabelName(); }
            }
            return s;
        }
        if (w == "resume") {
            auto s = NewStmt(SK::Resume);
            Next();
            if (Accept("next")) s->Mode = 1;
            else if (AtEndOfStatement() || (At(Tok::Number) && Cur().Text == "0")) { if (!AtEndOfStatement()) Next(); s->Mode = 0; }
            else { s->Mode = 2; s->Name = LabelName(); }
            return s;
        }
        if (w == "erase") {
            auto s = NewStmt(SK::Erase);
            Next();
            s->Target = ParsePostfix();
            return s;
        }
        if (w == "end") {
            auto s = NewStmt(SK::End);
            Next();
            return s;
        }
        if (w == "set") {
            auto s = NewStmt(SK::Set);
            Next();
            s->Target = ParsePostfix();
            ExpectOp("=");
            s->E1 = ParseExpr();
            return s;
        }
        // Let is skipped and the statement is parsed as a plain assignment.
        if (w == "let") Next();
        if (w == "call") {
            auto s = NewStmt(SK::Call);
            Next();
            s->Target = ParsePostfix();
            return s;
        }
        // Reserved words other than Me cannot start a statement from here on.
        if (At(Tok::Ident) && Reserved().count(Cur().Lower) && Cur().Lower != "me") Fail(ErrExpectedStatement);
        // Assignment or call.
        auto s = NewStmt(SK::Call);
        size_t start = p_;
        // The first attempt reads the whole target with any argument lists; an "=" then makes it
        // an assignment.
        ExprPtr target = ParsePostfix(true);
        if (AcceptOp("=")) {
            s->Kind = SK::Assign;
            s->Target = std::move(target);
            s->E1 = ParseExpr();
            return s;
        }
        if (AtEndOfStatement()) {
            // "Foo (x)" passes x by value, as its parentheses make it an expression.
            if (target->Kind == EK::Index && target->Args.size() == 1 && target->Args[0]) {
                auto paren = std::make_unique<Expr>();
                paren->Kind = EK::Paren;
                paren->Line = target->Line;
                paren->A = std::move(target->Args[0]);
                target->Args[0] = std::move(paren);
            }
            s->Target = std::move(target);
            return s;
        }
        // "Name arg, arg": parse the target again without its last parenthesised list.
        p_ = start;
        target = ParsePostfix(false, true);
        auto call = std::make_unique<Expr>();
        call->Kind = EK::Index;
        call->Line = target->Line;
        call->A = std::move(target);
        ParseArgList(*call, true);
        s->Target = std::move(call);
        return s;
    }

    // ---- file statements ----

    bool NextIsOp(const char* op) const { return Peek().Kind == Tok::Op && Peek().Text == op; }

    // Print, Write, Input, Get, Put and Seek are file statements only when "#" follows them.
    bool StartsFileStatement(const std::string& w) const {
        if (w == "print" || w == "write" || w == "input" || w == "get" || w == "put" || w == "seek")
            return NextIsOp("#");
        if (w == "line") return IsWordAt(1, "input") && Peek(2).Kind == Tok::Op && Peek(2).Text == "#";
        // Open, Close and Name stay usable as names: "Name = 1", "Close.Caption".
        if (w == "open" || w == "close" || w == "name") {
            // Followed by "=", "." or "(" these words are ordinary names.
            if (NextIsOp("=") || NextIsOp(".") || NextIsOp("(")) return false;
            // "Name" alone is a call of something named so; "Close" alone closes every file.
            const Token& next = Peek();
            // Close with nothing after it is a file statement; Open or Name with nothing after it
            // is a call of something so named.
            return w == "close" || !(next.Kind == Tok::Newline || next.Kind == Tok::Colon || next.Kind == Tok::End);
        }
        return false;
    }

    // A deep copy, used where one parsed expression is needed twice: as an assignment target and
    // as an argument, or as the file number of each Input variable.
    static ExprPtr Copy(const Expr& e) {
        auto c = std::make_unique<Expr>();
        c->Kind = e.Kind;
        c->Line = e.Line;
        c->Depth = e.Depth;
        c->Lit = e.Lit;
        c->Name = e.Name;
        c->Display = e.Display;
        if (e.A) c->A = Copy(*e.A);
        if (e.B) c->B = Copy(*e.B);
        // Null arguments stay null, so missing arguments keep their places.
        for (const ExprPtr& a : e.Args) c->Args.push_back(a ? Copy(*a) : nullptr);
        c->ArgMissing = e.ArgMissing;
        c->ArgNames = e.ArgNames;
        return c;
    }

    ExprPtr Literal(Value v, int line) {
        auto e = std::make_unique<Expr>();
        e->Kind = EK::Literal;
        e->Line = line;
        e->Lit = std::move(v);
        return e;
    }

    // A call of one of the engine's own statement routines ("#print", ...): scripts cannot
    // write these names, so they reach nothing else.
    ExprPtr InternalCall(const char* name, std::vector<ExprPtr> args, int line) {
        auto target = std::make_unique<Expr>();
        target->Kind = EK::Name;
        target->Line = line;
        target->Name = name;
        // The display name drops the leading "#": "#print" shows as "print".
        target->Display = name + 1;
        auto call = std::make_unique<Expr>();
        call->Kind = EK::Index;
        call->Line = line;
        call->A = std::move(target);
        for (ExprPtr& a : args) {
            // A null argument, such as Open without Len or Get without a position, is recorded as
            // missing.
            call->ArgMissing.push_back(a == nullptr);
            call->Args.push_back(std::move(a));
        }
        return call;
    }

    StmtPtr CallStatement(ExprPtr call, int line) {
        auto s = std::make_unique<Stmt>();
        s->Kind = SK::Call;
        s->Line = line;
        s->Target = std::move(call);
        return s;
    }

    StmtPtr AssignStatement(ExprPtr target, ExprPtr value, int line) {
        // Only names, indexed names and members can take a value; literals and other expressions
        // are refused.
        if (target->Kind != EK::Name && target->Kind != EK::Index && target->Kind != EK::Member)
            Fail(ErrSyntax, "Expected variable");
        auto s = std::make_unique<Stmt>();
        s->Kind = SK::Assign;
        s->Line = line;
        s->Target = std::move(target);
        s->E1 = std::move(value);
        return s;
    }

    // The items of Print # and Debug.Print up to the end of the statement, in pairs: a kind
    // (0 value, 1 Spc, 2 Tab(n), 3 Tab, 4 ";", 5 ",") and its value.
    void ParsePrintList(std::vector<ExprPtr>& args, int line) {
        auto item = [&](int32_t kind, ExprPtr value) {
            args.push_back(Literal(Value(kind), line));
            args.push_back(value ? std::move(value) : Literal(Value(), line));
        };
        while (!AtEndOfStatement()) {
            // Separators become items of their own, so the runtime can see a trailing ";" or ","
            // that keeps the line open.
            if (AcceptOp(";")) item(4, nullptr);
            else if (AcceptOp(",")) item(5, nullptr);
            else if (IsWord("spc") && NextIsOp("(")) {
                Next();
                Next();
                ExprPtr count = ParseExpr();
                ExpectOp(")");
                item(1, std::move(count));
            } else if (IsWord("tab")) {
                Next();
                if (AcceptOp("(")) {
                    ExprPtr column = ParseExpr();
                    ExpectOp(")");
                    item(2, std::move(column));
                } else {
                    // Tab without parentheses moves to the next print zone and carries no value.
                    item(3, nullptr);
                }
            } else {
                item(0, ParseExpr());
            }
        }
    }

    // Debug.Print takes a print list, as Print # does: "Debug.Print (1 + 1) = 2" prints one
    // comparison, and its numbers get the blanks Print # gives them.
    bool StartsDebugPrint(const std::string& w) const {
        // The "." must touch "Debug": "Debug .Print" is not read as this statement.
        return w == "debug" && NextIsOp(".") && !Peek().SpaceBefore && IsWordAt(2, "print");
    }

    // Skips Debug, "." and Print before the list.
    StmtPtr ParseDebugPrint() {
        int line = Cur().Line;
        Next();
        Next();
        Next();
        std::vector<ExprPtr> args;
        ParsePrintList(args, line);
        return CallStatement(InternalCall("#debugprint", std::move(args), line), line);
    }

    // LSet and RSet: the text put at the left or right of the variable's present length.
    StmtPtr ParseAlignedAssign(const std::string& w) {
        int line = Cur().Line;
        Next();
        ExprPtr target = ParsePostfix();
        ExpectOp("=");
        std::vector<ExprPtr> args;
        // The target is passed as the first argument as well, so the routine sees the variable's
        // present text and length; its result is assigned back.
        args.push_back(Copy(*target));
        args.push_back(ParseExpr());
        return AssignStatement(std::move(target), InternalCall(w == "lset" ? "#lset" : "#rset", std::move(args), line), line);
    }

    ExprPtr FileNumber() {
        // The "#" is optional, so Close 1 and Close #1 mean the same.
        AcceptOp("#");
        return ParseExpr();
    }

    // Each statement becomes a call of an engine routine; Open's arguments are name, mode, access,
    // number and record length, the length null and marked missing without Len.
    StmtPtr ParseFileStatement(const std::string& w) {
        int line = Cur().Line;
        Next();
        std::vector<ExprPtr> args;
        if (w == "open") {
            args.push_back(ParseExpr());
            // The mode numbers match ScriptFiles::Mode: Input 1, Output 2, Random 4, Append 8,
            // Binary 32.
            int32_t mode = 4;  // Random when no For is given
            if (Accept("for")) {
                if (Accept("input")) mode = 1;
                else if (Accept("output")) mode = 2;
                else if (Accept("append")) mode = 8;
                else if (Accept("binary")) mode = 32;
                else if (Accept("random")) mode = 4;
                else Fail(ErrSyntax, "Expected 'Input', 'Output', 'Append', 'Binary' or 'Random'");
            }
            int32_t access = 0;
            if (Accept("access")) {
                // Read Write gives 3, matching AccessReadWrite; Read alone 1 and Write alone 2.
                if (Accept("read")) access = Accept("write") ? 3 : 1;
                else if (Accept("write")) access = 2;
                else Fail(ErrSyntax, "Expected 'Read' or 'Write'");
            }
            // Lock clauses are read and not enforced: the files are opened for sharing.
            if (!Accept("shared") && Accept("lock")) {
                if (Accept("read")) Accept("write");
                else if (!Accept("write")) Fail(ErrSyntax, "Expected 'Read' or 'Write'");
            }
            Expect("as", ErrSyntax);
            ExprPtr number = FileNumber();
            ExprPtr length;
            if (Accept("len")) {
                ExpectOp("=");
                length = ParseExpr();
            }
            args.push_back(Literal(Value(mode), line));
            args.push_back(Literal(Value(access), line));
            args.push_back(std::move(number));
            args.push_back(std::move(length));
            return CallStatement(InternalCall("#open", std::move(args), line), line);
        }
        if (w == "close") {
            // Close with no numbers gives an empty list, which closes every file.
            while (!AtEndOfStatement()) {
                args.push_back(FileNumber());
                if (!AcceptOp(",")) break;
            }
            return CallStatement(InternalCall("#close", std::move(args), line), line);
        }
        if (w == "name") {
            args.push_back(ParseExpr());
            Expect("as", ErrSyntax);
            args.push_back(ParseExpr());
            return CallStatement(InternalCall("#name", std::move(args), line), line);
        }
        // "line" was consumed above; this skips "input".
        if (w == "line") Next();  // Line Input
        ExprPtr number = FileNumber();
        if (w == "print") {
            args.push_back(std::move(number));
            if (AcceptOp(",")) ParsePrintList(args, line);
            return CallStatement(InternalCall("#print", std::move(args), line), line);
        }
        if (w == "write") {
            args.push_back(std::move(number));
            // The second argument tells whether the line stays open after the values; false unless
            // a separator ends the list.
            args.push_back(Literal(Value(false), line));
            if (AcceptOp(",")) {
                while (!AtEndOfStatement()) {
                    args.push_back(ParseExpr());
                    // "," and ";" separate Write values alike: Write #1, a, b; keeps the line
                    // open.
                    if (!AcceptOp(",") && !AcceptOp(";")) break;
                    // A separator at the end keeps the line open.
                    if (AtEndOfStatement()) args[1] = Literal(Value(true), line);
                }
            }
            return CallStatement(InternalCall("#write", std::move(args), line), line);
        }
        if (w == "seek") {
            ExpectOp(",");
            args.push_back(std::move(number));
            args.push_back(ParseExpr());
            return CallStatement(InternalCall("#seek", std::move(args), line), line);
        }
        ExpectOp(",");
        if (w == "input" || w == "line") {
            // Each variable gets the next field: one assignment per variable.
            auto group = std::make_unique<Stmt>();
            group->Kind = SK::Group;
            group->Line = line;
            for (;;) {
                ExprPtr target = ParsePostfix();
                std::vector<ExprPtr> one;
                one.push_back(Copy(*number));
                const char* routine = w == "line" ? "#lineinput" : "#input";
                group->Body.push_back(AssignStatement(std::move(target), InternalCall(routine, std::move(one), line), line));
                // Line Input takes a single variable.
                if (w == "line" || !AcceptOp(",")) break;
            }
            return group;
        }
        // Get #n, [position], variable / Put #n, [position], value
        ExprPtr position;
        // An empty position, as in Get #1, , x, stays null and is passed as missing.
        if (!IsOp(",")) position = ParseExpr();
        ExpectOp(",");
        args.push_back(std::move(number));
        args.push_back(std::move(position));
        if (w == "get") {
            ExprPtr target = ParsePostfix();
            // Get passes a copy of its target so the routine sees the variable's present value;
            // the result is assigned back.
            args.push_back(Copy(*target));
            return AssignStatement(std::move(target), InternalCall("#get", std::move(args), line), line);
        }
        args.push_back(ParseExpr());
        return CallStatement(InternalCall("#put", std::move(args), line), line);
    }

    std::string LabelName() {
        // Numeric labels are named by their token text, matching the labels made from line
        // numbers.
        if (At(Tok::Number)) { std::string n = Cur().Text; Next(); return n; }
        return Identifier();
    }

    StmtPtr ParseDim() {
        auto s = NewStmt(SK::Dim);
        for (;;) {
            DimItem d;
            d.Line = Cur().Line;
            d.Name = Identifier(&d.Display);
            // "Dim a()" declares an array with no bounds yet.
            if (AcceptOp("(")) {
                d.IsArray = true;
                if (!AcceptOp(")")) {
                    ParseBounds(d);
                    ExpectOp(")");
                }
            }
            // Dim passes a width, so String * n is allowed here.
            d.Type = ParseAsType(&d.Width);
            s->Dims.push_back(std::move(d));
            if (!AcceptOp(",")) break;
        }
        return s;
    }

    void ParseBounds(DimItem& d) {
        for (;;) {
            ExprPtr first = ParseExpr();
            // "1 To 10" stores both bounds; a single bound "10" is stored as the upper one, with
            // no lower bound.
            if (Accept("to")) d.Bounds.emplace_back(std::move(first), ParseExpr());
            else d.Bounds.emplace_back(nullptr, std::move(first));
            if (!AcceptOp(",")) break;
        }
        // Checked after the whole list is read, so a third dimension fails at the ")".
        if (d.Bounds.size() > 2) Fail(ErrSyntax, "Arrays have at most two dimensions");
    }

    StmtPtr ParseReDim() {
        auto s = NewStmt(SK::ReDim);
        Next();
        // Preserve applies to every item of the statement.
        s->Flag = Accept("preserve");
        for (;;) {
            DimItem d;
            d.Line = Cur().Line;
            d.Name = Identifier(&d.Display);
            // ReDim always requires bounds.
            ExpectOp("(");
            ParseBounds(d);
            ExpectOp(")");
            d.IsArray = true;
            d.Type = ParseAsType(&d.Width);
            s->Dims.push_back(std::move(d));
            if (!AcceptOp(",")) break;
        }
        return s;
    }

    StmtPtr ParseConst() {
        auto s = NewStmt(SK::Const);
        Next();
        for (;;) {
            DimItem d;
            d.Line = Cur().Line;
            d.Name = Identifier(&d.Display);
            // No width is passed, so a String * n constant is refused.
            d.Type = ParseAsType();
            ExpectOp("=");
            d.Init = ParseExpr();
            s->Dims.push_back(std::move(d));
            if (!AcceptOp(",")) break;
        }
        return s;
    }

    // The statements of a one-line If branch, up to Else or the end of the line.
    Block ParseLineBlock(int depth) {
        Block b;
        for (;;) {
            // Colons separate statements; a line break, the end or Else ends the branch.
            if (At(Tok::Newline) || At(Tok::End) || IsWord("else")) break;
            if (At(Tok::Colon)) { Next(); continue; }
            b.push_back(ParseStatement(depth + 1));
            if (At(Tok::Colon)) Next();
            else if (!(At(Tok::Newline) || At(Tok::End) || IsWord("else"))) Fail(ErrExpectedEndOfStatement);
        }
        return b;
    }

    StmtPtr ParseIf(int depth) {
        auto s = NewStmt(SK::If);
        Next();
        ExprPtr cond = ParseExpr();
        Expect("then", ErrSyntax);
        // Anything after Then on the same line makes the one-line form, with no End If.
        if (!At(Tok::Newline) && !At(Tok::End)) {
            // One-line form.
            if (At(Tok::Colon)) Next();
            s->BranchLines.push_back(s->Line);
            s->Branches.emplace_back(std::move(cond), ParseLineBlock(depth));
            if (Accept("else")) {
                s->BranchLines.push_back(s->Line);
                // A null condition marks the Else branch, here and in the block form.
                s->Branches.emplace_back(nullptr, ParseLineBlock(depth));
            }
            return s;
        }
        s->BranchLines.push_back(s->Line);
        s->Branches.emplace_back(std::move(cond), ParseBlock(depth + 1));
        for (;;) {
            if (IsWord("elseif")) {
                int line = Cur().Line;
                Next();
                ExprPtr c = ParseExpr();
                Expect("then", ErrSyntax);
                s->BranchLines.push_back(line);
                s->Branches.emplace_back(std::move(c), ParseBlock(depth + 1));
                continue;
            }
            if (IsWord("else")) {
                int line = Cur().Line;
                Next();
                // "Else If" on one line is taken as ElseIf, so no nested If can start on an Else
                // line.
                if (Accept("if")) {  // "Else If" on one line reads as ElseIf
                    ExprPtr c = ParseExpr();
                    Expect("then", ErrSyntax);
                    s->BranchLines.push_back(line);
                    s->Branches.emplace_back(std::move(c), ParseBlock(depth + 1));
                    continue;
                }
                s->BranchLines.push_back(line);
                s->Branches.emplace_back(nullptr, ParseBlock(depth + 1));
                // Else must be the last branch; End If must follow its block.
                ExpectEnd("if");
                break;
            }
            if (IsWord("end") && IsWordAt(1, "if")) { Next(); Next(); break; }
            Fail(ErrExpectedEnd, "Expected 'End If'");
        }
        return s;
    }

    StmtPtr ParseSelect(int depth) {
        auto s = NewStmt(SK::Select);
        Next();
        Expect("case", ErrSyntax);
        s->E1 = ParseExpr();
        EndOfStatement();
        SkipNewlines();
        // Only Case lines may follow the header; any other statement there ends the loop and
        // ExpectEnd fails.
        while (IsWord("case")) {
            CaseClause c;
            c.Line = Cur().Line;
            Next();
            if (Accept("else")) c.IsElse = true;
            else {
                for (;;) {
                    CaseTest t;
                    if (Accept("is")) {
                        if (!At(Tok::Op)) Fail(ErrSyntax);
                        // Kind 2 is "Is op value" and Kind 1 a range "a To b"; a plain value keeps
                        // the default Kind.
                        t.Kind = 2;
                        t.Op = Cur().Text;
                        if (t.Op != "=" && t.Op != "<>" && t.Op != "<" && t.Op != ">" && t.Op != "<=" && t.Op != ">=")
                            Fail(ErrSyntax);
                        Next();
                        t.A = ParseExpr();
                    } else {
                        t.A = ParseExpr();
                        if (Accept("to")) { t.Kind = 1; t.B = ParseExpr(); }
                    }
                    c.Tests.push_back(std::move(t));
                    if (!AcceptOp(",")) break;
                }
            }
            c.Body = ParseBlock(depth + 1);
            bool isElse = c.IsElse;
            s->Cases.push_back(std::move(c));
            // Case Else ends the list, so a Case after it fails at ExpectEnd.
            if (isElse) break;
        }
        ExpectEnd("select");
        return s;
    }

    StmtPtr ParseFor(int depth) {
        Next();
        if (Accept("each")) {
            auto s = NewStmt(SK::ForEach);
            // The loop variable must be a plain name, not an element or member.
            s->Target = NameExpr();
            Expect("in", ErrSyntax);
            s->E1 = ParseExpr();
            s->Body = ParseBlock(depth + 1);
            s->EndLine = Cur().Line;
            Expect("next", ErrSyntax);
            // A name after Next is consumed without checking for For Each; "else" is left for a
            // one-line If.
            if (At(Tok::Ident) && !IsWord("else")) Next();
            return s;
        }
        auto s = NewStmt(SK::For);
        s->Target = NameExpr();
        ExpectOp("=");
        s->E1 = ParseExpr();
        Expect("to", ErrExpectedTo);
        s->E2 = ParseExpr();
        if (Accept("step")) s->E3 = ParseExpr();
        s->Body = ParseBlock(depth + 1);
        s->EndLine = Cur().Line;
        if (!IsWord("next")) Fail(ErrSyntax, "Expected 'Next'");
        Next();
        if (At(Tok::Ident) && !IsWord("else")) {
            // The name after Next must be the control variable: For i ... Next j is refused.
            if (Cur().Lower != s->Target->Name) Fail(ErrSyntax, "Invalid Next control variable reference");
            Next();
        }
        return s;
    }

    ExprPtr NameExpr() {
        auto e = std::make_unique<Expr>();
        e->Kind = EK::Name;
        e->Line = Cur().Line;
        e->Name = Identifier(&e->Display);
        return e;
    }

    StmtPtr ParseDo(int depth) {
        auto s = NewStmt(SK::Do);
        Next();
        // Mode 4 is an unconditional loop; 0 and 1 test While or Until at the top, 2 and 3 at the
        // bottom.
        s->Mode = 4;
        if (Accept("while")) { s->Mode = 0; s->E1 = ParseExpr(); }
        else if (Accept("until")) { s->Mode = 1; s->E1 = ParseExpr(); }
        s->Body = ParseBlock(depth + 1);
        s->EndLine = Cur().Line;
        Expect("loop", ErrSyntax);
        if (s->Mode == 4) {
            if (Accept("while")) { s->Mode = 2; s->E1 = ParseExpr(); }
            else if (Accept("until")) { s->Mode = 3; s->E1 = ParseExpr(); }
        } else if (IsWord("while") || IsWord("until")) {
            Fail(ErrSyntax);
        }
        return s;
    }

    // ---- expressions ----

    struct DepthGuard {
        Parser& p;
        // Raised on entry and lowered on exit, even when Fail throws, so deep recursion such as
        // many nested parentheses stops with an error instead of exhausting the stack.
        explicit DepthGuard(Parser& parser) : p(parser) {
            if (++p.exprDepth_ > MaxExprNesting) p.Fail(ErrNestingTooDeep);
        }
        ~DepthGuard() { --p.exprDepth_; }
    };

    ExprPtr Binary(std::string op, ExprPtr a, ExprPtr b, int line) {
        auto e = std::make_unique<Expr>();
        e->Kind = EK::Binary;
        e->Line = line;
        e->Name = std::move(op);
        // The loop in ParseLevel builds long chains such as a + b + c + ... without recursion, so
        // DepthGuard does not bound them; Depth, one more than the deeper operand, limits the
        // height of the tree it builds.
        e->Depth = std::max(a->Depth, b->Depth) + 1;
        if (e->Depth > MaxExprDepth) Fail(ErrNestingTooDeep);
        e->A = std::move(a);
        e->B = std::move(b);
        return e;
    }

    // Levels from loosest to tightest binding.
    static int LevelOf(const Token& t) {
        if (t.Kind == Tok::Ident) {
            const std::string& w = t.Lower;
            if (w == "imp") return 1;
            if (w == "eqv") return 2;
            if (w == "xor") return 3;
            if (w == "or") return 4;
            if (w == "and") return 5;
            if (w == "is" || w == "like") return 7;
            if (w == "mod") return 11;
            return 0;
        }
        if (t.Kind != Tok::Op) return 0;
        const std::string& o = t.Text;
        if (o == "=" || o == "<>" || o == "<" || o == ">" || o == "<=" || o == ">=") return 7;
        if (o == "&") return 8;
        if (o == "+" || o == "-") return 9;
        if (o == "\\") return 10;
        if (o == "*" || o == "/") return 12;
        if (o == "^") return 14;
        return 0;
    }

public:
    ExprPtr ParseExpr() { return ParseLevel(1); }

private:
    ExprPtr ParseLevel(int level) {
        // Not sits between And and the comparisons: Not a = b is Not (a = b).
        if (level == 6) {  // Not
            if (IsWord("not")) {
                DepthGuard guard(*this);
                int line = Cur().Line;
                Next();
                auto e = std::make_unique<Expr>();
                e->Kind = EK::Unary;
                e->Line = line;
                e->Name = "not";
                // Recursing at the same level allows Not Not x.
                e->A = ParseLevel(6);
                return e;
            }
            return ParseLevel(7);
        }
        // The sign binds looser than ^: -2 ^ 2 is -(2 ^ 2), which is -4.
        if (level == 13) {  // unary minus, below ^
            if (IsOp("-") || IsOp("+")) {
                DepthGuard guard(*this);
                bool neg = IsOp("-");
                int line = Cur().Line;
                Next();
                ExprPtr operand = ParseLevel(13);
                // A leading "+" is dropped and leaves its operand alone.
                if (!neg) return operand;
                auto e = std::make_unique<Expr>();
                e->Kind = EK::Unary;
                e->Line = line;
                e->Name = "-";
                e->A = std::move(operand);
                return e;
            }
            return ParseLevel(14);
        }
        if (level > 14) return ParsePrimary();
        ExprPtr left = ParseLevel(level + 1);
        int rounds = 0;
        // Operators of one level associate to the left: a - b - c is (a - b) - c.
        while (LevelOf(Cur()) == level) {
            if (++rounds > 100000) Fail(ErrNestingTooDeep);
            // Word operators are stored in lower case, symbols as written.
            std::string op = Cur().Kind == Tok::Ident ? Cur().Lower : Cur().Text;
            int line = Cur().Line;
            Next();
            // "a = -b ^ 2" and "2 ^ -1": the right side of ^ may carry a sign.
            ExprPtr right;
            // The loop gives repeated ^ from the left, and its right side is read by
            // ParsePowerOperand.
            if (level == 14) {
                right = ParsePowerOperand();
            } else {
                right = ParseLevel(level + 1);
            }
            left = Binary(op, std::move(left), std::move(right), line);
        }
        return left;
    }

    // The right side of ^: a value with its signs, no further ^ (2 ^ 3 ^ 2 is (2 ^ 3) ^ 2).
    ExprPtr ParsePowerOperand() {
        DepthGuard guard(*this);
        // Signs are allowed here: 2 ^ -1 is 2 ^ (-1), which is 0.5; "- -1" recurses.
        if (IsOp("-") || IsOp("+")) {
            bool neg = IsOp("-");
            int line = Cur().Line;
            Next();
            ExprPtr operand = ParsePowerOperand();
            if (!neg) return operand;
            auto e = std::make_unique<Expr>();
            e->Kind = EK::Unary;
            e->Line = line;
            e->Name = "-";
            e->A = std::move(operand);
            return e;
        }
        return ParsePrimary();
    }

    ExprPtr ParsePrimary() {
        DepthGuard guard(*this);
        const Token& t = Cur();
        auto e = std::make_unique<Expr>();
        e->Line = t.Line;
        switch (t.Kind) {
        case Tok::Number:
        case Tok::Date:
            e->Kind = EK::Literal;
            e->Lit = t.Val;
            Next();
            // Number and date literals may take "." members but no argument lists.
            return ParseSuffixes(std::move(e), false, false);
        case Tok::String:
            e->Kind = EK::Literal;
            // A string literal takes no suffixes.
            e->Lit = Value(t.Text);
            Next();
            return e;
        case Tok::Ident: {
            const std::string& w = t.Lower;
            if (w == "true" || w == "false") { e->Kind = EK::Literal; e->Lit = Value(w == "true"); Next(); return e; }
            if (w == "null") { e->Kind = EK::Literal; e->Lit = Value::Null(); Next(); return e; }
            // Empty is a literal holding a default-constructed Value.
            if (w == "empty") { e->Kind = EK::Literal; Next(); return e; }
            if (w == "nothing") { e->Kind = EK::Nothing; Next(); return e; }
            if (w == "new") Fail(ErrSyntax, "'New' is not supported; use CreateObject");
            if (Reserved().count(w) && w != "me") Fail(ErrExpectedExpression);
            return ParsePostfix();
        }
        case Tok::Op:
            if (t.Text == "(") {
                Next();
                e->Kind = EK::Paren;
                e->A = ParseExpr();
                ExpectOp(")");
                // A parenthesised value may be followed by members, as in (x).y.
                return ParseSuffixes(std::move(e), false, false);
            }
            // A leading "." is a member of the current With object.
            if (t.Text == ".") return ParsePostfix();
            // The "#" is skipped and the file number is read as a plain value.
            if (t.Text == "#") {  // a file number as an argument: Input(5, #1), EOF(#1)
                Next();
                return ParsePrimary();
            }
            break;
        default:
            break;
        }
        Fail(ErrExpectedExpression);
    }

    // Arguments in parentheses (the "(" is current), or without them for a call statement.
    void ParseArgList(Expr& call, bool bare) {
        bool anyNamed = false;
        // In the parenthesised form the "(" is skipped first.
        if (!bare) Next();
        if (bare ? AtEndOfStatement() : AcceptOp(")")) return;
        for (;;) {
            // An empty slot, as in f(, 2) or f(1, ), is stored as null with ArgMissing set; none
            // may follow a named argument.
            if (IsOp(",") || (!bare && IsOp(")"))) {
                if (anyNamed) Fail(ErrSyntax, "Expected named argument");
                call.Args.push_back(nullptr);
                call.ArgMissing.push_back(true);
            } else {
                std::string argName;
                // "name:=value" is a named argument, and a name given twice is refused.
                if (At(Tok::Ident) && Peek().Kind == Tok::Op && Peek().Text == ":=") {
                    argName = Cur().Lower;
                    Next();
                    Next();
                    for (const std::string& other : call.ArgNames)
                        if (other == argName) Fail(ErrSyntax, "Named argument already specified: '" + argName + "'");
                } else if (anyNamed) {
                    Fail(ErrSyntax, "Expected named argument");
                }
                if (!argName.empty() && !anyNamed) {
                    anyNamed = true;
                    // At the first named argument ArgNames is filled with empty names for the
                    // positional ones already read: Mid(s, Start:=2) gives ArgNames "" and
                    // "start", in step with Args.
                    call.ArgNames.assign(call.Args.size(), std::string());
                }
                if (anyNamed) call.ArgNames.push_back(argName);
                ExprPtr arg = ParseExpr();
                // Debug.Print a; b prints the two side by side: the ";" joins them.
                while (bare && IsOp(";")) {
                    int line = Cur().Line;
                    Next();
                    // A trailing ";" is dropped.
                    if (AtEndOfStatement()) break;
                    ExprPtr next = ParseExpr();
                    arg = Binary("&", std::move(arg), std::move(next), line);
                }
                call.Args.push_back(std::move(arg));
                call.ArgMissing.push_back(false);
            }
            if (AcceptOp(",")) continue;
            if (bare) {
                if (!AtEndOfStatement()) Fail(ErrExpectedEndOfStatement);
            } else ExpectOp(")");
            break;
        }
    }

    // A name with its member accesses and argument lists: a.b(1).c
    // stopBeforeLastArgs: leave the final "(...)" unparsed when the statement is a call with
    // arguments after it ("Foo (1), 2").
    ExprPtr ParsePostfix(bool forStatement = false, bool stopBeforeLastArgs = false) {
        DepthGuard guard(*this);
        (void)forStatement;
        auto e = std::make_unique<Expr>();
        e->Line = Cur().Line;
        // A leading "." makes a member with no object, taken from the surrounding With.
        if (IsOp(".")) {
            Next();
            e->Kind = EK::Member;
            e->Name = MemberName(&e->Display);
        } else {
            e->Kind = EK::Name;
            if (!At(Tok::Ident)) Fail(ErrExpectedIdentifier);
            // Me is the only reserved word that may start a target.
            if (Reserved().count(Cur().Lower) && Cur().Lower != "me") Fail(ErrExpectedIdentifier);
            e->Name = Cur().Lower;
            e->Display = Cur().Text;
            Next();
        }
        return ParseSuffixes(std::move(e), true, stopBeforeLastArgs);
    }

    // Member names are not checked against the reserved words.
    std::string MemberName(std::string* display) {
        if (!At(Tok::Ident)) Fail(ErrExpectedIdentifier);
        std::string n = Cur().Lower;
        *display = Cur().Text;
        Next();
        return n;
    }

    ExprPtr ParseSuffixes(ExprPtr e, bool allowArgs, bool stopBeforeLastArgs) {
        int rounds = 0;
        for (;;) {
            // The number of suffixes is capped at MaxNesting.
            if (++rounds > MaxNesting) Fail(ErrNestingTooDeep);
            // "." is a member only when it touches the previous token: "Foo .x" passes the With
            // member .x as an argument instead.
            if (IsOp(".") && !Cur().SpaceBefore && (e->Kind == EK::Name || e->Kind == EK::Member || e->Kind == EK::Index || e->Kind == EK::Paren)) {
                Next();
                auto m = std::make_unique<Expr>();
                m->Kind = EK::Member;
                m->Line = e->Line;
                m->Name = MemberName(&m->Display);
                m->A = std::move(e);
                e = std::move(m);
                continue;
            }
            if (allowArgs && IsOp("(")) {
                // The final list is left for the caller when LastArgsOfStatement finds it is a
                // call's first argument.
                if (stopBeforeLastArgs && LastArgsOfStatement()) return e;
                auto call = std::make_unique<Expr>();
                call->Kind = EK::Index;
                call->Line = e->Line;
                call->A = std::move(e);
                ParseArgList(*call, false);
                e = std::move(call);
                continue;
            }
            return e;
        }
    }

    // At "(": true when the matching ")" is followed by something other than "." or "(",
    // so the parenthesised list is the first argument of a call statement.
    bool LastArgsOfStatement() const {
        // Counting starts at 0 with the "(" itself as the first token, so depth is 1 inside the
        // list.
        int depth = 0;
        for (size_t k = p_; k < t_.size(); ++k) {
            const Token& t = t_[k];
            // A statement end before the matching ")" also counts as the statement's last list.
            if (t.Kind == Tok::Newline || t.Kind == Tok::End || t.Kind == Tok::Colon) return true;
            if (t.Kind != Tok::Op) continue;
            if (t.Text == "(") ++depth;
            else if (t.Text == ")" && --depth == 0) {
                const Token& after = t_[std::min(k + 1, t_.size() - 1)];
                // In "Foo (1), 2" the ")" is followed by ",", giving true; in "Foo (1).Bar 2" a
                // "." follows, so the list stays part of the target.
                return !(after.Kind == Tok::Op && (after.Text == "." || after.Text == "("));
            }
        }
        return true;
    }
};

} // namespace

void ParseSource(const std::string& source, Module& module) {
    // The whole source is tokenized before parsing starts; errors from either step are thrown as
    // CompileError.
    Parser parser(Tokenize(source), module);
    parser.ParseModule();
}

} // namespace zv::basic

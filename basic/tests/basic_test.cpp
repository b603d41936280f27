// The language, its built-ins and its errors, run through the engine with a host that records.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "basic/engine.h"
#include "basic/files.h"
#include "basic/systemtext.h"
#include "basic/text.h"
#include "basic/tests/peakmemory.h"
#include "basic/tests/scriptcases.h"

using namespace zv::basic;

namespace {

// Every host call a script makes is written down here in the order it comes, so a test can compare
// the recorded lists after the run. The canned answers (Button, Answers, the Shell id) decide what
// the script sees back.
class FakeHost : public BasicHost {
public:
    // Print adds one newline per call, so a test's expected output has exactly one "\n" for each
    // Debug.Print line the script finished.
    std::string Out;
    // Boxes holds MsgBox and InputBox calls together, in order; InputBox entries start with
    // "input:" so the two kinds can be told apart.
    std::vector<std::string> Boxes, Keys, Commands;
    // Used first in, first out; once the list is empty, every InputBox returns the default the
    // script passed.
    std::vector<std::string> Answers;
    // Every MsgBox returns this value; the host-call test sets it to 6, the value the script then
    // compares equal to vbYes.
    int32_t Button = 1;

    // Recorded as prompt|buttons|title; for example, MsgBox "Go on?", vbYesNo, "Title" becomes "Go
    // on?|4|Title".
    int32_t MsgBox(const std::string& prompt, int32_t buttons, const std::string& title) override {
        Boxes.push_back(prompt + "|" + std::to_string(buttons) + "|" + title);
        return Button;
    }
    // Only the prompt is recorded; the title argument is ignored here.
    std::string InputBox(const std::string& prompt, const std::string&, const std::string& def) override {
        Boxes.push_back("input:" + prompt);
        if (Answers.empty()) return def;
        std::string a = Answers.front();
        // Removes the answer just used, so the next InputBox gets the next one.
        Answers.erase(Answers.begin());
        return a;
    }
    // The command and window style are recorded, and every call returns the fixed id 4242, which
    // the script then prints as " 4242 ".
    double Shell(const std::string& command, int32_t style) override {
        Commands.push_back(command + "|" + std::to_string(style));
        return 4242;
    }
    // A true wait flag adds "|wait"; SendKeys "", 1 is recorded as just "|wait", because an empty
    // key text still counts as a call.
    void SendKeys(const std::string& keys, bool wait) override { Keys.push_back(keys + (wait ? "|wait" : "")); }
    void Print(const std::string& text) override { Out += text + "\n"; }
    // Returns false only for the title "No Such Window"; the failure table expects the engine to
    // turn that into error 5.
    bool AppActivate(const std::string& title, bool wait) override {
        Activated.push_back(title + (wait ? "|wait" : ""));
        return title != "No Such Window";
    }
    // An empty Folder falls back to the base class's answer; RunIn sets Folder so relative file
    // names in the script start from a test folder.
    std::string CurrentFolder() override { return Folder.empty() ? BasicHost::CurrentFolder() : Folder; }

    std::vector<std::string> Activated;
    std::string Folder;
};

// Ok is RunThis's return value. Out is everything the host printed. Error is the engine's
// LastError taken once the run has ended.
struct Result {
    bool Ok;
    std::string Out;
    ScriptError Error;
};

// Each call builds a new engine, so nothing from one case carries into the next. A caller passes
// its own host only when it must set Folder or canned answers, or read the recorded calls
// afterwards.
Result RunCode(const std::string& code, FakeHost* hostIn = nullptr) {
    FakeHost local;
    FakeHost& host = hostIn ? *hostIn : local;
    BasicEngine engine(&host);
    bool ok = engine.RunThis(code);
    return Result{ok, host.Out, engine.LastError()};
}

// The text of one expression's value (Debug.Print would add the blanks around numbers).
std::string Eval(const std::string& expr) {
    // The value goes through a variable so that any expression, including Null, can be shown; the
    // IsNull branch is needed because CStr(Null) raises error 94, as the run-time error table
    // shows.
    Result r = RunCode("v = " + expr + "\nIf IsNull(v) Then Debug.Print \"Null\" Else Debug.Print CStr(v)\n");
    // A failing expression turns into text such as "error 11: Division by zero", so a mismatch
    // shows which error came instead of an empty string.
    if (!r.Ok) return "error " + std::to_string(r.Error.Number) + ": " + r.Error.Text;
    std::string out = r.Out;
    // Only the single newline added by the host's Print is removed; the rest of the text stays as
    // the script printed it.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

} // namespace

TEST(BasicExpressions, OperatorsAndCoercions) {
    // One expression in script syntax and the exact text Eval must produce for it.
    struct Case {
        const char* Expr;
        const char* Expected;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"-2 ^ 2", "-4"},
        {"2 ^ -1", "0.5"},
        {"2 ^ 3 ^ 2", "64"},
        {"7 \\ 2", "3"},
        {"7.5 \\ 2", "4"},
        {"-7 Mod 3", "-1"},
        {"10 Mod 3.6", "2"},
        {"7 / 2", "3.5"},
        {"\"3\" + 4", "7"},
        {"\"3\" + \"4\"", "34"},
        {"\"3\" & 4", "34"},
        {"3 & 4", "34"},
        {"Null & \"a\"", "a"},
        {"IsNull(Null + 1)", "True"},
        {"Empty + 1", "1"},
        {"2147483647 + 1", "2147483648"},
        {"TypeName(2147483647 + 1)", "Double"},
        {"TypeName(1 + 1)", "Long"},
        {"TypeName(1.5)", "Double"},
        {"0.1 + 0.2", "0.3"},
        {"1E+20 * 10", "1E+21"},
        {"1 / 3", "0.333333333333333"},
        {"True + True", "-2"},
        {"Not True", "False"},
        {"Not 0", "-1"},
        {"5 And 3", "1"},
        {"5 Or 3", "7"},
        {"5 Xor 3", "6"},
        {"True And False", "False"},
        {"True Or False", "True"},
        {"1 < 2 And 2 < 3", "True"},
        {"\"abc\" < \"abd\"", "True"},
        {"\"B\" = \"b\"", "False"},
        {"10 = \"10\"", "True"},
        {"\"9\" < 10", "True"},
        {"2 < \"x\"", "True"},
        {"IsNull(Null = 1)", "True"},
        {"\"hello\" Like \"h*o\"", "True"},
        {"\"hello\" Like \"h?llo\"", "True"},
        {"\"a1\" Like \"a#\"", "True"},
        {"\"b\" Like \"[a-c]\"", "True"},
        {"\"d\" Like \"[!a-c]\"", "True"},
        {"\"HELLO\" Like \"h*\"", "False"},
        {"\"abcbc\" Like \"a*bc\"", "True"},
        {"\"\" Like \"*\"", "True"},
        {"\"ab\" Like \"a\"", "False"},
        {"String(20000, \"a\") Like \"*a*a*a*a*a*a*a*a*b\"", "False"},
        {"Nothing Is Nothing", "True"},
        {"#1/31/2024# + 1", "2/1/2024"},
        {"#2024-01-31 10:30:00#", "1/31/2024 10:30:00 AM"},
        {"#1/2/2024# - #1/1/2024#", "1"},
        {"TypeName(#1/2/2024#)", "Date"},
        {"&HFF", "255"},
        {"&H7FFFFFFF", "2147483647"},
        {"&O17", "15"},
        {"1 = 1 = True", "True"},
        {"vbCrLf = Chr(13) & Chr(10)", "True"},
        {"vbYesNo + vbQuestion", "36"},
    };
    // EXPECT rather than ASSERT, so a wrong case is reported with its expression and the remaining
    // cases still run.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.Expr), c.Expected) << c.Expr;
}

// The table pins rounding and date arithmetic. Round(2.5) and CLng(2.5) give 2 while CLng(3.5)
// gives 4, so halves go to the even neighbour. DateSerial(2024, 2, 30) rolls over to 3/1/2024.
// DateAdd("m", 1, #1/31/2024#) clamps to the last day, 2/29/2024. Hex(-1) shows all 32 bits as
// FFFFFFFF. "835" is the three VarType results 8, 3 and 5 joined together.
TEST(BasicBuiltins, TextNumberAndDateFunctions) {
    struct Case {
        const char* Expr;
        const char* Expected;
    } cases[] = {
        {"Len(\"abc\")", "3"},
        {"Left(\"abcdef\", 2)", "ab"},
        {"Right(\"abcdef\", 2)", "ef"},
        {"Right(\"ab\", 5)", "ab"},
        {"Mid(\"abcdef\", 2, 3)", "bcd"},
        {"Mid(\"abcdef\", 4)", "def"},
        {"Mid(\"abc\", 10)", ""},
        {"InStr(\"abcabc\", \"c\")", "3"},
        {"InStr(4, \"abcabc\", \"c\")", "6"},
        {"InStr(1, \"ABC\", \"b\", 1)", "2"},
        {"InStr(\"abc\", \"x\")", "0"},
        {"InStrRev(\"abcabc\", \"b\")", "5"},
        {"Replace(\"a-b-c\", \"-\", \"+\")", "a+b+c"},
        {"Replace(\"aaa\", \"a\", \"b\", 1, 2)", "bba"},
        {"Replace(\"Hello\", \"L\", \"x\", 1, -1, vbTextCompare)", "Hexxo"},
        {"UBound(Split(\"a,b,c\", \",\"))", "2"},
        {"Split(\"a b\")(1)", "b"},
        {"UBound(Split(\"\", \",\"))", "-1"},
        {"Join(Array(1, 2, 3), \"+\")", "1+2+3"},
        {"UCase(\"abC\") & LCase(\"DeF\")", "ABCdef"},
        {"\"[\" & Trim(\"  x  \") & \"]\" & LTrim(\" y\") & RTrim(\"z \")", "[x]yz"},
        {"\"[\" & Space(3) & \"]\"", "[   ]"},
        {"String(3, \"ab\")", "aaa"},
        {"String(2, 65)", "AA"},
        {"Chr(65) & Asc(\"a\")", "A97"},
        {"\"[\" & Str(5) & \"]\"", "[ 5]"},
        {"Str(-5)", "-5"},
        {"Val(\"12abc\")", "12"},
        {"Val(\" 1 2.5\")", "12.5"},
        {"Val(\"x\")", "0"},
        {"Val(\"&HFF\")", "255"},
        {"CStr(12) & CStr(True)", "12True"},
        {"CLng(2.5) & CLng(3.5) & CLng(\"7\")", "247"},
        {"CInt(-2.5)", "-2"},
        {"CDbl(\"1.25\") * 2", "2.5"},
        {"CBool(\"true\") & CBool(0) & CBool(\"1\")", "TrueFalseTrue"},
        {"CDate(\"1/2/2024\")", "1/2/2024"},
        {"IsNumeric(\"12.5\") & IsNumeric(\"abc\") & IsNumeric(Empty)", "TrueFalseTrue"},
        {"IsEmpty(x) & IsNull(Null) & IsObject(Nothing) & IsArray(Array())", "TrueTrueTrueTrue"},
        {"IsDate(\"2/30/2024\") & IsDate(\"2/29/2024\")", "FalseTrue"},
        {"LBound(Array(1))", "0"},
        {"Abs(-3) & Int(-2.5) & Fix(-2.5)", "3-3-2"},
        {"Sqr(16)", "4"},
        {"Round(2.567, 2)", "2.57"},
        {"Round(2.5)", "2"},
        {"Sgn(-4)", "-1"},
        {"Hex(255) & \" \" & Hex(-1) & \" \" & Oct(8)", "FF FFFFFFFF 10"},
        {"Year(#3/4/2021#) & Month(#3/4/2021#) & Day(#3/4/2021#)", "202134"},
        {"Hour(#10:20:30 PM#) & Minute(#10:20:30 PM#) & Second(#10:20:30 PM#)", "222030"},
        {"Weekday(#1/7/2024#)", "1"},
        {"DateSerial(2024, 2, 30)", "3/1/2024"},
        {"DateSerial(2024, 13, 1)", "1/1/2025"},
        {"DateSerial(2024, 1, 0)", "12/31/2023"},
        {"TimeSerial(13, 5, 0)", "1:05:00 PM"},
        {"DateAdd(\"m\", 1, #1/31/2024#)", "2/29/2024"},
        {"DateAdd(\"d\", -1, #3/1/2024#)", "2/29/2024"},
        {"DateAdd(\"h\", 5, #1/1/2024 10:00:00 PM#)", "1/2/2024 3:00:00 AM"},
        {"DateAdd(\"yyyy\", 1, #2/29/2024#)", "2/28/2025"},
        {"DateDiff(\"d\", #1/1/2024#, #3/1/2024#)", "60"},
        {"DateDiff(\"m\", #1/31/2024#, #2/1/2024#)", "1"},
        {"DateDiff(\"yyyy\", #12/31/2023#, #1/1/2024#)", "1"},
        {"DateDiff(\"n\", #10:00:00#, #11:30:00#)", "90"},
        {"DateDiff(\"s\", #10:00:00#, #10:00:59#)", "59"},
        {"Format(1234.567, \"#,##0.00\")", "1,234.57"},
        {"Format(0.5, \"0%\")", "50%"},
        {"Format(5, \"000\")", "005"},
        {"Format(-3.14159, \"0.00\")", "-3.14"},
        {"Format(1.5, \"#.###\")", "1.5"},
        {"Format(#3/4/2021 14:05:09#, \"yyyy-mm-dd hh:nn:ss\")", "2021-03-04 14:05:09"},
        {"Format(#3/4/2021 14:05:09#, \"dddd, mmmm d, yyyy\")", "Thursday, March 4, 2021"},
        {"Format(#3/4/2021 14:05:09#, \"h:mm AM/PM\")", "2:05 PM"},
        {"Format(#3/4/2021#, \"Short Date\")", "3/4/2021"},
        {"Format(True, \"Yes/No\")", "Yes"},
        {"Format(1234.5, \"Standard\")", "1,234.50"},
        {"Format(\"abc\")", "abc"},
        {"FormatNumber(1234.5, 1)", "1,234.5"},
        {"MonthName(2)", "February"},
        {"IIf(1 > 2, \"a\", \"b\")", "b"},
        {"StrComp(\"a\", \"B\", 1) & StrComp(\"a\", \"B\")", "-11"},
        {"StrReverse(\"abc\")", "cba"},
        {"TypeName(Now) & TypeName(Date) & TypeName(Time) & TypeName(Timer)", "DateDateDateDouble"},
        {"Rnd() < 1 And Rnd() >= 0", "True"},
        {"Year(Now) > 2000", "True"},
        {"Err.Number", "0"},
        {"Error(11)", "Division by zero"},
        {"VarType(\"a\") & VarType(1) & VarType(1.5)", "835"},
    };
    // Same loop as the operator table: each failing expression is named, and no case stops the
    // others.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.Expr), c.Expected) << c.Expr;
}

// Debug.Print puts a blank before a positive number and one after it, so 8 prints as " 8 ". In the
// byref case, Inc (x) passes a parenthesised copy, so x stays 2 on that line, while Inc x and Call
// Inc(x) both change it.
TEST(BasicStatements, EachConstructRuns) {
    struct Case {
        const char* Name;
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"sub main and functions",
         "Sub Main\n  Debug.Print Twice(4)\nEnd Sub\nFunction Twice(n)\n  Twice = n * 2\nEnd Function\n", " 8 \n"},
        {"module code runs before main", "Debug.Print \"a\"\nSub Main: Debug.Print \"b\": End Sub\n", "a\nb\n"},
        {"byref changes the caller's variable",
         "Sub Main\n  x = 1: Inc x: Debug.Print x\n  Inc (x): Debug.Print x\n  Call Inc(x): Debug.Print x\nEnd Sub\n"
         "Sub Inc(v)\n  v = v + 1\nEnd Sub\n",
         " 2 \n 2 \n 3 \n"},
        {"byval keeps it",
         "Sub Main\n  x = 1: Inc x: Debug.Print x\nEnd Sub\nSub Inc(ByVal v)\n  v = v + 1\nEnd Sub\n", " 1 \n"},
        {"optional parameters",
         "Sub Main\n  Debug.Print F(1) & F(1, 5) & G()\nEnd Sub\nFunction F(a, Optional b = 10)\n  F = a + b\nEnd Function\n"
         "Function G(Optional x)\n  G = IsEmpty(x)\nEnd Function\n",
         "116True\n"},
        {"recursion", "Function Fib(n)\n If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\nEnd Function\nDebug.Print Fib(15)\n",
         " 610 \n"},
        {"exit sub and exit function",
         "Function F()\n  F = 1\n  Exit Function\n  F = 2\nEnd Function\nSub S()\n  Debug.Print \"in\"\n  Exit Sub\n  Debug.Print \"no\"\nEnd Sub\n"
         "S\nDebug.Print F()\n",
         "in\n 1 \n"},
        {"arrays one and two dimensions",
         "Dim a(1 To 3), m(1, 2)\nFor i = 1 To 3: a(i) = i * i: Next\nm(1, 2) = \"x\"\n"
         "Debug.Print a(1) & a(2) & a(3) & LBound(a) & UBound(a) & UBound(m, 2) & m(1, 2)\n",
         "149132x\n"},
        {"redim preserve",
         "Dim a()\nReDim a(2)\na(0) = \"p\": a(2) = \"q\"\nReDim Preserve a(4)\na(4) = \"r\"\nDebug.Print UBound(a) & a(0) & a(2) & a(4)\n"
         "ReDim a(1)\nDebug.Print IsEmpty(a(0))\n",
         "4pqr\nTrue\n"},
        {"arrays copy on assignment",
         "a = Array(1, 2)\nb = a\nb(0) = 9\nDebug.Print a(0) & b(0)\n", "19\n"},
        {"if elseif else block",
         "For Each v In Array(1, 5, 10)\n If v < 3 Then\n  Debug.Print \"small\"\n ElseIf v < 8 Then\n  Debug.Print \"mid\"\n"
         " Else\n  Debug.Print \"big\"\n End If\nNext\n",
         "small\nmid\nbig\n"},
        {"one-line if with statements",
         "x = 2\nIf x = 2 Then Debug.Print \"a\": Debug.Print \"b\" Else Debug.Print \"c\"\nIf x = 3 Then Debug.Print \"d\" Else Debug.Print \"e\": Debug.Print \"f\"\n",
         "a\nb\ne\nf\n"},
        {"select case lists ranges and is",
         "For Each v In Array(1, 4, 7, 12, \"x\")\n Select Case v\n  Case 1, 2: Debug.Print \"one-two\"\n  Case 3 To 5: Debug.Print \"range\"\n"
         "  Case \"x\": Debug.Print \"text\"\n  Case Is > 10: Debug.Print \"big\"\n  Case Else: Debug.Print \"else\"\n End Select\nNext\n",
         "one-two\nrange\nelse\nbig\ntext\n"},
        {"for with step and exit for",
         "For i = 10 To 1 Step -3: s = s & i & \",\": Next\nFor i = 1 To 100\n If i = 3 Then Exit For\nNext\nDebug.Print s & i\n"
         "For d = 0 To 1 Step 0.25: n = n + 1: Next\nDebug.Print n\n",
         "10,7,4,1,3\n 5 \n"},
        {"for loop bounds evaluated once",
         "n = 3\nFor i = 1 To n: n = 10: c = c + 1: Next\nDebug.Print c\n", " 3 \n"},
        {"do loops in all forms",
         "i = 0\nDo While i < 3: i = i + 1: Loop\nDo Until i = 0: i = i - 1: Loop\nDo: i = i + 1: Loop While i < 5\n"
         "Do: i = i + 1: Loop Until i >= 7\nDo\n i = i + 1\n If i = 9 Then Exit Do\nLoop\nDebug.Print i\n",
         " 9 \n"},
        {"while wend", "i = 0\nWhile i < 4\n i = i + 1\nWend\nDebug.Print i\n", " 4 \n"},
        {"goto label",
         "i = 0\nTop:\ni = i + 1\nIf i < 3 Then GoTo Top\nGoTo Done\nDebug.Print \"skipped\"\nDone:\nDebug.Print i\n", " 3 \n"},
        {"with block",
         "With Err\n .Number = 5\n .Description = \"set\"\n Debug.Print .Number & .Description\nEnd With\n", "5set\n"},
        {"comments rem continuation and colons",
         "' comment\nRem another\nx = 1 + _\n    2 ' trailing\nDebug.Print x: Debug.Print \"y\" ' more\n", " 3 \ny\n"},
        {"print with semicolons", "x = 5\nDebug.Print \"x=\"; x; \"!\"\nDebug.Print \"a\";\n", "x= 5 !\na\n"},
        {"names ignore case", "DIM Foo\nfoo = 3\nDEBUG.PRINT FOO + fOO\n", " 6 \n"},
        {"mid statement", "s = \"abcdef\"\nMid(s, 2, 3) = \"XYZW\"\nDebug.Print s\nMid(s, 5) = \"12345\"\nDebug.Print s\n",
         "aXYZef\naXYZ12\n"},
        {"string building appends in place",
         "For i = 1 To 5: s = s & i: Next\nt = \"x\"\nt = t & t\nDebug.Print s & t\n", "12345xx\n"},
        {"for each over an array", "For Each v In Array(\"a\", \"b\")\n s = s & v\nNext\nDebug.Print s\n", "ab\n"},
        {"erase", "Dim a(2)\na(1) = 5\nErase a\nDebug.Print IsEmpty(a(1))\nb = Array(1)\nErase b\nDebug.Print IsArray(b)\n"
                  "Dim n(1) As Integer, c(1) As String * 2\nn(1) = 3: c(0) = \"ab\"\nErase n: Erase c\n"
                  "Debug.Print n(1) & TypeName(n(1)) & Len(c(0)) & Asc(c(0))\n",
         "True\nFalse\n0Integer20\n"},
        {"goto into a for each loop fails cleanly",
         "On Error Resume Next\nGoTo Inside\nFor Each v In Array(1)\nInside:\n n = n + 1\nNext\nDebug.Print Err.Number\n", " 92 \n"},
        {"static keeps its value between calls",
         "Function Counter()\n  Static n\n  n = n + 1\n  Counter = n\nEnd Function\nCounter\nCounter\nDebug.Print Counter()\n", " 3 \n"},
        {"option base 1", "Option Base 1\nDim a(3)\nReDim b(2)\nDebug.Print LBound(a) & UBound(a) & LBound(b)\n", "131\n"},
        {"end stops quietly", "Debug.Print 1\nEnd\nDebug.Print 2\n", " 1 \n"},
        {"dim with bounds from a variable", "n = 3\nDim a(n)\nDebug.Print UBound(a)\n", " 3 \n"},
        {"set and is", "Set e = Err\nDebug.Print e Is Err\nSet e = Nothing\nDebug.Print e Is Nothing\n", "True\nTrue\n"},
        {"object default value", "Err.Number = 7\nDebug.Print Err + 1\n", " 8 \n"},
        {"option compare text", "Option Compare Text\nDebug.Print \"ABC\" = \"abc\"\n", "True\n"},
    };
    // Each construct runs in its own engine through RunCode; a failure reports the script line,
    // error number and text along with the case name.
    for (const Case& c : cases) {
        Result r = RunCode(c.Code);
        EXPECT_TRUE(r.Ok) << c.Name << ": line " << r.Error.Line << " #" << r.Error.Number << " " << r.Error.Text;
        EXPECT_EQ(r.Out, c.Expected) << c.Name;
    }
    // Typed variables convert what is stored into them; array elements pass by reference.
    Result typed = RunCode(
        "Const Pi = 3.5, Name = \"n\" & \"m\"\nDim n As Integer, s As String, b As Boolean, d As Double\n"
        "n = \"42\": s = 5: d = \"1.5\"\nDebug.Print Pi, Name, n + 1, s & \"!\", b, d * 2, TypeName(n), TypeName(s)\n");
    // Commas move to print zones of 14 columns, so "nm" starts at column 15 after " 3.5" and ten
    // blanks. Typed variables convert on store: n = "42" holds the Integer 42, so n + 1 = 43, and
    // d = "1.5" gives d * 2 = 3. An unset Boolean prints False.
    EXPECT_EQ(typed.Out, " 3.5          nm             43           5!            False          3            Integer       String\n");
    // g is a module variable and a(1) an array element; each goes to Dbl by reference.
    Result byref = RunCode(
        "Dim g\nSub Main\n  Dim a(2)\n  g = 5: Dbl g: Dbl a(1)\n  Debug.Print g, a(1)\nEnd Sub\nSub Dbl(v)\n  v = v * 2 + 1\nEnd Sub\n");
    // g becomes 5 * 2 + 1 = 11. a(1) starts Empty, counts as 0, and comes back as 1, which shows
    // that the element itself was passed.
    EXPECT_EQ(byref.Out, " 11            1 \n");
}

// Each case gives the script, the line the error must point at, its number and its full text. The
// Err.Raise case shows that vbObjectError + 5 is -2147221499. The last case would need 20001
// elements of 65000 characters each, over 1.3 billion characters.
TEST(BasicErrors, RunTimeErrorsCarryLineNumberAndText) {
    struct Case {
        const char* Code;
        int32_t Line, Number;
        const char* Text;
    } cases[] = {
        {"x = 1\ny = x / 0\n", 2, 11, "Division by zero"},
        {"Dim a(2)\n\na(3) = 1\n", 3, 9, "Subscript out of range"},
        {"x = \"abc\" * 2\n", 1, 13, "Type mismatch"},
        {"x = CLng(\"1e20\")\n", 1, 6, "Overflow"},
        {"Dim o\nx = o.Name\n", 2, 424, "Object required: 'Name'"},
        {"Set o = Nothing\nx = o.Name\n", 2, 91, "Object variable or With block variable not set"},
        {"x = Err.Bogus\n", 1, 438, "Object doesn't support this property or method: 'Bogus'"},
        {"Err.Raise 1234, \"me\", \"custom text\"\n", 1, 1234, "custom text"},
        {"Err.Raise vbObjectError + 5\n", 1, -2147221499, "Application-defined or object-defined error"},
        {"x = Left(\"a\", -1)\n", 1, 5, "Invalid procedure call or argument"},
        {"x = Null\ny = CStr(x)\n", 2, 94, "Invalid use of Null"},
        {"Sub Main\n  F\nEnd Sub\nSub F\n  x = 1\n  x = x / 0\nEnd Sub\n", 6, 11, "Division by zero"},
        {"Resume Next\n", 1, 20, "Resume without error"},
        {"Dim a(2)\nReDim a(3)\n", 2, 10, "This array is fixed or temporarily locked"},
        {"x = CreateObject(\"No.Such\")\n", 1, 429, "ActiveX component can't create object: 'No.Such'"},
        {"Dim n(2) As Integer\nn(1) = \"many\"\n", 2, 13, "Type mismatch"},
        {"Dim f As String * 3\nf = Null\n", 2, 94, "Invalid use of Null"},
        {"Dim s As Single\ns = 1E+39\n", 2, 6, "Overflow"},
        // Past what one run may hold, a module's array fails at its own Dim.
        {"x = 1\nDim a(20000) As String * 65000\n", 2, 7, "Out of memory"},
    };
    for (const Case& c : cases) {
        Result r = RunCode(c.Code);
        // ASSERT ends the test at the first script that wrongly succeeds, because its line, number
        // and text would mean nothing.
        ASSERT_FALSE(r.Ok) << c.Code;
        EXPECT_EQ(r.Error.Line, c.Line) << c.Code;
        EXPECT_EQ(r.Error.Number, c.Number) << c.Code;
        EXPECT_EQ(r.Error.Text, c.Text) << c.Code;
    }
}

TEST(BasicErrors, SyntaxErrorsCarryTheirLine) {
    struct Case {
        const char* Code;
        int32_t Line, Number;
    } cases[] = {
        {"x = 1\ny = (2 + \n", 2, 1023},
        {"x = \"abc\n", 1, 1033},
        {"If x Then\n  y = 1\n", 3, 1014},
        {"For i = 1 To\n", 1, 1023},
        {"Sub A\n", 2, 1014},
        {"x = 1 2\n", 1, 1025},
        {"Option Explicit\nDim a\na = 1\nb = 2\n", 4, 500},
        {"Undefined 1, 2\n", 1, 35},
        {"x = Nope(1)\n", 1, 35},
        {"GoTo Missing\n", 1, 1045},
        {"Sub A\nEnd Sub\nSub A\nEnd Sub\n", 3, 1041},
        {"x = Len(1, 2)\n", 1, 450},
        {"Sub F(a)\nEnd Sub\nF\n", 3, 450},
        {"x = @\n", 1, 1032},
        {"Exit For\n", 1, 1002},
        {"Do\nx = 1\nLoop While\n", 3, 1023},
        {"Select Case x\nCase 1\n", 3, 1014},
        {"Next\n", 1, 1024},
        {"Const c = x\n", 1, 1002},
        {"Dim s As String * 0\n", 1, 1002},
        {"Dim s As String * 65527\n", 1, 1002},
        {"x = 1\nSub P(s As String * 4)\nEnd Sub\n", 2, 1002},
    };
    // A compile error must fail the whole run before any statement runs; the message printed on
    // mismatch includes the engine's text.
    for (const Case& c : cases) {
        Result r = RunCode(c.Code);
        ASSERT_FALSE(r.Ok) << c.Code;
        EXPECT_EQ(r.Error.Line, c.Line) << c.Code;
        // The actual text is printed with a wrong number, so it shows what the engine thought was
        // wrong.
        EXPECT_EQ(r.Error.Number, c.Number) << c.Code << " " << r.Error.Text;
        EXPECT_FALSE(r.Error.Text.empty()) << c.Code;
    }
}

// When i = 2, 1 / (i - 2) fails, Resume Next skips only that statement, and n = n + 1 still runs,
// so n ends at 3 and i at 4. The "resume label and retry" case runs 10 / d again after the handler
// sets d = 5, and prints 2. If a condition fails under Resume Next, the run continues into the
// body.
TEST(BasicErrors, HandlersTakeErrorsAndResume) {
    struct Case {
        const char* Name;
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"resume next skips the failing statement",
         "On Error Resume Next\nx = 1 / 0\nDebug.Print Err.Number & \" \" & Err.Description\nErr.Clear\nDebug.Print Err.Number\n",
         "11 Division by zero\n 0 \n"},
        {"resume next inside a loop body",
         "On Error Resume Next\nFor i = 1 To 3\n x = 1 / (i - 2)\n n = n + 1\nNext\nDebug.Print n & \" \" & i\n", "3 4\n"},
        {"goto handler then resume next",
         "Sub Main\n On Error GoTo H\n Debug.Print \"a\"\n x = 1 / 0\n Debug.Print \"b\"\n Exit Sub\nH:\n Debug.Print \"handler \" & Err.Number\n Resume Next\nEnd Sub\n",
         "a\nhandler 11\nb\n"},
        {"handler in the caller takes a callee's error",
         "Sub Main\n On Error GoTo H\n Inner\n Debug.Print \"after\"\n Exit Sub\nH:\n Debug.Print \"caught \" & Err.Description\nEnd Sub\n"
         "Sub Inner\n Err.Raise 501, , \"deep\"\nEnd Sub\n",
         "caught deep\n"},
        {"resume next in the caller continues after the call",
         "Sub Main\n On Error Resume Next\n Inner\n Debug.Print \"after \" & Err.Number\nEnd Sub\nSub Inner\n x = 1 / 0\n Debug.Print \"no\"\nEnd Sub\n",
         "after 11\n"},
        {"resume label and retry",
         "Sub Main\n On Error GoTo H\n d = 0\n x = 10 / d\n Debug.Print x\n Exit Sub\nH:\n d = 5\n Resume\nEnd Sub\n", " 2 \n"},
        {"on error goto 0 turns handling off again",
         "On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nDebug.Print Err.Number\n", " 0 \n"},
        {"error in condition of if enters the body",
         "On Error Resume Next\nIf 1 / 0 Then\n Debug.Print \"body\"\nEnd If\n", "body\n"},
    };
    // These scripts must all succeed, since the handlers take every error they raise.
    for (const Case& c : cases) {
        Result r = RunCode(c.Code);
        EXPECT_TRUE(r.Ok) << c.Name << ": " << r.Error.Text << " line " << r.Error.Line;
        EXPECT_EQ(r.Out, c.Expected) << c.Name;
    }
    // An error inside the handler goes to the caller.
    Result r = RunCode("Sub Main\n On Error GoTo H\n x = 1 / 0\n Exit Sub\nH:\n y = Null + \"\" & CStr(Null)\nEnd Sub\n");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error.Number, 94);
    EXPECT_EQ(r.Error.Line, 6);
}

TEST(BasicHostCalls, DialogsProgramsAndKeysGoThroughTheHost) {
    FakeHost host;
    // 6 is what the script compares equal to vbYes, so "a = vbYes" prints True.
    host.Button = 6;
    // A single answer: the first InputBox gets "typed", and the second falls back to its default
    // "dflt".
    host.Answers = {"typed"};
    Result r = RunCode(
        "a = MsgBox(\"Go on?\", vbYesNo, \"Title\")\nDebug.Print a = vbYes\nMsgBox \"plain\"\n"
        "t = InputBox(\"Name?\", \"T\", \"def\")\nDebug.Print t\nDebug.Print InputBox(\"Again?\", , \"dflt\")\n"
        "id = Shell(\"notepad.exe\", vbNormalFocus)\nDebug.Print id\nSendKeys \"\", 1\nSendKeys \"abc\"\n",
        &host);
    // ASSERT, because the checks on Boxes below would index past the end if the run stopped early.
    ASSERT_TRUE(r.Ok) << r.Error.Text;
    EXPECT_EQ(r.Out, "True\ntyped\ndflt\n 4242 \n");
    // Four boxes: two MsgBox calls and two InputBox calls, in the order the script made them.
    ASSERT_EQ(host.Boxes.size(), 4u);
    EXPECT_EQ(host.Boxes[0], "Go on?|4|Title");
    // A MsgBox with only a prompt passes 0 buttons and an empty title.
    EXPECT_EQ(host.Boxes[1], "plain|0|");
    // vbNormalFocus reaches the host as style 1.
    EXPECT_EQ(host.Commands, std::vector<std::string>{"notepad.exe|1"});
    // The second argument 1 of the first SendKeys counts as true and gives "|wait"; the second
    // call has no wait.
    EXPECT_EQ(host.Keys, (std::vector<std::string>{"|wait", "abc"}));
}

namespace {

// A stand-in for an automation object: a property, a read-only count, a method with many
// arguments and one that fails.
class FakeTask : public BasicObject {
public:
    // Read and written by the script through TaskName; the test reads it back to see the
    // assignment arrive.
    std::string Name = "first";
    // Changed by the script through Active, which goes through ToLong.
    int32_t Active = 1;
    // Names are lowercased first, so the script can write them in any case. Unknown names return
    // -1, which the extension test expects to surface as error 438.
    int32_t FindMember(const std::string& name) override {
        std::string n;
        for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (n == "taskname") return 1;
        if (n == "active") return 2;
        if (n == "sum") return 3;
        if (n == "fail") return 4;
        if (n == "stepcount") return 5;
        return -1;
    }
    // member is the id returned by FindMember. For a property assignment, kind is Put and the new
    // value is the last argument.
    Value Invoke(int32_t member, CallKind kind, std::vector<Value>& args) override {
        switch (member) {
        case 1:
            // Using args.back() takes the assigned value even if index arguments come before it.
            if (kind == CallKind::Put) { Name = args.back().ToStr(); return Value(); }
            return Value(Name);
        case 2:
            if (kind == CallKind::Put) { Active = args.back().ToLong(); return Value(); }
            return Value(Active);
        // Adds every argument as a Double; the test passes 1 to 16, giving 136, which prints as "
        // 136 ".
        case 3: {
            double s = 0;
            for (auto& a : args) s += a.ToDouble();
            return Value(s);
        }
        // Carries its own number, text and source, which the script reads back through Err after
        // Resume Next.
        case 4: throw BasicError(ErrAutomation, "The task has no such step", "Tindrel.Task");
        case 5: return Value(int32_t{3});
        }
        // Ids that FindMember never returns end here.
        throw BasicError(ErrNoSuchMember);
    }
};

} // namespace

// With the prefix "CurrentTask.", names such as CurrentTask.TaskName go to task. The empty prefix
// makes global's members usable by their bare names, so StepCount and TaskName = "g" reach global.
// Inside With CurrentTask, .StepCount goes to task.
TEST(BasicExtensions, ObjectsAreReachedByTheirNamesAndMembers) {
    FakeHost host;
    BasicEngine engine(&host);
    auto task = std::make_shared<FakeTask>();
    auto global = std::make_shared<FakeTask>();
    engine.AddExtension("CurrentTask.", task);
    engine.AddExtension("", global);
    bool ok = engine.RunThis(
        "Debug.Print CurrentTask.TaskName\nCurrentTask.TaskName = \"second\"\nCurrentTask.Active = 0\n"
        "Debug.Print CurrentTask.Sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)\n"
        "With CurrentTask\n Debug.Print .StepCount\nEnd With\nDebug.Print StepCount\nTaskName = \"g\"\n"
        "On Error Resume Next\nCurrentTask.Fail\nDebug.Print Err.Number & \" \" & Err.Description & \" \" & Err.Source\n");
    // ErrorText gives the engine's reason when the long script fails anywhere.
    ASSERT_TRUE(ok) << engine.ErrorText();
    // The Fail member's error arrives as number 440, with the object's own text and source.
    EXPECT_EQ(host.Out, "first\n 136 \n 3 \n 3 \n440 The task has no such step Tindrel.Task\n");
    EXPECT_EQ(task->Name, "second");
    EXPECT_EQ(task->Active, 0);
    EXPECT_EQ(global->Name, "g");

    EXPECT_FALSE(engine.RunThis("x = 1\nCurrentTask.Fail\n"));
    EXPECT_EQ(engine.ErrorLine(), 2);
    EXPECT_EQ(engine.ErrorNumber(), 440);
    EXPECT_EQ(engine.ErrorText(), "The task has no such step");
    // An unknown member makes FindMember return -1, and the assignment fails with 438.
    EXPECT_FALSE(engine.RunThis("CurrentTask.NoSuch = 1\n"));
    EXPECT_EQ(engine.ErrorNumber(), 438);

    // After RemoveExtensions, CurrentTask is no longer a known name, so the next script fails.
    EXPECT_TRUE(engine.RemoveExtensions());
    EXPECT_FALSE(engine.RunThis("Debug.Print CurrentTask.TaskName\n"));
}

TEST(BasicEngineHost, EventsFileNamesAndHiddenCode) {
    FakeHost host;
    BasicEngine engine(&host);
    std::vector<std::string> events;
    // Only the error line is recorded, so the event order can be compared as plain strings.
    engine.OnErrorAlert = [&](const ScriptError& e) { events.push_back("error " + std::to_string(e.Line)); };
    engine.OnEnd = [&] { events.push_back("end"); };

    // The file name has a blank in it, and RunFile below gets the path inside double quotes; the
    // quotes are stripped.
    std::string path = std::string(ZV_TEST_WORK_DIR) + "/script one.bas";
    {
        std::ofstream f(path, std::ios::binary);
        // CR LF line ends, as a script saved on Windows has them.
        f << "Sub Main\r\n  Debug.Print Greet(\"x\")\r\nEnd Sub\r\n";
    }
    // The hidden code is compiled together with every script, so the file can call Greet without
    // defining it.
    engine.SetHiddenCode("Function Greet(n)\r\n  Greet = \"hi \" & n\r\nEnd Function\r\n");
    EXPECT_TRUE(engine.RunFile("\"" + path + "\""));
    EXPECT_EQ(host.Out, "hi x\n");
    // A clean run raises only the end event and no error alert.
    EXPECT_EQ(events, std::vector<std::string>{"end"});
    // Run reports false after the run has ended, because the running flag has dropped back.
    EXPECT_FALSE(engine.Run());

    // Files saved as UTF-8 with a byte-order mark or as UTF-16 read as the same script.
    host.Out.clear();
    {
        std::ofstream f(path + ".utf8", std::ios::binary);
        // The three-byte UTF-8 order mark comes first and must not reach the script as text.
        f << "\xEF\xBB\xBF" << "Debug.Print \"bom\"\r\n";
        std::ofstream g(path + ".utf16", std::ios::binary);
        // FF FE marks UTF-16 little-endian; each ASCII character is then its byte followed by a
        // zero byte.
        g << std::string("\xFF\xFE", 2);
        for (char c : std::string("Debug.Print \"wide\"\r\n")) g << c << '\0';
    }
    EXPECT_TRUE(engine.RunFile(path + ".utf8"));
    EXPECT_TRUE(engine.RunFile(path + ".utf16"));
    EXPECT_EQ(host.Out, "bom\nwide\n");

    events.clear();
    EXPECT_FALSE(engine.RunFile("\"" + path + ".missing\""));
    EXPECT_EQ(engine.ErrorNumber(), 53);
    EXPECT_EQ(events, (std::vector<std::string>{"error 0", "end"}));

    events.clear();
    EXPECT_FALSE(engine.RunThis("x = 1\n\nx = )\n"));
    EXPECT_EQ(events, (std::vector<std::string>{"error 3", "end"}));

    // Broken hidden code makes even a correct script fail, and the text then starts with "Hidden
    // code: ".
    engine.SetHiddenCode("Sub Broken(\r\n");
    EXPECT_FALSE(engine.RunThis("x = 1\n"));
    // rfind with start 0 finds the prefix only at position 0, so this checks that the text starts
    // with it.
    EXPECT_EQ(engine.ErrorText().rfind("Hidden code: ", 0), 0u);

    // Without hidden code the same script does not know Greet.
    EXPECT_TRUE(engine.Disconnect());
    // Greet is now unknown, and the call fails with 35, the same number an unknown procedure gets
    // in the syntax table.
    EXPECT_FALSE(engine.RunFile(path));
    EXPECT_EQ(engine.ErrorNumber(), 35);
}

TEST(BasicEngineHost, ClearingTheRunningFlagStopsAnEndlessScript) {
    FakeHost host;
    BasicEngine engine(&host);
    // A one-millisecond period makes the events come while the endless loop runs.
    engine.DoEventsPeriod = std::chrono::milliseconds(1);
    int calls = 0;
    engine.OnDoEvents = [&] {
        // While the script runs, Run stays true inside the event.
        EXPECT_TRUE(engine.Run());
        // The fifth event clears the flag, and the loop stops before a sixth call.
        if (++calls == 5) engine.SetRun(false);
    };
    bool ended = false;
    engine.OnEnd = [&] { ended = true; };
    // A run stopped by clearing the flag still counts as a success, and it raises the end event.
    EXPECT_TRUE(engine.RunThis("Do\nLoop\n"));
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(engine.Run());

    // From another thread, and during Wait, which keeps the events coming.
    // The flag is cleared only once the script is waiting: clearing it before
    // the run starts would be undone by the start itself.
    std::atomic<int> waits{0};
    // waits is atomic because the script's thread raises it while the stopper thread reads it.
    engine.OnDoEvents = [&] { ++waits; };
    // Polls every 5 ms until two events have come, which shows that the script has reached the
    // Wait.
    std::thread stopper([&] {
        while (waits < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.SetRun(false);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine.RunThis("Wait 30\n"));
    stopper.join();
    // The run had to come back within ten seconds, once the flag was cleared during the Wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_GE(waits, 2);
}

TEST(BasicEngineHost, RecursionAndNestingAreBounded) {
    // R calls itself with no end until the depth bound stops it with error 28 and its text.
    Result deep = RunCode("Sub Main\n R 1\nEnd Sub\nSub R(n)\n R n + 1\nEnd Sub\n");
    ASSERT_FALSE(deep.Ok);
    EXPECT_EQ(deep.Error.Number, 28);
    EXPECT_EQ(deep.Error.Text, "Out of stack space");

    std::string parens = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\n";
    Result p = RunCode(parens);
    ASSERT_FALSE(p.Ok);
    EXPECT_EQ(p.Error.Number, 1046);
    EXPECT_EQ(p.Error.Line, 1);

    std::string blocks;
    // 1000 nested If blocks, none of them closed, hit the same nesting bound.
    for (int i = 0; i < 1000; ++i) blocks += "If 1 Then\n";
    Result b = RunCode(blocks);
    ASSERT_FALSE(b.Ok);
    EXPECT_EQ(b.Error.Number, 1046);

    std::string chain = "x = 1";
    // A flat chain of 100000 additions is refused with 1046 as well, so long operator chains are
    // bounded and not only nested brackets.
    for (int i = 0; i < 100000; ++i) chain += " + 1";
    Result c = RunCode(chain + "\n");
    ASSERT_FALSE(c.Ok);
    EXPECT_EQ(c.Error.Number, 1046);

    // 100000 unary minus signs in a row, each applying to the next, also give 1046.
    std::string unary = "x = " + std::string(100000, '-') + "1\n";
    EXPECT_EQ(RunCode(unary).Error.Number, 1046);

    // An array of 10000001 elements is refused with error 7, as is a single text of 100000000
    // blanks below.
    Result big = RunCode("ReDim a(10000000)\n");
    EXPECT_EQ(big.Error.Number, 7);
    Result longText = RunCode("s = Space(100000000)\n");
    EXPECT_EQ(longText.Error.Number, 7);
}

namespace {

// An empty folder of its own under the test's work folder, for a host to hand out as the run's
// current folder.
std::filesystem::path FreshFolder(const std::string& name) {
    // Each name gets its own folder, with a blank in it, under the test work folder; remove_all
    // first clears what an earlier run left there.
    std::filesystem::path p = std::filesystem::path(ZV_TEST_WORK_DIR) / ("basic files " + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// host.Folder becomes the run's current folder, so every relative name the script uses lands
// inside the given folder.
Result RunIn(const std::filesystem::path& folder, const std::string& code) {
    FakeHost host;
    host.Folder = folder.string();
    return RunCode(code, &host);
}

} // namespace

// Print # uses the Debug.Print rules. A comma puts "b" in column 15, Spc(2) writes two blanks, and
// Tab(8) pads to column 8, giving "x  y   z". Write # quotes texts and writes True, Null and dates
// as #TRUE#, #NULL# and #2024-01-31#. LOF 10 is "one" and "two", each with CR LF. Get #1, 5, b
// reads the low byte of n = -2, which is 254. In the random file, LOF 18 is the whole first
// 10-byte record plus 8 bytes of the second.
TEST(BasicFiles, EachFileStatementWritesAndReadsAsTheLanguageDoes) {
    struct Case {
        const char* Name;
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"print # with semicolons, commas, Spc and Tab",
         "Open \"p.txt\" For Output As #1\n"
         "Print #1, \"a\"; \"b\"\nPrint #1, 5; -3; \"x\"\nPrint #1, \"a\", \"b\"\n"
         "Print #1, \"x\"; Spc(2); \"y\"; Tab(8); \"z\"\nPrint #1, \"no newline\";\nPrint #1, \" end\"\nPrint #1,\n"
         "Close #1\n"
         "Open \"p.txt\" For Input As #1\nDo While Not EOF(1)\n Line Input #1, l\n Debug.Print \"[\" & l & \"]\"\nLoop\nClose\n",
         "[ab]\n[ 5 -3 x]\n[a             b]\n[x  y   z]\n[no newline end]\n[]\n"},
        {"write # and input # give the values back",
         "Open \"w.txt\" For Output As #1\n"
         "Write #1, \"text, with comma\", 42, 1.5, True, Null, #2024-01-31#\nWrite #1, \"second\"\nClose #1\n"
         "Open \"w.txt\" For Input As #1\nLine Input #1, raw\nDebug.Print raw\nClose #1\n"
         "Open \"w.txt\" For Input As #1\nInput #1, s, n, d, b, z, dt\n"
         "Debug.Print s; \"|\"; TypeName(n); n; \"|\"; d; \"|\"; b; \"|\"; IsNull(z); \"|\"; Year(dt)\n"
         "Input #1, t\nDebug.Print t, EOF(1)\nClose #1\n",
         "\"text, with comma\",42,1.5,#TRUE#,#NULL#,#2024-01-31#\ntext, with comma|Long 42 | 1.5 |True|True| 2024 \nsecond        True\n"},
        {"append, FreeFile and LOF",
         "Open \"a.txt\" For Output As #1: Print #1, \"one\": Close #1\n"
         "Open \"a.txt\" For Append As #1: Print #1, \"two\": Close #1\n"
         "f = FreeFile\nOpen \"a.txt\" For Input Access Read Shared As f\nDebug.Print LOF(f) & \",\" & f & \",\" & FreeFile\n"
         "Line Input #f, x: Line Input #f, y\nDebug.Print x & y & EOF(f)\nClose f\n",
         "10,1,2\nonetwoTrue\n"},
        {"binary get and put by declared type",
         "Dim n As Integer, l As Long, s As String, b As Byte\nOpen \"b.bin\" For Binary As #1\n"
         "Put #1, , 258\nn = -2: Put #1, , n\nPut #1, , \"hey\"\nDebug.Print LOF(1), Seek(1)\n"
         "Get #1, 1, l\nGet #1, , n\ns = Space(3): Get #1, , s\nDebug.Print l, n, s, EOF(1)\n"
         "Get #1, 5, b\nDebug.Print b\nSeek #1, 7\nDebug.Print Input(3, #1)\nClose #1\n",
         " 9             10 \n 258          -2            hey           True\n 254 \nhey\n"},
        {"random records",
         "Dim v As String\nOpen \"r.dat\" For Random As #1 Len = 10\nPut #1, 2, \"second\"\nPut #1, 1, \"first\"\n"
         "Get #1, 2, v\nDebug.Print v, LOF(1), Loc(1)\nGet #1, 1, v\nDebug.Print v\nClose #1\n",
         "second         18            2 \nfirst\n"},
        {"kill, dir, filecopy, name, mkdir, rmdir, chdir and curdir",
         "MkDir \"sub\"\nOpen \"sub/a.txt\" For Output As #1: Print #1, \"12345\": Close #1\n"
         "FileCopy \"sub/a.txt\", \"sub/b.txt\"\nName \"sub/b.txt\" As \"sub/c.log\"\nDebug.Print FileLen(\"sub/c.log\")\n"
         "d = Dir(\"sub/*.*\")\nDo While d <> \"\": s = s & d & \";\": d = Dir(): Loop\nDebug.Print s\n"
         "Debug.Print Dir(\"sub/*.LOG\") & \"|\" & Dir() & \"|\" & Dir(\"sub/none*\")\n"
         "Debug.Print Dir(\"s*\") & \"|\" & Dir(\"s*\", vbDirectory), (GetAttr(\"sub\") And vbDirectory) <> 0\n"
         "Debug.Print Abs(DateDiff(\"s\", FileDateTime(\"sub/a.txt\"), Now)) < 600\n"
         "Kill \"sub/*.txt\"\nDebug.Print Dir(\"sub/\")\nChDir \"sub\"\nDebug.Print Right(CurDir, 3)\n"
         "Open \"no point\" For Output As #1: Close\nKill \"*.*\"\nDebug.Print Dir(\"*\") = \"\"\n"
         "ChDir \"..\"\nRmDir \"sub\"\nDebug.Print Dir(\"*\", vbDirectory) = \"\"\n",
         " 7 \na.txt;c.log;\nc.log||\n|sub          True\nTrue\nc.log\nsub\nTrue\nTrue\n"},
    };
    // Each case gets a fresh folder named after it, so files of one case never affect another.
    for (const Case& c : cases) {
        std::filesystem::path folder = FreshFolder(c.Name);
        Result r = RunIn(folder, c.Code);
        EXPECT_TRUE(r.Ok) << c.Name << ": line " << r.Error.Line << " #" << r.Error.Number << " " << r.Error.Text;
        EXPECT_EQ(r.Out, c.Expected) << c.Name;
    }
    // Relative names start from the host's folder, not the process's; files left open are
    // closed when the run ends, so their text is all there.
    std::filesystem::path folder = FreshFolder("host folder");
    // #7 is never closed; the run's end must close it.
    ASSERT_TRUE(RunIn(folder, "Open \"left open.txt\" For Output As #7\nPrint #7, \"kept\"\n").Ok);
    std::ifstream in(folder / "left open.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Print # ends lines with CR LF, and the text arrives complete even though the script never
    // closed the file.
    EXPECT_EQ(text, "kept\r\n");
    // Nothing may land in the process's own current folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "left open.txt"));

    // The folder ChDir moved to stays the engine's for its next run.
    FakeHost host;
    host.Folder = folder.string();
    BasicEngine engine(&host);
    // Both runs use one engine: the folder set by ChDir in the first run is where the second run's
    // relative name is created.
    ASSERT_TRUE(engine.RunThis("MkDir \"sub\"\nChDir \"sub\"\n")) << engine.ErrorText();
    ASSERT_TRUE(engine.RunThis("Open \"in sub.txt\" For Output As #1\nClose\n")) << engine.ErrorText();
    EXPECT_TRUE(std::filesystem::exists(folder / "sub" / "in sub.txt"));
}

TEST(BasicCases, EachCaseGivesTheLanguagesResult) {
    // The same table runs through a task's SCRIPT step in the end-to-end tests.
    for (const auto& c : testcases::kScriptCases) {
        // Each shared case runs in a fresh folder of its own, and the script text is built with
        // that folder's path.
        std::filesystem::path folder = FreshFolder(c.Name);
        Result r = RunIn(folder, testcases::ScriptCaseText(folder.string(), c));
        EXPECT_TRUE(r.Ok) << c.Name << ": line " << r.Error.Line << " #" << r.Error.Number << " " << r.Error.Text;
        // The case's result is whatever the script wrote to result.txt in its folder, not what it
        // printed.
        std::ifstream in(folder / "result.txt", std::ios::binary);
        std::string result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(result, c.Expected) << c.Name;
    }
    // The cases that reach the bound of what a run holds leave the process well below 1.5 GB.
    if (const auto peak = testcases::PeakMemoryBytes()) {
        // Shifting right by 20 bits turns bytes into MiB.
        std::printf("peak memory of the process: %llu MiB\n", static_cast<unsigned long long>(*peak >> 20));
        // 1536 << 20 is 1536 MiB, the 1.5 GB named above.
        EXPECT_LT(*peak, 1536ull << 20);
    }
}

TEST(BasicCases, AStatementThatWouldPassTheMemoryBoundFailsAtItsOwnLine) {
    // Without a handler the run ends with error 7 at the statement that asked, whether that is a
    // call deep in a recursion or a built-in making copies.
    struct Case {
        // Line is where the error must point, not where the large text was made.
        const char* Code;
        int32_t Line;
    } cases[] = {
        {"Function R(s, n)\n  If n = 0 Then R = Len(s) Else R = R(s & \"x\", n - 1)\nEnd Function\n"
         "big = Space(62914560)\nx = R(big, 20)\n",
         2},
        {"big = Space(62914560)\nn = 1\nx = Array(big, big, big, big, big, big, big, big, big, big, big, big, big, big, "
         "big, big, big, big, big, big)\n",
         3},
    };
    // Space(62914560) is 60 MiB of blanks. Twenty levels of recursion in the first case, or twenty
    // array elements in the second, each at least that size, would come to 1200 MiB.
    for (const auto& c : cases) {
        Result r = RunCode(c.Code);
        EXPECT_FALSE(r.Ok) << c.Code;
        EXPECT_EQ(r.Error.Number, 7) << c.Code;
        EXPECT_EQ(r.Error.Line, c.Line) << c.Code;
    }
}

TEST(BasicFiles, FailuresCarryTheLanguagesNumbersAndLoseNothing) {
    struct Case {
        const char* Code;
        int32_t Line, Number;
        const char* Text;
    } cases[] = {
        {"Open \"missing.txt\" For Input As #1\n", 1, 53, "File not found"},
        {"Open \"x.txt\" For Output As #1\nOpen \"y.txt\" For Output As #1\n", 2, 55, "File already open"},
        {"Open \"x.txt\" For Output As #1\nOpen \"x.txt\" For Input As #2\n", 2, 55, "File already open"},
        {"Print #3, \"x\"\n", 1, 52, "Bad file name or number"},
        {"Open \"x.txt\" For Output As #600\n", 1, 52, "Bad file name or number"},
        {"Open \"x.txt\" For Output As #1\nClose\nOpen \"x.txt\" For Input As #1\nPrint #1, \"y\"\n", 4, 54, "Bad file mode"},
        {"Open \"x.txt\" For Output As #1\nClose\nOpen \"x.txt\" For Input As #1\nLine Input #1, l\n", 4, 62,
         "Input past end of file"},
        {"Open \"x.txt\" For Output As #1\nPrint #1, \"a,b\"\nClose\nOpen \"x.txt\" For Input As #1\nInput #1, a, b, c\n", 5, 62,
         "Input past end of file"},
        {"Kill \"nothing*\"\n", 1, 53, "File not found"},
        {"Open \"x.txt\" For Output As #1\nKill \"x.txt\"\n", 2, 55, "File already open"},
        {"RmDir \"nodir\"\n", 1, 76, "Path not found"},
        {"MkDir \"no/such/dir\"\n", 1, 76, "Path not found"},
        {"MkDir \"d\"\nMkDir \"d\"\n", 2, 75, "Path/File access error"},
        {"MkDir \"d\"\nOpen \"d/f\" For Output As #1\nClose\nRmDir \"d\"\n", 4, 75, "Path/File access error"},
        {"Open \"a\" For Output As #1\nOpen \"b\" For Output As #2\nClose\nName \"a\" As \"b\"\n", 4, 58,
         "File already exists"},
        {"FileCopy \"nothing\", \"copy\"\n", 1, 53, "File not found"},
        {"x = FileLen(\"nothing\")\n", 1, 53, "File not found"},
        {"x = Dir()\n", 1, 5, "Invalid procedure call or argument"},
        {"ChDir \"nowhere\"\n", 1, 76, "Path not found"},
        {"Open \"\" For Output As #1\n", 1, 52, "Bad file name or number"},
        {"Open \"b\" For Binary As #1\nGet #1, 0, x\n", 2, 63, "Bad record number"},
        {"AppActivate \"No Such Window\"\n", 1, 5, "Invalid procedure call or argument"},
        {"x = 1\nReturn\n", 2, 3, "Return without GoSub"},
    };
    // All cases share the "failures" folder, and FreshFolder empties it each time, so x.txt from
    // one case is gone before the next. Input #1, a, b, c fails with 62 because the file holds
    // only two fields.
    for (const Case& c : cases) {
        std::filesystem::path folder = FreshFolder("failures");
        Result r = RunIn(folder, c.Code);
        ASSERT_FALSE(r.Ok) << c.Code;
        EXPECT_EQ(r.Error.Line, c.Line) << c.Code;
        EXPECT_EQ(r.Error.Number, c.Number) << c.Code;
        EXPECT_EQ(r.Error.Text, c.Text) << c.Code;
    }
    // A handler takes them like any other error, and the file that was there stays.
    std::filesystem::path folder = FreshFolder("handled");
    // Naming a file into a path under itself fails. Resume Next carries on, and keep.txt must
    // still hold "data".
    Result r = RunIn(folder,
                     "Open \"keep.txt\" For Output As #1: Print #1, \"data\": Close\n"
                     "On Error Resume Next\nName \"keep.txt\" As \"keep.txt/x\"\nDebug.Print Err.Number <> 0\nErr.Clear\n"
                     "Open \"keep.txt\" For Input As #1\nLine Input #1, l\nDebug.Print l\n");
    ASSERT_TRUE(r.Ok) << r.Error.Text;
    EXPECT_EQ(r.Out, "True\ndata\n");

    // The fuzzer's fences: names outside the root folder, and writing past the limit.
    FakeHost host;
    host.Folder = folder.string();
    BasicEngine engine(&host);
    // FileRoot limits file names to this folder, so "../escape.txt" is refused with error 70 and
    // no file appears beside the folder.
    engine.FileRoot = folder.string();
    // 100 bytes, so Print #1, Space(200) fails with 61 while a short line fits.
    engine.FileWriteLimit = 100;
    EXPECT_FALSE(engine.RunThis("Open \"../escape.txt\" For Output As #1\n"));
    EXPECT_EQ(engine.ErrorNumber(), 70);
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape.txt"));
    EXPECT_FALSE(engine.RunThis("Open \"big.txt\" For Output As #1\nPrint #1, Space(200)\n"));
    EXPECT_EQ(engine.ErrorNumber(), 61);
    // A run that stays under the limit and inside the root succeeds.
    EXPECT_TRUE(engine.RunThis("Open \"small.txt\" For Output As #1\nPrint #1, \"fits\"\n"));
}

// AddTwo calls AddOne twice, and Main calls AddOne once, so n ends at 3. Named arguments ignore
// case (length:=2). F(1, c:=5) is 1 + 10 + 5 = 16, and F(c:=1, a:=2) is 2 + 10 + 1 = 13, with b
// taking its default of 10.
TEST(BasicStatements, GoSubReturnNamedArgumentsAndAppActivate) {
    struct Case {
        const char* Name;
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"gosub returns after the call",
         "Sub Main\n  GoSub AddOne\n  GoSub AddTwo\n  Debug.Print n\n  Exit Sub\nAddOne:\n  n = n + 1\n  Return\n"
         "AddTwo:\n  GoSub AddOne\n  GoSub AddOne\n  Return\nEnd Sub\n",
         " 3 \n"},
        {"gosub in a one-line if and at module level",
         "For i = 1 To 3\n If i <> 2 Then GoSub Show\nNext\nEnd\nShow:\n Debug.Print i\n Return\n", " 1 \n 3 \n"},
        {"named arguments of built-ins",
         "Debug.Print Mid(\"abcdef\", Start:=2, Length:=3), Mid(\"abcdef\", 3, length:=2), "
         "InStr(String1:=\"hello\", String2:=\"l\"), Replace(\"a-b-c\", \"-\", \"+\", Count:=1)\n",
         "bcd           cd             3            a+b-c\n"},
        {"named arguments of procedures",
         "Function F(a, Optional b = 10, Optional c = 100)\n F = a + b + c\nEnd Function\n"
         "Sub S(x, y)\n Debug.Print x & y\nEnd Sub\nDebug.Print F(1, c:=5), F(c:=1, a:=2)\nS y:=\"2\", x:=\"1\"\n",
         " 16            13 \n12\n"},
        {"named arguments of Err.Raise",
         "On Error Resume Next\nErr.Raise Description:=\"named\", Number:=1234\nDebug.Print Err.Number & \" \" & Err.Description\n",
         "1234 named\n"},
        {"dates in # stay dates next to file numbers",
         "Debug.Print #1/2/2024#\nx = Array(#2/3/2024#, 1)\nDebug.Print x(0), Year(#2024-05-06#)\n", "1/2/2024\n2/3/2024       2024 \n"},
        {"appactivate goes to the host", "AppActivate \"Notepad\"\nAppActivate Title:=\"Calc\", Wait:=True\n", ""},
    };
    for (const Case& c : cases) {
        FakeHost host;
        Result r = RunCode(c.Code, &host);
        EXPECT_TRUE(r.Ok) << c.Name << ": line " << r.Error.Line << " #" << r.Error.Number << " " << r.Error.Text;
        EXPECT_EQ(r.Out, c.Expected) << c.Name;
        // The prefix check picks out the AppActivate case by its name, so Activated is checked
        // only where calls were made.
        if (std::string(c.Name).rfind("appactivate", 0) == 0) {
            EXPECT_EQ(host.Activated, (std::vector<std::string>{"Notepad", "Calc|wait"}));
        }
    }
    FakeHost host;
    // Named arguments in any order still reach MsgBox as prompt "hi", buttons 0 and title "T".
    ASSERT_TRUE(RunCode("MsgBox Title:=\"T\", Prompt:=\"hi\"\n", &host).Ok);
    EXPECT_EQ(host.Boxes, std::vector<std::string>{"hi|0|T"});

    // What the engine refuses: compile errors with their line, naming what is wrong.
    struct Refused {
        const char* Code;
        int32_t Line, Number;
        const char* Text;
    } refused[] = {
        {"x = 1\nDeclare Function GetTickCount Lib \"kernel32\" () As Long\n", 2, 1002,
         "'Declare' is not supported: scripts cannot call functions of DLLs"},
        {"Private Declare Sub Sleep Lib \"kernel32\" (ByVal ms As Long)\n", 1, 1002,
         "'Declare' is not supported: scripts cannot call functions of DLLs"},
        {"x = Mid(\"a\", Begin:=1)\n", 1, 448, "Named argument not found: 'begin'"},
        {"x = Mid(Start:=1, \"a\")\n", 1, 1002, "Expected named argument"},
        {"x = Mid(\"abc\", 2, Start:=1)\n", 1, 1002, "Named argument already specified: 'start'"},
        {"Dim a(2)\nx = a(i:=1)\n", 2, 446, "Named arguments are not allowed here"},
        {"GoSub Nowhere\n", 1, 1045, "Label not defined: 'nowhere'"},
        {"Open \"x\" For Reading As #1\n", 1, 1002, "Expected 'Input', 'Output', 'Append', 'Binary' or 'Random'"},
    };
    // Each refused script fails at compile time with the exact text; argument names are shown
    // lowercased, as in 'begin' and 'start'.
    for (const Refused& c : refused) {
        Result r = RunCode(c.Code);
        ASSERT_FALSE(r.Ok) << c.Code;
        EXPECT_EQ(r.Error.Line, c.Line) << c.Code;
        EXPECT_EQ(r.Error.Number, c.Number) << c.Code;
        EXPECT_EQ(r.Error.Text, c.Text) << c.Code;
    }
    // In the hidden code (LEGACY.BAS) the text says so, instead of "Expected expression".
    BasicEngine engine;
    // This engine has no host, and the hidden code alone holds the Declare the engine refuses.
    engine.SetHiddenCode("Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n");
    EXPECT_FALSE(engine.RunThis("x = 1\n"));
    EXPECT_EQ(engine.ErrorText(), "Hidden code: 'Declare' is not supported: scripts cannot call functions of DLLs");
    // The line refers to the hidden code's own first line, not the script's.
    EXPECT_EQ(engine.ErrorLine(), 1);
}

// Length and position count characters, not bytes: "Grüße" has length 5, and InStr finds "ß" at 4.
// Asc("日") is 63 because the character lies outside the code page. AscW(ChrW(&HFFFD)) is -3,
// because AscW gives a signed 16-bit value: 65533 - 65536 = -3. Text compare finds "ü" in "GRÜSSE"
// at 3, while binary compare gives 0.
TEST(BasicText, FunctionsCountCharactersAsTheLanguageDoes) {
    struct Case {
        const char* Expr;
        const char* Expected;
    } cases[] = {
        {"Len(\"Grüße\") & \" \" & Len(\"日本.txt\") & \" \" & Len(\"äöü\")", "5 6 3"},
        {"Left(\"Grüße\", 3) & \"|\" & Right(\"Grüße\", 2) & \"|\" & Mid(\"Grüße\", 3, 2)", "Grü|ße|üß"},
        {"Left(\"日本.txt\", 2) & \"|\" & Mid(\"日本.txt\", 2) & \"|\" & Right(\"日本.txt\", 4)", "日本|本.txt|.txt"},
        {"Mid(\"äöü\", 2, 1) & \"|\" & Mid(\"äöü\", 4) & \"|\" & Len(Mid(\"äöü\", 3))", "ö||1"},
        {"InStr(\"Grüße\", \"ß\") & InStr(\"日本.txt\", \".txt\") & InStr(2, \"äöüäöü\", \"ä\") & InStrRev(\"äöüäöü\", \"ö\")",
         "4345"},
        {"InStr(1, \"GRÜSSE\", \"ü\", vbTextCompare) & InStr(\"GRÜSSE\", \"ü\") & InStrRev(\"äöüÄÖÜ\", \"ä\", -1, vbTextCompare)",
         "304"},
        {"UCase(\"grüße\") & \" \" & LCase(\"ÄÖÜ\") & \" \" & UCase(\"äöü\")", "GRÜßE äöü ÄÖÜ"},
        {"UCase(\"привет ωσ\") & \" \" & LCase(\"ΑΒΓ ĞŞ\")", "ПРИВЕТ ΩΣ αβγ ğş"},
        {"StrComp(\"ä\", \"Ä\", vbTextCompare) & StrComp(\"äöü\", \"ÄÖÜ\") & StrComp(\"ÄÖÜ\", \"äöü\")", "01-1"},
        {"Asc(\"ü\") & \" \" & AscW(\"ü\") & \" \" & AscW(\"日\") & \" \" & Asc(\"日\") & \" \" & AscW(ChrW(&HFFFD))",
         "252 252 26085 63 -3"},
        {"(Chr(252) = \"ü\") & (ChrW(26085) = \"日\") & (ChrW(&H65E5) & ChrW(&H672C) = \"日本\") & Len(Chr(252))",
         "TrueTrueTrue1"},
        {"\"[\" & Space(2) & \"äöü]\" & String(3, \"ä\") & String(2, \"日本\") & (String(2, 252) = \"üü\")",
         "[  äöü]äää日日True"},
        {"Replace(\"Grüße\", \"ü\", \"ue\") & \"|\" & Replace(\"äöü\", \"Ö\", \"o\", 1, -1, vbTextCompare) & \"|\" & "
         "Replace(\"日本.txt\", \"日\", \"x\", 2)",
         "Grueße|äoü|本.txt"},
        {"StrReverse(\"Grüße\") & \"|\" & Trim(\"  äöü \") & \"|\" & Split(\"ä;ö;ü\", \";\")(2) & UBound(Split(\"äöü\", \"ö\"))",
         "eßürG|äöü|ü1"},
        {"(\"äöü\" Like \"?ö?\") & (\"Grüße\" Like \"Gr[ü]*\") & (\"日本.txt\" Like \"??.*\") & (\"ÄÖÜ\" Like \"[Ä-Ü]*\")",
         "TrueTrueTrueTrue"},
        // Texts of 8-bit files and Chr are Windows-1252 bytes: the same characters as UTF-8 ones.
        {"Len(\"Gr\" & Chr(252) & \"ße\") & (UCase(Chr(252) & \"ß\") = \"Üß\") & InStr(\"Grüße\", Chr(252)) & "
         "InStr(\"Gr\" & Chr(252) & \"ße\", \"ß\")",
         "5True34"},
    };
    // Every expression goes through Eval, the same way as the operator table.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.Expr), c.Expected) << c.Expr;

    Result statements = RunCode(
        "s = \"Grüße\": Mid(s, 3, 1) = \"ue\": Debug.Print s\n"
        "t = \"Grüße\": Mid(t, 3) = \"üü\": Debug.Print t\n"
        "u = \"12345\": LSet u = \"äö\": v = \"12345\": RSet v = \"äö\": w = \"ab\": LSet w = \"äöü\"\n"
        "Debug.Print \"[\" & u & \"][\" & v & \"][\" & w & \"]\"\n"
        "Option Compare Text\nDebug.Print \"ÄÖÜ\" = \"äöü\", \"Grüße\" Like \"GRÜ*\"\n");
    ASSERT_TRUE(statements.Ok) << statements.Error.Text;
    // Mid(s, 3, 1) = "ue" replaces one character with "u", giving "Gruße", and Mid(t, 3) = "üü"
    // replaces two. LSet and RSet keep the 5 characters of "12345", padding "äö" with three
    // blanks. LSet into "ab" cuts "äöü" to two characters.
    EXPECT_EQ(statements.Out, "Gruße\nGrüüe\n[äö   ][   äö][äö]\nTrue          True\n");

    // Mid over every character, forwards and backwards, of a text that mixes ASCII, UTF-8
    // (one character beyond the BMP) and lone bytes (a lead byte, continuation bytes, one at the end).
    Result walk = RunCode(
        "s = \"x\" & ChrW(233) & Chr(233) & ChrW(26085) & Chr(169) & Chr(169) & \"y😀z\" & Chr(226)\n"
        "n = Len(s)\nFor i = 1 To n: f = f & Mid(s, i, 1): Next\nFor i = n To 1 Step -1: b = Mid(s, i, 1) & b: Next\n"
        "p = 0: Do: p = InStr(p + 1, s, Chr(169)): If p > 0 Then h = h & p & \",\"\nLoop While p > 0\n"
        "Debug.Print n; f = s; b = s; InStr(s, \"y\"); InStr(s, \"😀\"); Right(s, 3) = \"😀z\" & Chr(226); h;\n"
        "Debug.Print StrReverse(StrReverse(s)) = s; InStrRev(s, Chr(169)); Mid(StrReverse(s), 2, 1) = \"z\"\n");
    // s has 10 characters: x, é, Chr(233), 日, two Chr(169), y, the emoji, z and Chr(226). So "y"
    // is at 7, the emoji at 8, and the lone bytes at 5 and 6.
    ASSERT_TRUE(walk.Ok) << walk.Error.Text;
    EXPECT_EQ(walk.Out, " 10 TrueTrue 7  8 True5,6,True 6 True\n");

    // An 8-bit script: its texts are Windows-1252 bytes, counted and changed as characters.
    Result ansi = RunCode("Debug.Print Len(\"Gr\xFC\xDF\x65\"); UCase(\"gr\xFC\xDF\x65 \xE0\xFF\")\n");
    EXPECT_EQ(text::ToBytes(ansi.Out), " 5 GR\xDC\xDF\x45 \xC0\x9F\n");
    // 12 characters: " 5 " is 3, "GRÜßE" is 5, the blank and the two letters are 3, and the
    // newline is 1.
    EXPECT_EQ(text::CharCount(ansi.Out), 12u);
    // A script saved as UTF-16 keeps every character.
    std::string utf16Path = std::string(ZV_TEST_WORK_DIR) + "/text utf16.bas";
    {
        std::ofstream f(utf16Path, std::ios::binary);
        f << std::string("\xFF\xFE", 2);
        // Each UTF-16 unit is written low byte first; the emoji goes in as its two surrogate
        // units.
        for (char16_t c : std::u16string(u"Debug.Print Len(\"日本\") & \"日本 \U0001F600\"\r\n")) f << static_cast<char>(c & 0xFF) << static_cast<char>(c >> 8);
    }
    FakeHost host;
    BasicEngine engine(&host);
    ASSERT_TRUE(engine.RunFile(utf16Path)) << engine.ErrorText();
    // Len counts the two characters of "日本", and the emoji comes through whole after the UTF-16
    // file is read.
    EXPECT_EQ(host.Out, "2日本 \U0001F600\n");
}

// Lone bytes joined into what would read as one UTF-8 sequence stay characters of their own, and
// leave as the bytes they were; texts that need no escape keep their bytes.
TEST(BasicText, JoinedBytesKeepTheirCharactersAndBytes) {
    // Every pair and a sample of triples of 8-bit characters, joined one to the next.
    for (int a = 0x80; a < 0x100; ++a) {
        // Every pair of high bytes, from 0x80 to 0xFF, is checked, including pairs that together
        // would form a valid UTF-8 sequence.
        for (int b = 0x80; b < 0x100; ++b) {
            // AppendText gets the second byte as a separate text; the join must not merge it with
            // the first into one character.
            std::string joined(1, static_cast<char>(a));
            text::AppendText(joined, std::string(1, static_cast<char>(b)));
            // ASSERT stops at the first pair that fails, instead of reporting thousands of them.
            ASSERT_EQ(text::CharCount(joined), 2u) << a << " " << b;
            ASSERT_EQ(text::ToBytes(joined), std::string({static_cast<char>(a), static_cast<char>(b)})) << a << " " << b;
            // The offset (a + b) % 7 moves the stride of 7 for each pair, so about 18 different
            // third bytes are tried per pair and, over all pairs, every third byte comes up.
            for (int c = 0x80 + (a + b) % 7; c < 0x100; c += 7) {
                std::string three = joined;
                text::AppendText(three, std::string(1, static_cast<char>(c)));
                ASSERT_EQ(text::CharCount(three), 3u) << a << " " << b << " " << c;
                ASSERT_EQ(text::ToBytes(three), std::string({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)}));
            }
        }
    }
    // A four-byte sequence built byte by byte, and pieces longer than a byte.
    std::string emoji;
    // Each byte is appended on its own, so the four lone bytes stay four characters, even though
    // their bytes together spell one emoji.
    for (char b : std::string("\xF0\x9F\x98\x80")) text::AppendText(emoji, std::string(1, b));
    EXPECT_EQ(text::CharCount(emoji), 4u);
    EXPECT_EQ(text::ToBytes(emoji), "\xF0\x9F\x98\x80");
    std::string mixed = "Grüße \xE2\x82";
    text::AppendText(mixed, "\xAC und ü");
    // The euro sign's three bytes arrive split across two texts and count as three characters: 6
    // for "Grüße ", 3 bytes, and 6 for " und ü" make 15.
    EXPECT_EQ(text::CharCount(mixed), 15u);
    EXPECT_EQ(text::ToBytes(mixed), "Grüße \xE2\x82\xAC und ü");
    // Nothing to escape: the bytes stay as they were.
    for (const auto& [left, right] : {std::pair<std::string, std::string>{"ü", "\xBC"}, {"\xC3", "A"}, {"\xC3", "\xC3"},
                                      {"\xBC", "\xBC"}, {"日", "本"}, {"\xC1\x80", "\x80"}}) {
        std::string joined = left;
        text::AppendText(joined, right);
        EXPECT_EQ(joined, left + right) << left << right;
    }
    // Bytes from outside come back byte for byte, those that look like an escaped byte too, and
    // cost nothing when none do.
    const std::string outside("\xC0\x80\xC1\xBF\xC3\xBC\xC0\xC0\x81x\xC1", 11);
    const std::string kept = text::FromBytes(outside);
    EXPECT_EQ(text::ToBytes(kept), outside);
    EXPECT_EQ(text::CharCount(kept), 10u);
    // With nothing that looks escaped, FromBytes returns its input unchanged.
    EXPECT_EQ(text::FromBytes("\xC3\xBC\xFF\xC0 A"), "\xC3\xBC\xFF\xC0 A");

    // A Debug.Print line left open and continued, and an 8-bit script holding such bytes.
    Result printed = RunCode("Debug.Print Chr(195);\nDebug.Print Chr(188)\n");
    ASSERT_TRUE(printed.Ok) << printed.Error.Text;
    EXPECT_EQ(text::ToBytes(printed.Out), "\xC3\xBC\n");
    EXPECT_EQ(text::CharCount(printed.Out), 3u);
    const std::string scriptPath = std::string(ZV_TEST_WORK_DIR) + "/text escaped.bas";
    {
        std::ofstream f(scriptPath, std::ios::binary);
        // The file holds C0 80 inside a string literal; the script counts them as two characters,
        // and they print as the same two bytes.
        f << "Debug.Print Len(\"\xC0\x80\"); \"\xC0\x80\"\r\n";
    }
    FakeHost host;
    BasicEngine engine(&host);
    ASSERT_TRUE(engine.RunFile(scriptPath)) << engine.ErrorText();
    EXPECT_EQ(text::ToBytes(host.Out), " 2 \xC0\x80\n");
}

TEST(BasicText, NamesReachTheFileSystemWhole) {
    std::filesystem::path folder = FreshFolder("names");
    Result r = RunIn(folder,
                     "Open \"Grüße.txt\" For Output As #1\nPrint #1, \"Grüße\"; Tab(8); \"|\"\nClose #1\n"
                     "Open \"Gr\" & Chr(252) & \"ße.txt\" For Input As #1\nDebug.Print Input(3, #1); \"|\"; LOF(1)\nClose #1\n"
                     "Open \"日本.txt\" For Output As #2\nClose #2\n"
                     "Debug.Print Dir(Left(\"日本.txt\", 2) & \"*\"), Dir(\"?????.TXT\")\n"
                     "MkDir \"Ördner\"\nName \"日本.txt\" As \"Ördner/日本.txt\"\n"
                     "FileCopy \"Ördner/日本.txt\", \"Grüße-Kopie.txt\"\n"
                     "Debug.Print Dir(\"Ördner/日*.TXT\"), Dir(\"gr*\"), Dir(), FileLen(\"Grüße-Kopie.txt\")\n"
                     "Kill \"Grüße-*\"\nDebug.Print Dir(\"gr*\") & \"|\" & Dir()\n");
    ASSERT_TRUE(r.Ok) << "line " << r.Error.Line << " #" << r.Error.Number << " " << r.Error.Text;
    EXPECT_EQ(r.Out,
              "Grü| 12 \n"
              "日本.txt        Grüße.txt\n"
              "日本.txt        Grüße-Kopie.txt             Grüße.txt      0 \n"
              "Grüße.txt|\n");
    // The UTF-8 name goes through char8_t, so the path is built from UTF-8 whatever the platform's
    // narrow encoding is.
    auto named = [&](const char* utf8) { return folder / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8))); };
    EXPECT_TRUE(std::filesystem::exists(named("Grüße.txt")));
    EXPECT_TRUE(std::filesystem::exists(named("Ördner/日本.txt")));
    // Kill "Grüße-*" removed the copy, while "Grüße.txt" and the renamed file remain.
    EXPECT_FALSE(std::filesystem::exists(named("Grüße-Kopie.txt")));
}

// Texts between scripts and the system: what the system is given (UTF-8 for its wide calls, its
// code page for its 8-bit texts) and what a script gets back from it, for texts of both kinds a
// script holds (UTF-8 from a UTF-8 script or ChrW, Windows-1252 bytes from an 8-bit one or Chr).
TEST(BasicText, TextsCrossToTheSystemAndBackWithEveryCharacter) {
    // Windows-1252 is the code page for every case below.
    const text::CodePage& page = text::Windows1252Page();
    struct Case {
        const char* Name;
        std::string Script;   // the text as a script holds it
        std::string System;   // in UTF-8, as the wide calls take it
        std::string Back;     // the system's text as a script gets it
        std::string CodePage; // in the 8-bit code page
        bool SameCharacters = true; // the script's characters come back (not so for surrogates)
    } cases[] = {
        {"ascii", "plain", "plain", "plain", "plain"},
        {"utf-8 letters of the code page come back as its bytes", "Grüße", "Grüße", "Gr\xFC\xDF\x65", "Gr\xFC\xDF\x65"},
        {"bytes of the code page", "Gr\xFC\xDF\x65 \x80", "Grüße €", "Gr\xFC\xDF\x65 \x80", "Gr\xFC\xDF\x65 \x80"},
        {"beyond the code page", "日本 Grüße", "日本 Grüße", "日本 Gr\xFC\xDF\x65", "?? Gr\xFC\xDF\x65"},
        {"a byte that would start a sequence with the next is written as utf-8", "\xC3\x83\xC2\xA9 x\xC3\x83",
         "Ã© xÃ", "\xC3\x83\xA9 x\xC3", "\xC3\xA9 x\xC3"},
        {"both kinds in one text", "\xE9t\xE9 日\xE9", "été 日é", "\xE9t\xE9 日\xE9", "\xE9t\xE9 ?\xE9"},
        {"a surrogate pair made by ChrW is one character", "\xED\xA0\xBD\xED\xB8\x80!", "\U0001F600!",
         "\U0001F600!", "?!", false},
        {"a surrogate alone has no character", "\xED\xA0\xBDx", "\uFFFDx", "\uFFFDx", "?x", false},
        {"a byte escaped where it was joined to a continuation byte", "\xC1\x83\xBC \xC1\x80\xA9", "Ã¼ À©",
         "\xC3\x83\xBC \xC3\x80\xA9", "\xC3\xBC \xC0\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::ToSystemUtf8(c.Script, page), c.System) << c.Name;
        EXPECT_EQ(text::FromSystemUtf8(c.System, page), c.Back) << c.Name;
        EXPECT_EQ(text::ToCodePage(c.Script, page), c.CodePage) << c.Name;
        // What comes back is the same characters: to the system again, it is the same text.
        EXPECT_EQ(text::ToSystemUtf8(c.Back, page), c.System) << c.Name;
        // Surrogate texts come back as different characters, so only the other cases compare as
        // equal texts.
        if (c.SameCharacters) {
            EXPECT_EQ(text::CompareTexts(c.Back, c.Script, false), 0) << c.Name;
        }
    }
    // An 8-bit text of the system: each byte a character of the code page, even where the bytes
    // look like UTF-8.
    EXPECT_EQ(text::FromCodePage("\xC3\xA9\xFC", page), "Ã©ü");
    EXPECT_EQ(FromSystemAnsi("\xC3\xA9\xFC"), "\xC3\x83\xA9\xFC");
    // Characters of the code page become its bytes, and each character it lacks becomes one "?".
    EXPECT_EQ(ToSystemAnsi("Grüße 日本"), "Gr\xFC\xDF\x65 ??");
    // A character the code page lacks is "?" on every system, never a look-alike of it.
    EXPECT_EQ(ToSystemAnsi("Ω μ Ł ∞ ≤ Ā"), "? ? ? ? ? ?");
}

// A Debug.Print line that starts with a parenthesis still prints the whole expression, so (1 + 1)
// = 2 prints True. Leaving a procedure by Exit from inside its handler clears Err: the caller sees
// 0 after Fails and after Ends, and F returns 62 while Err.Number reads 0 once F has returned.
TEST(BasicStatements, DebugPrintErrorAndExitFromAHandlerAreTheLanguages) {
    struct Case {
        const char* Name;
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"debug.print takes a comparison in parentheses", "Debug.Print (1 + 1) = 2\nDebug.Print (1 + 1) * 2\n", "True\n 4 \n"},
        {"debug.print numbers get the blanks of print #",
         "Debug.Print 5; -3; \"x\"; 1.5\nDebug.Print 1, \"two\", -3\nDebug.Print\nDebug.Print \"a\";\nDebug.Print \"b\"; 2\n",
         " 5 -3 x 1.5 \n 1            two           -3 \n\nab 2 \n"},
        {"a line left open is printed at the end", "Debug.Print \"open\";\n", "open\n"},
        {"the error statement raises its number",
         "On Error Resume Next\nError 62\nDebug.Print Err.Number & \" \" & Err.Description\nError 1234\n"
         "Debug.Print Err.Number & \" \" & Err.Description\nDebug.Print Error(62)\n",
         "62 Input past end of file\n1234 Application-defined or object-defined error\nInput past end of file\n"},
        {"exit sub from a handler clears err for the caller",
         "Sub Fails\n On Error GoTo H\n Err.Raise 5\n Exit Sub\nH:\n Exit Sub\nEnd Sub\n"
         "Sub Ends\n On Error GoTo H\n x = 1 / 0\n Exit Sub\nH:\nEnd Sub\n"
         "Function F()\n On Error GoTo H\n Error 62\n Exit Function\nH:\n F = Err.Number\n Exit Function\nEnd Function\n"
         "Sub Main\n On Error Resume Next\n Fails\n Debug.Print Err.Number;\n Ends\n Debug.Print Err.Number;\n"
         " Debug.Print F(); Err.Number\nEnd Sub\n",
         " 0  0  62  0 \n"},
    };
    // Each script must run to its end, and its output must match exactly, blanks around numbers
    // included.
    for (const Case& c : cases) {
        Result r = RunCode(c.Code);
        EXPECT_TRUE(r.Ok) << c.Name << ": line " << r.Error.Line << " #" << r.Error.Number << " " << r.Error.Text;
        EXPECT_EQ(r.Out, c.Expected) << c.Name;
    }
    Result raised = RunCode("x = 1\nError 62\n");
    ASSERT_FALSE(raised.Ok);
    EXPECT_EQ(raised.Error.Line, 2);
    EXPECT_EQ(raised.Error.Number, 62);
    EXPECT_EQ(raised.Error.Text, "Input past end of file");
}

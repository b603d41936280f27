/*
 * Holds a read-only table of script cases and one function that turns a case into a complete
 * script. Each ScriptCase pairs a script body with the exact text it must leave behind, and its
 * Name gives the folder it runs in. A runner passes that folder and the case to ScriptCaseText and
 * runs the script it returns. That script changes into the folder, runs the case's Code, and then
 * writes the variable result to result.txt, which must then hold exactly Expected.
 */
#pragma once
// Cases as scripts meet them, each with the language's result: where Get and Put leave the
// position of binary and random files, what LOF, EOF, Loc and Seek give without moving it,
// texts shorter than a record, FileCopy over a file that is there; array elements and
// fixed-length strings passed by reference, fixed-length strings and Singles in files, how
// Format rounds, Input counting characters, and the smaller rules of numbers, arrays and file
// names; fixed-length fields in the code page, Format's scientific and text patterns, Static
// procedures, typed For counters, For Each order, type names of arrays and Bytes, hexadecimal
// Integers, the bound on what a script holds, and 8-bit characters joined, written and read. Each case runs in an empty folder of its own and leaves its findings in result.txt
// there. The engine's test runs them directly and the end-to-end test through a task's SCRIPT
// step in the task service; both expect the same results.
#include <string>

namespace zv::basic::testcases {

// One case. All three members point at string literals in static storage, so a ScriptCase is cheap
// to copy and never owns memory. Code is pasted verbatim into the middle of the full script, and
// the writing lines follow it directly. Code must therefore end with a line break, as every case
// in the table does.
struct ScriptCase {
    // Names contain spaces, so the folder reaches the script inside double quotes in ChDir. Two
    // cases with the same name would share a folder, and the second would no longer start in an
    // empty one.
    const char* Name;  // also the name of the case's folder
    // The cases never declare result, so it starts out Empty and a first "result = result & ..."
    // starts from an empty text. Undeclared counters such as n start at zero in the same way,
    // which is why the loop bounds work without setting them first.
    const char* Code;  // leaves its findings in the variable result
    // This is the whole text result.txt must hold, with no trailing line break, because the
    // closing Print ends in a semicolon. For example, the first case reads four records and
    // appends each value with a comma. It then adds Loc and Seek after the last record, giving
    // "10,20,30,40, Loc 4 Seek 5".
    const char* Expected;
};

// Loops that would run for ever on a wrong position are bounded by n.
inline constexpr ScriptCase kScriptCases[] = {
    {"eof loop over random records",
     "Dim v As Integer\n"
     "Open \"records.dat\" For Random As #1 Len = 2\n"
     "For i = 1 To 4\n  v = i * 10\n  Put #1, i, v\nNext\n"
     "Close #1\n"
     "Open \"records.dat\" For Random As #1 Len = 2\n"
     "Do While Not EOF(1) And n < 10\n  Get #1, , v\n  result = result & v & \",\"\n  n = n + 1\nLoop\n"
     "result = result & \" Loc \" & Loc(1) & \" Seek \" & Seek(1)\n"
     "Close #1\n",
     "10,20,30,40, Loc 4 Seek 5"},
    {"eof loop over binary records",
     "Dim v As Integer\n"
     "Open \"binary.dat\" For Binary As #1\n"
     "For i = 1 To 4\n  v = i\n  Put #1, , v\nNext\n"
     "Seek #1, 1\n"
     "Do While Not EOF(1) And n < 10\n  Get #1, , v\n  result = result & v & \",\"\n  n = n + 1\nLoop\n"
     "result = result & \" Loc \" & Loc(1) & \" LOF \" & LOF(1)\n"
     "Close #1\n",
     "1,2,3,4, Loc 8 LOF 8"},
    {"loc below lof loop over bytes",
     "Dim b As Byte\n"
     "Open \"bytes.dat\" For Binary As #1\n"
     "For i = 1 To 8\n  b = i * 3\n  Put #1, , b\nNext\n"
     "Close #1\n"
     "Open \"bytes.dat\" For Binary As #1\n"
     "Do While Loc(1) < LOF(1) And n < 20\n  Get #1, , b\n  result = result & b & \",\"\n  n = n + 1\nLoop\n"
     "result = result & \" EOF \" & EOF(1)\n"
     "Close #1\n",
     "3,6,9,12,15,18,21,24, EOF True"},
    {"lof between get and put",
     "Dim v As Integer, c As String, all As String\n"
     "Open \"between.dat\" For Random As #1 Len = 2\n"
     "For i = 1 To 3\n  v = i\n  Put #1, , v\nNext\n"
     "Get #1, 1, v\n"
     "x = LOF(1)\n"
     "v = 99\n"
     "Put #1, , v\n"
     "For i = 1 To LOF(1) / 2\n  Get #1, i, v\n  result = result & v & \",\"\nNext\n"
     "result = result & \" LOF \" & LOF(1) & \" before \" & x\n"
     "Close #1\n"
     "Open \"between.bin\" For Binary As #2\n"
     "Put #2, , \"abcdef\"\n"
     "c = Space(2)\n"
     "Get #2, 1, c\n"
     "x = LOF(2): y = EOF(2): z = Loc(2): w = Seek(2)\n"
     "Put #2, , \"XY\"\n"
     "all = Space(6)\n"
     "Get #2, 1, all\n"
     "result = result & \" binary \" & all\n"
     "Close #2\n",
     "1,99,3, LOF 6 before 6 binary abXYef"},
    {"short texts in random records",
     "Dim s As String, v As Integer, w As Integer\n"
     "Open \"texts.dat\" For Random As #1 Len = 10\n"
     "Put #1, , \"a\"\nPut #1, , \"bb\"\nPut #1, , \"ccc\"\n"
     "result = \"LOF \" & LOF(1) & \" Seek \" & Seek(1) & \":\"\n"
     "For r = 1 To 3\n  Get #1, r, s\n  result = result & s & \",\"\nNext\n"
     "v = 7\n"
     "Put #1, , v\n"
     "Get #1, 4, w\n"
     "result = result & \" LOF \" & LOF(1) & \" \" & w\n"
     "Close #1\n"
     "Open \"numbered.dat\" For Random As #2 Len = 10\n"
     "Put #2, 3, \"three\"\nPut #2, 1, \"one\"\nPut #2, 2, \"two\"\n"
     "Seek #2, 1\n"
     "result = result & \" \"\n"
     "Do While Not EOF(2) And n < 10\n  Get #2, , s\n  result = result & s & \",\"\n  n = n + 1\nLoop\n"
     "Close #2\n",
     "LOF 25 Seek 4:a,bb,ccc, LOF 32 7 one,two,three,"},
    {"seek after get",
     "Dim s As String, b As Byte\n"
     "Open \"seek.dat\" For Random As #1 Len = 8\n"
     "For i = 1 To 5\n  Put #1, i, \"r\" & i\nNext\n"
     "Get #1, 3, s\n"
     "result = s & \" Seek \" & Seek(1) & \" Loc \" & Loc(1)\n"
     "Seek #1, 2\n"
     "Get #1, , s\n"
     "result = result & \" then \" & s & \" Seek \" & Seek(1)\n"
     "Close #1\n"
     "Open \"seek.bin\" For Binary As #2\n"
     "Put #2, , \"abcdef\"\n"
     "Get #2, 3, b\n"
     "result = result & \" binary \" & Chr(b) & \" Seek \" & Seek(2) & \" Loc \" & Loc(2)\n"
     "Close #2\n",
     "r3 Seek 4 Loc 3 then r2 Seek 3 binary c Seek 4 Loc 3"},
    {"filecopy over an existing file",
     "Open \"source.txt\" For Output As #1\nPrint #1, \"new text\"\nClose #1\n"
     "Open \"target.txt\" For Output As #1\nPrint #1, \"the old text that was there\"\nClose #1\n"
     "FileCopy \"source.txt\", \"target.txt\"\n"
     "Open \"target.txt\" For Input As #1\nLine Input #1, l\nClose #1\n"
     "result = l & \" \" & FileLen(\"target.txt\")\n",
     "new text 10"},
    {"array elements by reference",
     "Sub Inc(a)\n  a = a + 1\nEnd Sub\n"
     "Sub Fill(r, ByVal v)\n  r = v\nEnd Sub\n"
     "Sub Keep(ByVal a)\n  a = 99\nEnd Sub\n"
     "Dim t(3) As Integer, m(2, 2), names(2)\n"
     "t(1) = 5: Inc t(1): Call Inc(t(1)): Keep t(1): Inc (t(1))\n"
     "m(1, 2) = 1: Inc m(1, 2)\n"
     "v = Array(10, 20): Inc v(1)\n"
     "For i = 0 To 2: Fill names(i), \"n\" & i: Next\n"
     "Fill t(2), 7.6\n"
     "result = t(1) & \" \" & m(1, 2) & \" \" & v(1) & \" \" & Join(names, \",\") & \" \" & t(2)\n",
     "7 2 21 n0,n1,n2 8"},
    {"fixed-length strings",
     "Sub SetTo(s, v)\n  s = v\nEnd Sub\n"
     "Dim f As String * 4, g As String * 4, codes(1) As String * 2, n As Integer\n"
     "result = Len(g) & Asc(g) & \" \"\n"
     "f = \"ab\": result = result & \"[\" & f & \"]\" & Len(f)\n"
     "f = \"abcdef\": result = result & \"[\" & f & \"]\"\n"
     "SetTo f, \"z\": result = result & \"[\" & f & \"]\"\n"
     "codes(0) = \"xyz\": SetTo codes(1), \"q\": result = result & \"[\" & codes(0) & codes(1) & \"]\"\n"
     "Open \"fixed.bin\" For Binary As #1\n"
     "n = 7: Put #1, , f: Put #1, , n\n"
     "Get #1, 1, g\n"
     "result = result & \" binary \" & LOF(1) & \"[\" & g & \"]\"\n"
     "Close #1\n"
     "Open \"fixed.dat\" For Random As #2 Len = 6\n"
     "f = \"rec\": Put #2, 1, f: Put #2, 2, codes(0): Put #2, 3, \"v\"\n"
     "Get #2, 2, codes(1): Get #2, 1, f\n"
     "result = result & \" random \" & LOF(2) & \"[\" & f & \"][\" & codes(1) & \"]\"\n"
     "Close #2\n",
     "40 [ab  ]4[abcd][z   ][xyq ] binary 6[z   ] random 15[rec ][xy]"},
    {"singles in files",
     "Dim s As Single, d As Double, back As Single, b As Byte\n"
     "s = 0.1: d = 0.1\n"
     "Open \"single.dat\" For Binary As #1\n"
     "Put #1, , s: Put #1, , d\n"
     "Get #1, 1, back: Get #1, 4, b\n"
     "result = LOF(1) & \" \" & back & \" \" & (back = s) & \" \" & b\n"
     "Close #1\n"
     "Open \"single.rec\" For Random As #2 Len = 4\n"
     "s = -2.5: Put #2, 2, s: Get #2, 2, back\n"
     "result = result & \" \" & LOF(2) & \" \" & back\n"
     "Close #2\n",
     "12 0.1 True 61 8 -2.5"},
    {"format rounds half away from zero",
     "result = Format(2.5, \"0\") & \" \" & Format(0.125, \"0.00\") & \" \" & FormatNumber(2.5, 0) & \" \" & "
     "Format(-2.5, \"0\") & \" \" & Format(1.005, \"0.00\") & \" \" & Format(1234.5, \"#,##0\") & \" \" & "
     "FormatNumber(0.125) & \" \" & Format(0.995, \"0.00\") & \" \" & Round(2.5) & CInt(3.5)\n",
     "3 0.13 3 -3 1.01 1,235 0.13 1.00 24"},
    {"input counts characters",
     "Open \"chars.txt\" For Output As #1\nPrint #1, \"日本語x\" & Chr(230) & Chr(151) & \"A\";\nClose #1\n"
     "Open \"chars.txt\" For Input As #1\n"
     "a = Input(2, #1): b = Input(1, #1): c = Input(1, #1): d = Input(2, #1): e = Input(1, #1)\n"
     "result = a & \"|\" & b & \"|\" & c & \"|\" & Len(a) & \" \" & (d = Chr(230) & Chr(151)) & \" \" & e & \" \" & EOF(1)\n"
     "Close #1\n",
     "日本|語|x|2 True A True"},
    {"hex of an integer",
     "Dim i As Integer, l As Long\n"
     "i = -1: l = -1\n"
     "result = Hex(i) & \" \" & Hex(CInt(-2)) & \" \" & Hex(l) & \" \" & Oct(i) & \" \" & TypeName(i) & VarType(i)\n",
     "FFFF FFFE FFFFFFFF 177777 Integer2"},
    {"zero by zero and raising error 0",
     "On Error Resume Next\n"
     "x = 0 / 0: result = Err.Number & \" \" & Err.Description: Err.Clear\n"
     "x = 1 / 0: result = result & \" \" & Err.Number: Err.Clear\n"
     "Err.Raise 0: result = result & \" \" & Err.Number\n",
     "6 Overflow 11 5"},
    {"str and print of numbers",
     "Open \"numbers.txt\" For Output As #1\nPrint #1, 0.5; -0.25; 0; 1.5\nClose #1\n"
     "Open \"numbers.txt\" For Input As #1\nLine Input #1, l\nClose #1\n"
     "result = \"[\" & Str(0.5) & \"][\" & Str(-0.25) & \"][\" & Str(3) & \"][\" & CStr(0.5) & \"][\" & l & \"]\"\n",
     "[ .5][-.25][ 3][0.5][ .5 -.25  0  1.5 ]"},
    {"option base with array",
     "Option Base 1\n"
     "a = Array(\"x\", \"y\")\n"
     "result = LBound(a) & UBound(a) & a(1) & \" \" & LBound(Split(\"p q\"))\n",
     "12x 0"},
    {"redim preserve keeps all but the last upper bound",
     "Dim m(), v()\n"
     "ReDim m(1, 1): m(1, 1) = \"k\"\n"
     "On Error Resume Next\n"
     "ReDim Preserve m(2, 1): result = Err.Number: Err.Clear\n"
     "ReDim Preserve m(1, 3): result = result & \" \" & Err.Number & \" \" & m(1, 1) & UBound(m, 2)\n"
     "ReDim v(1 To 2): ReDim Preserve v(0 To 2): result = result & \" \" & Err.Number & \" \" & LBound(v)\n",
     "9 0 k3 9 1"},
    {"loc of a sequential file",
     "Open \"seq.txt\" For Output As #1\nPrint #1, String(299, \"a\")\nClose #1\n"
     "Open \"seq.txt\" For Input As #1\n"
     "result = Loc(1)\n"
     "x = Input(130, #1): result = result & \" \" & Loc(1)\n"
     "x = Input(130, #1): result = result & \" \" & Loc(1)\n"
     "Close #1\n",
     "0 1 2"},
    {"name in another case",
     "Open \"b1.txt\" For Output As #1\nPrint #1, \"x\"\nClose #1\n"
     "Name \"b1.txt\" As \"B1.TXT\"\n"
     "result = Dir(\"b1.*\") & \" \" & FileLen(\"B1.TXT\")\n",
     "B1.TXT 3"},
    {"fixed-length strings take n bytes of the code page",
     "Dim f As String * 4, g As String * 4, n As Integer, m As Integer, b As Byte, l As String * 10\n"
     "Open \"cp.bin\" For Binary As #1\n"
     "f = \"Grüß\": n = 7: Put #1, , f: Put #1, , n\n"
     "Get #1, 1, g: Get #1, , m: Get #1, 3, b\n"
     "result = LOF(1) & \"[\" & g & \"]\" & m & \" \" & b\n"
     "Put #1, 7, \"ü\": result = result & \" \" & LOF(1)\n"
     "Close #1\n"
     "Open \"cp.dat\" For Random As #2 Len = 4\n"
     "f = \"café\": Put #2, 1, f: f = \"€日x\": Put #2, 2, f: f = \"Anna\": Put #2, 3, f\n"
     "Get #2, 1, g: result = result & \" \" & LOF(2) & \"[\" & g & \"]\"\n"
     "Get #2, 2, g: result = result & \"[\" & g & \"]\"\n"
     "Get #2, 3, g: result = result & \"[\" & g & \"]\"\n"
     "Close #2\n"
     "Open \"names.txt\" For Output As #3\nPrint #3, \"Müller\"\nClose #3\n"
     "Open \"names.txt\" For Input As #3\nLine Input #3, l\nClose #3\n"
     "Open \"names.bin\" For Binary As #3\nPut #3, , l\nresult = result & \" \" & LOF(3)\nClose #3\n",
     "6[Grüß]7 252 8 12[café][€?x ][Anna] 10"},
    {"format scientific and text sections",
     "result = Format(12345, \"Scientific\") & \" \" & Format(15000000000#, \"0.00E+00\") & \" \" & "
     "Format(0.000123, \"0.0e-0\") & \" \" & Format(-1234.5, \"0.00E+00\") & \" \" & Format(0.05, \"0.0E-00\") & \" \" & "
     "Format(0, \"0.00E+00\") & \" \" & Format(9.996, \"0.00E+00\") & \"|\" & "
     "Format(\"abc\", \">\") & \" \" & Format(\"ABC\", \"<\") & \" [\" & Format(\"hello\", \"@@@@@@@\") & \"][\" & "
     "Format(\"hi\", \"!@@@@\") & \"][\" & Format(\"abc\", \"&&&&&\") & \"][\" & Format(\"5551234\", \"@@@-@@@@\") & \"][\" & "
     "Format(\"x\", \">@@@\") & \"][\" & Format(\"hello\", \"@@@\") & \"]\"\n",
     "1.23E+04 1.50E+10 1.2e-4 -1.23E+03 5.0E-02 0.00E+00 1.00E+01|ABC abc [  hello][hi  ][abc][555-1234][  X][hello]"},
    {"static procedures keep their locals",
     "Static Function Acc(x)\n  t = t + x\n  Acc = t\nEnd Function\n"
     "Static Sub Count()\n  Dim n As Integer\n  n = n + 1\n  result = result & n\nEnd Sub\n"
     "Function Plain(x)\n  t = t + x\n  Plain = t\nEnd Function\n"
     "Acc 5\nCall Count: Call Count: Call Count\n"
     "result = result & \" \" & Acc(7) & \" \" & Plain(5) & Plain(7)\n",
     "123 12 57"},
    {"typed for counters keep their type and overflow",
     "Dim i As Integer, b As Byte, l As Long\n"
     "On Error Resume Next\n"
     "For i = 32766 To 32767\n  t = TypeName(i)\n  n = n + 1\nNext\n"
     "result = t & \" \" & n & \" \" & Err.Number & \" \" & i: Err.Clear: n = 0\n"
     "For b = 254 To 255\n  t = TypeName(b)\n  n = n + 1\nNext\n"
     "result = result & \" \" & t & \" \" & n & \" \" & Err.Number & \" \" & b: Err.Clear: n = 0\n"
     "For l = 2147483646 To 2147483647\n  n = n + 1\nNext\n"
     "result = result & \" \" & TypeName(l) & \" \" & n & \" \" & Err.Number & \" \" & l: Err.Clear: n = 0\n"
     "For i = 1 To 10 Step 4\n  n = n + 1\nNext\n"
     "result = result & \" \" & TypeName(i) & i & \" \" & n\n"
     "For v = i To 40000 Step 20000\n  t = TypeName(v)\nNext\n"
     "result = result & \" \" & t & v & \" \" & Err.Number\n",
     "Integer 2 6 32767 Byte 2 6 255 Long 2 6 2147483647 Integer13 3 Long40013 0"},
    {"for each goes first index fastest",
     "Dim m(2, 1), k(1, 1) As Integer\n"
     "For i = 0 To 2\n  For j = 0 To 1\n    m(i, j) = (i + 1) * 10 + j\n  Next\nNext\n"
     "For Each v In m\n  result = result & v & \" \"\nNext\n"
     "k(0, 0) = 1: k(1, 0) = 2: k(0, 1) = 3: k(1, 1) = 4\n"
     "For Each v In k\n  result = result & v\nNext\n",
     "10 20 30 11 21 31 1234"},
    {"type information of arrays and bytes",
     "Dim d(), n(2) As Integer, s() As String, e(1), b As Byte, l(1) As Long\n"
     "result = IsArray(d) & \" \" & TypeName(d) & \" \" & TypeName(n) & \" \" & TypeName(s) & \" \" & TypeName(e) & \" \" & "
     "TypeName(l) & \" \" & VarType(n) & \" \" & VarType(e)\n"
     "ReDim s(1): s(0) = 5: result = result & \" \" & TypeName(s) & TypeName(s(0)) & \" \" & TypeName(Array(1))\n"
     "b = 7: result = result & \" \" & TypeName(CByte(200)) & VarType(CByte(1)) & \" \" & TypeName(b) & \" \" & CByte(1.5) + 1\n"
     "On Error Resume Next\n"
     "x = CByte(256): result = result & \" \" & Err.Number\n",
     "True Variant() Integer() String() Variant() Long() 8194 8204 String()String Variant() Byte17 Byte 3 6"},
    {"hex literals are integers up to four digits",
     "x = &H12345678\n"
     "result = &HFFFF & \" \" & &H8000 & \" \" & TypeName(&H7FFF) & \" \" & &H10000 & TypeName(&H10000) & \" \" & "
     "&HFFFFFFFF & \" \" & &HFFFF& & \" \" & Hex(x And &HFFFF) & \" \" & Hex(x And &HFFFF&) & \" \" & &O177777 & \" \" & &HFF\n",
     "-1 -32768 Integer 65536Long -1 65535 12345678 5678 -1 255"},
    {"memory a script holds is bounded",
     "Sub Big()\n  Dim a(20000) As String * 65000\n  a(1) = \"x\"\nEnd Sub\n"
     "On Error Resume Next\n"
     "Big\n"
     "result = Err.Number & \" \" & Err.Description: Err.Clear\n"
     "Dim t(63)\n"
     "For i = 0 To 63\n  t(i) = Space(67108864)\n  If Err.Number <> 0 Then Exit For\nNext\n"
     "result = result & \" \" & Err.Number & \" at \" & i: Err.Clear\n"
     "Erase t\n"
     "t(0) = Space(67108864)\n"
     "result = result & \" \" & Err.Number & \" \" & Len(t(0))\n",
     "7 Out of memory 7 at 15 0 67108864"},
    {"memory made on the way counts against the bound",
     "Function R(ByVal s, ByVal n)\n  If n = 0 Then R = Len(s) Else R = R(s & \"x\", n - 1)\nEnd Function\n"
     "Function P(ByVal a1 As String, ByVal a2, ByVal a3 As String, ByVal a4, ByVal a5 As String, ByVal a6, ByVal a7 As String, ByVal a8, ByVal a9 As String, ByVal a10, ByVal a11 As String, ByVal a12, ByVal a13 As String, ByVal a14, ByVal a15 As String, ByVal a16, ByVal a17 As String, ByVal a18, ByVal a19 As String, ByVal a20)\n  P = Len(a1) + Len(a20)\nEnd Function\n"
     "Dim parts(15), keep(13)\n"
     "s = Space(4194304)\n"
     "For i = 0 To 15: parts(i) = s: Next\n"
     "For i = 0 To 13: keep(i) = Space(67108864): Next\n"
     "On Error Resume Next\n"
     "x = -1: x = R(Space(16777216), 4): result = result & Err.Number & (x = -1) & \" \": Err.Clear\n"
     "x = -1: x = P(s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s): result = result & Err.Number & (x = -1) & \" \": Err.Clear\n"
     "x = -1: x = UBound(Array(s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s)): result = result & Err.Number & (x = -1) & \" \": Err.Clear\n"
     "x = -1: x = UBound(Split(String(1000000, \",\"), \",\")): result = result & Err.Number & (x = -1) & \" \": Err.Clear\n"
     "x = -1: x = Len(Join(parts, \"\")): result = result & Err.Number & (x = -1) & \" \": Err.Clear\n"
     "x = -1: x = Len(String(67108863, \"x\")): result = result & Err.Number & (x = -1) & \" \": Err.Clear\n"
     "x = -1: x = Len(Space(67108863)): result = result & Err.Number & (x = -1) & \" \": Err.Clear\n"
     "x = -1: x = Len(s & s & s & s & s & s & s & s & s & s & s & s & s & s & s & s): result = result & Err.Number & (x = -1) & \" \": Err.Clear\n"
     "Erase keep\n"
     "x = R(Space(16777216), 4) + Len(Join(parts, \"\")) + UBound(Array(s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s))\n"
     "result = result & Err.Number & \" \" & x\n",
     "7True 7True 7True 7True 7True 7True 7True 7True 0 83886103"},
    {"put and get take each type in its size",
     "Dim i As Integer, b As Byte, l As Long, g As Single, d As Double, t As Boolean, c As Currency, w As Date, v\n"
     "Open \"sizes.dat\" For Binary As #1\n"
     "Put #1, , CInt(7): result = result & LOF(1)\n"
     "Put #1, , CByte(8): result = result & \" \" & LOF(1)\n"
     "i = -2: b = 255: l = 70000: g = 1.5: d = 2.25: t = True: c = 3.5: w = DateSerial(2024, 1, 2)\n"
     "Put #1, , i: Put #1, , b: Put #1, , l: Put #1, , g: Put #1, , d: Put #1, , t: Put #1, , c: Put #1, , w\n"
     "result = result & \" \" & LOF(1)\n"
     "v = CInt(-3): Put #1, , v: v = CByte(9): Put #1, , v: v = 100000: Put #1, , v\n"
     "result = result & \" \" & LOF(1)\n"
     "i = 0: b = 0: l = 0: g = 0: d = 0: t = False: c = 0: w = 0\n"
     "Get #1, 1, i: result = result & \" \" & i\n"
     "v = CByte(0): Get #1, , v: result = result & \" \" & TypeName(v) & v\n"
     "Get #1, , i: Get #1, , b: Get #1, , l: Get #1, , g: Get #1, , d: Get #1, , t: Get #1, , c: Get #1, , w\n"
     "result = result & \" \" & i & \" \" & b & \" \" & l & \" \" & g & \" \" & d & \" \" & t & \" \" & c & \" \" & Year(w)\n"
     "v = CInt(0): Get #1, , v: result = result & \" \" & TypeName(v) & v\n"
     "v = CByte(0): Get #1, , v: result = result & \" \" & TypeName(v) & v\n"
     "v = 0: Get #1, , v: result = result & \" \" & TypeName(v) & v & \" \" & Loc(1)\n"
     "Close #1\n",
     "2 3 40 47 7 Byte8 -2 255 70000 1.5 2.25 True 3.5 2024 Integer-3 Byte9 Long100000 47"},
    {"characters the code page lacks become question marks",
     "Dim f As String * 9, g As String * 9\n"
     "f = \"\xCE\xA9 \xCE\xBC \xC5\x81 \xE2\x88\x9E\xC3\xA9\"\n"
     "Open \"fields.dat\" For Binary As #1\n"
     "Put #1, , f\n"
     "Get #1, 1, g\n"
     "Close #1\n"
     "Open \"fields.dat\" For Binary As #1\n"
     "raw = Space(LOF(1)): Get #1, 1, raw\n"
     "Close #1\n"
     "For k = 1 To Len(raw): result = result & Asc(Mid(raw, k, 1)) & \" \": Next\n"
     "result = result & (g = \"? ? ? ?\" & ChrW(233) & \" \")\n",
     "63 32 63 32 63 32 63 233 32 True"},
    {"conversions at their edges",
     "Dim l As Long, s As String\n"
     "On Error Resume Next\n"
     "For l = 2147483646 To 2147483647 Step CDbl(1)\n  n = n + 1\nNext\n"
     "result = Err.Number & \" \" & l & \" \" & n: Err.Clear: n = 0\n"
     "For l = 2147483646 To 2147483647.25\n  n = n + 1\nNext\n"
     "result = result & \" \" & Err.Number & \" \" & l & \" \" & n: Err.Clear: n = 0\n"
     "result = result & \" \" & Format(5E-324, \"0.00E+00\") & \" \" & Format(1.79769313486231E+308, \"0.00E+00\")\n"
     "result = result & \" \" & UBound(Split(\"a,b,c\", \",\", 0)) & \" \" & Join(Split(\"a,b,c\", \",\", 2), \"|\") & "
     "\" \" & UBound(Split(\"a,b,c\", \",\", -1))\n"
     "x = -1: x = Val(\"1e400\"): result = result & \" \" & Err.Number & x: Err.Clear\n"
     "result = result & \" \" & Val(\"&HFFFF&\") & \" \" & Val(\"&HFFFF\") & \" \" & Val(\"&H7fzz\") & \" \" & Val(\"&O17&\") & \" \" & Val(\" 1 2e1x\")\n"
     "s = \"abc\": Mid(s, 4) = \"x\": result = result & \" \" & Err.Number & s: Err.Clear\n"
     "Mid(s, 3) = \"xyz\": result = result & \" \" & Err.Number & s\n",
     "6 2147483647 2 6 2147483647 2 4.94E-324 1.80E+308 -1 a|b,c 2 6-1 65535 -1 127 15 120 5abc 0abx"},
    {"redim preserve keeps every element and leaves a shared copy alone",
     "Dim a()\n"
     "big = Space(16384)\n"
     "For i = 0 To 999\n  ReDim Preserve a(i)\n  a(i) = big & i\nNext\n"
     "b = a\n"
     "ReDim Preserve a(1000)\n"
     "ReDim Preserve a(1)\n"
     "result = UBound(a) & \" \" & Mid(a(1), 16385) & \" \" & UBound(b) & \" \" & Mid(b(999), 16385) & \" \" & Len(b(0))\n",
     "1 1 999 999 16385"},
    {"bytes joined stay characters of their own",
     "a = Chr(195) & Chr(188)\n"
     "result = Len(a) & \" \" & Asc(Left(a, 1)) & \" \" & Asc(Mid(a, 2, 1)) & \" \" & (a = ChrW(252)) & \" \" & InStr(a, Chr(188))\n"
     "b = Chr(226) & Chr(130): b = b & Chr(172): c = Chr(192) & Chr(128)\n"
     "For k = 1 To 3: t = t & Chr(195) & Chr(188): Next\n"
     "result = result & \" \" & Len(b) & \" \" & Len(c) & Asc(c) & \" \" & Asc(Right(c, 1)) & \" \" & Len(t)\n"
     "s = Chr(195) & \"-\" & Chr(188)\n"
     "result = result & \" \" & Len(Replace(s, \"-\", \"\")) & \" \" & Len(Join(Split(s, \"-\"), \"\"))\n"
     "s = Chr(188) & Chr(195): result = result & \" \" & Asc(StrReverse(s)) & Len(StrReverse(s))\n"
     "s = Chr(195) & \"x\": Mid(s, 2) = Chr(188): result = result & \" \" & Len(s) & Asc(Right(s, 1))\n"
     "u = UCase(Chr(227) & Chr(169)): result = result & \" \" & Len(u) & Asc(u) & \" \" & Len(LCase(Chr(192) & Chr(159)))\n"
     "Open Chr(195) & Chr(188) & \".nm\" For Output As #1: Close #1\n"
     "result = result & \" \" & Len(Dir(\"*.nm\")) & \" \" & (Dir(\"*.nm\") = a & \".nm\")\n"
     "result = result & \" \" & Len(Format(Chr(188), Chr(195) & \"@\")) & Len(Format(Chr(195), \"!@\" & Chr(188))) & "
     "Len(Format(\"x\", ChrW(252) & \"@\")) & Len(Format(Chr(188), \"\\\" & Chr(195) & \"&&\")) & \" \" & Len(Chr(195) + Chr(188))\n"
     "result = result & \" \" & (Left(a, 1) = Chr(195)) & StrComp(Right(a, 1), Chr(188), vbBinaryCompare)\n",
     "2 195 188 False 2 3 2192 128 6 2 2 1952 2188 2195 2 5 True 2222 2 True0"},
    {"joined bytes reach files as their bytes",
     "Dim b As Byte, f As String * 2\n"
     "Open \"joined.bin\" For Binary As #1\n"
     "Put #1, , Chr(195) & Chr(188)\nf = Chr(195) & Chr(188): Put #1, , f\n"
     "Close #1\n"
     "Open \"joined.txt\" For Output As #2\nPrint #2, Chr(195) & Chr(188);\nWrite #2, Chr(192) & Chr(128)\nClose #2\n"
     "Open \"joined.bin\" For Binary As #1\n"
     "c1 = \" \": c2 = \" \": Get #1, 1, c1: Get #1, , c2: s = c1 & c2\n"
     "w = Space(2): Get #1, 1, w\n"
     "Close #1\n"
     "Open \"back.bin\" For Binary As #2: Put #2, , s: Close #2\n"
     "result = Len(s) & \" \" & Len(w) & \" \" & Asc(c1) & \" \" & (s = w) & \" |\"\n"
     "For Each name In Array(\"joined.bin\", \"joined.txt\", \"back.bin\")\n"
     "  Open name For Binary As #1\n"
     "  For k = 1 To LOF(1): Get #1, , b: result = result & \" \" & Hex(b): Next\n"
     "  Close #1: result = result & \" |\"\n"
     "Next\n",
     "2 1 195 False | C3 BC C3 BC | C3 BC 22 C0 80 22 D A | C3 BC |"},
    {"file bytes that look like an escaped byte come back as they were",
     "Dim b As Byte\n"
     "Open \"escape.bin\" For Binary As #1\n"
     "For Each v In Array(192, 128, 193, 191, 65, 192): b = v: Put #1, , b: Next\n"
     "Close #1\n"
     "Open \"escape.bin\" For Binary As #1: s = Space(LOF(1)): Get #1, 1, s: Close #1\n"
     "Open \"escape.bin\" For Input As #1: Line Input #1, l: Close #1\n"
     "Open \"escape.bin\" For Input As #1: i2 = Input(2, #1): Close #1\n"
     "Open \"escape.bin\" For Input As #1: Input #1, fld: Close #1\n"
     "result = Len(s) & \" \" & Asc(Mid(s, 2, 1)) & \" \" & (l = s) & (fld = s) & \" \" & Len(i2) & Asc(i2) & \" |\"\n"
     "Open \"copy.bin\" For Binary As #1: Put #1, , s & l: Close #1\n"
     "Open \"copy.bin\" For Binary As #1\n"
     "For k = 1 To LOF(1): Get #1, , b: result = result & \" \" & Hex(b): Next\n"
     "Close #1\n",
     "6 128 TrueTrue 2192 | C0 80 C1 BF 41 C0 C0 80 C1 BF 41 C0"},
};

// The whole script of a case: into its folder, the case, then its findings into result.txt.
inline std::string ScriptCaseText(const std::string& folder, const ScriptCase& c) {
    // Builds the script in three parts: a ChDir into folder, the Code as is, and lines that open
    // result.txt as #99 For Output, print result with no line end and close it. With the folder
    // "cases/seek after get", relative names such as seek.dat land in that folder. The folder is
    // placed between quotes unchanged, so it must not contain a double quote. Number 99 stays
    // clear of #1 to #3, the only numbers the cases use.
    return "ChDir \"" + folder + "\"\n" + c.Code +
           "Open \"result.txt\" For Output As #99\nPrint #99, result;\nClose #99\n";
}

} // namespace zv::basic::testcases

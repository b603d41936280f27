#pragma once
// File cases as scripts meet them: where Get and Put leave the position of binary and random
// files, what LOF, EOF, Loc and Seek give without moving it, texts shorter than a record, and
// FileCopy over a file that is there. Each case runs in an empty folder of its own and leaves
// its findings in result.txt there. The engine's test runs them directly and the end-to-end
// test through a task's SCRIPT step in the task service; both expect the same results.
#include <string>

namespace zv::basic::testcases {

struct ScriptFileCase {
    const char* Name;  // also the name of the case's folder
    const char* Code;  // leaves its findings in the variable result
    const char* Expected;
};

// Loops that would run for ever on a wrong position are bounded by n.
inline constexpr ScriptFileCase kScriptFileCases[] = {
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
};

// The whole script of a case: into its folder, the case, then its findings into result.txt.
inline std::string ScriptFileCaseText(const std::string& folder, const ScriptFileCase& c) {
    return "ChDir \"" + folder + "\"\n" + c.Code +
           "Open \"result.txt\" For Output As #99\nPrint #99, result;\nClose #99\n";
}

} // namespace zv::basic::testcases

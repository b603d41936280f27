s = "Grüße" & Chr(252) & ChrW(26085) & "😀" & Chr(169) & Chr(226)
For i = 1 To Len(s): t = t & Mid(s, i, 1) & Left(s, i) & Right(s, i): Next
For i = Len(s) To 1 Step -1: u = Mid(s, i, 2) & u: Next
p = InStr(2, s, "ü", vbTextCompare) + InStrRev(s, Chr(169)) + InStr(s, ChrW(26085))
r = Replace(UCase(s), "Ü", LCase("Ä"), 2, -1, 1) & StrReverse(s) & String(3, "日")
LSet s = "äö": RSet u = "x": Mid(t, 3) = "üü"
Debug.Print (1 + 1) = 2; AscW(s); Asc(s), Split(s, Chr(252))(0); s Like "G?*[!a]"
Debug.Print StrComp(s, u, 1);
On Error Resume Next
Error 62
Open "t.dat" For Random As #1 Len = 10: Put #1, , "a": Get #1, 1, q: Debug.Print Seek(1); Loc(1); LOF(1); EOF(1)
Open "b.dat" For Binary As #2: Put #2, , s: Seek #2, 1: Debug.Print Input(3, #2)

Sub Main
  Open "a.txt" For Output As #1
  Print #1, "x"; 5, Spc(2); Tab(20); -1.5
  Write #1, "q", 2, True, Null, #2024-01-31#
  Close #1
  Open "a.txt" For Input As #1
  Line Input #1, l
  Input #1, s, n, b, z, d
  Close
  f = FreeFile
  Open "b.bin" For Binary Access Read Write Lock Write As f
  Put #f, , 258
  Get #f, 1, v
  Seek #f, 1
  x = Input(2, #f): e = EOF(f): z = LOF(f) + Loc(f) + Seek(f)
  Close f
  MkDir "d": ChDir "d": FileCopy "../a.txt", "c.txt": Name "c.txt" As "e.txt"
  d = Dir("*.*", vbDirectory): Do While d <> "": d = Dir(): Loop
  Kill "*.txt": ChDir "..": RmDir "d"
  GoSub Inner
  Debug.Print Mid("abc", Start:=2), FileLen("a.txt"), CurDir, GetAttr("a.txt"), FileDateTime("a.txt")
  Exit Sub
Inner:
  Debug.Print InStr(String1:="abc", String2:="c")
  Return
End Sub

Option Base 1
Sub Inc(a)
  a = a + 1
  ReDim t(2)
End Sub
Sub SetTo(s, v)
  s = v
End Sub
Dim t(3) As Integer, m(2, 2), codes(1) As String * 2, f As String * 4, s As Single
t(1) = 5: Inc t(1): Call Inc(m(1, 2)): SetTo codes(1), "abc": SetTo f, "z"
v = Array(1, 2): Inc v(1)
ReDim Preserve m(2, 3)
s = 0.1
Open "x.bin" For Binary As #1
Put #1, , f: Put #1, , s: Put #1, , codes(1)
Get #1, 1, f: Get #1, , s
x = Input(2, #1) & Hex(CInt(-1)) & Str(0.5) & Format(2.5, "0")
Close
Name "x.bin" As "X.BIN"

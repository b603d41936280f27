x = Split("a,b,c", ",")
y = Join(x, "-") & UCase("q") & Replace("aaa", "a", "b") & InStr(1, "abc", "c")
d = DateAdd("m", 1, #1/31/2024#) : e = DateDiff("d", d, Now) : f = Format(1234.5, "#,##0.00")
z = CLng("12") + CDbl("1.5") + Val("3x") + Asc("A") + Len(Chr(66)) + Abs(-1) + Int(2.5) + Fix(-2.5)
With Err
    .Number = 3
End With
s = "abc": Mid(s, 2, 1) = "X"
b = "hello" Like "h*" And Not IsNull(Null) Or IsEmpty(q) Xor IsNumeric("1")
On Error Resume Next
w = 1 / 0 : v = Sqr(-1) : u = Array(1,2)(5)

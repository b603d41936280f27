Option Explicit
Const Limit = 5
Dim g As Long
Function Fact(ByVal n As Long) As Double
    If n <= 1 Then Fact = 1: Exit Function
    Fact = n * Fact(n - 1)
End Function
Sub Bump(ByRef v, Optional by = 1)
    v = v + by
End Sub
Sub Main
    On Error GoTo Fail
    Bump g, 3
    Call Bump(g)
    g = Fact(Limit) \ 2 Mod 7
    ReDim Preserve arr(3)
    Err.Raise 5
    Exit Sub
Fail:
    g = Err.Number
    Resume Next
End Sub

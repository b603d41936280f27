Sub Main
    Dim a(10), s, i
    For i = 0 To 10 Step 2: a(i) = i * i: Next i
    Do While s < 100: s = s + 7: Loop
    Select Case s
        Case 1 To 50: s = "low"
        Case Is > 50, 3: s = s & "!"
        Case Else: s = Empty
    End Select
    For Each v In a: t = t & v & ",": Next
    While i > 0: i = i - 1: Wend
    If Len(t) > 3 Then t = Left(t, 3) Else t = Mid(t, 2)
End Sub

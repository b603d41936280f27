Function Add(a, b)
    Add = a + b
End Function
Dim s, i, t
t = Timer
s = 0
For i = 1 To 1000000: s = Add(s, i Mod 7): Next
WScript.Echo "call-loop result " & s & " time-ms " & Round((Timer - t) * 1000)

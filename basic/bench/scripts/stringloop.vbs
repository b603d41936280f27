Dim s, i, n, t
t = Timer
s = "": n = 0
For i = 1 To 1000000
    s = s & Chr(65 + i Mod 26)
    If Len(s) >= 1000 Then n = n + Len(s): s = ""
Next
WScript.Echo "string-loop result " & (n + Len(s)) & " time-ms " & Round((Timer - t) * 1000)

Dim s, i, t
t = Timer
s = 0
For i = 1 To 1000000: s = s + i Mod 7: Next
WScript.Echo "mod-loop result " & s & " time-ms " & Round((Timer - t) * 1000)

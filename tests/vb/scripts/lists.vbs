' Pelko.IniFile from VBScript: the lists as arrays, and into the script's
' own arrays.  lists.vbs FOLDER
Option Explicit
Dim failures: failures = 0
Sub Check(ok, what)
    If Not ok Then failures = failures + 1: WScript.Echo "failed: " & what
End Sub

' The elements joined by "|" (Wine's VBScript has no Join).
Function Joined(list)
    Dim i
    Joined = ""
    For i = LBound(list) To UBound(list)
        If i > LBound(list) Then Joined = Joined & "|"
        Joined = Joined & list(i)
    Next
End Function

Dim ini, file, list, names(), fixed(1), longer, i
Set ini = CreateObject("Pelko.IniFile")
file = WScript.Arguments(0) & "\lists.ini"
ini.SetStr file, "Window", "Width", "640"
ini.SetStr file, "Colors", "Background", "white"
ini.SetStr file, "Colors", "Foreground", "black"
ini.SetStr file, "Recent Files", "File1", "plans.drw"

' The result: a new array (1 To N).
list = ini.GetSections(file)
Check LBound(list) = 1 And UBound(list) = 3, "GetSections bounds " & LBound(list) & " To " & UBound(list)
Check Joined(list) = "Window|Colors|Recent Files", "GetSections " & Joined(list)
list = ini.GetEntries(file, "Colors")
Check Joined(list) = "Background|Foreground", "GetEntries " & Joined(list)
list = ini.GetEntries(file, "Nowhere")
Check UBound(list) = 0, "no entries: an empty array"

' Dim names(): the object makes it reach element N; names go into 1 To N.
ini.GetSections file, names
Check UBound(names) = 3, "names() bounds " & LBound(names) & " To " & UBound(names)
Check names(1) = "Window" And names(2) = "Colors" And names(3) = "Recent Files", "names() filled"
Check IsEmpty(names(0)), "element 0 untouched"

' A longer array keeps its other elements.
longer = Array("a", "b", "c", "d")
ini.GetEntries file, "Colors", longer
Check Joined(longer) = "a|Background|Foreground|d", "longer array " & Joined(longer)

' A fixed array too small is the library's refusal; nothing is stored.
fixed(1) = "kept"
On Error Resume Next
ini.GetSections file, fixed
Check Err.Number = 20014, "fixed array: " & Err.Number
Check Err.Description = "UBound(Array) is not big enough.", "fixed array: " & Err.Description
On Error Goto 0
Check fixed(1) = "kept", "fixed array untouched"

For Each i In ini.GetSections(file)
    list = i
Next
Check list = "Recent Files", "For Each"

If failures = 0 Then WScript.Echo "lists: ok"
WScript.Quit failures

' Pelko.IniFile from VBScript: values, integers, deletes, clears, renames
' and counts.  values.vbs FOLDER
Option Explicit
Dim failures: failures = 0
Sub Check(ok, what)
    If Not ok Then failures = failures + 1: WScript.Echo "failed: " & what
End Sub

Dim ini, file
Set ini = CreateObject("Pelko.IniFile")
file = WScript.Arguments(0) & "\values.ini"

Check ini.SetStr(file, "Colors", "Background", "white") <> 0, "SetStr"
Check ini.GetStr(file, "Colors", "Background") = "white", "GetStr"
Check ini.GetStr(file, "colors", "  background ", "grey") = "white", "names without case and blanks"
Check ini.GetStr(file, "Colors", "Missing", "grey") = "grey", "GetStr default"
Check ini.GetStr(file, "Colors", "Missing") = "", "GetStr without a default"
Check ini.SetInt(file, "Window", "Width", -640) <> 0, "SetInt"
Check ini.GetInt(file, "Window", "Width", 0) = -640, "GetInt"
Check ini.GetInt(file, "Window", "Height", 480) = 480, "GetInt default"
Check VarType(ini.GetInt(file, "Window", "Width")) = vbInteger, "GetInt is an Integer"

ini.SetStr file, "Colors", "Foreground", "black"
ini.SetStr file, "Colors", "Highlight", "light blue"
Check ini.GetEntryCount(file, "Colors") = 3, "GetEntryCount"
Check ini.GetSectionCount(file) = 2, "GetSectionCount"
ini.ClearEntry file, "Colors", "Foreground"
Check ini.GetStr(file, "Colors", "Foreground", "none") = "", "ClearEntry"
ini.RenameEntry file, "Colors", "Highlight", "Accent"
Check ini.GetStr(file, "Colors", "Accent") = "light blue", "RenameEntry"
ini.DeleteEntry file, "Colors", "Accent"
Check ini.GetEntryCount(file, "Colors") = 2, "DeleteEntry"
ini.RenameSection file, "Window", "Frame"
Check ini.GetInt(file, "Frame", "Width") = -640, "RenameSection"
Check ini.ClearSection(file, "Colors") > 0, "ClearSection"
Check ini.GetStr(file, "Colors", "Background", "none") = "", "ClearSection cleared"
ini.DeleteSection file, "Frame"
Check ini.GetSectionCount(file) = 1, "DeleteSection"

If failures = 0 Then WScript.Echo "values: ok"
WScript.Quit failures

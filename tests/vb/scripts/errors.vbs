' Pelko.IniFile from VBScript: each of the library's errors, trapped with
' On Error Resume Next.  errors.vbs FOLDER
Option Explicit
Dim failures: failures = 0
Sub Check(ok, what)
    If Not ok Then failures = failures + 1: WScript.Echo "failed: " & what
End Sub

Dim ini, folder, file, missing, unwritable, names()
Set ini = CreateObject("Pelko.IniFile")
folder = WScript.Arguments(0)
file = folder & "\errors.ini"
missing = folder & "\missing.ini"
unwritable = folder & "\no such folder\errors.ini"
ini.SetStr file, "A", "one", "1"

' Checks the error the statement before raised, then clears it.
Sub Expect(number, description, what)
    Check Err.Number = number, what & ": Err.Number " & Err.Number
    Check Err.Description = description, what & ": Err.Description """ & Err.Description & """"
    Check Err.Source = "PELKO", what & ": Err.Source " & Err.Source
    Err.Clear
End Sub

On Error Resume Next
ini.GetSectionCount missing
Expect 20013, "INI file not found.", "GetSectionCount"
ini.GetSections missing, names
Expect 20013, "INI file not found.", "GetSections"
ini.GetSectionsListBox missing, 0
Expect 20013, "INI file not found.", "GetSectionsListBox"
ini.SetStr unwritable, "A", "b", "2"
Expect 20015, "INI file write failure.", "SetStr"
ini.FlushCache file
Expect 20016, "INI file cache flush failure.", "FlushCache"
ini.RenameSection file, "A", ""
Expect 20017, "Section name is missing.", "RenameSection"
ini.RenameEntry file, "A", "one", ""
Expect 20018, "Entry name is missing.", "RenameEntry"
On Error Goto 0

' After an error the next call runs clean.
On Error Resume Next
Err.Clear
Check ini.GetStr(file, "A", "one") = "1", "a call after the errors"
Check Err.Number = 0, "no error left behind: " & Err.Number

If failures = 0 Then WScript.Echo "errors: ok"
WScript.Quit failures

' Pelko.IniFile from VBScript: a list box and a combo box of another
' program, by window handle.  boxes.vbs FOLDER LISTBOX COMBOBOX
Option Explicit
Dim failures: failures = 0
Sub Check(ok, what)
    If Not ok Then failures = failures + 1: WScript.Echo "failed: " & what
End Sub

Dim ini, file, list, combo
Set ini = CreateObject("Pelko.IniFile")
file = WScript.Arguments(0) & "\boxes.ini"
list = CLng(WScript.Arguments(1))
combo = CLng(WScript.Arguments(2))
ini.SetStr file, "Window", "Width", "640"
ini.SetStr file, "Window", "Height", "480"
ini.SetStr file, "Colors", "Background", "white"
Check ini.GetSectionsListBox(file, list) = 2, "GetSectionsListBox"
Check ini.GetEntriesListBox(file, "Window", list) = 2, "GetEntriesListBox"
Check ini.GetSectionsComboBox(file, combo) = 2, "GetSectionsComboBox"
Check ini.GetEntriesComboBox(file, "Colors", combo) = 1, "GetEntriesComboBox"
WScript.Quit failures

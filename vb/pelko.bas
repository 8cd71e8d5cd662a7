Attribute VB_Name = "Pelko"
' pelko.bas - PELKO's INI-file functions for Visual Basic 6 and for VBA
' (Excel, Access, Word; 32-bit and 64-bit Office).
'
' Add this module to the project and put pelko.dll, pelko-host.dll and
' pelko-ole.dll, all three of the program's bitness (32-bit for VB6 and
' 32-bit Office, 64-bit for 64-bit Office), beside the program or in a
' folder of the PATH.  Call the Ini... functions below; each raises the
' library's error as a trappable Visual Basic error:
'
'     On Error Resume Next
'     n = IniGetSectionCount("C:\missing.ini")
'     Debug.Print Err.Number, Err.Source, Err.Description
'     ' 20013  PELKO  INI file not found.
'
' Names are passed to Windows' profile functions: pass a full path as the
' file name.  The lists go into the program's own String array, elements 1
' to N, sized first:
'
'     Dim Names() As String
'     ReDim Names(1 To IniGetSectionCount(File))
'     IniGetSections File, Names
'
' Strings cross the Declare as ANSI text of the system's code page, the
' way Visual Basic converts them for any DLL.
Option Explicit

' The library's errors (Err.Number) and their texts (Err.Description).
Public Const INIERR_NOT_FOUND As Long = 20013
Public Const INIERR_RESULT As Long = 20014
Public Const INIERR_WRITE As Long = 20015
Public Const INIERR_FLUSH As Long = 20016
Public Const INIERR_NO_SECTION As Long = 20017
Public Const INIERR_NO_ENTRY As Long = 20018
Public Const INIERR_NOT_FOUND_MESSAGE As String = "INI file not found."
Public Const INIERR_RESULT_STRING_MESSAGE As String = "VBCreateTempHlstr failed."
Public Const INIERR_RESULT_ARRAY_MESSAGE As String = "UBound(Array) is not big enough."
Public Const INIERR_WRITE_MESSAGE As String = "INI file write failure."
Public Const INIERR_FLUSH_MESSAGE As String = "INI file cache flush failure."
Public Const INIERR_NO_SECTION_MESSAGE As String = "Section name is missing."
Public Const INIERR_NO_ENTRY_MESSAGE As String = "Entry name is missing."

' pelko-ole.dll's text mode for a Declare: BSTRs of ANSI bytes.
Private Const PELKO_OLE_ANSI As Long = 1

' Every argument is a String (passed as a pointer to its ANSI copy), a
' 16-bit Integer, a 32-bit handle (Long) or the program's String array, so
' no declaration needs a LongPtr; only window handles are LongPtr in VBA 7
' (see IniGetSectionsListBox).
#If VBA7 Then
Private Declare PtrSafe Function INIGETSTR Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal Default As String) As Long
Private Declare PtrSafe Function INIGETINT Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal Default As Integer) As Integer
Private Declare PtrSafe Function INISETSTR Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal Value As String) As Integer
Private Declare PtrSafe Function INISETINT Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal Value As Integer) As Integer
Private Declare PtrSafe Function INIDELETEENTRY Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String) As Integer
Private Declare PtrSafe Function INIDELETESECTION Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String) As Integer
Private Declare PtrSafe Function INICLEARENTRY Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String) As Integer
Private Declare PtrSafe Function INICLEARSECTION Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String) As Integer
Private Declare PtrSafe Function INIFLUSHCACHE Lib "pelko.dll" (ByVal File As String) As Integer
Private Declare PtrSafe Function INIRENAMEENTRY Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal NewEntry As String) As Integer
Private Declare PtrSafe Function INIRENAMESECTION Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal NewSection As String) As Integer
Private Declare PtrSafe Function INIGETENTRYCOUNT Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String) As Integer
Private Declare PtrSafe Function INIGETSECTIONCOUNT Lib "pelko.dll" _
        (ByVal File As String) As Integer
Private Declare PtrSafe Function INIGETSECTIONSLISTBOX Lib "pelko.dll" _
        (ByVal File As String, ByVal Window As Integer) As Integer
Private Declare PtrSafe Function INIGETSECTIONSCOMBOBOX Lib "pelko.dll" _
        (ByVal File As String, ByVal Window As Integer) As Integer
Private Declare PtrSafe Function INIGETENTRIESLISTBOX Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Window As Integer) As Integer
Private Declare PtrSafe Function INIGETENTRIESCOMBOBOX Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Window As Integer) As Integer
Private Declare PtrSafe Function PelkoOleTakeString Lib "pelko-ole.dll" _
        (ByVal Handle As Long, ByVal Mode As Long) As String
Private Declare PtrSafe Function PelkoOleGetSections Lib "pelko-ole.dll" _
        (ByVal File As String, Names() As String) As Integer
Private Declare PtrSafe Function PelkoOleGetEntries Lib "pelko-ole.dll" _
        (ByVal File As String, ByVal Section As String, Names() As String) As Integer
Private Declare PtrSafe Function PelkoOleErrorNumber Lib "pelko-ole.dll" () As Long
Private Declare PtrSafe Function PelkoOleErrorDescription Lib "pelko-ole.dll" _
        (ByVal Mode As Long) As String
Private Declare PtrSafe Sub PelkoOleErrorClear Lib "pelko-ole.dll" ()
#Else
Private Declare Function INIGETSTR Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal Default As String) As Long
Private Declare Function INIGETINT Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal Default As Integer) As Integer
Private Declare Function INISETSTR Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal Value As String) As Integer
Private Declare Function INISETINT Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal Value As Integer) As Integer
Private Declare Function INIDELETEENTRY Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String) As Integer
Private Declare Function INIDELETESECTION Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String) As Integer
Private Declare Function INICLEARENTRY Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String) As Integer
Private Declare Function INICLEARSECTION Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String) As Integer
Private Declare Function INIFLUSHCACHE Lib "pelko.dll" (ByVal File As String) As Integer
Private Declare Function INIRENAMEENTRY Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Entry As String, ByVal NewEntry As String) As Integer
Private Declare Function INIRENAMESECTION Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal NewSection As String) As Integer
Private Declare Function INIGETENTRYCOUNT Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String) As Integer
Private Declare Function INIGETSECTIONCOUNT Lib "pelko.dll" (ByVal File As String) As Integer
Private Declare Function INIGETSECTIONSLISTBOX Lib "pelko.dll" _
        (ByVal File As String, ByVal Window As Integer) As Integer
Private Declare Function INIGETSECTIONSCOMBOBOX Lib "pelko.dll" _
        (ByVal File As String, ByVal Window As Integer) As Integer
Private Declare Function INIGETENTRIESLISTBOX Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Window As Integer) As Integer
Private Declare Function INIGETENTRIESCOMBOBOX Lib "pelko.dll" _
        (ByVal File As String, ByVal Section As String, ByVal Window As Integer) As Integer
Private Declare Function PelkoOleTakeString Lib "pelko-ole.dll" _
        (ByVal Handle As Long, ByVal Mode As Long) As String
Private Declare Function PelkoOleGetSections Lib "pelko-ole.dll" _
        (ByVal File As String, Names() As String) As Integer
Private Declare Function PelkoOleGetEntries Lib "pelko-ole.dll" _
        (ByVal File As String, ByVal Section As String, Names() As String) As Integer
Private Declare Function PelkoOleErrorNumber Lib "pelko-ole.dll" () As Long
Private Declare Function PelkoOleErrorDescription Lib "pelko-ole.dll" (ByVal Mode As Long) As String
Private Declare Sub PelkoOleErrorClear Lib "pelko-ole.dll" ()
#End If

' Raises the error the last call left on this thread, if any.  Every
' wrapper calls PelkoOleErrorClear first: that also loads pelko-ole.dll,
' whose run time must be in the library's slots before pelko.dll is called.
Private Sub RaiseIfFailed()
    Dim Number As Long, Description As String
    Number = PelkoOleErrorNumber()
    If Number = 0 Then Exit Sub
    Description = PelkoOleErrorDescription(PELKO_OLE_ANSI)
    PelkoOleErrorClear
    Err.Raise Number, "PELKO", Description
End Sub

' The 16 bits of a window handle that the library passes on, which the
' system takes as the whole handle.  Box: a control with an hWnd (a VB6
' ListBox or ComboBox), or the handle itself.
Private Function BoxHandle(Box As Variant) As Integer
#If VBA7 Then
    Dim Handle As LongPtr
#Else
    Dim Handle As Long
#End If
    If IsObject(Box) Then Handle = Box.hWnd Else Handle = Box
    Handle = Handle And &HFFFF&
    If Handle > &H7FFF& Then Handle = Handle - &H10000
    BoxHandle = CInt(Handle)
End Function

' ---- Single values ----------------------------------------------------

' The value of Entry in Section as text (at most 1023 bytes, without its
' surrounding blanks and one pair of quotes); Default when it is missing.
Public Function IniGetStr(ByVal File As String, ByVal Section As String, ByVal Entry As String, _
        Optional ByVal Default As String = "") As String
    Dim Handle As Long
    PelkoOleErrorClear
    Handle = INIGETSTR(File, Section, Entry, Default)
    RaiseIfFailed
    IniGetStr = PelkoOleTakeString(Handle, PELKO_OLE_ANSI)
End Function

' The leading integer of the value (decimal, or 0x hex), cut to 16 bits;
' Default when the value is missing or empty.  Raises nothing.
Public Function IniGetInt(ByVal File As String, ByVal Section As String, ByVal Entry As String, _
        Optional ByVal Default As Integer = 0) As Integer
    PelkoOleErrorClear
    IniGetInt = INIGETINT(File, Section, Entry, Default)
    RaiseIfFailed
End Function

' Writes the value; raises INIERR_WRITE when the write is refused.
Public Function IniSetStr(ByVal File As String, ByVal Section As String, ByVal Entry As String, _
        ByVal Value As String) As Integer
    PelkoOleErrorClear
    IniSetStr = INISETSTR(File, Section, Entry, Value)
    RaiseIfFailed
End Function

Public Function IniSetInt(ByVal File As String, ByVal Section As String, ByVal Entry As String, _
        ByVal Value As Integer) As Integer
    PelkoOleErrorClear
    IniSetInt = INISETINT(File, Section, Entry, Value)
    RaiseIfFailed
End Function

' ---- Removing, clearing and flushing ----------------------------------

Public Function IniDeleteEntry(ByVal File As String, ByVal Section As String, ByVal Entry As String) As Integer
    PelkoOleErrorClear
    IniDeleteEntry = INIDELETEENTRY(File, Section, Entry)
    RaiseIfFailed
End Function

Public Function IniDeleteSection(ByVal File As String, ByVal Section As String) As Integer
    PelkoOleErrorClear
    IniDeleteSection = INIDELETESECTION(File, Section)
    RaiseIfFailed
End Function

Public Function IniClearEntry(ByVal File As String, ByVal Section As String, ByVal Entry As String) As Integer
    PelkoOleErrorClear
    IniClearEntry = INICLEARENTRY(File, Section, Entry)
    RaiseIfFailed
End Function

Public Function IniClearSection(ByVal File As String, ByVal Section As String) As Integer
    PelkoOleErrorClear
    IniClearSection = INICLEARSECTION(File, Section)
    RaiseIfFailed
End Function

' On Windows the system's flush reports failure: raises INIERR_FLUSH.
Public Function IniFlushCache(ByVal File As String) As Integer
    PelkoOleErrorClear
    IniFlushCache = INIFLUSHCACHE(File)
    RaiseIfFailed
End Function

' ---- Renaming -----------------------------------------------------------

Public Function IniRenameEntry(ByVal File As String, ByVal Section As String, ByVal Entry As String, _
        ByVal NewEntry As String) As Integer
    PelkoOleErrorClear
    IniRenameEntry = INIRENAMEENTRY(File, Section, Entry, NewEntry)
    RaiseIfFailed
End Function

Public Function IniRenameSection(ByVal File As String, ByVal Section As String, ByVal NewSection As String) As Integer
    PelkoOleErrorClear
    IniRenameSection = INIRENAMESECTION(File, Section, NewSection)
    RaiseIfFailed
End Function

' ---- Lists ----------------------------------------------------------------

Public Function IniGetEntryCount(ByVal File As String, ByVal Section As String) As Integer
    PelkoOleErrorClear
    IniGetEntryCount = INIGETENTRYCOUNT(File, Section)
    RaiseIfFailed
End Function

Public Function IniGetSectionCount(ByVal File As String) As Integer
    PelkoOleErrorClear
    IniGetSectionCount = INIGETSECTIONCOUNT(File)
    RaiseIfFailed
End Function

' The entry names of Section into Names(1 To N); Names must reach N
' (INIERR_RESULT "UBound(Array) is not big enough." otherwise).
Public Function IniGetEntries(ByVal File As String, ByVal Section As String, Names() As String) As Integer
    PelkoOleErrorClear
    IniGetEntries = PelkoOleGetEntries(File, Section, Names)
    RaiseIfFailed
End Function

' The section names of File into Names(1 To N), as IniGetEntries.
Public Function IniGetSections(ByVal File As String, Names() As String) As Integer
    PelkoOleErrorClear
    IniGetSections = PelkoOleGetSections(File, Names)
    RaiseIfFailed
End Function

' ---- List and combo boxes -------------------------------------------------
' Box: a VB6 ListBox or ComboBox, or a window handle.  (The list boxes of
' VBA's UserForms and Access have no window handle: fill those from
' IniGetSections or IniGetEntries.)

Public Function IniGetSectionsListBox(ByVal File As String, Box As Variant) As Integer
    PelkoOleErrorClear
    IniGetSectionsListBox = INIGETSECTIONSLISTBOX(File, BoxHandle(Box))
    RaiseIfFailed
End Function

Public Function IniGetSectionsComboBox(ByVal File As String, Box As Variant) As Integer
    PelkoOleErrorClear
    IniGetSectionsComboBox = INIGETSECTIONSCOMBOBOX(File, BoxHandle(Box))
    RaiseIfFailed
End Function

Public Function IniGetEntriesListBox(ByVal File As String, ByVal Section As String, Box As Variant) As Integer
    PelkoOleErrorClear
    IniGetEntriesListBox = INIGETENTRIESLISTBOX(File, Section, BoxHandle(Box))
    RaiseIfFailed
End Function

Public Function IniGetEntriesComboBox(ByVal File As String, ByVal Section As String, Box As Variant) As Integer
    PelkoOleErrorClear
    IniGetEntriesComboBox = INIGETENTRIESCOMBOBOX(File, Section, BoxHandle(Box))
    RaiseIfFailed
End Function

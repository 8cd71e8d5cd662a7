// Each method calls its export with the library's text and hands back the
// result as Automation types; the lists come back as arrays of String.
#include "vb/com/methods.h"

#include "pelko.h"
#include "pelko_ole.h"

namespace com {

// {48A1AA2D-84BA-4B6C-9CD7-84253FC7076F}
const GUID kClassId = {0x48a1aa2d, 0x84ba, 0x4b6c, {0x9c, 0xd7, 0x84, 0x25, 0x3f, 0xc7, 0x07, 0x6f}};
// {9F4AC0AF-3D5A-44E6-96C5-A46D27DD7522}
const GUID kInterfaceId = {0x9f4ac0af, 0x3d5a, 0x44e6, {0x96, 0xc5, 0xa4, 0x6d, 0x27, 0xdd, 0x75, 0x22}};
// {681359D8-90FC-4960-BD2D-1831AA4CC22A}
const GUID kLibraryId = {0x681359d8, 0x90fc, 0x4960, {0xbd, 0x2d, 0x18, 0x31, 0xaa, 0x4c, 0xc2, 0x2a}};
const wchar_t kProgId[] = L"Pelko.IniFile";

namespace {

// The pointer borrows from `a` and is good only while `a` lives unchanged. The index is the
// parameter's position in the method's row of kMethods.
const char* T(const Args& a, int i) { return a.text[i].c_str(); }

// The error the call left on this thread (0 for none).
int Raised() { return PelkoOleErrorNumber(); }

// The value is stored even when the call raised an error; the returned number, not the result,
// tells the two apart.
int Integer(VARIANT* result, int16_t value) {
    V_VT(result) = VT_I2;
    V_I2(result) = value;
    return Raised();
}

// Only the low 16 bits of the handle go on to the library: 0x00050A3C becomes 0x0A3C.
HostWindow Box(const Args& a) { return static_cast<HostWindow>(a.window & 0xFFFF); }

// The caller's array variable as a SAFEARRAY slot of strings: a Variant
// holding an array (by reference or not), a String array by reference, or
// an Empty variable, which takes a new array.  NULL for anything else.
SAFEARRAY** ArraySlot(VARIANT* v, VARTYPE* element) {
    while (V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
    const VARTYPE vt = V_VT(v);
    if (vt == VT_EMPTY) {
        V_VT(v) = VT_ARRAY | VT_VARIANT;
        // The null pointer tells Reach to create the array, which it then stores through the
        // returned slot, straight into the caller's variable.
        V_ARRAY(v) = nullptr;
        *element = VT_VARIANT;
        return &V_ARRAY(v);
    }
    if ((vt & VT_ARRAY) == 0) return nullptr;
    *element = vt & VT_TYPEMASK;
    // With VT_BYREF the Variant points at the caller's slot; without it the slot is the Variant's
    // own field. Either way an array that Reach creates lands where the caller sees it. The
    // element type is what the mask leaves: VT_BYREF | VT_ARRAY | VT_BSTR gives VT_BSTR.
    return (vt & VT_BYREF) ? V_ARRAYREF(v) : &V_ARRAY(v);
}

// Makes a dynamic array reach element `count`, as `ReDim Preserve names(count)`
// would: an array without dimensions gets (0 To count), a shorter one its
// upper bound raised.  Fixed arrays stay as they are, for the library to
// refuse when they are too small.
HRESULT Reach(SAFEARRAY** slot, VARTYPE element, LONG count) {
    SAFEARRAY* a = *slot;
    if (a != nullptr && (a->fFeatures & (FADF_FIXEDSIZE | FADF_STATIC | FADF_EMBEDDED | FADF_AUTO))) return S_OK;
    if (a == nullptr || SafeArrayGetDim(a) == 0) {
        // Freed before the next line overwrites the slot's pointer to it. The new vector has count
        // + 1 elements: for 3 names it runs 0 To 3, and the names go into 1 to 3.
        if (a != nullptr) SafeArrayDestroy(a);
        *slot = SafeArrayCreateVector(element, 0, static_cast<ULONG>(count + 1));
        return *slot ? S_OK : E_OUTOFMEMORY;
    }
    LONG lower = 0, upper = 0;
    // Left alone are arrays of several dimensions, those already long enough, and those that start
    // above 1 and so have no element 1. S_OK here means "go on", not "long enough".
    if (SafeArrayGetDim(a) != 1 || FAILED(SafeArrayGetLBound(a, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(a, 1, &upper)) || upper >= count || lower > 1)
        return S_OK;
    // The lower bound is kept, so existing elements keep their index. For count 5, (0 To 2) grows
    // to 5 - 0 + 1 = 6 elements, and (1 To 2) to 5.
    SAFEARRAYBOUND bound = {static_cast<ULONG>(count - lower + 1), lower};
    return SafeArrayRedim(a, &bound);
}

// A list of `count` names: a new array (1 To count) of Strings as the
// result, and the names into the caller's array when one was passed.
template <typename Fill>
int List(const Args& a, VARIANT* result, int16_t count, Fill&& fill) {
    // The export that gave `count` ran while the arguments were evaluated, so its error is still
    // pending here. Asking twice relies on a read of the number leaving it in place.
    if (Raised()) return Raised();
    // A negative count would turn into a huge unsigned size, so it becomes an array of no
    // elements.
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 1, static_cast<ULONG>(count < 0 ? 0 : count));
    if (list == nullptr) return 7;
    // The export fills the array through a handle, not the SAFEARRAY itself. The handle is
    // detached before the array is destroyed or handed on.
    const HostArray handle = PelkoOleAttachArray(list, PELKO_OLE_UNICODE);
    fill(handle);
    PelkoOleDetachArray(handle);
    // The result does not hold the list yet, so it has to be freed here.
    if (Raised()) {
        SafeArrayDestroy(list);
        return Raised();
    }
    // From here on the result owns the list. The returns below must not destroy it, and an error
    // with the caller's array leaves the filled result in place.
    V_VT(result) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(result) = list;
    if (a.array == nullptr) return 0;
    VARTYPE element = VT_EMPTY;
    SAFEARRAY** slot = ArraySlot(a.array, &element);
    if (slot == nullptr) return 13;  // not an array: Type mismatch
    if (FAILED(Reach(slot, element, count))) return 7;
    // *slot is read only after Reach, which may have put a new array there. The second fill calls
    // the export again instead of copying the list.
    const HostArray caller = PelkoOleAttachArray(*slot, PELKO_OLE_UNICODE);
    fill(caller);
    PelkoOleDetachArray(caller);
    return Raised();
}

int GetStr(const Args& a, VARIANT* result) {
    const HostString s = INIGETSTR(T(a, 0), T(a, 1), T(a, 2), T(a, 3));
    // The string is converted before the error is looked at, so one check covers both calls. On
    // failure the text is freed; SysFreeString accepts null.
    BSTR text = PelkoOleTakeString(s, PELKO_OLE_UNICODE);
    if (Raised()) {
        SysFreeString(text);
        return Raised();
    }
    V_VT(result) = VT_BSTR;
    // A null text becomes a real empty string, so a null in the result can only mean that the
    // allocation failed, which returns 7.
    V_BSTR(result) = text ? text : SysAllocString(L"");
    return V_BSTR(result) ? 0 : 7;
}
// Here and in the one-line methods below, the export runs as an argument of Integer, so it has
// finished before Integer asks for its error.
int SetStr(const Args& a, VARIANT* r) { return Integer(r, INISETSTR(T(a, 0), T(a, 1), T(a, 2), T(a, 3))); }
// The fourth parameter is a number and comes from a.integer, not from the text at index 3.
int GetInt(const Args& a, VARIANT* r) { return Integer(r, INIGETINT(T(a, 0), T(a, 1), T(a, 2), a.integer)); }
int SetInt(const Args& a, VARIANT* r) { return Integer(r, INISETINT(T(a, 0), T(a, 1), T(a, 2), a.integer)); }
int DeleteEntry(const Args& a, VARIANT* r) { return Integer(r, INIDELETEENTRY(T(a, 0), T(a, 1), T(a, 2))); }
int DeleteSection(const Args& a, VARIANT* r) { return Integer(r, INIDELETESECTION(T(a, 0), T(a, 1))); }
int ClearEntry(const Args& a, VARIANT* r) { return Integer(r, INICLEARENTRY(T(a, 0), T(a, 1), T(a, 2))); }
int ClearSection(const Args& a, VARIANT* r) { return Integer(r, INICLEARSECTION(T(a, 0), T(a, 1))); }
int RenameEntry(const Args& a, VARIANT* r) { return Integer(r, INIRENAMEENTRY(T(a, 0), T(a, 1), T(a, 2), T(a, 3))); }
int RenameSection(const Args& a, VARIANT* r) { return Integer(r, INIRENAMESECTION(T(a, 0), T(a, 1), T(a, 2))); }
int FlushCache(const Args& a, VARIANT* r) { return Integer(r, INIFLUSHCACHE(T(a, 0))); }
int GetEntryCount(const Args& a, VARIANT* r) { return Integer(r, INIGETENTRYCOUNT(T(a, 0), T(a, 1))); }
int GetSectionCount(const Args& a, VARIANT* r) { return Integer(r, INIGETSECTIONCOUNT(T(a, 0))); }
// The count sizes the arrays and the lambda fills them. List runs the lambda once, or twice when
// Names was passed, and always before it returns, so capturing by reference is enough.
int GetEntries(const Args& a, VARIANT* r) {
    return List(a, r, INIGETENTRYCOUNT(T(a, 0), T(a, 1)), [&](HostArray h) { INIGETENTRIES(T(a, 0), T(a, 1), h); });
}
int GetSections(const Args& a, VARIANT* r) {
    return List(a, r, INIGETSECTIONCOUNT(T(a, 0)), [&](HostArray h) { INIGETSECTIONS(T(a, 0), h); });
}
int SectionsListBox(const Args& a, VARIANT* r) { return Integer(r, INIGETSECTIONSLISTBOX(T(a, 0), Box(a))); }
int SectionsComboBox(const Args& a, VARIANT* r) { return Integer(r, INIGETSECTIONSCOMBOBOX(T(a, 0), Box(a))); }
int EntriesListBox(const Args& a, VARIANT* r) { return Integer(r, INIGETENTRIESLISTBOX(T(a, 0), T(a, 1), Box(a))); }
int EntriesComboBox(const Args& a, VARIANT* r) { return Integer(r, INIGETENTRIESCOMBOBOX(T(a, 0), T(a, 1), Box(a))); }

// The last field is true only for Names here and for the Default parameters in the table, which a
// method can do without.
constexpr Param kFile{L"File", Kind::kText, false};
constexpr Param kSection{L"Section", Kind::kText, false};
constexpr Param kEntry{L"Entry", Kind::kText, false};
constexpr Param kWindow{L"Window", Kind::kWindow, false};
constexpr Param kNames{L"Names", Kind::kArray, true};

}  // namespace

// The number after each parameter list is its length, written by hand, so it must change with the
// list. Reordering parameters also means changing the T() indexes in the function, which go by
// position. Rows of type VT_I2 return through Integer and those of type VT_VARIANT through List;
// GetStr sets its VT_BSTR itself.
const Method kMethods[] = {
    {L"GetStr",
     1,
     VT_BSTR,
     {kFile, kSection, kEntry, {L"Default", Kind::kText, true}},
     4,
     GetStr,
     L"The value of Entry as text, or Default (\"\") when it is missing."},
    {L"SetStr",
     2,
     VT_I2,
     {kFile, kSection, kEntry, {L"Value", Kind::kText, false}},
     4,
     SetStr,
     L"Writes the value of Entry."},
    {L"GetInt",
     3,
     VT_I2,
     {kFile, kSection, kEntry, {L"Default", Kind::kInteger, true}},
     4,
     GetInt,
     L"The value of Entry as an integer, or Default (0) when it is missing."},
    {L"SetInt",
     4,
     VT_I2,
     {kFile, kSection, kEntry, {L"Value", Kind::kInteger, false}},
     4,
     SetInt,
     L"Writes the value of Entry as a decimal integer."},
    {L"DeleteEntry", 5, VT_I2, {kFile, kSection, kEntry}, 3, DeleteEntry, L"Removes one entry."},
    {L"DeleteSection", 6, VT_I2, {kFile, kSection}, 2, DeleteSection, L"Removes a section and its entries."},
    {L"ClearEntry", 7, VT_I2, {kFile, kSection, kEntry}, 3, ClearEntry, L"Gives an entry the empty value."},
    {L"ClearSection", 8, VT_I2, {kFile, kSection}, 2, ClearSection, L"Gives every entry of a section the empty value."},
    {L"RenameEntry",
     9,
     VT_I2,
     {kFile, kSection, kEntry, {L"NewEntry", Kind::kText, false}},
     4,
     RenameEntry,
     L"Gives an entry a new name, keeping its value."},
    {L"RenameSection",
     10,
     VT_I2,
     {kFile, kSection, {L"NewSection", Kind::kText, false}},
     3,
     RenameSection,
     L"Gives a section a new name, keeping its entries."},
    {L"FlushCache", 11, VT_I2, {kFile}, 1, FlushCache, L"Makes the file's content durable."},
    {L"GetEntryCount", 12, VT_I2, {kFile, kSection}, 2, GetEntryCount, L"The number of entries of a section."},
    {L"GetSectionCount", 13, VT_I2, {kFile}, 1, GetSectionCount, L"The number of section headers of a file."},
    {L"GetEntries",
     14,
     VT_VARIANT,
     {kFile, kSection, kNames},
     3,
     GetEntries,
     L"The entry names of a section as an array (1 To N); also into elements 1 to N of Names when given."},
    {L"GetSections",
     15,
     VT_VARIANT,
     {kFile, kNames},
     2,
     GetSections,
     L"The section names of a file as an array (1 To N); also into elements 1 to N of Names when given."},
    {L"GetSectionsListBox",
     16,
     VT_I2,
     {kFile, kWindow},
     2,
     SectionsListBox,
     L"Adds the section names to the list box whose window handle is Window."},
    {L"GetSectionsComboBox",
     17,
     VT_I2,
     {kFile, kWindow},
     2,
     SectionsComboBox,
     L"Adds the section names to the combo box whose window handle is Window."},
    {L"GetEntriesListBox",
     18,
     VT_I2,
     {kFile, kSection, kWindow},
     3,
     EntriesListBox,
     L"Adds the entry names of a section to a list box."},
    {L"GetEntriesComboBox",
     19,
     VT_I2,
     {kFile, kSection, kWindow},
     3,
     EntriesComboBox,
     L"Adds the entry names of a section to a combo box."},
};
// Taken from the table's size, so it follows when a row is added or removed; the rows above give
// 19.
const int kMethodCount = sizeof kMethods / sizeof kMethods[0];

}  // namespace com

/*
 * pelko.dll called the way a Visual Basic Declare calls it: each export
 * found by name with GetProcAddress and called with its arguments pushed
 * on the stack, the stack pointer compared before and after the call (on
 * 32-bit Windows the callee must remove its arguments), with the OLE
 * Automation run time in the slots and String arrays made and read back
 * through the system's oleaut32.
 *
 * declare_test.exe FOLDER: FOLDER is a scratch folder of the test's own.
 */
#include <windows.h>
#include <oleauto.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "pelko_host.h"
#include "pelko_ole.h"

static int failures;
#define CHECK(cond)                                                            \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                        \
        }                                                                      \
    } while (0)

static HMODULE pelko, ole;

/* Calls `fn` with `count` arguments pushed right to left, as a Declare
 * does, and returns its result; *stack gets how far the stack pointer
 * moved over the call (0 when the callee removed its arguments).  On
 * 64-bit Windows there is one convention, with the first four arguments
 * in registers: the call is an ordinary one and nothing can move. */
static intptr_t CallAsDeclare(FARPROC fn, int count, const intptr_t* args, intptr_t* stack) {
#if defined(__i386__)
    intptr_t result, moved;
    __asm__ volatile(
        "movl %%esp, %%edi\n\t"
        "1: testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%esi,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n\t"
        "2: call *%%ebx\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%edi, %%ecx\n\t"
        "movl %%edi, %%esp\n\t"
        : "=a"(result), "=c"(moved)
        : "b"(fn), "S"(args), "c"(count)
        : "edi", "edx", "memory", "cc");
    *stack = moved;
    return result;
#else
    typedef intptr_t(WINAPI * Four)(intptr_t, intptr_t, intptr_t, intptr_t);
    intptr_t a[4] = {0, 0, 0, 0};
    for (int i = 0; i < count && i < 4; ++i) a[i] = args[i];
    *stack = 0;
    return ((Four)(void*)fn)(a[0], a[1], a[2], a[3]);
#endif
}

/* The export `name` called with `count` arguments; the stack is checked. */
static intptr_t Declared(const char* name, int count, ...) {
    intptr_t args[4] = {0, 0, 0, 0};
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i) args[i] = va_arg(list, intptr_t);
    va_end(list);
    FARPROC fn = GetProcAddress(pelko, name);
    if (fn == NULL) fn = GetProcAddress(ole, name);
    if (fn == NULL) {
        fprintf(stderr, "no export %s\n", name);
        ++failures;
        return 0;
    }
    intptr_t stack = 0;
    const intptr_t result = CallAsDeclare(fn, count, args, &stack);
    if (stack != 0) {
        fprintf(stderr, "%s left the stack pointer %ld bytes off\n", name, (long)stack);
        ++failures;
    }
    return result;
}
#define S(text) ((intptr_t)(const char*)(text))
#define I16(result) ((int16_t)(result))

static char folder[MAX_PATH];
static char file[MAX_PATH];

static void WriteText(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    fputs(text, f);
    fclose(f);
}

/* This thread's error as a Declare reads it, then cleared. */
static int32_t TakeError(char* description, size_t size) {
    const int32_t number = (int32_t)Declared("PelkoOleErrorNumber", 0);
    BSTR text = (BSTR)Declared("PelkoOleErrorDescription", 1, (intptr_t)PELKO_OLE_ANSI);
    snprintf(description, size, "%.*s", text ? (int)SysStringByteLen(text) : 0, text ? (const char*)text : "");
    SysFreeString(text);
    Declared("PelkoOleErrorClear", 0);
    return number;
}

static int RaisedWith(int32_t number, const char* message) {
    char description[256];
    const int32_t got = TakeError(description, sizeof description);
    if (got != number || strcmp(description, message) != 0) {
        fprintf(stderr, "  raised %ld \"%s\", expected %ld \"%s\"\n", (long)got, description, (long)number, message);
        return 0;
    }
    return 1;
}

/* A String array as Visual Basic passes it through a Declare: elements of
 * ANSI bytes, bounds lower To upper, each element "old". */
static SAFEARRAY* AnsiArray(LONG lower, LONG upper) {
    SAFEARRAYBOUND bound = {(ULONG)(upper - lower + 1), lower};
    SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 1, &bound);
    for (LONG i = lower; i <= upper; ++i) {
        BSTR old = SysAllocStringByteLen("old", 3);
        SafeArrayPutElement(array, &i, old);
        SysFreeString(old);
    }
    return array;
}

/* Element `index` of an ANSI array equals `text`. */
static int ElementIs(SAFEARRAY* array, LONG index, const char* text) {
    BSTR element = NULL;
    if (FAILED(SafeArrayGetElement(array, &index, &element))) return 0;
    const int same = SysStringByteLen(element) == strlen(text) && memcmp(element, text, strlen(text)) == 0;
    if (!same)
        fprintf(stderr, "  element %ld is \"%.*s\", expected \"%s\"\n", (long)index, (int)SysStringByteLen(element),
                (const char*)element, text);
    SysFreeString(element);
    return same;
}

static void ValuesAndIntegers(void) {
    CHECK(Declared("WEP", 1, (intptr_t)7) != 0);
    CHECK(I16(Declared("___EXPORTEDSTUB", 0)) == 0);
    CHECK(I16(Declared("INISETSTR", 4, S(file), S("Colors"), S("Background"), S("white"))) != 0);
    HostString h = (HostString)Declared("INIGETSTR", 4, S(file), S("Colors"), S("Background"), S(""));
    BSTR text = (BSTR)Declared("PelkoOleTakeString", 2, (intptr_t)h, (intptr_t)PELKO_OLE_ANSI);
    CHECK(text && SysStringByteLen(text) == 5 && memcmp(text, "white", 5) == 0);
    SysFreeString(text);
    /* Taken once: the handle names nothing afterwards. */
    CHECK(Declared("PelkoOleTakeString", 2, (intptr_t)h, (intptr_t)PELKO_OLE_ANSI) == 0);

    h = (HostString)Declared("INIGETSTR", 4, S(file), S("Colors"), S("Missing"), S("grey"));
    text = (BSTR)Declared("PelkoOleTakeString", 2, (intptr_t)h, (intptr_t)PELKO_OLE_UNICODE);
    CHECK(text && wcscmp(text, L"grey") == 0);
    SysFreeString(text);
    /* An empty value is the null handle, the empty String. */
    CHECK(Declared("INIGETSTR", 4, S(file), S("Colors"), S("Missing"), S("")) == 0);

    CHECK(I16(Declared("INISETINT", 4, S(file), S("Window"), S("Width"), (intptr_t)-640)) != 0);
    CHECK(I16(Declared("INIGETINT", 4, S(file), S("Window"), S("Width"), (intptr_t)0)) == -640);
    CHECK(I16(Declared("INIGETINT", 4, S(file), S("Window"), S("Height"), (intptr_t)480)) == 480);
    CHECK(TakeError((char[8]){0}, 8) == 0);
}

static void RemovingClearingRenaming(void) {
    WriteText(file, "[A]\r\none=1\r\ntwo=2\r\n[B]\r\nx=9\r\n");
    CHECK(I16(Declared("INICLEARENTRY", 3, S(file), S("A"), S("one"))) != 0);
    CHECK(I16(Declared("INIRENAMEENTRY", 4, S(file), S("A"), S("two"), S("deux"))) != 0);
    CHECK(I16(Declared("INIGETINT", 4, S(file), S("A"), S("deux"), (intptr_t)0)) == 2);
    CHECK(I16(Declared("INIDELETEENTRY", 3, S(file), S("A"), S("deux"))) != 0);
    CHECK(I16(Declared("INIGETENTRYCOUNT", 2, S(file), S("A"))) == 1);
    CHECK(I16(Declared("INIRENAMESECTION", 3, S(file), S("B"), S("C"))) != 0);
    CHECK(I16(Declared("INIGETINT", 4, S(file), S("C"), S("x"), (intptr_t)0)) == 9);
    CHECK(I16(Declared("INICLEARSECTION", 2, S(file), S("C"))) > 0);
    CHECK(I16(Declared("INIGETINT", 4, S(file), S("C"), S("x"), (intptr_t)-1)) == -1);
    CHECK(I16(Declared("INIDELETESECTION", 2, S(file), S("C"))) != 0);
    CHECK(I16(Declared("INIGETSECTIONCOUNT", 1, S(file))) == 1);
    CHECK(TakeError((char[8]){0}, 8) == 0);
    /* Windows' flush returns 0 (see docs/windows.md): the export raises. */
    Declared("INIFLUSHCACHE", 1, S(file));
    CHECK(RaisedWith(INIERR_FLUSH, INIERR_FLUSH_MESSAGE));
}

static void EachErrorIsKeptForTheCaller(void) {
    char missing[MAX_PATH];
    snprintf(missing, sizeof missing, "%s\\missing.ini", folder);
    CHECK(I16(Declared("INIGETSECTIONCOUNT", 1, S(missing))) == -1);
    CHECK(RaisedWith(INIERR_NOT_FOUND, INIERR_NOT_FOUND_MESSAGE));
    Declared("INIRENAMESECTION", 3, S(file), S("A"), S(""));
    CHECK(RaisedWith(INIERR_NO_SECTION, INIERR_NO_SECTION_MESSAGE));
    Declared("INIRENAMEENTRY", 4, S(file), S("A"), S("one"), S(""));
    CHECK(RaisedWith(INIERR_NO_ENTRY, INIERR_NO_ENTRY_MESSAGE));
    /* The description in Unicode for COM. */
    Declared("INIGETSECTIONCOUNT", 1, S(missing));
    BSTR text = (BSTR)Declared("PelkoOleErrorDescription", 1, (intptr_t)PELKO_OLE_UNICODE);
    CHECK(text && wcscmp(text, L"INI file not found.") == 0);
    SysFreeString(text);
    Declared("PelkoOleErrorClear", 0);
    CHECK(Declared("PelkoOleErrorDescription", 1, (intptr_t)PELKO_OLE_UNICODE) == 0);
}

static void StringArraysOfAnyBounds(void) {
    WriteText(file, "[Window]\r\n[Colors]\r\nBackground=white\r\nForeground=black\r\n[Recent Files]\r\n");
    /* (1 To 3) and (0 To 3): elements 1 to 3 take the names, 0 keeps its own. */
    const LONG lowers[] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        SAFEARRAY* names = AnsiArray(lowers[i], 3);
        CHECK(I16(Declared("PelkoOleGetSections", 2, S(file), (intptr_t)&names)) == 0);
        CHECK(TakeError((char[8]){0}, 8) == 0);
        CHECK(ElementIs(names, 1, "Window") && ElementIs(names, 2, "Colors") && ElementIs(names, 3, "Recent Files"));
        if (lowers[i] == 0) CHECK(ElementIs(names, 0, "old"));
        SafeArrayDestroy(names);
    }
    /* Too small, or never dimensioned: 20014, nothing stored. */
    SAFEARRAY* small = AnsiArray(1, 2);
    Declared("PelkoOleGetSections", 2, S(file), (intptr_t)&small);
    CHECK(RaisedWith(INIERR_RESULT, INIERR_RESULT_ARRAY_MESSAGE));
    CHECK(ElementIs(small, 1, "old") && ElementIs(small, 2, "old"));
    SafeArrayDestroy(small);
    SAFEARRAY* none = NULL;
    Declared("PelkoOleGetEntries", 3, S(file), S("Colors"), (intptr_t)&none);
    CHECK(RaisedWith(INIERR_RESULT, INIERR_RESULT_ARRAY_MESSAGE));
    /* No element 1 (2 To 5): the run time's own 9, without a message. */
    SAFEARRAY* high = AnsiArray(2, 5);
    Declared("PelkoOleGetEntries", 3, S(file), S("Colors"), (intptr_t)&high);
    CHECK(RaisedWith(9, "Subscript out of range"));
    SafeArrayDestroy(high);

    SAFEARRAY* entries = AnsiArray(1, 2);
    CHECK(I16(Declared("PelkoOleGetEntries", 3, S(file), S("Colors"), (intptr_t)&entries)) == 0);
    CHECK(ElementIs(entries, 1, "Background") && ElementIs(entries, 2, "Foreground"));
    SafeArrayDestroy(entries);
}

/* Arrays of Variant in Unicode, as scripts hold them, attached by hand. */
static void VariantArraysInUnicode(void) {
    WriteText(file, "[caf\xe9]\r\n[Tea]\r\n");
    SAFEARRAY* names = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    const HostArray array = (HostArray)Declared("PelkoOleAttachArray", 2, (intptr_t)names, (intptr_t)PELKO_OLE_UNICODE);
    CHECK(array != 0);
    CHECK(I16(Declared("INIGETSECTIONS", 2, S(file), (intptr_t)array)) == 0);
    Declared("PelkoOleDetachArray", 1, (intptr_t)array);
    VARIANT* v = NULL;
    SafeArrayAccessData(names, (void**)&v);
    CHECK(V_VT(&v[0]) == VT_EMPTY);
    CHECK(V_VT(&v[1]) == VT_BSTR && V_VT(&v[2]) == VT_BSTR);
    if (GetACP() == 1252) CHECK(V_VT(&v[1]) == VT_BSTR && wcscmp(V_BSTR(&v[1]), L"caf\u00e9") == 0);
    CHECK(V_VT(&v[2]) == VT_BSTR && wcscmp(V_BSTR(&v[2]), L"Tea") == 0);
    SafeArrayUnaccessData(names);
    /* A detached handle names nothing: bounds unavailable, 20014. */
    Declared("INIGETSECTIONS", 2, S(file), (intptr_t)array);
    CHECK(RaisedWith(INIERR_RESULT, INIERR_RESULT_ARRAY_MESSAGE));
    SafeArrayDestroy(names);

    /* An array of numbers cannot take a name. */
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 3);
    const HostArray n = (HostArray)Declared("PelkoOleAttachArray", 2, (intptr_t)numbers, (intptr_t)PELKO_OLE_UNICODE);
    Declared("INIGETSECTIONS", 2, S(file), (intptr_t)n);
    CHECK(RaisedWith(13, "Type mismatch"));
    Declared("PelkoOleDetachArray", 1, (intptr_t)n);
    SafeArrayDestroy(numbers);
}

static int BoxHolds(HWND box, UINT count_message, UINT text_message, const char* const* names, int count) {
    if ((int)SendMessageA(box, count_message, 0, 0) != count) return 0;
    for (int i = 0; i < count; ++i) {
        char text[64] = "";
        SendMessageA(box, text_message, (WPARAM)i, (LPARAM)text);
        if (strcmp(text, names[i]) != 0) return 0;
    }
    return 1;
}

static void BoxesByWindowHandle(void) {
    WriteText(file, "[Window]\r\nWidth=1\r\nHeight=2\r\n[Colors]\r\n");
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP | LBS_HASSTRINGS, 0, 0, 99, 99, NULL, NULL, NULL, NULL);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 0, 99, 99, NULL,
                                 NULL, NULL, NULL);
    CHECK(list != NULL && combo != NULL);
    const intptr_t lb = (intptr_t)(uint16_t)(uintptr_t)list, cb = (intptr_t)(uint16_t)(uintptr_t)combo;
    CHECK(I16(Declared("INIGETSECTIONSLISTBOX", 2, S(file), lb)) == 2);
    CHECK(I16(Declared("INIGETENTRIESLISTBOX", 3, S(file), S("Window"), lb)) == 2);
    CHECK(I16(Declared("INIGETSECTIONSCOMBOBOX", 2, S(file), cb)) == 2);
    CHECK(I16(Declared("INIGETENTRIESCOMBOBOX", 3, S(file), S("Window"), cb)) == 2);
    const char* list_items[] = {"Window", "Colors", "Width", "Height"};
    CHECK(BoxHolds(list, LB_GETCOUNT, LB_GETTEXT, list_items, 4));
    CHECK(BoxHolds(combo, CB_GETCOUNT, CB_GETLBTEXT, list_items, 4));
    DestroyWindow(list);
    DestroyWindow(combo);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: declare_test FOLDER\n");
        return 2;
    }
    GetFullPathNameA(argv[1], sizeof folder, folder, NULL);
    CreateDirectoryA(folder, NULL);
    snprintf(file, sizeof file, "%s\\declare.ini", folder);
    DeleteFileA(file);
    /* As a Declare does: each DLL by name, the first time it is called. */
    pelko = LoadLibraryA("pelko.dll");
    ole = LoadLibraryA("pelko-ole.dll");
    if (!pelko || !ole) {
        fprintf(stderr, "cannot load pelko.dll or pelko-ole.dll\n");
        return 1;
    }
    ValuesAndIntegers();
    RemovingClearingRenaming();
    EachErrorIsKeptForTheCaller();
    StringArraysOfAnyBounds();
    VariantArraysInUnicode();
    BoxesByWindowHandle();
    /* Unloading the run time puts the default services back. */
    FreeLibrary(ole);
    WriteText(file, "[A]\r\nk=v\r\n");
    typedef HostString(PELKO_CALL * GetStr)(const char*, const char*, const char*, const char*);
    const HostString h = ((GetStr)(void*)GetProcAddress(pelko, "INIGETSTR"))(file, "A", "k", "");
    CHECK(HostStringLength(h) == 1);
    HostStringFree(h);
    if (failures)
        fprintf(stderr, "%d checks failed\n", failures);
    else
        printf("every export called as a Declare calls it\n");
    return failures ? 1 : 0;
}

// The object's methods as one table: the dispatch of Invoke and the type
// library are both made from it, so the two cannot disagree.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace com {

// CLSID of Pelko.IniFile, its dispatch interface and its type library.
extern const GUID kClassId;
extern const GUID kInterfaceId;
extern const GUID kLibraryId;
extern const wchar_t kProgId[];

// A parameter's kind: text (ANSI bytes for the library), a 16-bit integer,
// a window handle, or the caller's own array variable, passed by reference.
enum class Kind { kText, kInteger, kWindow, kArray };

struct Param {
    const wchar_t* name;
    Kind kind;
    bool optional;
};

// The arguments of one call, converted; `array` points at the caller's
// variable (NULL when it was left out).
struct Args {
    std::string text[4];
    short integer = 0;
    bool given[5] = {};
    LONG window = 0;
    VARIANT* array = nullptr;
};

// A method: fills `result` and returns S_OK, or returns the library's or
// run time's error number (the object turns it into a COM error).
using Handler = int (*)(const Args& args, VARIANT* result);

struct Method {
    const wchar_t* name;
    DISPID id;
    VARTYPE result;
    Param params[5];
    int count;
    Handler handler;
    const wchar_t* help;
};

extern const Method kMethods[];
extern const int kMethodCount;

}  // namespace com

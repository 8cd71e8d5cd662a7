// The object's type library, made from the method table.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace com {

// The folder-and-name of this DLL with `extension` in place of ".dll".
bool ModulePath(const wchar_t* extension, wchar_t* path, DWORD size);

// Writes the type library (PelkoLib: the dispatch interface IIniFile and
// the class IniFile) to `path`.
HRESULT WriteTypeLibrary(const wchar_t* path);

// IIniFile's type information, from the library beside this DLL (which
// registration writes).
HRESULT InterfaceTypeInfo(ITypeInfo** info);

}  // namespace com

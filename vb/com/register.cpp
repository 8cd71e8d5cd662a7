// regsvr32: the class under its CLSID and ProgID, and the type library,
// written beside the DLL and registered.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <cwchar>

#include "vb/com/methods.h"
#include "vb/com/type_library.h"

namespace {

// Adds and removes the entries under HKEY_CLASSES_ROOT through which COM finds the class.
// DllRegisterServer derives both file paths from the DLL's own, writes and registers the type
// library, and only then writes the class keys, each through SetKey, where a null name means the
// key's default value. DllUnregisterServer deletes the same key trees and the library's
// registration but leaves the .tlb file in place.
bool SetKey(const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG r = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                  static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

// A GUID in braces is 38 characters, so out must hold 39 with the terminator.
void Text(const GUID& guid, wchar_t* out) { StringFromGUID2(guid, out, 39); }

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllRegisterServer(void) {
    wchar_t dll[MAX_PATH], tlb[MAX_PATH], clsid[39], libid[39], key[128];
    if (!com::ModulePath(L".dll", dll, MAX_PATH) || !com::ModulePath(L".tlb", tlb, MAX_PATH)) return SELFREG_E_CLASS;
    Text(com::kClassId, clsid);
    Text(com::kLibraryId, libid);
    HRESULT hr = com::WriteTypeLibrary(tlb);
    ITypeLib* lib = nullptr;
    if (SUCCEEDED(hr)) hr = LoadTypeLibEx(tlb, REGKIND_REGISTER, &lib);
    if (lib) lib->Release();
    if (FAILED(hr)) return SELFREG_E_TYPELIB;
    swprintf(key, 128, L"CLSID\\%ls", clsid);
    bool ok = SetKey(key, nullptr, L"PELKO INI file");
    swprintf(key, 128, L"CLSID\\%ls\\InprocServer32", clsid);
    // The && chain skips the remaining keys after the first failure; keys already written stay.
    ok = ok && SetKey(key, nullptr, dll) && SetKey(key, L"ThreadingModel", L"Apartment");
    swprintf(key, 128, L"CLSID\\%ls\\ProgID", clsid);
    ok = ok && SetKey(key, nullptr, com::kProgId);
    swprintf(key, 128, L"CLSID\\%ls\\TypeLib", clsid);
    ok = ok && SetKey(key, nullptr, libid);
    swprintf(key, 128, L"%ls\\CLSID", com::kProgId);
    ok = ok && SetKey(com::kProgId, nullptr, L"PELKO INI file") && SetKey(key, nullptr, clsid);
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT STDAPICALLTYPE DllUnregisterServer(void) {
    wchar_t clsid[39], key[128];
    Text(com::kClassId, clsid);
    swprintf(key, 128, L"CLSID\\%ls", clsid);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, com::kProgId);
    // Version 1.0, the neutral locale and the system kind must match what WriteTypeLibrary set, or
    // the registration is not found.
    UnRegisterTypeLib(com::kLibraryId, 1, 0, LOCALE_NEUTRAL, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    return S_OK;
}

}  // extern "C"

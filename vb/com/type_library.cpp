// The type library is written by oleaut32's ICreateTypeLib2 from the same
// method table that Invoke dispatches by.
#include "vb/com/type_library.h"

#include <cwchar>

#include "vb/com/methods.h"

// Turns the method table into a .tlb file and reads it back. WriteTypeLibrary first describes the
// dispatch interface, with AddMethod adding one function per table row, then the class that offers
// it, and saves at the end. InterfaceTypeInfo later loads the file that ModulePath places beside
// the DLL and picks the interface by kInterfaceId, so it fails until the file has been written.
extern "C" IMAGE_DOS_HEADER __ImageBase;  // this DLL, as the linker names it

namespace com {
namespace {

// COM's own type library, which holds IDispatch.
const GUID kStdOle = {0x00020430, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Owns one COM reference and releases it on every return path. It must not be copied, since both
// copies would release the same reference.
template <typename T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
};

// These types must agree with those Convert asks DispGetParam for, or the library would promise
// callers something else than Invoke accepts.
VARTYPE TypeOf(Kind kind) {
    switch (kind) {
    case Kind::kText: return VT_BSTR;
    case Kind::kInteger: return VT_I2;
    case Kind::kWindow: return VT_I4;
    case Kind::kArray: return VT_VARIANT;
    }
    return VT_VARIANT;
}

HRESULT AddMethod(ICreateTypeInfo* type, UINT index, const Method& m) {
    ELEMDESC params[5] = {};
    for (int i = 0; i < m.count; ++i) {
        const Param& p = m.params[i];
        // An optional parameter is a Variant (missing: DISP_E_PARAMNOTFOUND).
        params[i].tdesc.vt = p.optional ? static_cast<VARTYPE>(VT_VARIANT) : TypeOf(p.kind);
        params[i].paramdesc.wParamFlags = PARAMFLAG_FIN;
        if (p.kind == Kind::kArray) {
            static TYPEDESC variant = {{nullptr}, VT_VARIANT};
            // The caller's variable is described as a pointer to a VARIANT, both in and out. This
            // replaces the type chosen above, even for an optional array.
            params[i].tdesc.vt = VT_PTR;
            params[i].tdesc.lptdesc = &variant;
            params[i].paramdesc.wParamFlags |= PARAMFLAG_FOUT;
        }
        if (p.optional) {
            params[i].paramdesc.wParamFlags |= PARAMFLAG_FOPT;
        }
    }
    FUNCDESC f = {};
    f.memid = m.id;
    f.funckind = FUNC_DISPATCH;
    f.invkind = INVOKE_FUNC;
    f.callconv = CC_STDCALL;
    f.cParams = static_cast<SHORT>(m.count);
    f.cParamsOpt = 0;  // optional ones are flagged one by one
    f.lprgelemdescParam = params;
    f.elemdescFunc.tdesc.vt = m.result;
    HRESULT hr = type->AddFuncDesc(index, &f);
    if (FAILED(hr)) return hr;
    // The method's own name comes first, then its parameters in order: two parameters make three
    // names, and the limit of five makes six.
    LPOLESTR names[6] = {const_cast<LPOLESTR>(m.name)};
    for (int i = 0; i < m.count; ++i) names[i + 1] = const_cast<LPOLESTR>(m.params[i].name);
    hr = type->SetFuncAndParamNames(index, names, static_cast<UINT>(m.count + 1));
    if (SUCCEEDED(hr)) hr = type->SetFuncDocString(index, const_cast<LPOLESTR>(m.help));
    return hr;
}

}  // namespace

bool ModulePath(const wchar_t* extension, wchar_t* path, DWORD size) {
    // The image base serves as the DLL's module handle; a null handle would give the path of the
    // host program instead.
    const DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), path, size);
    if (n == 0 || n >= size) return false;
    wchar_t* dot = std::wcsrchr(path, L'.');
    // The new extension must fit with its terminator: for C:\a\b.dll the dot is at 6, so .tlb
    // needs 6 + 4 + 1 = 11 characters.
    if (dot == nullptr || static_cast<size_t>(dot - path) + std::wcslen(extension) + 1 > size) return false;
    std::wcscpy(dot, extension);
    return true;
}

HRESULT WriteTypeLibrary(const wchar_t* path) {
    Held<ICreateTypeLib2> lib;
    HRESULT hr = CreateTypeLib2(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, path, &lib.p);
    if (FAILED(hr)) return hr;
    lib.p->SetGuid(kLibraryId);
    lib.p->SetName(const_cast<LPOLESTR>(L"PelkoLib"));
    lib.p->SetVersion(1, 0);
    lib.p->SetLcid(LOCALE_NEUTRAL);
    lib.p->SetDocString(const_cast<LPOLESTR>(L"PELKO INI-file functions"));

    Held<ITypeLib> stdole;
    Held<ITypeInfo> dispatch;
    // A dispatch interface derives from IDispatch, so its description is fetched here to be
    // referenced as the base below.
    hr = LoadRegTypeLib(kStdOle, 2, 0, LOCALE_NEUTRAL, &stdole.p);
    if (SUCCEEDED(hr)) hr = stdole.p->GetTypeInfoOfGuid(IID_IDispatch, &dispatch.p);
    if (FAILED(hr)) return hr;

    Held<ICreateTypeInfo> iface;
    hr = lib.p->CreateTypeInfo(const_cast<LPOLESTR>(L"IIniFile"), TKIND_DISPATCH, &iface.p);
    if (FAILED(hr)) return hr;
    iface.p->SetGuid(kInterfaceId);
    iface.p->SetDocString(const_cast<LPOLESTR>(L"An INI file's values, lists and boxes"));
    HREFTYPE base = 0;
    hr = iface.p->AddRefTypeInfo(dispatch.p, &base);
    if (SUCCEEDED(hr)) hr = iface.p->AddImplType(0, base);
    for (int i = 0; SUCCEEDED(hr) && i < kMethodCount; ++i) hr = AddMethod(iface.p, static_cast<UINT>(i), kMethods[i]);
    // LayOut comes after the last function is added, and before the class refers to the interface.
    if (SUCCEEDED(hr)) hr = iface.p->LayOut();
    if (FAILED(hr)) return hr;

    Held<ICreateTypeInfo> coclass;
    Held<ITypeInfo> iface_info;
    hr = lib.p->CreateTypeInfo(const_cast<LPOLESTR>(L"IniFile"), TKIND_COCLASS, &coclass.p);
    // AddRefTypeInfo takes an ITypeInfo, so the interface being built is asked for that view of
    // itself.
    if (SUCCEEDED(hr)) hr = iface.p->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(&iface_info.p));
    if (FAILED(hr)) return hr;
    coclass.p->SetGuid(kClassId);
    coclass.p->SetTypeFlags(TYPEFLAG_FCANCREATE);
    HREFTYPE impl = 0;
    hr = coclass.p->AddRefTypeInfo(iface_info.p, &impl);
    if (SUCCEEDED(hr)) hr = coclass.p->AddImplType(0, impl);
    if (SUCCEEDED(hr)) hr = coclass.p->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT);
    if (SUCCEEDED(hr)) hr = coclass.p->LayOut();
    // The library is written to its file here, so an earlier failure returns without saving.
    if (SUCCEEDED(hr)) hr = lib.p->SaveAllChanges();
    return hr;
}

HRESULT InterfaceTypeInfo(ITypeInfo** info) {
    wchar_t path[MAX_PATH];
    if (!ModulePath(L".tlb", path, MAX_PATH)) return TYPE_E_CANTLOADLIBRARY;
    Held<ITypeLib> lib;
    // REGKIND_NONE loads the file without touching the registry.
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &lib.p);
    if (SUCCEEDED(hr)) hr = lib.p->GetTypeInfoOfGuid(kInterfaceId, info);
    return hr;
}

}  // namespace com

// Pelko.IniFile: an in-process automation object.  Invoke converts the
// arguments by the method table, runs the method, and turns an error the
// library raised into a COM error (EXCEPINFO and IErrorInfo) carrying the
// library's number and fixed message.
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <new>

#include "pelko_ole.h"
#include "platform/ole/text.h"
#include "vb/com/methods.h"
#include "vb/com/type_library.h"

namespace com {
namespace {

// Serves scripts through the usual COM steps: DllGetClassObject hands out the one static factory,
// CreateInstance makes an IniFile, GetIDsOfNames turns a method name into its DISPID, and Invoke
// runs it. Invoke finds the table row with ById, fills an Args through Convert and calls the row's
// handler. On a nonzero number it lets Describe build the error before the library's error state
// is cleared. The two counters here are shared by the whole DLL and decide, in DllCanUnloadNow,
// whether it may be unloaded.
std::atomic<long> live_objects{0};
std::atomic<long> server_locks{0};

const Method* ById(DISPID id) {
    for (int i = 0; i < kMethodCount; ++i)
        if (kMethods[i].id == id) return &kMethods[i];
    return nullptr;
}

// The library's number as Visual Basic's own errors carry theirs: the
// control facility, whose code scripts show as Err.Number.
HRESULT ErrorResult(int number) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number & 0xFFFF); }

// Converts argument `position` (counted from the first) by its kind.
HRESULT Convert(const Param& p, int position, DISPPARAMS* params, Args* args, UINT* bad) {
    // With three arguments, position 0 reads rgvarg[2] and position 2 reads rgvarg[0]. For a
    // position past the end the unsigned subtraction wraps, so the index may be used only after
    // the cArgs test, which the && below evaluates first.
    const UINT index = params->cArgs - 1 - position;  // arguments arrive last first
    // An argument skipped in the middle of a list arrives as a VT_ERROR holding
    // DISP_E_PARAMNOTFOUND, and counts as left out just like one missing from the end.
    const bool present =
        static_cast<UINT>(position) < params->cArgs &&
        !(V_VT(&params->rgvarg[index]) == VT_ERROR && V_ERROR(&params->rgvarg[index]) == DISP_E_PARAMNOTFOUND);
    args->given[position] = present;
    if (!present) return p.optional ? S_OK : DISP_E_PARAMNOTFOUND;
    if (p.kind == Kind::kArray) {
        // This points into the caller's argument array, so it must not be kept beyond the call.
        args->array = &params->rgvarg[index];
        return S_OK;
    }
    VARIANT v;
    VariantInit(&v);
    const VARTYPE type = p.kind == Kind::kText ? VT_BSTR : p.kind == Kind::kInteger ? VT_I2 : VT_I4;
    // DispGetParam counts from the first argument, so it takes position and not index. It also
    // coerces: a number passed for a text parameter arrives as a BSTR, which v owns until
    // VariantClear.
    HRESULT hr = DispGetParam(params, position, type, &v, bad);
    if (FAILED(hr)) return hr;
    if (p.kind == Kind::kText) {
        args->text[position] = ole::BytesOf(V_BSTR(&v), false);
    } else if (p.kind == Kind::kInteger) {
        args->integer = V_I2(&v);
    } else {
        args->window = V_I4(&v);
    }
    VariantClear(&v);
    return S_OK;
}

// Publishes a library error in both places a caller may look: the thread's IErrorInfo and the
// EXCEPINFO. The text comes from the library's error state, so Invoke must call this before
// PelkoOleErrorClear. If the error object can't be made, the EXCEPINFO is still filled.
void Describe(int number, EXCEPINFO* excep) {
    BSTR description = PelkoOleErrorDescription(PELKO_OLE_UNICODE);
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetGUID(kInterfaceId);
        create->SetSource(const_cast<LPOLESTR>(kProgId));
        create->SetDescription(description);
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    if (excep != nullptr) {
        ZeroMemory(excep, sizeof *excep);
        // Number 53, for example, becomes 0x800A0035, whose low 16 bits are the number again.
        excep->scode = ErrorResult(number);
        excep->bstrSource = SysAllocString(L"PELKO");
        // The caller now owns the description and frees it; without an EXCEPINFO it is freed here.
        excep->bstrDescription = description;
    } else {
        SysFreeString(description);
    }
}

class IniFile final : public IDispatch, public ISupportErrorInfo {
public:
    IniFile() { ++live_objects; }
    ~IniFile() { --live_objects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kInterfaceId)) {
            *out = static_cast<IDispatch*>(this);
        } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
            *out = static_cast<ISupportErrorInfo*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
        return IsEqualIID(iid, kInterfaceId) || IsEqualIID(iid, IID_IDispatch) ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return InterfaceTypeInfo(info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            // Only the first name is the method's. Further ones name parameters and stay
            // DISPID_UNKNOWN, so asking for them gives DISP_E_UNKNOWNNAME, in agreement with
            // Invoke, which refuses named arguments.
            ids[i] = DISPID_UNKNOWN;
            if (i == 0) {
                for (int m = 0; m < kMethodCount; ++m)
                    if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, names[0], -1, kMethods[m].name, -1) ==
                        CSTR_EQUAL)
                        ids[0] = kMethods[m].id;
            }
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excep, UINT* bad) override {
        const Method* m = ById(id);
        if (m == nullptr) return DISP_E_MEMBERNOTFOUND;
        if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params == nullptr) return E_INVALIDARG;
        if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        // Too many arguments are refused here; too few are found by Convert, which fails for a
        // missing parameter that is not optional.
        if (params->cArgs > static_cast<UINT>(m->count)) return DISP_E_BADPARAMCOUNT;
        Args args;
        try {
            for (int i = 0; i < m->count; ++i) {
                const HRESULT hr = Convert(m->params[i], i, params, &args, bad);
                if (FAILED(hr)) return hr;
            }
            VARIANT out;
            VariantInit(&out);
            // Drops any error left by an earlier call, so that the text Describe reads belongs to
            // this one.
            PelkoOleErrorClear();
            const int number = m->handler(args, &out);
            if (number != 0) {
                VariantClear(&out);
                Describe(number, excep);
                PelkoOleErrorClear();
                return DISP_E_EXCEPTION;
            }
            SetErrorInfo(0, nullptr);
            // A plain copy hands the contents of out to the caller, so out must not be cleared on
            // that path; when no result is wanted it is cleared instead.
            if (result != nullptr)
                *result = out;
            else
                VariantClear(&out);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    std::atomic<ULONG> references_{1};
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory for the process: its count is the server locks'.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        IniFile* object = new (std::nothrow) IniFile;
        if (object == nullptr) return E_OUTOFMEMORY;
        // The new object starts with one reference, held by this function. On success
        // QueryInterface makes it 2 and Release leaves the caller's 1; on failure Release takes it
        // to 0 and deletes the object.
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        server_locks += lock ? 1 : -1;
        return S_OK;
    }
};

Factory factory;

}  // namespace
}  // namespace com

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, com::kClassId)) return CLASS_E_CLASSNOTAVAILABLE;
    return com::factory.QueryInterface(iid, out);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow(void) {
    return com::live_objects == 0 && com::server_locks == 0 ? S_OK : S_FALSE;
}

}  // extern "C"

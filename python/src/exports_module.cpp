// pelko._exports: the 21 exports of pelko.h, called from Python through the
// library's host run time seam.
//
// On import the module installs a Python run time in the seven service
// slots (HostInstallService): a Python list is the caller's array (element
// k is list[k], so its bounds are 0 to len - 1), the strings the library
// makes are Python str, and an error the library raises is kept for the
// call and raised in Python when the export returns.  A service called
// outside a call made from this module (a thread of a C program in the same
// process) goes to the service that was in the slot before, so other users
// of the library keep their run time.
//
// Threads: an export runs with the GIL released; each service takes the GIL
// for the moment it touches a Python object.  The state of a call lives in
// the calling thread, so threads call exports at once.
#include "text.h"

#include <pelko.h>
#include <pelko_host.h>
#include <pelko_window.h>

#include <algorithm>
#include <array>
#include <utility>
#include <climits>
#include <string>
#include <vector>

namespace pelko_python {
namespace {

// ---------------------------------------------------------------------
// The state of one export call, on the calling thread

// Array handles name a list of the running call: bit 31 and its index.
constexpr HostArray kArrayTag = 0x80000000u;
// The one string a call makes (INIGETSTR's result).
constexpr HostString kCallString = 2;
constexpr HostString kStringFailed = 0x00010000u;
// Codes the run time returns for a refused element or string.
constexpr uint16_t kBadCall = 5, kNoMemory = 7, kSubscript = 9;

struct Call {
    std::vector<PyObject*> arrays;  // borrowed from the call's arguments
    PyObject* string = nullptr;     // made by slot 79, owned
    bool pending = false;           // a message set for the next raise
    int16_t pending_code = 0;
    std::string pending_message;
    bool raised = false;  // the first raise of the call
    int16_t code = 0;
    std::string message;
};

thread_local Call* current = nullptr;

// The services that were in the slots before ours.
HostCreateTempStringFn previous_create = nullptr;
HostSetErrorMessageFn previous_message = nullptr;
HostRaiseErrorFn previous_raise = nullptr;
HostArrayBoundsFn previous_bounds = nullptr;
HostArrayElementFn previous_element = nullptr;
HostResizeStringFn previous_resize = nullptr;
HostAssignStringFn previous_assign = nullptr;

// Holds the GIL while a service touches Python objects.
class Gil {
public:
    Gil() : state_(PyGILState_Ensure()) {}
    ~Gil() { PyGILState_Release(state_); }
    Gil(const Gil&) = delete;
    Gil& operator=(const Gil&) = delete;

private:
    PyGILState_STATE state_;
};

PyObject* ArrayOf(HostArray array) {
    const HostArray index = array & ~kArrayTag;
    if (!(array & kArrayTag) || index >= current->arrays.size()) return nullptr;
    return current->arrays[index];
}

// An element reference: the array's index + 1 above, the element below.
HostElement ElementOf(HostArray array, int16_t index) {
    return (((array & ~kArrayTag) + 1) << 16) | static_cast<uint16_t>(index);
}

// The list and index a reference names, checked against the list as it is
// now (another thread may have shortened it); needs the GIL.
PyObject* Resolve(HostElement element, Py_ssize_t* index) {
    const HostArray array = kArrayTag | ((element >> 16) - 1);
    PyObject* list = (element >> 16) ? ArrayOf(array) : nullptr;
    *index = static_cast<int16_t>(element & 0xFFFF);
    if (!list || *index < 0 || *index >= PyList_GET_SIZE(list)) return nullptr;
    return list;
}

uint16_t Store(HostElement element, PyObject* text) {
    if (!text) {
        PyErr_Clear();
        return kNoMemory;
    }
    Py_ssize_t index = 0;
    PyObject* list = Resolve(element, &index);
    if (!list) {
        Py_DECREF(text);
        return kSubscript;
    }
    PyList_SetItem(list, index, text);  // steals text
    return 0;
}

// ---------------------------------------------------------------------
// The seven services

HostString CreateTempString(const char* bytes, uint16_t length) {
    if (!current) return previous_create(bytes, length);
    if (!bytes) return kStringFailed;
    Gil gil;
    PyObject* text = ToPython(bytes, length, false);
    if (!text) {
        PyErr_Clear();
        return kStringFailed;
    }
    Py_XSETREF(current->string, text);
    return kCallString;
}

void SetErrorMessage(int16_t code, const char* message) {
    if (!current) return previous_message(code, message);
    current->pending = true;
    current->pending_code = code;
    current->pending_message = message ? message : "";
}

void RaiseError(int16_t code) {
    if (!current) return previous_raise(code);
    Call& call = *current;
    if (!call.raised) {
        call.raised = true;
        call.code = code;
        call.message = call.pending && call.pending_code == code ? call.pending_message : "";
    }
    call.pending = false;  // a message goes with the next raise only
}

uint32_t ArrayBounds(HostArray array, int16_t dimension) {
    if (!current) return previous_bounds(array, dimension);
    Gil gil;
    PyObject* list = ArrayOf(array);
    if (!list || dimension != 1) return 1;
    const Py_ssize_t upper = std::min<Py_ssize_t>(PyList_GET_SIZE(list) - 1, INT16_MAX);
    return static_cast<uint32_t>(static_cast<uint16_t>(upper)) << 16;  // lower bound 0
}

HostElement ArrayElement(HostArray array, int16_t count, const int16_t* indices) {
    if (!current) return previous_element(array, count, indices);
    if (count != 1 || !indices || !ArrayOf(array)) return 0;
    return ElementOf(array, indices[0]);
}

uint16_t ResizeString(HostElement element, uint16_t length) {
    if (!current) return previous_resize(element, length);
    Gil gil;
    PyObject* zeros = PyUnicode_New(length, 0);  // length NUL characters
    if (zeros && length) std::memset(PyUnicode_DATA(zeros), 0, length);
    return Store(element, zeros);
}

uint16_t AssignString(const HostElement* element, const char* bytes, uint16_t length) {
    if (!current) return previous_assign(element, bytes, length);
    if (!element || (!bytes && length)) return kBadCall;
    Gil gil;
    return Store(*element, ToPython(bytes ? bytes : "", length, false));
}

template <class Fn>
Fn Install(int slot, Fn ours) {
    return reinterpret_cast<Fn>(HostInstallService(slot, reinterpret_cast<HostEntryPoint>(ours)));
}

void InstallRunTime() {
    previous_create = Install(HOST_SLOT_CREATE_TEMP_STRING, &CreateTempString);
    previous_message = Install(HOST_SLOT_SET_ERROR_MESSAGE, &SetErrorMessage);
    previous_raise = Install(HOST_SLOT_RAISE_ERROR, &RaiseError);
    previous_bounds = Install(HOST_SLOT_ARRAY_BOUNDS, &ArrayBounds);
    previous_element = Install(HOST_SLOT_ARRAY_ELEMENT, &ArrayElement);
    previous_resize = Install(HOST_SLOT_RESIZE_STRING, &ResizeString);
    previous_assign = Install(HOST_SLOT_ASSIGN_STRING, &AssignString);
}

// ---------------------------------------------------------------------
// The exports as Python functions

// Argument kinds: t text (str, bytes or None for NULL), i 16-bit integer,
// w window handle, a array (a list).
enum Export {
    kWep,
    kRenameSection,
    kSectionsListBox,
    kDeleteEntry,
    kDeleteSection,
    kClearEntry,
    kFlushCache,
    kRenameEntry,
    kSetStr,
    kGetStr,
    kEntryCount,
    kEntriesComboBox,
    kStub,
    kGetSections,
    kClearSection,
    kSetInt,
    kGetInt,
    kGetEntries,
    kSectionCount,
    kSectionsComboBox,
    kEntriesListBox,
    kExportCount
};

struct ExportInfo {
    const char* name;
    const char* kinds;
    const char* doc;
};

const ExportInfo kExports[kExportCount] = {
    {"WEP", "i", "WEP(reserved) -> 1"},
    {"INIRENAMESECTION", "ttt", "INIRENAMESECTION(file, section, new_name) -> int"},
    {"INIGETSECTIONSLISTBOX", "tw", "INIGETSECTIONSLISTBOX(file, window) -> int"},
    {"INIDELETEENTRY", "ttt", "INIDELETEENTRY(file, section, entry) -> int"},
    {"INIDELETESECTION", "tt", "INIDELETESECTION(file, section) -> int"},
    {"INICLEARENTRY", "ttt", "INICLEARENTRY(file, section, entry) -> int"},
    {"INIFLUSHCACHE", "t", "INIFLUSHCACHE(file) -> int"},
    {"INIRENAMEENTRY", "tttt", "INIRENAMEENTRY(file, section, entry, new_name) -> int"},
    {"INISETSTR", "tttt", "INISETSTR(file, section, entry, value) -> int"},
    {"INIGETSTR", "tttt", "INIGETSTR(file, section, entry, default) -> str"},
    {"INIGETENTRYCOUNT", "tt", "INIGETENTRYCOUNT(file, section) -> int"},
    {"INIGETENTRIESCOMBOBOX", "ttw", "INIGETENTRIESCOMBOBOX(file, section, window) -> int"},
    {"___EXPORTEDSTUB", "", "___EXPORTEDSTUB() -> 0"},
    {"INIGETSECTIONS", "ta", "INIGETSECTIONS(file, array) -> int"},
    {"INICLEARSECTION", "tt", "INICLEARSECTION(file, section) -> int"},
    {"INISETINT", "ttti", "INISETINT(file, section, entry, value) -> int"},
    {"INIGETINT", "ttti", "INIGETINT(file, section, entry, default) -> int"},
    {"INIGETENTRIES", "tta", "INIGETENTRIES(file, section, array) -> int"},
    {"INIGETSECTIONCOUNT", "t", "INIGETSECTIONCOUNT(file) -> int"},
    {"INIGETSECTIONSCOMBOBOX", "tw", "INIGETSECTIONSCOMBOBOX(file, window) -> int"},
    {"INIGETENTRIESLISTBOX", "ttw", "INIGETENTRIESLISTBOX(file, section, window) -> int"},
};

struct Arguments {
    CText text[4];
    const char* t[4] = {};
    int16_t i = 0;
    HostWindow w = 0;
    HostArray a = 0;
};

bool Parse(const ExportInfo& info, PyObject* const* args, Py_ssize_t n, Call* call, Arguments* out) {
    const Py_ssize_t want = static_cast<Py_ssize_t>(std::strlen(info.kinds));
    if (n != want) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd arguments (%zd given)", info.name, want, n);
        return false;
    }
    int texts = 0;
    for (Py_ssize_t k = 0; k < n; ++k) {
        const char kind = info.kinds[k];
        if (kind == 't') {
            if (!out->text[texts].Set(args[k], "argument", true)) return false;
            out->t[texts] = out->text[texts].get();
            ++texts;
        } else if (kind == 'a') {
            if (!PyList_Check(args[k])) {
                PyErr_Format(PyExc_TypeError, "%s(): the array must be a list", info.name);
                return false;
            }
            out->a = kArrayTag | static_cast<HostArray>(call->arrays.size());
            call->arrays.push_back(args[k]);
        } else {
            const long v = PyLong_AsLong(args[k]);
            if (v == -1 && PyErr_Occurred()) return false;
            const long low = kind == 'w' ? 0 : INT16_MIN, high = kind == 'w' ? UINT16_MAX : INT16_MAX;
            if (v < low || v > high) {
                PyErr_Format(PyExc_OverflowError, "%s(): %ld does not fit the argument", info.name, v);
                return false;
            }
            if (kind == 'w')
                out->w = static_cast<HostWindow>(v);
            else
                out->i = static_cast<int16_t>(v);
        }
    }
    return true;
}

// Runs the export without the GIL; the result as a 32-bit value.
uint32_t Dispatch(Export which, const Arguments& x) {
    const char* const* t = x.t;
    switch (which) {
    case kWep: return static_cast<uint16_t>(WEP(x.i));
    case kRenameSection: return static_cast<uint16_t>(INIRENAMESECTION(t[0], t[1], t[2]));
    case kSectionsListBox: return static_cast<uint16_t>(INIGETSECTIONSLISTBOX(t[0], x.w));
    case kDeleteEntry: return static_cast<uint16_t>(INIDELETEENTRY(t[0], t[1], t[2]));
    case kDeleteSection: return static_cast<uint16_t>(INIDELETESECTION(t[0], t[1]));
    case kClearEntry: return static_cast<uint16_t>(INICLEARENTRY(t[0], t[1], t[2]));
    case kFlushCache: return static_cast<uint16_t>(INIFLUSHCACHE(t[0]));
    case kRenameEntry: return static_cast<uint16_t>(INIRENAMEENTRY(t[0], t[1], t[2], t[3]));
    case kSetStr: return static_cast<uint16_t>(INISETSTR(t[0], t[1], t[2], t[3]));
    case kGetStr: return INIGETSTR(t[0], t[1], t[2], t[3]);
    case kEntryCount: return static_cast<uint16_t>(INIGETENTRYCOUNT(t[0], t[1]));
    case kEntriesComboBox: return static_cast<uint16_t>(INIGETENTRIESCOMBOBOX(t[0], t[1], x.w));
    case kStub: return static_cast<uint16_t>(___EXPORTEDSTUB());
    case kGetSections: return static_cast<uint16_t>(INIGETSECTIONS(t[0], x.a));
    case kClearSection: return static_cast<uint16_t>(INICLEARSECTION(t[0], t[1]));
    case kSetInt: return static_cast<uint16_t>(INISETINT(t[0], t[1], t[2], x.i));
    case kGetInt: return static_cast<uint16_t>(INIGETINT(t[0], t[1], t[2], x.i));
    case kGetEntries: return static_cast<uint16_t>(INIGETENTRIES(t[0], t[1], x.a));
    case kSectionCount: return static_cast<uint16_t>(INIGETSECTIONCOUNT(t[0]));
    case kSectionsComboBox: return static_cast<uint16_t>(INIGETSECTIONSCOMBOBOX(t[0], x.w));
    case kEntriesListBox: return static_cast<uint16_t>(INIGETENTRIESLISTBOX(t[0], t[1], x.w));
    case kExportCount: break;
    }
    return 0;
}

PyObject* raise_factory = nullptr;  // pelko.exports.RaisedError

PyObject* RaiseRaised(const Call& call, PyObject* file) {
    PyObject* exception =
        PyObject_CallFunction(raise_factory ? raise_factory : PyExc_RuntimeError, "iy#O", static_cast<int>(call.code),
                              call.message.data(), static_cast<Py_ssize_t>(call.message.size()), file);
    if (!exception) return nullptr;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
    Py_DECREF(exception);
    return nullptr;
}

// Calls export `which` with the Python arguments.
PyObject* CallExport(Export which, PyObject* const* args, Py_ssize_t n) {
    const ExportInfo& info = kExports[which];
    if (current) return PyErr_Format(PyExc_RuntimeError, "%s() called from inside an export", info.name);
    Call call;
    Arguments arguments;
    if (!Parse(info, args, n, &call, &arguments)) return nullptr;
    uint32_t result;
    current = &call;
    Py_BEGIN_ALLOW_THREADS result = Dispatch(which, arguments);
    Py_END_ALLOW_THREADS current = nullptr;
    PyObject* made = call.string;  // owned from here
    if (call.raised) {
        Py_XDECREF(made);
        return RaiseRaised(call, n > 0 ? args[0] : Py_None);
    }
    if (which == kGetStr) {
        if (made && result == kCallString) return made;
        Py_XDECREF(made);
        return PyUnicode_New(0, 0);  // the null handle: an empty string
    }
    Py_XDECREF(made);
    return PyLong_FromLong(static_cast<int16_t>(result));
}

// ---------------------------------------------------------------------
// The window layer's boxes, for the box exports

PyObject* CreateBox(PyObject*, PyObject* kind) {
    const int combo = PyObject_IsTrue(kind);
    if (combo < 0) return nullptr;
    const HostWindow box = combo ? WindowCreateComboBox() : WindowCreateListBox();
    if (!box) return PyErr_NoMemory();
    return PyLong_FromLong(box);
}

PyObject* BoxItems(PyObject*, PyObject* handle) {
    const long box = PyLong_AsLong(handle);
    if (box == -1 && PyErr_Occurred()) return nullptr;
    const int32_t count = box < 0 || box > UINT16_MAX ? -1 : WindowItemCount(static_cast<HostWindow>(box));
    if (count < 0) return PyErr_Format(PyExc_ValueError, "no box %ld", box);
    PyObject* out = PyList_New(0);
    std::string text;
    for (int32_t i = 0; out && i < count; ++i) {
        const int32_t length = WindowItemText(static_cast<HostWindow>(box), i, nullptr, 0);
        text.resize(length > 0 ? static_cast<size_t>(length) : 0);
        WindowItemText(static_cast<HostWindow>(box), i, text.data(), text.size());
        PyObject* item = ToPython(text.data(), text.size(), false);
        if (!item || PyList_Append(out, item) < 0) Py_CLEAR(out);
        Py_XDECREF(item);
    }
    return out;
}

PyObject* DestroyBox(PyObject*, PyObject* handle) {
    const long box = PyLong_AsLong(handle);
    if (box == -1 && PyErr_Occurred()) return nullptr;
    if (box >= 0 && box <= UINT16_MAX) WindowDestroy(static_cast<HostWindow>(box));
    Py_RETURN_NONE;
}

PyObject* SetRaiseFactory(PyObject*, PyObject* factory) {
    Py_XSETREF(raise_factory, Py_NewRef(factory));
    Py_RETURN_NONE;
}

template <int K>
PyObject* CallExportNumber(PyObject*, PyObject* const* args, Py_ssize_t n) {
    return CallExport(static_cast<Export>(K), args, n);
}

template <int... K>
constexpr auto ExportDefs(std::integer_sequence<int, K...>) {
    return std::array<PyMethodDef, kExportCount + 1>{
        PyMethodDef{kExports[K].name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(CallExportNumber<K>)),
                    METH_FASTCALL, kExports[K].doc}...,
        PyMethodDef{nullptr, nullptr, 0, nullptr}};
}

// One function for each export, added to the module at import.
// NOLINTNEXTLINE(cert-err58-cpp): made at load, from constant tables; nothing in it throws.
std::array<PyMethodDef, kExportCount + 1> export_defs = ExportDefs(std::make_integer_sequence<int, kExportCount>());

PyMethodDef methods[] = {
    {"create_box", CreateBox, METH_O, "create_box(combo) -> window handle"},
    {"box_items", BoxItems, METH_O, "box_items(window) -> list of str"},
    {"destroy_box", DestroyBox, METH_O, "destroy_box(window)"},
    {"set_raise_factory", SetRaiseFactory, METH_O, "set_raise_factory(callable(code, message, file))"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef module = {PyModuleDef_HEAD_INIT,
                      "pelko._exports",
                      "The 21 exports; use pelko.exports instead.",
                      -1,
                      methods,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};

}  // namespace
}  // namespace pelko_python

PyMODINIT_FUNC PyInit__exports(void) {
    using namespace pelko_python;
    PyObject* m = PyModule_Create(&module);
    if (!m) return nullptr;
    if (PyModule_AddFunctions(m, export_defs.data()) < 0) {
        Py_DECREF(m);
        return nullptr;
    }
    InstallRunTime();
    return m;
}

// The OLE Automation run time: the library's result strings and the
// caller's arrays behind 32-bit handles, and the five services on them.
#include <windows.h>

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "pelko_host.h"
#include "pelko_ole.h"
#include "platform/ole/text.h"

namespace {

// Codes of the run time's own, as Visual Basic numbers them.
constexpr uint16_t kBadArgument = 5;
constexpr uint16_t kOutOfMemory = 7;
constexpr uint16_t kNoSuchElement = 9;
constexpr uint16_t kTypeMismatch = 13;
// Slot 79's failure: a result whose upper 16 bits are exactly 1.
constexpr HostString kNoString = 0x00010000;
// Slot 81's "bounds unavailable".
constexpr uint32_t kNoBounds = 1;

std::mutex table_lock;

// Result strings, as BSTRs of ANSI bytes until taken.  Handles count up
// through 1..2^31-1, never with upper 16 bits of exactly 1, skipping live
// ones.
std::unordered_map<HostString, BSTR> strings;
HostString last_string = 0;

// Attached arrays.  A handle is bit 31, a 15-bit generation of its slot
// and the slot (1..4095); an element reference is the slot in the upper
// 16 bits and the index in the lower, looked up again on every use.
struct Attached {
    SAFEARRAY* array = nullptr;
    bool ansi = false;
    bool live = false;
    uint16_t generation = 0;
};
constexpr size_t kArraySlots = 4096;
std::array<Attached, kArraySlots> arrays;
size_t last_slot = 0;

HostString NewStringHandle() {
    for (;;) {
        last_string = last_string >= 0x7FFFFFFF ? 1 : last_string + 1;
        if ((last_string >> 16) != 1 && strings.count(last_string) == 0) return last_string;
    }
}

Attached* FindArray(HostArray handle) {
    const size_t slot = handle & 0xFFF;
    if ((handle & 0x80000000u) == 0 || slot == 0) return nullptr;
    Attached& a = arrays[slot];
    if (!a.live || a.generation != ((handle >> 16) & 0x7FFF) || (handle & 0xF000) != 0) return nullptr;
    return &a;
}

// The element a reference names, as a pointer to its BSTR or VARIANT, and
// its array's mode; a code of the run time when there is none.
struct Element {
    uint16_t code = kNoSuchElement;
    SAFEARRAY* array = nullptr;
    void* data = nullptr;
    VARTYPE type = VT_EMPTY;
    bool ansi = false;
};

Element Locate(HostElement reference) {
    Element e;
    const size_t slot = reference >> 16;
    if (slot == 0 || slot >= kArraySlots || !arrays[slot].live) return e;
    const Attached& a = arrays[slot];
    if (a.array == nullptr || SafeArrayGetDim(a.array) != 1) return e;
    LONG index = static_cast<int16_t>(reference & 0xFFFF);
    if (FAILED(SafeArrayPtrOfIndex(a.array, &index, &e.data))) return e;
    if (FAILED(SafeArrayGetVartype(a.array, &e.type)) || (e.type != VT_BSTR && e.type != VT_VARIANT)) {
        e.code = kTypeMismatch;
        return e;
    }
    e.code = 0;
    e.array = a.array;
    e.ansi = a.ansi;
    return e;
}

// Gives the element the bytes `change` makes of its present bytes.
template <typename Change>
uint16_t Rewrite(HostElement reference, Change&& change) {
    std::lock_guard<std::mutex> hold(table_lock);
    Element e = Locate(reference);
    if (e.code != 0) return e.code;
    if (FAILED(SafeArrayLock(e.array))) return kNoSuchElement;
    uint16_t code = 0;
    try {
        BSTR* target = e.type == VT_BSTR ? static_cast<BSTR*>(e.data) : nullptr;
        VARIANT* variant = e.type == VT_VARIANT ? static_cast<VARIANT*>(e.data) : nullptr;
        BSTR old = target ? *target : (V_VT(variant) == VT_BSTR ? V_BSTR(variant) : nullptr);
        const std::string bytes = change(ole::BytesOf(old, e.ansi));
        BSTR fresh = ole::NewBstr(bytes.data(), bytes.size(), e.ansi);
        if (fresh == nullptr) {
            code = kOutOfMemory;
        } else if (target) {
            SysFreeString(*target);
            *target = fresh;
        } else {
            VariantClear(variant);
            V_VT(variant) = VT_BSTR;
            V_BSTR(variant) = fresh;
        }
    } catch (const std::bad_alloc&) {
        code = kOutOfMemory;
    }
    SafeArrayUnlock(e.array);
    return code;
}

// Slot 79.
HostString CreateTempString(const char* bytes, uint16_t length) {
    if (bytes == nullptr) return kNoString;
    BSTR text = SysAllocStringByteLen(bytes, length);
    if (text == nullptr) return kNoString;
    std::lock_guard<std::mutex> hold(table_lock);
    try {
        const HostString handle = NewStringHandle();
        strings.emplace(handle, text);
        return handle;
    } catch (const std::bad_alloc&) {
        SysFreeString(text);
        return kNoString;
    }
}

// Slot 81: bounds held to the 16 bits the library reads (a longer array
// holds any list it can make); never exactly 1.
uint32_t ArrayBounds(HostArray handle, int16_t dimension) {
    std::lock_guard<std::mutex> hold(table_lock);
    const Attached* a = FindArray(handle);
    if (a == nullptr || a->array == nullptr || dimension != 1 || SafeArrayGetDim(a->array) != 1) return kNoBounds;
    LONG lower = 0, upper = 0;
    if (FAILED(SafeArrayGetLBound(a->array, 1, &lower)) || FAILED(SafeArrayGetUBound(a->array, 1, &upper)))
        return kNoBounds;
    auto clamp = [](LONG v) { return static_cast<uint16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
    const uint32_t bounds = (static_cast<uint32_t>(clamp(upper)) << 16) | clamp(lower);
    return bounds == kNoBounds ? 0 : bounds;  // an empty (1 To 0): upper 0
}

// Slot 80.
HostElement ArrayElement(HostArray handle, int16_t count, const int16_t* indices) {
    if (count != 1 || indices == nullptr) return 0;
    std::lock_guard<std::mutex> hold(table_lock);
    if (FindArray(handle) == nullptr) return 0;
    return ((handle & 0xFFF) << 16) | static_cast<uint16_t>(indices[0]);
}

// Slot 76: the first bytes kept, new ones zero.
uint16_t ResizeString(HostElement element, uint16_t length) {
    return Rewrite(element, [length](std::string bytes) {
        bytes.resize(length, '\0');
        return bytes;
    });
}

// Slot 21.
uint16_t AssignString(const HostElement* element, const char* bytes, uint16_t length) {
    if (element == nullptr) return kNoSuchElement;
    if (bytes == nullptr && length != 0) return kBadArgument;
    return Rewrite(*element, [&](const std::string&) { return std::string(bytes ? bytes : "", length); });
}

struct Service {
    int slot;
    HostEntryPoint entry;
};
const Service kServices[] = {
    {HOST_SLOT_CREATE_TEMP_STRING, reinterpret_cast<HostEntryPoint>(&CreateTempString)},
    {HOST_SLOT_ARRAY_BOUNDS, reinterpret_cast<HostEntryPoint>(&ArrayBounds)},
    {HOST_SLOT_ARRAY_ELEMENT, reinterpret_cast<HostEntryPoint>(&ArrayElement)},
    {HOST_SLOT_RESIZE_STRING, reinterpret_cast<HostEntryPoint>(&ResizeString)},
    {HOST_SLOT_ASSIGN_STRING, reinterpret_cast<HostEntryPoint>(&AssignString)},
};

bool KnownMode(int mode) { return mode == PELKO_OLE_ANSI || mode == PELKO_OLE_UNICODE; }

}  // namespace

extern "C" {

PELKO_OLE_API HostArray PELKO_CALL PelkoOleAttachArray(SAFEARRAY* array, int mode) {
    if (!KnownMode(mode)) return 0;
    std::lock_guard<std::mutex> hold(table_lock);
    for (size_t tried = 1; tried < kArraySlots; ++tried) {
        last_slot = last_slot + 1 >= kArraySlots ? 1 : last_slot + 1;
        Attached& a = arrays[last_slot];
        if (a.live) continue;
        a.generation = static_cast<uint16_t>((a.generation + 1) & 0x7FFF);
        if (a.generation == 0) a.generation = 1;
        a.array = array;
        a.ansi = mode == PELKO_OLE_ANSI;
        a.live = true;
        return 0x80000000u | (static_cast<uint32_t>(a.generation) << 16) | static_cast<uint32_t>(last_slot);
    }
    return 0;
}

PELKO_OLE_API void PELKO_CALL PelkoOleDetachArray(HostArray handle) {
    std::lock_guard<std::mutex> hold(table_lock);
    if (Attached* a = FindArray(handle)) {
        a->live = false;
        a->array = nullptr;
    }
}

PELKO_OLE_API BSTR PELKO_CALL PelkoOleTakeString(HostString s, int mode) {
    BSTR text = nullptr;
    {
        std::lock_guard<std::mutex> hold(table_lock);
        auto it = strings.find(s);
        if (it == strings.end()) return nullptr;
        text = it->second;
        strings.erase(it);
    }
    if (mode == PELKO_OLE_ANSI) return text;
    BSTR converted = nullptr;
    try {
        const std::string bytes = ole::BytesOf(text, true);
        converted = ole::NewBstr(bytes.data(), bytes.size(), false);
    } catch (const std::bad_alloc&) {}
    SysFreeString(text);
    return converted;
}

PELKO_OLE_API int32_t PELKO_CALL PelkoOleErrorNumber(void) { return HostErrorNumber(); }

PELKO_OLE_API BSTR PELKO_CALL PelkoOleErrorDescription(int mode) {
    if (HostErrorNumber() == 0) return nullptr;
    const char* text = HostErrorDescription();
    return ole::NewBstr(text, std::strlen(text), mode == PELKO_OLE_ANSI);
}

PELKO_OLE_API void PELKO_CALL PelkoOleErrorClear(void) { HostErrorClear(); }

PELKO_OLE_API int16_t PELKO_CALL PelkoOleGetSections(const char* file, SAFEARRAY** names) {
    const HostArray array = PelkoOleAttachArray(names ? *names : nullptr, PELKO_OLE_ANSI);
    const int16_t result = INIGETSECTIONS(file, array);
    PelkoOleDetachArray(array);
    return result;
}

PELKO_OLE_API int16_t PELKO_CALL PelkoOleGetEntries(const char* file, const char* section, SAFEARRAY** names) {
    const HostArray array = PelkoOleAttachArray(names ? *names : nullptr, PELKO_OLE_ANSI);
    const int16_t result = INIGETENTRIES(file, section, array);
    PelkoOleDetachArray(array);
    return result;
}

}  // extern "C"

// Loading puts the services into their slots; unloading (not the end of
// the process) puts the defaults back, so that pelko.dll never calls into
// a module that is gone.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        for (const Service& s : kServices) HostInstallService(s.slot, s.entry);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        for (const Service& s : kServices) HostInstallService(s.slot, nullptr);
        std::lock_guard<std::mutex> hold(table_lock);
        for (auto& [handle, text] : strings) SysFreeString(text);
        strings.clear();
    }
    return TRUE;
}

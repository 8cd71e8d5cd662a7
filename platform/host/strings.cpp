// Host-owned byte strings behind HostString handles.
//
// Handle layout: bit 31 is 0 (array handles set it), bits 30..20 hold the
// slot's generation (1 to 2047) and bits 19..0 the slot.  A nonzero
// generation keeps every handle away from 0 and its upper 16 bits at 0x10
// or more, so no valid handle looks like the failure value (upper 16 bits
// exactly 1) or like an array.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/fork_hold.h"
#include "platform/host/default_services.h"
#include "platform/host/slot_table.h"
#include "platform/host/spin_lock.h"

namespace {

constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kMaxGeneration = 0x7FF;

struct Strings {
    host::SpinLock mutex;
    host::SlotTable<std::string> table{kSlotMask + 1, kMaxGeneration, 4096, {}, {}};
};

host::SpinLock& StringsLock();

// Never destroyed, so a host that frees strings from its own static
// destructors finds the table still there.
Strings& TheStrings() {
    static Strings* strings = [] {
        platform::HoldAcrossFork<StringsLock>();
        return new Strings;
    }();
    return *strings;
}

host::SpinLock& StringsLock() { return TheStrings().mutex; }

HostString Encode(host::SlotId id) { return id.generation << kSlotBits | id.slot; }

host::SlotId Decode(HostString s) {
    if (s & 0x80000000u) return {0, 0};  // an array handle: names no string
    return {s & kSlotMask, s >> kSlotBits};
}

}  // namespace

namespace host {

HostString CreateTempString(const char* bytes, uint16_t length) {
    if (bytes == nullptr && length != 0) return kCreateStringFailed;
    try {
        std::string value(bytes == nullptr ? "" : bytes, length);
        Strings& strings = TheStrings();
        std::lock_guard lock(strings.mutex);
        auto id = strings.table.Add(std::move(value));
        return id ? Encode(*id) : kCreateStringFailed;
    } catch (const std::bad_alloc&) {
        return kCreateStringFailed;
    }
}

}  // namespace host

extern "C" {

PELKO_HOST_API size_t HostStringLength(HostString s) {
    Strings& strings = TheStrings();
    std::lock_guard lock(strings.mutex);
    const std::string* value = strings.table.Find(Decode(s));
    return value == nullptr ? 0 : value->size();
}

PELKO_HOST_API size_t HostStringCopy(HostString s, char* buffer, size_t size) {
    Strings& strings = TheStrings();
    std::lock_guard lock(strings.mutex);
    const std::string* value = strings.table.Find(Decode(s));
    if (value == nullptr) return 0;
    if (buffer != nullptr) std::memcpy(buffer, value->data(), std::min(size, value->size()));
    return value->size();
}

PELKO_HOST_API void HostStringFree(HostString s) {
    Strings& strings = TheStrings();
    std::lock_guard lock(strings.mutex);
    try {
        strings.table.Remove(Decode(s));
    } catch (const std::bad_alloc&) {
        // The free list could not grow: the string stays, which is harmless.
    }
}

}  // extern "C"

// One-dimensional string arrays behind HostArray handles, and references
// to their elements.
//
// An array lives in one of 2048 slots, each used in turn before any is
// used again.  Its handle is bit 31 (which no string handle has), the
// slot's generation (1 to 2^20 - 1) in bits 30..11 and the slot in bits
// 10..0: a destroyed array's handle names nothing until its slot has been
// used 2^20 - 1 times more, 2,147,481,600 creations later at the soonest.
//
// An element reference has only 16 bits for its array, beside the 16-bit
// index: the slot and a tag of 5 bits (1 to 31) taken from the generation.
// It is looked up and bounds-checked again on every use, so it can never
// reach outside its array; a reference kept after its array was destroyed
// can name an element of a new array only after 31 more uses of that slot
// (63,488 creations at the soonest).  Reference 0 (tag 0) names nothing: it
// stands for every element that does not exist.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/fork_hold.h"
#include "platform/host/default_services.h"
#include "platform/host/slot_table.h"
#include "platform/host/spin_lock.h"

namespace {

struct Array {
    int16_t lower = 0;
    int16_t upper = -1;
    std::vector<std::string> elements;
};

constexpr uint32_t kSlotBits = 11;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kMaxGeneration = (1u << 20) - 1;
constexpr uint32_t kTags = 31;
constexpr HostArray kArrayTag = 0x80000000u;
constexpr HostElement kNoElement = 0;

struct Arrays {
    host::SpinLock lock;
    // Every slot is used once before any is reused, which spreads the few
    // generations over as many creations as possible.
    host::SlotTable<Array> table{kSlotMask + 1, kMaxGeneration, kSlotMask + 1, {}, {}};
};

host::SpinLock& ArraysLock();

Arrays& TheArrays() {
    static Arrays* arrays = [] {
        platform::HoldAcrossFork<ArraysLock>();
        return new Arrays;  // never destroyed, as the strings
    }();
    return *arrays;
}

host::SpinLock& ArraysLock() { return TheArrays().lock; }

// Made while the library loads, before any of its threads runs: a fork()
// while another thread is still making the table would leave the child
// waiting for ever on the half-made static.
// NOLINTNEXTLINE(cert-err58-cpp): out of memory while loading ends the program either way.
[[maybe_unused]] const bool kArraysMadeAtLoad = (TheArrays(), true);

HostArray Encode(host::SlotId id) { return kArrayTag | id.generation << kSlotBits | id.slot; }

host::SlotId DecodeArray(HostArray array) {
    if ((array & kArrayTag) == 0) return {0, 0};
    return {array & kSlotMask, (array & ~kArrayTag) >> kSlotBits};
}

// The 16 bits of an array that its element references hold.
uint32_t Tag(uint32_t generation) { return (generation - 1) % kTags + 1; }
uint32_t ReferenceIdentity(host::SlotId id) { return Tag(id.generation) << kSlotBits | id.slot; }

bool InBounds(const Array& array, int16_t index) { return index >= array.lower && index <= array.upper; }

std::string* Element(Array& array, int16_t index) { return &array.elements[static_cast<size_t>(index - array.lower)]; }

// The element that `reference` names now, or nullptr.  Call under the lock.
std::string* Resolve(Arrays& arrays, HostElement reference) {
    const uint32_t slot = reference >> 16 & kSlotMask;
    if (slot >= arrays.table.entries.size()) return nullptr;
    auto& entry = arrays.table.entries[slot];
    if (!entry.live || Tag(entry.generation) != reference >> (16 + kSlotBits)) return nullptr;
    auto index = static_cast<int16_t>(reference & 0xFFFFu);
    if (!InBounds(entry.value, index)) return nullptr;
    return Element(entry.value, index);
}

std::string* Resolve(Arrays& arrays, HostArray handle, int16_t index) {
    Array* array = arrays.table.Find(DecodeArray(handle));
    if (array == nullptr || !InBounds(*array, index)) return nullptr;
    return Element(*array, index);
}

// Gives an element exactly `length` bytes; 0 or a code.  Call under the lock.
uint16_t Store(std::string* value, const char* bytes, size_t length) {
    if (value == nullptr) return host::kSubscriptOutOfRange;
    try {
        value->assign(bytes == nullptr ? "" : bytes, length);
    } catch (const std::bad_alloc&) {
        return host::kOutOfMemory;
    }
    return 0;
}

}  // namespace

namespace host {

uint32_t ArrayBounds(HostArray handle, int16_t dimension) {
    constexpr uint32_t kUnavailable = 1;
    if (dimension != 1) return kUnavailable;
    Arrays& arrays = TheArrays();
    std::lock_guard hold(arrays.lock);
    const Array* array = arrays.table.Find(DecodeArray(handle));
    if (array == nullptr) return kUnavailable;
    return static_cast<uint32_t>(static_cast<uint16_t>(array->upper)) << 16 | static_cast<uint16_t>(array->lower);
}

HostElement ArrayElement(HostArray handle, int16_t count, const int16_t* indices) {
    if (count != 1 || indices == nullptr) return kNoElement;
    Arrays& arrays = TheArrays();
    std::lock_guard hold(arrays.lock);
    host::SlotId id = DecodeArray(handle);
    const Array* array = arrays.table.Find(id);
    if (array == nullptr || !InBounds(*array, indices[0])) return kNoElement;
    return ReferenceIdentity(id) << 16 | static_cast<uint16_t>(indices[0]);
}

uint16_t ResizeString(HostElement element, uint16_t length) {
    Arrays& arrays = TheArrays();
    std::lock_guard hold(arrays.lock);
    std::string* value = Resolve(arrays, element);
    if (value == nullptr) return kSubscriptOutOfRange;
    try {
        value->resize(length, '\0');
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return 0;
}

uint16_t AssignString(const HostElement* element, const char* bytes, uint16_t length) {
    if (element == nullptr) return kSubscriptOutOfRange;
    if (bytes == nullptr && length != 0) return kInvalidArgument;
    Arrays& arrays = TheArrays();
    std::lock_guard hold(arrays.lock);
    return Store(Resolve(arrays, *element), bytes, length);
}

}  // namespace host

extern "C" {

PELKO_HOST_API HostArray HostArrayCreate(int16_t lower, int16_t upper) {
    if (lower > upper) return 0;
    try {
        Array array{lower, upper, std::vector<std::string>(static_cast<size_t>(upper - lower + 1))};
        Arrays& arrays = TheArrays();
        std::lock_guard hold(arrays.lock);
        auto id = arrays.table.Add(std::move(array));
        return id ? Encode(*id) : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

PELKO_HOST_API void HostArrayDestroy(HostArray handle) {
    Arrays& arrays = TheArrays();
    std::lock_guard hold(arrays.lock);
    try {
        arrays.table.Remove(DecodeArray(handle));
    } catch (const std::bad_alloc&) {
        // The free list could not grow: the array stays, which is harmless.
    }
}

PELKO_HOST_API int HostArrayGetBounds(HostArray handle, int16_t* lower, int16_t* upper) {
    Arrays& arrays = TheArrays();
    std::lock_guard hold(arrays.lock);
    const Array* array = arrays.table.Find(DecodeArray(handle));
    if (array == nullptr) return host::kSubscriptOutOfRange;
    if (lower != nullptr) *lower = array->lower;
    if (upper != nullptr) *upper = array->upper;
    return 0;
}

PELKO_HOST_API int HostArrayRead(HostArray handle, int16_t index, char* buffer, size_t size, size_t* length) {
    Arrays& arrays = TheArrays();
    std::lock_guard hold(arrays.lock);
    const std::string* value = Resolve(arrays, handle, index);
    if (value == nullptr) return host::kSubscriptOutOfRange;
    // Counted bytes without a terminator, as the header promises: the length goes apart.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    if (buffer != nullptr) std::memcpy(buffer, value->data(), std::min(size, value->size()));
    if (length != nullptr) *length = value->size();
    return 0;
}

PELKO_HOST_API int HostArrayWrite(HostArray handle, int16_t index, const char* bytes, size_t length) {
    if (bytes == nullptr && length != 0) return host::kInvalidArgument;
    Arrays& arrays = TheArrays();
    std::lock_guard hold(arrays.lock);
    return Store(Resolve(arrays, handle, index), bytes, length);
}

}  // extern "C"

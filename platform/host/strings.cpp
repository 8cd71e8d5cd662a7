// Host-owned byte strings behind HostString handles.
//
// Handles are handed out in rising order through every value that can be
// one, skipping live ones: bit 31 clear (array handles set it), never 0
// and never with upper 16 bits exactly 1 (the failure value).  So a freed
// handle names nothing until every other handle has been given out, about
// 2.1 billion creations later.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/fork_hold.h"
#include "platform/host/default_services.h"
#include "platform/host/spin_lock.h"

namespace {

// Every value a string handle can take: 1 to 0x7FFFFFFF without 0x0001xxxx.
constexpr size_t kHandles = 0x7FFFFFFF - 0x10000;

struct Strings {
    host::SpinLock lock;
    std::unordered_map<HostString, std::string> by_handle;
    HostString last = 0;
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

host::SpinLock& StringsLock() { return TheStrings().lock; }

// Made while the library loads, before any of its threads runs: a fork()
// while another thread is still making the table would leave the child
// waiting for ever on the half-made static.
// NOLINTNEXTLINE(cert-err58-cpp): out of memory while loading ends the program either way.
[[maybe_unused]] const bool kStringsMadeAtLoad = (TheStrings(), true);

// The handle given out after `handle`.
HostString Following(HostString handle) {
    handle = (handle + 1) & 0x7FFFFFFFu;
    if (handle == 0) return 1;
    if (handle >> 16 == 1) return 0x00020000u;
    return handle;
}

// A string's place, or nullptr.  Call under the lock.
const std::string* Find(Strings& strings, HostString s) {
    auto it = strings.by_handle.find(s);
    return it == strings.by_handle.end() ? nullptr : &it->second;
}

}  // namespace

namespace host {

HostString CreateTempString(const char* bytes, uint16_t length) {
    if (bytes == nullptr && length != 0) return kCreateStringFailed;
    try {
        std::string value(bytes == nullptr ? "" : bytes, length);
        Strings& strings = TheStrings();
        std::lock_guard hold(strings.lock);
        if (strings.by_handle.size() >= kHandles) return kCreateStringFailed;
        HostString handle = strings.last;
        do {
            handle = Following(handle);
        } while (strings.by_handle.contains(handle));
        strings.by_handle.emplace(handle, std::move(value));
        strings.last = handle;
        return handle;
    } catch (const std::bad_alloc&) {
        return kCreateStringFailed;
    }
}

}  // namespace host

extern "C" {

PELKO_HOST_API size_t HostStringLength(HostString s) {
    Strings& strings = TheStrings();
    std::lock_guard hold(strings.lock);
    const std::string* value = Find(strings, s);
    return value == nullptr ? 0 : value->size();
}

PELKO_HOST_API size_t HostStringCopy(HostString s, char* buffer, size_t size) {
    Strings& strings = TheStrings();
    std::lock_guard hold(strings.lock);
    const std::string* value = Find(strings, s);
    if (value == nullptr) return 0;
    // Counted bytes without a terminator, as the header promises: the length goes apart.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    if (buffer != nullptr) std::memcpy(buffer, value->data(), std::min(size, value->size()));
    return value->size();
}

PELKO_HOST_API void HostStringFree(HostString s) {
    Strings& strings = TheStrings();
    std::lock_guard hold(strings.lock);
    strings.by_handle.erase(s);
}

}  // extern "C"

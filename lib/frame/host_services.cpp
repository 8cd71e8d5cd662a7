/*
 * Forwards each call to the function found by slot in the host's table, and gives a failure result
 * when the slot is empty. The element, resize and assign calls have two forms: one uses services
 * looked up beforehand, the other looks up its one slot and passes it through the first, so the
 * empty-slot handling stands in one place.
 */
#include "lib/frame/host_services.h"

namespace pelko {
namespace {

// The entry point in `slot`, as the slot's own function type.  An empty
// slot is a host that left a service out; calls to it do nothing and
// report failure where the service has a result.
template <typename Fn>
Fn Service(int slot) {
    return reinterpret_cast<Fn>(::HostService(slot));
}

// ArrayHoldsCount tests for exactly this value, so the two must change together.
constexpr uint32_t kBoundsUnavailable = 1;
// The high half is 1, which ReturnHostString takes as failure and raises as kResultString.
constexpr HostString kTempStringFailure = 0x00010000;
// Must stay nonzero: StoreNameInArray reads 0 as success and hands back anything else for
// StoreNextName to raise.
constexpr uint16_t kInvalidCall = 5;

}  // namespace

HostString HostCreateTempString(const char* bytes, uint16_t length) {
    auto fn = Service<HostCreateTempStringFn>(HOST_SLOT_CREATE_TEMP_STRING);
    return fn ? fn(bytes, length) : kTempStringFailure;
}

void HostSetErrorMessage(int16_t code, const char* message) {
    if (auto fn = Service<HostSetErrorMessageFn>(HOST_SLOT_SET_ERROR_MESSAGE)) fn(code, message);
}

void HostRaiseError(int16_t code) {
    // With an empty slot the host hears nothing, but Raise and RaiseHostCode still throw, so the
    // operation ends either way.
    if (auto fn = Service<HostRaiseErrorFn>(HOST_SLOT_RAISE_ERROR)) fn(code);
}

uint32_t HostArrayBounds(HostArray array, int16_t dimension) {
    auto fn = Service<HostArrayBoundsFn>(HOST_SLOT_ARRAY_BOUNDS);
    return fn ? fn(array, dimension) : kBoundsUnavailable;
}

ElementServices LookUpElementServices() {
    return ElementServices{Service<HostArrayElementFn>(HOST_SLOT_ARRAY_ELEMENT),
                           Service<HostResizeStringFn>(HOST_SLOT_RESIZE_STRING),
                           Service<HostAssignStringFn>(HOST_SLOT_ASSIGN_STRING)};
}

HostElement HostArrayElement(const ElementServices& services, HostArray array, int16_t count, const int16_t* indices) {
    return services.element ? services.element(array, count, indices) : 0;
}

uint16_t HostResizeString(const ElementServices& services, HostElement element, uint16_t length) {
    return services.resize ? services.resize(element, length) : kInvalidCall;
}

uint16_t HostAssignString(const ElementServices& services, const HostElement* element, const char* bytes,
                          uint16_t length) {
    return services.assign ? services.assign(element, bytes, length) : kInvalidCall;
}

HostElement HostArrayElement(HostArray array, int16_t count, const int16_t* indices) {
    return HostArrayElement({Service<HostArrayElementFn>(HOST_SLOT_ARRAY_ELEMENT), nullptr, nullptr}, array, count,
                            indices);
}

uint16_t HostResizeString(HostElement element, uint16_t length) {
    return HostResizeString({nullptr, Service<HostResizeStringFn>(HOST_SLOT_RESIZE_STRING), nullptr}, element, length);
}

uint16_t HostAssignString(const HostElement* element, const char* bytes, uint16_t length) {
    return HostAssignString({nullptr, nullptr, Service<HostAssignStringFn>(HOST_SLOT_ASSIGN_STRING)}, element, bytes,
                            length);
}

}  // namespace pelko

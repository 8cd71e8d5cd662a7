// Calls the run time's services through the table, as the library does.
#pragma once

#include "include/pelko_host.h"

// The cast is unchecked, so the caller must pair each slot with its own function type. Looking the
// slot up on every call lets a newly installed replacement take effect at once.
template <typename Fn>
Fn Slot(int slot) {
    return reinterpret_cast<Fn>(HostService(slot));
}

inline HostString CreateString(const char* bytes, uint16_t length) {
    return Slot<HostCreateTempStringFn>(HOST_SLOT_CREATE_TEMP_STRING)(bytes, length);
}
inline uint32_t ArrayBounds(HostArray array, int16_t dimension = 1) {
    return Slot<HostArrayBoundsFn>(HOST_SLOT_ARRAY_BOUNDS)(array, dimension);
}
// The index pointer refers to this function's own parameter, so it is valid only until the call
// returns.
inline HostElement ArrayElement(HostArray array, int16_t index) {
    return Slot<HostArrayElementFn>(HOST_SLOT_ARRAY_ELEMENT)(array, 1, &index);
}
inline uint16_t ResizeString(HostElement element, uint16_t length) {
    return Slot<HostResizeStringFn>(HOST_SLOT_RESIZE_STRING)(element, length);
}
// Assignment takes the element's address, whereas resizing takes the element by value.
inline uint16_t AssignString(HostElement element, const char* bytes, uint16_t length) {
    return Slot<HostAssignStringFn>(HOST_SLOT_ASSIGN_STRING)(&element, bytes, length);
}
inline void SetErrorMessage(int16_t code, const char* message) {
    Slot<HostSetErrorMessageFn>(HOST_SLOT_SET_ERROR_MESSAGE)(code, message);
}
inline void RaiseError(int16_t code) { Slot<HostRaiseErrorFn>(HOST_SLOT_RAISE_ERROR)(code); }

/*
 * Stores names into a host array from element 1 upward. BeginArrayFill reads the upper bound once
 * and StoreNextName checks against that copy, so one ArrayFill must serve the whole list. Host
 * refusals come back as nonzero codes until StoreNextName turns them into a raise.
 */
#include "lib/frame/host_arrays.h"

#include "lib/frame/errors.h"
#include "lib/frame/host_services.h"
#include "lib/profile/profile_services.h"

namespace pelko {

bool ArrayHoldsCount(HostArray array, int16_t count, int16_t* upper) {
    const uint32_t bounds = HostArrayBounds(array, 1);
    if (bounds == 1) return false;
    // The upper bound is the signed high half: 0x000A0001 gives 10.
    const auto bound = static_cast<int16_t>(bounds >> 16);
    if (upper) *upper = bound;
    return bound >= count;
}

uint16_t StoreNameInArray(const ElementServices& services, HostArray array, int16_t k, const char* name) {
    int16_t index = k;
    HostElement element = HostArrayElement(services, array, 1, &index);
    const auto length = static_cast<uint16_t>(lstrlen(name));
    if (uint16_t code = HostResizeString(services, element, length)) return code;
    if (uint16_t code = HostAssignString(services, &element, name, length)) return code;
    return 0;
}

uint16_t StoreNameInArray(HostArray array, int16_t k, const char* name) {
    return StoreNameInArray(LookUpElementServices(), array, k, name);
}

ArrayFill BeginArrayFill(HostArray array, int16_t count) {
    int16_t upper = 0;
    if (!ArrayHoldsCount(array, count, &upper)) Raise(kResultArray);
    return ArrayFill{array, upper};
}

void StoreNextName(ArrayFill& fill, const char* name) {
    if (fill.stored >= fill.upper) Raise(kResultArray);
    const auto k = static_cast<int16_t>(fill.stored + 1);
    if (uint16_t code = StoreNameInArray(fill.services, fill.array, k, name)) {
        RaiseHostCode(static_cast<int16_t>(code));
    }
    // Reached only after a successful store, since both raises above leave by exception.
    fill.stored = k;
}

}  // namespace pelko

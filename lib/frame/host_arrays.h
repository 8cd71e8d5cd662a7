// Storing a list of names into the caller's host array.
#pragma once

#include <cstdint>

#include "lib/frame/host_services.h"
#include "pelko_host.h"

namespace pelko {

// True when the array's upper bound is at least `count` (signed 16-bit
// comparison); false when it is below, or the host cannot report bounds.
// The upper bound read goes to `*upper` when it is given.
bool ArrayHoldsCount(HostArray array, int16_t count, int16_t* upper = nullptr);

// Stores `name` into element k: sized first, then filled.  0 when stored,
// else the nonzero code of the host service that refused.
uint16_t StoreNameInArray(HostArray array, int16_t k, const char* name);
uint16_t StoreNameInArray(const ElementServices& services, HostArray array, int16_t k, const char* name);

// One list being stored: the names go to elements 1, 2, ... in turn.
struct ArrayFill {
    HostArray array;
    int16_t upper;       // the upper bound the host reported
    int16_t stored = 0;  // names stored so far
    ElementServices services = LookUpElementServices();
};

// Checks the capacity for `count` names and starts the fill; raises
// "UBound(Array) is not big enough." when the array cannot take them.
ArrayFill BeginArrayFill(HostArray array, int16_t count);

// Stores the next name.  A host refusal is raised with the host's code.
// A name beyond the upper bound (the list grew since it was counted) is
// raised as "UBound(Array) is not big enough." before the host is asked,
// so nothing is ever stored past the bound that was checked.
void StoreNextName(ArrayFill& fill, const char* name);

}  // namespace pelko

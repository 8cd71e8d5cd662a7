// One profile write, as every writing operation makes it.
#pragma once

#include <cstdint>

#include "lib/frame/errors.h"
#include "lib/profile/profile_services.h"

namespace pelko {

// Writes through the profile store and returns its nonzero result; a
// refused write (result 0) raises `failure`.
inline int16_t ProfileWrite(const char* section, const char* entry, const char* value, const char* file,
                            const LibraryError& failure) {
    const int result = WritePrivateProfileString(section, entry, value, file);
    if (result == 0) Raise(failure);
    const auto narrow = static_cast<int16_t>(result);
    return narrow != 0 ? narrow : 1;  // a success never reads as 0
}

}  // namespace pelko

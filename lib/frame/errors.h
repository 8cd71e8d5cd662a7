// The library's errors and the one way of raising them.
//
// A raise tells the host run time (message, then code) and then unwinds
// the running operation with a Raised exception.  Only the export boundary
// catches it and returns the operation's after-a-raise value, so an
// operation that calls another one inside the library stops as soon as the
// inner one raises.  Raised never crosses the C boundary.
#pragma once

#include <cstdint>

namespace pelko {

// Thrown after the host was told of an error.
struct Raised {
    int16_t code;
};

struct LibraryError {
    int16_t code;
    const char* message;
};

// The error table: every code the library raises of its own, with its text.
inline constexpr LibraryError kNotFound{20013, "INI file not found."};
inline constexpr LibraryError kResultString{20014, "VBCreateTempHlstr failed."};
inline constexpr LibraryError kResultArray{20014, "UBound(Array) is not big enough."};
inline constexpr LibraryError kWriteFailure{20015, "INI file write failure."};
inline constexpr LibraryError kFlushFailure{20016, "INI file cache flush failure."};
inline constexpr LibraryError kNoSection{20017, "Section name is missing."};
inline constexpr LibraryError kNoEntry{20018, "Entry name is missing."};

// Sets the error's message, raises its code, and ends the operation.
[[noreturn]] void Raise(const LibraryError& error);

// Raises a code that a host service returned, with no message of ours.
[[noreturn]] void RaiseHostCode(int16_t code);

}  // namespace pelko

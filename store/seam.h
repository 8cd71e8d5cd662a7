// What libpelko-store exports to the library, and the one number the two
// share; the rest of the store stays inside it.
#pragma once

#include <cstddef>

#define PELKO_STORE_SEAM __attribute__((visibility("default")))

namespace store {

// The library's section scan reads a line longer than this many bytes as
// pieces of this length, each judged as a line of its own (its line buffer
// less the NUL).  The store refuses an edit whose text the scan would read
// otherwise, so the scan and the store's check both take this number.
inline constexpr size_t kScanPiece = 1023;

}  // namespace store

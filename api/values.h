// Pure pieces of the C API: typed conversions of values and the one-block
// lists it hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pelko_store.h"

namespace api {

// A value as a 64-bit integer by the store's integer rule (blanks, a sign,
// a lowercase base prefix, digits up to the first byte that is not one),
// refusing instead of wrapping: PELKO_CAUSE_NONE with *value set, or
// PELKO_CAUSE_NO_DIGITS / PELKO_CAUSE_OUT_OF_RANGE.
pelko_cause ParseInt(std::string_view text, int64_t* value);
// 1/0, true/false, yes/no, on/off in any letter case: PELKO_CAUSE_NONE
// with *value set, or PELKO_CAUSE_NOT_BOOLEAN.
pelko_cause ParseBool(std::string_view text, bool* value);

// One allocation holding the list, its pointer arrays and its strings
// (values only when `values` is given, of the same count as `names`; a
// value is a NULL pointer where `absent` is given and true for it);
// nullptr when memory runs out.  Freed with std::free.
// *bytes, when given, receives the block's size.
pelko_list* MakeList(const std::vector<std::string_view>& names, const std::vector<std::string_view>* values,
                     const std::vector<bool>* absent = nullptr, size_t* bytes = nullptr);
// A copy of a list that MakeList made in a block of `bytes`, in a block of
// its own; nullptr when memory runs out.
pelko_list* CopyList(const pelko_list& list, size_t bytes);

}  // namespace api

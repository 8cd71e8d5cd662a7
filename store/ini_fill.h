// A string filled by a writer of bytes, such as read(), without the
// zeroing that growing a std::string does first: on the first read of a
// large file that is a pass over every byte before read() writes them.
#pragma once

#include <cstddef>
#include <string>

#include "store/function_ref.h"

namespace store::ini {

// Makes *text `size` bytes long, has `fill` write them (it is given their
// start and `size`, and returns how many it wrote, at most `size`), and
// cuts *text to that count.  What *text held is lost.  Throws
// std::bad_alloc; `fill` must not throw.
void FillString(std::string* text, size_t size, FunctionRef<size_t(char*, size_t)> fill);

}  // namespace store::ini

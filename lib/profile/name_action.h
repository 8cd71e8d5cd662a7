// The per-name action that the two name readers hand each name to: a
// reference to a callable taking one NUL-terminated name, which allocates
// nothing.  An empty one (NameAction()) makes a walk that only counts.
#pragma once

#include "store/function_ref.h"

namespace pelko {

using NameAction = store::FunctionRef<void(const char* name)>;

}  // namespace pelko

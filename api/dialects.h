// The dialects the C API opens files with: a name resolved once to the
// engine's rule set, and the handle of a file in a dialect.
#pragma once

#include <string>

#include "pelko_store.h"

namespace store::dialect {
struct Dialect;
}

namespace api {

struct Dialect {
    const char* name = "profile";
    // The rule set the dialect engine reads and writes by; nullptr for
    // profile, which the store's own profile engine serves exactly as the
    // functions without a dialect do.
    const store::dialect::Dialect* rules = nullptr;
};

// The dialect `requested` names for `path` (nullptr or "auto": the one
// the name table chooses, falling back to profile for one this build does
// not have).  PELKO_INVALID_ARGUMENT (PELKO_RULE_NO_DIALECT) for a name
// this build does not have.
pelko_status ResolveDialect(const char* path, const char* requested, Dialect* dialect);

}  // namespace api

struct pelko_file {
    std::string path;
    api::Dialect dialect;
};

// A result that a reader of a file worked out from its bytes, kept by the
// cache beside its copy of the file, and the mark that ties it to the
// content it was read from.  Below both the cache and the profile
// services, which hand these on (profile_store.h says how).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace store {

// What a reader of a file worked out from its bytes (the library's section
// scan: the header names in file order), kept beside the store's copy of
// the file under the rule that keeps that copy current.  The store never
// looks inside it.
using KeptResult = std::shared_ptr<const std::string>;

// The status of an open file as a reader is about to read it.
struct ReadMark {
    bool ok = false;  // the status could be had and the file is regular
    uint64_t dev = 0, ino = 0;
    int64_t size = 0, mtime = 0, ctime = 0;  // times in nanoseconds
    int64_t began = 0;                       // when the read began
};

}  // namespace store

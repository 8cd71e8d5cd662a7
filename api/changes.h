// The changes behind the C API's writes, each checked and then applied to
// a document: shared by the writes of a file (one commit each) and the
// writes of an edit (applied to its copy).
#pragma once

#include "api/errors.h"
#include "pelko_store.h"
#include "store/ini_document.h"
#include "store/ini_edits.h"
#include "store/ini_lookup.h"

namespace api {

enum class Kind { set, add, delete_entry, delete_all, delete_section, clear_section, rename_section, rename_entry };

struct Request {
    Kind kind;
    const char* section;
    const char* entry = nullptr;  // set, add, delete_entry, delete_all, rename_entry
    const char* text = nullptr;   // the value of set and add, the new name of renames
};

// What a file write adds when the file is missing: only a set makes one.
inline bool Creates(const Request& request) { return request.kind == Kind::set || request.kind == Kind::add; }

// The refusals that need no document: NULL or empty names, line breaks,
// entry names that would read back as something else.
pelko_status Check(const char* file, const Request& request);

// Applies a checked request to `doc`.  *status is set when the request
// cannot apply to this document: a rename of a section or entry that is
// not there (PELKO_NOT_FOUND), a clear that meets an entry it may not
// rewrite (PELKO_REFUSED); the document is then unchanged.
store::ini::Outcome Apply(const char* file, const Request& request, store::ini::Document& doc, pelko_status* status);

}  // namespace api

// The C API's reads and writes of a file in a dialect other than profile,
// on the dialect engine (store/dialect/): the same answers whether the
// view comes from the file (through the engine's reads and commits) or
// from an edit's session.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/changes.h"
#include "pelko_store.h"
#include "store/dialect/document.h"
#include "store/dialect/edit.h"
#include "store/function_ref.h"

namespace api::dialect {

namespace engine = store::dialect;

// Where a read finds its view: calls the reader with it and returns
// PELKO_OK, or returns why there is none (a missing or unreadable file)
// without calling it.  With a section name the reader asks about that
// section only, and the view may hold it alone, with the section found in
// it (nullptr: none of that name); nullptr: anything.
using Reader = store::FunctionRef<void(const engine::Found&)>;
using Source = store::FunctionRef<pelko_status(const char* section, Reader)>;

struct From {
    const char* file;
    Source source;
    const engine::Dialect& rules;
};

// A view read from the file as it is now, through the engine's reads.
pelko_status ReadFile(const char* file, const engine::Dialect& rules, const char* section, Reader reader);

// The reads, with the arguments, outputs and statuses of the profile
// functions of the same names (api/reads.h).
pelko_status Get(const From& from, const char* section, const char* entry, char* buffer, size_t size, size_t* length);
pelko_status GetAlloc(const From& from, const char* section, const char* entry, char** value, size_t* length);
pelko_status GetInt(const From& from, const char* section, const char* entry, int64_t* value);
pelko_status GetBool(const From& from, const char* section, const char* entry, bool* value);
pelko_status Sections(const From& from, pelko_list** list);
pelko_status Entries(const From& from, const char* section, bool with_values, pelko_list** list);
pelko_status GetAll(const From& from, const char* section, const char* entry, pelko_list** list);
// The localized reads (pelko_store.h): `locale` NULL or "" reads the
// entry itself.
pelko_status GetLocalized(const From& from, const char* section, const char* entry, const char* locale, char** value,
                          size_t* length);
pelko_status GetList(const From& from, const char* section, const char* entry, const char* locale, pelko_list** list);
pelko_status Match(const From& from, const char* pattern, pelko_list** list);

// A checked request as the engine's edit of `view`, or of a file's parts.
engine::Outcome Change(const engine::View& view, const Request& request);
engine::Outcome Change(const engine::Parts& parts, const Request& request);
// The refusals that need no view: NULL names, line breaks in names, empty
// new names; PELKO_OK otherwise (values are the dialect's to judge).
pelko_status Check(const char* file, const engine::Dialect& rules, const Request& request);
// The status of an edit's outcome, with the record filled for a failure.
pelko_status StatusOf(const char* file, const engine::View& before, const Request& request,
                      const engine::Outcome& outcome);
pelko_status StatusOf(const char* file, const engine::Parts& before, const Request& request,
                      const engine::Outcome& outcome);
// A write of `file`: its checks, then one commit through the engine.
pelko_status WriteFile(const char* file, const engine::Dialect& rules, const Request& request);

}  // namespace api::dialect

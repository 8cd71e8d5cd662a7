// The C API's reads, shared by reads of a file (through the store's cache)
// and reads through an edit (from its copy of the document).
#pragma once

#include "api/errors.h"
#include "pelko_store.h"
#include "store/document_cache.h"

namespace api {

// Where a read finds the document: calls the reader with the document and
// the section of that name in it, as store::cache::Read does (two nullptrs
// when there is no document; section nullptr when it is not there).
using Source = store::cache::FunctionRef<void(const char* section, store::cache::Reader read)>;

// Why a source gave no document, for `file`.
using NoDocument = store::cache::FunctionRef<pelko_status()>;

struct From {
    const char* file;
    Source source;
    NoDocument no_document;
};

// The outputs of the value reads, shared by the reads of both engines: a
// value placed in the caller's buffer, copied into a new string, read as
// an integer or a boolean; or the status that says why not.
pelko_status PlaceValue(std::string_view value, const Place& place, char* buffer, size_t size, size_t* length);
pelko_status CopyValue(std::string_view value, const char* file, char** copy, size_t* length);
pelko_status IntValue(std::string_view value, const Place& place, int64_t* integer);
pelko_status BoolValue(std::string_view value, const Place& place, bool* boolean);

pelko_status Get(const From& from, const char* section, const char* entry, char* buffer, size_t size, size_t* length);
pelko_status GetAlloc(const From& from, const char* section, const char* entry, char** value, size_t* length);
pelko_status GetInt(const From& from, const char* section, const char* entry, int64_t* value);
pelko_status GetBool(const From& from, const char* section, const char* entry, bool* value);
pelko_status Sections(const From& from, pelko_list** list);
// The same for a file read through the cache, the list kept beside the
// file's copy and handed out as a copy while the copy stands.
pelko_status FileSections(const char* file, pelko_list** list);
pelko_status Entries(const From& from, const char* section, bool with_values, pelko_list** list);
// Every entry of the name in the section, duplicates too, with its value.
pelko_status GetAll(const From& from, const char* section, const char* entry, pelko_list** list);
// Every entry of every section whose "section.entry" matches the POSIX
// extended regular expression `pattern`, with its value.
pelko_status Match(const From& from, const char* pattern, pelko_list** list);

}  // namespace api

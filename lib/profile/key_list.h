// The entry names of one section, as one profile read lists them.
#pragma once

#include <cstdint>

#include "lib/profile/name_action.h"
#include "lib/profile/profile_services.h"

namespace pelko {

// Reads the section's key list (each name followed by a NUL, in a buffer of
// 1024 bytes) and hands each complete name, in list order, to `action`.
// Returns n, the list's length in bytes; 0 for no entries, no such section
// or no such file.  A name cut short at the end of a list that did not fit
// has no NUL within the n bytes: it is neither handed on nor counted.
int16_t ReadKeyList(const char* file, const char* section, NameAction action);

// The walk alone: hands each name whose NUL lies within the first n bytes
// of `list` to `action`; bytes behind the last NUL are a name cut short.
void WalkKeyList(const char* list, int16_t n, NameAction action);

// The number of names in the section's key list.
int16_t CountKeyList(const char* file, const char* section);

// For a caller that needs the count and the names of one look at the file:
// reads the key list into `list` and returns n, as ReadKeyList does;
// CountKeyNames counts the names that WalkKeyList would hand on.
int16_t ReadKeyListBytes(const char* file, const char* section, char (&list)[kBufferSize]);
int16_t CountKeyNames(const char* list, int16_t n);

}  // namespace pelko

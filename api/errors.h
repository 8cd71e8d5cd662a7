// The C API's statuses: the calling thread's error record and the ways a
// call fills it.  Every helper returns the status it recorded, so that a
// failure site reads `return NotFound(...)`.
#pragma once

#include <string>
#include <string_view>

#include "pelko_store.h"

namespace api {

// Describes `file` for messages: the path in quotes.
struct Place {
    const char* file;
    const char* section = nullptr;
    const char* entry = nullptr;
};

// `file` is the caller's file; empty means `path` is that file.
pelko_status Record(pelko_status status, pelko_cause cause, std::string_view path, std::string message,
                    pelko_rule rule = PELKO_RULE_NONE, pelko_step step = PELKO_STEP_NONE, int error = 0,
                    std::string_view file = {}, size_t line = 0);

pelko_status Missing(pelko_cause cause, const Place& place);
pelko_status TooSmall(const Place& place, size_t length);
pelko_status BadValue(pelko_cause cause, const Place& place);
// `what` names the refused name or value ("" for the file itself).
pelko_status Refused(pelko_cause cause, pelko_rule rule, const char* file, std::string_view what,
                     const char* doing = "write", int error = 0);
// A write the file's dialect refuses (PELKO_RULE_DIALECT); `rule` is the
// dialect's own words, "git: a value cannot hold a NUL byte".
pelko_status RefusedByDialect(pelko_cause cause, const char* file, std::string_view what, std::string_view rule);
// A write whose new text the library's section scan would read otherwise
// (PELKO_RULE_SECTION_LIST), as the store's last refused edit of the
// thread says: the message names the scan's rule and the file's line.
pelko_status RefusedForSectionList(const char* file);
pelko_status Invalid(const char* file, std::string_view what);
// A read the file's dialect has not (PELKO_RULE_NOT_IN_DIALECT): `what`
// says which, "python has no localized entries".
pelko_status NotInDialect(const char* file, std::string_view what);
pelko_status NoMemory(const char* file);

// A read that found no document: why, from the store's failure trail
// (nothing noted there means a file the store leaves alone).
pelko_status Unreadable(const char* file);
// A write that did not commit: why, from the store's failure trail.
pelko_status Unwritten(const char* file);

// The rule a name or value breaks, PELKO_RULE_NONE when it breaks none.
// Entry names of writes that add or rename entries must also read back as
// entries (`strict`); deletes reach whatever entry reads under a name.
pelko_rule NameRule(const char* name, bool strict_entry);
pelko_rule ValueRule(const char* value);
// PELKO_OK, or the refusal of the first name or value that breaks a rule.
pelko_status CheckWrite(const char* file, const char* section, const char* entry, const char* value, bool strict_entry);

// A one-line text: control bytes shown as \xNN escapes (as the tool shows
// them), cut after `limit` bytes.
std::string Shown(std::string_view text, size_t limit = 200);

}  // namespace api

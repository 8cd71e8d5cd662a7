// The rules of systemd unit files: `#` and `;` comment lines, a trailing
// backslash joining lines, names compared exactly, repeated entries adding
// to a list that an empty assignment resets.
// A first sketch: data only, the usual header and line values.
#include "store/dialect/dialect.h"

namespace store::dialect {

extern const Dialect kSystemd{
    .name = "systemd",
    .comment_chars = "#;",
    .continuation = Continuation::backslash,
    .section_fold = Fold::exact,
    .entry_fold = Fold::exact,
    .repeated_sections = RepeatedSection::merge,
    .repeated_entries = RepeatedEntry::list_with_reset,
    .rejects_bad_lines = true,
};

}  // namespace store::dialect

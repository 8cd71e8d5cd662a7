// The rules of php.ini files: `;` comments, entries before any section,
// `name[]` collected into a list.
// A first sketch: data only, the usual header and line values.
#include "store/dialect/dialect.h"

namespace store::dialect {

extern const Dialect kPhp{
    .name = "php",
    .comment_chars = ";",
    .inline_comment_chars = ";",
    .entries_before_header = true,
    .section_fold = Fold::exact,
    .entry_fold = Fold::exact,
    .repeated_sections = RepeatedSection::merge,
    .repeated_entries = RepeatedEntry::bracketed_list,
};

}  // namespace store::dialect

// The rules of MySQL option files: `#` and `;` comments, names without a
// value, `-` and `_` the same in names, `!include` and `!includedir`.
// A first sketch: data only, the usual header and line values.
#include "store/dialect/dialect.h"

namespace store::dialect {

extern const Dialect kMysql{
    .name = "mysql",
    .comment_chars = "#;",
    .inline_comment_chars = "#",
    .inline_needs_blank = true,
    .section_fold = Fold::ascii_case,
    .entry_fold = Fold::ascii_case_dash,
    .repeated_sections = RepeatedSection::merge,
    .repeated_entries = RepeatedEntry::last_wins,
    .bare_name = BareName::no_value,
    .includes = Includes::mysql,
};

}  // namespace store::dialect

// The rules of desktop entry files: `#` comment lines, names compared
// exactly, localized keys `Name[de]`.
// A first sketch: data only, the usual header and line values.
#include "store/dialect/dialect.h"

namespace store::dialect {

extern const Dialect kDesktop{
    .name = "desktop",
    .comment_chars = "#",
    .section_fold = Fold::exact,
    .entry_fold = Fold::exact,
    .repeated_sections = RepeatedSection::merge,
    .repeated_entries = RepeatedEntry::last_wins,
    .localized_keys = true,
    .rejects_bad_lines = true,
};

}  // namespace store::dialect

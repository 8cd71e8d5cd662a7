// Edits of a file read by a dialect: pure functions from a view to the new
// bytes of the file named (view.sources[0]).  Assignments that include
// directives brought in from other files are read but never changed: an
// edit touches only the named file's own bytes, as the owners write.
//
// Every byte an edit does not have to change stays.  Values are written in
// the dialect's own syntax so that its owner reads back exactly the value
// given (quoted or escaped where the dialect can carry it); what it cannot
// carry is refused with the rule named.  A new entry follows its section's
// style (indentation, blanks around the delimiter); a new section is added
// the way the file's other sections are.
//
// Each edit is given either a whole view or a file's parts (document.h:
// Parts).  On parts it reads the section it is about alone and checks
// its result on the lines around the change read again (Parts::Splice;
// Parts::Rescan where the change reaches beyond the section's lines, as a
// header respelled or deleted), where that gives what the whole view
// would; it reads the whole view where the section cannot tell (a new
// section's place, the file's first entry's style for a section without
// entries) or those checks cannot be made.  Both give the same result.
//
// Names are as faces name them (dialect.h: SectionKey, EntryKey).  Pure and
// thread-compatible: no file access, no global state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/dialect/document.h"

namespace store::dialect {

struct Outcome {
    enum Kind {
        unchanged,  // nothing had to change
        changed,    // `bytes` holds the new file
        not_found,  // the section or entry named is not there (a delete, a rename)
        refused,    // `rule` says why; the file stays as it was
    } kind = unchanged;
    std::shared_ptr<const std::string> bytes;  // for `changed`: the new file
    std::string rule;
    // For `changed`: the new file as the dialect reads it (without
    // includes), which the check of the edit parsed; its bytes are `bytes`.
    // An edit made on a file's parts gives its new parts instead (`view`
    // then empty): those of the old file carried over, the section edited
    // read again.
    std::shared_ptr<View> view;
    std::shared_ptr<Parts> parts;
};

// Sets the entry's effective assignment in the named file (the last one
// where the last wins) to `value`; all lines of a multi-line value are
// replaced, an inline comment after it kept.  A missing entry is added
// (as Add), a missing section is added at the end of the file.
// `value` nothing: a name without a value, where the dialect has one.
Outcome Set(const View& view, std::string_view section, std::string_view entry, std::optional<std::string_view> value);
// One more assignment of the entry: after the last of that name in the
// section, else at the section's end (its last occurrence).
Outcome Add(const View& view, std::string_view section, std::string_view entry, std::optional<std::string_view> value);
// Deletes the effective assignment (or, with `all` or where the dialect
// keeps one value per name, every assignment of the entry in the
// section), all of its lines.
Outcome DeleteEntry(const View& view, std::string_view section, std::string_view entry, bool all = false);
// Deletes every occurrence of the section: each header through its lines,
// but lines after its last entry that belong to what follows (comments
// directly before the next header, include directives) stay.
Outcome DeleteSection(const View& view, std::string_view section);
// Stores the empty value in the entry (adding it when missing), or in
// every entry of the section.
Outcome ClearEntry(const View& view, std::string_view section, std::string_view entry);
Outcome ClearSection(const View& view, std::string_view section);
// Renames every occurrence of the section (its headers respelled); onto
// an existing section the two become one where the dialect merges
// repeated sections, and the rename is refused where it does not.
Outcome RenameSection(const View& view, std::string_view section, std::string_view new_name);
// Renames every assignment of the entry in the section (names respelled
// in place); refused when the section has an entry of the new name.
Outcome RenameEntry(const View& view, std::string_view section, std::string_view entry, std::string_view new_name);

// The same edits of a file's parts.
Outcome Set(const Parts& parts, std::string_view section, std::string_view entry,
            std::optional<std::string_view> value);
Outcome Add(const Parts& parts, std::string_view section, std::string_view entry,
            std::optional<std::string_view> value);
Outcome DeleteEntry(const Parts& parts, std::string_view section, std::string_view entry, bool all = false);
Outcome DeleteSection(const Parts& parts, std::string_view section);
Outcome ClearEntry(const Parts& parts, std::string_view section, std::string_view entry);
Outcome ClearSection(const Parts& parts, std::string_view section);
Outcome RenameSection(const Parts& parts, std::string_view section, std::string_view new_name);
Outcome RenameEntry(const Parts& parts, std::string_view section, std::string_view entry, std::string_view new_name);

}  // namespace store::dialect

// Edits of a document: every byte of a line that an edit does not change
// is kept.
#pragma once

#include <cstddef>
#include <string_view>

#include "store/ini_document.h"
#include "store/scan_agreement.h"

namespace store::ini {

// Writes that would change the file's meaning: CR or LF anywhere, or an
// entry name that holds '=' or starts with '[' or ';' once trimmed.
bool SafeName(std::string_view name);
bool SafeEntryName(std::string_view name);
// SafeEntryName without the look for CR and LF, for a caller that made it.
bool SafeEntryNameShape(std::string_view name);
bool SafeValue(std::string_view value);

// Edits.  They assume the names were checked with the Safe* functions.
// A document that is left alone, a section that would reach 4 GiB, or a
// SetValue or rename whose new text (for a rename: the new name, or a
// value it moves into another line) the section scan would read otherwise
// (scan_agreement.h) refuses them and leaves the document as it was.
enum class Outcome { unchanged, changed, refused };
// Why the calling thread's last refused edit of a document that is not left
// alone was refused.
enum class Refusal { too_large, section_list };
Refusal LastRefusal();
// For a refusal of Refusal::section_list: the scan's rule the new text
// would break, and the 1-based line of the file (as it was before the
// edit) that the text would have stood in; a line added at the end counts
// on from the file's last line.
struct ScanRefusal {
    ScanRule rule = ScanRule::none;
    size_t line = 0;
};
ScanRefusal LastScanRefusal();
Outcome SetValue(Document& doc, std::string_view section, std::string_view entry, std::string_view value);
Outcome DeleteEntry(Document& doc, std::string_view section, std::string_view entry);
Outcome DeleteSection(Document& doc, std::string_view section);

// Gives the first section of `name`, or the first entry of `entry` in it,
// the spelling `spelling` (trimmed), which must fold to the same name.
// Every other byte of the file stays.
Outcome RespellSection(Document& doc, std::string_view name, std::string_view spelling);
Outcome RespellEntry(Document& doc, std::string_view section, std::string_view entry, std::string_view spelling);

// Renames the first section of `name`.  Onto a name no section has (or one
// that folds to the old name), its header's name is respelled in place.
// Onto an existing section, a merge into the first section of that name:
// each entry of the old section that is the first of its name there and
// whose name the target has gives the target's first entry of that name
// its value bytes, and its line goes; every other line after the old header
// moves, in order, to right after the target's last entry (right after its
// header when it has none); the old header line goes.  `unchanged` when
// there is no section `name`.
Outcome RenameSection(Document& doc, std::string_view name, std::string_view new_name);
// Renames the first entry `entry` of the first section `section`.  Onto a
// name the section does not have (or one that folds to the old name), the
// name is respelled in its line; onto an existing entry, that entry takes
// the old one's value bytes and the old line goes.  Without an entry
// `entry`, the new entry is set to the empty value (SetValue).
Outcome RenameEntry(Document& doc, std::string_view section, std::string_view entry, std::string_view new_name);
// Stores the empty value in every entry of the first section of that name,
// in file order, up to an entry whose name SafeEntryName refuses: that one
// and those after it keep their values and *stopped is set.  Entries whose
// value reads as empty already keep their bytes.
Outcome ClearSection(Document& doc, std::string_view section, bool* stopped);

}  // namespace store::ini

// The INI engine: a file's bytes parsed into a document that keeps every
// byte, answers the store's queries and applies its edits.  Pure code over
// memory: no file access, no locale, no global state.
//
// Layout of a document: an optional UTF-8 byte-order mark, the preamble
// (the lines before the first header) and the sections, each holding its
// header line and every line up to the next header as raw text.  The
// concatenation of those pieces is the file, byte for byte.  Each section
// indexes its entries, and the document indexes its sections, by the
// case-folded trimmed name, so that a lookup costs O(1) on average and an
// edit re-indexes only the section it changes.  A document can therefore be
// kept and edited in place by a cache.
//
// A parse finds only the headers; a section's entries are indexed only
// when its owner asks (IndexEntries), so that reading a value of a large
// file costs a pass over its headers, not over every line.  Queries and
// edits of a section not indexed walk its lines and give the same answers;
// an edit keeps an index that was built up to date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/name_index.h"
#include "store/names.h"

namespace store::ini {

// One entry line; offsets are within the section's text.  32 bits keep
// the index small; a file of 4 GiB or more is left alone.
struct Entry {
    uint32_t line_begin;
    uint32_t line_end;     // past the line ending
    uint32_t name_begin;   // trimmed name
    uint32_t name_end;
    uint32_t value_begin;  // trimmed value, up to a NUL of the line
    uint32_t value_end;
};

// Bytes of the file held by a document: a view into the bytes it was
// parsed from until the first edit, its own copy from then on, so that a
// parse copies nothing and an edit copies only what it changes.  This is
// the preamble's; a section keeps the same two states in a smaller form.
struct Text {
    std::string_view base;
    std::unique_ptr<std::string> own;
    std::string_view view() const { return own ? std::string_view(*own) : base; }
    std::string& edit();
};

// What only a section that was edited or indexed needs, kept apart so that
// every other section (nearly all of a large file) is a small record.
struct SectionExtra {
    std::string own;              // the section's text once edited
    bool owned = false;           // `own` holds the text
    bool indexed = false;         // `entries` and `slots` are built
    std::vector<Entry> entries;   // file order, duplicates too
    // The first entry of each name, found without a walk (name_index.h).
    // Empty for a section of a few entries, which are walked instead, so
    // that small sections cost no table.
    NameSlots slots;
};

// 32 bytes: a file of nothing but empty headers costs about eleven times
// its size in these.
struct Section {
    // Header line through the line before the next header: a view into the
    // parsed bytes until the first edit, into extra->own from then on; null
    // once the section is deleted (its place in `sections` stays).
    const char* data = nullptr;
    std::unique_ptr<SectionExtra> extra;  // null while neither edited nor indexed
    uint32_t size = 0;
    uint32_t name_begin = 0;      // trimmed name in the header line
    uint32_t name_end = 0;
    uint32_t next_same = 0;       // index + 1 of the next live section of this name
    std::string_view text() const { return {data, size}; }
    bool removed() const { return data == nullptr; }
    bool indexed() const { return extra && extra->indexed; }
    bool owned() const { return extra && extra->owned; }
};

// Section names -> the first live section of that name (name_index.h),
// read from the sections' own headers.
struct SectionLookup {
    NameSlots slots;
    size_t used = 0;  // names in the table
};

struct Document {
    // Files that are left alone (UTF-16, or 4 GiB and more): no queries
    // find anything and no edit applies.
    bool left_alone = false;
    std::shared_ptr<const std::string> bytes;  // what was parsed; texts view into it
    std::string_view bom;                      // the UTF-8 mark, or empty
    Text preamble;                             // lines before the first header
    std::vector<Section> sections;
    SectionLookup lookup;
    std::string_view eol;  // the file's first line ending; "\n" when it has none
};

Document Parse(std::string bytes);
std::string_view SectionName(const Section& section);
// Builds the section's entry index (once; edits keep it up to date), or
// frees it; queries give the same answers either way.
void IndexEntries(Section& section);
void DropIndex(Section& section);
// The bytes the index of `section` takes or would take once built, and the
// bytes a whole document takes in memory (texts, indexes, lookups).
size_t IndexFootprint(const Section& section);
size_t Footprint(const Document& doc);

// Queries.  Names are trimmed and compared ignoring ASCII case; the first
// section or entry of a name wins.
const Section* FindSection(const Document& doc, std::string_view name);
std::optional<Entry> FindEntry(const Section& section, std::string_view name);
std::string_view EntryName(const Section& section, const Entry& entry);
std::string_view EntryValue(const Section& section, const Entry& entry);
// Every entry in file order, from the index or from a walk of the lines.
std::vector<Entry> ListEntries(const Section& section);
std::vector<std::string_view> EntryNames(const Section& section);
std::vector<std::string_view> SectionNames(const Document& doc);  // "" left out

// One pair of matching quotes around the whole text comes off.
std::string_view Unquote(std::string_view text);
// The text to store so that a read (trim, then Unquote) gives back `value`
// byte for byte: `value` itself, or `value` in '"' when it has blanks at
// either end or a pair of matching quotes around it, which the read would
// take off.  The library's exports store their values raw instead.
std::string QuoteForRead(std::string_view value);
// Writes that would change the file's meaning: CR or LF anywhere, or an
// entry name that holds '=' or starts with '[' or ';' once trimmed.
bool SafeName(std::string_view name);
bool SafeEntryName(std::string_view name);
bool SafeValue(std::string_view value);

// The library's section scan reads a file by simpler rules than the
// store: its text ends at the first Ctrl-Z; a header is a line whose first
// byte is '[', its name running to the first ']' (1021 bytes at most); a
// line longer than 1023 bytes is judged in 1023-byte pieces, each as a
// line of its own.  An edit whose new text the scan would read otherwise
// is refused, so that in a file written only by the store the scan finds
// exactly the store's headers.  These judge that text: bytes written (no
// Ctrl-Z), the (trimmed) name of a new header, and a line given in parts
// (no '[' where a piece after the first would start).
bool ScanAgreesOnText(std::string_view written);
bool ScanAgreesOnHeader(std::string_view name);
bool ScanAgreesOnLine(std::initializer_list<std::string_view> parts);

// Edits.  They assume the names were checked with the Safe* functions.
// A document that is left alone, a section that would reach 4 GiB, or a
// SetValue or rename whose new text (for a rename: the new name, or a
// value it moves into another line) the section scan would read otherwise
// (see above) refuses them and leaves the document as it was.
enum class Edit { unchanged, changed, refused };
// Why the calling thread's last refused edit of a document that is not left
// alone was refused.
enum class Refusal { too_large, section_list };
Refusal LastRefusal();
Edit SetValue(Document& doc, std::string_view section, std::string_view entry,
              std::string_view value);
Edit DeleteEntry(Document& doc, std::string_view section, std::string_view entry);
Edit DeleteSection(Document& doc, std::string_view section);

// The file's bytes as consecutive pieces (e.g. for writev), valid until
// the document changes.  Sections that were not edited are contiguous in
// the parsed bytes and come as one piece.
std::vector<std::string_view> Pieces(const Document& doc);

}  // namespace store::ini

namespace store::ini {

// Gives the first section of `name`, or the first entry of `entry` in it,
// the spelling `spelling` (trimmed), which must fold to the same name.
// Every other byte of the file stays.
Edit RespellSection(Document& doc, std::string_view name, std::string_view spelling);
Edit RespellEntry(Document& doc, std::string_view section, std::string_view entry, std::string_view spelling);

// Renames the first section of `name`.  Onto a name no section has (or one
// that folds to the old name), its header's name is respelled in place.
// Onto an existing section, a merge into the first section of that name:
// each entry of the old section that is the first of its name there and
// whose name the target has gives the target's first entry of that name
// its value bytes, and its line goes; every other line after the old header
// moves, in order, to right after the target's last entry (right after its
// header when it has none); the old header line goes.  `unchanged` when
// there is no section `name`.
Edit RenameSection(Document& doc, std::string_view name, std::string_view new_name);
// Renames the first entry `entry` of the first section `section`.  Onto a
// name the section does not have (or one that folds to the old name), the
// name is respelled in its line; onto an existing entry, that entry takes
// the old one's value bytes and the old line goes.  Without an entry
// `entry`, the new entry is set to the empty value (SetValue).
Edit RenameEntry(Document& doc, std::string_view section, std::string_view entry, std::string_view new_name);
// Stores the empty value in every entry of the first section of that name,
// in file order, up to an entry whose name SafeEntryName refuses: that one
// and those after it keep their values and *stopped is set.  Entries whose
// value reads as empty already keep their bytes.
Edit ClearSection(Document& doc, std::string_view section, bool* stopped);

}  // namespace store::ini

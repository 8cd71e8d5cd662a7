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
// The document's concerns have their own headers: ini_lookup.h (queries),
// ini_edits.h (edits) and scan_agreement.h (which texts the library's
// section scan reads as the store does).
//
// A parse finds only the headers; a section's entries are indexed only
// when its owner asks (IndexEntries), so that reading a value of a large
// file costs a pass over its headers, not over every line.  Queries and
// edits of a section not indexed walk its lines and give the same answers;
// an edit keeps an index that was built up to date.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/ini_bytes.h"
#include "store/name_index.h"
#include "store/names.h"

namespace store::ini {

// One entry line; offsets are within the section's text.  32 bits keep
// the index small; a file of 4 GiB or more is left alone.
struct Entry {
    uint32_t line_begin;
    uint32_t line_end;    // past the line ending
    uint32_t name_begin;  // trimmed name
    uint32_t name_end;
    uint32_t value_begin;  // trimmed value, up to a NUL of the line
    uint32_t value_end;
};

// An entry deleted in place (SectionExtra::entries); every line of an
// entry holds at least its '='.
inline bool Dead(const Entry& entry) { return entry.line_end == entry.line_begin; }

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
//
// An edited section may hold a gap: [gap_begin, gap_end) of `own` is not
// part of the file but room between two lines, filled with CR bytes so
// that every walk of the lines reads it as empty lines.  A run of edits
// moves the gap from one edited line to the next, so that each costs the
// bytes between them instead of every byte after it.  Offsets (of entries,
// of names) are offsets in `own`, the gap included; Pieces leaves it out.
// The gap never reaches the end of `own`, so the text's end is its own,
// and only an indexed section keeps one.
struct SectionExtra {
    std::string own;          // the section's text once edited
    bool owned = false;       // `own` holds the text
    bool indexed = false;     // `entries` and `slots` are built
    bool duplicates = false;  // an entry name may be held twice (indexed)
    uint32_t gap_begin = 0;
    uint32_t gap_end = 0;  // == gap_begin: no gap
    uint32_t dead = 0;     // deleted entries still in `entries`
    uint32_t finger = 0;   // where the last search of `entries` by place ended
    // File order, duplicates too.  A deleted entry stays as a dead record
    // (Dead(), its offsets all at one place, kept in order with its
    // neighbours) until they make up half the list, so that a run of
    // deletes moves no other record.
    std::vector<Entry> entries;
    // The first entry of each name, found without a walk (name_index.h).
    // Empty for a section of a few entries, which are walked instead, so
    // that small sections cost no table.
    NameSlots slots;
};

// Bits, one per section, in words of 64.
class SectionBits {
public:
    bool Has(size_t i) const { return i / 64 < words_.size() && (words_[i / 64] >> (i % 64) & 1) != 0; }
    void Set(size_t i, bool on) {
        if (i / 64 >= words_.size()) {
            if (!on) return;
            words_.resize(i / 64 + 1, 0);
        }
        const uint64_t bit = uint64_t{1} << (i % 64);
        words_[i / 64] = on ? words_[i / 64] | bit : words_[i / 64] & ~bit;
    }
    // The first section from `i` on whose bit is set, or `end`.
    size_t Next(size_t i, size_t end) const {
        while (i < end) {
            if (i / 64 >= words_.size()) return end;
            const uint64_t left = words_[i / 64] >> (i % 64);
            if (left != 0) return std::min(end, i + static_cast<size_t>(__builtin_ctzll(left)));
            i = (i / 64 + 1) * 64;
        }
        return end;
    }
    size_t Bytes() const { return words_.capacity() * sizeof(uint64_t); }

private:
    std::vector<uint64_t> words_;
};

struct Document;

// A view of one section, made on demand from the document's records: a
// file's sections cost a record of four bytes each (Document::sections),
// and the rest is found again from the header line when a section is
// used.  Valid until the document changes by any other view; an edit
// through this one keeps it up to date.
struct Section {
    Document* doc = nullptr;
    uint32_t index = 0;  // in doc->sections
    // Header line through the line before the next header: a view into the
    // parsed bytes until the first edit, into extra->own from then on (its
    // gap, if any, included).
    const char* data = nullptr;
    uint32_t size = 0;
    uint32_t name_begin = 0;  // trimmed name in the header line
    uint32_t name_end = 0;
    SectionExtra* extra = nullptr;  // null while neither edited nor indexed
    std::string_view text() const { return {data, size}; }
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
    Bytes bytes;            // what was parsed; texts view into it
    std::string_view bom;   // the UTF-8 mark, or empty
    std::string_view body;  // the parsed bytes after the mark
    Text preamble;          // lines before the first header
    // Per section, where its header line starts in `body` and then
    // `added`, read as one text: a section added by an edit starts at
    // body.size() plus its place in `added`.  A section's text runs to the
    // next one's start, so that removed and edited sections keep theirs.
    // Places stay once given: a deleted section keeps its record.
    OffsetList sections;
    // The texts of the sections added by edits, one after another: one
    // block, so that a section added costs no allocation of its own.  A
    // section that is then edited takes a copy of its own (SectionExtra),
    // as a parsed one does, unless the edit adds a line to the last one.
    std::string added;
    SectionBits removed;  // deleted sections
    // No section before this one is live (removed bits are never cleared).
    size_t first_live = 0;
    SectionBits has_extra;  // sections with a record in `extras`
    // Sections that are not the first of their name in the file: when the
    // first goes, the next of its name is looked for among these only.
    SectionBits repeated;
    std::unordered_map<uint32_t, SectionExtra> extras;  // by section index
    SectionLookup lookup;
    std::string_view eol;  // the file's first line ending; "\n" when it has none
    // Counts the changes of the document: every edit (ini_edits.h), every
    // index built or dropped, every section added or removed bumps it
    // (NoteChange), so that what was noted of it at one count holds while
    // the count stays.
    uint64_t changes = 0;
    // The section that the last SetValue found or added, as that set left
    // it, while `changes` is still `at`: it was then the first live section
    // of its name, so the next set into the same name skips the lookup (a
    // run of sets into one section, a batch).  Held by place, never by a
    // pointer into the document but its node in `extras`, which stays put
    // until that record is erased, a change.
    struct LastSet {
        uint64_t at = UINT64_MAX;  // no set yet
        uint32_t hash = 0;         // low 32 bits of HashName of its name
        uint32_t index = 0;
        uint32_t name_begin = 0;
        uint32_t name_end = 0;
        SectionExtra* extra = nullptr;
    } last_set;
};

// Marks a change of the document: what was noted at the count before no
// longer holds.
inline void NoteChange(Document& doc) { ++doc.changes; }

// Takes the bytes; the document's texts are views into them.
Document Parse(Bytes bytes);
Document Parse(std::string bytes);
std::string_view SectionName(const Section& section);
// The view of section `index` (it must not be removed), and what only
// needs the records: whether it was removed, its text, its name.
Section SectionAt(const Document& doc, uint32_t index);
// The view of section `index` when its header line is "[name]" and ends
// there, `name` trimmed and without a NUL (the common case, found without
// a walk of the line); nothing when it is written otherwise.
std::optional<Section> PlainSectionAt(const Document& doc, uint32_t index, std::string_view name);
inline bool Removed(const Document& doc, size_t index) { return doc.removed.Has(index); }
std::string_view TextAt(const Document& doc, uint32_t index);
// The text that the records give section `index` (its text unless it has
// its own): its bytes in `body`, or in `added` for a section an edit added.
std::string_view RecordText(const Document& doc, uint32_t index);
std::string_view SectionNameAt(const Document& doc, uint32_t index);
// Appends a section whose text starts at the end of `added` (the caller
// appends it there, ending with a line ending, and refreshes the view:
// ini_sections.h), and deletes section `index` (the caller took it out of
// the lookup first).  The caller checked that the records stay below
// 4 GiB: body.size() + added.size() with the text.
Section AddSection(Document& doc);
// Whether the section's text is the last in `added` and its own, so that
// a line is added to it by appending to the block.
bool LastAdded(const Section& section);
void RemoveSection(Document& doc, uint32_t index);
// The sections whose entry index is built, last first.
std::vector<uint32_t> IndexedSections(const Document& doc);
// Builds the section's entry index (once; edits keep it up to date), or
// frees it; queries give the same answers either way.
void IndexEntries(Section& section);
void DropIndex(Section& section);
// The bytes the index of `section` takes or would take once built, and the
// bytes a whole document takes in memory (texts, indexes, lookups).
size_t IndexFootprint(const Section& section);
size_t Footprint(const Document& doc);

// The file's bytes as consecutive pieces (e.g. for writev), valid until
// the document changes.  Sections that were not edited are contiguous in
// the parsed bytes and come as one piece.
std::vector<std::string_view> Pieces(const Document& doc);
// No edit changed the document: its file's bytes are `bytes`, whole.
// False for a file left alone.
bool AsParsed(const Document& doc);

}  // namespace store::ini

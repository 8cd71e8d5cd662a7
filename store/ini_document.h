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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// 32 bytes: a file of nothing but empty headers costs about eleven times
// its size in these.
struct Section {
    // Header line through the line before the next header: a view into the
    // parsed bytes until the first edit, into extra->own from then on (its
    // gap, if any, included); null once the section is deleted (its place
    // in `sections` stays).
    const char* data = nullptr;
    std::unique_ptr<SectionExtra> extra;  // null while neither edited nor indexed
    uint32_t size = 0;
    uint32_t name_begin = 0;  // trimmed name in the header line
    uint32_t name_end = 0;
    uint32_t next_same = 0;  // index + 1 of the next live section of this name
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
    Bytes bytes;           // what was parsed; texts view into it
    std::string_view bom;  // the UTF-8 mark, or empty
    Text preamble;         // lines before the first header
    std::vector<Section> sections;
    SectionLookup lookup;
    std::string_view eol;  // the file's first line ending; "\n" when it has none
};

// Takes the bytes; the document's texts are views into them.
Document Parse(Bytes bytes);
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

// The file's bytes as consecutive pieces (e.g. for writev), valid until
// the document changes.  Sections that were not edited are contiguous in
// the parsed bytes and come as one piece.
std::vector<std::string_view> Pieces(const Document& doc);

}  // namespace store::ini

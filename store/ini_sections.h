// How the document keeps a section's text, its header's name, its entry
// index and the section lookup in step: the bookkeeping that its parse
// and its edits share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/ini_document.h"
#include "store/ini_lines.h"
#include "store/ini_lookup.h"

namespace store::ini {

constexpr size_t kWalkedEntries = 8;  // sections up to this size have no table

// How the entry table of a section reads a name: from its entry list.
inline auto EntryNameOf(const Section& section) {
    return [&section](uint32_t i) { return EntryName(section, section.extra->entries[i]); };
}

// How the section lookup reads a name: from the section's header.
inline auto SectionNameOf(const Document& doc) {
    return [&doc](uint32_t i) { return SectionName(doc.sections[i]); };
}

// Past the header line's ending.  Not kept: every use walks the section's
// lines anyway.
inline size_t HeaderEnd(const Section& section) { return LineAt(section.text(), section.name_end).end; }

// Hands each entry line of the section to `visit` in file order until it
// returns true.
template <typename Visit>
inline void WalkEntries(const Section& section, Visit visit) {
    std::string_view text = section.text();
    for (size_t pos = HeaderEnd(section); pos < text.size();) {
        Line line = LineAt(text, pos);
        Entry entry;
        if (EntryAt(text, line, &entry) && visit(entry)) return;
        pos = line.end;
    }
}

// Builds the name table of an indexed section's entries (none for a
// section of up to kWalkedEntries).
void BuildSlots(Section& section);
// The name in the header line of a section's text.
void IndexHeader(Section& section);
// The section's own copy of its text, made on its first edit with `room`
// for what the edit adds, so that a huge section is not copied twice.  Call
// IndexSection after changing it.
std::string& EditText(Section& section, size_t room);
// Rebuilds a section's view, name and (when it has one) entry index from
// its text.  A section without an index keeps none: its queries walk the
// lines, so an edit of a huge section needs no memory for its entries.
void IndexSection(Section& section);
// Takes `first`, the first section of its name, out of the lookup slot
// that holds it: the next section of that name, if any, becomes the first.
void PassOnSlot(Document& doc, size_t slot, const Section& first);
// Makes section `index` the first of its name; the one that was first, if
// any, follows it in the chain.  `hashes`, when given, holds the low 32
// bits of HashName for every section's name (a parse has them): a probe
// then reads another section's name only when its hash matches, since in
// a large file that name lies anywhere in memory.
void LinkFirst(Document& doc, uint32_t index, const std::vector<uint32_t>* hashes = nullptr);
Section* FindSectionMutable(Document& doc, std::string_view name);

}  // namespace store::ini

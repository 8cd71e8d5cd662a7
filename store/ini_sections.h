// How the document keeps a section's text, its header's name, its entry
// index and the section lookup in step: the bookkeeping that its parse
// and its edits share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
    return [&doc](uint32_t i) { return SectionNameAt(doc, i); };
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

// What a section's side record takes, as the footprints count it.
constexpr size_t kExtraBytes = sizeof(SectionExtra) + 4 * sizeof(void*);
// The section's side record, made empty if it has none; and its removal.
SectionExtra& MakeExtra(Section& section);
void DropExtra(Section& section);

// Builds the name table of an indexed section's entries (none for a
// section of up to kWalkedEntries), dropping its dead records first, and
// notes whether a name is held twice (only looked for with a table).
void BuildSlots(Section& section);
// The first live entry `name` of an indexed section: the index of its
// record, and the slot of the section's table that holds it (kNoSlot for
// a section without a table).
constexpr size_t kNoSlot = SIZE_MAX;
struct HeldEntry {
    uint32_t index;
    size_t slot;
};
inline std::optional<HeldEntry> FindHeld(const Section& section, std::string_view name) {
    const SectionExtra& extra = *section.extra;
    if (extra.slots.empty()) {
        for (uint32_t i = 0; i < extra.entries.size(); ++i)
            if (!Dead(extra.entries[i]) && SameName(EntryName(section, extra.entries[i]), name))
                return HeldEntry{i, kNoSlot};
        return std::nullopt;
    }
    const Probe probe = ProbeName(extra.slots, name, EntryNameOf(section));
    const uint32_t held = extra.slots[probe.slot].held;
    if (held == 0) return std::nullopt;
    return HeldEntry{held - 1, probe.slot};
}
// The name in the header line of a section's text.
void IndexHeader(Section& section);
// The section's own copy of its text, made on its first edit with `room`
// for what the edit adds, so that a huge section is not copied twice, and
// without a gap.  Call IndexSection after changing it.
std::string& EditText(Section& section, size_t room);

// Edits of an indexed section's lines in place, through its gap
// (SectionExtra): each moves the gap to the line it changes, so a run of
// edits costs the bytes between one line and the next.
//
// The bytes of the section's text that the file holds: [0, *split) and
// [*resume, size) of text(); *split == *resume when it has no gap.
inline void FileSpans(const Section& section, size_t* split, size_t* resume) {
    const SectionExtra* extra = section.extra;
    const bool gap = extra != nullptr && extra->gap_end > extra->gap_begin;
    *split = gap ? extra->gap_begin : section.size;
    *resume = gap ? extra->gap_end : section.size;
}
// Takes the gap out of the text (its entries move back with the bytes).
void CloseGap(Section& section);
// The live entry of an indexed section whose line starts at `line_begin`,
// or the end of its list.
std::vector<Entry>::iterator LiveEntryAt(Section& section, size_t line_begin);
// Replaces [from, to) of the text, within the line of the indexed entry
// `at` (no line ending changes), by `bytes`, and reads the entry again from
// its line.  The caller checked that the section stays below 4 GiB.  False
// when the line no longer reads as an entry: the section is then indexed
// again (its list and table rebuilt).
bool ReplaceInLine(Section& section, std::vector<Entry>::iterator at, size_t from, size_t to, std::string_view bytes);
// Takes the line of the indexed entry `at` out of the text; its record
// stays, dead.  The caller takes its name out of the table first.  False
// when the lines around it then join into one line ending (CR, LF): the
// section is then indexed again.
bool DeleteLine(Section& section, std::vector<Entry>::iterator at);
// Drops the dead records once they make up half of the list, and rebuilds
// the table (the records' places change).
void CompactEntries(Section& section);
// Points the section's view at its text again (its own, or the records')
// after a change of it that moved no entry the index holds.
void RefreshView(Section& section);
// Rebuilds a section's view, name and (when it has one) entry index from
// its text.  A section without an index keeps none: its queries walk the
// lines, so an edit of a huge section needs no memory for its entries.
void IndexSection(Section& section);
// Takes section `first`, the first of its name, out of the lookup slot
// that holds it: the next live section of that name, if any, becomes the
// first.  Call while it still has that name.
void PassOnSlot(Document& doc, size_t slot, uint32_t first);
// Puts section `index` of name `name`, whose HashName is `hash`, in the
// lookup of a parse, which links in file order: a section of a name that
// an earlier one holds is marked repeated.
void LinkParsed(Document& doc, uint32_t index, std::string_view name, uint32_t hash);
// The same, the name read from the section's header only when a name in
// the lookup has the same hash: a parse that hashed the names while its
// scan had their lines at hand need not read them again.
void LinkParsed(Document& doc, uint32_t index, uint32_t hash);
// Makes section `index` the first of its name; the one that was first, if
// any, follows it.
void LinkFirst(Document& doc, uint32_t index);
// Enters section `index`, whose name no live section has, at `probe`: the
// lookup's probe for that name that found none (the table unchanged since),
// so that a new section's name is looked up once.
void LinkNew(Document& doc, uint32_t index, Probe probe);
std::optional<Section> FindSectionMutable(Document& doc, std::string_view name);

}  // namespace store::ini

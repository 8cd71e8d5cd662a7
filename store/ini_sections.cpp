#include "store/ini_sections.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace store::ini {
namespace {

// What a gap is filled with: lines without text, whatever the line
// ending before it (a lone CR stays a lone CR).
constexpr char kGapByte = '\r';

// The first record of an indexed section whose line starts at or after
// `begin`.  The search starts where the last one ended and widens by
// doubling steps, so that a run of edits that goes through the section line
// by line finds each place in a few steps, not a search of the whole list.
std::vector<Entry>::iterator EntryFrom(SectionExtra& extra, size_t begin) {
    std::vector<Entry>& entries = extra.entries;
    const size_t count = entries.size(), at = std::min<size_t>(extra.finger, count);
    auto before = [&](size_t i) { return entries[i].line_begin < begin; };
    size_t lo = 0, hi = 0;  // the bound lies in [lo, hi]
    if (at < count && before(at)) {
        size_t step = 1;
        lo = at + 1;
        while (lo + step <= count && before(lo + step - 1)) {
            lo += step;
            step *= 2;
        }
        hi = std::min(count, lo + step - 1);
    } else {
        size_t step = 1;
        hi = at;
        while (hi >= step && !before(hi - step)) {
            hi -= step;
            step *= 2;
        }
        lo = hi >= step ? hi - step + 1 : 0;
    }
    auto found =
        std::lower_bound(entries.begin() + static_cast<ptrdiff_t>(lo), entries.begin() + static_cast<ptrdiff_t>(hi),
                         begin, [](const Entry& entry, size_t from) { return entry.line_begin < from; });
    extra.finger = static_cast<uint32_t>(found - entries.begin());
    return found;
}

// Moves by `by` every entry of the section whose line starts in [from, to)
// of its text (dead records at such a place too), keeping the list sorted.
void ShiftEntries(Section& section, size_t from, size_t to, int64_t by) {
    if (!section.indexed()) return;
    std::vector<Entry>& entries = section.extra->entries;
    auto e = EntryFrom(*section.extra, from);
    for (; e != entries.end() && e->line_begin < to; ++e)
        for (uint32_t* offset :
             {&e->line_begin, &e->line_end, &e->name_begin, &e->name_end, &e->value_begin, &e->value_end})
            *offset = static_cast<uint32_t>(int64_t{*offset} + by);
}

// Dead records whose place lies in the gap (their lines went into it)
// get the place `to`, one side of the gap, before a move of it or of the
// bytes after it: a dead record's place is only kept in order with its
// neighbours, and in the gap no move would carry it along.  Those at the
// gap's start are in order already unless the gap moves back (`to` is
// its end): a run of deletes leaves them there, and they stay untouched.
void SettleDeadInGap(Section& section, uint32_t to) {
    if (!section.indexed() || section.extra->dead == 0) return;
    const SectionExtra& extra = *section.extra;
    const size_t from = to == extra.gap_end ? extra.gap_begin : size_t{extra.gap_begin} + 1;
    std::vector<Entry>& entries = section.extra->entries;
    auto e = EntryFrom(*section.extra, from);
    for (; e != entries.end() && e->line_begin < extra.gap_end; ++e) *e = Entry{to, to, to, to, to, to};
}

// Puts the gap at `at`, a line boundary of the text outside the gap and
// before its end: the bytes between the old place and the new one cross
// it, and only the bytes the move uncovers are filled again.
void MoveGap(Section& section, size_t at) {
    SectionExtra& extra = *section.extra;
    char* const text = extra.own.data();
    const size_t begin = extra.gap_begin, end = extra.gap_end, size = end - begin;
    if (size == 0) {
        extra.gap_begin = extra.gap_end = static_cast<uint32_t>(at);
        return;
    }
    if (at >= end) {
        const size_t moved = at - end;
        SettleDeadInGap(section, static_cast<uint32_t>(begin));
        std::memmove(text + begin, text + end, moved);
        ShiftEntries(section, end, at, -int64_t(size));
        std::memset(text + begin + moved + (moved < size ? size - moved : 0), kGapByte, std::min(moved, size));
        extra.gap_begin = static_cast<uint32_t>(begin + moved);
        extra.gap_end = static_cast<uint32_t>(at);
    } else if (at < begin) {
        const size_t moved = begin - at;
        SettleDeadInGap(section, static_cast<uint32_t>(end));
        std::memmove(text + at + size, text + at, moved);
        ShiftEntries(section, at, begin, int64_t(size));
        std::memset(text + at, kGapByte, std::min(moved, size));
        extra.gap_begin = static_cast<uint32_t>(at);
        extra.gap_end = static_cast<uint32_t>(at + size);
    }
}

// At least `need` bytes of gap: grown by an eighth of the text at least, so
// that a run of edits that each add a few bytes moves the text after the gap
// only now and then.
void GrowGap(Section& section, size_t need) {
    SectionExtra& extra = *section.extra;
    const size_t have = extra.gap_end - extra.gap_begin;
    if (have >= need) return;
    const size_t size = extra.own.size();
    const size_t add = std::min(std::max(need - have, size / 8 + 64), size_t{UINT32_MAX} - 1 - size);
    extra.own.insert(extra.gap_end, add, kGapByte);
    ShiftEntries(section, extra.gap_end, SIZE_MAX, int64_t(add));
    extra.gap_end = static_cast<uint32_t>(extra.gap_end + add);
}

// Frees the lookup's slot of a name that no live section has any more.
void EraseSectionSlot(Document& doc, size_t slot) {
    EraseName(doc.lookup.slots, slot);
    --doc.lookup.used;
}

// The section's own copy of its text, its gap (if any) kept.
std::string& OwnText(Section& section, size_t room) {
    MakeExtra(section);
    if (!section.extra->owned) {
        section.extra->own.reserve(size_t{section.size} + room);
        section.extra->own.assign(section.data, section.size);
        section.extra->owned = true;
    }
    return section.extra->own;
}

}  // namespace

SectionExtra& MakeExtra(Section& section) {
    if (section.extra == nullptr) {
        section.extra = &section.doc->extras[section.index];
        section.doc->has_extra.Set(section.index, true);
    }
    return *section.extra;
}

void DropExtra(Section& section) {
    if (section.extra == nullptr) return;
    section.doc->extras.erase(section.index);
    section.doc->has_extra.Set(section.index, false);
    section.extra = nullptr;
    const std::string_view text = TextAt(*section.doc, section.index);
    section.data = text.data();
    section.size = static_cast<uint32_t>(text.size());
}

void IndexHeader(Section& section) {
    std::string_view text = section.text();
    std::string_view name = text.substr(0, 0);
    HeaderNameAt(text, 0, &name);
    section.name_begin = static_cast<uint32_t>(name.data() - text.data());
    section.name_end = static_cast<uint32_t>(section.name_begin + name.size());
}

std::string& EditText(Section& section, size_t room) {
    CloseGap(section);
    return OwnText(section, room);
}

void RefreshView(Section& section) {
    if (!section.owned()) {
        const std::string_view text = RecordText(*section.doc, section.index);
        section.data = text.data();
        section.size = static_cast<uint32_t>(text.size());
        return;
    }
    section.data = section.extra->own.data();
    section.size = static_cast<uint32_t>(section.extra->own.size());
}

void IndexSection(Section& section) {
    if (section.owned()) RefreshView(section);
    IndexHeader(section);
    if (!section.indexed()) return;
    section.extra->indexed = false;
    IndexEntries(section);
}

void PassOnSlot(Document& doc, size_t slot, uint32_t first) {
    const std::string_view name = SectionNameAt(doc, first);
    const size_t count = doc.sections.size();
    for (size_t i = doc.repeated.Next(first + 1, count); i < count; i = doc.repeated.Next(i + 1, count)) {
        if (!Removed(doc, i) && SameName(SectionNameAt(doc, static_cast<uint32_t>(i)), name)) {
            doc.lookup.slots[slot].held = static_cast<uint32_t>(i + 1);
            return;
        }
    }
    EraseSectionSlot(doc, slot);
}

namespace {

// LinkParsed, `name_of_index()` giving the name of section `index`: asked
// for only when a name in the lookup has the same hash.
template <typename NameOfIndex>
void LinkParsedBy(Document& doc, uint32_t index, uint32_t hash, NameOfIndex name_of_index) {
    NameSlots& slots = doc.lookup.slots;
    ReserveNames(slots, doc.lookup.used + 1);
    const Probe probe =
        ProbeHash(slots, hash, [&](uint32_t i) { return SameName(SectionNameAt(doc, i), name_of_index()); });
    if (slots[probe.slot].held == 0) {
        Hold(slots, probe, index + 1);
        ++doc.lookup.used;
    } else {
        doc.repeated.Set(index, true);
    }
}

}  // namespace

void LinkParsed(Document& doc, uint32_t index, std::string_view name, uint32_t hash) {
    LinkParsedBy(doc, index, hash, [name] { return name; });
}

void LinkParsed(Document& doc, uint32_t index, uint32_t hash) {
    LinkParsedBy(doc, index, hash, [&doc, index] { return SectionNameAt(doc, index); });
}

void LinkFirst(Document& doc, uint32_t index) {
    NameSlots& slots = doc.lookup.slots;
    ReserveNames(slots, doc.lookup.used + 1);
    const Probe probe = ProbeName(slots, SectionNameAt(doc, index), SectionNameOf(doc));
    if (slots[probe.slot].held == 0)
        ++doc.lookup.used;
    else
        doc.repeated.Set(slots[probe.slot].held - 1, true);
    Hold(slots, probe, index + 1);
}

void LinkNew(Document& doc, uint32_t index, Probe probe) {
    NameSlots& slots = doc.lookup.slots;
    // A grown table places every name again: the new one's free slot moves.
    if (ReserveNames(slots, doc.lookup.used + 1)) probe = ProbeHash(slots, probe.hash, [](uint32_t) { return false; });
    ++doc.lookup.used;
    Hold(slots, probe, index + 1);
}

std::optional<Section> FindSectionMutable(Document& doc, std::string_view name) { return FindSection(doc, name); }

void BuildSlots(Section& section) {
    SectionExtra& extra = *section.extra;
    if (extra.dead != 0) {
        extra.entries.erase(std::remove_if(extra.entries.begin(), extra.entries.end(), Dead), extra.entries.end());
        extra.dead = 0;
    }
    extra.duplicates = false;
    if (extra.entries.size() <= kWalkedEntries) {
        NameSlots().swap(extra.slots);
        return;
    }
    BuildNames(extra.slots, static_cast<uint32_t>(extra.entries.size()), EntryNameOf(section));
    const size_t names = static_cast<size_t>(
        std::count_if(extra.slots.begin(), extra.slots.end(), [](const NameSlot& slot) { return slot.held != 0; }));
    extra.duplicates = names < extra.entries.size();
}

void CloseGap(Section& section) {
    SectionExtra* extra = section.extra;
    if (extra == nullptr) return;
    const size_t begin = extra->gap_begin, end = extra->gap_end;
    if (begin == end) {
        extra->gap_begin = extra->gap_end = 0;
        return;
    }
    SettleDeadInGap(section, static_cast<uint32_t>(begin));
    extra->gap_begin = extra->gap_end = 0;
    extra->own.erase(begin, end - begin);
    ShiftEntries(section, end, SIZE_MAX, -int64_t(end - begin));
    RefreshView(section);
}

std::vector<Entry>::iterator LiveEntryAt(Section& section, size_t line_begin) {
    std::vector<Entry>& entries = section.extra->entries;
    auto at = EntryFrom(*section.extra, line_begin);
    while (at != entries.end() && at->line_begin == line_begin && Dead(*at)) ++at;
    return at != entries.end() && at->line_begin == line_begin ? at : entries.end();
}

bool ReplaceInLine(Section& section, std::vector<Entry>::iterator at, size_t from, size_t to, std::string_view bytes) {
    SectionExtra& extra = *section.extra;
    const size_t rel_from = from - at->line_begin, rel_to = to - at->line_begin;
    const size_t line_size = at->line_end - at->line_begin;
    const int64_t delta = int64_t(bytes.size()) - int64_t(rel_to - rel_from);
    OwnText(section, bytes.size());
    if (at->line_end >= extra.own.size()) {
        // The last line: nothing follows it to move.
        CloseGap(section);
        extra.own.replace(at->line_begin + rel_from, rel_to - rel_from, bytes);
    } else {
        MoveGap(section, at->line_end);
        if (delta > 0) GrowGap(section, static_cast<size_t>(delta));
        char* const line = extra.own.data() + at->line_begin;
        std::memmove(line + rel_from + bytes.size(), line + rel_to, line_size - rel_to);
        std::memcpy(line + rel_from, bytes.data(), bytes.size());
        if (delta < 0) std::memset(line + int64_t(line_size) + delta, kGapByte, static_cast<size_t>(-delta));
        extra.gap_begin = static_cast<uint32_t>(int64_t{extra.gap_begin} + delta);
    }
    RefreshView(section);
    const std::string_view text = section.text();
    if (!EntryAt(text, LineAt(text, at->line_begin), &*at)) {
        IndexSection(section);
        return false;
    }
    return true;
}

bool DeleteLine(Section& section, std::vector<Entry>::iterator at) {
    SectionExtra& extra = *section.extra;
    const size_t size = at->line_end - at->line_begin;
    OwnText(section, 0);
    if (at->line_end >= extra.own.size()) {
        CloseGap(section);
        extra.own.erase(at->line_begin, size);
    } else {
        MoveGap(section, at->line_end);
        std::memset(extra.own.data() + at->line_begin, kGapByte, size);
        extra.gap_begin = at->line_begin;
    }
    const uint32_t place = at->line_begin;  // in the gap, or the text's end
    *at = Entry{place, place, place, place, place, place};
    ++extra.dead;
    RefreshView(section);
    // A line that ended in a lone CR before one that starts with LF: the
    // two now make one CRLF ending, which the gap would keep apart.
    const std::string_view text = section.text();
    if (extra.gap_end > extra.gap_begin && extra.gap_begin > 0 && text[extra.gap_begin - 1] == '\r' &&
        text[extra.gap_end] == '\n') {
        CloseGap(section);
        IndexSection(section);
        return false;
    }
    return true;
}

void CompactEntries(Section& section) {
    SectionExtra& extra = *section.extra;
    if (extra.dead <= kWalkedEntries || extra.dead * size_t{2} <= extra.entries.size()) return;
    const size_t live = extra.entries.size() - extra.dead;
    if (extra.slots.empty() || live <= kWalkedEntries) return BuildSlots(section);
    // The table keeps each name's hash: its slots are pointed at the
    // records' new places and placed again by those hashes, so that no
    // name is read or hashed again.
    std::vector<uint32_t> moved(extra.entries.size());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < extra.entries.size(); ++i) {
        moved[i] = kept;
        if (!Dead(extra.entries[i])) extra.entries[kept++] = extra.entries[i];
    }
    extra.entries.resize(kept);
    extra.dead = 0;
    size_t names = 0;
    for (NameSlot& slot : extra.slots) {
        if (slot.held == 0) continue;
        slot.held = moved[slot.held - 1] + 1;
        ++names;
    }
    extra.duplicates = names < kept;
    if (SlotCount(kept) < extra.slots.size()) Rehash(extra.slots, SlotCount(kept));
}

}  // namespace store::ini

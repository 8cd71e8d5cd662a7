#include "store/ini_edits.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "store/ini_lines.h"
#include "store/ini_sections.h"
#include "store/scan_agreement.h"

namespace store::ini {
namespace {

// After section `index` is deleted: when it held the file's first line,
// the next section's first line sets the ending of lines added later, as
// a fresh parse of the file would.
void FollowFirstLine(Document& doc, size_t index) {
    if (!doc.preamble.view().empty()) return;
    // Sections are only ever removed or added at the end, so the first
    // live one only moves on: deleting every section from the first costs
    // one pass in all, not one pass each.
    size_t& first = doc.first_live;
    while (first < doc.sections.size() && Removed(doc, first)) ++first;
    if (first < index) return;  // a live section before it held the first line
    doc.eol = first < doc.sections.size() ? FirstLineEnding(TextAt(doc, static_cast<uint32_t>(first)))
                                          : std::string_view("\n");
}

// Gives the file's last line an ending, so that what is added at the end
// starts on a fresh line; the section that held it is indexed again.
void EndLastLine(Document& doc) {
    size_t last = doc.sections.size();
    while (last > 0 && Removed(doc, last - 1)) --last;
    std::string_view text = last > 0 ? TextAt(doc, static_cast<uint32_t>(last - 1)) : doc.preamble.view();
    if (text.empty() || EndsWithLineEnd(text)) return;
    if (last == 0) {
        doc.preamble.edit().append(doc.eol);
        return;
    }
    Section section = SectionAt(doc, static_cast<uint32_t>(last - 1));
    EditText(section, doc.eol.size()).append(doc.eol);
    IndexSection(section);
}

// A section edited once already in this document (or added by an edit) is
// likely edited again (a batch, an edit session): from its second edit on
// it keeps an entry
// index, so that each further edit finds its entry and its place without
// a walk of the section's lines.  Its first edit walks: one edit of a huge
// section needs no memory for its entries.
void IndexForEdits(Section& section) {
    if ((section.owned() || section.doc->sections[section.index] >= section.doc->body.size()) && !section.indexed())
        IndexEntries(section);
}

// The first entry `name` (trimmed) of a section, like FindEntry; for an
// indexed section with a table, *missing gets the table's probe, which a
// new entry of that name can take (IndexAddedEntry) while the table is
// unchanged.
std::optional<Entry> FindOrProbeEntry(const Section& section, std::string_view name, std::optional<Probe>* missing) {
    missing->reset();
    if (!section.indexed() || section.extra->slots.empty()) return FindEntry(section, name);
    const auto name_of = EntryNameOf(section);
    const Probe probe =
        ProbeHash(section.extra->slots, HashTrimmedName(name), [&](uint32_t i) { return SameName(name_of(i), name); });
    const uint32_t held = section.extra->slots[probe.slot].held;
    if (held != 0) return section.extra->entries[held - 1];
    *missing = probe;
    return std::nullopt;
}

// Whether the line `name`=`value` (the name trimmed, the value without
// leading blanks) reads back as exactly that entry and breaks no scan
// rule: a name that is not empty and starts no comment, without '=', and
// neither with a line break, a NUL or a Ctrl-Z, in a line within one
// piece.  One pass over each, in place of the line's parse and the scan
// checks.
bool PlainLine(std::string_view name, std::string_view value) {
    constexpr unsigned odd = kNulByte | kLineBreakByte | kCtrlZByte;
    return !name.empty() && name.front() != ';' && name.size() + 1 + value.size() <= kScanPiece &&
           (ByteClasses(name) & (odd | kEqualsByte)) == 0 && (ByteClasses(value) & odd) == 0;
}

// The record that EntryAt reads from the plain line `name`=`value` just
// written at `line_begin` of `text`, ending in `eol`.
Entry WrittenEntry(std::string_view text, size_t line_begin, std::string_view name, std::string_view value,
                   std::string_view eol) {
    const size_t name_end = line_begin + name.size(), value_begin = name_end + 1;
    size_t line_end = value_begin + value.size() + eol.size();
    // A lone CR before the next line's LF makes one CR LF ending of the two.
    if (eol == "\r" && line_end < text.size() && text[line_end] == '\n') ++line_end;
    return Entry{uint32_t(line_begin), uint32_t(line_end),    uint32_t(line_begin),
                 uint32_t(name_end),   uint32_t(value_begin), uint32_t(value_begin + Trim(value).size())};
}

// Adds the entry whose line starts at `line_begin` in the section's text,
// the last entry of an indexed section, to its index: the line written
// for `name` and `value`, read back from the text unless `plain`
// (PlainLine).  `missing`, when given, is the table's probe for `name`
// that found none.
void IndexAddedEntry(Section& section, size_t line_begin, std::string_view name, std::string_view value, bool plain,
                     const std::optional<Probe>& missing) {
    std::string_view text = section.text();
    Entry entry;
    if (plain)
        entry = WrittenEntry(text, line_begin, name, value, section.doc->eol);
    else if (!EntryAt(text, LineAt(text, line_begin), &entry))
        return;
    SectionExtra& extra = *section.extra;
    // Dead records after the last live entry lie past the new line.
    while (!extra.entries.empty() && Dead(extra.entries.back())) {
        extra.entries.pop_back();
        --extra.dead;
    }
    extra.entries.push_back(entry);
    const auto count = static_cast<uint32_t>(extra.entries.size());
    if (extra.slots.empty()) {
        if (count > kWalkedEntries) BuildSlots(section);
        return;
    }
    const bool moved = ReserveNames(extra.slots, count);
    // The line reads back as `name` unless a NUL cut it.
    const std::string_view added = plain ? name : EntryName(section, entry);
    const Probe probe =
        missing && !moved && (plain || added == name) ? *missing : ProbeName(extra.slots, added, EntryNameOf(section));
    if (extra.slots[probe.slot].held == 0)
        Hold(extra.slots, probe, count);
    else
        extra.duplicates = true;
}

// Takes `name`, the name of the entry at `index` of an indexed section
// that is the first of it, out of the table (from `slot` when the caller
// found it there); the index + 1 of the next live entry of that name,
// which takes its place, or 0.
uint32_t UnlinkEntryName(Section& section, uint32_t index, std::string_view name, size_t slot = kNoSlot) {
    SectionExtra& extra = *section.extra;
    if (extra.slots.empty()) return 0;
    EraseName(extra.slots, slot != kNoSlot ? slot : ProbeName(extra.slots, name, EntryNameOf(section)).slot);
    if (!extra.duplicates) return 0;
    for (uint32_t j = index + 1; j < extra.entries.size(); ++j)
        if (!Dead(extra.entries[j]) && SameName(EntryName(section, extra.entries[j]), name)) return j + 1;
    return 0;
}

// Puts `name`, held first by the entry at index + 1 `held` (0: none), in
// the table of an indexed section.
void LinkEntryName(Section& section, std::string_view name, uint32_t held) {
    SectionExtra& extra = *section.extra;
    if (extra.slots.empty() || held == 0) return;
    Hold(extra.slots, ProbeName(extra.slots, name, EntryNameOf(section)), held);
}

// Gives `entry`, the first of its name in an indexed section, the new name
// `new_name`, which no entry of the section has, in place: the entries
// after it move, the next entry of the old name (if any) becomes the first
// of it, and the renamed one is found by its new name.
void RespellIndexedEntry(Section& section, const Entry& entry, std::string_view new_name) {
    auto at = LiveEntryAt(section, entry.line_begin);
    if (at == section.extra->entries.end()) return IndexSection(section);
    const auto index = static_cast<uint32_t>(at - section.extra->entries.begin());
    const std::string old_name(EntryName(section, entry));
    const uint32_t next_of_old = UnlinkEntryName(section, index, old_name);
    if (!ReplaceInLine(section, at, entry.name_begin, entry.name_end, new_name)) return;
    LinkEntryName(section, old_name, next_of_old);
    LinkEntryName(section, new_name, index + 1);
}

// Deletes the entry `held`, the first of its name in an indexed section: its line
// goes through the gap, its record stays dead, and the next entry of its
// name (if any) becomes the first.
void DeleteIndexedEntry(Section& section, const HeldEntry& held) {
    auto at = section.extra->entries.begin() + held.index;
    const std::string name(EntryName(section, *at));
    const uint32_t next = UnlinkEntryName(section, held.index, name, held.slot);
    if (!DeleteLine(section, at)) return;
    LinkEntryName(section, name, next);
    CompactEntries(section);
}

// Where a new entry line goes: after the section's last entry.
size_t AfterLastEntry(const Section& section) {
    if (section.indexed()) {
        const std::vector<Entry>& entries = section.extra->entries;
        auto last = std::find_if(entries.rbegin(), entries.rend(), [](const Entry& e) { return !Dead(e); });
        return last == entries.rend() ? HeaderEnd(section) : last->line_end;
    }
    size_t at = HeaderEnd(section);
    WalkEntries(section, [&](const Entry& entry) {
        at = entry.line_end;
        return false;
    });
    return at;
}

void AppendEntryLine(std::string& text, std::string_view name, std::string_view value, std::string_view eol) {
    text.append(name).append("=").append(value).append(eol);
}

std::string EntryLine(std::string_view name, std::string_view value, std::string_view eol) {
    std::string line;
    line.reserve(name.size() + value.size() + 1 + eol.size());
    AppendEntryLine(line, name, value, eol);
    return line;
}

std::string_view DropLeadingBlanks(std::string_view text) {
    size_t from = SkipBlanks(text, 0, text.size());
    return text.substr(from);
}

thread_local Refusal last_refusal = Refusal::too_large;
thread_local ScanRefusal last_scan_refusal;

Outcome Refuse(Refusal why) {
    last_refusal = why;
    return Outcome::refused;
}

Outcome RefuseForScan(ScanRule rule, size_t line) {
    last_scan_refusal = {rule, line};
    return Refuse(Refusal::section_list);
}

// The line endings in `text`: LF, CR LF and a lone CR each end a line.
size_t LineEndings(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        count += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    return count;
}

// The 1-based line of the file at byte `offset` of `section`'s text; with
// no section, the line after the file's last one.  Counted only for a
// refusal, so a walk of the file is cheap enough.
size_t LineOf(const Document& doc, const Section* section, size_t offset) {
    size_t line = 1 + LineEndings(doc.preamble.view());
    std::string_view last = doc.preamble.view();
    for (size_t i = 0; i < doc.sections.size(); ++i) {
        if (Removed(doc, i)) continue;
        const Section s = SectionAt(doc, static_cast<uint32_t>(i));
        size_t split, resume;
        FileSpans(s, &split, &resume);
        const std::string_view text = s.text();
        if (section != nullptr && s.index == section->index)
            return line + LineEndings(text.substr(0, std::min(offset, split))) +
                   (offset > resume ? LineEndings(text.substr(resume, offset - resume)) : 0);
        line += LineEndings(text.substr(0, split)) + LineEndings(text.substr(resume));
        last = text;
    }
    return line + (last.empty() || EndsWithLineEnd(last) ? 0 : 1);
}

// Takes section `index`, the first of its name, out of the lookup; the
// next section of that name, if any, becomes the first.
void UnlinkFirst(Document& doc, uint32_t index) {
    const std::string_view name = SectionNameAt(doc, index);
    PassOnSlot(doc, ProbeName(doc.lookup.slots, name, SectionNameOf(doc)).slot, index);
}

// True when a live section follows `section` in the file.
bool SectionFollows(const Document& doc, const Section& section) {
    for (size_t i = section.index + 1; i < doc.sections.size(); ++i)
        if (!Removed(doc, i)) return true;
    return false;
}

// A new spelling for a section's name, which then belongs under that name.
void RenameHeader(Document& doc, Section& section, std::string_view new_name) {
    const uint32_t index = section.index;
    UnlinkFirst(doc, index);
    EditText(section, new_name.size()).replace(section.name_begin, section.name_end - section.name_begin, new_name);
    IndexSection(section);
    LinkFirst(doc, index);
}

// One change of a section's text: [begin, end) becomes `bytes`.
struct Splice {
    size_t begin;
    size_t end;
    std::string_view bytes;
};

// The text with the splices, sorted by place and not overlapping, applied
// in one pass.
std::string Spliced(std::string_view text, const std::vector<Splice>& splices) {
    size_t size = text.size();
    for (const Splice& splice : splices) size += splice.bytes.size() - (splice.end - splice.begin);
    std::string out;
    out.reserve(size);
    size_t from = 0;
    for (const Splice& splice : splices) {
        out.append(text.substr(from, splice.begin - from)).append(splice.bytes);
        from = splice.end;
    }
    out.append(text.substr(from));
    return out;
}

// Gives a section a new text of its own, built apart from the old one.
void SetText(Section& section, std::string text) {
    MakeExtra(section);
    section.extra->gap_begin = section.extra->gap_end = 0;
    section.extra->own = std::move(text);
    section.extra->owned = true;
    IndexSection(section);
}

Outcome Merge(Document& doc, Section& source, Section& target) {
    // Both indexed, so that each name is found without a walk, and whole.
    CloseGap(source);
    CloseGap(target);
    IndexEntries(source);
    IndexEntries(target);
    std::string_view from = source.text();
    std::vector<Splice> into;  // the target's changes, in text order
    std::vector<Entry> taken;  // source lines whose values went to the target
    size_t growth = 0;
    for (const Entry& entry : source.extra->entries) {
        if (Dead(entry)) continue;
        std::string_view name = EntryName(source, entry);
        if (FindEntry(source, name)->line_begin != entry.line_begin) continue;  // a duplicate: it moves
        std::optional<Entry> existing = FindEntry(target, name);
        if (!existing) continue;
        if (ScanRule broken = ScanRuleOfReplaced(target.text(), existing->line_begin, existing->value_begin,
                                                 existing->value_end, EntryValue(source, entry));
            broken != ScanRule::none)
            return RefuseForScan(broken, LineOf(doc, &target, existing->line_begin));
        into.push_back({existing->value_begin, existing->value_end, EntryValue(source, entry)});
        growth += entry.value_end - entry.value_begin;
        taken.push_back(entry);
    }
    // What moves: the lines after the old header without the taken ones.
    std::string block;
    {
        size_t pos = HeaderEnd(source);
        for (const Entry& line : taken) {
            block.append(from.substr(pos, line.line_begin - pos));
            pos = line.line_end;
        }
        block.append(from.substr(pos));
    }
    std::string_view to = target.text();
    const size_t at = AfterLastEntry(target);
    if (!block.empty()) {
        if (at == to.size() && !EndsWithLineEnd(to)) block.insert(0, doc.eol);
        if (!EndsWithLineEnd(block) && (at < to.size() || SectionFollows(doc, target))) block.append(doc.eol);
    }
    if (size_t{target.size} + growth + block.size() >= UINT32_MAX) return Refuse(Refusal::too_large);
    std::sort(into.begin(), into.end(), [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    into.push_back({at, at, block});  // after every value, which all lie before `at`
    std::string merged = Spliced(to, into);
    SetText(target, std::move(merged));
    const uint32_t index = source.index;
    UnlinkFirst(doc, index);
    RemoveSection(doc, index);
    FollowFirstLine(doc, index);
    return Outcome::changed;
}

}  // namespace

bool SafeName(std::string_view name) { return (ByteClasses(name) & kLineBreakByte) == 0; }

// Trimming takes only blanks off: an '=' of the name is one of its trimmed
// form.
bool SafeEntryNameShape(std::string_view name) {
    std::string_view trimmed = Trim(name);
    return (ByteClasses(name) & kEqualsByte) == 0 &&
           (trimmed.empty() || (trimmed.front() != '[' && trimmed.front() != ';'));
}

bool SafeEntryName(std::string_view name) { return SafeName(name) && SafeEntryNameShape(name); }

bool SafeValue(std::string_view value) { return SafeName(value); }

Refusal LastRefusal() { return last_refusal; }

ScanRefusal LastScanRefusal() { return last_scan_refusal; }

namespace {

// The section the last SetValue left, when nothing changed since and it
// has the name `name` (trimmed, of HashName `hash`): the section
// FindSection would find.
std::optional<Section> LastSetSection(Document& doc, std::string_view name, size_t hash) {
    const Document::LastSet& last = doc.last_set;
    if (last.at != doc.changes || last.hash != static_cast<uint32_t>(hash)) return std::nullopt;
    Section section;
    section.doc = &doc;
    section.index = last.index;
    section.name_begin = last.name_begin;
    section.name_end = last.name_end;
    section.extra = last.extra;
    RefreshView(section);
    if (!SameName(SectionName(section), name)) return std::nullopt;
    return section;
}

// SetValue once the section is looked up: `section` is the first section
// `section_name` (trimmed), or nothing, `missing` then being the lookup's
// probe for it.  On return `section` is the view of the section set into
// as the set left it, or nothing when none was added.
Outcome SetFound(Document& doc, std::optional<Section>& section, const Probe& missing, std::string_view section_name,
                 std::string_view entry_trimmed, std::string_view value) {
    const size_t growth = section_name.size() + entry_trimmed.size() + value.size() + 3 * doc.eol.size() + 3;
    // A new section's text goes after every other in the records.
    const size_t place = section ? section->size : doc.body.size() + doc.added.size();
    if (place + growth >= UINT32_MAX) return Refuse(Refusal::too_large);
    if (!section) {
        const bool plain_header = PlainHeaderName(section_name);
        if (ScanRule broken = plain_header ? ScanRule::none : ScanRuleOfHeader(section_name); broken != ScanRule::none)
            return RefuseForScan(broken, LineOf(doc, nullptr, 0));
        if (ScanRule broken = PlainLine(entry_trimmed, value) ? ScanRule::none : ScanRuleOfEntry(entry_trimmed, value);
            broken != ScanRule::none)
            return RefuseForScan(broken, LineOf(doc, nullptr, 0) + 1);
        EndLastLine(doc);
        doc.added.reserve(doc.added.size() + growth);  // grown by doubling: nothing below throws
        Section added = AddSection(doc);
        doc.added.append("[").append(section_name).append("]").append(doc.eol);
        AppendEntryLine(doc.added, entry_trimmed, value, doc.eol);
        RefreshView(added);
        // The header just written holds the name right after its '[' (a
        // NUL would end the line's text there: read it as a parse does).
        if (plain_header) {
            added.name_begin = 1;
            added.name_end = static_cast<uint32_t>(1 + section_name.size());
        } else {
            IndexHeader(added);
        }
        LinkNew(doc, added.index, missing);
        section = added;
        return Outcome::changed;
    }
    IndexForEdits(*section);
    std::optional<Probe> missing_entry;
    if (std::optional<Entry> entry = FindOrProbeEntry(*section, entry_trimmed, &missing_entry)) {
        // What a read returns decides whether anything must change, so a
        // rewrite of the same value keeps the line's spelling and quotes.
        if (Unquote(Trim(value)) == Unquote(EntryValue(*section, *entry))) return Outcome::unchanged;
        if (ScanRule broken =
                ScanRuleOfReplaced(section->text(), entry->line_begin, entry->value_begin, entry->value_end, value);
            broken != ScanRule::none)
            return RefuseForScan(broken, LineOf(doc, &*section, entry->line_begin));
        if (section->indexed()) {
            if (auto at = LiveEntryAt(*section, entry->line_begin); at != section->extra->entries.end()) {
                ReplaceInLine(*section, at, entry->value_begin, entry->value_end, value);
                return Outcome::changed;
            }
        }
        EditText(*section, growth).replace(entry->value_begin, entry->value_end - entry->value_begin, value);
    } else {
        CloseGap(*section);  // the new line's place is found in the whole text
        size_t at = AfterLastEntry(*section);
        const bool plain = PlainLine(entry_trimmed, value);
        if (ScanRule broken = plain ? ScanRule::none : ScanRuleOfEntry(entry_trimmed, value);
            broken != ScanRule::none) {
            const bool own_line = at < section->size || EndsWithLineEnd(section->text());
            return RefuseForScan(broken, LineOf(doc, &*section, at) + (own_line ? 0 : 1));
        }
        if (at == section->size && LastAdded(*section) && EndsWithLineEnd(section->text())) {
            // The last section an edit added takes the line at the end of
            // the block that holds it, without a copy of its own.
            AppendEntryLine(doc.added, entry_trimmed, value, doc.eol);
            RefreshView(*section);
            if (section->indexed()) IndexAddedEntry(*section, at, entry_trimmed, value, plain, missing_entry);
            return Outcome::changed;
        }
        std::string& text = EditText(*section, growth);
        size_t line_begin = at;
        if (at < text.size()) {
            text.insert(at, EntryLine(entry_trimmed, value, doc.eol));
        } else {
            // At the text's end (a section last in the file, or one this
            // edit added) the line is appended where it goes.
            if (!EndsWithLineEnd(text)) {
                text.append(doc.eol);
                line_begin += doc.eol.size();
            }
            AppendEntryLine(text, entry_trimmed, value, doc.eol);
        }
        // Every indexed entry lies before `at`: none moved (unless the line
        // before it gained its ending, which happens once).
        if (section->indexed() && line_begin == at) {
            RefreshView(*section);
            IndexAddedEntry(*section, line_begin, entry_trimmed, value, plain, missing_entry);
            return Outcome::changed;
        }
    }
    IndexSection(*section);
    return Outcome::changed;
}

}  // namespace

Outcome SetValue(Document& doc, std::string_view section_name, std::string_view entry_name, std::string_view value) {
    if (doc.left_alone) return Outcome::refused;
    value = DropLeadingBlanks(value);
    section_name = Trim(section_name);
    const size_t hash = HashTrimmedName(section_name);
    Probe missing{};
    std::optional<Section> section = LastSetSection(doc, section_name, hash);
    // The second set in a row into a section indexes it, as its second
    // edit does, also when no set changes a value (a batch that writes
    // back what the file holds): else each would walk its lines.
    if (section && !section->indexed()) IndexEntries(*section);
    if (!section) section = FindSectionHashed(doc, section_name, hash, &missing);
    NoteChange(doc);
    const Outcome outcome = SetFound(doc, section, missing, section_name, Trim(entry_name), value);
    if (section)
        doc.last_set = {doc.changes,         static_cast<uint32_t>(hash), section->index,
                        section->name_begin, section->name_end,           section->extra};
    return outcome;
}

Outcome DeleteEntry(Document& doc, std::string_view section_name, std::string_view entry_name) {
    if (doc.left_alone) return Outcome::refused;
    NoteChange(doc);
    std::optional<Section> section = FindSectionMutable(doc, section_name);
    if (!section) return Outcome::unchanged;
    IndexForEdits(*section);
    if (section->indexed()) {
        const std::optional<HeldEntry> held = FindHeld(*section, entry_name);
        if (!held) return Outcome::unchanged;
        DeleteIndexedEntry(*section, *held);
        return Outcome::changed;
    }
    std::optional<Entry> entry = FindEntry(*section, entry_name);
    if (!entry) return Outcome::unchanged;
    EditText(*section, 0).erase(entry->line_begin, entry->line_end - entry->line_begin);
    IndexSection(*section);
    return Outcome::changed;
}

Outcome DeleteSection(Document& doc, std::string_view section_name) {
    if (doc.left_alone) return Outcome::refused;
    NoteChange(doc);
    if (doc.lookup.slots.empty()) return Outcome::unchanged;
    section_name = Trim(section_name);
    const size_t slot = ProbeName(doc.lookup.slots, section_name, SectionNameOf(doc)).slot;
    const uint32_t held = doc.lookup.slots[slot].held;
    if (held == 0) return Outcome::unchanged;
    PassOnSlot(doc, slot, held - 1);
    RemoveSection(doc, held - 1);
    FollowFirstLine(doc, held - 1);
    return Outcome::changed;
}

Outcome RespellSection(Document& doc, std::string_view name, std::string_view spelling) {
    if (doc.left_alone) return Outcome::refused;
    NoteChange(doc);
    spelling = Trim(spelling);
    std::optional<Section> section = FindSectionMutable(doc, name);
    if (!section || SectionName(*section) == spelling) return Outcome::unchanged;
    EditText(*section, spelling.size()).replace(section->name_begin, section->name_end - section->name_begin, spelling);
    IndexSection(*section);
    return Outcome::changed;
}

Outcome RespellEntry(Document& doc, std::string_view section_name, std::string_view entry_name,
                     std::string_view spelling) {
    if (doc.left_alone) return Outcome::refused;
    NoteChange(doc);
    spelling = Trim(spelling);
    std::optional<Section> section = FindSectionMutable(doc, section_name);
    std::optional<Entry> entry = section ? FindEntry(*section, entry_name) : std::nullopt;
    if (!entry || EntryName(*section, *entry) == spelling) return Outcome::unchanged;
    if (section->indexed()) {
        // The name folds alike: the table keeps its slot.
        if (auto at = LiveEntryAt(*section, entry->line_begin); at != section->extra->entries.end()) {
            ReplaceInLine(*section, at, entry->name_begin, entry->name_end, spelling);
            return Outcome::changed;
        }
    }
    EditText(*section, spelling.size()).replace(entry->name_begin, entry->name_end - entry->name_begin, spelling);
    IndexSection(*section);
    return Outcome::changed;
}

Outcome RenameSection(Document& doc, std::string_view name, std::string_view new_name) {
    if (doc.left_alone) return Outcome::refused;
    NoteChange(doc);
    new_name = Trim(new_name);
    std::optional<Section> source = FindSectionMutable(doc, name);
    if (!source) return Outcome::unchanged;
    if (SameName(SectionName(*source), new_name)) return RespellSection(doc, name, new_name);
    if (std::optional<Section> target = FindSectionMutable(doc, new_name)) return Merge(doc, *source, *target);
    if (size_t{source->size} + new_name.size() >= UINT32_MAX) return Refuse(Refusal::too_large);
    // As a set that adds the section; the header line must not split either.
    if (ScanRule broken = ScanRuleOfHeader(new_name); broken != ScanRule::none)
        return RefuseForScan(broken, LineOf(doc, &*source, 0));
    if (ScanRule broken = ScanRuleOfReplaced(source->text(), 0, source->name_begin, source->name_end, new_name);
        broken != ScanRule::none)
        return RefuseForScan(broken, LineOf(doc, &*source, 0));
    RenameHeader(doc, *source, new_name);
    return Outcome::changed;
}

Outcome RenameEntry(Document& doc, std::string_view section_name, std::string_view entry_name,
                    std::string_view new_name) {
    if (doc.left_alone) return Outcome::refused;
    NoteChange(doc);
    new_name = Trim(new_name);
    std::optional<Section> section = FindSectionMutable(doc, section_name);
    std::optional<Entry> old = section ? FindEntry(*section, entry_name) : std::nullopt;
    if (!old) return SetValue(doc, section_name, new_name, "");
    if (SameName(EntryName(*section, *old), new_name)) return RespellEntry(doc, section_name, entry_name, new_name);
    if (size_t{section->size} + new_name.size() + old->value_end - old->value_begin >= UINT32_MAX)
        return Refuse(Refusal::too_large);
    IndexForEdits(*section);
    std::optional<Entry> target = FindEntry(*section, new_name);
    if (target) {
        // Rebuilt whole below: the entries are read again without the gap.
        CloseGap(*section);
        old = FindEntry(*section, entry_name);
        target = FindEntry(*section, new_name);
    }
    const std::string_view text = section->text();
    std::vector<Splice> splices;
    if (!target) {
        if (ScanRule broken = ScanRuleOfReplaced(text, old->line_begin, old->name_begin, old->name_end, new_name);
            broken != ScanRule::none)
            return RefuseForScan(broken, LineOf(doc, &*section, old->line_begin));
        if (section->indexed()) {
            RespellIndexedEntry(*section, *old, new_name);
            return Outcome::changed;
        }
        splices.push_back({old->name_begin, old->name_end, new_name});
    } else {
        if (ScanRule broken = ScanRuleOfReplaced(text, target->line_begin, target->value_begin, target->value_end,
                                                 EntryValue(*section, *old));
            broken != ScanRule::none)
            return RefuseForScan(broken, LineOf(doc, &*section, target->line_begin));
        Splice value{target->value_begin, target->value_end, EntryValue(*section, *old)};
        Splice gone{old->line_begin, old->line_end, {}};
        splices = old->line_begin < target->line_begin ? std::vector{gone, value} : std::vector{value, gone};
    }
    SetText(*section, Spliced(text, splices));
    return Outcome::changed;
}

Outcome ClearSection(Document& doc, std::string_view section_name, bool* stopped) {
    *stopped = false;
    if (doc.left_alone) return Outcome::refused;
    NoteChange(doc);
    std::optional<Section> section = FindSectionMutable(doc, section_name);
    if (!section) return Outcome::unchanged;
    CloseGap(*section);  // rebuilt whole below
    std::vector<Splice> cleared;
    WalkEntries(*section, [&](const Entry& entry) {
        if (!SafeEntryName(EntryName(*section, entry))) return *stopped = true;
        if (!Unquote(EntryValue(*section, entry)).empty()) cleared.push_back({entry.value_begin, entry.value_end, {}});
        return false;
    });
    if (cleared.empty()) return Outcome::unchanged;
    SetText(*section, Spliced(section->text(), cleared));
    return Outcome::changed;
}

}  // namespace store::ini

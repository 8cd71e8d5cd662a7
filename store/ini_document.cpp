#include "store/ini_document.h"

#include <algorithm>
#include <cstring>

namespace store::ini {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

static_assert(sizeof(Section) <= 32);

// One line of a text: [begin, text_end) is what is read of it (up to a
// NUL), [begin, content_end) its bytes without the ending, end is past it.
struct Line {
    size_t begin;
    size_t text_end;
    size_t content_end;
    size_t end;
};

size_t FindLineEnd(std::string_view text, size_t pos) {
    const char* p = text.data() + pos;
    const char* end = text.data() + text.size();
    while (p != end && *p != '\n' && *p != '\r') ++p;
    return p == end ? std::string_view::npos : static_cast<size_t>(p - text.data());
}

Line LineAt(std::string_view text, size_t pos) {
    Line line{pos, pos, pos, pos};
    size_t stop = FindLineEnd(text, pos);
    if (stop == std::string_view::npos) {
        line.content_end = line.end = text.size();
    } else {
        line.content_end = stop;
        line.end = stop + 1;
        if (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ++line.end;
    }
    const void* nul = std::memchr(text.data() + pos, '\0', line.content_end - pos);
    line.text_end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text.data())
                        : line.content_end;
    return line;
}

size_t SkipBlanks(std::string_view text, size_t pos, size_t end) {
    while (pos < end && IsBlank(text[pos])) ++pos;
    return pos;
}

// The trimmed span [*from, *to) of text[from, to).
void TrimSpan(std::string_view text, size_t* from, size_t* to) {
    *from = SkipBlanks(text, *from, *to);
    while (*to > *from && IsBlank(text[*to - 1])) --*to;
}

// A header: first non-blank byte '[' and a ']' on the line; the name runs
// to the last ']'.
bool HeaderName(std::string_view text, const Line& line, std::string_view* name) {
    size_t open = SkipBlanks(text, line.begin, line.text_end);
    if (open == line.text_end || text[open] != '[') return false;
    size_t close = text.substr(open, line.text_end - open).rfind(']');
    if (close == std::string_view::npos) return false;
    close += open;
    size_t from = open + 1, to = close;
    TrimSpan(text, &from, &to);
    *name = text.substr(from, to - from);
    return true;
}

bool EntryAt(std::string_view text, const Line& line, Entry* entry) {
    size_t first = SkipBlanks(text, line.begin, line.text_end);
    if (first == line.text_end || text[first] == ';') return false;
    size_t eq = text.substr(0, line.text_end).find('=', first);
    if (eq == std::string_view::npos) return false;
    size_t name_begin = first, name_end = eq, value_begin = eq + 1, value_end = line.text_end;
    TrimSpan(text, &name_begin, &name_end);
    TrimSpan(text, &value_begin, &value_end);
    *entry = Entry{uint32_t(line.begin), uint32_t(line.end), uint32_t(name_begin),
                   uint32_t(name_end),   uint32_t(value_begin), uint32_t(value_end)};
    return true;
}

constexpr size_t kWalkedEntries = 8;  // sections up to this size have no table

// How the entry table of a section reads a name: from its entry list.
auto EntryNameOf(const Section& section) {
    return [&section](uint32_t i) { return EntryName(section, section.extra->entries[i]); };
}

// How the section lookup reads a name: from the section's header.
auto SectionNameOf(const Document& doc) {
    return [&doc](uint32_t i) { return SectionName(doc.sections[i]); };
}

void BuildSlots(Section& section) {
    SectionExtra& extra = *section.extra;
    if (extra.entries.size() <= kWalkedEntries) {
        std::vector<uint32_t>().swap(extra.slots);
        return;
    }
    BuildNames(extra.slots, static_cast<uint32_t>(extra.entries.size()), EntryNameOf(section));
}

// The name in the header line of a section's text.
void IndexHeader(Section& section) {
    std::string_view text = section.text();
    Line header = LineAt(text, 0);
    std::string_view name;
    HeaderName(text, header, &name);
    section.name_begin = static_cast<uint32_t>(name.data() - text.data());
    section.name_end = static_cast<uint32_t>(section.name_begin + name.size());
}

// Past the header line's ending.  Not kept: every use walks the section's
// lines anyway.
size_t HeaderEnd(const Section& section) { return LineAt(section.text(), section.name_end).end; }

// Hands each entry line of the section to `visit` in file order until it
// returns true.
template <typename Visit>
void WalkEntries(const Section& section, Visit visit) {
    std::string_view text = section.text();
    for (size_t pos = HeaderEnd(section); pos < text.size();) {
        Line line = LineAt(text, pos);
        Entry entry;
        if (EntryAt(text, line, &entry) && visit(entry)) return;
        pos = line.end;
    }
}

// The section's own copy of its text, made on its first edit with `room`
// for what the edit adds, so that a huge section is not copied twice.  Call
// IndexSection after changing it.
std::string& EditText(Section& section, size_t room) {
    if (!section.extra) section.extra = std::make_unique<SectionExtra>();
    if (!section.extra->owned) {
        section.extra->own.reserve(size_t{section.size} + room);
        section.extra->own.assign(section.data, section.size);
        section.extra->owned = true;
    }
    return section.extra->own;
}

// Rebuilds a section's view, name and (when it has one) entry index from
// its text.  A section without an index keeps none: its queries walk the
// lines, so an edit of a huge section needs no memory for its entries.
void IndexSection(Section& section) {
    if (section.owned()) {
        section.data = section.extra->own.data();
        section.size = static_cast<uint32_t>(section.extra->own.size());
    }
    IndexHeader(section);
    if (!section.indexed()) return;
    section.extra->indexed = false;
    IndexEntries(section);
}

// Frees the lookup's slot of a name that no live section has any more.
void EraseSectionSlot(Document& doc, size_t slot) {
    EraseName(doc.lookup.slots, slot, SectionNameOf(doc));
    --doc.lookup.used;
}

// Takes `first`, the first section of its name, out of the lookup slot
// that holds it: the next section of that name, if any, becomes the first.
void PassOnSlot(Document& doc, size_t slot, const Section& first) {
    if (first.next_same != 0)
        doc.lookup.slots[slot] = first.next_same;
    else
        EraseSectionSlot(doc, slot);
}

// Makes section `index` the first of its name; the one that was first, if
// any, follows it in the chain.
void LinkFirst(Document& doc, uint32_t index) {
    NameSlots& slots = doc.lookup.slots;
    ReserveNames(slots, doc.lookup.used + 1, SectionNameOf(doc));
    uint32_t& slot = slots[ProbeName(slots, SectionName(doc.sections[index]), SectionNameOf(doc))];
    if (slot == 0)
        ++doc.lookup.used;
    else
        doc.sections[index].next_same = slot;
    slot = index + 1;
}

// Where every header line starts.  A header's "[" is its line's first
// byte that is not blank, so the search jumps from one "[" to the next
// (memchr) and looks back to the start of the line, instead of judging
// every line.
std::vector<uint32_t> HeaderStarts(std::string_view bytes) {
    std::vector<uint32_t> starts;
    const char* const data = bytes.data();
    size_t pos = 0;
    while (pos < bytes.size()) {
        const void* hit = std::memchr(data + pos, '[', bytes.size() - pos);
        if (hit == nullptr) break;
        const size_t open = static_cast<size_t>(static_cast<const char*>(hit) - data);
        size_t begin = open;
        while (begin > 0 && IsBlank(data[begin - 1])) --begin;
        if (begin > 0 && data[begin - 1] != '\n' && data[begin - 1] != '\r') {
            pos = open + 1;  // not the first byte of its line that counts
            continue;
        }
        Line line = LineAt(bytes, begin);
        std::string_view name;
        if (HeaderName(bytes, line, &name)) {
            starts.push_back(static_cast<uint32_t>(begin));
            pos = line.end;
        } else {
            pos = open + 1;
        }
    }
    return starts;
}

// How the first line of `text` ends, "\n" when it has no ending.
std::string_view FirstLineEnding(std::string_view text) {
    const size_t end = FindLineEnd(text, 0);
    if (end == std::string_view::npos || text[end] == '\n') return "\n";
    return text.substr(end, 2) == "\r\n" ? "\r\n" : "\r";
}

// After section `index` is deleted: when it held the file's first line,
// the next section's first line sets the ending of lines added later, as
// a fresh parse of the file would.
void FollowFirstLine(Document& doc, size_t index) {
    if (!doc.preamble.view().empty()) return;
    for (size_t i = index; i-- > 0;)
        if (!doc.sections[i].removed()) return;
    doc.eol = "\n";
    for (size_t i = index + 1; i < doc.sections.size(); ++i) {
        if (doc.sections[i].removed()) continue;
        doc.eol = FirstLineEnding(doc.sections[i].text());
        return;
    }
}

bool EndsWithLineEnd(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Gives the file's last line an ending, so that what is added at the end
// starts on a fresh line; the section that held it is indexed again.
void EndLastLine(Document& doc) {
    Section* last = nullptr;
    for (size_t i = doc.sections.size(); i-- > 0 && last == nullptr;)
        if (!doc.sections[i].removed()) last = &doc.sections[i];
    std::string_view text = last ? last->text() : doc.preamble.view();
    if (text.empty() || EndsWithLineEnd(text)) return;
    if (last == nullptr) {
        doc.preamble.edit().append(doc.eol);
        return;
    }
    EditText(*last, doc.eol.size()).append(doc.eol);
    IndexSection(*last);
}

Section* FindSectionMutable(Document& doc, std::string_view name) {
    return const_cast<Section*>(FindSection(doc, name));
}

// A section edited once already in this document is likely edited again
// (a batch, an edit session): from its second edit on it keeps an entry
// index, so that each further edit finds its entry and its place without
// a walk of the section's lines.  Its first edit walks: one edit of a huge
// section needs no memory for its entries.
void IndexForEdits(Section& section) {
    if (section.owned() && !section.indexed()) IndexEntries(section);
}

// Points the section's view at its own text again after a change of it
// that moved no entry the index holds.
void RefreshView(Section& section) {
    section.data = section.extra->own.data();
    section.size = static_cast<uint32_t>(section.extra->own.size());
}

// After the value of the indexed entry at `line_begin` became `delta`
// bytes longer: it and every entry after it move, in place; no name does.
void IndexResizedValue(Section& section, size_t line_begin, int64_t delta) {
    std::vector<Entry>& entries = section.extra->entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), line_begin,
                               [](const Entry& e, size_t begin) { return e.line_begin < begin; });
    if (at == entries.end() || at->line_begin != line_begin) return IndexSection(section);
    auto moved = [delta](uint32_t& offset) { offset = static_cast<uint32_t>(int64_t{offset} + delta); };
    moved(at->value_end);
    moved(at->line_end);
    for (auto e = at + 1; e != entries.end(); ++e) {
        for (uint32_t* offset : {&e->line_begin, &e->line_end, &e->name_begin, &e->name_end, &e->value_begin,
                                 &e->value_end})
            moved(*offset);
    }
    RefreshView(section);
}

// Adds the entry whose line starts at `line_begin` in the section's text,
// the last entry of an indexed section, to its index.
void IndexAddedEntry(Section& section, size_t line_begin) {
    std::string_view text = section.text();
    Entry entry;
    if (!EntryAt(text, LineAt(text, line_begin), &entry)) return;
    SectionExtra& extra = *section.extra;
    extra.entries.push_back(entry);
    const auto count = static_cast<uint32_t>(extra.entries.size());
    if (extra.slots.empty()) {
        if (count > kWalkedEntries) BuildSlots(section);
        return;
    }
    ReserveNames(extra.slots, count, EntryNameOf(section));
    uint32_t& slot = extra.slots[ProbeName(extra.slots, EntryName(section, entry), EntryNameOf(section))];
    if (slot == 0) slot = count;
}

// Where a new entry line goes: after the section's last entry.
size_t AfterLastEntry(const Section& section) {
    if (section.indexed())
        return section.extra->entries.empty() ? HeaderEnd(section) : section.extra->entries.back().line_end;
    size_t at = HeaderEnd(section);
    WalkEntries(section, [&](const Entry& entry) {
        at = entry.line_end;
        return false;
    });
    return at;
}

std::string EntryLine(std::string_view name, std::string_view value, std::string_view eol) {
    std::string line;
    line.reserve(name.size() + value.size() + 1 + eol.size());
    line.append(name).append("=").append(value).append(eol);
    return line;
}

std::string_view DropLeadingBlanks(std::string_view text) {
    size_t from = SkipBlanks(text, 0, text.size());
    return text.substr(from);
}

constexpr size_t kScanPiece = 1023;                  // bytes of a line the scan judges as one
constexpr size_t kScanLongestName = kScanPiece - 2;  // a header filling a whole piece

// The line of a new entry, as the section scan would read it.
bool ScanAgreesOnEntry(std::string_view name, std::string_view value) {
    return ScanAgreesOnText(name) && ScanAgreesOnText(value) && ScanAgreesOnLine({name, "=", value});
}

}  // namespace

std::string& Text::edit() {
    if (!own) {
        own = std::make_unique<std::string>(base);
        base = {};
    }
    return *own;
}

std::string_view SectionName(const Section& section) {
    return section.text().substr(section.name_begin, section.name_end - section.name_begin);
}

void IndexEntries(Section& section) {
    if (section.indexed()) return;
    if (!section.extra) section.extra = std::make_unique<SectionExtra>();
    std::vector<Entry>& entries = section.extra->entries;
    entries.clear();
    WalkEntries(section, [&](const Entry& entry) {
        entries.push_back(entry);
        return false;
    });
    entries.shrink_to_fit();
    BuildSlots(section);
    section.extra->indexed = true;
}

void DropIndex(Section& section) {
    if (!section.owned()) {
        section.extra.reset();
    } else {
        section.extra->indexed = false;
        std::vector<Entry>().swap(section.extra->entries);
        std::vector<uint32_t>().swap(section.extra->slots);
    }
}

// What an index takes includes the side record when only the index needs
// it, so that dropping the index frees what was counted.
size_t IndexFootprint(const Section& section) {
    const size_t record = section.owned() ? 0 : sizeof(SectionExtra);
    if (section.indexed())
        return record + section.extra->entries.capacity() * sizeof(Entry) + section.extra->slots.capacity() * sizeof(uint32_t);
    // Before it is built: at most one entry per line (a lone CR ends a line
    // too, so both ends are counted).
    std::string_view text = section.text().substr(HeaderEnd(section));
    size_t lines = 1 + static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }));
    return record + lines * sizeof(Entry) + (lines > kWalkedEntries ? SlotCount(lines) * sizeof(uint32_t) : 0);
}

size_t Footprint(const Document& doc) {
    size_t total = sizeof(Document) + (doc.bytes ? doc.bytes->capacity() : 0) +
                   doc.sections.capacity() * sizeof(Section) + doc.lookup.slots.capacity() * sizeof(uint32_t) +
                   (doc.preamble.own ? sizeof(std::string) + doc.preamble.own->capacity() : 0);
    for (const Section& section : doc.sections) {
        if (section.indexed()) total += IndexFootprint(section);
        if (section.owned()) total += sizeof(SectionExtra) + section.extra->own.capacity();
    }
    return total;
}

Document Parse(std::string owned_bytes) {
    Document doc;
    doc.bytes = std::make_shared<const std::string>(std::move(owned_bytes));
    std::string_view bytes = *doc.bytes;
    if ((bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                               (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) ||
        bytes.size() >= UINT32_MAX) {
        doc.left_alone = true;
        return doc;
    }
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        doc.bom = kUtf8Bom;
        bytes.remove_prefix(kUtf8Bom.size());
    }
    doc.eol = FirstLineEnding(bytes);

    // Where each header starts, first, so that the sections are allocated
    // once.
    std::vector<uint32_t> starts = HeaderStarts(bytes);
    doc.preamble.base = bytes.substr(0, starts.empty() ? bytes.size() : starts.front());
    // With a little room, so that a write that adds a section to a file of
    // millions does not need the old and a grown array at once.
    doc.sections.reserve(starts.size() + starts.size() / 64 + 4);
    doc.sections.resize(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        doc.sections[i].data = bytes.data() + starts[i];
        doc.sections[i].size = static_cast<uint32_t>(end - starts[i]);
        IndexHeader(doc.sections[i]);
    }
    std::vector<uint32_t>().swap(starts);
    // The lookup sized once for every header, so that it is not doubled
    // (and every name hashed again) while it fills.  Headers may share
    // names (a file of "[]" lines has one), so at most a sixteenth of the
    // file's size, and cut to what the names need once they are in.
    size_t slots = SlotCount(doc.sections.size());
    while (slots > 1 && slots * sizeof(uint32_t) > bytes.size() / 16) slots /= 2;
    doc.lookup.slots.assign(slots, 0);
    // Backwards, so that each name's chain of sections runs in file order.
    for (size_t i = doc.sections.size(); i-- > 0;) LinkFirst(doc, static_cast<uint32_t>(i));
    if (SlotCount(doc.lookup.used) < doc.lookup.slots.size())
        RehashNames(doc.lookup.slots, SlotCount(doc.lookup.used), SectionNameOf(doc));
    return doc;
}

const Section* FindSection(const Document& doc, std::string_view name) {
    const uint32_t held = FindName(doc.lookup.slots, Trim(name), SectionNameOf(doc));
    return held == 0 ? nullptr : &doc.sections[held - 1];
}

std::optional<Entry> FindEntry(const Section& section, std::string_view name) {
    if (section.indexed() && section.extra->slots.empty()) {
        for (const Entry& entry : section.extra->entries)
            if (SameName(EntryName(section, entry), name)) return entry;
        return std::nullopt;
    }
    if (section.indexed()) {
        uint32_t held = FindName(section.extra->slots, name, EntryNameOf(section));
        if (held == 0) return std::nullopt;
        return section.extra->entries[held - 1];
    }
    std::optional<Entry> found;
    WalkEntries(section, [&](const Entry& entry) {
        if (SameName(EntryName(section, entry), name)) found = entry;
        return found.has_value();
    });
    return found;
}

std::string_view EntryName(const Section& section, const Entry& entry) {
    return section.text().substr(entry.name_begin, entry.name_end - entry.name_begin);
}

std::string_view EntryValue(const Section& section, const Entry& entry) {
    return section.text().substr(entry.value_begin, entry.value_end - entry.value_begin);
}

std::vector<Entry> ListEntries(const Section& section) {
    if (section.indexed()) return section.extra->entries;
    std::vector<Entry> entries;
    WalkEntries(section, [&](const Entry& entry) {
        entries.push_back(entry);
        return false;
    });
    return entries;
}

std::vector<std::string_view> EntryNames(const Section& section) {
    std::vector<std::string_view> names;
    if (section.indexed()) names.reserve(section.extra->entries.size());
    auto add = [&](const Entry& entry) {
        names.push_back(EntryName(section, entry));
        return false;
    };
    if (section.indexed()) {
        for (const Entry& entry : section.extra->entries) add(entry);
    } else {
        WalkEntries(section, add);
    }
    return names;
}

std::vector<std::string_view> SectionNames(const Document& doc) {
    std::vector<std::string_view> names;
    for (const Section& section : doc.sections)
        if (!section.removed() && section.name_end > section.name_begin) names.push_back(SectionName(section));
    return names;
}

std::string_view Unquote(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

std::string QuoteForRead(std::string_view value) {
    const bool blank_ends = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    if (!blank_ends && Unquote(value).size() == value.size()) return std::string(value);
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted += value;
    quoted += '"';
    return quoted;
}

bool SafeName(std::string_view name) { return name.find_first_of("\r\n") == std::string_view::npos; }

bool SafeEntryName(std::string_view name) {
    std::string_view trimmed = Trim(name);
    return SafeName(name) && trimmed.find('=') == std::string_view::npos &&
           (trimmed.empty() || (trimmed.front() != '[' && trimmed.front() != ';'));
}

bool SafeValue(std::string_view value) { return SafeName(value); }

bool ScanAgreesOnText(std::string_view written) { return written.find('\x1a') == std::string_view::npos; }

bool ScanAgreesOnHeader(std::string_view name) {
    return name.size() <= kScanLongestName && name.find(']') == std::string_view::npos && ScanAgreesOnText(name);
}

bool ScanAgreesOnLine(std::initializer_list<std::string_view> parts) {
    size_t offset = 0;  // of the part in the line
    for (std::string_view part : parts) {
        size_t at = (kScanPiece - offset % kScanPiece) % kScanPiece;
        if (offset + at == 0) at = kScanPiece;  // the line's own start is no piece of it
        for (; at < part.size(); at += kScanPiece)
            if (part[at] == '[') return false;
        offset += part.size();
    }
    return true;
}

namespace {

thread_local Refusal last_refusal = Refusal::too_large;

Edit Refuse(Refusal why) {
    last_refusal = why;
    return Edit::refused;
}

}  // namespace

Refusal LastRefusal() { return last_refusal; }

// The line at line_begin of text with the bytes [from, to) replaced by with.
bool ScanAgreesOnReplaced(std::string_view text, size_t line_begin, size_t from, size_t to, std::string_view with) {
    const Line line = LineAt(text, line_begin);
    return ScanAgreesOnText(with) &&
           ScanAgreesOnLine({text.substr(line.begin, from - line.begin), with, text.substr(to, line.content_end - to)});
}

Edit SetValue(Document& doc, std::string_view section_name, std::string_view entry_name,
              std::string_view value) {
    if (doc.left_alone) return Edit::refused;
    value = DropLeadingBlanks(value);
    section_name = Trim(section_name);
    std::string_view entry_trimmed = Trim(entry_name);
    Section* section = FindSectionMutable(doc, section_name);
    const size_t growth = section_name.size() + entry_trimmed.size() + value.size() + 3 * doc.eol.size() + 3;
    if ((section ? section->size : 0) + growth >= UINT32_MAX) return Refuse(Refusal::too_large);
    if (section == nullptr) {
        if (!ScanAgreesOnHeader(section_name) || !ScanAgreesOnEntry(entry_trimmed, value))
            return Refuse(Refusal::section_list);
        EndLastLine(doc);
        // Grown by an eighth, not doubled: a kept document should not carry
        // room for many sections it will never get.
        if (doc.sections.size() == doc.sections.capacity())
            doc.sections.reserve(doc.sections.size() + doc.sections.size() / 8 + 1);
        Section& added = doc.sections.emplace_back();
        std::string& text = EditText(added, growth);
        text.append("[").append(section_name).append("]").append(doc.eol);
        text.append(EntryLine(entry_trimmed, value, doc.eol));
        IndexSection(added);
        LinkFirst(doc, static_cast<uint32_t>(doc.sections.size() - 1));
        return Edit::changed;
    }
    IndexForEdits(*section);
    if (std::optional<Entry> entry = FindEntry(*section, entry_trimmed)) {
        // What a read returns decides whether anything must change, so a
        // rewrite of the same value keeps the line's spelling and quotes.
        if (Unquote(Trim(value)) == Unquote(EntryValue(*section, *entry))) return Edit::unchanged;
        if (!ScanAgreesOnReplaced(section->text(), entry->line_begin, entry->value_begin, entry->value_end, value))
            return Refuse(Refusal::section_list);
        EditText(*section, growth).replace(entry->value_begin, entry->value_end - entry->value_begin, value);
        // The value ends the entry as read only up to a NUL of its line,
        // and is trimmed: a simple resize only when neither can differ.
        if (section->indexed() && value.find('\0') == std::string_view::npos && Trim(value).size() == value.size()) {
            IndexResizedValue(*section, entry->line_begin,
                              int64_t(value.size()) - int64_t(entry->value_end - entry->value_begin));
            return Edit::changed;
        }
    } else {
        if (!ScanAgreesOnEntry(entry_trimmed, value)) return Refuse(Refusal::section_list);
        size_t at = AfterLastEntry(*section);
        std::string line = EntryLine(entry_trimmed, value, doc.eol);
        std::string& text = EditText(*section, growth);
        size_t line_begin = at;
        if (at == text.size() && !EndsWithLineEnd(text)) {
            line.insert(0, doc.eol);
            line_begin += doc.eol.size();
        }
        text.insert(at, line);
        // Every indexed entry lies before `at`: none moved (unless the line
        // before it gained its ending, which happens once).
        if (section->indexed() && line_begin == at) {
            RefreshView(*section);
            IndexAddedEntry(*section, line_begin);
            return Edit::changed;
        }
    }
    IndexSection(*section);
    return Edit::changed;
}

Edit DeleteEntry(Document& doc, std::string_view section_name, std::string_view entry_name) {
    if (doc.left_alone) return Edit::refused;
    Section* section = FindSectionMutable(doc, section_name);
    std::optional<Entry> entry = section ? FindEntry(*section, entry_name) : std::nullopt;
    if (!entry) return Edit::unchanged;
    EditText(*section, 0).erase(entry->line_begin, entry->line_end - entry->line_begin);
    IndexSection(*section);
    return Edit::changed;
}

Edit DeleteSection(Document& doc, std::string_view section_name) {
    if (doc.left_alone) return Edit::refused;
    if (doc.lookup.slots.empty()) return Edit::unchanged;
    section_name = Trim(section_name);
    const size_t slot = ProbeName(doc.lookup.slots, section_name, SectionNameOf(doc));
    const uint32_t held = doc.lookup.slots[slot];
    if (held == 0) return Edit::unchanged;
    Section& section = doc.sections[held - 1];
    PassOnSlot(doc, slot, section);
    section = Section{};
    FollowFirstLine(doc, held - 1);
    return Edit::changed;
}

std::vector<std::string_view> Pieces(const Document& doc) {
    std::vector<std::string_view> pieces;
    const char* const parsed_end = doc.bytes ? doc.bytes->data() + doc.bytes->size() : nullptr;
    auto parsed = [&](const char* p) { return doc.bytes && p >= doc.bytes->data() && p <= parsed_end; };
    auto add = [&](std::string_view piece) {
        if (piece.empty()) return;
        if (!pieces.empty()) {
            std::string_view& last = pieces.back();
            const char* last_end = last.data() + last.size();
            if (last_end == piece.data() && parsed(last.data()) && parsed(last_end)) {
                last = std::string_view(last.data(), last.size() + piece.size());
                return;
            }
        }
        pieces.push_back(piece);
    };
    add(doc.bom);
    add(doc.preamble.view());
    for (const Section& section : doc.sections) add(section.text());
    return pieces;
}

Edit RespellSection(Document& doc, std::string_view name, std::string_view spelling) {
    if (doc.left_alone) return Edit::refused;
    spelling = Trim(spelling);
    Section* section = FindSectionMutable(doc, name);
    if (section == nullptr || SectionName(*section) == spelling) return Edit::unchanged;
    EditText(*section, spelling.size()).replace(section->name_begin, section->name_end - section->name_begin, spelling);
    IndexSection(*section);
    return Edit::changed;
}

Edit RespellEntry(Document& doc, std::string_view section_name, std::string_view entry_name,
                  std::string_view spelling) {
    if (doc.left_alone) return Edit::refused;
    spelling = Trim(spelling);
    Section* section = FindSectionMutable(doc, section_name);
    std::optional<Entry> entry = section ? FindEntry(*section, entry_name) : std::nullopt;
    if (!entry || EntryName(*section, *entry) == spelling) return Edit::unchanged;
    EditText(*section, spelling.size()).replace(entry->name_begin, entry->name_end - entry->name_begin, spelling);
    IndexSection(*section);
    return Edit::changed;
}

}  // namespace store::ini

namespace store::ini {
namespace {

// Gives `entry`, the first of its name in an indexed section, the new name
// `new_name`, which no entry of the section has, in place: the entries
// after it move, the next entry of the old name (if any) becomes the first
// of it, and the renamed one is found by its new name.
void RespellIndexedEntry(Section& section, const Entry& entry, std::string_view new_name) {
    SectionExtra& extra = *section.extra;
    std::vector<Entry>& entries = extra.entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), entry.line_begin,
                               [](const Entry& e, size_t begin) { return e.line_begin < begin; });
    const auto index = static_cast<uint32_t>(at - entries.begin());
    const std::string old_name(EntryName(section, entry));
    uint32_t next_of_old = 0;  // index + 1
    if (!extra.slots.empty()) {
        EraseName(extra.slots, ProbeName(extra.slots, old_name, EntryNameOf(section)), EntryNameOf(section));
        for (uint32_t j = index + 1; j < entries.size() && next_of_old == 0; ++j)
            if (SameName(EntryName(section, entries[j]), old_name)) next_of_old = j + 1;
    }
    const int64_t delta = int64_t(new_name.size()) - int64_t(entry.name_end - entry.name_begin);
    EditText(section, new_name.size()).replace(entry.name_begin, entry.name_end - entry.name_begin, new_name);
    auto moved = [delta](uint32_t& offset) { offset = static_cast<uint32_t>(int64_t{offset} + delta); };
    for (uint32_t* offset : {&at->name_end, &at->value_begin, &at->value_end, &at->line_end}) moved(*offset);
    for (auto e = at + 1; e != entries.end(); ++e)
        for (uint32_t* offset : {&e->line_begin, &e->line_end, &e->name_begin, &e->name_end, &e->value_begin,
                                 &e->value_end})
            moved(*offset);
    RefreshView(section);
    if (extra.slots.empty()) return;
    if (next_of_old != 0) extra.slots[ProbeName(extra.slots, old_name, EntryNameOf(section))] = next_of_old;
    extra.slots[ProbeName(extra.slots, new_name, EntryNameOf(section))] = index + 1;
}

// Takes section `index`, the first of its name, out of the lookup; the
// next section of that name, if any, becomes the first.
void UnlinkFirst(Document& doc, uint32_t index) {
    Section& section = doc.sections[index];
    std::string_view name = SectionName(section);
    PassOnSlot(doc, ProbeName(doc.lookup.slots, name, SectionNameOf(doc)), section);
    section.next_same = 0;
}

uint32_t IndexOf(const Document& doc, const Section& section) {
    return static_cast<uint32_t>(&section - doc.sections.data());
}

// True when a live section follows `section` in the file.
bool SectionFollows(const Document& doc, const Section& section) {
    for (size_t i = IndexOf(doc, section) + 1; i < doc.sections.size(); ++i)
        if (!doc.sections[i].removed()) return true;
    return false;
}

// A new spelling for a section's name, which then belongs under that name.
void RenameHeader(Document& doc, Section& section, std::string_view new_name) {
    const uint32_t index = IndexOf(doc, section);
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
    if (!section.extra) section.extra = std::make_unique<SectionExtra>();
    section.extra->own = std::move(text);
    section.extra->owned = true;
    IndexSection(section);
}

Edit Merge(Document& doc, Section& source, Section& target) {
    // Both indexed, so that each name is found without a walk.
    IndexEntries(source);
    IndexEntries(target);
    std::string_view from = source.text();
    std::vector<Splice> into;  // the target's changes, in text order
    std::vector<Entry> taken;  // source lines whose values went to the target
    size_t growth = 0;
    for (const Entry& entry : source.extra->entries) {
        std::string_view name = EntryName(source, entry);
        if (FindEntry(source, name)->line_begin != entry.line_begin) continue;  // a duplicate: it moves
        std::optional<Entry> existing = FindEntry(target, name);
        if (!existing) continue;
        if (!ScanAgreesOnReplaced(target.text(), existing->line_begin, existing->value_begin, existing->value_end,
                                  EntryValue(source, entry)))
            return Refuse(Refusal::section_list);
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
    const uint32_t index = IndexOf(doc, source);
    UnlinkFirst(doc, index);
    doc.sections[index] = Section{};
    FollowFirstLine(doc, index);
    return Edit::changed;
}

}  // namespace

Edit RenameSection(Document& doc, std::string_view name, std::string_view new_name) {
    if (doc.left_alone) return Edit::refused;
    new_name = Trim(new_name);
    Section* source = FindSectionMutable(doc, name);
    if (source == nullptr) return Edit::unchanged;
    if (SameName(SectionName(*source), new_name)) return RespellSection(doc, name, new_name);
    if (Section* target = FindSectionMutable(doc, new_name)) return Merge(doc, *source, *target);
    if (size_t{source->size} + new_name.size() >= UINT32_MAX) return Refuse(Refusal::too_large);
    // As a set that adds the section; the header line must not split either.
    if (!ScanAgreesOnHeader(new_name) ||
        !ScanAgreesOnReplaced(source->text(), 0, source->name_begin, source->name_end, new_name))
        return Refuse(Refusal::section_list);
    RenameHeader(doc, *source, new_name);
    return Edit::changed;
}

Edit RenameEntry(Document& doc, std::string_view section_name, std::string_view entry_name,
                 std::string_view new_name) {
    if (doc.left_alone) return Edit::refused;
    new_name = Trim(new_name);
    Section* section = FindSectionMutable(doc, section_name);
    std::optional<Entry> old = section ? FindEntry(*section, entry_name) : std::nullopt;
    if (!old) return SetValue(doc, section_name, new_name, "");
    if (SameName(EntryName(*section, *old), new_name)) return RespellEntry(doc, section_name, entry_name, new_name);
    if (size_t{section->size} + new_name.size() + old->value_end - old->value_begin >= UINT32_MAX)
        return Refuse(Refusal::too_large);
    IndexForEdits(*section);
    std::optional<Entry> target = FindEntry(*section, new_name);
    const std::string_view text = section->text();
    std::vector<Splice> splices;
    if (!target) {
        if (!ScanAgreesOnReplaced(text, old->line_begin, old->name_begin, old->name_end, new_name))
            return Refuse(Refusal::section_list);
        if (section->indexed()) {
            RespellIndexedEntry(*section, *old, new_name);
            return Edit::changed;
        }
        splices.push_back({old->name_begin, old->name_end, new_name});
    } else {
        if (!ScanAgreesOnReplaced(text, target->line_begin, target->value_begin, target->value_end,
                                  EntryValue(*section, *old)))
            return Refuse(Refusal::section_list);
        Splice value{target->value_begin, target->value_end, EntryValue(*section, *old)};
        Splice gone{old->line_begin, old->line_end, {}};
        splices = old->line_begin < target->line_begin ? std::vector{gone, value} : std::vector{value, gone};
    }
    SetText(*section, Spliced(text, splices));
    return Edit::changed;
}

Edit ClearSection(Document& doc, std::string_view section_name, bool* stopped) {
    *stopped = false;
    if (doc.left_alone) return Edit::refused;
    Section* section = FindSectionMutable(doc, section_name);
    if (section == nullptr) return Edit::unchanged;
    std::vector<Splice> cleared;
    WalkEntries(*section, [&](const Entry& entry) {
        if (!SafeEntryName(EntryName(*section, entry))) return *stopped = true;
        if (!Unquote(EntryValue(*section, entry)).empty()) cleared.push_back({entry.value_begin, entry.value_end, {}});
        return false;
    });
    if (cleared.empty()) return Edit::unchanged;
    SetText(*section, Spliced(section->text(), cleared));
    return Edit::changed;
}

}  // namespace store::ini

/*
 * Parses INI text into a document that can be read and edited while the bytes no edit touches keep
 * their spelling. Parse cuts the text after any UTF-8 BOM into a preamble and one stretch per
 * header line, each a view of the shared original until Text::edit gives it a string of its own.
 * Offsets count from the start of their own section's text, so changing one section leaves the
 * others' offsets valid. An edit finds its section through the lookup, changes the text and,
 * unless the section is deleted, indexes it again before returning. Pieces hands back the
 * stretches in file order.
 */
#include "platform/kernel/ini_document.h"

#include <algorithm>
#include <cstring>

namespace kernel::ini {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One line of a text: [begin, text_end) is what is read of it (up to a
// NUL), [begin, content_end) its bytes without the ending, end is past it.
struct Line {
    size_t begin;
    size_t text_end;
    size_t content_end;
    size_t end;
};

// Position of the first CR or LF at or after `pos`, or npos when the last line has no ending.
size_t FindLineEnd(std::string_view text, size_t pos) {
    const char* p = text.data() + pos;
    const char* end = text.data() + text.size();
    while (p != end && *p != '\n' && *p != '\r') ++p;
    return p == end ? std::string_view::npos : static_cast<size_t>(p - text.data());
}

Line LineAt(std::string_view text, size_t pos) {
    Line line{pos, pos, pos, pos};
    // A CR LF pair counts as one ending: for "a=1\r\nb" at 0, content_end is 3 and end is 5. A
    // lone CR or LF moves end by one.
    size_t stop = FindLineEnd(text, pos);
    if (stop == std::string_view::npos) {
        line.content_end = line.end = text.size();
    } else {
        line.content_end = stop;
        line.end = stop + 1;
        if (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ++line.end;
    }
    // Bytes after a NUL stay in the text but are not read. In "k=v\0zz\n" text_end is 3,
    // content_end is 6 and end is 7.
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
    // The search for the last ']' makes "[a]b] x" a header named "a]b"; whatever follows that
    // bracket is ignored. `close` is relative to `open` until the addition below.
    size_t close = text.substr(open, line.text_end - open).rfind(']');
    if (close == std::string_view::npos) return false;
    close += open;
    size_t from = open + 1, to = close;
    TrimSpan(text, &from, &to);
    *name = text.substr(from, to - from);
    return true;
}

// Splits at the first '=', so "a = b=c" has the name "a" and the value "b=c". Quotes stay in the
// value's span, and "=x" is an entry with an empty name. `*entry` is written only on success.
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

// Folds ASCII letters only, so bytes above 0x7F compare exactly and the locale plays no part.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where a name's probe would stop: its entry's slot, or a free one.
size_t ProbeSlot(const Section& section, std::string_view name) {
    // The mask works because SlotCount returns a power of two. A table must exist: with no slots
    // the mask would wrap round to the largest size_t.
    const size_t mask = section.slots.size() - 1;
    for (size_t slot = HashName(name) & mask;; slot = (slot + 1) & mask) {
        uint32_t held = section.slots[slot];
        if (held == 0 || SameName(EntryName(section, section.entries[held - 1]), name)) return slot;
    }
}

constexpr size_t kWalkedEntries = 8;  // sections up to this size have no table

// Load at most about two thirds, and always one free slot to end a probe.
size_t SlotCount(size_t entries) {
    // For 10 entries this needs 10 + 5 + 1 = 16 and gets 16 slots; for 11 it needs 17 and gets 32.
    const size_t needed = entries + entries / 2 + 1;
    size_t size = 1;
    while (size < needed) size *= 2;
    return size;
}

void BuildSlots(Section& section) {
    if (section.entries.size() <= kWalkedEntries) {
        // Swapping with an empty vector gives the memory back, and the empty table tells FindEntry
        // to compare the entries one by one.
        std::vector<uint32_t>().swap(section.slots);
        return;
    }
    section.slots.assign(SlotCount(section.entries.size()), 0);
    for (uint32_t i = 0; i < section.entries.size(); ++i) {
        size_t slot = ProbeSlot(section, EntryName(section, section.entries[i]));
        // Slots hold the entry's index plus one, leaving 0 to mean free.
        if (section.slots[slot] == 0) section.slots[slot] = i + 1;  // the first of a name wins
    }
}

// The header line of a section's text: its name and where it ends.
void IndexHeader(Section& section) {
    // The text has to open with a line that HeaderName accepts, since its result is not looked at
    // here. Parse cuts sections only at such lines, and SetValue writes one at the top of a new
    // section.
    std::string_view text = section.text.view();
    Line header = LineAt(text, 0);
    std::string_view name;
    HeaderName(text, header, &name);
    // The name is a view into this same text, so the distance between the two pointers is its
    // offset.
    section.name_begin = static_cast<uint32_t>(name.data() - text.data());
    section.name_end = static_cast<uint32_t>(section.name_begin + name.size());
    section.header_end = static_cast<uint32_t>(header.end);
}

// Hands each entry line of the section to `visit` in file order until it
// returns true.
template <typename Visit>
void WalkEntries(const Section& section, Visit visit) {
    // The view is held for the whole walk, so `visit` must not change the section's text. Each
    // step moves on, because a line starting before the end of the text holds at least one byte.
    std::string_view text = section.text.view();
    for (size_t pos = section.header_end; pos < text.size();) {
        Line line = LineAt(text, pos);
        Entry entry;
        if (EntryAt(text, line, &entry) && visit(entry)) return;
        pos = line.end;
    }
}

// Rebuilds a section's name and entry index from its text.
void IndexSection(Section& section) {
    IndexHeader(section);
    // IndexEntries returns at once while the flag is set, so it is cleared first to force the
    // rebuild.
    section.indexed = false;
    IndexEntries(section);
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
        // In "k=[x]" the byte before '[' is '=', so that bracket belongs to a value and the search
        // goes on behind it.
        if (begin > 0 && data[begin - 1] != '\n' && data[begin - 1] != '\r') {
            pos = open + 1;  // not the first byte of its line that counts
            continue;
        }
        Line line = LineAt(bytes, begin);
        std::string_view name;
        if (HeaderName(bytes, line, &name)) {
            // Records the start of the line rather than the bracket, so blanks before a header
            // belong to its section and not to the end of the previous one.
            starts.push_back(static_cast<uint32_t>(begin));
            // Skips the rest of the header line, so further brackets on it are not examined.
            pos = line.end;
        } else {
            pos = open + 1;
        }
    }
    return starts;
}

bool EndsWithLineEnd(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Gives the file's last line an ending, so that what is added at the end
// starts on a fresh line; the section that held it is indexed again.
void EndLastLine(Document& doc) {
    // Removed sections keep their place in the vector but have no text, so the last one still
    // present ends the file; with none left, the preamble does.
    Section* last = nullptr;
    for (size_t i = doc.sections.size(); i-- > 0 && last == nullptr;)
        if (!doc.sections[i].removed) last = &doc.sections[i];
    Text& text = last ? last->text : doc.preamble;
    if (text.view().empty() || EndsWithLineEnd(text.view())) return;
    text.edit().append(doc.eol);
    // The new ending moves header_end or the last entry's line_end, whichever belongs to the line
    // just ended.
    if (last) IndexSection(*last);
}

Section* FindSectionMutable(Document& doc, std::string_view name) {
    return const_cast<Section*>(FindSection(doc, name));
}

// The section an edit works on, its entries indexed.
Section* EditableSection(Document& doc, std::string_view name) {
    // The pointer goes into doc.sections and is good only until that vector grows.
    Section* section = FindSectionMutable(doc, name);
    if (section) IndexEntries(*section);
    return section;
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

}  // namespace

std::string_view Trim(std::string_view text) {
    size_t from = 0, to = text.size();
    TrimSpan(text, &from, &to);
    return text.substr(from, to - from);
}

// Equality of section and entry names: outer blanks and ASCII case do not count. HashName has to
// ignore the same differences, or a probe could stop at a free slot and miss an entry.
bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

size_t HashName(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    // The cast keeps bytes above 0x7F from being sign-extended into the upper bits of the hash.
    for (char c : Trim(name)) hash = (hash ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
    return static_cast<size_t>(hash);
}

// Copies the viewed bytes on the first edit and returns the same string afterwards. The shared
// original is never written to. Offsets taken before a change no longer fit the text, which is why
// the callers index the section again.
std::string& Text::edit() {
    if (!own) {
        own = std::make_unique<std::string>(base);
        base = {};
    }
    return *own;
}

std::string_view SectionName(const Section& section) {
    return section.text.view().substr(section.name_begin, section.name_end - section.name_begin);
}

void IndexEntries(Section& section) {
    if (section.indexed) return;
    section.entries.clear();
    // Duplicates are recorded too, in file order; the lookups settle on the first one.
    WalkEntries(section, [&](const Entry& entry) {
        section.entries.push_back(entry);
        return false;
    });
    section.entries.shrink_to_fit();
    BuildSlots(section);
    // Set last: if an allocation above throws, the section still counts as not indexed and readers
    // walk its text instead.
    section.indexed = true;
}

// Frees the entry index but keeps the name and header offsets, so SectionName still works and
// FindEntry goes back to walking the text. IndexEntries can build it again later.
void DropIndex(Section& section) {
    std::vector<Entry>().swap(section.entries);
    std::vector<uint32_t>().swap(section.slots);
    section.indexed = false;
}

// Bytes the index takes, or an estimate of what building it would take. "a=1\r\nb=2\r\n" has four
// ending bytes, so it is counted as five lines although it yields two entries: the estimate leans
// high.
size_t IndexFootprint(const Section& section) {
    if (section.indexed) return section.entries.capacity() * sizeof(Entry) + section.slots.capacity() * sizeof(uint32_t);
    // Before it is built: at most one entry per line (a lone CR ends a line
    // too, so both ends are counted).
    std::string_view text = section.text.view().substr(section.header_end);
    size_t lines = 1 + static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }));
    return lines * sizeof(Entry) + (lines > kWalkedEntries ? SlotCount(lines) * sizeof(uint32_t) : 0);
}

namespace {
// Text that is still a view costs nothing extra, as its bytes are already counted in doc.bytes.
size_t OwnedBytes(const Text& text) { return text.own ? sizeof(std::string) + text.own->capacity() : 0; }
}  // namespace

size_t Footprint(const Document& doc) {
    // A node of the section lookup: its key, the index and the list links.
    constexpr size_t kLookupNode = sizeof(std::string) + 4 * sizeof(void*);
    size_t total = sizeof(Document) + (doc.bytes ? doc.bytes->capacity() : 0) +
                   doc.sections.capacity() * sizeof(Section) + doc.lookup.bucket_count() * sizeof(void*) +
                   doc.lookup.size() * kLookupNode + OwnedBytes(doc.preamble);
    for (const Section& section : doc.sections) {
        // Counts only indexes that exist now; IndexFootprint would answer with its estimate for
        // the others.
        if (section.indexed) total += IndexFootprint(section);
        total += OwnedBytes(section.text);
    }
    return total;
}

Document Parse(std::string owned_bytes) {
    Document doc;
    // The views made below point into this string. Holding it through a pointer keeps its bytes in
    // place when the Document is moved, which a short string stored inline would not.
    doc.bytes = std::make_shared<const std::string>(std::move(owned_bytes));
    std::string_view bytes = *doc.bytes;
    if ((bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                               (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) ||
        bytes.size() >= UINT32_MAX) {
        // UTF-16 text, and text too long for 32-bit offsets, gets no sections: reads find nothing,
        // and the edits return Edit::refused.
        doc.left_alone = true;
        return doc;
    }
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        doc.bom = kUtf8Bom;
        // Without this, a header on the first line would have the BOM's last byte before its
        // bracket and would not be recognised.
        bytes.remove_prefix(kUtf8Bom.size());
    }
    // The first line ending decides what added lines end in; a text without one gets "\n".
    size_t first_end = FindLineEnd(bytes, 0);
    if (first_end == std::string_view::npos || bytes[first_end] == '\n')
        doc.eol = "\n";
    else
        doc.eol = bytes.substr(first_end, 2) == "\r\n" ? "\r\n" : "\r";

    // Where each header starts, first, so that the sections are allocated
    // once.
    std::vector<uint32_t> starts = HeaderStarts(bytes);
    // The preamble and the sections together cover all of `bytes` without gaps, so the pieces of
    // an unedited document join up to the input exactly.
    doc.preamble.base = bytes.substr(0, starts.empty() ? bytes.size() : starts.front());
    doc.sections.resize(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        doc.sections[i].text.base = bytes.substr(starts[i], end - starts[i]);
        IndexHeader(doc.sections[i]);
    }
    std::vector<uint32_t>().swap(starts);
    doc.lookup.reserve(doc.sections.size());
    // Backwards, so that each name's chain of sections runs in file order.
    for (size_t i = doc.sections.size(); i-- > 0;) {
        auto [it, added] = doc.lookup.try_emplace(std::string(SectionName(doc.sections[i])), uint32_t(i));
        if (!added) {
            // next_same is also an index plus one, with 0 ending the chain. If sections 0 and 2
            // are both named "a", the lookup first holds 2; then section 0 gets next_same 3 and
            // the lookup holds 0.
            doc.sections[i].next_same = it->second + 1;
            it->second = static_cast<uint32_t>(i);
        }
    }
    return doc;
}

// Finds the first section of that name still present; later ones of the same name come into reach
// only when DeleteSection removes those before them.
const Section* FindSection(const Document& doc, std::string_view name) {
    auto it = doc.lookup.find(Trim(name));
    return it == doc.lookup.end() ? nullptr : &doc.sections[it->second];
}

// Takes the first entry of that name by one of three routes: a comparison over a small index, a
// probe of the slot table, or a walk of the text when there is no index. It never builds the
// index, as the section is const.
std::optional<Entry> FindEntry(const Section& section, std::string_view name) {
    if (section.indexed && section.slots.empty()) {
        for (const Entry& entry : section.entries)
            if (SameName(EntryName(section, entry), name)) return entry;
        return std::nullopt;
    }
    if (section.indexed) {
        uint32_t held = section.slots[ProbeSlot(section, name)];
        if (held == 0) return std::nullopt;
        return section.entries[held - 1];
    }
    std::optional<Entry> found;
    WalkEntries(section, [&](const Entry& entry) {
        if (SameName(EntryName(section, entry), name)) found = entry;
        return found.has_value();
    });
    return found;
}

std::string_view EntryName(const Section& section, const Entry& entry) {
    return section.text.view().substr(entry.name_begin, entry.name_end - entry.name_begin);
}

std::string_view EntryValue(const Section& section, const Entry& entry) {
    return section.text.view().substr(entry.value_begin, entry.value_end - entry.value_begin);
}

// The offsets in the result hold only until the section's text changes.
std::vector<Entry> ListEntries(const Section& section) {
    if (section.indexed) return section.entries;
    std::vector<Entry> entries;
    WalkEntries(section, [&](const Entry& entry) {
        entries.push_back(entry);
        return false;
    });
    return entries;
}

std::vector<std::string_view> EntryNames(const Section& section) {
    std::vector<std::string_view> names;
    if (section.indexed) names.reserve(section.entries.size());
    auto add = [&](const Entry& entry) {
        names.push_back(EntryName(section, entry));
        return false;
    };
    if (section.indexed) {
        for (const Entry& entry : section.entries) add(entry);
    } else {
        WalkEntries(section, add);
    }
    return names;
}

std::vector<std::string_view> SectionNames(const Document& doc) {
    std::vector<std::string_view> names;
    for (const Section& section : doc.sections)
        if (!section.removed && section.name_end > section.name_begin) names.push_back(SectionName(section));
    return names;
}

// Removes one matching pair only: '"a"' in single quotes becomes "a" with its double quotes, and a
// lone quote character stays.
std::string_view Unquote(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

// Spaces go from the end before the quotes do, so spaces inside the quotes survive. Tabs and
// leading spaces are kept, and null counts as an empty text.
std::string_view PrepareDefault(const char* default_value) {
    std::string_view text = default_value ? default_value : "";
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return Unquote(text);
}

// Reads as far as the digits go: "12abc" gives 12, and a text without digits gives 0. Prefixes are
// lower case only, so "0X10" stops at the X and gives 0, while "010" is decimal 10.
int16_t ToInt16(std::string_view text) {
    size_t pos = SkipBlanks(text, 0, text.size());
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    unsigned base = 10;
    if (pos + 1 < text.size() && text[pos] == '0') {
        char prefix = text[pos + 1];
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10) pos += 2;
    }
    uint32_t value = 0;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                         : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                : 99u;
        if (digit >= base) break;
        // May wrap modulo 2^32, which leaves the low 16 bits correct, and only those are returned:
        // "70000" gives 70000 - 65536 = 4464.
        value = value * base + digit;
    }
    if (negative) value = 0u - value;
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

// Cuts the text to fit and always ends it with a NUL that the result does not count: "hello" into
// 4 bytes stores "hel" and returns 3.
int PlaceText(std::string_view text, char* buffer, int size) {
    if (size <= 0 || buffer == nullptr) return 0;
    size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// Writes each name followed by a NUL, then one more NUL to end the list. "ab" and "cd" need 7
// bytes and return 6; with 6 bytes the limit is 4, so "ab", NUL, "c" and two NULs are stored and 4
// is returned.
int PlaceList(const std::vector<std::string_view>& names, char* buffer, int size) {
    if (size <= 0 || buffer == nullptr) return 0;
    size_t total = 0;
    for (std::string_view name : names) total += name.size() + 1;
    const size_t room = static_cast<size_t>(size);
    // A list that does not fit keeps its first size - 2 bytes and ends in
    // two NULs, so the name it cuts has no NUL within the bytes reported.
    const bool cut = total + 1 > room;
    // With one byte of room, room - 2 would wrap, so the limit is 0 and only a NUL is written.
    const size_t limit = cut ? (room >= 2 ? room - 2 : 0) : total;
    size_t used = 0;
    for (std::string_view name : names) {
        if (used == limit) break;
        size_t keep = std::min(name.size(), limit - used);
        std::memcpy(buffer + used, name.data(), keep);
        used += keep;
        if (used < limit) buffer[used++] = '\0';
    }
    std::memset(buffer + used, 0, std::min(room, used + 2) - used);
    return static_cast<int>(used);
}

// A CR or LF would end the line early, and the rest would be read as a line of its own. The edits
// below do not make these checks themselves; they are left to the caller.
bool SafeName(std::string_view name) { return name.find_first_of("\r\n") == std::string_view::npos; }

// An '=' would move the split between name and value, a leading ';' would turn the line into a
// comment, and a leading '[' could make it a header: "[a" with the value "b]" reads as "[a=b]".
bool SafeEntryName(std::string_view name) {
    std::string_view trimmed = Trim(name);
    return SafeName(name) && trimmed.find('=') == std::string_view::npos &&
           (trimmed.empty() || (trimmed.front() != '[' && trimmed.front() != ';'));
}

bool SafeValue(std::string_view value) { return SafeName(value); }

Edit SetValue(Document& doc, std::string_view section_name, std::string_view entry_name,
              std::string_view value) {
    if (doc.left_alone) return Edit::refused;
    value = DropLeadingBlanks(value);
    section_name = Trim(section_name);
    std::string_view entry_trimmed = Trim(entry_name);
    Section* section = EditableSection(doc, section_name);
    // An upper bound on the bytes added: the names, the value, up to three line endings, and the
    // characters '[', ']' and '='. It keeps every offset in the section within 32 bits.
    const size_t growth = section_name.size() + entry_trimmed.size() + value.size() + 3 * doc.eol.size() + 3;
    if ((section ? section->text.view().size() : 0) + growth >= UINT32_MAX) return Edit::refused;
    if (section == nullptr) {
        // Has to come before the new section is added, while the last section is still the one
        // that ends the file.
        EndLastLine(doc);
        // Grown by an eighth, not doubled: a kept document should not carry
        // room for many sections it will never get.
        if (doc.sections.size() == doc.sections.capacity())
            doc.sections.reserve(doc.sections.size() + doc.sections.size() / 8 + 1);
        Section& added = doc.sections.emplace_back();
        std::string& text = added.text.edit();
        text.append("[").append(section_name).append("]").append(doc.eol);
        text.append(EntryLine(entry_trimmed, value, doc.eol));
        IndexSection(added);
        doc.lookup.emplace(std::string(section_name), static_cast<uint32_t>(doc.sections.size() - 1));
        return Edit::changed;
    }
    if (std::optional<Entry> entry = FindEntry(*section, entry_trimmed)) {
        // What a read returns decides whether anything must change, so a
        // rewrite of the same value keeps the line's spelling and quotes.
        if (Unquote(Trim(value)) == Unquote(EntryValue(*section, *entry))) return Edit::unchanged;
        // Only the value's span is replaced, so the name's spelling and the blanks around '='
        // stay.
        section->text.edit().replace(entry->value_begin, entry->value_end - entry->value_begin, value);
    } else {
        // A new entry goes right after the last one, ahead of any blank or comment lines that
        // close the section, or directly below the header if there are no entries.
        size_t at = section->entries.empty() ? section->header_end : section->entries.back().line_end;
        std::string line = EntryLine(entry_trimmed, value, doc.eol);
        std::string& text = section->text.edit();
        // Adding "y=2" to "[a]\nx=1" needs an ending in front, or the two would join into one
        // line.
        if (at == text.size() && !EndsWithLineEnd(text)) line.insert(0, doc.eol);
        text.insert(at, line);
    }
    IndexSection(*section);
    return Edit::changed;
}

// Removes the whole line, ending included, of the first entry with that name. If the name occurs
// again further down, reads then find that one.
Edit DeleteEntry(Document& doc, std::string_view section_name, std::string_view entry_name) {
    if (doc.left_alone) return Edit::refused;
    Section* section = EditableSection(doc, section_name);
    std::optional<Entry> entry = section ? FindEntry(*section, entry_name) : std::nullopt;
    if (!entry) return Edit::unchanged;
    section->text.edit().erase(entry->line_begin, entry->line_end - entry->line_begin);
    IndexSection(*section);
    return Edit::changed;
}

Edit DeleteSection(Document& doc, std::string_view section_name) {
    if (doc.left_alone) return Edit::refused;
    auto it = doc.lookup.find(Trim(section_name));
    if (it == doc.lookup.end()) return Edit::unchanged;
    Section& section = doc.sections[it->second];
    // The next section of the same name takes over the lookup. This is read before the section is
    // reset below, which clears the link.
    if (section.next_same != 0)
        it->second = section.next_same - 1;
    else
        doc.lookup.erase(it);
    section = Section{};
    // The emptied section stays in the vector, because the lookup and next_same refer to sections
    // by position and erasing it would shift those behind.
    section.removed = true;
    return Edit::changed;
}

// The views stay good until the document is edited or destroyed. A document left alone has no
// preamble or sections and gives no pieces.
std::vector<std::string_view> Pieces(const Document& doc) {
    std::vector<std::string_view> pieces;
    pieces.reserve(doc.sections.size() + 2);
    for (std::string_view piece : {doc.bom, doc.preamble.view()})
        if (!piece.empty()) pieces.push_back(piece);
    for (const Section& section : doc.sections)
        if (!section.text.view().empty()) pieces.push_back(section.text.view());
    return pieces;
}

// Changes how the first section of that name is written. The lookup is not updated, so the new
// spelling has to be the same name, differing only in case, for example.
Edit RespellSection(Document& doc, std::string_view name, std::string_view spelling) {
    if (doc.left_alone) return Edit::refused;
    spelling = Trim(spelling);
    Section* section = FindSectionMutable(doc, name);
    if (section == nullptr || SectionName(*section) == spelling) return Edit::unchanged;
    section->text.edit().replace(section->name_begin, section->name_end - section->name_begin, spelling);
    IndexSection(*section);
    return Edit::changed;
}

Edit RespellEntry(Document& doc, std::string_view section_name, std::string_view entry_name,
                  std::string_view spelling) {
    if (doc.left_alone) return Edit::refused;
    spelling = Trim(spelling);
    Section* section = EditableSection(doc, section_name);
    std::optional<Entry> entry = section ? FindEntry(*section, entry_name) : std::nullopt;
    // This comparison is exact, so a change of case alone counts as a change here although
    // SameName would see none.
    if (!entry || EntryName(*section, *entry) == spelling) return Edit::unchanged;
    section->text.edit().replace(entry->name_begin, entry->name_end - entry->name_begin, spelling);
    IndexSection(*section);
    return Edit::changed;
}

}  // namespace kernel::ini

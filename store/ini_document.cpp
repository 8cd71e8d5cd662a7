#include "store/ini_document.h"

#include <algorithm>
#include <cstring>

#include "store/ini_lines.h"
#include "store/ini_sections.h"

namespace store::ini {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

static_assert(sizeof(Section) <= 32);

constexpr size_t kAhead = 8;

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
    section.extra->dead = 0;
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
        CloseGap(section);  // only an indexed section keeps a gap
        section.extra->indexed = false;
        section.extra->dead = 0;
        std::vector<Entry>().swap(section.extra->entries);
        NameSlots().swap(section.extra->slots);
    }
}

// What an index takes includes the side record when only the index needs
// it, so that dropping the index frees what was counted.
size_t IndexFootprint(const Section& section) {
    const size_t record = section.owned() ? 0 : sizeof(SectionExtra);
    if (section.indexed())
        return record + section.extra->entries.capacity() * sizeof(Entry) +
               section.extra->slots.capacity() * sizeof(NameSlot);
    // Before it is built: at most one entry per line (a lone CR ends a line
    // too, so both ends are counted).
    std::string_view text = section.text().substr(HeaderEnd(section));
    size_t lines =
        1 + static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }));
    return record + lines * sizeof(Entry) + (lines > kWalkedEntries ? SlotCount(lines) * sizeof(NameSlot) : 0);
}

size_t Footprint(const Document& doc) {
    size_t total = sizeof(Document) + doc.bytes.capacity + doc.sections.capacity() * sizeof(Section) +
                   doc.lookup.slots.capacity() * sizeof(NameSlot) +
                   (doc.preamble.own ? sizeof(std::string) + doc.preamble.own->capacity() : 0);
    for (const Section& section : doc.sections) {
        if (section.indexed()) total += IndexFootprint(section);
        if (section.owned()) total += sizeof(SectionExtra) + section.extra->own.capacity();
    }
    return total;
}

Document Parse(std::string bytes) { return Parse(BytesOf(std::move(bytes))); }

Document Parse(Bytes owned_bytes) {
    Document doc;
    doc.bytes = std::move(owned_bytes);
    std::string_view bytes = doc.bytes.view();
    if ((bytes.size() >= 2 &&
         ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) ||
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
    // Each start, once its section has it, gives its place to the low 32
    // bits of the name's hash, taken while the header line is at hand: the
    // lookup below needs the hashes when, in a large file, the lines have
    // long left the processor's caches.
    std::vector<uint32_t>& hashes = starts;
    for (size_t i = 0; i < starts.size(); ++i) {
        // The header lines are far apart in a large file: ask for one a few
        // sections ahead so that it is at hand when its turn comes.
        if (i + kAhead < starts.size()) __builtin_prefetch(bytes.data() + starts[i + kAhead]);
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        Section& section = doc.sections[i];
        section.data = bytes.data() + starts[i];
        section.size = static_cast<uint32_t>(end - starts[i]);
        IndexHeader(section);
        hashes[i] = static_cast<uint32_t>(HashName(SectionName(section)));
    }
    // The lookup sized once for every header, so that it is not doubled
    // (and every name hashed again) while it fills.  Headers may share
    // names (a file of "[]" lines has one), so at most a sixteenth of the
    // file's size, and cut to what the names need once they are in.
    size_t slots = SlotCount(doc.sections.size());
    while (slots > 1 && slots * sizeof(NameSlot) > bytes.size() / 16) slots /= 2;
    doc.lookup.slots.assign(slots, NameSlot{});
    // Backwards, so that each name's chain of sections runs in file order.
    // The slot of a name a few sections ahead is asked for early too: the
    // table is larger than the processor's caches for a large file.
    for (size_t i = doc.sections.size(); i-- > 0;) {
        const NameSlots& table = doc.lookup.slots;
        if (i >= kAhead) __builtin_prefetch(table.data() + (hashes[i - kAhead] & (table.size() - 1)));
        LinkFirst(doc, static_cast<uint32_t>(i), hashes[i]);
    }
    if (SlotCount(doc.lookup.used) < doc.lookup.slots.size()) Rehash(doc.lookup.slots, SlotCount(doc.lookup.used));
    return doc;
}

std::vector<std::string_view> Pieces(const Document& doc) {
    std::vector<std::string_view> pieces;
    const std::string_view all = doc.bytes.view();
    auto parsed = [&](const char* p) { return all.data() && p >= all.data() && p <= all.data() + all.size(); };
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
    for (const Section& section : doc.sections) {
        size_t split, resume;
        FileSpans(section, &split, &resume);
        add(section.text().substr(0, split));
        add(section.text().substr(resume));
    }
    return pieces;
}

}  // namespace store::ini

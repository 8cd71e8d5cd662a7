#include "store/ini_document.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "store/ini_lines.h"
#include "store/ini_sections.h"

namespace store::ini {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

constexpr size_t kAhead = 8;

// Where every header line starts.  A header's "[" is its line's first
// byte that is not blank, so the search jumps from one "[" to the next
// (memchr) and looks back to the start of the line, instead of judging
// every line.  Each name is hashed into *hashes while its line is at
// hand, as long as the hashes take at most a 64th of the bytes (a file of
// dense headers would need too much beside its section records); past
// that, *hashes is emptied and the names are hashed by the caller.
OffsetList HeaderStarts(std::string_view bytes, OffsetList* hashes) {
    OffsetList starts;
    bool hashing = true;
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
        std::string_view name;
        if (HeaderNameAt(bytes, begin, &name)) {
            starts.push_back(static_cast<uint32_t>(begin));
            if (hashing && (starts.size() * sizeof(uint32_t) > bytes.size() / 64)) {
                hashing = false;
                *hashes = OffsetList();
            }
            if (hashing) hashes->push_back(static_cast<uint32_t>(HashName(name)));
            // On from the name: a "[" later in its line is not at a line's
            // start, which the look back above tells.
            pos = static_cast<size_t>(name.data() + name.size() - data);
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

std::string_view RecordText(const Document& doc, uint32_t index) {
    const size_t body = doc.body.size();
    const size_t begin = doc.sections[index];
    const size_t end = index + 1 < doc.sections.size() ? doc.sections[index + 1] : body + doc.added.size();
    if (begin < body) return doc.body.substr(begin, end - begin);
    return std::string_view(doc.added).substr(begin - body, end - begin);
}

std::string_view TextAt(const Document& doc, uint32_t index) {
    if (doc.has_extra.Has(index)) {
        const SectionExtra& extra = doc.extras.find(index)->second;
        if (extra.owned) return extra.own;
    }
    return RecordText(doc, index);
}

std::string_view SectionNameAt(const Document& doc, uint32_t index) {
    const std::string_view text = TextAt(doc, index);
    std::string_view name = text.substr(0, 0);
    HeaderNameAt(text, 0, &name);
    return name;
}

namespace {

// The view of section `index`, its name not read yet.
Section ViewAt(const Document& doc, uint32_t index) {
    Section section;
    section.doc = const_cast<Document*>(&doc);
    section.index = index;
    if (doc.has_extra.Has(index)) section.extra = &section.doc->extras.find(index)->second;
    if (section.owned()) {
        section.data = section.extra->own.data();
        section.size = static_cast<uint32_t>(section.extra->own.size());
    } else {
        const std::string_view text = RecordText(doc, index);
        section.data = text.data();
        section.size = static_cast<uint32_t>(text.size());
    }
    return section;
}

}  // namespace

Section SectionAt(const Document& doc, uint32_t index) {
    Section section = ViewAt(doc, index);
    IndexHeader(section);
    return section;
}

std::optional<Section> PlainSectionAt(const Document& doc, uint32_t index, std::string_view name) {
    Section section = ViewAt(doc, index);
    const std::string_view text = section.text();
    const size_t close = name.size() + 1;
    if (text.size() <= close || text[0] != '[' || text[close] != ']' ||
        (close + 1 < text.size() && text[close + 1] != '\n' && text[close + 1] != '\r'))
        return std::nullopt;
    // `name` is trimmed: the bytes match it when the names are the same.
    if (!SameName(text.substr(1, name.size()), name)) return std::nullopt;
    section.name_begin = 1;
    section.name_end = static_cast<uint32_t>(close);
    return section;
}

Section AddSection(Document& doc) {
    NoteChange(doc);
    // Grown by half, not doubled: a kept document should not carry room
    // for many sections it will never get, and a run of added sections
    // should not move the list (and fault in fresh pages) too often.
    if (doc.sections.size() == doc.sections.capacity())
        doc.sections.reserve(doc.sections.size() + doc.sections.size() / 2 + 1);
    doc.sections.push_back(static_cast<uint32_t>(doc.body.size() + doc.added.size()));
    Section section;
    section.doc = &doc;
    section.index = static_cast<uint32_t>(doc.sections.size() - 1);
    section.data = doc.added.data() + doc.added.size();
    return section;
}

bool LastAdded(const Section& section) {
    const Document& doc = *section.doc;
    return !section.owned() && section.index + 1 == doc.sections.size() &&
           doc.sections[section.index] >= doc.body.size();
}

void RemoveSection(Document& doc, uint32_t index) {
    NoteChange(doc);
    doc.removed.Set(index, true);
    doc.repeated.Set(index, false);
    if (doc.has_extra.Has(index)) {
        doc.extras.erase(index);
        doc.has_extra.Set(index, false);
    }
}

std::vector<uint32_t> IndexedSections(const Document& doc) {
    std::vector<uint32_t> indexed;
    for (const auto& [index, extra] : doc.extras)
        if (extra.indexed) indexed.push_back(index);
    std::sort(indexed.begin(), indexed.end(), [](uint32_t a, uint32_t b) { return a > b; });
    return indexed;
}

void IndexEntries(Section& section) {
    if (section.indexed()) return;
    NoteChange(*section.doc);
    MakeExtra(section);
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
    NoteChange(*section.doc);
    if (!section.owned()) {
        DropExtra(section);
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
    const size_t record = section.owned() ? 0 : kExtraBytes;
    if (section.indexed())
        return record + section.extra->entries.capacity() * sizeof(Entry) +
               section.extra->slots.capacity() * sizeof(NameSlot);
    // Before it is built: at most one entry per line, as LineAt ends lines:
    // at a CR, at an LF, and at a CR LF once.
    std::string_view text = section.text().substr(HeaderEnd(section));
    size_t lines = 1;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ++lines;
    return record + lines * sizeof(Entry) + (lines > kWalkedEntries ? SlotCount(lines) * sizeof(NameSlot) : 0);
}

size_t Footprint(const Document& doc) {
    size_t total = sizeof(Document) + doc.bytes.capacity + doc.added.capacity() +
                   doc.sections.capacity() * sizeof(uint32_t) + doc.removed.Bytes() + doc.has_extra.Bytes() +
                   doc.repeated.Bytes() + doc.extras.bucket_count() * sizeof(void*) +
                   doc.lookup.slots.capacity() * sizeof(NameSlot) +
                   (doc.preamble.own ? sizeof(std::string) + doc.preamble.own->capacity() : 0);
    for (const auto& [index, extra] : doc.extras) {
        const Section section = SectionAt(doc, index);
        if (section.indexed()) total += IndexFootprint(section);
        if (section.owned()) total += kExtraBytes + extra.own.capacity();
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
    doc.body = bytes;
    doc.eol = FirstLineEnding(bytes);

    // Where each header starts, first, so that the lookup is sized once.
    OffsetList hashes;
    doc.sections = HeaderStarts(bytes, &hashes);
    const size_t count = doc.sections.size();
    doc.preamble.base = bytes.substr(0, count == 0 ? bytes.size() : doc.sections.front());
    // With a little room, so that a write that adds a section to a file of
    // millions does not need the old and a grown array at once.
    doc.sections.fit(count + count / 64 + 4);
    // The lookup sized once for every header, so that it is not doubled
    // (and every name hashed again) while it fills.  Headers may share
    // names (a file of "[]" lines has one), so at most a sixteenth of the
    // file's size, and cut to what the names need once they are in.
    size_t slots = SlotCount(count);
    while (slots > 1 && slots * sizeof(NameSlot) > bytes.size() / 16) slots /= 2;
    doc.lookup.slots.assign(slots, NameSlot{});
    // In file order.  The lookup's slots are far apart in a large file: the
    // slot a hash gives is asked for kAhead sections before its turn.
    const size_t mask = doc.lookup.slots.size() - 1;
    if (hashes.size() == count) {
        for (size_t i = 0; i < count; ++i) {
            if (i + kAhead < count) __builtin_prefetch(doc.lookup.slots.data() + (hashes[i + kAhead] & mask));
            LinkParsed(doc, static_cast<uint32_t>(i), hashes[i]);
        }
        if (SlotCount(doc.lookup.used) < doc.lookup.slots.size()) Rehash(doc.lookup.slots, SlotCount(doc.lookup.used));
        return doc;
    }
    // Names not hashed yet: the header lines are far apart too, so a header
    // is asked for 2 * kAhead sections before its turn and hashed kAhead
    // before it.
    struct Named {
        std::string_view name;
        uint32_t hash;
    };
    std::array<Named, kAhead> ahead{};
    auto name_at = [&](size_t i) {
        __builtin_prefetch(bytes.data() + doc.sections[std::min(i + kAhead, count - 1)]);
        const std::string_view name = SectionNameAt(doc, static_cast<uint32_t>(i));
        const auto hash = static_cast<uint32_t>(HashName(name));
        __builtin_prefetch(doc.lookup.slots.data() + (hash & mask));
        return Named{name, hash};
    };
    for (size_t i = 0; i < std::min(kAhead, count); ++i) ahead[i] = name_at(i);
    for (size_t i = 0; i < count; ++i) {
        const Named named = ahead[i % kAhead];
        if (i + kAhead < count) ahead[i % kAhead] = name_at(i + kAhead);
        LinkParsed(doc, static_cast<uint32_t>(i), named.name, named.hash);
    }
    if (SlotCount(doc.lookup.used) < doc.lookup.slots.size()) Rehash(doc.lookup.slots, SlotCount(doc.lookup.used));
    return doc;
}

bool AsParsed(const Document& doc) {
    const size_t count = doc.sections.size();
    return !doc.left_alone && !doc.preamble.own && doc.added.empty() && doc.removed.Next(0, count) == count &&
           std::none_of(doc.extras.begin(), doc.extras.end(), [](const auto& extra) { return extra.second.owned; });
}

std::vector<std::string_view> Pieces(const Document& doc) {
    if (AsParsed(doc)) {
        if (doc.bytes.size == 0) return {};
        return {doc.bytes.view()};
    }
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
    // [from, to) of `body` and then `added`, read as one text.
    const size_t body = doc.body.size(), end = body + doc.added.size();
    auto add_records = [&](size_t from, size_t to) {
        const size_t split = std::clamp(body, from, to);
        if (from < split) add(doc.body.substr(from, split - from));
        if (split < to) add(std::string_view(doc.added).substr(split - body, to - split));
    };
    add(doc.bom);
    add(doc.preamble.view());
    // Runs of sections that kept the text of their records come as one
    // piece each (or two, where the parsed bytes end).
    const size_t count = doc.sections.size();
    size_t run = count == 0 ? body : doc.sections.front();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        const bool gone = Removed(doc, i);
        const Section section = gone || !doc.has_extra.Has(i) ? Section{} : SectionAt(doc, index);
        if (!gone && !section.owned()) continue;
        add_records(run, doc.sections[i]);
        run = i + 1 < count ? doc.sections[i + 1] : end;
        if (gone) continue;
        size_t split, resume;
        FileSpans(section, &split, &resume);
        add(section.text().substr(0, split));
        add(section.text().substr(resume));
    }
    add_records(std::min(run, end), end);
    return pieces;
}

}  // namespace store::ini

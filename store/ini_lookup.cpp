/*
 * Finds sections and entries by name, lists them, and converts values between their stored and
 * read forms. A section lookup trims and hashes the name, then probes the document's slot table;
 * the view it returns is what the entry functions work on. Those use the records of an indexed
 * section and walk the lines of any other. Names and values come back as views into the section's
 * text, so an edit of that text can invalidate them.
 */
#include "store/ini_lookup.h"

#include <algorithm>
#include <iterator>

#include "store/ini_sections.h"

namespace store::ini {

namespace {

// FindSection, inlined into both of its faces: a repeated read goes
// through the one without the probe.
inline std::optional<Section> FindSectionProbing(const Document& doc, std::string_view name, size_t hash,
                                                 Probe* probe) {
    // With no slots there is nothing to probe. The hash is still handed out, because LinkNew
    // probes again by it once it has grown the table.
    if (doc.lookup.slots.empty()) {
        *probe = {0, static_cast<uint32_t>(hash)};
        return std::nullopt;
    }
    // The view of a section whose hash agrees is made once: it reads the
    // name the comparison needs.
    const bool plain = name.find('\0') == std::string_view::npos;
    std::optional<Section> found;
    *probe = ProbeHash(doc.lookup.slots, hash, [&](uint32_t i) {
        if (plain && (found = PlainSectionAt(doc, i, name))) return true;
        found = SectionAt(doc, i);
        return SameName(SectionName(*found), name);
    });
    // The slot decides, not `found`: after a hash collision `found` may still hold the last
    // candidate whose name differed.
    if (doc.lookup.slots[probe->slot].held == 0) return std::nullopt;
    return found;
}

}  // namespace

std::optional<Section> FindSection(const Document& doc, std::string_view name) {
    Probe probe;
    name = Trim(name);
    return FindSectionProbing(doc, name, HashName(name), &probe);
}

std::optional<Section> FindSection(const Document& doc, std::string_view name, Probe* probe) {
    name = Trim(name);
    return FindSectionProbing(doc, name, HashName(name), probe);
}

std::optional<Section> FindSectionHashed(const Document& doc, std::string_view name, size_t hash, Probe* probe) {
    return FindSectionProbing(doc, name, hash, probe);
}

// `name` is compared as given; unlike FindSection, nothing here trims it.
std::optional<Entry> FindEntry(const Section& section, std::string_view name) {
    if (section.indexed()) {
        const std::optional<HeldEntry> held = FindHeld(section, name);
        if (!held) return std::nullopt;
        return section.extra->entries[held->index];
    }
    std::optional<Entry> found;
    WalkEntries(section, [&](const Entry& entry) {
        if (SameName(EntryName(section, entry), name)) found = entry;
        // True ends the walk, so the first of several equal names wins.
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
    std::vector<Entry> entries;
    if (section.indexed()) {
        const std::vector<Entry>& all = section.extra->entries;
        // Deleted lines leave dead records behind until the list is compacted: 10 records with 3
        // dead reserve room for 7.
        entries.reserve(all.size() - section.extra->dead);
        std::copy_if(all.begin(), all.end(), std::back_inserter(entries), [](const Entry& e) { return !Dead(e); });
        return entries;
    }
    WalkEntries(section, [&](const Entry& entry) {
        entries.push_back(entry);
        return false;
    });
    return entries;
}

std::vector<std::string_view> EntryNames(const Section& section) {
    std::vector<std::string_view> names;
    if (section.indexed()) names.reserve(section.extra->entries.size() - section.extra->dead);
    auto add = [&](const Entry& entry) {
        if (!Dead(entry)) names.push_back(EntryName(section, entry));
        // False keeps WalkEntries going; the loop over the records ignores it.
        return false;
    };
    if (section.indexed()) {
        for (const Entry& entry : section.extra->entries) add(entry);
    } else {
        WalkEntries(section, add);
    }
    return names;
}

std::vector<std::string_view> SectionNames(const Document& doc, EmptyName empty) {
    std::vector<std::string_view> names;
    names.reserve(doc.sections.size());
    for (size_t i = 0; i < doc.sections.size(); ++i) {
        // A removed section keeps its place in the list, so it has to be skipped here.
        if (Removed(doc, i)) continue;
        const std::string_view name = SectionNameAt(doc, static_cast<uint32_t>(i));
        if (!name.empty() || empty == EmptyName::kept) names.push_back(name);
    }
    return names;
}

std::string_view Unquote(std::string_view text) {
    // The size test keeps a lone quote from matching itself as both ends. Only one pair comes off:
    // ""a"" gives "a".
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

std::string QuoteForRead(std::string_view value) {
    const bool blank_ends = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    // An unchanged size means a read would strip no quotes. So "a" is stored as ""a"", while an
    // empty value or one with a single leading quote stays as it is.
    if (!blank_ends && Unquote(value).size() == value.size()) return std::string(value);
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted += value;
    quoted += '"';
    return quoted;
}

}  // namespace store::ini

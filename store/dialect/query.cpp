// The queries of a parsed view.
#include <regex.h>

#include <unordered_set>

#include "store/dialect/document.h"
#include "store/dialect/rules.h"

namespace store::dialect {
namespace {

// Answers read-only questions about a parsed view, whose sections, assignments and sources refer
// to one another by index. A name from the caller is folded to a key by the dialect's rules, the
// key finds a section, and that section's assignments are narrowed by entry key and then by the
// dialect's repeat rule. A default section, where the dialect has one, answers for keys the
// section lacks. Results that are pointers or string views borrow from the view and last only
// while it lives unchanged; the optional strings are copies.
std::string_view Piece(const View& view, uint32_t source, Span span) {
    return Bytes(view, source).substr(span.begin, span.size());
}

// The section's assignments of one key, file order.
std::vector<uint32_t> OfKey(const View& view, const Section& section, const std::string& key) {
    // The comparison is byte for byte, so the key must already be folded as EntryKey does it.
    std::vector<uint32_t> found;
    for (uint32_t i : section.assignments)
        if (view.assignments[i].key == key) found.push_back(i);
    return found;
}

// Which of an entry's assignments the dialect's repeat rule reads.
std::vector<uint32_t> ByRepeatRule(const View& view, std::vector<uint32_t> all, const std::string& key) {
    // front() and back() below need at least one element.
    if (all.empty()) return all;
    switch (view.dialect->repeated_entries) {
    case RepeatedEntry::first_wins: return {all.front()};
    case RepeatedEntry::last_wins: return {all.back()};
    // An empty value drops everything gathered before it: values `a`, empty, `b` at 3, 5, 8 give
    // {8}, and `a`, empty gives an empty list.
    case RepeatedEntry::list_with_reset: {
        std::vector<uint32_t> list;
        for (uint32_t i : all) {
            // An assignment with no value at all is not a reset; it joins the list like any other.
            std::optional<std::string_view> value = ValueOf(view, view.assignments[i]);
            if (value && value->empty())
                list.clear();
            else
                list.push_back(i);
        }
        return list;
    }
    case RepeatedEntry::bracketed_list:
        // A key such as `ext[]` keeps each of its assignments, while `ext` keeps the last. The
        // size test makes a bare `[]` an ordinary key.
        if (key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0) return all;
        return {all.back()};
    }
    return all;
}

// What a string holds outside itself: nothing while its text fits in the
// object (short names and values, the most of them).
size_t HeapOf(const std::string& s) {
    const char* object = reinterpret_cast<const char*>(&s);
    const bool inside = s.data() >= object && s.data() < object + sizeof(std::string);
    // capacity() leaves out the terminating null, which the heap block holds too.
    return inside ? 0 : s.capacity() + 1;
}

}  // namespace

std::string_view Bytes(const View& view, uint32_t source) { return *view.sources[source].bytes; }

// Nothing means an entry without a value, which differs from a value that is present but empty;
// the reset rule depends on that difference. Decoded text, where the assignment has it, takes
// precedence over the raw bytes of the source.
std::optional<std::string_view> ValueOf(const View& view, const Assignment& a) {
    if (!a.has_value) return std::nullopt;
    if (a.decoded != kNone) return view.decoded[a.decoded];
    return Piece(view, a.source, a.raw);
}

std::optional<std::string> OwnValue(const View& view, const Assignment& a) {
    std::optional<std::string_view> value = ValueOf(view, a);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

size_t Footprint(const View& view) {
    // Vectors are counted by capacity rather than size, since reserved room is memory held as
    // well. The total is an estimate and leaves out the allocator's own overhead.
    size_t bytes = sizeof(View) + HeapOf(view.eol);
    for (const Source& s : view.sources) bytes += sizeof(Source) + HeapOf(s.path) + s.bytes->capacity();
    bytes += view.headers.capacity() * sizeof(HeaderLine);
    for (const HeaderLine& h : view.headers) bytes += HeapOf(h.key);
    bytes += view.assignments.capacity() * sizeof(Assignment);
    for (const Assignment& a : view.assignments) bytes += HeapOf(a.key);
    bytes += view.decoded.capacity() * sizeof(std::string);
    for (const std::string& value : view.decoded) bytes += HeapOf(value);
    bytes += view.sections.capacity() * sizeof(Section);
    for (const Section& s : view.sections)
        bytes += HeapOf(s.name) + HeapOf(s.key) + (s.headers.capacity() + s.assignments.capacity()) * sizeof(uint32_t);
    // A node of the section index: the key, its hash and two pointers.
    bytes += view.section_index.size() * (sizeof(std::string) + 4 * sizeof(void*)) +
             view.section_index.bucket_count() * sizeof(void*);
    for (const Problem& p : view.problems) bytes += sizeof(Problem) + HeapOf(p.what);
    return bytes;
}

std::string ListedName(const View& view, const Assignment& a) {
    // Either the folded key or the spelling found in the source, so two assignments of one key can
    // be listed under different names.
    if (view.dialect->lists_entry_keys) return a.key;
    return std::string(Piece(view, a.source, a.name));
}

std::string FullKey(const View& view, const Assignment& a) {
    std::string name = ListedName(view, a);
    // Without a section, or in one whose key is empty, the name stands alone with no leading dot;
    // otherwise entry `editor` of section `core` gives `core.editor`.
    if (a.section == kNone || view.sections[a.section].key.empty()) return name;
    const Section& s = view.sections[a.section];
    return (view.dialect->lists_entry_keys ? s.key : s.name) + "." + name;
}

std::vector<std::string> SectionNames(const View& view) {
    std::vector<std::string> names;
    const std::string_view default_section = view.dialect->default_section;
    for (const Section& s : view.sections) {
        // The entries before any header have no name to list; `[]` names
        // the empty section, which is listed as every other.
        if (s.headers.empty() || (!default_section.empty() && s.key == default_section)) continue;
        names.push_back(s.name);
    }
    return names;
}

const Section* FindSection(const View& view, std::string_view face_name) {
    // The key may point into this room, so the room has to outlive the lookup below.
    KeyRoom room;
    const std::optional<std::string_view> key = SectionKey(*view.dialect, face_name, room);
    // SectionKey may give no key for a name; the caller then sees the same null as for a section
    // that is not there.
    return key ? FindSectionByKey(view, *key) : nullptr;
}

const Section* FindSectionByKey(const View& view, std::string_view key) {
    auto it = view.section_index.find(std::string(key));
    if (it != view.section_index.end()) return &view.sections[it->second];
    // Reached only when the index has no empty key, so an indexed section with that key wins over
    // the global one.
    if (key.empty() && view.global != kNone) return &view.sections[view.global];
    return nullptr;
}

const Section* DefaultSection(const View& view) {
    if (view.dialect->default_section.empty()) return nullptr;
    // The default's name is looked up without folding, so the dialect must state it in key form.
    auto it = view.section_index.find(std::string(view.dialect->default_section));
    return it == view.section_index.end() ? nullptr : &view.sections[it->second];
}

std::vector<uint32_t> GetAll(const View& view, std::string_view section, std::string_view entry) {
    const Section* s = FindSection(view, section);
    // A missing section and a missing key both give an empty list. Neither the repeat rule nor the
    // default section plays a part here.
    if (!s) return {};
    return OfKey(view, *s, EntryKey(*view.dialect, entry));
}

std::vector<uint32_t> Effective(const View& view, std::string_view section, std::string_view entry) {
    const Section* s = FindSection(view, section);
    if (!s) return {};
    std::string key = EntryKey(*view.dialect, entry);
    std::vector<uint32_t> found = ByRepeatRule(view, OfKey(view, *s, key), key);
    const Section* fallback = DefaultSection(view);
    // The default section replaces an empty result and is never merged with a non-empty one. A
    // list reset to nothing counts as empty, so it falls through too.
    if (found.empty() && fallback && fallback != s) found = ByRepeatRule(view, OfKey(view, *fallback, key), key);
    return found;
}

namespace {

// The first or the last assignment of the key in the section.
const Assignment* FirstOf(const View& view, const Section& section, std::string_view key) {
    for (uint32_t i : section.assignments)
        if (view.assignments[i].key == key) return &view.assignments[i];
    return nullptr;
}

const Assignment* LastOf(const View& view, const Section& section, std::string_view key) {
    const std::vector<uint32_t>& in = section.assignments;
    // Walking backwards lets the scan stop at the first match, which is the last in file order.
    for (auto it = in.rbegin(); it != in.rend(); ++it)
        if (view.assignments[*it].key == key) return &view.assignments[*it];
    return nullptr;
}

// An empty assignment of a list that it resets (systemd's `ExecStart=`).
bool Resets(const View& view, const Assignment& a) {
    if (view.dialect->repeated_entries != RepeatedEntry::list_with_reset) return false;
    const std::optional<std::string_view> value = ValueOf(view, a);
    return value && value->empty();
}

}  // namespace

// Effective's last, without its lists: whatever the repeat rule, the value
// read is that of the first (first wins) or the last assignment of the
// key; a list read is that of its last assignment, and one reset to
// nothing is empty.  The default section answers where the section has
// no value: none of the key, or a list reset to nothing.
const Assignment* Lookup(const View& view, const Section& section, std::string_view entry, const EntryIndex* index) {
    // The key may point into this object, which therefore stays in scope until the last use of the
    // key.
    const HeldEntryKey held(*view.dialect, entry);
    const std::string_view key = held.key();
    const bool first = view.dialect->repeated_entries == RepeatedEntry::first_wins;
    const Assignment* found = nullptr;
    // The index must have been built from this same section, as nothing here checks it. It spares
    // a scan of the section; the default section is scanned regardless.
    if (index) {
        auto it = index->find(key);
        if (it != index->end()) found = &view.assignments[first ? it->second.first : it->second.second];
    } else {
        found = first ? FirstOf(view, section, key) : LastOf(view, section, key);
    }
    // Looking at one assignment is enough for a list: if the last one is not empty it ends the
    // list, and if it is empty the list is empty.
    if (found && !Resets(view, *found)) return found;
    const Section* fallback = DefaultSection(view);
    if (!fallback || fallback == &section) return found;
    const Assignment* from_default = first ? FirstOf(view, *fallback, key) : LastOf(view, *fallback, key);
    // When the default has no value to offer either, the section's own result stands: its
    // resetting assignment, which reads as empty, or null.
    return from_default && !Resets(view, *from_default) ? from_default : found;
}

EntryIndex IndexEntries(const View& view, const Section& section) {
    EntryIndex index;
    index.reserve(section.assignments.size());
    for (uint32_t i : section.assignments) {
        // try_emplace leaves an existing pair alone, so the first position stays and only the
        // second moves: a key at 2, 5 and 9 ends as (2, 9).
        auto [it, added] = index.try_emplace(view.assignments[i].key, i, i);
        if (!added) it->second.second = i;
    }
    return index;
}

// The outer optional is empty when no entry was found, the inner one when the entry exists but has
// no value.
std::optional<std::optional<std::string>> Get(const View& view, std::string_view section, std::string_view entry) {
    const Section* s = FindSection(view, section);
    const Assignment* found = s ? Lookup(view, *s, entry) : nullptr;
    if (!found) return std::nullopt;
    return OwnValue(view, *found);
}

// GLib's g_get_locale_variants: lang[_TERRITORY][.CODESET][@MODIFIER]
// with the parts left out in turn, modifier kept longest.
std::vector<std::string> LocaleVariants(std::string_view locale) {
    // Parts are cut from the right, so a dot or underscore inside the modifier is not taken for a
    // codeset or territory. Each part keeps its separator, ready to be joined again.
    size_t at = locale.find('@');
    std::string_view modifier = at == std::string_view::npos ? "" : locale.substr(at);
    locale = locale.substr(0, at);
    size_t dot = locale.find('.');
    std::string_view codeset = dot == std::string_view::npos ? "" : locale.substr(dot);
    locale = locale.substr(0, dot);
    size_t underscore = locale.find('_');
    std::string_view territory = underscore == std::string_view::npos ? "" : locale.substr(underscore);
    std::string_view lang = locale.substr(0, underscore);
    std::vector<std::string> out;
    for (int i = 7; i >= 0; --i) {  // bits: 4 modifier, 2 territory, 1 codeset
        // Skipping a combination that asks for an absent part avoids duplicates: `de_DE` passes
        // only at 2 and 0, giving `de_DE`, `de`. With `de_DE@euro` the order is `de_DE@euro`,
        // `de@euro`, `de_DE`, `de`.
        if (((i & 4) && modifier.empty()) || ((i & 2) && territory.empty()) || ((i & 1) && codeset.empty())) continue;
        out.push_back(std::string(lang) + std::string((i & 2) ? territory : "") + std::string((i & 1) ? codeset : "") +
                      std::string((i & 4) ? modifier : ""));
    }
    return out;
}

std::string LocalizedEntry(const View& view, std::string_view section, std::string_view entry,
                           std::string_view locale) {
    if (view.dialect->localized_keys && !locale.empty())
        for (const std::string& variant : LocaleVariants(locale)) {
            std::string name = std::string(entry) + "[" + variant + "]";
            // Get also consults the default section, so a variant found there beats a less
            // specific one in the section itself. An entry without a value still counts as found.
            if (Get(view, section, name)) return name;
        }
    // The plain name is returned without checking that it exists; callers learn that from their
    // own lookup.
    return std::string(entry);
}

std::optional<std::optional<std::string>> GetLocalized(const View& view, std::string_view section,
                                                       std::string_view entry, std::string_view locale) {
    return Get(view, section, LocalizedEntry(view, section, entry, locale));
}

std::optional<std::vector<std::string>> GetList(const View& view, std::string_view section, std::string_view entry) {
    if (!view.dialect->list) return std::nullopt;
    std::vector<uint32_t> found = Effective(view, section, entry);
    if (found.empty()) return std::nullopt;
    // Only the last effective assignment is split, even where the repeat rule keeps several.
    const Assignment& a = view.assignments[found.back()];
    if (!a.has_value) return std::nullopt;
    // The dialect's splitter gets the raw source text, not the decoded value, so any quoting or
    // escapes are still in it.
    return view.dialect->list(Piece(view, a.source, a.raw));
}

std::vector<Item> Items(const View& view, std::string_view section) {
    std::vector<Item> items;
    const Section* s = FindSection(view, section);
    if (!s) return items;
    // Shared by both passes, so a key listed from the section hides the same key in the default
    // section.
    std::unordered_set<std::string> seen;
    auto add_from = [&](const Section& from) {
        for (uint32_t i : from.assignments) {
            const Assignment& a = view.assignments[i];
            // A key takes the place of its first appearance but the value of its effective
            // assignment: with last wins, `a=1`, `b=2`, `a=3` lists `a` as 3, then `b`.
            if (!seen.insert(a.key).second) continue;
            std::vector<uint32_t> all = OfKey(view, from, a.key);
            std::vector<uint32_t> effective = ByRepeatRule(view, all, a.key);
            if (effective.empty()) effective = {all.back()};  // a list reset to nothing: empty
            const Assignment& e = view.assignments[effective.back()];
            items.push_back(Item{ListedName(view, e), OwnValue(view, e), effective.back()});
        }
    };
    add_from(*s);
    const Section* fallback = DefaultSection(view);
    if (fallback && fallback != s) add_from(*fallback);
    return items;
}

std::vector<uint32_t> Match(const View& view, std::string_view pattern, bool* bad_pattern) {
    std::vector<uint32_t> found;
    regex_t re;
    // regcomp needs null-terminated text, which a string view does not promise.
    std::string text(pattern);
    if (regcomp(&re, text.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        // The flag is what tells a pattern that does not compile from one that matches nothing,
        // since both return an empty list.
        if (bad_pattern) *bad_pattern = true;
        return found;
    }
    if (bad_pattern) *bad_pattern = false;
    for (uint32_t i = 0; i < view.assignments.size(); ++i) {
        const Assignment& a = view.assignments[i];
        if (a.section == kNone) continue;
        // The search is not anchored: `core` matches `core.editor` and `score.x` alike, unless the
        // pattern has `^` or `$`.
        if (regexec(&re, FullKey(view, a).c_str(), 0, nullptr, 0) == 0) found.push_back(i);
    }
    // Frees what regcomp allocated; an early return added to the loop above would have to do this
    // as well.
    regfree(&re);
    return found;
}

}  // namespace store::dialect

// The dialect engine's profile rules against the store's own parser, on any
// bytes: both must give the same answers.  The input is a file's bytes.
// Both sides are asked through their own queries for:
//   - the section list: names in file order, a repeated name once, where
//     it first appears;
//   - each listed section's entry list (the first section of its name);
//   - the value a plain read gives for each name the file holds, and for
//     names it does not (every line's text before any `=`, a name in
//     other case or with blanks around it, the empty name), asked in every
//     section the file holds and in some it does not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/dialect/document.h"
#include "store/ini_document.h"
#include "store/ini_lookup.h"
#include "store/names.h"

namespace {

// Stops on a disagreement, naming what differs.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "profile rules disagree: %s\n", what);
    std::abort();
}

// Names asked of both sides: at most this many, so that a large input
// costs no more than a small one.
constexpr size_t kMaxNames = 24;

// The names to ask for: what each line holds before its first `=` (or the
// whole line), then each of those respelled: upper case, with blanks.
// Names with a NUL are left out: the faces pass names as C strings.
std::vector<std::string> NamesToAsk(std::string_view bytes) {
    std::vector<std::string> names{"", "k"};
    for (size_t at = 0; at < bytes.size() && names.size() < kMaxNames / 2;) {
        size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        line = line.substr(0, line.find('='));
        if (!line.empty() && line.front() == '[') line.remove_prefix(1);
        if (!line.empty() && line.back() == ']') line.remove_suffix(1);
        if (line.find('\0') == std::string_view::npos) names.emplace_back(line);
        at = end + 1;
    }
    for (size_t i = 2, n = names.size(); i < n; ++i) {
        std::string upper = names[i];
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        names.push_back(upper);
        names.push_back(" " + names[i] + "\t");
    }
    return names;
}

// The value a plain read of the store gives: the first entry of the name
// in the first section of its name, trimmed, one pair of quotes off.
std::optional<std::string> ByTheStore(const store::ini::Document& doc, std::string_view section,
                                      std::string_view entry) {
    const std::optional<store::ini::Section> s = store::ini::FindSection(doc, section);
    if (!s) return std::nullopt;
    std::optional<store::ini::Entry> e = store::ini::FindEntry(*s, entry);
    if (!e) return std::nullopt;
    return std::string(store::ini::Unquote(store::ini::EntryValue(*s, *e)));
}

// The same by the dialect engine (a profile entry always has a value).
std::optional<std::string> ByTheEngine(const store::dialect::View& view, std::string_view section,
                                       std::string_view entry) {
    std::optional<std::optional<std::string>> got = store::dialect::Get(view, section, entry);
    if (!got) return std::nullopt;
    Check(got->has_value(), "a profile entry without a value");
    return **got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const store::ini::Document doc = store::ini::Parse(bytes);
    const store::dialect::View view =
        store::dialect::Parse(store::dialect::kProfile, "f.ini", std::make_shared<const std::string>(bytes));

    // The section list: the store lists every header, the engine each
    // name once.
    std::vector<std::string> listed;
    for (std::string_view name : store::ini::SectionNames(doc, store::ini::EmptyName::kept)) {
        bool seen = false;
        for (const std::string& s : listed) seen = seen || store::ini::SameName(s, name);
        if (!seen) listed.emplace_back(name);
    }
    Check(store::dialect::SectionNames(view) == listed, "section list");

    // Each section's entries, in file order, and each one's value.
    for (const std::string& name : listed) {
        const std::optional<store::ini::Section> s = store::ini::FindSection(doc, name);
        const store::dialect::Section* d = store::dialect::FindSection(view, name);
        Check(s && d != nullptr, "a listed section not found");
        std::vector<std::string_view> entries = store::ini::EntryNames(*s);
        Check(entries.size() == d->assignments.size(), "number of entries");
        for (size_t i = 0; i < entries.size(); ++i) {
            Check(store::dialect::ListedName(view, view.assignments[d->assignments[i]]) == entries[i], "entry name");
            Check(ByTheEngine(view, name, entries[i]) == ByTheStore(doc, name, entries[i]), "value of a listed entry");
        }
    }

    // Names the file may or may not hold, in sections it may or may not.
    const std::vector<std::string> names = NamesToAsk(bytes);
    for (const std::string& section : names) {
        Check(!store::ini::FindSection(doc, section) == (store::dialect::FindSection(view, section) == nullptr),
              "whether a section is found");
        if (!store::ini::FindSection(doc, section)) continue;
        for (const std::string& entry : names)
            Check(ByTheEngine(view, section, entry) == ByTheStore(doc, section, entry), "value of a name asked");
    }
    return 0;
}

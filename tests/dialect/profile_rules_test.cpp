// The dialect engine under the profile rules reads every file as the
// store's own profile document does.
#include <gtest/gtest.h>

#include <optional>

#include "store/dialect/document.h"
#include "store/ini_document.h"
#include "store/ini_lookup.h"
#include "store/names.h"

namespace store::dialect {
namespace {

// What the profile reads give: section names once each, and for the first
// section of each name its entry names (duplicates too) and the value of
// each name.
struct Reads {
    // The three vectors run in step: names[i] and values[i] belong to sections[i], and
    // values[i][j] to names[i][j]. The defaulted comparison is exact, so the same sections in
    // another order, or a name spelled in another case, make the two readers differ.
    std::vector<std::string> sections;
    std::vector<std::vector<std::string>> names;
    std::vector<std::vector<std::string>> values;
    bool operator==(const Reads&) const = default;
};

Reads ByTheStore(const std::string& text) {
    ini::Document doc = ini::Parse(text);
    Reads reads;
    for (std::string_view name : ini::SectionNames(doc, ini::EmptyName::kept)) {
        bool seen = false;
        for (const std::string& s : reads.sections) seen = seen || ini::SameName(s, name);
        // Skipping a repeat leaves one row per name. In the text that opens with [S] and then [s],
        // the row "S" holds k=1 alone and nothing of the later section.
        if (seen) continue;
        reads.sections.emplace_back(name);
        const std::optional<ini::Section> section = ini::FindSection(doc, name);
        std::vector<std::string> names, values;
        for (std::string_view entry : ini::EntryNames(*section)) {
            names.emplace_back(entry);
            // The value is looked up by name, not by position, so an entry listed twice shows the
            // same value twice. Unquote is applied on this side only: the engine's Get must return
            // its value already unquoted to match.
            values.emplace_back(ini::Unquote(ini::EntryValue(*section, *ini::FindEntry(*section, entry))));
        }
        reads.names.push_back(names);
        reads.values.push_back(values);
    }
    return reads;
}

Reads ByTheEngine(const std::string& text) {
    View view = Parse(kProfile, "f.ini", std::make_shared<const std::string>(text));
    Reads reads;
    // Nothing here drops repeated names, so a name that the engine lists twice fails the
    // comparison.
    for (const std::string& name : SectionNames(view)) {
        reads.sections.push_back(name);
        const Section* section = FindSection(view, name);
        std::vector<std::string> names, values;
        for (uint32_t i : section->assignments) {
            std::string entry = ListedName(view, view.assignments[i]);
            names.push_back(entry);
            // The outer optional is empty for a missing entry and the inner one for a name without
            // a value. Either makes value() throw, which fails the test.
            values.push_back(Get(view, name, entry).value().value());
        }
        reads.names.push_back(names);
        reads.values.push_back(values);
    }
    return reads;
}

TEST(ProfileRules, ReadLikeTheStoresDocument) {
    using namespace std::string_literals;
    // The text with NUL bytes needs its s suffix: built from a plain literal, the string would end
    // at the first NUL and the bytes after it would never be tested.
    const std::string files[] = {
        "[s]\nk=v\n",
        "pre=1\n[s]\n k = v \n;c=1\n  ;d=2\n#e=3\nno equals\n=empty name\n",
        "[s]\nk=\"quoted\"\nj=' single '\nm=\"unbalanced\nn=\"\"\n",
        "[S]\nk=1\n[s]\nk=2\nK=3\n[t]\n[ s ]\nx=4\n",
        "[a]\r\nk=1\r\n[b]\rk=2\r[c]\nk=3",
        "[a]\nk=1\0junk\nj\0=2\n[b\0]\nx=1\n"s,
        "[a]\x1a\nk\x1a=\x1av\x1a\n",
        "\xEF\xBB\xBF[bom]\nk=1\n",
        "\xFF\xFE[utf16]\nk=1\n",
        "\xFE\xFF[utf16]\nk=1\n",
        "[]\nk=1\n[a]]\nj=2\n  [ spaced ]  tail\nm=3\n[open\nq=4\n",
        "[a]\nk==v=w\n[k]=x\n",
        "",
        "no sections at all\nk=1\n",
    };
    for (const std::string& text : files) EXPECT_EQ(ByTheEngine(text), ByTheStore(text)) << text;
}

}  // namespace
}  // namespace store::dialect

// Whether two dialect views read alike in every part a query or an edit
// consults: for checks that a view built in part (an edit's re-read of
// one section, a read of one section's lines) is the view a whole parse
// gives.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "store/dialect/document.h"

namespace store::dialect::testing {

inline bool SameSpan(Span a, Span b) { return a.begin == b.begin && a.end == b.end; }

// "" when alike, else the first part that differs.
inline std::string ViewDifference(const View& a, const View& b) {
    if (a.dialect != b.dialect || Bytes(a, 0) != Bytes(b, 0)) return "dialect or bytes";
    if (a.sources.size() != b.sources.size() || a.bom != b.bom || a.eol != b.eol) return "sources, bom or eol";
    if (a.headers.size() != b.headers.size()) return "header count";
    for (size_t i = 0; i < a.headers.size(); ++i) {
        const HeaderLine &x = a.headers[i], &y = b.headers[i];
        if (x.source != y.source || x.section != y.section || !SameSpan(x.line, y.line) || !SameSpan(x.name, y.name) ||
            x.key != y.key)
            return "header " + std::to_string(i);
    }
    if (a.assignments.size() != b.assignments.size()) return "assignment count";
    for (size_t i = 0; i < a.assignments.size(); ++i) {
        const Assignment &x = a.assignments[i], &y = b.assignments[i];
        if (x.source != y.source || x.header != y.header || x.section != y.section || !SameSpan(x.lines, y.lines) ||
            !SameSpan(x.name, y.name) || !SameSpan(x.raw, y.raw) || !SameSpan(x.comment, y.comment) ||
            !SameSpan(x.locale, y.locale) || x.delimited != y.delimited || x.key != y.key ||
            ValueOf(a, x) != ValueOf(b, y))
            return "assignment " + std::to_string(i);
    }
    if (a.sections.size() != b.sections.size() || a.section_index != b.section_index || a.global != b.global)
        return "sections";
    for (size_t i = 0; i < a.sections.size(); ++i) {
        const Section &x = a.sections[i], &y = b.sections[i];
        if (x.name != y.name || x.key != y.key || x.headers != y.headers || x.assignments != y.assignments)
            return "section " + std::to_string(i);
    }
    if (a.directives.size() != b.directives.size()) return "directive count";
    for (size_t i = 0; i < a.directives.size(); ++i)
        if (a.directives[i].source != b.directives[i].source || !SameSpan(a.directives[i].line, b.directives[i].line))
            return "directive " + std::to_string(i);
    if (a.problems.size() != b.problems.size()) return "problems";
    return "";
}

// What the queries of one section give, as plain text to compare.
// Marks an answer of Get that is not the effective value's.
inline constexpr std::string_view kNotEffective = " (not the effective value)";

// `*not_effective`, where given, tells whether any answer was so marked
// (a value may hold the mark's text too).
inline std::string SectionAnswers(const View& v, const std::string& section, const std::set<std::string>& entries,
                                  const std::vector<std::string>& locales, bool* not_effective = nullptr) {
    if (not_effective) *not_effective = false;
    auto shown = [](const std::optional<std::optional<std::string>>& got) {
        return !got ? std::string("missing") : !*got ? std::string("no value") : "=" + **got;
    };
    std::string out = FindSection(v, section) ? "found\n" : "none\n";
    for (const Item& item : Items(v, section))
        out += item.name + " " + shown(std::optional<std::optional<std::string>>(item.value)) + " " +
               FullKey(v, v.assignments[item.assignment]) + "\n";
    for (const std::string& entry : entries) {
        const std::optional<std::optional<std::string>> got = Get(v, section, entry);
        out += entry + ": " + shown(got);
        // A plain read gives the last of the effective values, or of every
        // value where a list was reset to nothing.
        std::vector<uint32_t> read = Effective(v, section, entry);
        if (read.empty() && v.dialect->repeated_entries == RepeatedEntry::list_with_reset)
            read = GetAll(v, section, entry);
        using Plain = std::optional<std::optional<std::string>>;
        if (got != (read.empty() ? Plain() : Plain(OwnValue(v, v.assignments[read.back()])))) {
            out += kNotEffective;
            if (not_effective) *not_effective = true;
        }
        for (uint32_t i : GetAll(v, section, entry)) out += " all " + ListedName(v, v.assignments[i]);
        for (uint32_t i : Effective(v, section, entry))
            out += " effective " + OwnValue(v, v.assignments[i]).value_or("-");
        if (std::optional<std::vector<std::string>> list = GetList(v, section, entry))
            for (const std::string& item : *list) out += " item " + item;
        for (const std::string& locale : locales) out += " " + locale + shown(GetLocalized(v, section, entry, locale));
        out += "\n";
    }
    return out;
}

// "" when every section of `whole` (and the empty name and one of no
// section) reads alike in the parts' view of it and in `whole`, else the
// first section that differs and how.
inline std::string PartsDifference(const Parts& parts, const View& whole) {
    std::set<std::string> sections{"", "no such section"}, entries{"no such entry"};
    for (const Section& s : whole.sections) sections.insert(s.name);
    for (const Assignment& a : whole.assignments) {
        entries.insert(ListedName(whole, a));
        entries.insert(std::string(Bytes(whole, a.source).substr(a.name.begin, a.name.size())));
    }
    const std::vector<std::string> locales{"de_DE.UTF-8@euro", "fr"};
    for (const std::string& section : sections) {
        bool not_effective = false;
        std::string want = SectionAnswers(whole, section, entries, locales, &not_effective);
        if (not_effective) return "[" + section + "]: whole\n" + want;
        const Found found = parts.Find(section);
        std::string got = SectionAnswers(*found.view, section, entries, locales);
        if (got != want) return "[" + section + "]: whole\n" + want + "parts\n" + got;
        if (found.section != FindSection(*found.view, section)) return "[" + section + "]: another section found";
        if (found.section && found.entries)
            for (const std::string& entry : entries)
                if (Lookup(*found.view, *found.section, entry, found.entries) !=
                    Lookup(*found.view, *found.section, entry))
                    return "[" + section + "] " + entry + ": the entry index finds another assignment";
    }
    return ViewDifference(parts.Whole(), whole).empty() ? "" : "whole: " + ViewDifference(parts.Whole(), whole);
}

}  // namespace store::dialect::testing

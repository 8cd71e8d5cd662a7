// Whether two dialect views read alike in every part a query or an edit
// consults: for checks that a view built in part (an edit's re-read of
// one section) is the view a whole parse gives.
#pragma once

#include <string>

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

}  // namespace store::dialect::testing

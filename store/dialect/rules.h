// Helpers the rule sets share (the usual rules themselves are declared in
// dialect.h).  For the rule files of store/dialect/ only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/dialect/dialect.h"

namespace store::dialect::rules {

// Is `c` one of the dialect's blanks?
// Every dialect's blanks are spaces or control bytes (a test holds them
// to it), so the bytes of names and values are told at once; a loop over
// the few blanks costs less than a search.
inline bool IsBlank(const Dialect& d, char c) {
    if (static_cast<unsigned char>(c) > ' ') return false;
    for (char blank : d.blanks)
        if (blank == c) return true;
    return false;
}
std::string_view Trim(const Dialect& d, std::string_view text);
// Is `line` (its text, without the line ending) a comment line: a comment
// character first, after blanks where the dialect lets comments be
// indented?
inline bool IsCommentLine(const Dialect& d, std::string_view line) {
    size_t at = 0;
    while (at < line.size() && IsBlank(d, line[at])) ++at;
    return at < line.size() && d.comment_chars.find(line[at]) != std::string_view::npos &&
           (d.indented_comments || at == 0);
}
// Where the line holding `at` ends its text (before CR LF, LF, or a lone
// CR where the dialect ends lines so).
size_t TextEnd(const Dialect& d, std::string_view text, size_t at);
// The key of a section named by a face, blanks and all: for dialects whose
// readers keep the blanks of a section's name.
std::optional<std::string_view> ExactSectionKey(const Dialect& d, std::string_view face_name, KeyRoom& room);
// `raw` with each backslash escape replaced by the byte `decode` gives for
// the byte after the backslash; one it gives 0 for, and a backslash at the
// end, are kept as written.
std::string Unescape(std::string_view raw, char (*decode)(char escaped));

}  // namespace store::dialect::rules

// Helpers the rule sets share (the usual rules themselves are declared in
// dialect.h).  For the rule files of store/dialect/ only.
#pragma once

#include <cstdint>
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

// Eight bytes at once, for the folds of the names a query is given: the
// high bit of each byte of `word` that is from `first` through `last`
// (both ASCII; a byte past ASCII is never in range).  A byte's low seven
// bits plus these reach its high bit from `first` on and past `last`,
// never carrying into the next byte.
inline constexpr uint64_t kByteOnes = 0x0101010101010101ull;
inline constexpr uint64_t kByteHighBits = 0x8080808080808080ull;
inline uint64_t BytesInRange(uint64_t word, char first, char last) {
    const uint64_t low = word & ~kByteHighBits;
    return ((low + (0x80 - first) * kByteOnes) ^ (low + (0x7F - last) * kByteOnes)) & ~word & kByteHighBits;
}
// The high bit of each byte of `word` that is `c`.
inline uint64_t BytesEqual(uint64_t word, char c) {
    const uint64_t x = word ^ (static_cast<unsigned char>(c) * kByteOnes);
    return ~(((x & ~kByteHighBits) + ~kByteHighBits) | x) & kByteHighBits;
}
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

// How the store reads and compares names: blanks trimmed off, ASCII
// letters compared without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace store::ini {

// Space, tab and Ctrl-Z: the bytes trimmed off names and values.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\x1a'; }

// The bytes that the checks of names, values and lines look for, as bits:
// the classes of a text are those of its bytes ORed, found by one table
// look-up a byte in place of a compare for each byte looked for.
enum ByteClass : unsigned {
    kLineBreakByte = 1,  // CR or LF
    kNulByte = 2,
    kCtrlZByte = 4,
    kEqualsByte = 8,
    kCloseBracketByte = 16,
};
struct ByteClassTable {
    unsigned char of[256] = {};
    constexpr ByteClassTable() {
        of[static_cast<unsigned char>('\r')] = of[static_cast<unsigned char>('\n')] = kLineBreakByte;
        of[0] = kNulByte;
        of[0x1a] = kCtrlZByte;
        of[static_cast<unsigned char>('=')] = kEqualsByte;
        of[static_cast<unsigned char>(']')] = kCloseBracketByte;
    }
};
inline constexpr ByteClassTable kByteClasses;
inline unsigned ByteClasses(std::string_view text) {
    unsigned classes = 0;
    for (char c : text) classes |= kByteClasses.of[static_cast<unsigned char>(c)];
    return classes;
}
// Inline, as the lookups call these for every name they are given.
inline std::string_view Trim(std::string_view text) {
    size_t from = 0, to = text.size();
    while (from < to && IsBlank(text[from])) ++from;
    while (to > from && IsBlank(text[to - 1])) --to;
    return text.substr(from, to - from);
}
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Names are equal when their trimmed forms are equal ignoring ASCII case;
// equal names hash alike.
inline bool SameName(std::string_view a, std::string_view b) {
    if (a == b) return true;  // most often a name found spelled as asked
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}
// HashName of a name that is trimmed already.
inline size_t HashTrimmedName(std::string_view trimmed) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : trimmed) hash = (hash ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
    return static_cast<size_t>(hash);
}
inline size_t HashName(std::string_view name) { return HashTrimmedName(Trim(name)); }
// The trimmed form with ASCII letters lowered: equal exactly for names
// that are the same name.
std::string NameKey(std::string_view name);

}  // namespace store::ini

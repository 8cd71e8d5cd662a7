/*
 * Reads integers and booleans from text and builds the lists that the reads hand out. The parsers
 * return a cause and write their output only on success. A list is a single malloc block with the
 * header first, then the pointer arrays, then the text, which lets CopyList copy the bytes and
 * shift the pointers.
 */
#include "api/values.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "store/names.h"

namespace api {

pelko_cause ParseInt(std::string_view text, int64_t* value) {
    size_t pos = 0;
    while (pos < text.size() && store::ini::IsBlank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    unsigned base = 10;
    // Needs a character after the zero, so "0" alone is decimal. A leading zero does not mean
    // octal: "010" is 10.
    if (pos + 1 < text.size() && text[pos] == '0') {
        const char prefix = text[pos + 1];
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10) pos += 2;
    }
    // The magnitude in unsigned arithmetic, so that INT64_MIN fits.
    const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
    uint64_t magnitude = 0;
    size_t digits = 0;
    for (; pos < text.size(); ++pos, ++digits) {
        const char c = text[pos];
        const unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                               : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                               : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                      : 99u;
        // Parsing stops at the first character that is no digit of the base: "12abc" gives 12.
        if (digit >= base) break;
        // Tested before multiplying, so nothing overflows. With 922337203685477580 read so far, a
        // positive number may still take the digit 7 but not 8; a negative one may take 8.
        if (magnitude > (limit - digit) / base) return PELKO_CAUSE_OUT_OF_RANGE;
        magnitude = magnitude * base + digit;
    }
    // Catches an empty text, a lone sign and a bare prefix such as "0x".
    if (digits == 0) return PELKO_CAUSE_NO_DIGITS;
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return PELKO_CAUSE_NONE;
}

pelko_cause ParseBool(std::string_view text, bool* value) {
    static constexpr std::string_view kTrue[] = {"1", "true", "yes", "on"};
    static constexpr std::string_view kFalse[] = {"0", "false", "no", "off"};
    for (size_t i = 0; i < 4; ++i) {
        // The sizes must agree as well, so blanks around the word are not accepted.
        if (text.size() == kTrue[i].size() && store::ini::SameName(text, kTrue[i]))
            return *value = true, PELKO_CAUSE_NONE;
        if (text.size() == kFalse[i].size() && store::ini::SameName(text, kFalse[i]))
            return *value = false, PELKO_CAUSE_NONE;
    }
    return PELKO_CAUSE_NOT_BOOLEAN;
}

pelko_list* MakeList(const std::vector<std::string_view>& names, const std::vector<std::string_view>* values,
                     const std::vector<bool>* absent, size_t* made) {
    const size_t count = names.size();
    const size_t arrays = values ? 2 : 1;
    // Two names "a" and "bc" without values need the header, two pointers and 2 + 3 bytes of text.
    size_t bytes = sizeof(pelko_list) + arrays * count * sizeof(char*);
    for (std::string_view name : names) bytes += name.size() + 1;
    if (values)
        for (std::string_view value : *values) bytes += value.size() + 1;
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) return nullptr;
    if (made) *made = bytes;
    auto* list = reinterpret_cast<pelko_list*>(block);
    // The pointers follow the header directly and the text comes last, as it needs no alignment.
    auto** name_at = reinterpret_cast<const char**>(block + sizeof(pelko_list));
    const char** value_at = values ? name_at + count : nullptr;
    char* text = reinterpret_cast<char*>(name_at + arrays * count);
    auto place = [&](std::string_view piece) {
        const char* start = text;
        if (!piece.empty()) std::memcpy(text, piece.data(), piece.size());
        text[piece.size()] = '\0';
        text += piece.size() + 1;
        return start;
    };
    for (size_t i = 0; i < count; ++i) name_at[i] = place(names[i]);
    // An absent value becomes a null pointer, distinct from an empty string.
    for (size_t i = 0; values && i < count; ++i) value_at[i] = absent && (*absent)[i] ? nullptr : place((*values)[i]);
    list->count = count;
    list->names = name_at;
    list->values = value_at;
    return list;
}

pelko_list* CopyList(const pelko_list& list, size_t bytes) {
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) return nullptr;
    // `bytes` must be the size MakeList reported; after this the copy's pointers still lead into
    // the old block.
    std::memcpy(block, &list, bytes);
    // Each pointer of the copy keeps its offset in the block.
    const char* const base = reinterpret_cast<const char*>(&list);
    // Null stays null, for a list without values and for an absent value.
    auto moved = [&](const void* p) { return p ? block + (static_cast<const char*>(p) - base) : nullptr; };
    auto* copy = reinterpret_cast<pelko_list*>(block);
    auto** names = reinterpret_cast<const char**>(moved(list.names));
    auto** values = reinterpret_cast<const char**>(moved(list.values));
    for (size_t i = 0; i < list.count; ++i) {
        // Read from the original's array and written to the copy's, each shifted by its offset.
        names[i] = moved(list.names[i]);
        if (values) values[i] = moved(list.values[i]);
    }
    copy->names = names;
    copy->values = values;
    return copy;
}

}  // namespace api

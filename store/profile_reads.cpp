// The caller-buffer rules of the profile reads: how a default is taken,
// how a value reads as an integer, and how a text or a list is placed in
// the caller's buffer.
#include "store/profile_reads.h"

#include "store/ini_edits.h"
#include "store/ini_lookup.h"

#include <algorithm>
#include <cstring>

namespace store::reads {

std::string_view PrepareDefault(const char* default_value) {
    std::string_view text = default_value ? default_value : "";
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return ini::Unquote(text);
}

int16_t ToInt16(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && ini::IsBlank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    unsigned base = 10;
    if (pos + 1 < text.size() && text[pos] == '0') {
        char prefix = text[pos + 1];
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10) pos += 2;
    }
    uint32_t value = 0;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                         : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                : 99u;
        if (digit >= base) break;
        value = value * base + digit;
    }
    if (negative) value = 0u - value;
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

int PlaceText(std::string_view text, char* buffer, int size) {
    if (size <= 0 || buffer == nullptr) return 0;
    size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

int PlaceList(const std::vector<std::string_view>& names, char* buffer, int size) {
    if (size <= 0 || buffer == nullptr) return 0;
    size_t total = 0;
    for (std::string_view name : names) total += name.size() + 1;
    const size_t room = static_cast<size_t>(size);
    // A list that does not fit keeps its first size - 2 bytes and ends in
    // two NULs, so the name it cuts has no NUL within the bytes reported.
    const bool cut = total + 1 > room;
    const size_t limit = cut ? (room >= 2 ? room - 2 : 0) : total;
    size_t used = 0;
    for (std::string_view name : names) {
        if (used == limit) break;
        size_t keep = std::min(name.size(), limit - used);
        std::memcpy(buffer + used, name.data(), keep);
        used += keep;
        if (used < limit) buffer[used++] = '\0';
    }
    std::memset(buffer + used, 0, std::min(room, used + 2) - used);
    return static_cast<int>(used);
}

}  // namespace store::reads

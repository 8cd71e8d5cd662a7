/*
 * Trims and lowercases names into comparison keys: " Ab " gives "ab", blanks alone "".
 */
#include "store/names.h"

namespace store::ini {

std::string NameKey(std::string_view name) {
    std::string key(Trim(name));
    for (char& c : key) c = LowerAscii(c);
    return key;
}

}  // namespace store::ini

// How the store reads and compares names: blanks trimmed off, ASCII
// letters compared without regard to case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace store::ini {

// Space, tab and Ctrl-Z: the bytes trimmed off names and values.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\x1a'; }
std::string_view Trim(std::string_view text);
// Names are equal when their trimmed forms are equal ignoring ASCII case;
// equal names hash alike.
bool SameName(std::string_view a, std::string_view b);
size_t HashName(std::string_view name);
// The trimmed form with ASCII letters lowered: equal exactly for names
// that are the same name.
std::string NameKey(std::string_view name);

}  // namespace store::ini

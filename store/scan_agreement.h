// Which texts the library's section scan reads as the store does.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "store/seam.h"

namespace store::ini {

// The library's section scan reads a file by simpler rules than the
// store: its text ends at the first Ctrl-Z; a header is a line whose first
// byte is '[', its name running to the first ']' (1021 bytes at most); a
// line longer than 1023 bytes is judged in 1023-byte pieces, each as a
// line of its own.  An edit whose new text the scan would read otherwise
// is refused, so that in a file written only by the store the scan finds
// exactly the store's headers.  These judge that text: bytes written (no
// Ctrl-Z), the (trimmed) name of a new header, and a line given in parts
// (no '[' where a piece after the first would start).  Each gives the
// first of the scan's rules that the text breaks, or none.
enum class ScanRule {
    none,
    ctrl_z,         // a Ctrl-Z byte, where the scan's text ends
    name_bracket,   // a ']' in a section name, where the scan's name ends
    name_length,    // a section name longer than 1021 bytes
    piece_bracket,  // a '[' at the start of a line's 1023-byte piece after its first
};
ScanRule ScanRuleOfText(std::string_view written);
ScanRule ScanRuleOfHeader(std::string_view name);
// A header name that ScanRuleOfHeader passes and that holds no NUL (which
// ends what is read of a line), found in one pass.  False tells nothing:
// ask ScanRuleOfHeader.
bool PlainHeaderName(std::string_view name);
ScanRule ScanRuleOfLine(std::initializer_list<std::string_view> parts);

// The line at line_begin of text with the bytes [from, to) replaced by with.
ScanRule ScanRuleOfReplaced(std::string_view text, size_t line_begin, size_t from, size_t to, std::string_view with);
// The line of a new entry, as the section scan would read it.
ScanRule ScanRuleOfEntry(std::string_view name, std::string_view value);

}  // namespace store::ini

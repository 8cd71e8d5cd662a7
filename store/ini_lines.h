// How the document reads a text's lines: where a line ends, what of it
// is read, which lines are headers and entries.  Shared by the document's
// parse, lookup and edits, so that all three read a line alike.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "store/ini_document.h"
#include "store/names.h"

namespace store::ini {

// One line of a text: [begin, text_end) is what is read of it (up to a
// NUL), [begin, content_end) its bytes without the ending, end is past it.
struct Line {
    size_t begin;
    size_t text_end;
    size_t content_end;
    size_t end;
};

inline size_t FindLineEnd(std::string_view text, size_t pos) {
    const char* p = text.data() + pos;
    const char* end = text.data() + text.size();
    while (p != end && *p != '\n' && *p != '\r') ++p;
    return p == end ? std::string_view::npos : static_cast<size_t>(p - text.data());
}

inline Line LineAt(std::string_view text, size_t pos) {
    Line line{pos, pos, pos, pos};
    size_t stop = FindLineEnd(text, pos);
    if (stop == std::string_view::npos) {
        line.content_end = line.end = text.size();
    } else {
        line.content_end = stop;
        line.end = stop + 1;
        if (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ++line.end;
    }
    const void* nul = std::memchr(text.data() + pos, '\0', line.content_end - pos);
    line.text_end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text.data()) : line.content_end;
    return line;
}

inline size_t SkipBlanks(std::string_view text, size_t pos, size_t end) {
    while (pos < end && IsBlank(text[pos])) ++pos;
    return pos;
}

// The trimmed span [*from, *to) of text[from, to).
inline void TrimSpan(std::string_view text, size_t* from, size_t* to) {
    *from = SkipBlanks(text, *from, *to);
    while (*to > *from && IsBlank(text[*to - 1])) --*to;
}

// A header: first non-blank byte '[' and a ']' on the line; the name runs
// to the last ']'.  Read in one pass over the line that starts at `pos`,
// up to its ending or a NUL (which ends what is read of a line): a view of
// a section reads its name again at each use.
inline bool HeaderNameAt(std::string_view text, size_t pos, std::string_view* name) {
    const char* p = text.data() + pos;
    const char* const end = text.data() + text.size();
    while (p != end && IsBlank(*p)) ++p;
    if (p == end || *p != '[') return false;
    const char* const open = p;
    const char* close = nullptr;
    for (++p; p != end; ++p) {
        const char c = *p;
        if (c == ']')
            close = p;
        else if (c == '\n' || c == '\r' || c == '\0')
            break;
    }
    if (close == nullptr) return false;
    *name = Trim(std::string_view(open + 1, static_cast<size_t>(close - open - 1)));
    return true;
}

inline bool HeaderName(std::string_view text, const Line& line, std::string_view* name) {
    return HeaderNameAt(text, line.begin, name);
}

inline bool EntryAt(std::string_view text, const Line& line, Entry* entry) {
    size_t first = SkipBlanks(text, line.begin, line.text_end);
    if (first == line.text_end || text[first] == ';') return false;
    size_t eq = text.substr(0, line.text_end).find('=', first);
    if (eq == std::string_view::npos) return false;
    size_t name_begin = first, name_end = eq, value_begin = eq + 1, value_end = line.text_end;
    TrimSpan(text, &name_begin, &name_end);
    TrimSpan(text, &value_begin, &value_end);
    *entry = Entry{uint32_t(line.begin), uint32_t(line.end),    uint32_t(name_begin),
                   uint32_t(name_end),   uint32_t(value_begin), uint32_t(value_end)};
    return true;
}

// How the first line of `text` ends, "\n" when it has no ending.
inline std::string_view FirstLineEnding(std::string_view text) {
    const size_t end = FindLineEnd(text, 0);
    if (end == std::string_view::npos || text[end] == '\n') return "\n";
    return text.substr(end, 2) == "\r\n" ? "\r\n" : "\r";
}

inline bool EndsWithLineEnd(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

}  // namespace store::ini

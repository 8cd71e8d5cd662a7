// The rules of desktop entry files as GLib's GKeyFile reads them: a line
// whose first non-blank byte is `#` is a comment; `[group]` is a header
// with nothing but blanks after the `]`; every other line is `key=value`
// (a file holding anything else is refused); names are compared exactly
// and `Name[de]` is the translation of `Name` for the locale `de`;
// repeated groups merge and the last of repeated keys wins; the blanks
// after `=` are dropped, those at the end of the line kept; the escapes
// `\s \n \t \r \\` stand for a space, a line feed, a tab, a carriage
// return and a backslash.
#include "store/dialect/rules.h"

namespace store::dialect {
namespace {

bool Control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }
// GLib's g_ascii_isspace, which it skips after `=`.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool GroupName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (c == '[' || c == ']' || Control(c)) return false;
    return true;
}

// A locale is letters, digits and `-_.@`.
bool LocaleName(std::string_view locale) {
    for (char c : locale) {
        unsigned char u = static_cast<unsigned char>(c);
        bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
        if (!alnum && c != '-' && c != '_' && c != '.' && c != '@') return false;
    }
    return true;
}

bool KeyName(std::string_view name) {
    size_t open = name.find_first_of("=[]");
    std::string_view base = name.substr(0, open);
    if (base.empty() || base.front() == ' ' || base.back() == ' ') return false;
    if (open == std::string_view::npos) return true;
    if (name[open] != '[' || name.back() != ']') return false;
    return LocaleName(name.substr(open + 1, name.size() - open - 2));
}

Header DesktopHeader(const Dialect&, std::string_view line) {
    Header h;
    if (line.empty() || line.front() != '[') return h;
    size_t close = line.find(']');
    size_t rest = close == std::string_view::npos ? close : close + 1;
    while (rest < line.size() && (line[rest] == ' ' || line[rest] == '\t')) ++rest;
    if (close == std::string_view::npos || rest != line.size()) {
        h.problem = "a group header is '[name]' alone on its line";
        return h;
    }
    std::string_view name = line.substr(1, close - 1);
    if (!GroupName(name)) {
        h.problem = "a group name cannot be empty or hold '[', ']' or control characters";
        return h;
    }
    h.ok = true;
    h.end = close + 1;
    h.name = std::string(name);
    h.key = h.name;
    return h;
}

// Decoded as g_key_file_get_string does; an escape GLib does not know
// (`\;` outside a list, `\x`) is kept as written.
char Escape(char c) {
    switch (c) {
    case 's': return ' ';
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '\\': return '\\';
    default: return 0;
    }
}

Value DesktopValue(const Dialect& d, std::string_view text, size_t at) {
    Value v;
    size_t end = rules::TextEnd(d, text, at);
    size_t begin = at;
    while (begin < end && Space(text[begin])) ++begin;
    v.end = end;
    v.raw_begin = begin;
    v.raw_end = end;  // blanks at the end belong to the value
    v.comment_begin = v.comment_end = end;
    v.value = rules::Unescape(text.substr(begin, end - begin), Escape);
    return v;
}

// As g_key_file_get_string_list reads: items end at a `;` not escaped,
// `\;` is a `;` in an item, the other escapes as in a string, and the
// empty item after a last `;` is none.
std::vector<std::string> DesktopList(std::string_view raw) {
    std::vector<std::string> items(1);
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == ';') {
            items.emplace_back();
        } else if (raw[i] == '\\' && i + 1 < raw.size()) {
            char escaped = raw[++i];
            char decoded = escaped == ';' ? ';' : Escape(escaped);
            if (decoded) {
                items.back() += decoded;
            } else {
                items.back() += '\\';
                items.back() += escaped;
            }
        } else {
            items.back() += raw[i];
        }
    }
    if (items.back().empty()) items.pop_back();
    return items;
}

// As g_key_file_set_string writes: a space is escaped only where the
// reader would drop it, at the start.
Encoded DesktopEncode(const Dialect&, std::string_view value, const Style&) {
    Encoded e;
    e.ok = true;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
        case ' ': e.text += i == 0 ? "\\s" : " "; break;
        case '\n': e.text += "\\n"; break;
        case '\t': e.text += "\\t"; break;
        case '\r': e.text += "\\r"; break;
        case '\\': e.text += "\\\\"; break;
        default: e.text += c; break;
        }
    }
    return e;
}

std::string DesktopHeaderText(std::string_view face_name) {
    return GroupName(face_name) ? "[" + std::string(face_name) + "]" : std::string();
}

}  // namespace

extern const Dialect kDesktop{
    .name = "desktop",
    .comment_chars = "#",
    .section_fold = Fold::exact,
    .entry_fold = Fold::exact,
    .repeated_sections = RepeatedSection::merge,
    .repeated_entries = RepeatedEntry::last_wins,
    .bare_name = BareName::refused,
    .localized_keys = true,
    .rejects_bad_lines = true,
    .plain_header_bytes = "-_.",
    .plain_header_fold = Fold::exact,
    .header = DesktopHeader,
    .valid_name = KeyName,
    .value = DesktopValue,
    .encode = DesktopEncode,
    .header_text = DesktopHeaderText,
    .section_key = rules::ExactSectionKey,
    .list = DesktopList,
};

}  // namespace store::dialect

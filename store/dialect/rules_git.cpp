// The rules of `git config -f FILE`: `#` and `;` start comments, after a
// value too unless quoted; `[section]`, `[section "subsection"]` (the
// subsection exact, `\` escaping the next byte) and the old
// `[section.subsection]` (all lower-cased); names are letters, digits and
// `-`, starting with a letter, compared without case; a value is trimmed,
// runs of blanks outside quotes become spaces, `"..."` keeps blanks and
// comment characters, `\n \t \b \" \\` are escapes and a `\` ending a line
// joins the next; a name without `=` is true; repeated sections merge and
// a repeated entry is a list whose last value a plain read gives.
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>

#include "store/dialect/rules.h"

namespace store::dialect {
namespace {

// git's own notion of a blank (no vertical tab or form feed).
bool GitSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// git's character classes are ASCII whatever the locale, and looking them
// up inline spares a library call per byte of every name a query folds.
constexpr bool Alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool KeyChar(char c) { return Alpha(c) || (c >= '0' && c <= '9') || c == '-'; }
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Each byte of a section part lowered, or 0 where it cannot be in one: a
// query folds the section name it is given by one look-up a byte.
constexpr std::array<char, 256> kKeyLower = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c)
        if (KeyChar(static_cast<char>(c))) table[c] = Lower(static_cast<char>(c));
    return table;
}();

Header GitHeader(const Dialect&, std::string_view line) {
    Header h;
    if (line.empty() || line.front() != '[') return h;
    auto bad = [&](const char* why) {
        h.problem = why;
        return h;
    };
    std::string key;
    size_t i = 1;
    for (;; ++i) {
        if (i >= line.size()) return bad("a section header without its ']'");
        char c = line[i];
        if (c == ']') break;
        if (GitSpace(c)) {
            // [section "subsection"]
            while (i < line.size() && GitSpace(line[i])) ++i;
            if (i >= line.size() || line[i] != '"') return bad("a subsection must be quoted");
            key += '.';
            for (++i;; ++i) {
                if (i >= line.size()) return bad("a subsection without its closing quote");
                c = line[i];
                if (c == '"') break;
                if (c == '\\') {
                    if (++i >= line.size()) return bad("a subsection without its closing quote");
                    c = line[i];
                }
                key += c;
            }
            ++i;
            if (i >= line.size() || line[i] != ']') return bad("a subsection header must end with '\"]'");
            break;
        }
        if (!KeyChar(c) && c != '.') return bad("a section name holds only letters, digits, '-' and '.'");
        key += Lower(c);
    }
    if (key.empty()) return bad("a section header without a name");
    h.ok = true;
    h.end = i + 1;
    h.name = key;
    h.key = key;
    return h;
}

bool GitName(std::string_view name) {
    if (name.empty() || !Alpha(name.front())) return false;
    for (char c : name)
        if (!KeyChar(c)) return false;
    return true;
}

// A value of plain bytes, whose blanks inside are spaces, on a line of its
// own: it reads as written, trimmed, which the loop of GitValue would copy
// a byte a step.  Nothing for any other value.
std::optional<Value> PlainValue(std::string_view text, size_t at) {
    const size_t n = text.size();
    size_t i = at;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t begin = i;
    size_t last = i;  // past the last byte that is no space
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && i + 1 < n && text[i + 1] == '\n')) break;
        if (c == ' ') continue;
        if (c == '\\' || c == '"' || c == ';' || c == '#' || c == '\t' || c == '\r') return std::nullopt;
        last = i + 1;
    }
    if (last == begin) return std::nullopt;
    Value v;
    v.end = i;
    v.raw_begin = begin;
    v.raw_end = last;
    v.comment_begin = v.comment_end = i;
    v.as_written = true;
    return v;
}

Value GitValue(const Dialect&, std::string_view text, size_t at) {
    if (std::optional<Value> plain = PlainValue(text, at)) return std::move(*plain);
    Value v;
    size_t n = text.size(), i = at;
    bool quote = false, comment = false, started = false;
    size_t spaces = 0;
    v.raw_begin = v.raw_end = at;
    // Line endings: LF, or CR LF read as one.
    auto eol_at = [&](size_t p) {
        return p < n && (text[p] == '\n' || (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n'));
    };
    auto eol_size = [&](size_t p) { return text[p] == '\r' ? size_t{2} : size_t{1}; };
    while (true) {
        if (i >= n || eol_at(i)) {
            if (quote) v.problem = "a quoted value must end on its line";
            v.end = i;
            break;
        }
        char c = text[i];
        if (comment) {
            ++i;
            continue;
        }
        if (GitSpace(c) && !quote) {
            if (!v.value.empty()) ++spaces;
            ++i;
            continue;
        }
        if (!quote && (c == ';' || c == '#')) {
            comment = true;
            v.comment_begin = i;
            ++i;
            continue;
        }
        if (!started) v.raw_begin = i;
        started = true;
        v.value.append(spaces, ' ');
        spaces = 0;
        if (c == '\\') {
            ++i;
            if (i >= n) {  // a backslash at the end of the file joins nothing
                v.raw_end = i;
                continue;
            }
            if (eol_at(i)) {
                i += eol_size(i);
                v.raw_end = i;
                continue;
            }
            char e = text[i];
            switch (e) {
            case 't': v.value += '\t'; break;
            case 'b': v.value += '\b'; break;
            case 'n': v.value += '\n'; break;
            case '\\':
            case '"': v.value += e; break;
            default:
                if (v.problem.empty()) v.problem = "an unknown escape in a value";
                v.value += e;
            }
            ++i;
            v.raw_end = i;
            continue;
        }
        if (c == '"') {
            quote = !quote;
        } else {
            v.value += c;
        }
        ++i;
        v.raw_end = i;
    }
    if (comment) {
        v.comment_end = v.end;
    } else {
        v.comment_begin = v.comment_end = v.end;
    }
    if (!started) v.raw_begin = v.raw_end = v.comment_begin;
    return v;
}

// As git writes a value: quoted when it has blanks at either end, a
// comment character or a carriage return; line breaks, tabs, quotes and
// backslashes escaped.
Encoded GitEncode(const Dialect&, std::string_view value, const Style&) {
    Encoded e;
    if (value.find('\0') != std::string_view::npos) {
        e.rule = "git: a value cannot hold a NUL byte";
        return e;
    }
    bool quote = !value.empty() &&
                 (value.front() == ' ' || value.back() == ' ' || value.find_first_of(";#\r") != std::string_view::npos);
    if (quote) e.text += '"';
    for (char c : value) {
        switch (c) {
        case '\n': e.text += "\\n"; break;
        case '\t': e.text += "\\t"; break;
        case '\b': e.text += "\\b"; break;
        case '"':
        case '\\':
            e.text += '\\';
            e.text += c;
            break;
        default: e.text += c;
        }
    }
    if (quote) e.text += '"';
    e.ok = true;
    return e;
}

// "section" or "section.subsection" (the section part compared without
// case, the subsection exact), or the header's own `section "subsection"`.
// Is the face name written as a header writes it, `remote "origin"`: a
// section name, blanks, then a quote?  A quote elsewhere is a byte of a
// key's subsection (`sub.with " quote`).
bool HeaderForm(std::string_view face_name) {
    if (face_name.find('"') == std::string_view::npos) return false;  // the usual names, at once
    size_t blank = 0;
    while (blank < face_name.size() && KeyChar(face_name[blank])) ++blank;
    if (blank == 0 || blank == face_name.size() || !GitSpace(face_name[blank])) return false;
    size_t quote = blank;
    while (quote < face_name.size() && GitSpace(face_name[quote])) ++quote;
    return quote < face_name.size() && face_name[quote] == '"';
}

// Are all eight bytes of `word` small letters, digits or dashes: bytes of
// a section part that lowering keeps?
bool KeptWord(uint64_t word) {
    return (rules::BytesInRange(word, 'a', 'z') | rules::BytesInRange(word, '0', '9') | rules::BytesEqual(word, '-')) ==
           rules::kByteHighBits;
}

// The key of a face name written as a header writes it; out of line, so
// that the usual names' keys save no registers for its strings.
[[gnu::noinline]] std::optional<std::string_view> HeaderFormKey(const Dialect& d, std::string_view face_name,
                                                                KeyRoom& room) {
    if (!HeaderForm(face_name)) return std::nullopt;
    Header h = GitHeader(d, "[" + std::string(face_name) + "]");
    if (!h.ok || h.end != face_name.size() + 2) return std::nullopt;
    return room.Hold(std::move(h.key));
}

std::optional<std::string_view> GitSectionKey(const Dialect& d, std::string_view face_name, KeyRoom& room) {
    if (face_name.empty()) return std::string_view();  // the entries before any header
    // The name with its section part lowered.  Only a byte that cannot be
    // in a section part (a blank) may begin the header's own form.
    const char* in = face_name.data();
    const size_t size = face_name.size();
    char* k = room.Take(size);
    size_t dot = 0;
    // Eight bytes at a time while they keep their bytes (the usual names).
    for (uint64_t word = 0; dot + 8 <= size; dot += 8) {
        std::memcpy(&word, in + dot, sizeof word);
        if (!KeptWord(word)) break;
        std::memcpy(k + dot, &word, sizeof word);
    }
    for (; dot < size; ++dot) {
        if ((k[dot] = kKeyLower[static_cast<unsigned char>(in[dot])])) continue;
        if (in[dot] == '.') break;  // no byte of a section part: 0 as well
        return HeaderFormKey(d, face_name, room);
    }
    if (dot == 0) return std::nullopt;
    if (dot < size) {
        if (face_name.find_first_of(std::string_view("\n\0", 2), dot + 1) != std::string_view::npos)
            return std::nullopt;
        std::memcpy(k + dot, in + dot, size - dot);
    }
    return std::string_view(k, size);
}

std::string GitHeaderText(std::string_view face_name) {
    if (HeaderForm(face_name)) return "[" + std::string(face_name) + "]";
    size_t dot = face_name.find('.');
    if (dot == std::string_view::npos) return "[" + std::string(face_name) + "]";
    std::string text = "[" + std::string(face_name.substr(0, dot)) + " \"";
    for (char c : face_name.substr(dot + 1)) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"]";
}

}  // namespace

extern const Dialect kGit{
    .name = "git",
    .blanks = " \t",
    .cr_ends_line = false,
    .comment_chars = "#;",
    .indented_comments = true,
    .inline_comment_chars = "#;",
    .inline_needs_blank = false,
    .delimiters = "=",
    .continuation = Continuation::backslash,
    .blank_lines_in_values = false,
    .entries_before_header = true,  // listed by their bare name
    .section_fold = Fold::exact,    // the header function folds the section part
    .entry_fold = Fold::ascii_case,
    .lists_entry_keys = true,
    .repeated_sections = RepeatedSection::merge,
    .repeated_entries = RepeatedEntry::last_wins,
    .bare_name = BareName::true_value,
    .default_section = "",
    .localized_keys = false,
    .includes = Includes::git,
    .rejects_bad_lines = true,
    .plain_indent = "\t",
    .plain_assign = " = ",
    .plain_header_bytes = "-.",
    .plain_header_fold = Fold::lower,
    .header = GitHeader,
    .valid_name = GitName,
    .value = GitValue,
    .encode = GitEncode,
    .header_text = GitHeaderText,
    .section_key = GitSectionKey,
};

}  // namespace store::dialect

// The rules of php.ini files as parse_ini_file(FILE, true,
// INI_SCANNER_RAW) reads them: a line whose first non-blank byte is `;`
// is a comment, and `;` starts one after a value too unless quotes hold
// it; `[section]` starts at the line's first byte and ends at its first
// `]`, and an entry may follow it on the line, as a statement may follow
// a tab; a lone CR ends a line; entries before the first section belong
// to none; names are compared exactly and `name[]` entries
// are collected into a list; the last of repeated entries wins, and a
// repeated section replaces the earlier one; a value is trimmed and loses
// the double quotes around it, with no escapes.
#include <algorithm>
#include <array>
#include <cctype>

#include "store/dialect/rules.h"

namespace store::dialect {
namespace {

Header PhpHeader(const Dialect&, std::string_view line) {
    Header h;
    if (line.empty() || line.front() != '[') return h;
    size_t close = line.find(']');
    if (close == std::string_view::npos) {
        h.problem = "a section header without its ']'";
        return h;
    }
    h.ok = true;
    h.end = close + 1;
    h.name = std::string(line.substr(1, close - 1));
    h.key = h.name;
    return h;
}

// Words PHP reads as constants, and bytes it reads as operators, cannot
// name an entry.  Spaces that indent a line are part of the name PHP
// scans (` yes` is no word), though not of the entry's.
bool PhpName(std::string_view name) {
    static constexpr std::array<std::string_view, 8> kWords{"null", "yes", "no", "true", "false", "on", "off", "none"};
    if (name.find_first_not_of(' ') == std::string_view::npos) return false;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (std::find(kWords.begin(), kWords.end(), lower) != kWords.end()) return false;
    size_t open = name.find('[');
    std::string_view base = name.substr(0, open);
    if (base.find_first_of("{}|&~!()^\"$;") != std::string_view::npos) return false;
    if (open == std::string_view::npos) return true;
    return name.back() == ']' && name.find_first_of("[]", open + 1) == name.size() - 1;
}

// A line without `=` is skipped where it could name an entry, but not a
// `name[key]` one: PHP reads the `[` as the start of a key, which needs
// its `=` (`#[Credentials]` in a file of `#` comments is refused).
bool PhpBare(std::string_view text) { return PhpName(text) && text.find('[') == std::string_view::npos; }

// `;` ends what a line can name (a value reads its own quotes).
size_t PhpCommentStart(const Dialect&, std::string_view line) {
    size_t semicolon = line.find(';');
    return semicolon == std::string_view::npos ? line.size() : semicolon;
}

// PHP's scanner ends a name at a tab.  When more than blanks stand
// between the tab and the `=`, what follows is a statement of its own:
// `a<TAB>b = 1` is the entry `b` and `a<TAB>[x]` opens the section `x`.
// Inside `name[...]` a tab is part of the key.
size_t PhpStatementEnd(const Dialect& d, std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '=' || line[i] == '[') break;
        if (line[i] != '\t') continue;
        size_t j = i;
        while (j < line.size() && rules::IsBlank(d, line[j])) ++j;
        return j == line.size() || line[j] == '=' ? line.size() : i;
    }
    return line.size();
}

Value PhpValue(const Dialect& d, std::string_view text, size_t at) {
    Value v;
    size_t end = rules::TextEnd(d, text, at);
    size_t from = at;
    while (from < end && rules::IsBlank(d, text[from])) ++from;
    // A value that opens with a quote runs to the quote that closes it (one
    // not after a backslash); past that, a `;` starts the comment unless a
    // quote follows it.  Any other value ends at the first `;`.
    size_t stop = text.substr(from, end - from).find(';');  // this line only
    stop = stop == std::string_view::npos ? end : from + stop;
    if (from < end && text[from] == '"') {
        size_t close = from + 1;
        while (close < end && !(text[close] == '"' && text[close - 1] != '\\')) ++close;
        if (close < end) {
            stop = end;
            for (size_t i = close + 1; i < end; ++i) {
                if (text[i] == ';' && stop == end)
                    stop = i;
                else if (text[i] == '"')
                    stop = end;
            }
        }
    }
    v.end = end;
    v.comment_begin = stop;
    v.comment_end = end;
    size_t to = stop;
    while (to > from && rules::IsBlank(d, text[to - 1])) --to;
    v.raw_begin = from;
    v.raw_end = to;
    std::string_view raw = text.substr(from, to - from);
    if (raw.size() > 1 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
    v.value = std::string(raw);
    return v;
}

// Plain, or in double quotes, whichever reads back as the value.
Encoded PhpEncode(const Dialect& d, std::string_view value, const Style&) {
    Encoded e;
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        e.rule = "php: a value cannot hold a line break";
        return e;
    }
    for (std::string text : {std::string(value), "\"" + std::string(value) + "\""}) {
        std::string line = text + "\n";
        if (PhpValue(d, line, 0).value == value) {
            e.ok = true;
            e.text = std::move(text);
            return e;
        }
    }
    e.rule = "php: a value cannot end in a backslash before a quote or hold a quote the reader would end it at";
    return e;
}

}  // namespace

extern const Dialect kPhp{
    .name = "php",
    .cr_ends_line = true,
    .comment_chars = ";",
    .entries_before_header = true,
    .spaces_begin_names = true,
    .section_fold = Fold::exact,
    .entry_fold = Fold::bracket_blanks,
    .lists_entry_keys = true,
    .repeated_sections = RepeatedSection::last_replaces,
    .repeated_entries = RepeatedEntry::bracketed_list,
    .rejects_bad_lines = true,
    .plain_header_bytes = "-_.",
    .plain_header_fold = Fold::exact,
    .header = PhpHeader,
    .comment_start = PhpCommentStart,
    .statement_end = PhpStatementEnd,
    .valid_name = PhpName,
    .valid_bare = PhpBare,
    .value = PhpValue,
    .encode = PhpEncode,
    .header_text = rules::BracketHeaderText,
    .section_key = rules::ExactSectionKey,
};

}  // namespace store::dialect

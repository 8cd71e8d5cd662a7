// The profile rules, which the exports use (store/ini_document.h holds
// their optimized engine): `;` at a line's start is a comment, a line
// without `=` is no entry, the first of repeated sections and entries
// wins, a value is trimmed and loses one pair of matching quotes, a NUL
// byte ends a line's text, and a file in UTF-16 is left alone.
#include "store/dialect/rules.h"

namespace store::dialect {
namespace {

// Space, tab and Ctrl-Z are trimmed, as the profile functions trim them.
constexpr std::string_view kBlanks(" \t\x1a", 3);

Value ProfileValue(const Dialect& d, std::string_view text, size_t at) {
    Value v = rules::LineValue(d, text, at);
    size_t nul = text.substr(0, v.raw_end).find('\0', v.raw_begin);
    if (nul != std::string_view::npos) {
        v.raw_end = nul;
        while (v.raw_end > v.raw_begin && rules::IsBlank(d, text[v.raw_end - 1])) --v.raw_end;
    }
    std::string_view raw = text.substr(v.raw_begin, v.raw_end - v.raw_begin);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    v.value.assign(raw);
    return v;
}

// Quotes a value the trimming or the quote rule would change on reading.
Encoded ProfileEncode(const Dialect& d, std::string_view value, const Style&) {
    Encoded e;
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        e.rule = "profile: a value cannot hold a line break or a NUL byte";
        return e;
    }
    bool edge_blank = !value.empty() && (rules::IsBlank(d, value.front()) || rules::IsBlank(d, value.back()));
    bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    e.ok = true;
    e.text = edge_blank || quoted ? "\"" + std::string(value) + "\"" : std::string(value);
    return e;
}

// Any text before the `=` names an entry, the empty one too.
bool ProfileName(std::string_view) { return true; }

}  // namespace

extern const Dialect kProfile{
    .name = "profile",
    .blanks = kBlanks,
    .cr_ends_line = true,
    .nul_ends_text = true,
    .leaves_utf16_alone = true,
    .comment_chars = ";",
    .indented_comments = true,
    .inline_comment_chars = "",
    .inline_needs_blank = false,
    .delimiters = "=",
    .continuation = Continuation::none,
    .blank_lines_in_values = false,
    .entries_before_header = false,
    .section_fold = Fold::ascii_case,
    .entry_fold = Fold::ascii_case,
    .lists_entry_keys = false,
    .repeated_sections = RepeatedSection::first_wins,
    .repeated_entries = RepeatedEntry::first_wins,
    .bare_name = BareName::not_entry,
    .default_section = "",
    .localized_keys = false,
    .includes = Includes::none,
    .rejects_bad_lines = false,
    .plain_header_bytes = "-_.",
    .plain_header_fold = Fold::ascii_case,
    .header = rules::BracketHeader,
    .valid_name = ProfileName,
    .value = ProfileValue,
    .encode = ProfileEncode,
    .header_text = rules::BracketHeaderText,
    .section_key = nullptr,
};

}  // namespace store::dialect

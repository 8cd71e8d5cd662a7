// The rules of MySQL and MariaDB option files as my_print_defaults reads
// them: a line whose first non-blank byte is `#` or `;` is a comment, and
// `#` outside quotes starts one after a name or value too (`;` there is
// text); `[group]` ends at its first `]`, groups compare without regard to
// case and repeated ones merge; an option without `=` has no value;
// option names are compared exactly but for `-` and `_`, which are the
// same; a value is trimmed, loses one pair of matching quotes around it
// and reads the escapes `\b \t \n \r \\ \s \" \'`; the last of repeated
// options wins; `!include FILE` and `!includedir DIR` read other files in
// their place.
#include "store/dialect/rules.h"

namespace store::dialect {
namespace {

bool Quote(char c) { return c == '"' || c == '\''; }

Header MysqlHeader(const Dialect& d, std::string_view line) {
    Header h;
    if (line.empty() || line.front() != '[') return h;
    size_t close = line.find(']');
    if (close == std::string_view::npos) {
        h.problem = "a group header without its ']'";
        return h;
    }
    std::string_view name = line.substr(1, close - 1);
    while (!name.empty() && rules::IsBlank(d, name.back())) name.remove_suffix(1);
    h.ok = true;
    h.end = close + 1;
    h.name = std::string(name);
    h.key = FoldName(d.section_fold, h.name);
    return h;
}

// Where the comment of a line's text begins: the first `#` outside
// quotes; a backslash inside quotes escapes the next byte.
size_t MysqlCommentStart(const Dialect&, std::string_view line) {
    char quote = 0;
    bool escape = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (Quote(c) && !escape) {
            if (!quote)
                quote = c;
            else if (quote == c)
                quote = 0;
        }
        if (!quote && c == '#') return i;
        escape = quote && c == '\\' && !escape;
    }
    return line.size();
}

char Escape(char c) {
    switch (c) {
    case 'b': return '\b';
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 's': return ' ';
    case '\\':
    case '"':
    case '\'': return c;
    default: return 0;
    }
}

Value MysqlValue(const Dialect& d, std::string_view text, size_t at) {
    Value v;
    size_t end = rules::TextEnd(d, text, at);
    size_t stop = at + MysqlCommentStart(d, text.substr(at, end - at));
    v.end = end;
    v.comment_begin = stop;
    v.comment_end = end;
    size_t from = at, to = stop;
    while (from < to && rules::IsBlank(d, text[from])) ++from;
    while (to > from && rules::IsBlank(d, text[to - 1])) --to;
    v.raw_begin = from;
    v.raw_end = to;
    std::string_view raw = text.substr(from, to - from);
    if (raw.size() >= 2 && Quote(raw.front()) && raw.back() == raw.front()) raw = raw.substr(1, raw.size() - 2);
    v.value = rules::Unescape(raw, Escape);
    return v;
}

// Plain where the value reads back as itself and holds no quote (a quote
// would also hide a comment kept after the value); else in double quotes,
// with `\` and `"` escaped and line breaks written as escapes.
Encoded MysqlEncode(const Dialect& d, std::string_view value, const Style&) {
    Encoded e;
    e.ok = true;
    e.text.assign(value);
    std::string line = e.text + "\n";
    if (value.find_first_of("\r\n\"'") == std::string_view::npos && MysqlValue(d, line, 0).value == value) return e;
    e.text = "\"";
    for (char c : value) {
        switch (c) {
        case '\\': e.text += "\\\\"; break;
        case '"': e.text += "\\\""; break;
        case '\n': e.text += "\\n"; break;
        case '\r': e.text += "\\r"; break;
        default: e.text += c; break;
        }
    }
    e.text += '"';
    return e;
}

}  // namespace

extern const Dialect kMysql{
    .name = "mysql",
    .comment_chars = "#;",
    .section_fold = Fold::ascii_case,
    .entry_fold = Fold::dash,
    .repeated_sections = RepeatedSection::merge,
    .repeated_entries = RepeatedEntry::last_wins,
    .bare_name = BareName::no_value,
    .includes = Includes::mysql,
    .rejects_bad_lines = true,
    .plain_header_bytes = "-_.",
    .plain_header_fold = Fold::ascii_case,
    .header = MysqlHeader,
    .comment_start = MysqlCommentStart,
    .valid_name = nullptr,
    .value = MysqlValue,
    .encode = MysqlEncode,
    .header_text = rules::BracketHeaderText,
    .section_key = rules::ExactSectionKey,
};

}  // namespace store::dialect

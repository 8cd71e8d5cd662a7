// The rules of systemd unit files (and the daemons' .conf files): a line
// whose first non-blank byte is `#` or `;` is a comment; a line ending in
// an unescaped `\` goes on with the next one, which the backslash joins
// with a blank (comment lines in between are skipped, an empty line ends
// it); `[name]` must make up the whole line; names are compared exactly;
// repeated sections merge; a repeated entry adds to a list that an empty
// assignment resets; a value is trimmed and otherwise kept as written:
// quotes and C escapes belong to the setting that reads it.
#include "store/dialect/rules.h"

namespace store::dialect {
namespace {

bool CommentLine(const Dialect& d, std::string_view text, size_t at) {
    return rules::IsCommentLine(d, text.substr(at, rules::TextEnd(d, text, at) - at));
}

bool BlankLine(const Dialect& d, std::string_view line) { return rules::Trim(d, line).empty(); }

// Past the line ending that follows `text_end`.
size_t NextLine(std::string_view text, size_t text_end) {
    if (text_end >= text.size()) return text.size();
    return text_end + (text[text_end] == '\r' && text_end + 1 < text.size() && text[text_end + 1] == '\n' ? 2 : 1);
}

// A line goes on when it ends in an odd run of backslashes: `\\` is an
// escaped backslash, whatever precedes the run.
bool GoesOn(std::string_view line) {
    size_t run = 0;
    while (run < line.size() && line[line.size() - 1 - run] == '\\') ++run;
    return run % 2 == 1;
}

Header SystemdHeader(const Dialect& d, std::string_view line) {
    Header h;
    if (line.empty() || line.front() != '[') return h;
    std::string_view whole = rules::Trim(d, line);
    if (whole.size() < 2 || whole.back() != ']') {
        h.problem = "a section header must end with ']'";
        return h;
    }
    std::string_view name = whole.substr(1, whole.size() - 2);
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u > 0 && u < ' ') || u == 0x7f || c == '"' || c == '\'' || c == '\\') {
            h.problem = "a section name cannot hold quotes, backslashes or control characters";
            return h;
        }
    }
    h.ok = true;
    h.end = whole.size();
    h.name = std::string(name);
    h.key = h.name;
    return h;
}

Value SystemdValue(const Dialect& d, std::string_view text, size_t at) {
    Value v;
    std::string joined;
    size_t from = at, end = rules::TextEnd(d, text, at);
    size_t last_end = end;  // the text end of the assignment's last line
    for (;;) {
        std::string_view line = text.substr(from, end - from);
        last_end = end;
        if (!GoesOn(line)) {
            joined.append(line);
            break;
        }
        joined.append(line.substr(0, line.size() - 1));
        joined += ' ';
        size_t next = NextLine(text, end);
        while (next < text.size() && CommentLine(d, text, next)) next = NextLine(text, rules::TextEnd(d, text, next));
        if (next >= text.size()) break;
        size_t next_end = rules::TextEnd(d, text, next);
        if (BlankLine(d, text.substr(next, next_end - next))) break;  // the value ends before it
        from = next;
        end = next_end;
    }
    v.end = last_end;
    size_t begin = at;
    while (begin < last_end && rules::IsBlank(d, text[begin])) ++begin;
    size_t raw_end = last_end;
    while (raw_end > begin && rules::IsBlank(d, text[raw_end - 1])) --raw_end;
    v.raw_begin = begin;
    v.raw_end = raw_end;
    v.comment_begin = v.comment_end = last_end;
    v.value = std::string(rules::Trim(d, joined));
    return v;
}

Encoded SystemdEncode(const Dialect& d, std::string_view value, const Style& style) {
    if (GoesOn(value)) return {false, {}, "systemd: a value ending in a backslash would go on with the next line"};
    return rules::PlainEncode(d, value, style);
}

}  // namespace

extern const Dialect kSystemd{
    .name = "systemd",
    .cr_ends_line = true,
    .comment_chars = "#;",
    .continuation = Continuation::backslash,
    .skips_stray_entries = true,
    .section_fold = Fold::exact,
    .entry_fold = Fold::exact,
    .repeated_sections = RepeatedSection::merge,
    .repeated_entries = RepeatedEntry::list_with_reset,
    .rejects_bad_lines = true,
    .plain_header_bytes = "-_.",
    .plain_header_fold = Fold::exact,
    .header = SystemdHeader,
    .valid_name = nullptr,
    .value = SystemdValue,
    .encode = SystemdEncode,
    .header_text = rules::BracketHeaderText,
    .section_key = rules::ExactSectionKey,
};

// The same rules over a unit and its drop-ins, read after it as systemd
// reads them; edits still go to the unit file alone.
extern const Dialect kSystemdDropIns = []() noexcept {
    Dialect d = kSystemd;
    d.name = "systemd+drop-ins";
    d.includes = Includes::systemd_drop_ins;
    return d;
}();

}  // namespace store::dialect

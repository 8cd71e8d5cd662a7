// The rules of Python's configparser, as ConfigParser(interpolation=None,
// strict=False, allow_no_value=True) reads a file: `=` and `:` delimit,
// `#` and `;` start comment lines (indented too, and inside a multi-line
// value, where they are skipped), lines indented deeper than an entry's
// first line continue its value, entry names are lower-cased, section
// names compared as written, repeated sections merged, the last of
// repeated entries wins, DEFAULT is seen in every section.
#include "store/dialect/rules.h"

namespace store::dialect {
namespace {

// The ASCII bytes Python's str.strip() removes, line breaks aside.
constexpr std::string_view kBlanks(" \t\v\f\x1c\x1d\x1e\x1f", 8);

// `[name]`: the name runs to the last `]`, kept as written (not trimmed);
// at least one byte.
Header PythonHeader(const Dialect& d, std::string_view line) {
    Header h;
    line = rules::Trim(d, line);
    if (line.size() < 3 || line.front() != '[') return h;
    size_t close = line.rfind(']');
    if (close < 2) return h;
    h.ok = true;
    h.end = line.size();
    h.name = std::string(line.substr(1, close - 1));
    h.key = h.name;
    return h;
}

std::optional<std::string_view> PythonSectionKey(const Dialect&, std::string_view face_name, KeyRoom&) {
    if (face_name.empty()) return std::nullopt;
    return face_name;
}

// A continuation line is read stripped, and one that starts a comment is
// skipped; the reader strips the value's ends and drops trailing blank
// lines.
Encoded PythonEncode(const Dialect& d, std::string_view value, const Style& style) {
    Encoded e;
    auto refuse = [&](const char* rule) {
        e.rule = std::string("python: ") + rule;
        return e;
    };
    if (value.find('\r') != std::string_view::npos) return refuse("a value cannot hold a carriage return");
    if (value.find('\0') != std::string_view::npos) return refuse("a value cannot hold a NUL byte");
    std::string indent = style.indent + "    ";
    size_t at = 0;
    bool first = true;
    while (true) {
        size_t nl = value.find('\n', at);
        std::string_view line = value.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        if (!line.empty() && (rules::IsBlank(d, line.front()) || rules::IsBlank(d, line.back())))
            return refuse("blanks at either end of a value's line are stripped on reading");
        if (first) {
            e.text.assign(line);
        } else if (line.empty()) {
            e.text += style.eol;
        } else {
            if (line.front() == '#' || line.front() == ';')
                return refuse("a value's later line cannot start with '#' or ';' (it reads as a comment)");
            e.text += style.eol + indent + std::string(line);
        }
        first = false;
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    if (!value.empty() && value.back() == '\n')
        return refuse("blank lines at the end of a value are dropped on reading");
    e.ok = true;
    return e;
}

std::string PythonHeaderText(std::string_view face_name) {
    if (face_name.empty() || face_name.find_first_of("\r\n") != std::string_view::npos) return {};
    return "[" + std::string(face_name) + "]";
}

}  // namespace

extern const Dialect kPython{
    .name = "python",
    .blanks = kBlanks,
    .cr_ends_line = true,
    .skips_bom = false,  // read as text: the mark spoils the first header
    .comment_chars = "#;",
    .indented_comments = true,
    .inline_comment_chars = "",
    .inline_needs_blank = true,
    .delimiters = "=:",
    .continuation = Continuation::indented,
    .blank_lines_in_values = true,
    .entries_before_header = false,
    .section_fold = Fold::exact,
    .entry_fold = Fold::lower,
    .lists_entry_keys = true,
    .repeated_sections = RepeatedSection::merge,
    .repeated_entries = RepeatedEntry::last_wins,
    .one_value_per_name = true,
    .bare_name = BareName::no_value,
    .default_section = "DEFAULT",
    .localized_keys = false,
    .includes = Includes::none,
    .rejects_bad_lines = true,
    .plain_indent = "",
    .plain_assign = " = ",
    .plain_header_bytes = "-_.",
    .plain_header_fold = Fold::exact,
    .header = PythonHeader,
    .valid_name = nullptr,
    .value = rules::LineValue,
    .encode = PythonEncode,
    .header_text = PythonHeaderText,
    .section_key = PythonSectionKey,
};

}  // namespace store::dialect

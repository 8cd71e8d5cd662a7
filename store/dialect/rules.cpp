#include "store/dialect/rules.h"

#include <algorithm>

namespace store::dialect {
namespace rules {

std::string_view Trim(const Dialect& d, std::string_view text) {
    size_t from = 0, to = text.size();
    while (from < to && IsBlank(d, text[from])) ++from;
    while (to > from && IsBlank(d, text[to - 1])) --to;
    return text.substr(from, to - from);
}

size_t TextEnd(const Dialect& d, std::string_view text, size_t at) {
    size_t end = text.find_first_of(d.cr_ends_line ? std::string_view("\r\n") : std::string_view("\n"), at);
    if (end == std::string_view::npos) return text.size();
    if (!d.cr_ends_line && end > at && text[end - 1] == '\r') --end;
    return end;
}

Header BracketHeader(const Dialect& d, std::string_view line) {
    Header h;
    if (line.empty() || line.front() != '[') return h;
    size_t close = line.rfind(']');
    if (close == std::string_view::npos || close == 0) return h;
    h.ok = true;
    h.end = line.size();
    h.name = std::string(Trim(d, line.substr(1, close - 1)));
    h.key = FoldName(d.section_fold, h.name);
    return h;
}

Value LineValue(const Dialect& d, std::string_view text, size_t at) {
    Value v;
    size_t end = TextEnd(d, text, at);
    v.end = end;
    size_t stop = end;
    if (!d.inline_comment_chars.empty()) {
        for (size_t i = at; i < end; ++i) {
            if (d.inline_comment_chars.find(text[i]) == std::string_view::npos) continue;
            if (d.inline_needs_blank && (i == at || !IsBlank(d, text[i - 1]))) continue;
            stop = i;
            break;
        }
    }
    v.comment_begin = stop;
    v.comment_end = stop == end ? stop : end;
    size_t from = at, to = stop;
    while (from < to && IsBlank(d, text[from])) ++from;
    while (to > from && IsBlank(d, text[to - 1])) --to;
    v.raw_begin = from;
    v.raw_end = to;
    v.value.assign(text.substr(from, to - from));
    return v;
}

Encoded PlainEncode(const Dialect& d, std::string_view value, const Style&) {
    Encoded e;
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        e.rule = std::string(d.name) + ": a value cannot hold a line break";
    } else if (!value.empty() && (IsBlank(d, value.front()) || IsBlank(d, value.back()))) {
        e.rule = std::string(d.name) + ": blanks at either end of a value are trimmed on reading";
    } else {
        e.ok = true;
        e.text.assign(value);
    }
    return e;
}

std::string BracketHeaderText(std::string_view face_name) {
    if (face_name.find_first_of("]\r\n") != std::string_view::npos) return {};
    return "[" + std::string(face_name) + "]";
}

}  // namespace rules

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const std::vector<const Dialect*>& All() {
    static const std::vector<const Dialect*> all{&kProfile, &kPython, &kGit,
                                                 &kSystemd, &kDesktop, &kMysql, &kPhp};
    return all;
}

const Dialect* Find(std::string_view name) {
    for (const Dialect* d : All())
        if (d->name == name) return d;
    return nullptr;
}

std::string FoldName(Fold fold, std::string_view name) {
    std::string key(name);
    switch (fold) {
    case Fold::exact:
        break;
    case Fold::ascii_case:
    case Fold::lower:
        std::transform(key.begin(), key.end(), key.begin(), LowerAscii);
        break;
    case Fold::ascii_case_dash:
        for (char& c : key) c = c == '-' ? '_' : LowerAscii(c);
        break;
    }
    return key;
}

std::optional<std::string> SectionKey(const Dialect& d, std::string_view face_name) {
    if (d.section_key) return d.section_key(d, face_name);
    return FoldName(d.section_fold, rules::Trim(d, face_name));
}

std::string EntryKey(const Dialect& d, std::string_view face_name) {
    return FoldName(d.entry_fold, rules::Trim(d, face_name));
}

}  // namespace store::dialect

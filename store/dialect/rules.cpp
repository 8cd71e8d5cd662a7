#include "store/dialect/rules.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace store::dialect {
namespace rules {

std::string_view Trim(const Dialect& d, std::string_view text) {
    size_t from = 0, to = text.size();
    while (from < to && IsBlank(d, text[from])) ++from;
    while (to > from && IsBlank(d, text[to - 1])) --to;
    return text.substr(from, to - from);
}

size_t TextEnd(const Dialect& d, std::string_view text, size_t at) {
    if (d.cr_ends_line) {
        while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
        return at;
    }
    const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
    if (!lf) return text.size();
    size_t end = static_cast<size_t>(static_cast<const char*>(lf) - text.data());
    return end > at && text[end - 1] == '\r' ? end - 1 : end;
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

std::optional<std::string_view> ExactSectionKey(const Dialect& d, std::string_view face_name, KeyRoom& room) {
    return FoldName(d.section_fold, face_name, room);
}

std::string Unescape(std::string_view raw, char (*decode)(char escaped)) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        char decoded = c == '\\' && i + 1 < raw.size() ? decode(raw[i + 1]) : 0;
        if (decoded) {
            out += decoded;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace rules

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The code point of the UTF-8 sequence at text[at] and its length, or
// nothing for a byte that starts no valid sequence.
std::optional<std::pair<char32_t, size_t>> DecodeUtf8(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return std::pair{char32_t{lead}, size_t{1}};
    const size_t size = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (lead >= 0xF5 || size == 0 || at + size > text.size()) return std::nullopt;
    char32_t c = lead & (0x7F >> size);
    for (size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return std::pair{c, size};
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of UTF-8 text; a byte that starts no valid sequence
// stands for itself, above every code point (kByte + byte).
constexpr char32_t kByte = 0x110000;
std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> points;
    for (size_t at = 0; at < text.size();) {
        const auto decoded = DecodeUtf8(text, at);
        points.push_back(decoded ? decoded->first : kByte + static_cast<unsigned char>(text[at]));
        at += decoded ? decoded->second : 1;
    }
    return points;
}

// Lower-cases every letter of UTF-8 text as Python's str.lower() does: the
// C library's Unicode case table (C.UTF-8, whatever the process's locale),
// which agrees with Python's on every code point but two that Python
// treats specially: U+0130, whose full lower case is two code points, and
// capital sigma, final (U+03C2) after a cased letter and not before one.
// For the final sigma, "cased" is a letter that has another case and the
// characters skipped between are apostrophes, periods, colons and
// combining marks (Unicode's case-ignorable set, but for rare ones).
// Bytes that are no valid UTF-8 keep their value, ASCII letters lowered.
std::string LowerUnicode(std::string_view text) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    const std::vector<char32_t> points = CodePoints(text);
    const auto lower = [&](char32_t c) {
        return utf8 == locale_t{} ? c : static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
    };
    const auto cased = [&](char32_t c) {
        return c < kByte && utf8 != locale_t{} &&
               (lower(c) != c || static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8)) != c);
    };
    const auto ignorable = [](char32_t c) {
        return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`' || c == 0xAD || c == 0xB7 || c == 0x2019 ||
               (c >= 0x300 && c <= 0x36F);
    };
    const auto final_sigma = [&](size_t i) {
        size_t j = i;
        while (j > 0 && ignorable(points[j - 1])) --j;
        if (j == 0 || !cased(points[j - 1])) return false;
        for (j = i + 1; j < points.size() && ignorable(points[j]); ++j) {}
        return j == points.size() || !cased(points[j]);
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (c >= kByte)
            out += LowerAscii(static_cast<char>(c - kByte));
        else if (c == 0x130)
            out += "i\xCC\x87";  // i and U+0307, combining dot above
        else if (c == 0x3A3)
            AppendUtf8(out, final_sigma(i) ? 0x3C2 : 0x3C3);
        else
            AppendUtf8(out, lower(c));
    }
    return out;
}

}  // namespace

namespace {

// Made when the program is loaded: a lookup of a dialect's place costs no
// check of a first use.
constinit const Dialect* const kAll[] = {&kProfile, &kPython, &kGit, &kSystemd,
                                         &kDesktop, &kMysql,  &kPhp, &kSystemdDropIns};

}  // namespace

std::span<const Dialect* const> All() { return kAll; }

const Dialect* Find(std::string_view name) {
    for (const Dialect* d : All())
        if (d->name == name) return d;
    return nullptr;
}

namespace {

// A word of eight bytes with each ASCII capital lowered; with each `-`
// made `_`.
uint64_t LowerWord(uint64_t word) { return word | (rules::BytesInRange(word, 'A', 'Z') >> 2); }
uint64_t DashWord(uint64_t word) { return word + (rules::BytesEqual(word, '-') >> 7) * ('_' - '-'); }

// FoldName's key of `name`, written to `out` (of its size, apart from
// `name`), where `fold` changes bytes one for one: the usual names.  False,
// with `out` written in part, for a fold or name it does not: the folds
// that keep a name's bytes (HeldEntryKey keeps the name itself), a byte
// past ASCII for `lower`.  Eight bytes at a time (the last eight
// overlapping those before them; four for a name of four to seven), since
// a query folds the names it is given.
template <bool kLower, bool kDash, bool kAsciiOnly>
bool FoldWords(std::string_view name, char* out) {
    uint64_t high = 0;  // the high bits of every byte, for kAsciiOnly
    auto fold_at = [&](size_t at, auto word) {
        std::memcpy(&word, name.data() + at, sizeof word);
        uint64_t folded = word;
        if (kAsciiOnly) high |= folded & rules::kByteHighBits;
        if (kLower) folded = LowerWord(folded);
        if (kDash) folded = DashWord(folded);
        word = static_cast<decltype(word)>(folded);
        std::memcpy(out + at, &word, sizeof word);
    };
    const size_t size = name.size();
    if (size >= 8) {
        // The first and the last word, and any between them: a loop that
        // the usual names do not enter (entered, it is made vector code).
        fold_at(0, uint64_t{});
        for (size_t at = 8; at + 8 < size; at += 8) fold_at(at, uint64_t{});
        fold_at(size - 8, uint64_t{});
    } else if (size >= 4) {
        fold_at(0, uint32_t{});
        fold_at(size - 4, uint32_t{});
    } else {
        for (size_t at = 0; at < size; ++at) fold_at(at, uint8_t{});
    }
    return high == 0;
}

bool FoldBytes(Fold fold, std::string_view name, char* out) {
    switch (fold) {
    case Fold::exact:
    case Fold::bracket_blanks: return false;
    case Fold::ascii_case: return FoldWords<true, false, false>(name, out);
    case Fold::lower: return FoldWords<true, false, true>(name, out);
    case Fold::ascii_case_dash: return FoldWords<true, true, false>(name, out);
    case Fold::dash: return FoldWords<false, true, false>(name, out);
    }
    return false;
}

}  // namespace

std::string FoldName(Fold fold, std::string_view name) {
    std::string key(name);
    switch (fold) {
    case Fold::exact: break;
    case Fold::ascii_case: std::transform(key.begin(), key.end(), key.begin(), LowerAscii); break;
    case Fold::lower:
        // Most names are ASCII, which lowers byte by byte.
        if (std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            std::transform(key.begin(), key.end(), key.begin(), LowerAscii);
        else
            key = LowerUnicode(name);
        break;
    case Fold::ascii_case_dash:
        for (char& c : key) c = c == '-' ? '_' : LowerAscii(c);
        break;
    case Fold::dash: std::replace(key.begin(), key.end(), '-', '_'); break;
    case Fold::bracket_blanks:
        if (size_t open = key.find('['); open != std::string::npos) {
            size_t from = open, to = open + 1;
            while (from > 0 && (key[from - 1] == ' ' || key[from - 1] == '\t')) --from;
            while (to < key.size() && (key[to] == ' ' || key[to] == '\t')) ++to;
            key.replace(from, to - from, "[");
        }
        break;
    }
    return key;
}

char* KeyRoom::TakeLarge(size_t size) {
    large_.resize(size);
    return large_.data();
}

std::string_view KeyRoom::Hold(std::string key) {
    large_ = std::move(key);
    return large_;
}

namespace {

// Out of line, so that the usual key saves no registers for a string.
[[gnu::noinline]] std::string_view HeldFold(Fold fold, std::string_view name, KeyRoom& room) {
    return room.Hold(FoldName(fold, name));
}

}  // namespace

std::string_view FoldName(Fold fold, std::string_view name, KeyRoom& room) {
    if (fold == Fold::exact || (fold == Fold::bracket_blanks && name.find('[') == std::string_view::npos))
        return name;  // the name is its own key
    char* out = room.Take(name.size());
    if (FoldBytes(fold, name, out)) return {out, name.size()};
    return HeldFold(fold, name, room);
}

std::optional<std::string_view> SectionKey(const Dialect& d, std::string_view face_name, KeyRoom& room) {
    if (d.section_key) return d.section_key(d, face_name, room);
    return FoldName(d.section_fold, rules::Trim(d, face_name), room);
}

std::optional<std::string> SectionKey(const Dialect& d, std::string_view face_name) {
    KeyRoom room;
    const std::optional<std::string_view> key = SectionKey(d, face_name, room);
    return key ? std::optional<std::string>(*key) : std::nullopt;
}

std::string EntryKey(const Dialect& d, std::string_view face_name) {
    return FoldName(d.entry_fold, rules::Trim(d, face_name));
}

HeldEntryKey::HeldEntryKey(const Dialect& d, std::string_view face_name)
    : key_(FoldName(d.entry_fold, rules::Trim(d, face_name), room_)) {}

}  // namespace store::dialect

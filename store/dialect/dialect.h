// Dialects: named sets of reading and writing rules for INI files, so that
// a file is read and edited as the program that owns it reads it.
//
// A dialect is data (which characters start comments, which delimit a
// name from its value, how names compare, what a repeated section or entry
// means, ...) and a few functions for what data cannot say (a header's
// syntax, a value's quoting and escapes, how a value must be written).  One
// parser (document.h) and one editor (edit.h) consult it; no dialect has a
// parser of its own.
//
// The rule sets are constants with static storage: a `const Dialect*` stays
// valid for the life of the process and may be shared by any threads.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store::dialect {

struct Dialect;

// Room for a key worked out from a name: a buffer in the object itself
// for a key of up to 64 bytes (the usual names), a string for a longer
// one, so that a query builds no string for its key.  Neither copied nor
// moved, since a key may point into it.
class KeyRoom {
public:
    KeyRoom() = default;
    KeyRoom(const KeyRoom&) = delete;
    KeyRoom& operator=(const KeyRoom&) = delete;
    // `size` bytes to write a key into, valid while the object lives and
    // until the next Take or Hold.
    char* Take(size_t size) { return size <= sizeof small_ ? small_ : TakeLarge(size); }
    // `key` kept in the room; valid as Take's bytes are.
    std::string_view Hold(std::string key);

private:
    // Out of line, so that the usual key saves no registers for a string.
    char* TakeLarge(size_t size);
    char small_[64];
    std::string large_;
};

// How a value goes on over more than one line.
enum class Continuation {
    none,       // a value ends with its line
    indented,   // lines indented deeper than the entry's first line belong to it
    backslash,  // a line ending in `\` joins the next
};

// How two names are compared: the key of a name is the name in this form.
enum class Fold {
    exact,
    ascii_case,       // ASCII letters without regard to case
    ascii_case_dash,  // that, and `-` the same as `_`
    dash,             // exactly, but for `-` the same as `_`
    lower,            // lower-cased as a whole (UTF-8 letters too where the rules say so)
    bracket_blanks,   // exactly, but for blanks before a `[` and after it (php: `a [ b ]` is `a[b ]`)
};

// What a second section of the same key means.
enum class RepeatedSection {
    merge,          // one logical section: its entries are those of every occurrence
    first_wins,     // only the first occurrence is read
    last_replaces,  // a later occurrence replaces what the earlier ones held
};

// What a second assignment of the same entry in a section means.
enum class RepeatedEntry {
    first_wins,       // the first is read
    last_wins,        // the last is read; all of them are the entry's values (get-all)
    list_with_reset,  // every one adds to a list; an empty assignment empties it
    bracketed_list,   // `name[]` assignments are collected as a list; others last wins
};

// What a line holding a name and no delimiter is.
enum class BareName {
    not_entry,   // text that belongs to no entry
    no_value,    // an entry without a value (told apart from an empty one)
    true_value,  // an entry whose value reads as boolean true (no value in the view)
    refused,     // a line the owner refuses the file for (a problem)
};

// Which include directives the dialect follows.
enum class Includes {
    none,
    git,    // `[include] path = FILE`, `[includeIf "COND"] path = FILE`
    mysql,  // `!include FILE`, `!includedir DIR`
    // A systemd unit's drop-ins: the `.conf` files of the unit's `.d`
    // folders (in every folder of the unit search path where the unit lies
    // in one, else beside it), read after it in systemd's order (parse.cpp).
    systemd_drop_ins,
};

// What a dialect's header function makes of one line.
struct Header {
    bool ok = false;      // the line is a header
    size_t end = 0;       // bytes of the line the header takes (an entry may follow on it)
    std::string name;     // the section's name as the dialect shows it (git: "remote.origin")
    std::string key;      // its comparison key
    std::string problem;  // when not ok but the line cannot be anything else: why
};

// What a dialect's value function makes of an assignment, read from `text`
// (the file's bytes) at `at`: the first byte after the delimiter (or after
// the name when it has none).
struct Value {
    size_t end = 0;        // past the last byte of the assignment, before its final line ending
    size_t raw_begin = 0;  // the value as written (quotes and escapes included), no comment
    size_t raw_end = 0;
    size_t comment_begin = 0;  // an inline comment after the value; empty when none
    size_t comment_end = 0;
    std::string value;  // decoded
    // The value is the raw text itself: `value` is left empty, and readers
    // take the raw text.
    bool as_written = false;
    std::string problem;  // nonempty: the dialect rejects the assignment, and why
};

// The text a write puts after the delimiter for a value, or the rule that
// refuses it.
struct Encoded {
    bool ok = false;
    std::string text;  // may span lines (continuation lines, escaped breaks)
    std::string rule;  // when refused: the rule the value breaks, for the user
};

// Where a write puts what it writes, read off the section being changed.
struct Style {
    std::string indent;        // before a new entry's name
    std::string before_delim;  // between name and delimiter
    char delimiter = '=';
    std::string after_delim;  // between delimiter and value
    std::string eol = "\n";   // the file's line ending
};

// The usual rules, which a dialect gets for each function it does not set
// (store/dialect/rules.cpp).
namespace rules {
// `[name]`: the name runs to the last `]` of the line, trimmed; the rest
// of the line is ignored.  Key: the trimmed name folded by section_fold.
Header BracketHeader(const Dialect& d, std::string_view line);
// A value that ends with its line: trimmed, an inline comment (the
// dialect's inline_comment_chars, after a blank where it needs one) split
// off.  The decoded value is the trimmed text.
Value LineValue(const Dialect& d, std::string_view text, size_t at);
// A value written as it is: refused when it has a line break or blanks at
// either end, which the reader would lose.
Encoded PlainEncode(const Dialect& d, std::string_view value, const Style& style);
// `[name]`; empty for a name holding `]` or a line break.
std::string BracketHeaderText(std::string_view face_name);
}  // namespace rules

struct Dialect {
    std::string_view name;  // "profile", "python", "git", ...

    // --- Lines ----------------------------------------------------------
    std::string_view blanks = " \t";          // bytes trimmed off around names and values
    bool cr_ends_line = false;                // a lone CR ends a line too
    bool nul_ends_text = false;               // a NUL byte ends the text of its line
    bool skips_bom = true;                    // a UTF-8 byte-order mark at the start is no text
    bool leaves_utf16_alone = false;          // a file that starts with a UTF-16 byte-order mark holds
                                              // no entries (its bytes are no 8-bit text): nothing is
                                              // found in it and no edit applies
    std::string_view comment_chars{};         // a line whose first byte (after blanks) is one of these
    bool indented_comments = true;            // ... may have blanks before it
    std::string_view inline_comment_chars{};  // start a comment after a value
    bool inline_needs_blank = false;          // ... only when a blank precedes them
    std::string_view delimiters = "=";        // the first of these in a line ends the name
    Continuation continuation = Continuation::none;
    bool blank_lines_in_values = false;  // blank lines inside an indented value are kept
    bool entries_before_header = false;  // assignments before the first header count (global section)
    bool spaces_begin_names = false;     // spaces alone (no tab) before a line's first statement are part of a
                                         // name: the line is no header, and valid_name and valid_bare see them (php)
    bool skips_stray_entries = false;    // entries before a header or without a name are skipped, not
                                         // problems: the owner only warns (systemd)

    // --- Names and repeats -----------------------------------------------
    Fold section_fold = Fold::ascii_case;
    Fold entry_fold = Fold::ascii_case;
    bool lists_entry_keys = false;  // entries are listed by key (python and git: lower case)
    RepeatedSection repeated_sections = RepeatedSection::merge;
    RepeatedEntry repeated_entries = RepeatedEntry::last_wins;
    // The owner keeps one value per name: a repeated assignment overwrites
    // the earlier one, which is no value of its own (python), so deleting
    // the entry deletes every assignment of it; otherwise the repeats are
    // the entry's values and a delete takes the one a plain read gives.
    bool one_value_per_name = false;
    BareName bare_name = BareName::not_entry;
    std::string_view default_section{};  // a section seen in every other one (python: DEFAULT)
    bool localized_keys = false;         // `Name[de]` is entry `Name` in locale `de`
    Includes includes = Includes::none;
    bool rejects_bad_lines = false;  // the owner refuses a file with a bad line (a problem)
    // How a new entry is written where its section shows no style.
    std::string_view plain_indent{};
    std::string_view plain_assign = "=";  // between name and value
    // A header line `[NAME]` with nothing after it, NAME nonempty and made
    // of ASCII letters, digits and these bytes, is one the header function
    // reads as the section NAME keyed by plain_header_fold (exact,
    // ascii_case or lower): the header scan reads such lines without it.
    // Empty: every header line is read by the header function.
    std::string_view plain_header_bytes{};
    Fold plain_header_fold = Fold::exact;

    // --- Functions --------------------------------------------------------
    // The header at the start of `line` (no line ending, leading blanks
    // removed); not ok when the line is no header.
    Header (*header)(const Dialect& d, std::string_view line) = rules::BracketHeader;
    // Where the comment of a statement line starts (`line` from its first
    // non-blank byte, no line ending): the delimiter is looked for before
    // it, and a name without a value ends there.  nullptr: the line's end.
    size_t (*comment_start)(const Dialect& d, std::string_view line) = nullptr;
    // Where the statement at the start of `line` (from its first non-blank
    // byte to its comment, no line ending) ends when the owner reads what
    // follows as a statement of its own (php: a tab ends a name that only
    // blanks and `=` do not follow).  A statement so ended has no
    // delimiter; the next starts after the blanks.  nullptr: a statement
    // takes the rest of its line.
    size_t (*statement_end)(const Dialect& d, std::string_view line) = nullptr;
    // Is `name` (trimmed; but see spaces_begin_names) an entry name this
    // dialect reads?  nullptr: any nonempty name.
    bool (*valid_name)(std::string_view name) = nullptr;
    // Is `text` (trimmed), a statement line without a delimiter, one the
    // owner skips rather than refuses?  nullptr: any.  (Where bare_name
    // refuses every such line, this is not asked.)
    bool (*valid_bare)(std::string_view text) = nullptr;
    // The value of the assignment at `at` (see Value); also finds where a
    // multi-line assignment ends.
    Value (*value)(const Dialect& d, std::string_view text, size_t at) = rules::LineValue;
    // The text that reads back as exactly `value`, or the rule refusing it.
    Encoded (*encode)(const Dialect& d, std::string_view value, const Style& style) = rules::PlainEncode;
    // A header line (without line ending) for a section named as faces name
    // it; empty when the name cannot be a section of this dialect.
    std::string (*header_text)(std::string_view face_name) = rules::BracketHeaderText;
    // The key of a section named as a face names it (git: "remote.origin"
    // and `remote "origin"` both give "remote.origin"), in `face_name`'s
    // bytes or in `room`; nothing when the name cannot be a section of
    // this dialect.  nullptr: the name trimmed and folded by section_fold.
    std::optional<std::string_view> (*section_key)(const Dialect& d, std::string_view face_name,
                                                   KeyRoom& room) = nullptr;
    // A value as written read as a list (desktop: `;`-separated, `\;` a
    // `;` in an item); nullptr: the dialect has no list values.
    std::vector<std::string> (*list)(std::string_view raw) = nullptr;
};

// The dialects.  `profile` is the rules the exports use;
// `systemd+drop-ins` is `systemd` reading a unit with its drop-ins.
extern const Dialect kProfile;
extern const Dialect kPython;
extern const Dialect kGit;
extern const Dialect kSystemd;
extern const Dialect kDesktop;
extern const Dialect kMysql;
extern const Dialect kPhp;
extern const Dialect kSystemdDropIns;

// The dialect of that name, or nullptr.
const Dialect* Find(std::string_view name);
// Every dialect, in the order above.
std::span<const Dialect* const> All();

// The key of `name` under `fold`.
std::string FoldName(Fold fold, std::string_view name);
// The same in `name`'s bytes (a fold that keeps them) or in `room`.
std::string_view FoldName(Fold fold, std::string_view name, KeyRoom& room);
// The key of a section named by a face (the dialect's section_key, or the
// name trimmed and folded).
std::optional<std::string> SectionKey(const Dialect& d, std::string_view face_name);
// The same in `face_name`'s bytes or in `room`, which builds no string for
// the usual names.
std::optional<std::string_view> SectionKey(const Dialect& d, std::string_view face_name, KeyRoom& room);
// The key of an entry named by a face.
std::string EntryKey(const Dialect& d, std::string_view face_name);

// EntryKey's key, held in the object itself where the name is short and
// folds byte for byte (the usual names), so that a lookup builds no
// string.  The key is valid while the object and `face_name`'s bytes live
// (a name that is its own key is not copied); the object is neither copied
// nor moved, since the key may point into it.
class HeldEntryKey {
public:
    HeldEntryKey(const Dialect& d, std::string_view face_name);
    HeldEntryKey(const HeldEntryKey&) = delete;
    HeldEntryKey& operator=(const HeldEntryKey&) = delete;
    std::string_view key() const { return key_; }

private:
    KeyRoom room_;
    std::string_view key_;
};

}  // namespace store::dialect

// How the tool prints names and values: the output formats of `get` and
// `list`, and the quoting they rely on.  Pure functions of their input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelko_tool {

struct NamedValue {
    std::string name;
    std::string value;
    bool has_value = true;  // false: a name alone (python, git, mysql)
};

// One section as it is read: its name and its entries in file order,
// duplicates included.
struct SectionText {
    std::string name;
    std::vector<NamedValue> entries;
    // The store listed each entry name once, as the file's own reader tells
    // names apart (every dialect but profile, whose list holds duplicates).
    bool listed_once = false;
    // The entries before the file's first header (the dialects that have
    // them): the lines and ini formats print them without a header line.
    bool headerless = false;
};

enum class Format { kLines, kIni, kJson, kSh };

// "lines", "ini", "json" or "sh"; false for anything else.
bool ParseFormat(std::string_view text, Format* format);

// The entries of one section (`get FILE SECTION`).  `prefix` is the start
// of every shell variable name in the sh format.
std::string FormatSection(const SectionText& section, Format format, std::string_view prefix);

// The sections of a file with their entries (`list FILE`), each section
// once.
std::string FormatFile(const std::vector<SectionText>& sections, Format format, std::string_view prefix);

// The entries `list --match` found: "KEY VALUE" lines (the key alone for
// one without a value) as git config --get-regexp prints them, a JSON
// array of [KEY, VALUE] pairs (null for no value), or sh assignments of
// the first of each key.
std::string FormatMatches(const std::vector<NamedValue>& found, Format format, std::string_view prefix);

// A value as the line formats print it: each line break followed by a
// tab, so that its later lines are continuation lines (as configparser
// writes them) and no line of it reads as a name, a header or a comment.
// A value without a line break is as it is.
std::string WithContinuationLines(std::string_view value);

// A JSON string literal holding `bytes`; each byte that is not part of a
// well-formed UTF-8 sequence is written as U+FFFD.
std::string JsonString(std::string_view bytes);

// `bytes` in single quotes, as sh reads back exactly, whatever it holds.
std::string ShellQuoted(std::string_view bytes);

// A shell variable name: `prefix` followed by `name` with every byte that
// is not an ASCII letter, digit or '_' replaced by '_'.
std::string ShellVariable(std::string_view prefix, std::string_view name);

// True when `prefix` can start a shell variable name (or is empty).
bool IsShellPrefix(std::string_view prefix);

// A name of a profile file as the store compares it (pelko_name_key):
// names with equal keys are one name.
std::string NameKey(const std::string& name);

// True when `a` and `b` differ at most in ASCII letter case: for the
// tool's own words (the names of the exports), not for names in
// files, which compare by NameKey.
bool EqualFoldingCase(std::string_view a, std::string_view b);

}  // namespace pelko_tool

// The INI engine: a file's bytes parsed into a document that keeps every
// byte, answers the store's queries and applies its edits.  Pure code over
// memory: no file access, no locale, no global state.
//
// Layout of a document: an optional UTF-8 byte-order mark, the preamble
// (the lines before the first header) and the sections, each holding its
// header line and every line up to the next header as raw text.  The
// concatenation of those pieces is the file, byte for byte.  Each section
// indexes its entries, and the document indexes its sections, by the
// case-folded trimmed name, so that a lookup costs O(1) on average and an
// edit re-indexes only the section it changes.  A document can therefore be
// kept and edited in place by a cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kernel::ini {

// Space, tab and Ctrl-Z: the bytes trimmed off names and values.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\x1a'; }
std::string_view Trim(std::string_view text);
// The lookup key of a name: trimmed, ASCII letters in lower case.
std::string FoldName(std::string_view name);

// One entry line; offsets are within the section's text.
struct Entry {
    size_t line_begin;
    size_t line_end;     // past the line ending
    size_t name_begin;   // trimmed name
    size_t name_end;
    size_t value_begin;  // trimmed value, up to a NUL of the line
    size_t value_end;
};

struct Section {
    std::string text;    // header line through the line before the next header
    std::string name;    // trimmed name as spelled in the header
    size_t header_end;   // past the header line's ending
    std::vector<Entry> entries;                      // file order, duplicates too
    std::unordered_map<std::string, size_t> lookup;  // folded name -> first entry
    bool removed = false;                            // deleted: the slot stays
};

struct Document {
    bool utf16 = false;  // UTF-16 files are left alone: no queries, no edits
    std::string bom;     // "\xEF\xBB\xBF" or empty
    std::string preamble;
    std::vector<Section> sections;
    // folded name -> indices of the live sections of that name, file order
    std::unordered_map<std::string, std::vector<size_t>> lookup;
    std::string eol;     // the file's first line ending; "\n" when it has none
};

Document Parse(std::string_view bytes);

// Queries.  Names are trimmed and compared ignoring ASCII case; the first
// section or entry of a name wins.
const Section* FindSection(const Document& doc, std::string_view name);
const Entry* FindEntry(const Section& section, std::string_view name);
std::string_view EntryName(const Section& section, const Entry& entry);
std::string_view EntryValue(const Section& section, const Entry& entry);
std::vector<std::string_view> EntryNames(const Section& section);
std::vector<std::string_view> SectionNames(const Document& doc);  // "" left out

// One pair of matching quotes around the whole text comes off.
std::string_view Unquote(std::string_view text);
// A caller's default as it is used: trailing spaces dropped, quotes off.
std::string_view PrepareDefault(const char* default_value);
// The integer a text reads as, to 32 bits with wrap-around, then the low
// 16 bits as a signed value.
int16_t ToInt16(std::string_view text);

// Placing results in a caller's buffer of `size` bytes.  A text: at most
// size - 1 bytes and a NUL, returns the bytes placed.  A list: each name
// and a NUL, then one more NUL, returns the bytes up to the last name's
// NUL; a list that does not fit is cut with the last two bytes NUL and
// returns size - 2.  Nothing is written when size <= 0.
int PlaceText(std::string_view text, char* buffer, int size);
int PlaceList(const std::vector<std::string_view>& names, char* buffer, int size);

// Writes that would change the file's meaning: CR or LF anywhere, or an
// entry name that holds '=' or starts with '[' or ';' once trimmed.
bool SafeName(std::string_view name);
bool SafeEntryName(std::string_view name);
bool SafeValue(std::string_view value);

// Edits.  They assume the names were checked with the Safe* functions and
// do nothing to a UTF-16 document.
enum class Edit { unchanged, changed };
Edit SetValue(Document& doc, std::string_view section, std::string_view entry,
              std::string_view value);
Edit DeleteEntry(Document& doc, std::string_view section, std::string_view entry);
Edit DeleteSection(Document& doc, std::string_view section);

// The file's bytes as consecutive pieces (e.g. for writev), valid until
// the document changes.
std::vector<std::string_view> Pieces(const Document& doc);

}  // namespace kernel::ini

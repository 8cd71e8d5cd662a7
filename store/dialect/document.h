// A file read by a dialect's rules: the parsed view and its queries.  Pure
// code over memory; files named by include directives come through a
// loader the caller gives.
//
// The view keeps the bytes.  It records, for each header occurrence and
// each assignment, the byte range it takes and what it means (its name as
// written, its key, its decoded value); every other byte (comments, blank
// lines, text that belongs to no entry) lies between them untouched.  An
// edit (edit.h) therefore changes just the ranges it must.
//
// A logical section is every header occurrence of one key when the dialect
// merges repeated sections (in the order of first appearance); otherwise
// only the first occurrence counts and later ones are read but not seen.
//
// Threads: a View is plain data; reading one from several threads at once
// is safe, changing it is not.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/dialect/dialect.h"
#include "store/function_ref.h"

namespace store::dialect {

inline constexpr uint32_t kNone = UINT32_MAX;

// A byte range [begin, end) of one file of the view.  Offsets take 32 bits
// (the store reads no file of 4 GiB or more), which halves what a large
// file's view holds in the cache.
struct Span {
    uint32_t begin = 0;
    uint32_t end = 0;
    constexpr Span() = default;
    constexpr Span(size_t from, size_t to) : begin(static_cast<uint32_t>(from)), end(static_cast<uint32_t>(to)) {}
    size_t size() const { return end - begin; }
    bool empty() const { return begin == end; }
};

// One file the view was read from: the file named (index 0) and those its
// include directives brought in.
struct Source {
    std::string path;                          // as resolved for reading
    std::shared_ptr<const std::string> bytes;  // its content
    uint32_t included_by = kNone;              // the file whose directive read it
    uint32_t directive = kNone;                // the assignment that named it
    uint32_t depth = 0;                        // 0 for the file named
};

// One header line as written.
struct HeaderLine {
    uint32_t source = 0;
    uint32_t section = kNone;  // the logical section (kNone: a later occurrence not seen)
    Span line;                 // the header, through its line ending
    Span name;                 // the text between the brackets
    std::string key;           // its comparison key
};

// One assignment: a name with or without a value, all its lines.
struct Assignment {
    uint32_t source = 0;
    uint32_t header = kNone;   // the header it follows (kNone: before any header)
    uint32_t section = kNone;  // its logical section (kNone: none seen)
    Span lines;                // first line's start through the last line ending
    Span name;                 // as written
    Span raw;                  // the value as written (quotes, escapes, continuation lines)
    Span comment;              // an inline comment after the value; empty when none
    Span locale;               // `Name[de]`: "de", within the name (dialects with localized keys)
    bool delimited = false;    // a delimiter follows the name
    bool has_value = false;    // false for a name without a value
    // The decoded value (ValueOf gives it) is `raw` as written, or, when
    // quotes, escapes or continuation lines make it differ, the view's
    // decoded[decoded]: most values cost no copy of their own.
    uint32_t decoded = kNone;
    std::string key;  // the entry's comparison key (the whole name: `Name[de]` too)
};

// A section as the dialect's owner sees it.
struct Section {
    std::string name;  // as the dialect shows it (first occurrence's spelling)
    std::string key;
    std::vector<uint32_t> headers;      // its header occurrences, file order
    std::vector<uint32_t> assignments;  // every assignment in it, file order across occurrences
};

// A line the dialect's owner would refuse.
struct Problem {
    uint32_t source = 0;
    size_t line = 0;  // 1-based
    std::string what;
};

// A line that reads other files without being an entry (mysql's
// `!include FILE` and `!includedir DIR`): every edit keeps it in place.
struct DirectiveLine {
    uint32_t source = 0;
    Span line;  // through its line ending
};

struct View {
    const Dialect* dialect = nullptr;
    std::vector<Source> sources;                              // [0] is the file named
    std::vector<HeaderLine> headers;                          // every file's, in reading order
    std::vector<Assignment> assignments;                      // every file's, in reading order (includes where read)
    std::vector<Section> sections;                            // first-appearance order; the default section too
    std::unordered_map<std::string, uint32_t> section_index;  // key -> sections[]
    uint32_t global = kNone;                                  // the section of assignments before any header, if read
    std::vector<DirectiveLine> directives;                    // include lines that are no assignment, reading order
    std::vector<std::string> decoded;                         // values that differ from their text as written
    std::vector<Problem> problems;                            // empty when the owner accepts every line
    std::string_view bom;                                     // a UTF-8 byte-order mark of the file named
    std::string eol = "\n";                                   // the file named's first line ending
};

// Reads one file named by an include directive: its content, or nothing
// when it cannot be read (a missing file is skipped, as the owners do).
// `path` is resolved already (relative to the including file, `~/`
// expanded).
using Loader = FunctionRef<std::optional<std::shared_ptr<const std::string>>(const std::string& path)>;

// The names of the files in a folder, sorted by name (byte order); empty
// when it cannot be read.  `path` is resolved already.
using Lister = FunctionRef<std::vector<std::string>(const std::string& path)>;

// How deep includes are followed unless the caller says otherwise.
inline constexpr uint32_t kIncludeDepth = 10;

// What include conditions test (git's includeIf); empty fields match no
// condition that needs them.
struct IncludeContext {
    std::string git_dir;  // the repository's .git directory
    std::string branch;   // the checked-out branch
    std::string home;     // for `~/`; $HOME when empty
    uint32_t max_depth = kIncludeDepth;
};

// Parses `bytes` of the file at `path` by `dialect`'s rules.  With a
// loader, include directives read the files they name (at most
// `context.max_depth` deep; a file including itself, directly or not, is
// stopped and recorded as a problem); without one they are kept as plain
// assignments.  Folders that directives name (mysql's `!includedir`) are
// listed by `list`.  Never fails: what the owner would refuse is recorded
// in `problems` and read as leniently as the rules allow.
View Parse(const Dialect& dialect, std::string path, std::shared_ptr<const std::string> bytes, Loader load = {},
           const IncludeContext& context = {}, Lister list = {});

// systemd's system unit search path, the folder that masks the rest first.
const std::vector<std::string_view>& UnitSearchPath();

// The folders a systemd unit's drop-ins are read from, the one whose file
// masks those of the same name in the rest first.  Per folder: `NAME.d`;
// for a unit type (service, socket, mount, ...) also the template's
// (`foo@.service.d` for `foo@bar.service`) and each prefix's up to a dash
// (`foo-bar-.service.d`, `foo-.service.d` for `foo-bar-baz.service`); then
// the type's (`service.d`).  A unit in a folder of the search path (under
// `root`, "" for the machine's own) takes these from every folder of the
// path, each folder's own ones before any type's; any other unit from its
// own folder alone.
std::vector<std::string> DropInFolders(const std::string& path, const std::string& root = "");

// What Reparse read again: the assignments [first, old_end) of the old
// view are [first, new_end) of the new one; every other assignment reads
// as before, at its old place shifted by the change in size.
struct Reread {
    uint32_t first = 0;
    uint32_t old_end = 0;
    uint32_t new_end = 0;
};

// The view of `bytes`, the named file of `before` (a view Parse made
// without a loader, or with one that found nothing to include) after the
// bytes [begin, end) of it were replaced (new size: old size + `delta`),
// read again only between the section header before the change and the
// one after it; the rest of `before` is carried over, shifted.  Nothing
// where a whole Parse is needed: the change touches a header, a
// continuation reaches over a header, the view reads other files, holds
// problems or entries before any header.  `reread` tells what was read
// again.
std::optional<View> Reparse(const View& before, const std::shared_ptr<const std::string>& bytes, size_t begin,
                            size_t end, ptrdiff_t delta, Reread* reread);

// The memory a view takes, its files' bytes included.
size_t Footprint(const View& view);

// The first and the last assignment of each key of one section (indexes
// into the view's assignments, keyed by the assignments' own keys): a
// section of many entries is searched by a key's hash instead of a scan.
using EntryIndex = std::unordered_map<std::string_view, std::pair<uint32_t, uint32_t>>;
EntryIndex IndexEntries(const View& view, const Section& section);

// A view a read of one section is answered from, and that section in it
// (nullptr: the view has no section of the name asked, or none was asked),
// with the index of its entries where one was made.
struct Found {
    const View* view = nullptr;
    const Section* section = nullptr;
    const EntryIndex* entries = nullptr;
};

// --- A view read in parts --------------------------------------------------
// A read that asks about one section need not read the others: a first
// scan finds the file's header lines (by the dialect's header function),
// and the lines of a section are read, by the one parser, only when a
// query asks about it.  What it reads is a View of its own, holding the
// section's occurrences (and the default section's, and for the empty name
// the entries before any header), which answers every query about that
// section as the whole view does.
//
// The scan is refused where a line that looks like a header might not be
// one, which only the lines before it can tell: an indented header where
// indented lines continue values, a header after a line ending in a
// backslash (comment lines between them too), two headers on one line, and
// files whose include directives are followed (the whole view reads
// them).  Such files are read whole.
//
// Threads: every member may be called from any threads at once; each part
// is read once, by the first reader to ask for it, under one of a few locks
// the parts share (readers of parts read already take no lock), and
// nothing read is changed or freed while the Parts live.
class Parts {
public:
    // The parts of `bytes` (the file at `path`), or nullptr where the scan
    // is refused (see above).  `follows_includes`: the file's include
    // directives would be followed.
    static std::unique_ptr<Parts> Scan(const Dialect& dialect, std::string path,
                                       std::shared_ptr<const std::string> bytes, bool follows_includes);
    // Parts of a view read whole: every section's view is that one.
    explicit Parts(View whole);
    ~Parts();
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    // A view that answers every query about the section of that face name
    // (FindSection, Get, GetAll, Effective, Items, LocalizedEntry,
    // GetLocalized, GetList; the values, names and full keys of the
    // assignments they give) as the whole view does.  Valid while the
    // Parts live.
    const View& Section(std::string_view face_name) const;
    // The same view and the section of that name in it (FindSection's),
    // found with one working out of the name's key.
    Found Find(std::string_view face_name) const;
    // The whole view, read at the first call.
    const View& Whole() const;
    // The bytes of the file named, as the parts were read from them.
    std::string_view Text() const;
    // The memory the parts take as scanned (or as the whole view given),
    // the file's bytes included; parts read later add to it.
    size_t Footprint() const;
    // Parts of a header scan (false: of a view read whole).
    bool FromScan() const { return scan_ != nullptr; }

    // The parts of `bytes`, this file after its bytes [begin, end) were
    // replaced (new size: old size + `delta`), carried over from these:
    // every header where it was (those after the change shifted), each
    // section read again when first asked about.  `region` receives the
    // new file's lines from the header before the change through the next
    // header's line, read again with the lines the owner would refuse
    // recorded; `old_lines` the bytes of the old file from that header to
    // the next (or the end).  Nothing where the scan cannot be carried
    // over: parts of a whole view, a change before the first header or on
    // a header's line or over the next header, a region that does not end
    // in the next header as it was (a value now reaching over it, a new
    // header line), that holds a line the owner refuses, a new include
    // directive.
    struct Spliced {
        std::unique_ptr<Parts> parts;
        View region;
        Span old_lines;
    };
    std::optional<Spliced> Splice(std::shared_ptr<const std::string> bytes, size_t begin, size_t end,
                                  ptrdiff_t delta) const;

    // The same after changes that reach beyond one section's lines (a
    // header respelled or deleted, two occurrences changed): the new file's
    // parts by a new header scan (as if includes were followed, which
    // errs toward a whole read), and each stretch around the changes read
    // again in the old file and the new, from the header before it (or the
    // file's start) through the next header it leaves alone, the new one
    // with the lines the owner would refuse recorded.  Nothing where the
    // scan is refused, a header the changes leave alone does not stand
    // where it stood with its key, or a stretch read again holds a refused
    // line, reads other headers than the scan found or an entry on the
    // line of the header that ends it.
    struct Change {
        size_t begin, end;  // the old bytes replaced
        size_t size;        // ... by this many
    };
    struct Stretch {
        View before, after;
    };
    struct Rescanned {
        std::unique_ptr<Parts> parts;
        std::vector<Stretch> stretches;
    };
    std::optional<Rescanned> Rescan(const std::shared_ptr<const std::string>& bytes,
                                    const std::vector<Change>& changes) const;

private:
    struct Scanned;
    struct Slot;
    Parts();
    // Where a scanned header's key lies (see Scanned), and its hash.
    struct ScannedHeader {
        uint32_t at, size, hash;
    };
    static void Group(Scanned& scan, const std::vector<ScannedHeader>& found);
    Found Read(uint32_t slot, uint32_t group, bool with_prefix) const;

    std::unique_ptr<Scanned> scan_;  // nullptr for parts of a whole view
    std::unique_ptr<Slot> whole_;
};

// --- Queries ---------------------------------------------------------------
// Sections and entries are named as faces name them; SectionKey and EntryKey
// (dialect.h) turn such a name into the key compared.

// The bytes of an assignment's or header's file.
std::string_view Bytes(const View& view, uint32_t source);
// An assignment's decoded value, valid while the view lives; nothing for a
// name without a value.
std::optional<std::string_view> ValueOf(const View& view, const Assignment& a);
// The same as a string of its own.
std::optional<std::string> OwnValue(const View& view, const Assignment& a);
// The name of an assignment as the dialect lists it (its key, or as
// written).
std::string ListedName(const View& view, const Assignment& a);
// The full key of an assignment as the owner lists it (git:
// "remote.origin.url"; others: "section.name").
std::string FullKey(const View& view, const Assignment& a);

// The logical sections' names, first-appearance order (`[]` gives ""); the
// entries before any header and the default section
// (python's DEFAULT) left out, as its owner lists them.
std::vector<std::string> SectionNames(const View& view);
// The logical section of that face name, or nullptr.
const Section* FindSection(const View& view, std::string_view face_name);
// The same for a key SectionKey gave.
const Section* FindSectionByKey(const View& view, std::string_view key);
// The default section, or nullptr.
const Section* DefaultSection(const View& view);

// The assignments that give an entry its value, by the dialect's repeat
// rule: one (first or last wins; python falls back to the default
// section), or the list after the last reset (systemd), or the collected
// `name[]` list (php).  Empty when the entry is missing.
std::vector<uint32_t> Effective(const View& view, std::string_view section, std::string_view entry);
// The value a plain read gives: the last of Effective's for a list (as git
// gives the last of repeated entries).  The outer optional: found; the
// inner: has a value.
std::optional<std::optional<std::string>> Get(const View& view, std::string_view section, std::string_view entry);
// The assignment whose value Get gives for `entry` in `section` (a section
// of `view`), or nullptr when the entry is missing; `index`, when given,
// is IndexEntries of the section.  Allocates nothing for names of up to
// 15 bytes.
const Assignment* Lookup(const View& view, const Section& section, std::string_view entry,
                         const EntryIndex* index = nullptr);
// Every assignment of the entry in the section, file order, includes too.
std::vector<uint32_t> GetAll(const View& view, std::string_view section, std::string_view entry);
// The name a localized read of `entry` for `locale` finds (desktop:
// `Name` for "de_DE.UTF-8"): the first `entry[variant]` there over the
// locale's variants in GLib's order (de_DE.UTF-8@m, de_DE@m, de.UTF-8@m,
// de@m, de_DE.UTF-8, de_DE, de.UTF-8, de), else the entry itself.
std::string LocalizedEntry(const View& view, std::string_view section, std::string_view entry, std::string_view locale);
// The value of that name; found and value as Get.
std::optional<std::optional<std::string>> GetLocalized(const View& view, std::string_view section,
                                                       std::string_view entry, std::string_view locale);
// The effective value read as a list by the dialect's list rule; nothing
// when the entry is missing, has no value, or the dialect has no lists.
std::optional<std::vector<std::string>> GetList(const View& view, std::string_view section, std::string_view entry);

// The entries of a section as (name, value) by the owner's reading: one
// per name, effective values, the default section's entries added where
// the dialect has one (in the order its owner lists them).
struct Item {
    std::string name;
    std::optional<std::string> value;
    uint32_t assignment = kNone;
};
std::vector<Item> Items(const View& view, std::string_view section);

// Assignments whose FullKey matches the POSIX extended regular expression
// `pattern` anywhere (as `git config --get-regexp`), file order.  Nothing
// and *bad_pattern set when the pattern does not compile.
std::vector<uint32_t> Match(const View& view, std::string_view pattern, bool* bad_pattern = nullptr);

}  // namespace store::dialect

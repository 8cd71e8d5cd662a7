/*
 * Carries out the tool's commands and holds the table that describes them. The table ties a
 * command's name, argument shapes, option bits and help text to a handler, which takes an
 * Invocation and returns the exit status. A typical read handler wraps FILE in a FileArgument,
 * opens it under the chosen dialect, makes its library reads and prints the result in one go, or
 * hands the status to ReadFailed. Write commands and batch lines both become EditCommands, which
 * RunEdits passes to ApplyEdits in a single call. Handlers index in.args directly, so the argument
 * count must already fit the shapes in the table.
 */
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "edits.h"
#include "failure.h"
#include "file_argument.h"
#include "pelko_store.h"
#include "words.h"

namespace pelko_tool {
namespace {

using ListPtr = std::unique_ptr<pelko_list, decltype(&pelko_list_free)>;
using FilePtr = std::unique_ptr<pelko_file, decltype(&pelko_file_close)>;

// Writes by length, not up to a NUL, so the terminators of --null and any NUL inside a value reach
// the output too.
void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A file to read; false (with the failure reported) when "-" could not be
// read.
bool Readable(const FileArgument& file, int* status) {
    if (!file.failed()) return true;
    *status = Report(*file.failed());
    return false;
}

// A read that found nothing ends quietly with status 1; any other failure
// is reported.
int ReadFailed(pelko_status s, const FileArgument& file) {
    if (s == PELKO_NOT_FOUND) return kExitNotFound;
    return Report(StoreFailure(s, file.shown(), false));
}

// The dialect FILE is read by and why: --dialect, or the one the name
// table chooses by the name given (standard input has none).
std::pair<std::string, std::string> DialectChoice(const Invocation& in, const FileArgument& file) {
    // This name is passed on unchanged like any other given by --dialect; it has its own branch
    // only for the wording of the reason.
    if (in.dialect == "systemd+drop-ins") return {in.dialect, "a systemd unit with its drop-ins"};
    if (in.dialect != "auto") return {in.dialect, "given by --dialect"};
    // These two stand when FILE is standard input; for a path the lookup below replaces them. With
    // --dialect=auto, `pelko dialect -` therefore prints "profile (standard input has no name)".
    const char* name = "profile";
    const char* reason = "standard input has no name";
    if (!file.from_stdin()) pelko_dialect_for(file.path().c_str(), &name, &reason);
    return {name, reason};
}

// The dialect FILE is read by, said on stderr with --verbose.
std::string DialectOf(const Invocation& in, const FileArgument& file) {
    const auto [name, reason] = DialectChoice(in, file);
    if (in.verbose)
        std::fprintf(stderr, "pelko: %s: read as %s (%s)\n", Shown(file.shown()).c_str(), name.c_str(), reason.c_str());
    return name;
}

// FILE in its dialect.  The name is one the build has (checked with the
// options), so only memory can fail, and the calls then report it.
FilePtr Open(const Invocation& in, const FileArgument& file) {
    pelko_file* raw = nullptr;
    // DialectOf also prints the --verbose line, so opening the file is what announces the dialect.
    // A handler that opened FILE twice would announce it twice.
    pelko_file_open(file.path().c_str(), DialectOf(in, file).c_str(), &raw);
    return FilePtr(raw, pelko_file_close);
}

// Each format ends with a newline. Formats other than json and sh get the value as it stands,
// without quoting.
std::string ValueText(std::string_view value, Format format) {
    if (format == Format::kJson) return JsonString(value) + "\n";
    if (format == Format::kSh) return ShellQuoted(value) + "\n";
    return std::string(value) + "\n";
}

// Fills *section with the entries of one section, in the order the library lists them. On failure
// *section is left untouched and the status goes back to the caller, who decides whether a missing
// section is an error.
pelko_status ReadSection(const pelko_file* ini, const std::string& name, SectionText* section) {
    pelko_list* raw = nullptr;
    const pelko_status s = pelko_file_entry_values(ini, name.c_str(), &raw);
    if (s != PELKO_OK) return s;
    ListPtr list(raw, pelko_list_free);
    section->name = name;
    // False for profile alone, the dialect whose section list can hold the same name twice.
    section->listed_once = std::strcmp(pelko_file_dialect(ini), "profile") != 0;
    for (size_t i = 0; i < list->count; ++i) {
        const char* value = list->values[i];
        // A null value means an entry without a value, which is not the same as an empty one. Both
        // become empty text here, so the third field keeps them apart for the formatter.
        section->entries.push_back({list->names[i], value ? value : "", value != nullptr});
    }
    return PELKO_OK;
}

int GetSection(const Invocation& in, const FileArgument& file, const pelko_file* ini) {
    SectionText section;
    const pelko_status s = ReadSection(ini, in.args[1], &section);
    if (s != PELKO_OK) return ReadFailed(s, file);
    Print(FormatSection(section, in.format, in.prefix));
    return kExitOk;
}

int Get(const Command& c, const Invocation& in) {
    // Two arguments ask for a whole section, where a default or a locale has nothing to apply to.
    // Both cases are refused before FILE is looked at.
    if (in.args.size() == 2 && in.has_default) return UsageError(&c, "--default needs an ENTRY");
    if (in.args.size() == 2 && !in.locale.empty()) return UsageError(&c, "--locale needs an ENTRY");
    FileArgument file(in.args[0]);
    int status = 0;
    if (!Readable(file, &status)) return status;
    const FilePtr ini = Open(in, file);
    if (in.args.size() == 2) return GetSection(in, file, ini.get());
    char* value = nullptr;
    size_t length = 0;
    const pelko_status s =
        pelko_file_get_localized(ini.get(), in.args[1].c_str(), in.args[2].c_str(), in.locale.c_str(), &value, &length);
    // Only a missing file, section or entry brings in the default. An entry that is there with an
    // empty value prints that empty value, unlike in get-int and get-bool. The default passes
    // through ValueText as well, so --format=json quotes it just like a stored value.
    if (s == PELKO_NOT_FOUND && in.has_default) {
        Print(ValueText(in.default_value, in.format));
        return kExitOk;
    }
    if (s != PELKO_OK) return ReadFailed(s, file);
    Print(ValueText(std::string_view(value, length), in.format));
    // On success the value is this function's to release, and only after Print, because the view
    // handed to ValueText points into it.
    pelko_free(value);
    return kExitOk;
}

// True when the entry is there with the empty value: --default stands in
// for it in the typed reads, as it does for a missing one.
bool IsEmptyValue(const pelko_file* ini, const Invocation& in) {
    // Starts at 1 so that a call which does not set the length cannot be mistaken for an empty
    // value.
    size_t length = 1;
    // No buffer and a capacity of 0 ask for the length alone. PELKO_TOO_SMALL is therefore a good
    // answer here: the entry exists and its text did not fit.
    const pelko_status s = pelko_file_get(ini, in.args[1].c_str(), in.args[2].c_str(), nullptr, 0, &length);
    return (s == PELKO_OK || s == PELKO_TOO_SMALL) && length == 0;
}

// Typed reads: the value, or the default for a missing or empty one.
template <typename T>
int GetTyped(const Invocation& in, pelko_status (*read)(const pelko_file*, const char*, const char*, T*),
             std::string (*text)(T), const std::string& default_text) {
    FileArgument file(in.args[0]);
    int status = 0;
    if (!Readable(file, &status)) return status;
    const FilePtr ini = Open(in, file);
    T value{};
    const pelko_status s = read(ini.get(), in.args[1].c_str(), in.args[2].c_str(), &value);
    if (s == PELKO_OK) {
        Print(text(value) + "\n");
        return kExitOk;
    }
    Failure f = StoreFailure(s, file.shown(), false);  // before another read replaces the record
    // A bad value is reported with its entry and section, since the file name alone would not tell
    // the user where to look.
    if (s == PELKO_BAD_VALUE) f.message += " ('" + Shown(in.args[2]) + "' in [" + Shown(in.args[1]) + "])";
    // An empty value reaches this point as PELKO_BAD_VALUE and is told from real bad text by its
    // length. With --default=10, `Width=` has length 0 and prints 10, while `Width=abc` has length
    // 3 and stays an error in spite of the default.
    const bool missing = s == PELKO_NOT_FOUND || (s == PELKO_BAD_VALUE && IsEmptyValue(ini.get(), in));
    if (in.has_default && missing) {
        Print(default_text + "\n");
        return kExitOk;
    }
    // Without a default the two cases part again: a missing entry ends quietly with status 1, an
    // empty one is reported as a bad value.
    return s == PELKO_NOT_FOUND ? kExitNotFound : Report(f);
}

// The number is printed from its parsed form, so a value written as 0x10 in the file comes out as
// 16.
std::string IntText(int64_t v) { return std::to_string(v); }
std::string BoolText(bool v) { return v ? "true" : "false"; }

// The spellings pelko_get_bool takes, for --default.
bool ParseBool(const std::string& text, bool* value) { return pelko_parse_bool(text.c_str(), value) == PELKO_OK; }

int GetInt(const Command& c, const Invocation& in) {
    int64_t fallback = 0;
    // The default is parsed before FILE is read, so a malformed one is a usage error even when the
    // entry exists and the default would not be needed. Without --default the fallback stays 0,
    // but GetTyped does not print it then.
    if (in.has_default && !ParseInt64(in.default_value, &fallback))
        return UsageError(&c, "--default is not a 64-bit integer");
    return GetTyped<int64_t>(in, pelko_file_get_int, IntText, IntText(fallback));
}

int GetBool(const Command& c, const Invocation& in) {
    bool fallback = false;
    if (in.has_default && !ParseBool(in.default_value, &fallback)) return UsageError(&c, "--default is not a boolean");
    // The default is printed from its parsed form too: --default=no prints false, the same word a
    // stored `no` gives.
    return GetTyped<bool>(in, pelko_file_get_bool, BoolText, BoolText(fallback));
}

int Has(const Command&, const Invocation& in) {
    FileArgument file(in.args[0]);
    int status = 0;
    if (!Readable(file, &status)) return status;
    const FilePtr ini = Open(in, file);
    pelko_status s;
    if (in.args.size() == 3) {
        size_t length = 0;
        s = pelko_file_get(ini.get(), in.args[1].c_str(), in.args[2].c_str(), nullptr, 0, &length);
        // The length query has no room for text, so any entry with a non-empty value answers
        // PELKO_TOO_SMALL. For this command that means it is there.
        if (s == PELKO_TOO_SMALL) s = PELKO_OK;
    } else {
        pelko_list* list = nullptr;
        // With no ENTRY the list is fetched for its status alone and released at once.
        s = pelko_file_entries(ini.get(), in.args[1].c_str(), &list);
        pelko_list_free(list);
    }
    return s == PELKO_OK ? kExitOk : ReadFailed(s, file);
}

// The names of the sections (no SECTION argument) or of a section's
// entries; `count_only` prints their number instead.
int Names(const Invocation& in, bool count_only) {
    FileArgument file(in.args[0]);
    int status = 0;
    if (!Readable(file, &status)) return status;
    const FilePtr ini = Open(in, file);
    pelko_list* raw = nullptr;
    // The argument count picks the list: FILE alone gives the sections, FILE SECTION the entries.
    // That is how `sections` and `entries` share one handler, and the two count commands another.
    const pelko_status s = in.args.size() == 1 ? pelko_file_sections(ini.get(), &raw)
                                               : pelko_file_entries(ini.get(), in.args[1].c_str(), &raw);
    if (s != PELKO_OK) return ReadFailed(s, file);
    ListPtr list(raw, pelko_list_free);
    if (count_only) {
        Print(std::to_string(list->count) + "\n");
        return kExitOk;
    }
    std::string text;
    // The parentheses matter, as += groups from the right: the name is appended to text first,
    // then the terminator to the same string. The last name gets a terminator as well, and an
    // empty name leaves a bare one, so the number of terminators equals the count.
    for (size_t i = 0; i < list->count; ++i) (text += list->names[i]) += in.terminator;
    Print(text);
    return kExitOk;
}

int ListNames(const Command&, const Invocation& in) { return Names(in, false); }
int CountNames(const Command&, const Invocation& in) { return Names(in, true); }

// `list --match`: every entry whose SECTION.ENTRY matches, as git config
// --get-regexp prints them ("KEY VALUE", or the key alone for an entry
// without a value), or in the --format asked.
int ListMatching(const Invocation& in, const FileArgument& file, const pelko_file* ini) {
    pelko_list* raw = nullptr;
    // The names in this list are already the full SECTION.ENTRY keys, so no section has to be
    // looked up for a match.
    const pelko_status s = pelko_file_match(ini, in.match.c_str(), &raw);
    if (s != PELKO_OK) return ReadFailed(s, file);
    ListPtr list(raw, pelko_list_free);
    std::vector<NamedValue> found;
    for (size_t i = 0; i < list->count; ++i) {
        const char* value = list->values[i];
        found.push_back({list->names[i], value ? value : "", value != nullptr});
    }
    Print(FormatMatches(found, in.format, in.prefix));
    return kExitOk;
}

// Every section once, as the reads see it (for profile: the first of its
// name).
int List(const Command&, const Invocation& in) {
    FileArgument file(in.args[0]);
    int status = 0;
    if (!Readable(file, &status)) return status;
    const FilePtr ini = Open(in, file);
    if (in.has_match) return ListMatching(in, file, ini.get());
    pelko_list* raw = nullptr;
    pelko_status s = pelko_file_sections(ini.get(), &raw);
    if (s != PELKO_OK) return ReadFailed(s, file);
    ListPtr names(raw, pelko_list_free);
    // Only profile lists a name twice; the other dialects merge repeated
    // sections and may tell names apart by case (git's subsections).
    const bool profile = std::strcmp(pelko_file_dialect(ini.get()), "profile") == 0;
    std::vector<SectionText> sections;
    std::unordered_set<std::string> seen;
    // Entries before the first header are read under the empty name, which
    // the section list leaves out unless a header gives it (php and git
    // read such entries; profile does not see them).
    bool empty_listed = false;
    // An empty name in the list comes from a header that gives it, and the main loop will then
    // read that name. Adding it here too would print the same entries twice.
    for (size_t i = 0; i < names->count; ++i) empty_listed = empty_listed || names->names[i][0] == '\0';
    if (!profile && !empty_listed) {
        SectionText before;
        // A failed read or an empty result only means there is nothing ahead of the first header,
        // so neither ends the command.
        if (ReadSection(ini.get(), "", &before) == PELKO_OK && !before.entries.empty()) {
            // Marks the block as one without a header for the formatter. It is pushed before the
            // named sections because its entries come first in the file.
            before.headerless = true;
            sections.push_back(std::move(before));
        }
    }
    for (size_t i = 0; i < names->count; ++i) {
        // A second section of the same key is skipped, as reading by name would return the first
        // one's entries again. If a profile file has [Colors] and later [colors], the second
        // insert reports a key already seen. Other dialects skip this test, since there names that
        // differ in case may be different sections.
        if (profile && !seen.insert(NameKey(names->names[i])).second) continue;
        sections.emplace_back();
        // The section is filled in place through back(), a reference that holds until the next
        // emplace_back.
        s = ReadSection(ini.get(), names->names[i], &sections.back());
        // Reported even when the status is not-found: the name has just been listed, so its
        // absence now is not an ordinary empty answer. As printing waits until after the loop, a
        // failure halfway leaves standard output empty.
        if (s != PELKO_OK) return Report(StoreFailure(s, file.shown(), false));
    }
    Print(FormatFile(sections, in.format, in.prefix));
    return kExitOk;
}

// One text of each item of a list the read gives FILE SECTION ENTRY (a
// value, or an item of a list value), each ended by the terminator.
template <typename Read, typename Text>
int PrintEach(const Invocation& in, Read read, Text text) {
    FileArgument file(in.args[0]);
    int status = 0;
    if (!Readable(file, &status)) return status;
    const FilePtr ini = Open(in, file);
    pelko_list* raw = nullptr;
    // The read is called with these four arguments only. One that needs more, such as the locale
    // of get-list, has to carry it in a closure.
    const pelko_status s = read(ini.get(), in.args[1].c_str(), in.args[2].c_str(), &raw);
    if (s != PELKO_OK) return ReadFailed(s, file);
    ListPtr list(raw, pelko_list_free);
    std::string printed;
    for (size_t i = 0; i < list->count; ++i) (printed += text(*list, i)) += in.terminator;
    Print(printed);
    return kExitOk;
}

// get-all: every value of a repeated entry, one a line (a NUL after each
// with --null), in file order.
int GetAll(const Command&, const Invocation& in) {
    // The texts of a repeated entry are in the list's values. An entry without a value has a null
    // there and prints as an empty item, so the number of items still matches the number of
    // entries.
    return PrintEach(in, pelko_file_get_all,
                     [](const pelko_list& list, size_t i) { return list.values[i] ? list.values[i] : ""; });
}

// get-list: a value read as its dialect's list (desktop: `;`-separated),
// one item a line (a NUL after each with --null).
int GetList(const Command&, const Invocation& in) {
    // Adapts the five-argument library read to the shape PrintEach calls by capturing the locale.
    // Unlike in get-all, the items come back in the list's names.
    auto read = [&](const pelko_file* ini, const char* section, const char* entry, pelko_list** list) {
        return pelko_file_get_list(ini, section, entry, in.locale.c_str(), list);
    };
    return PrintEach(in, read, [](const pelko_list& list, size_t i) { return list.names[i]; });
}

// `pelko dialect FILE`: the dialect and why, "python (the name ends in ".cfg")".
int Dialect(const Command&, const Invocation& in) {
    FileArgument file(in.args[0]);
    int status = 0;
    if (!Readable(file, &status)) return status;
    // Asks DialectChoice directly instead of DialectOf, so the answer goes to standard output and
    // --verbose does not repeat it on stderr.
    const auto [name, reason] = DialectChoice(in, file);
    Print(name + " (" + reason + ")\n");
    return kExitOk;
}

// The edits on a file given as "-" print the edited text, nothing else.
int RunEdits(const FileArgument& file, const std::vector<EditCommand>& edits, const Invocation& in) {
    if (file.failed()) return Report(*file.failed());
    std::string printed;
    bool unanswered = false;
    const EditOptions options{in.existing, in.verbose, DialectOf(in, file)};
    const int status = ApplyEdits(file.path(), file.shown(), edits, options, &printed, &unanswered);
    // On failure neither the answers nor the edited text are printed.
    if (status != kExitOk) return status;
    if (file.from_stdin()) return file.WriteResult();
    Print(printed);
    // This status 1 comes after ApplyEdits has succeeded: some edit had no answer to give, but the
    // answers of the others have been printed.
    return unanswered ? kExitNotFound : kExitOk;
}

// A write command: one edit, named as the command.
int Write(const Command& c, const Invocation& in) {
    // Rebuilds the command as the words of a batch line so that both go through ParseEdit and obey
    // the same rules. FILE is left out: `pelko incr --by=5 app.ini Stats Runs` becomes `incr Stats
    // Runs 5`.
    std::vector<std::string> words{c.name};
    if (in.all) words.push_back("--all");
    if (in.no_value) words.push_back("--no-value");
    words.insert(words.end(), in.args.begin() + 1, in.args.end());
    // The step is added for each incr, also when it is the default one, and has to follow the
    // section and entry names.
    if (std::strcmp(c.name, "incr") == 0) words.push_back(std::to_string(in.by));
    EditCommand edit;
    std::string error;
    // Parsing comes before the FileArgument is made, so wrong words end in a usage error before
    // FILE is touched.
    if (!ParseEdit(words, &edit, &error)) return UsageError(&c, error);
    FileArgument file(in.args[0]);
    return RunEdits(file, {edit}, in);
}

// Appends the stream to *text in pieces of up to 65536 bytes. fread returns 0 both at the end and
// on an error, and ferror tells which it was; after an error *text holds what had been read until
// then.
bool ReadAll(std::FILE* in, std::string* text) {
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text->append(buffer, n);
    return !std::ferror(in);
}

// The edits of a batch script, one a line; any wrong line is a usage error
// and nothing is applied.
bool ParseScript(const std::string& text, const std::string& shown, std::vector<EditCommand>* edits,
                 std::string* error) {
    size_t line = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline. In "a\nb" the second line starts at 2 and ends at 3,
        // the text's size, and the next start of 4 ends the loop. In "a\n" the next start equals
        // the size, so a final newline adds no empty line.
        if (end == std::string::npos) end = text.size();
        // Blank lines are counted too, so the number in a message is the one an editor shows.
        ++line;
        std::vector<std::string> words;
        EditCommand edit;
        std::string why;
        const std::string_view content(text.data() + start, end - start);
        // A line that splits into no words is skipped and does not count as a wrong edit. Either
        // step leaves its explanation in `why`. The edits gathered from earlier lines stay in
        // *edits on failure, so a caller must not apply them.
        if (!SplitWords(content, &words, &why) || (!words.empty() && !ParseEdit(words, &edit, &why))) {
            *error = Shown(shown) + ": line " + std::to_string(line) + ": " + why;
            return false;
        }
        if (!words.empty()) {
            // The edit keeps its line number, as its position in the vector no longer gives it
            // once blank lines are dropped.
            edit.line = line;
            edits->push_back(std::move(edit));
        }
        start = end + 1;
    }
    return true;
}

int Batch(const Command& c, const Invocation& in) {
    const std::string source = in.args.size() > 1 ? in.args[1] : "-";
    // Standard input can be read only once, so it cannot supply both the file and the edits.
    // Leaving EDITS out counts as "-" and is refused here too.
    if (in.args[0] == "-" && source == "-") return UsageError(&c, "with FILE '-' the edits come from an EDITS file");
    std::string script;
    std::FILE* stream = source == "-" ? stdin : std::fopen(source.c_str(), "rb");
    if (!stream) return Report({kExitFailed, Shown(source) + ": cannot read: " + std::strerror(errno)});
    const bool read = ReadAll(stream, &script);
    // fclose may change errno, so the reason for a failed read is saved before the stream is
    // closed.
    const int saved = errno;
    if (stream != stdin) std::fclose(stream);
    if (!read) return Report({kExitFailed, Shown(source) + ": cannot read: " + std::strerror(saved)});
    std::vector<EditCommand> edits;
    std::string error;
    // The script is parsed to its end before FILE is opened, so a mistake on the last line stops
    // the edits on the first as well.
    if (!ParseScript(script, source, &edits, &error)) return UsageError(&c, error);
    // The edited text is all that a batch on "-" prints: no place for answers.
    for (const EditCommand& e : edits) {
        if (in.args[0] == "-" && e.kind->reads) return UsageError(&c, "with FILE '-' a batch takes no reads");
    }
    // Made only once the edits have passed their checks, so a usage error does not consume the
    // text on standard input.
    FileArgument file(in.args[0]);
    return RunEdits(file, edits, in);
}

int Flush(const Command&, const Invocation& in) {
    FileArgument file(in.args[0]);
    if (file.failed()) return Report(*file.failed());
    // Standard input has no file for the user to make durable, so its text is simply passed on to
    // the output.
    if (file.from_stdin()) return file.WriteResult();
    const pelko_status s = pelko_flush(file.path().c_str());
    return s == PELKO_OK ? kExitOk : Report(StoreFailure(s, file.shown(), true));
}

// The option bits shared by the write commands. Those that take more, such as --by or --no-value,
// add their own bit in the table.
const unsigned kWriteOptions = kOptExisting | kOptVerbose | kOptWait;
const char* const kWritten = "nothing; with FILE '-' the edited text";

}  // namespace

// The table is built at the first call and lives until the program ends, so pointers into it stay
// valid. An argument in brackets may be left out, and its spelling must match a key in
// ArgumentHelp or it has no help text.
const std::vector<Command>& Commands() {
    // The order of the fields is name, summary, output, arguments, options, example and handler.
    // Commands with --default follow these with its help text and, except for get, the placeholder
    // that UsageLine shows.
    static const std::vector<Command> commands = {
        {"get",
         "Print an entry's value, or every entry of a section.",
         "the value (exit status 1 and nothing printed when the file, section or entry is missing and no "
         "--default is given); without ENTRY the section's entries as NAME=VALUE lines, or in the --format asked",
         {"FILE", "SECTION", "[ENTRY]"},
         kOptDefault | kOptFormat | kOptLocale,
         "pelko get --default=blue app.ini Colors Window",
         Get,
         "text printed when the file, section or entry is missing"},
        {"get-int",
         "Print an entry's value as a 64-bit integer.",
         "the integer (decimal, or 0x hex, 0o octal, 0b binary in the file); a value without digits or past the "
         "64-bit range is an error (status 3)",
         {"FILE", "SECTION", "ENTRY"},
         kOptDefault,
         "pelko get-int --default=10 app.ini Window Width",
         GetInt,
         "integer printed when the entry is missing or empty",
         "N"},
        {"get-bool",
         "Print an entry's value as true or false.",
         "true for 1, true, yes, on and false for 0, false, no, off, in any letter case; other text is an error "
         "(status 3)",
         {"FILE", "SECTION", "ENTRY"},
         kOptDefault,
         "pelko get-bool --default=no app.ini Window Maximized",
         GetBool,
         "boolean printed when the entry is missing or empty",
         "BOOL"},
        {"has",
         "Tell by the exit status whether a section or an entry is there.",
         "nothing; status 0 when it is there, 1 when it is not",
         {"FILE", "SECTION", "[ENTRY]"},
         0,
         "pelko has app.ini Colors Window",
         Has},
        {"list",
         "Print every section of the file with its entries, or the entries that match.",
         "[SECTION] lines, each followed by its NAME=VALUE lines (NAME alone for an entry without a value), or "
         "the --format asked; with --match, a KEY VALUE line for each entry whose SECTION.ENTRY matches",
         {"FILE"},
         kOptFormat | kOptMatch,
         "pelko list --match='^remote\\..*\\.url$' .git/config",
         List},
        {"get-all",
         "Print every value of a repeated entry, one a line, in file order.",
         "each value (exit status 1 and nothing printed when there is none), as git config --get-all",
         {"FILE", "SECTION", "ENTRY"},
         kOptNull,
         "pelko get-all .git/config remote.origin fetch",
         GetAll},
        {"get-list",
         "Print a list value, one item a line, as a desktop entry's lists are read.",
         "each item of the value split at ';' ('\\;' a ';' in an item; exit status 1 and nothing printed when the "
         "entry is missing); status 3 in a dialect without list values",
         {"FILE", "SECTION", "ENTRY"},
         kOptNull | kOptLocale,
         "pelko get-list --locale=de app.desktop 'Desktop Entry' Keywords",
         GetList},
        {"sections",
         "Print the section names, one a line, in file order.",
         "every header's name, repeated and empty names included",
         {"FILE"},
         kOptNull,
         "pelko sections app.ini",
         ListNames},
        {"entries",
         "Print the entry names of a section, one a line.",
         "the names in file order, duplicates and empty names included",
         {"FILE", "SECTION"},
         kOptNull,
         "pelko entries -z app.ini Colors | xargs -0 -n1 echo",
         ListNames},
        {"count-sections",
         "Print the number of sections.",
         "the count, repeated and empty names included",
         {"FILE"},
         0,
         "pelko count-sections app.ini",
         CountNames},
        {"count-entries",
         "Print the number of entries of a section.",
         "the count, duplicates included",
         {"FILE", "SECTION"},
         0,
         "pelko count-entries app.ini Colors",
         CountNames},
        {"set",
         "Write an entry's value, creating the entry, section and file as needed.",
         kWritten,
         {"FILE", "SECTION", "ENTRY", "VALUE"},
         kWriteOptions | kOptNoValue,
         "pelko set app.ini Colors Window blue",
         Write},
        {"add",
         "Add one more entry of the name after the last one, as git config --add does.",
         kWritten,
         {"FILE", "SECTION", "ENTRY", "VALUE"},
         kWriteOptions | kOptNoValue,
         "pelko add .git/config remote.origin fetch '+refs/tags/*:refs/tags/*'",
         Write},
        {"set-int",
         "Write an integer value in decimal.",
         kWritten,
         {"FILE", "SECTION", "ENTRY", "N"},
         kWriteOptions,
         "pelko set-int app.ini Window Width 640",
         Write},
        {"incr",
         "Add to an integer value in one atomic step (a missing entry counts as 0).",
         "the new value; with FILE '-' the edited text",
         {"FILE", "SECTION", "ENTRY"},
         kWriteOptions | kOptBy,
         "pelko incr app.ini Stats Runs",
         Write},
        {"delete-entry",
         "Remove one entry, all its lines; with --all every entry of the name.",
         "nothing, also when there is no such entry",
         {"FILE", "SECTION", "ENTRY"},
         kWriteOptions | kOptAll,
         "pelko delete-entry app.ini Colors Window",
         Write},
        {"delete-section",
         "Remove a section and every line up to the next header.",
         "nothing, also when there is no such section",
         {"FILE", "SECTION"},
         kWriteOptions,
         "pelko delete-section app.ini Colors",
         Write},
        {"clear-entry",
         "Give an entry the empty value, creating it as needed.",
         kWritten,
         {"FILE", "SECTION", "ENTRY"},
         kWriteOptions,
         "pelko clear-entry app.ini Colors Window",
         Write},
        {"clear-section",
         "Give every entry of a section the empty value.",
         kWritten,
         {"FILE", "SECTION"},
         kWriteOptions,
         "pelko clear-section app.ini Colors",
         Write},
        {"rename-section",
         "Give a section a new name; every line of it stays.",
         "nothing; status 1 when there is no such section",
         {"FILE", "SECTION", "NEW_SECTION"},
         kWriteOptions,
         "pelko rename-section app.ini Colors Palette",
         Write},
        {"rename-entry",
         "Give an entry a new name, keeping its value.",
         "nothing; status 1 when there is no such entry",
         {"FILE", "SECTION", "ENTRY", "NEW_ENTRY"},
         kWriteOptions,
         "pelko rename-entry app.ini Colors Window Background",
         Write},
        {"batch",
         "Apply the edits read from EDITS (standard input when not given) in one atomic step.",
         "one line for each incr (its new value) and each read (its answer; status 1 when one found nothing and has no "
         "default); "
         "nothing changes unless every edit succeeds",
         {"FILE", "[EDITS]"},
         kWriteOptions,
         "printf 'incr Stats Runs\\nset Stats Last %q\\n' \"$(date)\" | pelko batch app.ini",
         Batch},
        {"dialect",
         "Print the dialect a file is read by, and why.",
         "the dialect's name, then why in parentheses: python (the name ends in \".cfg\")",
         {"FILE"},
         0,
         "pelko dialect tox.ini",
         Dialect},
        {"flush", "Make the file's content durable on disk.", "nothing", {"FILE"}, 0, "pelko flush app.ini", Flush},
        {"call",
         "Call one of the library's exports as a calling program would.",
         "the result, then the names stored into an array or received by a box; a raised error as "
         "'pelko: MESSAGE (CODE)' on stderr with status 3",
         {"EXPORT", "[ARG...]"},
         0,
         "pelko call INIGETSTR app.ini Colors Window blue",
         RunCall},
    };
    return commands;
}

// The match is exact, letter case included. An unknown name gives null, which UsageError accepts
// in place of a command.
const Command* FindCommand(const std::string& name) {
    for (const auto& c : Commands()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// Decided by the handler, not by an option bit: `call` takes an export and its arguments rather
// than a FILE to read. Another command run by RunCall would lose the dialect options as well.
bool TakesDialect(const Command& c) { return c.run != RunCall; }

bool KnownDialect(const std::string& name, std::string* known) {
    pelko_list* raw = nullptr;
    // Without the list no name can be checked, so only "auto" passes, and *known keeps what it
    // held before.
    if (pelko_dialects(&raw) != PELKO_OK) return name == "auto";
    ListPtr list(raw, pelko_list_free);
    // "auto" is a request to choose rather than a dialect of the library, so it is accepted here
    // without being looked up or added to *known.
    bool found = name == "auto";
    known->clear();
    // The loop runs on after a match because *known has to list all the names, joined by commas,
    // for the caller's message.
    for (size_t i = 0; i < list->count; ++i) {
        found = found || name == list->names[i];
        *known += (i ? ", " : "") + std::string(list->names[i]);
    }
    return found;
}

// Keys are compared whole, brackets included, which is why ENTRY and [ENTRY] have a row each. An
// argument without a row gives an empty string, not null.
const char* ArgumentHelp(const std::string& argument) {
    static const std::vector<std::pair<std::string, const char*>> help = {
        {"FILE", "the INI file: a path, or - for standard input"},
        {"SECTION",
         "a section name; in profile ASCII letter case and surrounding blanks do not matter (other "
         "dialects compare as their programs do); in git also as in a key: remote.origin"},
        {"ENTRY", "an entry name in that section"},
        {"[ENTRY]", "an entry name in that section"},
        {"VALUE", "the text to store, on one line"},
        {"N", "a 64-bit integer"},
        {"NEW_SECTION", "the new section name; must not be empty"},
        {"NEW_ENTRY", "the new entry name; must not be empty"},
        {"[EDITS]",
         "a file of edits, one a line: a write command, or get, get-int, get-bool or has, without "
         "FILE, its words quoted as sh quotes them (printf %q makes them; see pelko(1)); - or none for "
         "standard input"},
        {"EXPORT", "the export's name, e.g. INIGETSTR (see pelko(3))"},
        {"[ARG...]",
         "its arguments in declared order; an array as UPPER or LOWER:UPPER, a box as listbox or "
         "combobox"},
    };
    for (const auto& [name, text] : help) {
        if (name == argument) return text;
    }
    return "";
}

// Builds the line from the option bits in a fixed order, whatever order the table names them in.
// For get-int it gives `pelko get-int [--default=N] [--dialect=NAME] [--drop-ins] [--verbose] [--]
// FILE SECTION ENTRY`.
std::string UsageLine(const Command& c) {
    std::string usage = std::string("pelko ") + c.name;
    if (c.options & kOptDefault) usage += std::string(" [--default=") + c.default_name + "]";
    if (c.options & kOptFormat) usage += " [--format=lines|ini|json|sh] [--prefix=P]";
    if (c.options & kOptBy) usage += " [--by=N]";
    if (c.options & kOptExisting) usage += " [--existing]";
    if (c.options & kOptVerbose) usage += " [--verbose]";
    if (c.options & kOptWait) usage += " [--wait=SECONDS]";
    if (c.options & kOptNull) usage += " [-z|--null]";
    if (c.options & kOptAll) usage += " [--all]";
    if (c.options & kOptNoValue) usage += " [--no-value]";
    if (c.options & kOptMatch) usage += " [--match=REGEX]";
    if (c.options & kOptLocale) usage += " [--locale=LOCALE]";
    // The write commands have shown --verbose through their own bit above. The other commands that
    // take a dialect get it here, so that it appears exactly once.
    if (TakesDialect(c))
        usage +=
            (c.options & kOptVerbose) ? " [--dialect=NAME] [--drop-ins]" : " [--dialect=NAME] [--drop-ins] [--verbose]";
    usage += " [--]";
    for (const char* a : c.arguments) usage += std::string(" ") + a;
    return usage;
}

// Prints the message with the usage of the command, or the general form when c is null because no
// command is known. It does not exit: the caller has to return the status it gives back.
int UsageError(const Command* c, const std::string& message) {
    const std::string usage = c ? UsageLine(*c) : "pelko COMMAND ...";
    std::fprintf(stderr, "pelko: %s (usage: %s; see pelko --help)\n", message.c_str(), usage.c_str());
    return kExitUsage;
}

}  // namespace pelko_tool

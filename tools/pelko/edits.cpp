/*
 * Turns the words of a command or batch line into an EditCommand and runs a list of them against
 * one file. ParseEdit checks words against the table of kinds, and the functions that run an edit
 * index its arguments on the strength of that match. ApplyEdits opens one edit for the whole list,
 * or only the file when the list holds nothing but reads, goes through the commands in order and
 * commits once at the end. A failure on the way returns before the commit, so the edit is closed
 * with its changes dropped.
 */
#include "edits.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "formats.h"
#include "pelko_store.h"

namespace pelko_tool {
namespace {

using EditPtr = std::unique_ptr<pelko_edit, decltype(&pelko_edit_close)>;
using FilePtr = std::unique_ptr<pelko_file, decltype(&pelko_file_close)>;

// The pointer leads into the command's own string, so it lasts only as long as `e` does; the index
// is not checked.
const char* Arg(const EditCommand& e, size_t i) { return e.args[i].c_str(); }

// Kinds are told apart by text, so a name tested below must match its row in EditKinds() exactly,
// " --all" or " --no-value" included.
bool Is(const EditCommand& e, const char* name) { return std::string(e.kind->name) == name; }

// True for the kinds whose first argument after SECTION is an entry that
// --existing requires; the others name a section only.
bool NamesEntry(const EditCommand& e) {
    // rename-section has two arguments too, but its second is NEW_SECTION, so only its section has
    // to exist.
    return e.kind->arguments.size() >= 2 && std::string(e.kind->arguments[1]) == "ENTRY";
}

// With --existing: the section, or the entry, that the edit names is there.
pelko_status CheckExists(pelko_edit* edit, const EditCommand& e) {
    if (NamesEntry(e)) {
        size_t length = 0;
        const pelko_status s = pelko_edit_get(edit, Arg(e, 0), Arg(e, 1), nullptr, 0, &length);
        // With no buffer to fill, an entry that is there answers PELKO_TOO_SMALL, which here means
        // found.
        return s == PELKO_TOO_SMALL ? PELKO_OK : s;
    }
    pelko_list* list = nullptr;
    const pelko_status s = pelko_edit_entries(edit, Arg(e, 0), &list);
    pelko_list_free(list);
    return s;
}

// incr: the value plus the amount; a missing entry counts as 0.
pelko_status Increment(pelko_edit* edit, const EditCommand& e, int64_t* result, bool* overflow) {
    int64_t by = 1, value = 0;
    // Without N the amount stays 1. The result can be ignored because ParseEdit refuses a bad N,
    // and ParseInt64 leaves `by` alone when it fails.
    if (e.args.size() > 2) ParseInt64(e.args[2], &by);
    pelko_status s = pelko_edit_get_int(edit, Arg(e, 0), Arg(e, 1), &value);
    if (s == PELKO_NOT_FOUND)
        value = 0;
    else if (s != PELKO_OK)
        return s;
    // True when the sum does not fit: 9223372036854775807 plus 1 ends here, before anything is
    // set. The flag lets EditFailure tell this from a stored value that is not an integer, which
    // also fails.
    if (__builtin_add_overflow(value, by, result)) {
        *overflow = true;
        return PELKO_BAD_VALUE;
    }
    return pelko_edit_set_int(edit, Arg(e, 0), Arg(e, 1), *result);
}

// The reads of a batch: through the edit, so that they see the writes
// before them, or (edit nullptr) from the file itself.
struct Reader {
    // Neither pointer is owned. When `edit` is set it is the one asked, and `file` is not looked
    // at.
    pelko_edit* edit;
    const pelko_file* file;

    pelko_status Get(const char* s, const char* e, char* buffer, size_t size, size_t* length) const {
        return edit ? pelko_edit_get(edit, s, e, buffer, size, length)
                    : pelko_file_get(file, s, e, buffer, size, length);
    }
    pelko_status GetInt(const char* s, const char* e, int64_t* value) const {
        return edit ? pelko_edit_get_int(edit, s, e, value) : pelko_file_get_int(file, s, e, value);
    }
    pelko_status GetBool(const char* s, const char* e, bool* value) const {
        return edit ? pelko_edit_get_bool(edit, s, e, value) : pelko_file_get_bool(file, s, e, value);
    }
    pelko_status Entries(const char* s, pelko_list** list) const {
        return edit ? pelko_edit_entries(edit, s, list) : pelko_file_entries(file, s, list);
    }
};

// Tries a stack buffer first, so a short value takes one call. A longer one reports its length
// without the closing NUL: for 300 bytes the string grows to 301, is filled, and is cut back to
// 300.
pelko_status GetText(const Reader& r, const EditCommand& e, std::string* value) {
    char small[256];
    size_t length = 0;
    pelko_status s = r.Get(Arg(e, 0), Arg(e, 1), small, sizeof small, &length);
    if (s == PELKO_OK) *value = std::string(small, length);
    while (s == PELKO_TOO_SMALL) {  // again while the value keeps growing
        value->resize(length + 1);
        s = r.Get(Arg(e, 0), Arg(e, 1), value->data(), value->size(), &length);
        if (s == PELKO_OK) value->resize(length);
    }
    return s;
}

// A read line: its answer, one line, into `printed`; a missing file,
// section or entry gives the line's default or, without one, an empty line
// and sets *missing.
pelko_status Read(const Reader& r, const EditCommand& e, std::string* printed, bool* missing) {
    std::string answer;
    pelko_status s = PELKO_OK;
    if (Is(e, "get")) {
        s = GetText(r, e, &answer);
    } else if (Is(e, "get-int")) {
        int64_t value = 0;
        s = r.GetInt(Arg(e, 0), Arg(e, 1), &value);
        answer = std::to_string(value);
    } else if (Is(e, "get-bool")) {
        bool value = false;
        s = r.GetBool(Arg(e, 0), Arg(e, 1), &value);
        answer = value ? "true" : "false";
    } else if (e.args.size() == 2) {  // has SECTION ENTRY
        size_t length = 0;
        s = r.Get(Arg(e, 0), Arg(e, 1), nullptr, 0, &length);
        answer = s == PELKO_OK || s == PELKO_TOO_SMALL ? "true" : "false";
        // For `has`, absence is an answer and not a failure. Clearing the status here keeps
        // "false" from being replaced by the empty line below and leaves *missing alone.
        if (s == PELKO_TOO_SMALL || s == PELKO_NOT_FOUND) s = PELKO_OK;
    } else {  // has SECTION
        pelko_list* list = nullptr;
        s = r.Entries(Arg(e, 0), &list);
        pelko_list_free(list);
        answer = s == PELKO_OK ? "true" : "false";
        if (s == PELKO_NOT_FOUND) s = PELKO_OK;
    }
    if (s == PELKO_NOT_FOUND) {
        // Only `get` has a third argument in the table, so get-int and get-bool always count as
        // missing here. A default given as an empty word still counts as a default.
        const bool has_default = e.args.size() > 2;  // answers for it, as --default does
        *missing = *missing || !has_default;
        answer = has_default ? e.args[2] : "";
        s = PELKO_OK;
    }
    // A line break inside the answer is followed by a tab, so "a\nb" cannot be mistaken for two
    // answers.
    if (s == PELKO_OK) *printed += WithContinuationLines(answer) + "\n";  // an answer a line
    return s;
}

// Makes one write in the open edit; the file waits for the commit in ApplyEdits. A name that
// matches no line ends in PELKO_INVALID_ARGUMENT, so a new write kind needs a line here as well as
// a row in EditKinds().
pelko_status Apply(pelko_edit* edit, const EditCommand& e, std::string* printed, bool* overflow) {
    if (Is(e, "set")) return pelko_edit_set(edit, Arg(e, 0), Arg(e, 1), Arg(e, 2));
    if (Is(e, "set --no-value")) return pelko_edit_set(edit, Arg(e, 0), Arg(e, 1), nullptr);
    if (Is(e, "add --no-value")) return pelko_edit_add(edit, Arg(e, 0), Arg(e, 1), nullptr);
    if (Is(e, "set-int")) {
        int64_t value = 0;
        ParseInt64(e.args[2], &value);
        return pelko_edit_set_int(edit, Arg(e, 0), Arg(e, 1), value);
    }
    if (Is(e, "incr")) {
        int64_t result = 0;
        const pelko_status s = Increment(edit, e, &result, overflow);
        if (s == PELKO_OK) *printed += std::to_string(result) + "\n";
        return s;
    }
    if (Is(e, "add")) return pelko_edit_add(edit, Arg(e, 0), Arg(e, 1), Arg(e, 2));
    if (Is(e, "delete-entry")) return pelko_edit_delete_entry(edit, Arg(e, 0), Arg(e, 1));
    if (Is(e, "delete-entry --all")) return pelko_edit_delete_entry_all(edit, Arg(e, 0), Arg(e, 1));
    if (Is(e, "delete-section")) return pelko_edit_delete_section(edit, Arg(e, 0));
    if (Is(e, "clear-entry")) return pelko_edit_clear_entry(edit, Arg(e, 0), Arg(e, 1));
    if (Is(e, "clear-section")) return pelko_edit_clear_section(edit, Arg(e, 0));
    if (Is(e, "rename-section")) return pelko_edit_rename_section(edit, Arg(e, 0), Arg(e, 1));
    if (Is(e, "rename-entry")) return pelko_edit_rename_entry(edit, Arg(e, 0), Arg(e, 1), Arg(e, 2));
    return PELKO_INVALID_ARGUMENT;
}

// The message of a failed edit, naming what it concerns.
Failure EditFailure(pelko_status status, const std::string& shown, const EditCommand& e, bool overflow) {
    // This comes before the store's last error is read, because Increment finds the overflow
    // itself and that error would concern some other call.
    if (overflow) return {kExitFailed, Shown(shown) + ": the value would pass the 64-bit range"};
    const pelko_cause cause = pelko_last_error()->cause;
    // A bad value is worded as a failed read even for a write such as incr, which has to read the
    // old value first.
    Failure f = StoreFailure(status, shown, !e.kind->reads && status != PELKO_BAD_VALUE);
    // Only the message is replaced; the exit status from StoreFailure stays. The NamesEntry test
    // also keeps the next branch from reading args[1] of a kind that takes a section alone.
    if (cause == PELKO_CAUSE_MISSING_SECTION || (cause == PELKO_CAUSE_MISSING_ENTRY && !NamesEntry(e))) {
        f.message = Shown(shown) + ": no section [" + Shown(e.args[0]) + "]";
    } else if (cause == PELKO_CAUSE_MISSING_ENTRY) {
        f.message = Shown(shown) + ": no entry '" + Shown(e.args[1]) + "' in [" + Shown(e.args[0]) + "]";
    } else if (status == PELKO_BAD_VALUE) {
        f.message += " ('" + Shown(e.args[1]) + "' in [" + Shown(e.args[0]) + "])";
    }
    return f;
}

// An empty word is not plain, since unquoted it would vanish from the line; bytes outside ASCII
// are not plain either.
bool IsPlainWord(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
        if (!plain) return false;
    }
    return true;
}

}  // namespace

// The argument names steer the code: a leading '[' makes one optional, "N" and "[N]" are checked
// as integers, and "ENTRY" is what NamesEntry looks for. The table is built once and never
// changed, so pointers to its rows stay good for the whole run.
const std::vector<EditKind>& EditKinds() {
    static const std::vector<EditKind> kinds = {
        {"set", {"SECTION", "ENTRY", "VALUE"}},
        {"set --no-value", {"SECTION", "ENTRY"}},
        {"add", {"SECTION", "ENTRY", "VALUE"}},
        {"add --no-value", {"SECTION", "ENTRY"}},
        {"set-int", {"SECTION", "ENTRY", "N"}},
        {"incr", {"SECTION", "ENTRY", "[N]"}},
        {"delete-entry", {"SECTION", "ENTRY"}},
        {"delete-entry --all", {"SECTION", "ENTRY"}},
        {"delete-section", {"SECTION"}},
        {"clear-entry", {"SECTION", "ENTRY"}},
        {"clear-section", {"SECTION"}},
        {"rename-section", {"SECTION", "NEW_SECTION"}},
        {"rename-entry", {"SECTION", "ENTRY", "NEW_ENTRY"}},
        {"get", {"SECTION", "ENTRY", "[DEFAULT]"}, true},
        {"get-int", {"SECTION", "ENTRY"}, true},
        {"get-bool", {"SECTION", "ENTRY"}, true},
        {"has", {"SECTION", "[ENTRY]"}, true},
    };
    return kinds;
}

const EditKind* FindEditKind(const std::string& name) {
    for (const auto& k : EditKinds()) {
        if (name == k.name) return &k;
    }
    return nullptr;
}

bool ParseEdit(const std::vector<std::string>& words, EditCommand* edit, std::string* error) {
    // A kind of two words: "delete-entry --all", "set --no-value".
    const EditKind* two =
        words.size() > 1 && words[1].rfind("--", 0) == 0 ? FindEditKind(words[0] + " " + words[1]) : nullptr;
    const size_t named = two ? 2 : 1;  // words naming the kind
    // A second word with dashes that completes no known kind is an ordinary argument: `get --x E`
    // reads entry E of section "--x".
    const EditKind* kind = two ? two : words.empty() ? nullptr : FindEditKind(words[0]);
    if (!kind) return *error = "unknown edit '" + Shown(words.empty() ? "" : words[0]) + "'", false;
    size_t required = 0;
    // Counts the names without a bracket. For `get` that is 2 of 3, so two or three words pass and
    // a fourth is refused.
    for (const char* a : kind->arguments) required += a[0] != '[';
    const size_t given = words.size() - named;
    if (given < required || given > kind->arguments.size()) {
        *error = std::string(kind->name) + " takes";
        for (const char* a : kind->arguments) *error += std::string(" ") + a;
        return false;
    }
    // From here `edit` is filled in even if a number below is refused, so go by the return value.
    // Its `line` is left for the caller to set.
    edit->kind = kind;
    edit->args.assign(words.begin() + static_cast<long>(named), words.end());
    for (size_t i = 0; i < edit->args.size(); ++i) {
        int64_t ignored = 0;
        const std::string name = kind->arguments[i];
        if ((name == "N" || name == "[N]") && !ParseInt64(edit->args[i], &ignored)) {
            return *error = "not a 64-bit integer: '" + Shown(edit->args[i]) + "'", false;
        }
    }
    return true;
}

int ApplyEdits(const std::string& path, const std::string& shown, const std::vector<EditCommand>& edits,
               const EditOptions& options, std::string* printed, bool* unanswered) {
    // Also true for an empty list, which then takes no edit, prints nothing and succeeds.
    const bool reads_only = std::all_of(edits.begin(), edits.end(), [](const EditCommand& e) { return e.kind->reads; });
    pelko_edit* raw = nullptr;
    const char* dialect = options.dialect.c_str();
    pelko_status s = reads_only ? PELKO_OK : pelko_edit_open_dialect(path.c_str(), dialect, &raw);
    if (s != PELKO_OK) return Report(StoreFailure(s, shown, true));
    EditPtr edit(raw, pelko_edit_close);
    pelko_file* opened = nullptr;
    if (reads_only) pelko_file_open(path.c_str(), dialect, &opened);  // a known name: only memory can fail
    const FilePtr file(opened, pelko_file_close);
    const Reader reader{edit.get(), file.get()};
    // Held back until the commit has succeeded, so a failed run adds nothing to *printed.
    std::string output;
    bool missing = false;
    for (size_t i = 0; i < edits.size(); ++i) {
        const EditCommand& e = edits[i];
        bool overflow = false;
        if (e.kind->reads) {
            s = Read(reader, e, &output, &missing);
        } else {
            // The check goes through the edit, so an entry made by an earlier line of the same
            // batch counts as existing.
            s = options.existing ? CheckExists(edit.get(), e) : PELKO_OK;
            if (s == PELKO_OK) s = Apply(edit.get(), e, &output, &overflow);
        }
        if (s == PELKO_OK) continue;
        Failure f = EditFailure(s, shown, e, overflow);
        if (e.line) f.message.insert(Shown(shown).size() + 2, "line " + std::to_string(e.line) + ": ");
        return Report(f);
    }
    s = edit ? pelko_edit_commit(edit.get()) : PELKO_OK;
    if (s != PELKO_OK) return Report(StoreFailure(s, shown, true));
    if (options.verbose) {
        for (const auto& e : edits) {
            if (!e.kind->reads) std::fprintf(stderr, "pelko: %s: %s\n", Shown(shown).c_str(), EditLine(e).c_str());
        }
    }
    *printed += output;
    // Set only on success; after a failure the caller's flag keeps its old value.
    if (unanswered) *unanswered = missing;
    return kExitOk;
}

bool ParseInt64(const std::string& text, int64_t* value) {
    // strtoll would skip leading blanks, so the first character is checked here and " 5" is
    // refused.
    if (text.empty() || !(text[0] == '-' || text[0] == '+' || (text[0] >= '0' && text[0] <= '9'))) return false;
    // strtoll reports a number out of range only through errno and does not clear it on success,
    // so an older error would look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *value = v;
    return true;
}

// Shown goes over the quoted word, so a line break in a value becomes an escape and the edit stays
// on one line.
std::string EditLine(const EditCommand& edit) {
    std::string line = edit.kind->name;
    for (const auto& a : edit.args) line += " " + (IsPlainWord(a) ? a : Shown(ShellQuoted(a)));
    return line;
}

}  // namespace pelko_tool

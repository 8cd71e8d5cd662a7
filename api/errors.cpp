/*
 * Turns failures of the C API into a status code plus a record, kept per thread, that
 * pelko_last_error hands out. The helpers word a message for their case and pass it to Record,
 * which stores it and returns the status, so a caller can return the helper's result directly.
 * Failures of reading and writing files are taken from the store's failure trail, which must still
 * hold the failing call's entry when Unreadable or Unwritten runs. The checks of names and values
 * run before a write and record the first rule broken. The last part gives the enumerators their
 * fixed texts.
 */
#include "api/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/failure_trail.h"
#include "store/ini_edits.h"

namespace api {
namespace {

// `view` is what C callers see; its text pointers point into the strings beside it, so the four
// belong together, and a copy of the record would still point into the original.
struct ThreadRecord {
    pelko_error view{PELKO_OK, PELKO_CAUSE_NONE, PELKO_RULE_NONE, PELKO_STEP_NONE, 0, "", "", "", 0};
    std::string path;
    std::string message;
    std::string file;
};

ThreadRecord& Mine() {
    // Made on a thread's first use and destroyed when the thread ends, so no lock is needed and a
    // pointer into it must not outlive its thread.
    thread_local ThreadRecord record;
    return record;
}

// The text goes through Shown with its default limit, so a name of 250 bytes appears as its first
// 200 and "..." inside the quotes.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted += Shown(text);
    quoted += '"';
    return quoted;
}

// Builds the description from the innermost part outwards and leaves out null parts: entry E,
// section S and file f.ini give: entry "E" of section [S] of "f.ini".
std::string Where(const Place& place) {
    std::string where;
    if (place.entry) where += "entry " + Quoted(place.entry) + " of ";
    if (place.section) where += "section [" + Shown(place.section) + "] of ";
    return where + Quoted(place.file ? place.file : "");
}

const char* RuleText(pelko_rule rule) {
    switch (rule) {
    case PELKO_RULE_LINE_BREAK: return "a line break would start another line";
    case PELKO_RULE_ENTRY_NAME: return "an entry name may not hold '=' or start with '[' or ';'";
    case PELKO_RULE_EMPTY_NAME: return "the name is empty";
    case PELKO_RULE_NOT_A_FILE: return "not a regular file";
    case PELKO_RULE_LEFT_ALONE: return "a UTF-16 file or one of 4 GiB or more is left alone";
    case PELKO_RULE_TOO_LARGE: return "a section would reach 4 GiB";
    case PELKO_RULE_SECTION_LIST: return "the library's section list would read it otherwise";
    case PELKO_RULE_DIALECT: return "the file's dialect cannot carry it";
    case PELKO_RULE_NO_DIALECT: return "no such dialect in this build";
    case PELKO_RULE_NOT_IN_DIALECT:
        return "profile reads only the first entry of a name, so an added one would never be read";
    // Covers PELKO_RULE_NONE and other rules without words of their own, so that a message does
    // not end in a bare colon.
    default: return "refused";
    }
}

pelko_step PublicStep(store::trail::Step step) {
    using store::trail::Step;
    switch (step) {
    case Step::open: return PELKO_STEP_OPEN;
    case Step::stat: return PELKO_STEP_STAT;
    case Step::read: return PELKO_STEP_READ;
    case Step::lock: return PELKO_STEP_LOCK;
    case Step::create: return PELKO_STEP_CREATE;
    case Step::attributes: return PELKO_STEP_ATTRIBUTES;
    case Step::write: return PELKO_STEP_WRITE;
    case Step::sync: return PELKO_STEP_SYNC;
    case Step::close: return PELKO_STEP_CLOSE;
    case Step::rename: return PELKO_STEP_RENAME;
    case Step::owner: return PELKO_STEP_OWNER;
    case Step::mode: return PELKO_STEP_MODE;
    case Step::readlink: return PELKO_STEP_READLINK;
    // Steps without a public counterpart end here, among them not_a_file, which FromTrail reports
    // as a rule and not as a step.
    default: return PELKO_STEP_NONE;
    }
}

// The trail's failure of a read or write as a status.  The message names
// the caller's file first, then the path the step failed on where that is
// another one (a missing directory, a lock file).
pelko_status FromTrail(const char* file, const char* doing) {
    using store::trail::Step;
    const store::trail::Failure& failure = store::trail::Last();
    // The trail may name no path, in which case the step is taken to have failed on the caller's
    // own file.
    const std::string path = failure.path.empty() ? std::string(file) : failure.path;
    // Starts with a space because it follows the step's name; it is empty when the step failed on
    // the caller's file, so that path is not named twice.
    const std::string other = path == file ? "" : " " + Quoted(path);
    const pelko_step step = PublicStep(failure.step);
    std::string message = std::string("cannot ") + doing + " " + Quoted(file) + ": ";
    // Reported as a refusal by rule, with no step. Here `other` opens the phrase, so substr(1)
    // drops its leading space.
    if (failure.step == Step::not_a_file)
        return Record(PELKO_REFUSED, PELKO_CAUSE_REFUSED_FILE, path,
                      message + (other.empty() ? "" : other.substr(1) + ": ") + RuleText(PELKO_RULE_NOT_A_FILE),
                      PELKO_RULE_NOT_A_FILE, PELKO_STEP_NONE, failure.error, file);
    // Only EWOULDBLOCK on the lock step means that another writer held on too long; other errors
    // of that step fall through to the general I/O status.
    if (failure.step == Step::lock && failure.error == EWOULDBLOCK)
        return Record(PELKO_LOCK_TIMEOUT, PELKO_CAUSE_LOCK_TIMEOUT, path,
                      std::string("cannot write ") + Quoted(file) + ": another writer holds its lock", PELKO_RULE_NONE,
                      step, failure.error, file);
    // For a write to /d/a.ini whose open failed on /d with ENOENT, the message reads: cannot write
    // "/d/a.ini": open "/d": followed by the system's text for the error.
    message += pelko_step_name(step) + other;
    if (failure.error != 0) message += std::string(": ") + std::strerror(failure.error);
    return Record(PELKO_IO_ERROR, PELKO_CAUSE_IO, path, message, PELKO_RULE_NONE, step, failure.error, file);
}

}  // namespace

std::string Shown(std::string_view text, size_t limit) {
    std::string shown;
    for (char c : text.substr(0, limit)) {
        // Through unsigned char, bytes from 0x80 up compare as large values and pass unchanged,
        // which keeps UTF-8 text readable; a plain char may be negative there and would be
        // escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
            continue;
        }
        char escape[8];
        // An escape takes four characters and the closing NUL: a tab becomes \x09.
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        shown += escape;
    }
    // The limit counts bytes of the input, not of the result, which escapes can make up to four
    // times as long.
    if (text.size() > limit) shown += "...";
    return shown;
}

pelko_status Record(pelko_status status, pelko_cause cause, std::string_view path, std::string message, pelko_rule rule,
                    pelko_step step, int error, std::string_view file, size_t line) {
    ThreadRecord& record = Mine();
    // Sets the codes first and points the texts at literals, so the view holds no pointer into the
    // strings while they are being replaced.
    record.view = {status, cause, rule, step, error, "", "", "", line};
    try {
        record.path.assign(path);
        record.message = std::move(message);
        // With no separate file given, `path` is the caller's file as well.
        record.file.assign(file.empty() ? path : file);
    } catch (...) {
        // If memory runs out while copying, all three texts are emptied together so that none is
        // left over from an earlier failure; the status, cause and error number stay valid.
        record.path.clear();
        record.message.clear();
        record.file.clear();
    }
    // Fetched only now, because assigning to a string may move its buffer.
    record.view.path = record.path.c_str();
    record.view.message = record.message.c_str();
    record.view.file = record.file.c_str();
    return status;
}

pelko_status Missing(pelko_cause cause, const Place& place) {
    // Works on a copy and drops the parts below the level that is missing: a missing section is
    // described without the entry that was asked for, and a missing file by its path alone.
    // `place.file` must not be null.
    Place shown = place;
    if (cause == PELKO_CAUSE_MISSING_FILE) shown.section = shown.entry = nullptr;
    if (cause == PELKO_CAUSE_MISSING_SECTION) shown.entry = nullptr;
    const char* what = cause == PELKO_CAUSE_MISSING_FILE ? "no file " : "no ";
    return Record(PELKO_NOT_FOUND, cause, place.file, what + Where(shown), PELKO_RULE_NONE, PELKO_STEP_NONE,
                  cause == PELKO_CAUSE_MISSING_FILE ? ENOENT : 0);
}

pelko_status TooSmall(const Place& place, size_t length) {
    // The extra byte is for the closing NUL: a value of length 5 needs 6 bytes.
    return Record(PELKO_TOO_SMALL, PELKO_CAUSE_BUFFER_TOO_SMALL, place.file,
                  "the value of " + Where(place) + " needs " + std::to_string(length + 1) + " bytes");
}

pelko_status BadValue(pelko_cause cause, const Place& place) {
    // Any cause other than the two tested, such as PELKO_CAUSE_NO_DIGITS, is worded as not being
    // an integer.
    const char* what = cause == PELKO_CAUSE_NOT_BOOLEAN    ? " is not a boolean"
                       : cause == PELKO_CAUSE_OUT_OF_RANGE ? " is out of the range of a 64-bit integer"
                                                           : " is not an integer";
    return Record(PELKO_BAD_VALUE, cause, place.file, "the value of " + Where(place) + what);
}

pelko_status Refused(pelko_cause cause, pelko_rule rule, const char* file, std::string_view what, const char* doing,
                     int error) {
    std::string message = std::string("cannot ") + doing + " " + Quoted(file) + ": ";
    // `what` goes into the message as it stands, so callers quote or escape names first, as
    // CheckWrite does.
    if (!what.empty()) message += std::string(what) + ": ";
    return Record(PELKO_REFUSED, cause, file, message + RuleText(rule), rule, PELKO_STEP_NONE, error);
}

pelko_status RefusedByDialect(pelko_cause cause, const char* file, std::string_view what, std::string_view rule) {
    std::string message = "cannot write " + Quoted(file) + ": ";
    if (!what.empty()) message += std::string(what) + ": ";
    // The dialect's words replace RuleText here; the record carries only the general
    // PELKO_RULE_DIALECT, so the details are found in the message alone.
    return Record(PELKO_REFUSED, cause, file, message + Shown(rule), PELKO_RULE_DIALECT);
}

pelko_status RefusedForSectionList(const char* file) {
    using store::ini::ScanRule;
    // Describes the last refusal the scan noted, so this has to run before another edit can
    // replace it.
    const store::ini::ScanRefusal refusal = store::ini::LastScanRefusal();
    const char* broken = refusal.rule == ScanRule::ctrl_z         ? "a Ctrl-Z byte would end its text there"
                         : refusal.rule == ScanRule::name_bracket ? "a ']' would end the section name there"
                         : refusal.rule == ScanRule::name_length  ? "the section name is longer than 1021 bytes"
                         : refusal.rule == ScanRule::piece_bracket
                             ? "a 1023-byte piece of the line would start with '['"
                             : "";
    const std::string message = "cannot write " + Quoted(file) + ": " + RuleText(PELKO_RULE_SECTION_LIST) + " (line " +
                                std::to_string(refusal.line) + ": " + broken + ")";
    return Record(PELKO_REFUSED, PELKO_CAUSE_REFUSED_VALUE, file, message, PELKO_RULE_SECTION_LIST, PELKO_STEP_NONE, 0,
                  {}, refusal.line);
}

pelko_status Invalid(const char* file, std::string_view what) {
    return Record(PELKO_INVALID_ARGUMENT, PELKO_CAUSE_INVALID_ARGUMENT, file ? file : "", std::string(what));
}

pelko_status NotInDialect(const char* file, std::string_view what) {
    // Status and cause are those of Invalid; the rule is what lets a caller tell the two apart.
    return Record(PELKO_INVALID_ARGUMENT, PELKO_CAUSE_INVALID_ARGUMENT, file ? file : "", std::string(what),
                  PELKO_RULE_NOT_IN_DIALECT);
}

pelko_status NoMemory(const char* file) {
    return Record(PELKO_NO_MEMORY, PELKO_CAUSE_NO_MEMORY, file ? file : "", "out of memory", PELKO_RULE_NONE,
                  PELKO_STEP_NONE, ENOMEM);
}

pelko_status Unreadable(const char* file) {
    using store::trail::Step;
    const store::trail::Failure& failure = store::trail::Last();
    // A read that gave no document and noted no failed step was not stopped by the system, which
    // leaves the file being left alone as the reason.
    if (failure.step == Step::none) return Refused(PELKO_CAUSE_REFUSED_FILE, PELKO_RULE_LEFT_ALONE, file, "", "read");
    // ENOTDIR counts as absence too, since a path through something that is not a directory cannot
    // lead to a file. The same errors from other steps are reported as I/O failures.
    if ((failure.step == Step::stat || failure.step == Step::open) &&
        (failure.error == ENOENT || failure.error == ENOTDIR))
        return Missing(PELKO_CAUSE_MISSING_FILE, {file});
    return FromTrail(file, "read");
}

pelko_status Unwritten(const char* file) { return FromTrail(file, "write"); }

// A line break is looked for first, so a name breaking both rules is reported for that one, even
// when `strict_entry` is set.
pelko_rule NameRule(const char* name, bool strict_entry) {
    if (!store::ini::SafeName(name)) return PELKO_RULE_LINE_BREAK;
    if (strict_entry && !store::ini::SafeEntryName(name)) return PELKO_RULE_ENTRY_NAME;
    return PELKO_RULE_NONE;
}

pelko_rule ValueRule(const char* value) {
    return store::ini::SafeValue(value) ? PELKO_RULE_NONE : PELKO_RULE_LINE_BREAK;
}

pelko_status CheckWrite(const char* file, const char* section, const char* entry, const char* value,
                        bool strict_entry) {
    // `section` is always checked, while a null `entry` or `value` is skipped. The conditions rely
    // on PELKO_RULE_NONE being zero. Sections pass false because the stricter rule is for entry
    // names.
    if (pelko_rule rule = NameRule(section, false))
        return Refused(PELKO_CAUSE_REFUSED_NAME, rule, file, "section [" + Shown(section) + "]");
    if (entry)
        if (pelko_rule rule = NameRule(entry, strict_entry))
            return Refused(PELKO_CAUSE_REFUSED_NAME, rule, file, "entry " + Quoted(entry));
    // The message names the entry and not the refused value, so the value's text does not end up
    // in the record.
    if (value)
        if (pelko_rule rule = ValueRule(value))
            return Refused(PELKO_CAUSE_REFUSED_VALUE, rule, file, "value of " + Quoted(entry ? entry : ""));
    return PELKO_OK;
}

}  // namespace api

// The record and the names of the enumerators.
extern "C" {

// The pointer is the same for every call in one thread, and its contents change with the next
// failure recorded there; a caller that needs them longer has to copy them.
const pelko_error* pelko_last_error(void) { return &api::Mine().view; }

const char* pelko_status_name(pelko_status status) {
    switch (status) {
    case PELKO_OK: return "ok";
    case PELKO_NOT_FOUND: return "not found";
    case PELKO_TOO_SMALL: return "too small";
    case PELKO_BAD_VALUE: return "bad value";
    case PELKO_REFUSED: return "refused";
    case PELKO_IO_ERROR: return "i/o error";
    case PELKO_LOCK_TIMEOUT: return "lock timeout";
    case PELKO_NO_MEMORY: return "no memory";
    case PELKO_INVALID_ARGUMENT: return "invalid argument";
    }
    // The switch has no default, so a compiler can warn of an enumerator left out, and a number
    // from outside the enum still gets a text.
    return "unknown";
}

const char* pelko_cause_name(pelko_cause cause) {
    switch (cause) {
    case PELKO_CAUSE_NONE: return "none";
    case PELKO_CAUSE_MISSING_FILE: return "missing file";
    case PELKO_CAUSE_MISSING_SECTION: return "missing section";
    case PELKO_CAUSE_MISSING_ENTRY: return "missing entry";
    case PELKO_CAUSE_BUFFER_TOO_SMALL: return "buffer too small";
    case PELKO_CAUSE_NO_DIGITS: return "no digits";
    case PELKO_CAUSE_OUT_OF_RANGE: return "out of range";
    case PELKO_CAUSE_NOT_BOOLEAN: return "not boolean";
    case PELKO_CAUSE_REFUSED_NAME: return "refused name";
    case PELKO_CAUSE_REFUSED_VALUE: return "refused value";
    case PELKO_CAUSE_REFUSED_FILE: return "refused file";
    case PELKO_CAUSE_IO: return "i/o";
    case PELKO_CAUSE_LOCK_TIMEOUT: return "lock timeout";
    case PELKO_CAUSE_NO_MEMORY: return "no memory";
    case PELKO_CAUSE_INVALID_ARGUMENT: return "invalid argument";
    }
    return "unknown";
}

const char* pelko_rule_name(pelko_rule rule) {
    switch (rule) {
    case PELKO_RULE_NONE: return "none";
    case PELKO_RULE_LINE_BREAK: return "line break";
    case PELKO_RULE_ENTRY_NAME: return "entry name";
    case PELKO_RULE_EMPTY_NAME: return "empty name";
    case PELKO_RULE_NOT_A_FILE: return "not a file";
    case PELKO_RULE_LEFT_ALONE: return "left alone";
    case PELKO_RULE_TOO_LARGE: return "too large";
    case PELKO_RULE_SECTION_LIST: return "section list";
    case PELKO_RULE_DIALECT: return "dialect";
    case PELKO_RULE_NO_DIALECT: return "no dialect";
    case PELKO_RULE_NOT_IN_DIALECT: return "not in dialect";
    }
    return "unknown";
}

// FromTrail puts these words into its messages, so changing one changes the error texts as well.
const char* pelko_step_name(pelko_step step) {
    switch (step) {
    case PELKO_STEP_NONE: return "none";
    case PELKO_STEP_OPEN: return "open";
    case PELKO_STEP_STAT: return "stat";
    case PELKO_STEP_READ: return "read";
    case PELKO_STEP_LOCK: return "lock";
    case PELKO_STEP_CREATE: return "create";
    case PELKO_STEP_ATTRIBUTES: return "attributes";
    case PELKO_STEP_WRITE: return "write";
    case PELKO_STEP_SYNC: return "sync";
    case PELKO_STEP_CLOSE: return "close";
    case PELKO_STEP_RENAME: return "rename";
    case PELKO_STEP_OWNER: return "owner";
    case PELKO_STEP_MODE: return "mode";
    case PELKO_STEP_READLINK: return "readlink";
    }
    return "unknown";
}

}  // extern "C"

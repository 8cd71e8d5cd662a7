/*
 * pelko_store.h - the INI store for programs written today.
 *
 * The same store that serves the exports of pelko.h, with its rules and
 * its cache, but with no limit on lengths or counts other than memory: a
 * value of any length, lists of any size, 64-bit integers, missing told
 * apart from empty, and every failure returned as a status with its
 * cause.  Link with -lpelko-store (pkg-config: pelko-store; CMake:
 * find_package(pelko), target pelko::store).  For C++ see pelko.hpp.
 *
 * Files
 *   An INI file is sections, each a "[name]" header line and the lines up
 *   to the next header; an entry is a line "name=value" of a section.
 *   `file` is a path; a relative one resolves against the current
 *   directory.  Every read answers from the file as it is on disk at the
 *   moment of the call.  Every write is one atomic commit: the new content
 *   goes to a temporary file that is renamed over the file, under a writer
 *   lock that threads and processes share, so a reader sees the file
 *   before or after the write, never in between.  (Where the directory
 *   takes no new file but the file itself is writable, the file is
 *   rewritten in place instead, which a reader at that moment or a crash
 *   can see half done.)  Every byte of a line a
 *   write does not change is kept: comments, blank lines, order, letter
 *   case, spacing, line endings.  A write returns once the file is
 *   replaced; pelko_flush makes it durable.
 *
 * Names and values
 *   All strings passed in are NUL-terminated bytes (UTF-8 or anything
 *   else), only read, and not kept after the call.  Section and entry
 *   names compare without regard to ASCII letter case, with surrounding
 *   blanks trimmed: space, tab and the Ctrl-Z byte (0x1A).  Where a name
 *   occurs twice, the first section of the name, and within it the first
 *   entry of the name, is the one read, written, deleted and renamed;
 *   lists hold every one.  A value reads back trimmed of the same blanks
 *   and with one pair of matching quotes (" or ') around it removed.  A
 *   write therefore puts a value with a blank at either end, or with a
 *   pair of matching quotes around it, inside one more pair of double
 *   quotes, and stores every other value as it is, so that each value
 *   reads back exactly as it was given: "  x  " is stored as k="  x  ",
 *   "'x'" as k="'x'".  (The exports of pelko.h store values as they are
 *   given.)
 *   A write is refused (PELKO_REFUSED, nothing written) when its text
 *   would read back as something else: a CR or LF in any name or value,
 *   or an entry name holding "=" or starting with "[" or ";".
 *
 * Results and errors
 *   Every function that can fail returns a pelko_status: PELKO_OK (0) on
 *   success, else what went wrong.  A call that returns anything but
 *   PELKO_OK also fills the calling thread's error record, read with
 *   pelko_last_error(): the cause, the rule a refused name or value
 *   breaks, the step and errno of an I/O failure, the path and a one-line
 *   message.  A call that returns PELKO_OK leaves the record as it was.
 *   Output arguments are written only on PELKO_OK, except where a
 *   function says otherwise.  A call that fails leaves the file as it was.
 *   No function aborts, throws or prints.
 *
 * Ownership
 *   Results that the library allocates belong to the caller: a value from
 *   pelko_get_alloc is freed with pelko_free, a list with pelko_list_free,
 *   an edit with pelko_edit_close.  The strings of the error record belong
 *   to the library (see pelko_last_error).
 *
 * Threads
 *   Every function may be called from any thread at any time, also on
 *   the same file.  Writes to one file are serialised, by threads and
 *   processes alike; readers never wait for a lock and never see a write
 *   half done.  An edit may be used from any thread; calls on one edit
 *   are serialised.
 *
 * Compatibility
 *   New functions and new enumerators may be added; existing ones keep
 *   their meaning.  Treat an unknown status or cause like the nearest
 *   documented one of its group (any nonzero status is a failure).
 */
#ifndef PELKO_STORE_H
#define PELKO_STORE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PELKO_STORE_API __attribute__((visibility("default")))
#else
#define PELKO_STORE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Statuses and the error record                                       */
/* ------------------------------------------------------------------ */

/** What a call did.  The error record's cause says more. */
typedef enum pelko_status {
    PELKO_OK = 0,
    /** The file, the section or the entry is not there. */
    PELKO_NOT_FOUND = 1,
    /** The caller's buffer is too small; the needed length is reported. */
    PELKO_TOO_SMALL = 2,
    /** A typed read found a value that is not of the type or range asked. */
    PELKO_BAD_VALUE = 3,
    /** The store refuses the write or the file: a name or value breaking a
     *  rule, a file it does not read or write.  Nothing was written. */
    PELKO_REFUSED = 4,
    /** A system call failed; the record holds the step and errno. */
    PELKO_IO_ERROR = 5,
    /** The file's writer lock stayed held by another writer for longer
     *  than the lock wait (pelko_set_lock_wait). */
    PELKO_LOCK_TIMEOUT = 6,
    /** Memory ran out. */
    PELKO_NO_MEMORY = 7,
    /** A required pointer was NULL, an edit was used after its commit, or
     *  the dialect named is not built in or has not the read asked. */
    PELKO_INVALID_ARGUMENT = 8
} pelko_status;

/** Why a call failed: one cause per status, more for some. */
typedef enum pelko_cause {
    PELKO_CAUSE_NONE = 0,
    PELKO_CAUSE_MISSING_FILE = 1,     /* PELKO_NOT_FOUND: no such file */
    PELKO_CAUSE_MISSING_SECTION = 2,  /* PELKO_NOT_FOUND: no such section */
    PELKO_CAUSE_MISSING_ENTRY = 3,    /* PELKO_NOT_FOUND: no such entry */
    PELKO_CAUSE_BUFFER_TOO_SMALL = 4, /* PELKO_TOO_SMALL */
    PELKO_CAUSE_NO_DIGITS = 5,        /* PELKO_BAD_VALUE: not an integer */
    PELKO_CAUSE_OUT_OF_RANGE = 6,     /* PELKO_BAD_VALUE: past int64_t */
    PELKO_CAUSE_NOT_BOOLEAN = 7,      /* PELKO_BAD_VALUE: not a boolean */
    PELKO_CAUSE_REFUSED_NAME = 8,     /* PELKO_REFUSED: a section or entry name; see rule */
    PELKO_CAUSE_REFUSED_VALUE = 9,    /* PELKO_REFUSED: a value; see rule */
    PELKO_CAUSE_REFUSED_FILE = 10,    /* PELKO_REFUSED: the file; see rule */
    PELKO_CAUSE_IO = 11,              /* PELKO_IO_ERROR: see step, errno */
    PELKO_CAUSE_LOCK_TIMEOUT = 12,    /* PELKO_LOCK_TIMEOUT */
    PELKO_CAUSE_NO_MEMORY = 13,       /* PELKO_NO_MEMORY */
    PELKO_CAUSE_INVALID_ARGUMENT = 14 /* PELKO_INVALID_ARGUMENT */
} pelko_cause;

/** The rule that a refused name, value or file breaks. */
typedef enum pelko_rule {
    PELKO_RULE_NONE = 0,
    /** A CR or LF in a name or value: it would start another line. */
    PELKO_RULE_LINE_BREAK = 1,
    /** An entry name holding "=" or starting with "[" or ";" (after
     *  trimming): it would read back as another entry, a header or a
     *  comment. */
    PELKO_RULE_ENTRY_NAME = 2,
    /** An empty file name, or an empty new name given to a rename. */
    PELKO_RULE_EMPTY_NAME = 3,
    /** The path names a directory, a device or a FIFO, not a file. */
    PELKO_RULE_NOT_A_FILE = 4,
    /** The store leaves the file alone: it is UTF-16 (it starts with
     *  FF FE or FE FF) or 4 GiB or larger.  Reads find nothing in it,
     *  writes are refused. */
    PELKO_RULE_LEFT_ALONE = 5,
    /** A section would grow to 4 GiB or more. */
    PELKO_RULE_TOO_LARGE = 6,
    /** The library's section list, which reads the file by simpler rules,
     *  would read the written text otherwise than the store: a Ctrl-Z byte,
     *  a new section name holding "]" or longer than 1021 bytes, or "[" at
     *  the start of a 1023-byte piece of a line.  The message names the
     *  one that applied and the line (pelko_error.line), e.g.
     *  cannot write "a.ini": the library's section list would read it
     *  otherwise (line 12: a Ctrl-Z byte would end its text there) */
    PELKO_RULE_SECTION_LIST = 7,
    /** The file's dialect cannot carry the name or value, or its reader
     *  would read the written text otherwise (a git value with a NUL byte,
     *  an entry name its reader rejects, ...); the message names the
     *  dialect and its rule. */
    PELKO_RULE_DIALECT = 8,
    /** No dialect of that name is built in (see pelko_dialects). */
    PELKO_RULE_NO_DIALECT = 9,
    /** The dialect does not have the operation: an added entry that the
     *  dialect would never read (profile reads the first of a name), a
     *  locale or a list read where names have no locales and values are
     *  no lists (every dialect but desktop). */
    PELKO_RULE_NOT_IN_DIALECT = 10
} pelko_rule;

/** The step of the store that failed, for PELKO_IO_ERROR and
 *  PELKO_LOCK_TIMEOUT. */
typedef enum pelko_step {
    PELKO_STEP_NONE = 0,
    PELKO_STEP_OPEN = 1,       /* opening the file or its directory */
    PELKO_STEP_STAT = 2,       /* reading a file's status */
    PELKO_STEP_READ = 3,       /* reading the file */
    PELKO_STEP_LOCK = 4,       /* taking the writer lock */
    PELKO_STEP_CREATE = 5,     /* creating the temporary file beside the file */
    PELKO_STEP_ATTRIBUTES = 6, /* giving it the file's extended attributes (ACLs) */
    PELKO_STEP_WRITE = 7,      /* writing the new content */
    PELKO_STEP_SYNC = 8,       /* fsync of the file, or of its directory (`path` says which) */
    PELKO_STEP_CLOSE = 9,      /* closing the written file */
    PELKO_STEP_RENAME = 10,    /* renaming the temporary file over the file */
    PELKO_STEP_OWNER = 11,     /* giving the temporary file the file's owner and group */
    PELKO_STEP_MODE = 12,      /* giving it the file's permission bits */
    PELKO_STEP_READLINK = 13   /* reading a symbolic link on the way to the file */
} pelko_step;

/** What the last failed call of a thread reports. */
typedef struct pelko_error {
    pelko_status status;
    pelko_cause cause;
    pelko_rule rule;     /* refusals; else PELKO_RULE_NONE */
    pelko_step step;     /* I/O failures, lock timeouts; else PELKO_STEP_NONE */
    int error_number;    /* errno of the failed step; 0 when there is none */
    const char* path;    /* the path that failed: the file itself, or the directory
                            or lock file a step failed on; "" when none */
    const char* message; /* one line without a line ending that names `file`, and
                            `path` where it differs, e.g.
                            cannot write "/etc/app.ini": rename: Operation not permitted
                            cannot write "nodir/c.ini": open "nodir": No such file or directory */
    const char* file;    /* the file the call was given (a write's or edit's own
                            file, as the caller named it); "" when none */
    size_t line;         /* refusals of PELKO_RULE_SECTION_LIST: the 1-based line of
                            the file, as it was, that the refused text would have
                            stood in (a line added at the end counts on from the
                            last); the message names it too.  0 when none */
} pelko_error;

/**
 * pelko_last_error - the error record of the calling thread.
 * Result: never NULL.  It describes the thread's last call that returned a
 *   status other than PELKO_OK; before any such call its status is
 *   PELKO_OK, its cause PELKO_CAUSE_NONE and its strings "".
 * Ownership: the record and its strings belong to the library and stay
 *   valid until the calling thread's next call of a pelko_ function or
 *   its end; copy what you keep.
 */
PELKO_STORE_API const pelko_error* pelko_last_error(void);

/** Names of the enumerators as short lowercase words ("not found",
 *  "missing entry", "line break", "rename"); "unknown" for a value this
 *  version does not know.  Static strings, never NULL. */
PELKO_STORE_API const char* pelko_status_name(pelko_status status);
PELKO_STORE_API const char* pelko_cause_name(pelko_cause cause);
PELKO_STORE_API const char* pelko_rule_name(pelko_rule rule);
PELKO_STORE_API const char* pelko_step_name(pelko_step step);

/**
 * pelko_set_lock_wait - how long a write waits for the file's writer lock
 * while another writer holds it.
 * milliseconds: 0 tries once; the default is 10000 (10 seconds).
 * Applies to every later write of the process made through this header
 * (the exports of pelko.h keep their own 10 seconds).  A write that waits
 * longer returns PELKO_LOCK_TIMEOUT and changes nothing.
 * Result: PELKO_OK; PELKO_INVALID_ARGUMENT for a negative time.
 */
PELKO_STORE_API pelko_status pelko_set_lock_wait(int64_t milliseconds);

/**
 * pelko_name_key - the form in which the store compares the section and
 * entry names of a file it reads by the default rules (the dialect
 * "profile"): the name trimmed of blanks (space, tab, Ctrl-Z), ASCII
 * letters in lower case, other bytes as they are.  Two names are one name
 * exactly when their keys are equal, so a program can group or look up
 * names as the store does.  The other dialects compare names by rules of
 * their own (see Dialects).
 * key, size: where the key and a NUL go.  The key is never longer than
 *   the name: strlen(name) + 1 bytes always suffice.
 * Result: PELKO_OK; PELKO_TOO_SMALL when the key and its NUL need more
 *   than size bytes (key unchanged); PELKO_INVALID_ARGUMENT for a NULL
 *   name or key.  Any thread.
 */
PELKO_STORE_API pelko_status pelko_name_key(const char* name, char* key, size_t size);

/**
 * pelko_value_text - the text that pelko_set writes after "name=" for a
 * value of a profile file: the value as it is, or inside one more pair of
 * double quotes where it would read back otherwise (a blank at either
 * end, or a pair of matching quotes around it), so that a program that
 * writes INI text of its own writes what reads back as the value.
 * text, size: where the text and a NUL go; strlen(value) + 3 bytes
 *   always suffice.
 * Result: PELKO_OK; PELKO_TOO_SMALL when the text and its NUL need more
 *   than size bytes (text unchanged); PELKO_INVALID_ARGUMENT for a NULL
 *   value or text.  A value pelko_set would refuse (a CR or LF) is not
 *   checked here.  Any thread.
 */
PELKO_STORE_API pelko_status pelko_value_text(const char* value, char* text, size_t size);

/**
 * pelko_shown_text - bytes as the store's messages show them: a control
 * byte (below 0x20, and 0x7f) as \xNN in lower-case hexadecimal, every
 * other byte as it is, so that a program's own messages show names and
 * paths as pelko_last_error()'s messages do.
 * text, size: where the shown text and a NUL go; 4 * strlen(bytes) + 1
 *   bytes always suffice.
 * Result: PELKO_OK; PELKO_TOO_SMALL when the text and its NUL need more
 *   than size bytes (text unchanged); PELKO_INVALID_ARGUMENT for a NULL
 *   bytes or text.  Any thread.
 */
PELKO_STORE_API pelko_status pelko_shown_text(const char* bytes, char* text, size_t size);

/* ------------------------------------------------------------------ */
/* Reading values                                                      */
/* ------------------------------------------------------------------ */

/*
 * Every read reports a missing file, section or entry as PELKO_NOT_FOUND
 * (cause MISSING_FILE, MISSING_SECTION or MISSING_ENTRY), and an entry
 * that is there with an empty value ("name=") as PELKO_OK with "".  A
 * directory or another path that is not a file is PELKO_REFUSED
 * (PELKO_RULE_NOT_A_FILE); a file the store leaves alone is PELKO_REFUSED
 * (PELKO_RULE_LEFT_ALONE); a file that exists but cannot be read is
 * PELKO_IO_ERROR.
 */

/**
 * pelko_get - read one value into the caller's buffer.
 * buffer, size: where the value and a NUL go; buffer may be NULL when size
 *   is 0 (to ask for the length).
 * length: receives the value's length in bytes, NUL not counted, on
 *   PELKO_OK and on PELKO_TOO_SMALL; may be NULL.
 * Result: PELKO_OK with the whole value and a NUL in the buffer;
 *   PELKO_TOO_SMALL when the value and its NUL need more than `size`
 *   bytes: the buffer then holds the first size - 1 bytes and a NUL (when
 *   size > 0) and *length the whole length, so a second call with a
 *   buffer of *length + 1 bytes gets it all; or a status above.
 */
PELKO_STORE_API pelko_status pelko_get(const char* file, const char* section, const char* entry, char* buffer,
                                       size_t size, size_t* length);

/**
 * pelko_get_alloc - read one value of any length into a new string.
 * value: receives a NUL-terminated copy of the value, which the caller
 *   frees with pelko_free.
 * length: receives its length in bytes, NUL not counted; may be NULL.
 * Result: PELKO_OK, or a status above.
 */
PELKO_STORE_API pelko_status pelko_get_alloc(const char* file, const char* section, const char* entry, char** value,
                                             size_t* length);

/**
 * pelko_get_int - read one value as a 64-bit integer.
 * The value as pelko_get reads it: an optional "+" or "-", an optional
 * lowercase base prefix ("0x" hexadecimal, "0o" octal, "0b" binary), then
 * digits up to the first byte that is not one ("12abc" is 12, "010" is
 * 10, "0x1F" is 31).
 * Result: PELKO_OK with *value set; PELKO_BAD_VALUE with cause
 *   PELKO_CAUSE_NO_DIGITS when no digit follows (an empty value, "abc12",
 *   "-", "0x"), PELKO_CAUSE_OUT_OF_RANGE when the number lies outside
 *   INT64_MIN..INT64_MAX (it never wraps); or a status above.
 */
PELKO_STORE_API pelko_status pelko_get_int(const char* file, const char* section, const char* entry, int64_t* value);

/**
 * pelko_get_bool - read one value as a boolean.
 * "1", "true", "yes", "on" are true and "0", "false", "no", "off" false,
 * in any letter case, after the value is read as pelko_get reads it.
 * Result: PELKO_OK with *value set; PELKO_BAD_VALUE with cause
 *   PELKO_CAUSE_NOT_BOOLEAN for any other text, the empty one included;
 *   or a status above.
 */
PELKO_STORE_API pelko_status pelko_get_bool(const char* file, const char* section, const char* entry, bool* value);

/**
 * pelko_parse_bool - read `text` as pelko_get_bool reads a value: the same
 * spellings in any letter case, nothing trimmed.  For a program that takes
 * a boolean of its own (a default, an option) by the store's rule.
 * Result: PELKO_OK with *value set; PELKO_BAD_VALUE with cause
 *   PELKO_CAUSE_NOT_BOOLEAN for any other text; PELKO_INVALID_ARGUMENT for
 *   a NULL text or value.  Any thread.
 */
PELKO_STORE_API pelko_status pelko_parse_bool(const char* text, bool* value);

/**
 * pelko_free - free a string that pelko_get_alloc returned.  NULL is
 * ignored.
 */
PELKO_STORE_API void pelko_free(void* pointer);

/* ------------------------------------------------------------------ */
/* Lists                                                               */
/* ------------------------------------------------------------------ */

/**
 * A list of names, and of values where the function says so, in file
 * order.  One allocation: free it with pelko_list_free, never its parts.
 */
typedef struct pelko_list {
    size_t count;
    const char* const* names;  /* count NUL-terminated names */
    const char* const* values; /* count values as pelko_get reads them,
                                  or NULL for a list of names only */
} pelko_list;

/**
 * pelko_sections - the names of every section of the file, in file order,
 * as the reads take them: trimmed, from the "[" to the last "]" of the
 * header line (so "[a]b]" is "a]b" and "[]" is ""), duplicates included.
 * list: receives the list (count 0 for a file without sections).
 * Result: PELKO_OK; PELKO_NOT_FOUND (PELKO_CAUSE_MISSING_FILE) for a
 *   missing file; or a status of the reads above.
 */
PELKO_STORE_API pelko_status pelko_sections(const char* file, pelko_list** list);

/**
 * pelko_entries - the names of every entry of a section, in file order,
 * duplicates and empty names included.
 * list: receives the list (count 0 for a section without entries).
 * Result: PELKO_OK; PELKO_NOT_FOUND for a missing file or section; or a
 *   status of the reads above.
 */
PELKO_STORE_API pelko_status pelko_entries(const char* file, const char* section, pelko_list** list);

/**
 * pelko_entry_values - every entry of a section with its value, in file
 * order; each duplicate with its own value.
 * Result: as pelko_entries; the list's values are set.
 */
PELKO_STORE_API pelko_status pelko_entry_values(const char* file, const char* section, pelko_list** list);

/** pelko_list_free - free a list.  NULL is ignored. */
PELKO_STORE_API void pelko_list_free(pelko_list* list);

/* ------------------------------------------------------------------ */
/* Writing                                                             */
/* ------------------------------------------------------------------ */

/*
 * Each write is one atomic commit of the file (see Files above).  A write
 * that changes nothing (a value the entry already reads as, a delete of
 * something missing) succeeds without touching the file.  Statuses of
 * every write: PELKO_REFUSED for a name or value breaking a rule (cause
 * REFUSED_NAME or REFUSED_VALUE) or a file the store does not write
 * (cause REFUSED_FILE: an empty file name, a path that is not a file, a
 * file it leaves alone); PELKO_IO_ERROR when a step fails, e.g. a missing
 * directory (step open, ENOENT; directories are never created), an
 * immutable file or a read-only file system (EPERM, EROFS), a full disk or
 * a file-size limit (write, ENOSPC or EFBIG); PELKO_LOCK_TIMEOUT;
 * PELKO_NO_MEMORY.  On any of them the file is left byte for byte as it
 * was.
 */

/**
 * pelko_set - give an entry a value.
 * Replaces the value text of the first entry of the name (the stored
 * spelling of the name and the blanks around "=" stay), or adds the entry
 * after the last entry of its section, adding the section at the end of
 * the file and the file as needed.  The value is quoted where the read
 * would otherwise change it (see Names and values); "" stores "name=".
 */
PELKO_STORE_API pelko_status pelko_set(const char* file, const char* section, const char* entry, const char* value);

/** pelko_set_int - pelko_set with the value in decimal ("-42"). */
PELKO_STORE_API pelko_status pelko_set_int(const char* file, const char* section, const char* entry, int64_t value);

/**
 * pelko_delete_entry - remove the first entry of the name: its line only.
 * The section stays, also when it is left empty.  PELKO_OK also when there
 * is no such entry, section or file (no file is created).
 */
PELKO_STORE_API pelko_status pelko_delete_entry(const char* file, const char* section, const char* entry);

/**
 * pelko_delete_section - remove the first section of the name: its header
 * and every line up to the next header (comments above the header stay).
 * PELKO_OK also when there is no such section or file.
 */
PELKO_STORE_API pelko_status pelko_delete_section(const char* file, const char* section);

/**
 * pelko_clear_entry - give an entry the empty value ("name="), creating
 * it, its section and the file when missing (as pelko_set with "").
 */
PELKO_STORE_API pelko_status pelko_clear_entry(const char* file, const char* section, const char* entry);

/**
 * pelko_clear_section - give every entry of a section, duplicates
 * included, the empty value, in one commit.  Every other line stays.
 * PELKO_OK also when there is no such section or file (nothing is
 * created).  PELKO_REFUSED (PELKO_RULE_ENTRY_NAME), nothing written, when
 * an entry of the section has a name that a write refuses (one that
 * starts with "[": such a line can be listed and deleted, not rewritten).
 */
PELKO_STORE_API pelko_status pelko_clear_section(const char* file, const char* section);

/**
 * pelko_rename_section - give a section another name, in one commit.
 * Onto a name that no other section has, the header line is respelled in
 * place and every line of the section stays as it is; a new name that
 * differs only in letter case respells it too.  Onto a section that
 * exists, the two are merged as INIRENAMESECTION of pelko.h merges them:
 * entries of the same names take the moved values, the other lines of
 * both stay, the old section is gone.
 * Result: PELKO_NOT_FOUND for a missing file or section;
 *   PELKO_REFUSED (PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_EMPTY_NAME) for an
 *   empty new name; or a status of the writes.
 */
PELKO_STORE_API pelko_status pelko_rename_section(const char* file, const char* section, const char* new_name);

/**
 * pelko_rename_entry - give an entry another name, in one commit.
 * Onto a name that the section does not have, the name is respelled in its
 * own line, keeping the value's bytes and the line's place; onto an entry
 * that exists, that entry takes the value and the old line goes.
 * Result: PELKO_NOT_FOUND for a missing file, section or entry (nothing
 *   is written); PELKO_REFUSED for an empty new name
 *   (PELKO_RULE_EMPTY_NAME) or one breaking the entry-name rule; or a
 *   status of the writes.
 */
PELKO_STORE_API pelko_status pelko_rename_entry(const char* file, const char* section, const char* entry,
                                                const char* new_name);

/**
 * pelko_flush - make the file's content and its directory entry durable
 * (fsync of both).  Every write is already visible to every reader; this
 * waits for the disk.  PELKO_OK also for a missing file in a directory
 * that exists (there is nothing to write).
 * Result: PELKO_OK; PELKO_REFUSED (PELKO_RULE_NOT_A_FILE) for a directory;
 *   PELKO_IO_ERROR (step open or sync) otherwise.
 */
PELKO_STORE_API pelko_status pelko_flush(const char* file);

/* ------------------------------------------------------------------ */
/* Edits: several writes, one commit                                   */
/* ------------------------------------------------------------------ */

/**
 * An edit of one file: any number of writes, then one atomic commit of all
 * of them, or none.  While it is open it holds the file's writer lock, so
 * no other writer (thread or process) changes the file in between: what it
 * reads stays true until its commit.  Readers elsewhere do not wait and
 * see the file as it was until the commit.  Keep edits short: other
 * writers of the file wait for it (up to their lock wait), also a plain
 * write of the same file from the thread that holds the edit.
 *
 * An edit may be used from any thread; its calls are serialised by a lock
 * of its own.  pelko_edit_close must be its last call.
 */
typedef struct pelko_edit pelko_edit;

/**
 * pelko_edit_open - start an edit of a file, which need not exist yet.
 * edit: receives the edit; close it with pelko_edit_close.
 * Result: PELKO_OK; PELKO_LOCK_TIMEOUT when another writer holds the lock
 *   for longer than the lock wait; PELKO_REFUSED, PELKO_IO_ERROR or
 *   PELKO_NO_MEMORY as for a write (a missing directory: PELKO_IO_ERROR).
 */
PELKO_STORE_API pelko_status pelko_edit_open(const char* file, pelko_edit** edit);

/**
 * Writes within an edit: as the functions of the same names above, on the
 * edit's copy of the file; nothing reaches the file before
 * pelko_edit_commit.  A refused write changes nothing of the edit and the
 * edit goes on; the writes before it stay pending.
 */
PELKO_STORE_API pelko_status pelko_edit_set(pelko_edit* edit, const char* section, const char* entry,
                                            const char* value);
PELKO_STORE_API pelko_status pelko_edit_set_int(pelko_edit* edit, const char* section, const char* entry,
                                                int64_t value);
PELKO_STORE_API pelko_status pelko_edit_delete_entry(pelko_edit* edit, const char* section, const char* entry);
PELKO_STORE_API pelko_status pelko_edit_delete_section(pelko_edit* edit, const char* section);
PELKO_STORE_API pelko_status pelko_edit_clear_entry(pelko_edit* edit, const char* section, const char* entry);
PELKO_STORE_API pelko_status pelko_edit_clear_section(pelko_edit* edit, const char* section);
PELKO_STORE_API pelko_status pelko_edit_rename_section(pelko_edit* edit, const char* section, const char* new_name);
PELKO_STORE_API pelko_status pelko_edit_rename_entry(pelko_edit* edit, const char* section, const char* entry,
                                                     const char* new_name);

/**
 * Reads within an edit: as the functions of the same names above, on the
 * edit's copy, so they see its pending writes.  A file that does not exist
 * yet reads as missing until a pending write creates it.
 */
PELKO_STORE_API pelko_status pelko_edit_get(pelko_edit* edit, const char* section, const char* entry, char* buffer,
                                            size_t size, size_t* length);
PELKO_STORE_API pelko_status pelko_edit_get_alloc(pelko_edit* edit, const char* section, const char* entry,
                                                  char** value, size_t* length);
PELKO_STORE_API pelko_status pelko_edit_get_int(pelko_edit* edit, const char* section, const char* entry,
                                                int64_t* value);
PELKO_STORE_API pelko_status pelko_edit_get_bool(pelko_edit* edit, const char* section, const char* entry, bool* value);
PELKO_STORE_API pelko_status pelko_edit_sections(pelko_edit* edit, pelko_list** list);
PELKO_STORE_API pelko_status pelko_edit_entries(pelko_edit* edit, const char* section, pelko_list** list);
PELKO_STORE_API pelko_status pelko_edit_entry_values(pelko_edit* edit, const char* section, pelko_list** list);

/**
 * pelko_edit_commit - write every pending change of the edit in one atomic
 * commit and release the file's lock.  With nothing pending the file is
 * not touched.
 * Afterwards, whatever the result, the edit takes no other call than
 * pelko_edit_close (the others return PELKO_INVALID_ARGUMENT).
 * Result: PELKO_OK; a status of the writes, the file then being left as
 *   it was.
 */
PELKO_STORE_API pelko_status pelko_edit_commit(pelko_edit* edit);

/**
 * pelko_edit_close - end an edit: whatever is still pending is discarded
 * (the file keeps every byte it had), the lock is released and the edit
 * freed.  NULL is ignored.
 */
PELKO_STORE_API void pelko_edit_close(pelko_edit* edit);

/* ------------------------------------------------------------------ */
/* Dialects: files read and written as their own programs do           */
/* ------------------------------------------------------------------ */

/*
 * The functions above read every file by the profile rules (those of the
 * exports of pelko.h).  Files that other programs write and read follow
 * rules of their own: comments with "#", values over several lines,
 * entries without a value, repeated entries that form a list, quoting and
 * escapes.  A dialect is such a set of rules, by name:
 *
 *   profile  the rules above, unchanged (the default of every function
 *            that takes no dialect)
 *   python   Python's configparser (interpolation off, strict off, values
 *            allowed to be missing): "=" and ":", "#" and ";" comments,
 *            indented continuation lines, option names in lower case, the
 *            DEFAULT section seen in every section, the last of repeated
 *            entries wins, repeated sections merged
 *   git      git config -f FILE: [section "subsection"], names without
 *            regard to case (subsections with), quoted values and escapes,
 *            a name alone is true, a repeated entry is a list (a read
 *            gives the last), include.path and includeIf read into the view
 *   systemd, desktop, mysql, php
 *            systemd units, desktop entries, my.cnf and php.ini, as their
 *            readers read them, once this build has them (pelko_dialects)
 *   systemd+drop-ins
 *            a systemd unit with its drop-ins, as systemd loads it: after
 *            the unit the *.conf files of its folders beside it (NAME.d;
 *            for an instance the template's, foo@.service.d; each prefix's
 *            up to a dash, foo-.service.d; the type's, service.d), each
 *            file name once from the most specific folder, in name order,
 *            merged by the systemd rules (an empty assignment resets a
 *            list).  Never chosen by "auto".  Writes go to the unit alone;
 *            setting, clearing or deleting an entry a drop-in assigns is
 *            PELKO_REFUSED (PELKO_RULE_DIALECT), the message naming the
 *            drop-in.  A drop-in added or changed is seen by the next read.
 *
 * A file opened with a dialect is read and written by its rules: every
 * write keeps the bytes it does not change, is one atomic commit as above,
 * and writes the dialect's own syntax so that the dialect's reader reads
 * back exactly the value given; what the dialect cannot carry is refused
 * (PELKO_REFUSED, PELKO_RULE_DIALECT, the message naming the rule).  Files
 * that include directives read are never written.
 *
 * Names: sections and entries are named as the dialect's program names
 * them; git takes a subsection as in a key ("remote.origin") or as its
 * header writes it ("remote \"origin\"").  Lists give names as the dialect
 * lists them (python and git: entry names in lower case).
 */

/**
 * pelko_dialects - the names of the dialects this build has, "profile"
 * first.  list: receives the list (names only); free it with
 * pelko_list_free.
 * Result: PELKO_OK; PELKO_NO_MEMORY; PELKO_INVALID_ARGUMENT for a NULL list.
 */
PELKO_STORE_API pelko_status pelko_dialects(pelko_list** list);

/**
 * pelko_dialect_for - the dialect "auto" takes for a file, by its name
 * alone (the file need not exist):
 *   setup.cfg, tox.ini, *.cfg                          python
 *   .gitconfig, .git/config, .gitmodules, *.gitconfig  git
 *   *.service, *.socket, *.timer, *.mount, *.target, *.path, *.slice,
 *   *.network, and *.conf in a unit's drop-in folder (NAME.service.d/)
 *                                                      systemd
 *   *.desktop, *.directory                             desktop
 *   my.cnf, *.cnf                                      mysql
 *   php.ini, and files in a conf.d folder under a php folder
 *     (/etc/php/8.2/cli/conf.d/10-opcache.ini)         php
 *   anything else                                      profile
 * A dialect this build does not have yet gives profile, and the reason
 * says so.
 * name: receives the dialect's name, a static string.
 * reason: receives why, in a few words (`the name ends in ".cfg"`); owned
 *   by the library and valid until the thread's next call of a pelko_
 *   function; may be NULL.
 * Result: PELKO_OK; PELKO_INVALID_ARGUMENT for a NULL path or name.
 */
PELKO_STORE_API pelko_status pelko_dialect_for(const char* path, const char** name, const char** reason);

/**
 * A file and the dialect it is read by: a path and a rule set, nothing
 * more (no descriptor, no lock, no copy of the file).  Every call reads or
 * writes the file as it is on disk at that moment, as the functions above
 * do.  It may be used from any number of threads at once.
 */
typedef struct pelko_file pelko_file;

/**
 * pelko_file_open - name a file and the dialect to read it by.
 * path: the file (which need not exist); copied.
 * dialect: a name of pelko_dialects, or NULL or "auto" for the one
 *   pelko_dialect_for chooses.
 * file: receives the handle; close it with pelko_file_close.
 * Result: PELKO_OK; PELKO_INVALID_ARGUMENT (PELKO_RULE_NO_DIALECT) for a
 *   dialect this build does not have, or a NULL path or file;
 *   PELKO_NO_MEMORY.  Problems of the file itself are reported by the
 *   calls that use it.
 */
PELKO_STORE_API pelko_status pelko_file_open(const char* path, const char* dialect, pelko_file** file);

/** pelko_file_close - free the handle.  NULL is ignored. */
PELKO_STORE_API void pelko_file_close(pelko_file* file);

/** The dialect's name ("python") and the path, as static or handle-owned
 *  strings valid until pelko_file_close.  NULL for a NULL handle. */
PELKO_STORE_API const char* pelko_file_dialect(const pelko_file* file);
PELKO_STORE_API const char* pelko_file_path(const pelko_file* file);

/**
 * Reads of a file in its dialect: as pelko_get, pelko_get_alloc,
 * pelko_get_int, pelko_get_bool, pelko_sections, pelko_entries and
 * pelko_entry_values, with the statuses and errors described there, but
 * by the dialect's rules:
 *   - a value is the one the dialect's program reads: decoded, over all
 *     its lines; of repeated entries the one the dialect takes (python and
 *     git: the last; profile: the first);
 *   - an entry without a value (python: a name alone) reads as "" in
 *     pelko_file_get; pelko_file_get_bool takes a git name alone as true;
 *     lists give NULL in `values` for it;
 *   - pelko_file_sections lists each section once, as the dialect's
 *     program does (repeated sections are merged; python leaves DEFAULT
 *     out);
 *   - pelko_file_entries and pelko_file_entry_values list each entry once,
 *     by the name the dialect lists it by, with the value a read gives
 *     (python: DEFAULT's entries too, as configparser's items() does).
 * With the profile dialect they are exactly the functions named above.
 */
PELKO_STORE_API pelko_status pelko_file_get(const pelko_file* file, const char* section, const char* entry,
                                            char* buffer, size_t size, size_t* length);
PELKO_STORE_API pelko_status pelko_file_get_alloc(const pelko_file* file, const char* section, const char* entry,
                                                  char** value, size_t* length);
PELKO_STORE_API pelko_status pelko_file_get_int(const pelko_file* file, const char* section, const char* entry,
                                                int64_t* value);
PELKO_STORE_API pelko_status pelko_file_get_bool(const pelko_file* file, const char* section, const char* entry,
                                                 bool* value);
PELKO_STORE_API pelko_status pelko_file_sections(const pelko_file* file, pelko_list** list);
PELKO_STORE_API pelko_status pelko_file_entries(const pelko_file* file, const char* section, pelko_list** list);
PELKO_STORE_API pelko_status pelko_file_entry_values(const pelko_file* file, const char* section, pelko_list** list);

/**
 * pelko_file_get_all - every value of an entry, in file order (as git
 * config --get-all): each repeated assignment in the section, included
 * files too.  list: names (the entry's, as listed) and values (NULL for
 * one without a value).
 * Result: PELKO_OK; PELKO_NOT_FOUND for a missing file, section or entry
 *   (no assignment of it); a status of the reads.
 */
PELKO_STORE_API pelko_status pelko_file_get_all(const pelko_file* file, const char* section, const char* entry,
                                                pelko_list** list);

/**
 * pelko_file_match - every assignment whose full name matches a POSIX
 * extended regular expression anywhere in it, in file order (as git config
 * --get-regexp).  The full name is "section.entry" as the dialect lists
 * names (git: "remote.origin.url"); repeated assignments each appear.
 * list: names (the full names) and values (NULL for one without a value).
 * Result: PELKO_OK (an empty list when nothing matches); PELKO_NOT_FOUND
 *   for a missing file; PELKO_INVALID_ARGUMENT for a pattern that does not
 *   compile; a status of the reads.
 */
PELKO_STORE_API pelko_status pelko_file_match(const pelko_file* file, const char* pattern, pelko_list** list);

/**
 * pelko_file_get_localized - the value of a localized entry, as GLib's
 * g_key_file_get_locale_string reads a desktop entry: for the locale
 * "de_DE.UTF-8@euro" the first of Name[de_DE.UTF-8@euro], Name[de_DE@euro],
 * Name[de.UTF-8@euro], Name[de@euro], Name[de_DE.UTF-8], Name[de_DE],
 * Name[de.UTF-8] and Name[de] that the section has (the parts a locale
 * leaves out are skipped), else Name itself.  A localized entry is also
 * read by its full name through pelko_file_get ("Name[de]").
 * locale: a locale name as LANG and LC_MESSAGES give them; NULL or ""
 *   reads the entry itself.  The process's locale is never consulted.
 * value, length: as pelko_get_alloc; free the value with pelko_free.
 * Result: PELKO_OK; PELKO_NOT_FOUND for a missing file, section or entry
 *   (neither a translation nor the entry itself); PELKO_INVALID_ARGUMENT
 *   with PELKO_RULE_NOT_IN_DIALECT for a locale in a dialect whose names
 *   have none (every dialect but desktop); a status of the reads.
 */
PELKO_STORE_API pelko_status pelko_file_get_localized(const pelko_file* file, const char* section, const char* entry,
                                                      const char* locale, char** value, size_t* length);

/**
 * pelko_file_get_list - a value read as a list, as GLib's
 * g_key_file_get_string_list (and, with a locale,
 * g_key_file_get_locale_string_list) reads a desktop entry: items end at
 * each ";" that is not escaped, "\;" is a ";" inside an item, the escapes
 * "\s \n \t \r \\" are decoded in each item, and the empty item after
 * a last ";" is none ("a;b\;c;" is "a" and "b;c").
 * locale: as for pelko_file_get_localized (Keywords[de]); NULL or "" for
 *   the entry itself.
 * list: receives the items as names (no values), in order; an empty value
 *   gives an empty list.  Free it with pelko_list_free.
 * Result: PELKO_OK; PELKO_NOT_FOUND for a missing file, section or entry;
 *   PELKO_INVALID_ARGUMENT with PELKO_RULE_NOT_IN_DIALECT in a dialect
 *   without list values (every dialect but desktop; git's repeated keys
 *   are read with pelko_file_get_all); a status of the reads.
 */
PELKO_STORE_API pelko_status pelko_file_get_list(const pelko_file* file, const char* section, const char* entry,
                                                 const char* locale, pelko_list** list);

/**
 * Writes of a file in its dialect: as the writes above (one commit each,
 * the same statuses), by the dialect's rules:
 *   - pelko_file_set gives the entry the value where a read finds it (the
 *     last of repeated entries where the last wins), replacing every line
 *     of a multi-line value and keeping an inline comment after it; a
 *     missing entry is added after the last entry of its section in the
 *     section's style, a missing section at the end of the file;
 *   - pelko_file_add adds one more assignment after the last of the name
 *     (git: a list grows); refused with PELKO_RULE_NOT_IN_DIALECT where a
 *     read would never see it (profile);
 *   - a NULL value in pelko_file_set or pelko_file_add writes the name
 *     alone, an entry without a value (python and mysql: skip-networking;
 *     git reads it as true), replacing a value there was; the dialects
 *     without such entries (systemd, desktop, php) refuse it, and with
 *     profile it is PELKO_INVALID_ARGUMENT as for pelko_set;
 *   - pelko_file_delete_entry removes the assignment a read finds, all its
 *     lines; pelko_file_delete_entry_all every assignment of the name in
 *     the section; PELKO_OK also when there is none;
 *   - pelko_file_delete_section removes every part of a merged section;
 *   - renames respell every header or assignment of the name.
 * A value or name the dialect cannot carry is PELKO_REFUSED with
 * PELKO_RULE_DIALECT.
 */
PELKO_STORE_API pelko_status pelko_file_set(const pelko_file* file, const char* section, const char* entry,
                                            const char* value);
PELKO_STORE_API pelko_status pelko_file_set_int(const pelko_file* file, const char* section, const char* entry,
                                                int64_t value);
PELKO_STORE_API pelko_status pelko_file_add(const pelko_file* file, const char* section, const char* entry,
                                            const char* value);
PELKO_STORE_API pelko_status pelko_file_delete_entry(const pelko_file* file, const char* section, const char* entry);
PELKO_STORE_API pelko_status pelko_file_delete_entry_all(const pelko_file* file, const char* section,
                                                         const char* entry);
PELKO_STORE_API pelko_status pelko_file_delete_section(const pelko_file* file, const char* section);
PELKO_STORE_API pelko_status pelko_file_clear_entry(const pelko_file* file, const char* section, const char* entry);
PELKO_STORE_API pelko_status pelko_file_clear_section(const pelko_file* file, const char* section);
PELKO_STORE_API pelko_status pelko_file_rename_section(const pelko_file* file, const char* section,
                                                       const char* new_name);
PELKO_STORE_API pelko_status pelko_file_rename_entry(const pelko_file* file, const char* section, const char* entry,
                                                     const char* new_name);

/**
 * pelko_edit_open_dialect - pelko_edit_open for a file read by a dialect
 * (a name of pelko_dialects, or NULL or "auto" as for pelko_file_open):
 * every pelko_edit_ function then reads and writes by the dialect's rules,
 * as the pelko_file_ functions of the same names do.  pelko_edit_open is
 * this with "profile".
 * Result: as pelko_edit_open; PELKO_INVALID_ARGUMENT (PELKO_RULE_NO_DIALECT)
 *   for a dialect this build does not have.
 */
PELKO_STORE_API pelko_status pelko_edit_open_dialect(const char* file, const char* dialect, pelko_edit** edit);

/** The edit's dialect ("profile" for pelko_edit_open); NULL for NULL. */
PELKO_STORE_API const char* pelko_edit_dialect(const pelko_edit* edit);

/** Within an edit: as pelko_file_add, pelko_file_delete_entry_all,
 *  pelko_file_get_all, pelko_file_match, pelko_file_get_localized and
 *  pelko_file_get_list, on the edit's copy. */
PELKO_STORE_API pelko_status pelko_edit_add(pelko_edit* edit, const char* section, const char* entry,
                                            const char* value);
PELKO_STORE_API pelko_status pelko_edit_delete_entry_all(pelko_edit* edit, const char* section, const char* entry);
PELKO_STORE_API pelko_status pelko_edit_get_all(pelko_edit* edit, const char* section, const char* entry,
                                                pelko_list** list);
PELKO_STORE_API pelko_status pelko_edit_match(pelko_edit* edit, const char* pattern, pelko_list** list);
PELKO_STORE_API pelko_status pelko_edit_get_localized(pelko_edit* edit, const char* section, const char* entry,
                                                      const char* locale, char** value, size_t* length);
PELKO_STORE_API pelko_status pelko_edit_get_list(pelko_edit* edit, const char* section, const char* entry,
                                                 const char* locale, pelko_list** list);

#ifdef __cplusplus
}
#endif

#endif /* PELKO_STORE_H */

/*
 * pelko.h - INI-file functions for a calling program.
 *
 * PELKO reads and writes the values of INI files (sections of "name=value"
 * entry lines under "[section]" header lines), removes, clears and renames
 * them, and lists section and entry names into the caller's string array
 * or into a list box or combo box.  Link with -lpelko -lpelko-platform
 * (pkg-config: pelko; CMake: find_package(pelko), target pelko::pelko);
 * on Windows with -lpelko -lpelko-host (pelko.dll and pelko-host.dll).
 *
 * Arguments
 *   file     the INI file: a path; a relative one resolves against the
 *            current directory, the same way for every export.  (On
 *            Windows a name without a folder goes to the Windows folder
 *            for values but is searched in the current folder first for
 *            section names: pass a full path there.)
 *   section, entry
 *            names; the profile store compares them without regard to
 *            ASCII letter case, with surrounding blanks trimmed.
 *   value, default_value, new names
 *            NUL-terminated byte strings, passed on unchanged.
 *   All strings are NUL-terminated and are only read: the library never
 *   writes into a string the caller passes and keeps no pointer to one
 *   after the call.  The library keeps no data between calls: every value
 *   lives in the INI file.
 *
 * Ownership
 *   The caller owns every string, array and window it passes.  The one
 *   thing an export hands over is INIGETSTR's result string, which the
 *   caller frees with HostStringFree.  Names stored into an array belong
 *   to the array (the host run time frees them with it).
 *
 * Results and failures
 *   Results are 16-bit integers, except INIGETSTR, which returns a
 *   HostString made by the host run time (see pelko_host.h).  Failures are
 *   never returned as codes: they are raised as errors of the calling
 *   program through the host run time.  A raise has two steps: the run
 *   time's error message is set to the text below, then the error is raised
 *   with the code.  With the default host run time the caller reads the
 *   error after the call with HostErrorNumber() and HostErrorDescription()
 *   and clears it with HostErrorClear().  When the raise returns control,
 *   the export returns at once with its "after a raise" value below (0
 *   where none is given).  An export that calls another (INICLEARSECTION
 *   and INIRENAMESECTION read the section's entry-name list first, for
 *   instance) stops at the first raise inside it.
 *
 * Threads
 *   Every export may be called from any thread.  Every export that writes
 *   is one commit of its file, made before it returns: its reads and writes
 *   of the file happen under the file's writer lock, so a write of another
 *   thread or process lands before or after it, never inside it, and a
 *   reader (or the file after a crash) sees the file from before the export
 *   or the whole of it.  After a raise inside, what the export wrote before
 *   the raise is committed.  A child of fork() may call every export at
 *   once, also when other threads of the parent were inside the library at
 *   that moment.
 */
#ifndef PELKO_H
#define PELKO_H

#include <stdint.h>

#if defined(_WIN32)
/* pelko.dll's module definition names its exports, each at its ordinal; a
 * program links the import library libpelko.dll.a (or loads the DLL and
 * asks for an export by name or ordinal). */
#define PELKO_API
#elif defined(__GNUC__)
#define PELKO_API __attribute__((visibility("default")))
#else
#define PELKO_API
#endif

/* The calling convention of the exports.  32-bit Windows programs call a
 * DLL the way Visual Basic's Declare does, __stdcall: the callee removes
 * its arguments from the stack; the DLL exports the names undecorated.
 * Elsewhere the platform has one convention and this is empty. */
#if defined(_WIN32) && !defined(_WIN64)
#define PELKO_CALL __stdcall
#else
#define PELKO_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Argument and result types                                           */
/* ------------------------------------------------------------------ */

/** Handle of a string owned by the host run time; 0 is the null handle,
 *  which a calling program reads as the empty string. */
typedef uint32_t HostString;

/** Handle of the caller's one-dimensional string array, owned by the host
 *  run time.  The k-th name of a list goes into element k, counting from 1. */
typedef uint32_t HostArray;

/** Handle of a list-box or combo-box window (see pelko_window.h).  On
 *  Windows it is the low 16 bits of the box's HWND, which the system takes
 *  as the whole handle: pass (HostWindow)(UINT_PTR)hwnd. */
typedef uint16_t HostWindow;

/* ------------------------------------------------------------------ */
/* Error codes and messages                                            */
/* ------------------------------------------------------------------ */

/** The file search before reading a file's section headers failed. */
#define INIERR_NOT_FOUND 20013
#define INIERR_NOT_FOUND_MESSAGE "INI file not found."

/** INIGETSTR could not have its result string made ... */
#define INIERR_RESULT 20014
#define INIERR_RESULT_STRING_MESSAGE "VBCreateTempHlstr failed."
/** ... or the caller's array cannot take every name of a list. */
#define INIERR_RESULT_ARRAY_MESSAGE "UBound(Array) is not big enough."

/** A write or delete was refused; the file is left as it was. */
#define INIERR_WRITE 20015
#define INIERR_WRITE_MESSAGE "INI file write failure."

/** A flush was refused. */
#define INIERR_FLUSH 20016
#define INIERR_FLUSH_MESSAGE "INI file cache flush failure."

/** INIRENAMESECTION was given an empty new section name. */
#define INIERR_NO_SECTION 20017
#define INIERR_NO_SECTION_MESSAGE "Section name is missing."

/** INIRENAMEENTRY was given an empty new entry name. */
#define INIERR_NO_ENTRY 20018
#define INIERR_NO_ENTRY_MESSAGE "Entry name is missing."

/*
 * Besides these, storing names into the caller's array passes on the
 * nonzero code that the host's string service returned (with the default
 * run time: 9, "Subscript out of range", for an element that does not
 * exist); the library sets no message for it.
 */

/* ------------------------------------------------------------------ */
/* Single values                                                       */
/* ------------------------------------------------------------------ */

/**
 * INIGETSTR - read one value as text.
 * Reads at most 1023 bytes of the value of `entry` in `section`, without
 * its surrounding blanks and without one pair of quotes around it.
 * default_value: the text when the file, section or entry is missing
 *   (NULL reads as ""; its trailing spaces are dropped).
 * Result: a HostString holding exactly the bytes read; the null handle 0
 *   when the text is empty.
 * Raises: INIERR_RESULT "VBCreateTempHlstr failed." when the host cannot
 *   make the string.  After a raise: 0.
 * Caller owns: the result; free it with HostStringFree.
 */
PELKO_API HostString PELKO_CALL INIGETSTR(const char* file, const char* section, const char* entry,
                                          const char* default_value);

/**
 * INIGETINT - read one value as an integer.
 * default_value: the result when the file, section or entry is missing or
 *   the value is empty.
 * Result: the leading integer of the value: an optional sign, then decimal
 *   digits (or 0x hex, 0o octal, 0b binary), cut to 16 bits; 0 for a value
 *   that does not start with one.
 * Raises nothing.
 */
PELKO_API int16_t PELKO_CALL INIGETINT(const char* file, const char* section, const char* entry, int16_t default_value);

/**
 * INISETSTR - write one value as text.
 * Creates or replaces the entry, and its section and file as needed; the
 * rest of the file keeps its bytes.
 * value: the new value, on one line.  A NULL value deletes the entry; a
 *   NULL entry and value delete the section.
 * Result: nonzero on success.
 * Raises: INIERR_WRITE "INI file write failure." when the write is refused
 *   (the file is left as it was): a path that cannot be written, a name
 *   or value that would read back as something else (a line break in it,
 *   an entry name holding "=" or starting with "[" or ";"), or a write the
 *   section list would read otherwise than the store (see "Section lists"
 *   below): a Ctrl-Z byte in the text written, a new section name holding
 *   "]" or longer than 1021 bytes, a line whose 1023-byte pieces would put
 *   a "[" at the start of one.
 */
PELKO_API int16_t PELKO_CALL INISETSTR(const char* file, const char* section, const char* entry, const char* value);

/**
 * INISETINT - write one value as a decimal integer ("-32768" to "32767").
 * Result and raises: as INISETSTR.
 */
PELKO_API int16_t PELKO_CALL INISETINT(const char* file, const char* section, const char* entry, int16_t value);

/* ------------------------------------------------------------------ */
/* Removing, clearing and flushing                                     */
/* ------------------------------------------------------------------ */

/**
 * INIDELETESECTION - remove a section: its header line and every line up
 * to the next header.  Comment lines above its header stay.
 * Result: nonzero on success, also when there is no such section.
 * Raises: INIERR_WRITE "INI file write failure." (the file is unchanged).
 */
PELKO_API int16_t PELKO_CALL INIDELETESECTION(const char* file, const char* section);

/**
 * INIDELETEENTRY - remove one entry line; its section stays, also when it
 * is left empty.
 * Result: nonzero on success, also when there is no such entry.
 * Raises: INIERR_WRITE "INI file write failure." (the file is unchanged).
 */
PELKO_API int16_t PELKO_CALL INIDELETEENTRY(const char* file, const char* section, const char* entry);

/**
 * INICLEARENTRY - give an entry the empty value ("name="); creates it, and
 * its section and file, when missing.
 * Result: nonzero on success.
 * Raises: INIERR_WRITE "INI file write failure." (the file is unchanged).
 */
PELKO_API int16_t PELKO_CALL INICLEARENTRY(const char* file, const char* section, const char* entry);

/**
 * INICLEARSECTION - give every entry of a section the empty value, in file
 * order: duplicates too, and entries of any number (also beyond the
 * 1024-byte entry-name list).
 * Result: the length in bytes of the section's entry-name list as read
 *   (each name and its NUL; at most 1022), 0 when the section has no
 *   entries (nothing changes).
 * Raises: INIERR_WRITE "INI file write failure." at the first entry whose
 *   clear is refused (a name starting with '['); earlier entries stay
 *   cleared, the rest keep their values.
 */
PELKO_API int16_t PELKO_CALL INICLEARSECTION(const char* file, const char* section);

/**
 * INIFLUSHCACHE - make the file's content durable.
 * Returns once the file's content and its directory entry are on disk.
 * Result: nonzero on success.
 * Raises: INIERR_FLUSH "INI file cache flush failure." when it cannot.
 */
PELKO_API int16_t PELKO_CALL INIFLUSHCACHE(const char* file);

/* ------------------------------------------------------------------ */
/* Renaming                                                            */
/* ------------------------------------------------------------------ */

/**
 * INIRENAMESECTION - give a section a new name, keeping every line of it.
 * Onto a name no section has, the header is respelled where it stands and
 * every other byte stays.  Onto an existing section, the old one is merged
 * into it: the target's entries of the same names take the moved values,
 * every other line of the old section (other entries, duplicates,
 * comments, blank lines) moves in order to right after the target's last
 * entry, and the old header goes.
 * Result: 0 when the section has no entries (nothing changes, the section
 *   keeps its name); else nonzero.
 * Raises: INIERR_NO_SECTION "Section name is missing." for an empty new
 *   name, before anything is read; INIERR_WRITE "INI file write failure."
 *   when the rename is refused (a line break in the new name) or cannot be
 *   written; the file is then unchanged.
 */
PELKO_API int16_t PELKO_CALL INIRENAMESECTION(const char* file, const char* section, const char* new_section);

/**
 * INIRENAMEENTRY - give an entry a new name in the same section, keeping
 * its value.  Onto a name the section does not have, the name is respelled
 * in its own line (the value's bytes and the line's place stay); onto an
 * existing entry, that entry takes the value and the old line goes.  When
 * there is no such entry, the new one is made with the empty value.
 * Result: nonzero.
 * Raises: INIERR_NO_ENTRY "Entry name is missing." for an empty new name,
 *   before anything is read; INIERR_WRITE "INI file write failure." when
 *   the rename is refused (a new name a write refuses) or cannot be
 *   written; the file is then unchanged.
 */
PELKO_API int16_t PELKO_CALL INIRENAMEENTRY(const char* file, const char* section, const char* entry,
                                            const char* new_entry);

/* ------------------------------------------------------------------ */
/* Entry lists                                                         */
/* ------------------------------------------------------------------ */

/**
 * INIGETENTRYCOUNT - count the entries of a section, duplicates and empty
 * names included.
 * Result: the count; 0 when the file or section is missing.
 * Raises nothing.
 */
PELKO_API int16_t PELKO_CALL INIGETENTRYCOUNT(const char* file, const char* section);

/**
 * INIGETENTRIES - store the entry names of a section, in file order, into
 * elements 1 to N of `array`.  Other elements keep their contents.
 * array: a one-dimensional string array of the caller whose upper bound is
 *   at least the count; size it with INIGETENTRYCOUNT first.
 * Result: 0 (also for a missing file or section; the array is untouched).
 * Raises: INIERR_RESULT "UBound(Array) is not big enough." before storing
 *   anything; the host's own code (9 with the default run time) when it
 *   cannot store an element, such as an array without element 1.
 * Caller owns: the array and every name stored into it.
 */
PELKO_API int16_t PELKO_CALL INIGETENTRIES(const char* file, const char* section, HostArray array);

/* ------------------------------------------------------------------ */
/* Section lists                                                       */
/* ------------------------------------------------------------------ */

/*
 * The section list (INIGETSECTIONCOUNT, INIGETSECTIONS and the section
 * boxes) reads the file itself, by simpler rules than the profile store
 * that every other export uses.  In a file other programs wrote they can
 * differ: an indented header ("  [x]") is not listed; a name is listed as
 * it stands, not trimmed ("[ x ]" lists " x "), and ends at the first "]"
 * ("[a]b]" lists "a", where the store reads "a]b"); a Ctrl-Z byte ends the
 * file; a line longer than 1023 bytes is read in 1023-byte pieces, so a
 * "[" that starts a piece starts a header.  A file written only through
 * PELKO never differs: writes that would make it differ are refused.
 */

/**
 * INIGETSECTIONCOUNT - count the section header lines of a file: lines
 * whose first byte is "[" and that hold a "]" (repeated and empty names
 * included).  The file is read as text, not through the profile store; a
 * UTF-8 byte-order mark at its very start is skipped.
 * Result: the count; a count above 32767, which the 16-bit result cannot
 *   hold, is given as 32767 (never wrapped to a wrong number).
 * Raises: INIERR_NOT_FOUND "INI file not found." for a missing file or a
 *   directory.  After a raise: -1.
 */
PELKO_API int16_t PELKO_CALL INIGETSECTIONCOUNT(const char* file);

/**
 * INIGETSECTIONS - store the section names, in file order, into elements
 * 1 to N of `array`: for each header line the bytes between its "[" and
 * its first "]", unchanged.  Other elements keep their contents.
 * array: a one-dimensional string array whose upper bound is at least the
 *   count, also when the count is 0; size it with INIGETSECTIONCOUNT.
 * Result: 0 (-1 when closing the file at the end failed).
 * Raises: INIERR_NOT_FOUND "INI file not found." (then nothing else);
 *   INIERR_RESULT "UBound(Array) is not big enough." before storing
 *   anything, also for a file of more than 32767 headers, which no array
 *   of 16-bit bounds can take; the host's own code when it cannot store
 *   an element.
 * Caller owns: the array and every name stored into it.
 */
PELKO_API int16_t PELKO_CALL INIGETSECTIONS(const char* file, HostArray array);

/* ------------------------------------------------------------------ */
/* List and combo boxes                                                */
/* ------------------------------------------------------------------ */

/**
 * INIGETSECTIONSLISTBOX, INIGETSECTIONSCOMBOBOX - add every section name of
 * a file, in file order, to a list box (LB_ADDSTRING) or a combo box
 * (CB_ADDSTRING).  The names are those INIGETSECTIONS stores.  The box is
 * not emptied first; whether it took a name is not looked at.
 * window: a box of the window layer (pelko_window.h).
 * Result: the number of names sent, held at 32767 when more are sent
 *   (every name is sent all the same).
 * Raises: INIERR_NOT_FOUND "INI file not found.".  After a raise: -1.
 */
PELKO_API int16_t PELKO_CALL INIGETSECTIONSLISTBOX(const char* file, HostWindow window);
PELKO_API int16_t PELKO_CALL INIGETSECTIONSCOMBOBOX(const char* file, HostWindow window);

/**
 * INIGETENTRIESLISTBOX, INIGETENTRIESCOMBOBOX - add every entry name of a
 * section, in file order, to a list box or combo box, as above.
 * Result: the number of names sent (0 for a missing file or section).
 * Raises nothing.
 */
PELKO_API int16_t PELKO_CALL INIGETENTRIESLISTBOX(const char* file, const char* section, HostWindow window);
PELKO_API int16_t PELKO_CALL INIGETENTRIESCOMBOBOX(const char* file, const char* section, HostWindow window);

/* ------------------------------------------------------------------ */
/* Module                                                              */
/* ------------------------------------------------------------------ */

/**
 * WEP - unload notification kept for callers that expect it.  On Linux the
 * module has no loader callbacks and no local heap; WEP releases nothing,
 * does not read its argument and returns 1.
 */
PELKO_API int16_t PELKO_CALL WEP(int16_t reserved);

/** ___EXPORTEDSTUB - start-up stub kept for callers that expect it; returns 0. */
PELKO_API int16_t PELKO_CALL ___EXPORTEDSTUB(void);

#ifdef __cplusplus
}
#endif

#endif /* PELKO_H */

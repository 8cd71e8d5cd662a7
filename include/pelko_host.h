/*
 * pelko_host.h - the host run time that PELKO calls back into.
 *
 * The library makes result strings, raises errors and stores names into
 * the caller's arrays through seven host services.  It reaches each service
 * by its slot number through the run time's table of entry points, so a
 * host (a test, a language binding) may replace any slot with
 * HostInstallService.  Install services before calls are made; a service
 * must return to its caller (a raise that never returns would skip the
 * library's clean-up).
 *
 * libpelko-platform also supplies a default run time behind every slot:
 *   - strings: host-owned byte strings that may hold NUL bytes;
 *   - arrays: one-dimensional string arrays with signed 16-bit lower and
 *     upper bounds; an index outside the bounds is refused with code 9;
 *   - an error object per thread (number and description) that the host
 *     program reads and clears after each call.
 * All of it is safe to use from several threads, and from a child of
 * fork() at once (fork() waits for the tables' locks, so a child never
 * inherits one held).
 *
 * Ownership: strings a host program gets from the library (INIGETSTR) are
 * the program's, to free with HostStringFree; arrays it makes with
 * HostArrayCreate are its own, to release with HostArrayDestroy, which
 * also frees the names stored into them.
 */
#ifndef PELKO_HOST_H
#define PELKO_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "pelko.h"

#if defined(_WIN32) && defined(PELKO_HOST_BUILD)
#define PELKO_HOST_API __declspec(dllexport) /* building pelko-host.dll */
#elif defined(_WIN32)
#define PELKO_HOST_API /* through the import library pelko-host.dll.a */
#elif defined(__GNUC__)
#define PELKO_HOST_API __attribute__((visibility("default")))
#else
#define PELKO_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* The service table                                                   */
/* ------------------------------------------------------------------ */

/** The slots of the seven services in the run time's table of entry
 *  points.  A language binding that brings its own run time installs its
 *  services here; a host program using the default run time needs none of
 *  this section, only the strings, arrays and error object below. */
enum HostSlot {
    HOST_SLOT_ASSIGN_STRING = 21,
    HOST_SLOT_SET_ERROR_MESSAGE = 37,
    HOST_SLOT_RESIZE_STRING = 76,
    HOST_SLOT_CREATE_TEMP_STRING = 79,
    HOST_SLOT_ARRAY_ELEMENT = 80,
    HOST_SLOT_ARRAY_BOUNDS = 81,
    HOST_SLOT_RAISE_ERROR = 85,
    HOST_SLOT_COUNT = 86
};

/** Reference to one element of a HostArray, as HostArrayElement returns it. */
typedef uint32_t HostElement;

/** Slot 79: a string holding exactly `length` bytes (never 0); a result whose
 *  upper 16 bits are exactly 1 means failure. */
typedef HostString (*HostCreateTempStringFn)(const char* bytes, uint16_t length);
/** Slot 37: the message that goes with the next error raised with `code`. */
typedef void (*HostSetErrorMessageFn)(int16_t code, const char* message);
/** Slot 85: raise a run-time error with `code` in the calling program. */
typedef void (*HostRaiseErrorFn)(int16_t code);
/** Slot 81: exactly 1 = bounds unavailable; else the upper bound of
 *  `dimension` in the upper 16 bits (signed), the lower bound in the lower. */
typedef uint32_t (*HostArrayBoundsFn)(HostArray array, int16_t dimension);
/** Slot 80: a reference to the element named by `count` indices.  The
 *  default run time takes one index; for anything else (an unknown array,
 *  an index outside the bounds, another count) it returns a reference that
 *  slots 76 and 21 refuse with 9.  A reference is checked again on every
 *  use, so it never reaches outside its array, nor a destroyed one. */
typedef HostElement (*HostArrayElementFn)(HostArray array, int16_t count, const int16_t* indices);
/** Slot 76: 0 = the element's string has `length` bytes now (its first
 *  bytes kept, new bytes zero); else a code: 9 for a refused reference,
 *  7 when memory runs out. */
typedef uint16_t (*HostResizeStringFn)(HostElement element, uint16_t length);
/** Slot 21: 0 = the element holds those bytes now; else a code, as slot 76
 *  (and 5 for NULL bytes with a nonzero length). */
typedef uint16_t (*HostAssignStringFn)(const HostElement* element, const char* bytes, uint16_t length);

/** Any entry point of the table; cast to the slot's own type to call it. */
typedef void (*HostEntryPoint)(void);

/** The entry point in `slot` (NULL for an empty or unknown slot). */
PELKO_HOST_API HostEntryPoint HostService(int slot);

/** Put `entry` into `slot`, or the default run time's service when `entry`
 *  is NULL; returns the entry point it replaced.  Only the seven service
 *  slots take an entry point: for any other slot nothing changes and the
 *  result is NULL. */
PELKO_HOST_API HostEntryPoint HostInstallService(int slot, HostEntryPoint entry);

/* ------------------------------------------------------------------ */
/* Default run time: strings                                           */
/* ------------------------------------------------------------------ */

/** Number of bytes in `s`; 0 for the null handle or an unknown handle. */
PELKO_HOST_API size_t HostStringLength(HostString s);

/** Copies up to `size` bytes of `s` into `buffer` (no NUL is added);
 *  returns the string's full length. */
PELKO_HOST_API size_t HostStringCopy(HostString s, char* buffer, size_t size);

/** Releases a string that the run time made (INIGETSTR's result).  A freed
 *  handle names nothing, and freeing it again or freeing an unknown handle
 *  does nothing, until every other handle has been given out: handles are
 *  handed out in turn through all 2,147,418,111 values a string handle can
 *  take, skipping live ones, so a freed handle can name a new string only
 *  after that many creations (less the strings still live). */
PELKO_HOST_API void HostStringFree(HostString s);

/* ------------------------------------------------------------------ */
/* Default run time: arrays                                            */
/* ------------------------------------------------------------------ */

/** A new array of empty strings with elements `lower` to `upper`;
 *  0 when lower > upper, or when memory or handles (2048 live arrays)
 *  run out.  Array handles never equal a string handle. */
PELKO_HOST_API HostArray HostArrayCreate(int16_t lower, int16_t upper);

/** Releases an array and its strings.  Its handle names nothing from then
 *  on (destroying it again does nothing) for at least 2,147,481,600 more
 *  creations: each of the 2048 places for an array is used in turn, and a
 *  handle tells 2^20 - 1 uses of its place apart.  An element reference
 *  (slot 80) holds only 16 bits of its array, beside the index: one kept
 *  past its array's end can name an element of a new array after 63,488
 *  creations at the soonest, so use a reference only within the call that
 *  asked for it. */
PELKO_HOST_API void HostArrayDestroy(HostArray array);

/** The bounds of `array`: 0 on success, 9 for an unknown array. */
PELKO_HOST_API int HostArrayGetBounds(HostArray array, int16_t* lower, int16_t* upper);

/** Copies up to `size` bytes of element `index` into `buffer` and stores
 *  the element's full length in `*length`: 0 on success, 9 when the array
 *  or the index does not exist. */
PELKO_HOST_API int HostArrayRead(HostArray array, int16_t index, char* buffer, size_t size, size_t* length);

/** Sets element `index` to `length` bytes: 0, or 9 as HostArrayRead. */
PELKO_HOST_API int HostArrayWrite(HostArray array, int16_t index, const char* bytes, size_t length);

/* ------------------------------------------------------------------ */
/* Default run time: the error object of the calling thread            */
/* ------------------------------------------------------------------ */

/** Code of the last error raised on this thread; 0 when none. */
PELKO_HOST_API int HostErrorNumber(void);

/** Its description: the message set for it, or the run time's own text for
 *  a host code ("Subscript out of range" for 9); "" when none.  Valid until
 *  the next raise or clear on this thread. */
PELKO_HOST_API const char* HostErrorDescription(void);

/** Forgets the last error of this thread. */
PELKO_HOST_API void HostErrorClear(void);

#ifdef __cplusplus
}
#endif

#endif /* PELKO_HOST_H */

/*
 * pelko_ole.h - the OLE Automation host run time (pelko-ole.dll, Windows).
 *
 * Visual Basic programs, Office macros and COM objects hold their strings
 * as BSTRs and their string arrays as SAFEARRAYs.  Loading pelko-ole.dll
 * puts its services into five of the library's host service slots (see
 * pelko_host.h), so that pelko.dll makes its results and stores its names
 * in those forms:
 *   - slot 79: a result string is a BSTR, held in this run time's table
 *     under a 32-bit handle until the caller takes it (PelkoOleTakeString);
 *   - slots 81, 80, 76, 21: an array is a one-dimensional SAFEARRAY of
 *     BSTR or of VARIANT, of any bounds, made known to the library under
 *     a 32-bit handle (PelkoOleAttachArray); names are stored element by
 *     element, each a new BSTR replacing the old one.
 * No pointer ever has to fit into a 32-bit handle, also on 64-bit Windows.
 * Slots 37 and 85 keep pelko-host.dll's error object: one per thread,
 * read and cleared with PelkoOleErrorNumber, PelkoOleErrorDescription and
 * PelkoOleErrorClear, so that the caller raises the error itself (a DLL
 * called through Declare cannot raise a Visual Basic error).  Unloading
 * pelko-ole.dll puts the default services back.
 *
 * Text.  The library's text is bytes of the system's ANSI code page.
 * Visual Basic's Declare converts every String argument to ANSI before the
 * call, and a String result and the elements of a String array from ANSI
 * after it; the functions here take a mode for that:
 *   PELKO_OLE_ANSI     BSTRs hold the ANSI bytes as they are (what a
 *                      Declare passes and expects back);
 *   PELKO_OLE_UNICODE  BSTRs hold UTF-16 text, converted from and to the
 *                      ANSI code page (what COM and scripts use).
 *
 * Every function is __stdcall on 32-bit Windows (PELKO_CALL) and exported
 * undecorated, so that Visual Basic can declare it.  All are safe to call
 * from several threads.
 */
#ifndef PELKO_OLE_H
#define PELKO_OLE_H

#include <oleauto.h>
#include <stdint.h>

#include "pelko.h"

#if defined(PELKO_OLE_BUILD)
#define PELKO_OLE_API __declspec(dllexport)
#else
#define PELKO_OLE_API
#endif

#define PELKO_OLE_UNICODE 0
#define PELKO_OLE_ANSI 1

#ifdef __cplusplus
extern "C" {
#endif

/**
 * PelkoOleAttachArray - make `array` known to the library for one call.
 * array: a one-dimensional SAFEARRAY of BSTR or VARIANT, any bounds; the
 *   library's element k is the array's element k, so a list of N names
 *   needs bounds that include 1 to N.  NULL (an array never dimensioned)
 *   is accepted: the library finds no bounds and raises INIERR_RESULT.
 * mode: PELKO_OLE_ANSI or PELKO_OLE_UNICODE, for the names stored.
 * Result: the HostArray to pass to INIGETSECTIONS or INIGETENTRIES; 0 when
 *   the table is full (4095 arrays attached at once) or the mode unknown.
 * The caller keeps owning the array and must not destroy or resize it
 * before PelkoOleDetachArray.  Storing into an element of another type
 * fails with 13 "Type mismatch"; outside the bounds with 9.
 */
PELKO_OLE_API HostArray PELKO_CALL PelkoOleAttachArray(SAFEARRAY* array, int mode);

/** Forgets an attached array (its elements stay as stored); unknown or 0
 *  handles are ignored.  A detached handle names nothing from then on. */
PELKO_OLE_API void PELKO_CALL PelkoOleDetachArray(HostArray array);

/**
 * PelkoOleTakeString - the text of INIGETSTR's result, as a BSTR of the
 * mode, and the handle's release.  0 and unknown handles give NULL, the
 * empty string.  The caller owns the result (SysFreeString); through a
 * Declare ... As String, Visual Basic takes it over.
 */
PELKO_OLE_API BSTR PELKO_CALL PelkoOleTakeString(HostString s, int mode);

/** The number of the last error raised on this thread by the library or a
 *  host service; 0 when none since PelkoOleErrorClear. */
PELKO_OLE_API int32_t PELKO_CALL PelkoOleErrorNumber(void);

/** Its description as a new BSTR of the mode (the library's fixed message,
 *  or the run time's text for a code of its own); NULL when none. */
PELKO_OLE_API BSTR PELKO_CALL PelkoOleErrorDescription(int mode);

/** Clears this thread's error, and a message set but never raised. */
PELKO_OLE_API void PELKO_CALL PelkoOleErrorClear(void);

/**
 * PelkoOleGetSections, PelkoOleGetEntries - INIGETSECTIONS and
 * INIGETENTRIES into a program's own array, for Declare: the array is
 * attached in ANSI mode for the call and detached after it, since a
 * Declare gives the DLL a converted copy of a String array that lives only
 * during that one call.
 * names: the address of the program's array variable (a Declare's
 *   `names() As String`).
 * Result and raises: those of the export.
 */
PELKO_OLE_API int16_t PELKO_CALL PelkoOleGetSections(const char* file, SAFEARRAY** names);
PELKO_OLE_API int16_t PELKO_CALL PelkoOleGetEntries(const char* file, const char* section, SAFEARRAY** names);

#ifdef __cplusplus
}
#endif

#endif /* PELKO_OLE_H */

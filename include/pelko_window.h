/*
 * pelko_window.h - list boxes and combo boxes for host programs.
 *
 * The box exports of pelko.h add names to a box with one message each.
 * This window layer (part of libpelko-platform on Linux) gives a host
 * program boxes to create, fill and read back.  Handles are 16-bit; 0 is
 * never a box.  All functions are safe to call from several threads.
 *
 * The library sends its messages with WindowSendMessage and formats with
 * WindowFormat: names of the layer's own, so that they clash with no other
 * library a program links.  On Windows the library uses the system's own
 * boxes (user32) instead, and this layer is not built.
 */
#ifndef PELKO_WINDOW_H
#define PELKO_WINDOW_H

#include <stddef.h>
#include <stdint.h>

#include "pelko_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Adds the NUL-terminated string at `lparam` to a list box; the result is
 *  the new item's index. */
#define LB_ADDSTRING 0x0401
/** The same for a combo box. */
#define CB_ADDSTRING 0x0403
/** What WindowSendMessage returns for a message the window does not take. */
#define WINDOW_ERROR (-1)

/** A new, empty list box or combo box; 0 when no handle is free.  A box
 *  keeps its items in the order they were added (it never sorts). */
PELKO_HOST_API HostWindow WindowCreateListBox(void);
PELKO_HOST_API HostWindow WindowCreateComboBox(void);

/** Destroys a box; a handle that names no box is ignored. */
PELKO_HOST_API void WindowDestroy(HostWindow window);

/** Sends `message` to `window` and returns its result.  LB_ADDSTRING to a
 *  list box and CB_ADDSTRING to a combo box copy the string into the box
 *  during the call; anything else (the other box kind's message, a NULL
 *  `lparam`, a handle that names no box, no memory) returns WINDOW_ERROR
 *  and changes nothing.  `wparam` is not used. */
PELKO_HOST_API intptr_t WindowSendMessage(HostWindow window, uint16_t message, uintptr_t wparam, intptr_t lparam);

/** Number of items in a box; -1 when the handle names no box. */
PELKO_HOST_API int32_t WindowItemCount(HostWindow window);

/** Copies up to `size` bytes of item `index` (no NUL added) and returns its
 *  full length; -1 when there is no such box or item. */
PELKO_HOST_API int32_t WindowItemText(HostWindow window, int32_t index, char* buffer, size_t size);

/** Formats like snprintf into a buffer of 1024 bytes; the result is the
 *  number of bytes written without the NUL. */
PELKO_HOST_API int WindowFormat(char* buffer, const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif /* PELKO_WINDOW_H */

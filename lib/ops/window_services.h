// The window layer's services that the library calls: one message to a
// box, and the formatting of an integer.  On Linux they are the window
// layer of libpelko-platform (pelko_window.h); on Windows they are user32's
// SendMessageA and wsprintfA (lib/seams/windows).
#pragma once

#include <cstdint>

#include "pelko.h"

#if !defined(_WIN32)
#include "pelko_window.h"  // LB_ADDSTRING 0x0401, CB_ADDSTRING 0x0403
#else
// The 32-bit system's numbers for the two messages (its 16-bit
// predecessor used 0x0401 and 0x0403).
#define LB_ADDSTRING 0x0180
#define CB_ADDSTRING 0x0143
#endif

namespace pelko {

#if !defined(_WIN32)

inline intptr_t SendMessage(HostWindow window, uint16_t message, uintptr_t wparam, intptr_t lparam) {
    return WindowSendMessage(window, message, wparam, lparam);
}

// Formats into a buffer of 1024 bytes.
template <typename... Args>
int wsprintf(char* buffer, const char* format, Args... args) {
    return WindowFormat(buffer, format, args...);
}

#else

// The window handle is the low 16 bits of the system's handle, which the
// system accepts wherever it takes a window.
intptr_t SendMessage(HostWindow window, uint16_t message, uintptr_t wparam, intptr_t lparam);

// Formats into a buffer of 1024 bytes.
int wsprintf(char* buffer, const char* format, ...);

#endif

}  // namespace pelko

// The window services on Windows: user32's own list and combo boxes.
#include "lib/ops/window_services.h"

#include <windows.h>
// The seam's own names, not the system's A/W macros.
#undef SendMessage
#undef wsprintf

#include <cstdarg>

namespace pelko {

static_assert(LB_ADDSTRING == 0x0180 && CB_ADDSTRING == 0x0143);

intptr_t SendMessage(HostWindow window, uint16_t message, uintptr_t wparam, intptr_t lparam) {
    const auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
    return ::SendMessageA(hwnd, message, wparam, lparam);
}

int wsprintf(char* buffer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = ::wvsprintfA(buffer, format, arguments);
    va_end(arguments);
    return written;
}

}  // namespace pelko

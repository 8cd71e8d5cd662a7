// The formatter of the window layer.
#include <cstdarg>
#include <cstdio>

#include "pelko_window.h"

namespace {
constexpr int kBufferSize = 1024;
}

extern "C" PELKO_HOST_API int WindowFormat(char* buffer, const char* format, ...) {
    if (buffer == nullptr) return 0;
    if (format == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    va_list arguments;
    va_start(arguments, format);
    int written = std::vsnprintf(buffer, kBufferSize, format, arguments);
    va_end(arguments);
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // A longer text was cut to fit, with its NUL, into the buffer.
    return written < kBufferSize ? written : kBufferSize - 1;
}

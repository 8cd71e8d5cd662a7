// The error object of each thread: the last error raised on it, and the
// message waiting for the next raise.
#include <new>
#include <string>

#include "platform/host/default_services.h"

namespace {

struct ErrorObject {
    int number = 0;
    // The description is either a fixed text or the message set for the
    // code; swapping the pending message in keeps a raise free of
    // allocation.
    const char* fixed_text = "";
    std::string message;
    bool has_message = false;

    bool pending = false;
    int16_t pending_code = 0;
    std::string pending_message;
};

thread_local ErrorObject error_object;

const char* RunTimeDescription(int16_t code) {
    switch (code) {
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    default: return "Application-defined or object-defined error";
    }
}

}  // namespace

namespace host {

void SetErrorMessage(int16_t code, const char* message) {
    ErrorObject& error = error_object;
    error.pending = false;
    if (message == nullptr) return;
    try {
        error.pending_message.assign(message);
    } catch (const std::bad_alloc&) {
        return;  // the raise falls back to the run time's own text
    }
    error.pending_code = code;
    error.pending = true;
}

// Returns to the caller: the library's exports end the call themselves.
void RaiseError(int16_t code) {
    ErrorObject& error = error_object;
    error.number = code;
    error.has_message = error.pending && error.pending_code == code;
    if (error.has_message) {
        error.message.swap(error.pending_message);
    } else {
        error.fixed_text = RunTimeDescription(code);
    }
    error.pending = false;
    error.pending_message.clear();
}

}  // namespace host

extern "C" {

PELKO_HOST_API int HostErrorNumber(void) { return error_object.number; }

PELKO_HOST_API const char* HostErrorDescription(void) {
    const ErrorObject& error = error_object;
    return error.has_message ? error.message.c_str() : error.fixed_text;
}

// Also drops a message set but never raised, so it cannot reach a later
// error of this thread.
PELKO_HOST_API void HostErrorClear(void) {
    ErrorObject& error = error_object;
    error.number = 0;
    error.fixed_text = "";
    error.has_message = false;
    error.message.clear();
    error.pending = false;
    error.pending_message.clear();
}

}  // extern "C"

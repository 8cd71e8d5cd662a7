/*
 * Ends a failing operation in a fixed order: the host gets the message, then the code, and then a
 * Raised exception unwinds the operation. Compile-time checks tie the table's entries to the
 * constants in pelko.h, so a number or text changed on one side stops the build.
 */
#include "lib/frame/errors.h"

#include <string_view>

#include "lib/frame/host_services.h"
#include "pelko.h"

namespace pelko {
namespace {

// The codes and messages that pelko.h promises callers are the table's.
constexpr bool Matches(const LibraryError& error, int code, std::string_view message) {
    // The string_view makes == compare characters; two plain pointers would compare addresses.
    return error.code == code && message == error.message;
}
static_assert(Matches(kNotFound, INIERR_NOT_FOUND, INIERR_NOT_FOUND_MESSAGE));
static_assert(Matches(kResultString, INIERR_RESULT, INIERR_RESULT_STRING_MESSAGE));
static_assert(Matches(kResultArray, INIERR_RESULT, INIERR_RESULT_ARRAY_MESSAGE));
static_assert(Matches(kWriteFailure, INIERR_WRITE, INIERR_WRITE_MESSAGE));
static_assert(Matches(kFlushFailure, INIERR_FLUSH, INIERR_FLUSH_MESSAGE));
static_assert(Matches(kNoSection, INIERR_NO_SECTION, INIERR_NO_SECTION_MESSAGE));
static_assert(Matches(kNoEntry, INIERR_NO_ENTRY, INIERR_NO_ENTRY_MESSAGE));

}  // namespace

void Raise(const LibraryError& error) {
    HostSetErrorMessage(error.code, error.message);
    HostRaiseError(error.code);
    throw Raised{error.code};
}

void RaiseHostCode(int16_t code) {
    HostRaiseError(code);
    throw Raised{code};
}

}  // namespace pelko

#include "lib/frame/errors.h"

#include "lib/frame/host_services.h"

namespace pelko {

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

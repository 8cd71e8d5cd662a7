// Reading and writing one value.
#include "lib/frame/errors.h"
#include "lib/frame/host_services.h"
#include "lib/ops/operations.h"
#include "lib/ops/profile_write.h"
#include "lib/ops/window_services.h"
#include "lib/profile/profile_services.h"

namespace pelko {

// A zero or negative length returns 0 without asking the host, so an empty value creates no
// temporary string.
HostString ReturnHostString(const char* bytes, int16_t length) {
    if (length <= 0) return 0;
    const HostString result = HostCreateTempString(bytes, static_cast<uint16_t>(length));
    // Only the high half decides: 0x00010000 >> 16 is 1, a failure.
    if ((result >> 16) == 1) Raise(kResultString);
    return result;
}

HostString IniGetStr(const char* file, const char* section, const char* entry, const char* default_value) {
    char value[kBufferSize];
    const int read = GetPrivateProfileString(section, entry, default_value, value, kBufferSize, file);
    return ReturnHostString(value, static_cast<int16_t>(read));
}

int16_t IniGetInt(const char* file, const char* section, const char* entry, int16_t default_value) {
    return GetPrivateProfileInt(section, entry, default_value, file);
}

int16_t IniSetStr(const char* file, const char* section, const char* entry, const char* value) {
    // A null value would take the same path as IniDeleteEntry and remove the entry; an empty
    // string keeps the entry with no value, as IniClearEntry does.
    return ProfileWrite(section, entry, value, file, kWriteFailure);
}

int16_t IniSetInt(const char* file, const char* section, const char* entry, int16_t value) {
    char text[kBufferSize];
    // The number is stored as decimal text, so -5 is written as "-5".
    wsprintf(text, "%d", static_cast<int>(value));
    return IniSetStr(file, section, entry, text);
}

}  // namespace pelko

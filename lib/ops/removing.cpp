// Removing, clearing and flushing.
#include "lib/ops/operations.h"
#include "lib/ops/profile_write.h"
#include "lib/profile/key_list.h"
#include "lib/profile/profile_services.h"

namespace pelko {

int16_t IniDeleteSection(const char* file, const char* section) {
    return ProfileWrite(section, nullptr, nullptr, file, kWriteFailure);
}

int16_t IniDeleteEntry(const char* file, const char* section, const char* entry) {
    return ProfileWrite(section, entry, nullptr, file, kWriteFailure);
}

int16_t IniClearEntry(const char* file, const char* section, const char* entry) {
    return ProfileWrite(section, entry, "", file, kWriteFailure);
}

int16_t IniFlushCache(const char* file) { return ProfileWrite(nullptr, nullptr, nullptr, file, kFlushFailure); }

// The result is the length of the 1024-byte key list as read; the clear
// itself reaches every entry, also those beyond the list.
int16_t IniClearSection(const char* file, const char* section) {
    const int16_t n = ReadKeyList(file, section, NameAction());
    if (n == 0) return 0;
    if (ClearProfileSection(section, file) == 0) Raise(kWriteFailure);
    return n;
}

}  // namespace pelko

// Removing, clearing and flushing.
#include "lib/ops/operations.h"
#include "lib/ops/profile_write.h"
#include "lib/profile/key_list.h"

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

int16_t IniFlushCache(const char* file) {
    return ProfileWrite(nullptr, nullptr, nullptr, file, kFlushFailure);
}

int16_t IniClearSection(const char* file, const char* section) {
    return ReadKeyList(file, section, [&](const char* name) { IniClearEntry(file, section, name); });
}

}  // namespace pelko

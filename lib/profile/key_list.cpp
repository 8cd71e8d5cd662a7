/*
 * Fetches a section's entry names in one profile call and splits them at their NULs. WalkKeyList
 * and CountKeyNames both go by the NULs within the first n bytes, so they agree when given the
 * same list and n.
 */
#include "lib/profile/key_list.h"

#include <cstring>

#include "lib/profile/profile_services.h"

namespace pelko {

int16_t ReadKeyListBytes(const char* file, const char* section, char (&list)[kBufferSize]) {
    return static_cast<int16_t>(GetPrivateProfileString(section, nullptr, "", list, kBufferSize, file));
}

int16_t ReadKeyList(const char* file, const char* section, NameAction action) {
    char list[kBufferSize];
    const int16_t n = ReadKeyListBytes(file, section, list);
    if (n <= 0) return 0;
    WalkKeyList(list, n, action);
    return n;
}

void WalkKeyList(const char* list, int16_t n, NameAction action) {
    char name[kBufferSize];
    std::memset(name, 0, sizeof name);
    int j = 0;
    for (int16_t i = 0; i < n && i < kBufferSize; ++i) {
        const char b = list[i];
        name[j] = b;
        if (b != 0) {
            ++j;
            continue;
        }
        if (action) action(name);
        // Clears the j + 1 bytes just used, so the buffer is all zero again for the next name.
        std::memset(name, 0, static_cast<size_t>(j) + 1);
        j = 0;
    }
}

int16_t CountKeyNames(const char* list, int16_t n) {
    int16_t count = 0;
    // For the bytes a, NUL, b, c, NUL, n = 5 counts 2 names and n = 4 counts 1.
    for (int16_t i = 0; i < n && i < kBufferSize; ++i) count += list[i] == 0;
    return count;
}

int16_t CountKeyList(const char* file, const char* section) {
    char list[kBufferSize];
    return CountKeyNames(list, ReadKeyListBytes(file, section, list));
}

}  // namespace pelko

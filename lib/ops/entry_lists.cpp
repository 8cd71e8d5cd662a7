// Entry count and entry list.
#include "lib/frame/host_arrays.h"
#include "lib/ops/operations.h"
#include "lib/profile/key_list.h"

namespace pelko {

int16_t IniGetEntryCount(const char* file, const char* section) { return CountKeyList(file, section); }

// The count and the names come from one read of the file, so a change
// made during the call gives the old list or the new, never a mix.
int16_t IniGetEntries(const char* file, const char* section, HostArray array) {
    char list[kBufferSize];
    const int16_t n = ReadKeyListBytes(file, section, list);
    const int16_t count = CountKeyNames(list, n);
    if (count == 0) return 0;
    ArrayFill fill = BeginArrayFill(array, count);
    WalkKeyList(list, n, [&](const char* name) { StoreNextName(fill, name); });
    return 0;
}

}  // namespace pelko

// Entry count and entry list.
#include "lib/frame/host_arrays.h"
#include "lib/ops/operations.h"
#include "lib/profile/key_list.h"

namespace pelko {

int16_t IniGetEntryCount(const char* file, const char* section) {
    return CountKeyList(file, section);
}

int16_t IniGetEntries(const char* file, const char* section, HostArray array) {
    const int16_t count = IniGetEntryCount(file, section);
    if (count == 0) return 0;
    ArrayFill fill = BeginArrayFill(array, count);
    ReadKeyList(file, section, [&](const char* name) { StoreNextName(fill, name); });
    return 0;
}

}  // namespace pelko

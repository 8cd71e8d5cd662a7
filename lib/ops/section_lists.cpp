// Section count and section list.
#include "lib/frame/host_arrays.h"
#include "lib/ops/operations.h"
#include "lib/profile/section_scan.h"

namespace pelko {

int16_t IniGetSectionCount(const char* file) {
    return ScanSectionHeaders(file, {}).count;
}

int16_t IniGetSections(const char* file, HostArray array) {
    const int16_t count = IniGetSectionCount(file);
    // The capacity is checked also for an empty list.
    ArrayFill fill = BeginArrayFill(array, count);
    return ScanSectionHeaders(file, [&](const char* name) { StoreNextName(fill, name); }).close_status;
}

}  // namespace pelko

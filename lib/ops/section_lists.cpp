// Section count and section list.
#include "lib/frame/errors.h"
#include "lib/frame/host_arrays.h"
#include "lib/ops/operations.h"
#include "lib/profile/section_scan.h"

namespace pelko {

namespace {

size_t CountSections(const char* file) { return ScanSectionHeaders(file, {}).count; }

}  // namespace

int16_t IniGetSectionCount(const char* file) { return HeldCount(CountSections(file)); }

// The count and the names come from one look at the file, so a change
// made during the call gives the old list or the new, never a mix.
int16_t IniGetSections(const char* file, HostArray array) {
    const SectionList list = ListSectionHeaders(file);
    // More names than an array of 16-bit bounds can hold: refused before
    // any is stored, as for an array too small.
    if (list.count > INT16_MAX) Raise(kResultArray);
    // The capacity is checked also for an empty list.
    ArrayFill fill = BeginArrayFill(array, HeldCount(list.count));
    WalkSectionList(file, list, [&](const char* name) { StoreNextName(fill, name); });
    return list.close_status;
}

}  // namespace pelko

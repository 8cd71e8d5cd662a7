// Filling list and combo boxes.
#include "lib/ops/operations.h"
#include "lib/ops/window_services.h"
#include "lib/profile/key_list.h"
#include "lib/profile/profile_services.h"
#include "lib/profile/section_scan.h"

namespace pelko {
namespace {

// Sends one name; whether the box took it is not looked at.
void SendName(HostWindow window, int16_t list_box, const char* name) {
    SendMessage(window, list_box ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name));
}

}  // namespace

int16_t FillBoxWithSections(const char* file, HostWindow window, int16_t list_box) {
    return HeldCount(ScanSectionHeaders(file, [&](const char* name) { SendName(window, list_box, name); }).count);
}

int16_t FillBoxWithEntries(const char* file, const char* section, HostWindow window, int16_t list_box) {
    int16_t count = 0;
    ReadKeyList(file, section, [&](const char* name) {
        SendName(window, list_box, name);
        ++count;
    });
    return count;
}

}  // namespace pelko

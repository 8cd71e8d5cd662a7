// Renaming sections and entries, each in one write of the store: a name
// is respelled where it stands, so that every other byte of the section or
// line stays; onto an existing section or entry the old one is merged into
// it.  A refused rename changes nothing.
#include "lib/frame/errors.h"
#include "lib/ops/operations.h"
#include "lib/profile/key_list.h"
#include "lib/profile/profile_services.h"

namespace pelko {

int16_t IniRenameSection(const char* file, const char* section, const char* new_section) {
    if (lstrlen(new_section) == 0) Raise(kNoSection);
    // A section without entries keeps its old name.
    if (CountKeyList(file, section) == 0) return 0;
    if (RenameProfileSection(section, new_section, file) == 0) Raise(kWriteFailure);
    return 1;
}

int16_t IniRenameEntry(const char* file, const char* section, const char* entry, const char* new_entry) {
    if (lstrlen(new_entry) == 0) Raise(kNoEntry);
    if (RenameProfileEntry(section, entry, new_entry, file) == 0) Raise(kWriteFailure);
    return 1;
}

}  // namespace pelko

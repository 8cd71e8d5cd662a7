// The library's operations.  Each export calls one of these; operations
// that use another one call it here, not through its export, so that a
// raise inside it ends the outer operation too (see lib/frame/errors.h).
#pragma once

#include <cstdint>

#include "pelko.h"

namespace pelko {

// Single values.
HostString ReturnHostString(const char* bytes, int16_t length);
HostString IniGetStr(const char* file, const char* section, const char* entry, const char* default_value);
int16_t IniGetInt(const char* file, const char* section, const char* entry, int16_t default_value);
int16_t IniSetStr(const char* file, const char* section, const char* entry, const char* value);
int16_t IniSetInt(const char* file, const char* section, const char* entry, int16_t value);

// Removing, clearing and flushing.
int16_t IniDeleteSection(const char* file, const char* section);
int16_t IniDeleteEntry(const char* file, const char* section, const char* entry);
int16_t IniClearEntry(const char* file, const char* section, const char* entry);
int16_t IniClearSection(const char* file, const char* section);
int16_t IniFlushCache(const char* file);

// Renaming.
int16_t IniRenameSection(const char* file, const char* section, const char* new_section);
int16_t IniRenameEntry(const char* file, const char* section, const char* entry, const char* new_entry);

// Entry lists.
int16_t IniGetEntryCount(const char* file, const char* section);
int16_t IniGetEntries(const char* file, const char* section, HostArray array);

// Section lists.
int16_t IniGetSectionCount(const char* file);
int16_t IniGetSections(const char* file, HostArray array);

// List and combo boxes.
int16_t FillBoxWithSections(const char* file, HostWindow window, int16_t list_box);
int16_t FillBoxWithEntries(const char* file, const char* section, HostWindow window, int16_t list_box);

}  // namespace pelko

// The answers of the profile reads from a document the caller holds, and
// the write rules, shared by the profile services and the edit session.
#pragma once

#include <cstdint>

#include "store/ini_document.h"

namespace store::reads {

// GetPrivateProfileString's answer from `doc`, `in` being the section of
// that name in it (nullptr when missing or when `section` is nullptr);
// doc == nullptr reads as a missing file.
int String(const ini::Document* doc, const ini::Section* in, const char* section, const char* entry,
           const char* default_value, char* buffer, int size);
// GetPrivateProfileInt's answer from the section `in` (nullptr: missing).
int16_t Int(const ini::Section* in, const char* entry, int16_t default_value);

// A write of the store refuses these texts (see ini::Safe*): section and
// entry must be safe names, and with a value the entry a safe entry name.
bool Refused(const char* section, const char* entry, const char* value);

}  // namespace store::reads

// The answers of the profile reads from a document the caller holds, the
// rules for the caller's buffers they fill, and the write rules, shared by
// the profile services and the edit session.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "store/ini_document.h"

namespace store::reads {

// GetPrivateProfileString's answer from `doc`, `in` being the section of
// that name in it (nullptr when missing or when `section` is nullptr);
// doc == nullptr reads as a missing file.
int String(const ini::Document* doc, const ini::Section* in, const char* section, const char* entry,
           const char* default_value, char* buffer, int size);
// GetPrivateProfileInt's answer from the section `in` (nullptr: missing).
int16_t Int(const ini::Section* in, const char* entry, int16_t default_value);

// A caller's default as it is used: trailing spaces dropped, quotes off.
std::string_view PrepareDefault(const char* default_value);
// The integer a text reads as, to 32 bits with wrap-around, then the low
// 16 bits as a signed value.
int16_t ToInt16(std::string_view text);

// Placing results in a caller's buffer of `size` bytes.  A text: at most
// size - 1 bytes and a NUL, returns the bytes placed.  A list: each name
// and a NUL, then one more NUL, returns the bytes up to the last name's
// NUL; a list that does not fit is cut with the last two bytes NUL and
// returns size - 2.  Nothing is written when size <= 0.
int PlaceText(std::string_view text, char* buffer, int size);
int PlaceList(const std::vector<std::string_view>& names, char* buffer, int size);

// A write of the store refuses these texts (see ini::Safe*): section and
// entry must be safe names, and with a value the entry a safe entry name.
bool Refused(const char* section, const char* entry, const char* value);

}  // namespace store::reads

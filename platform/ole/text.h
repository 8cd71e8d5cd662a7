// The library's text (ANSI bytes) in and out of BSTRs of either mode.
#pragma once

#include <windows.h>

#include <string>

namespace ole {

// The bytes a BSTR stands for: its bytes as they are in ANSI mode, its
// UTF-16 text converted to the ANSI code page otherwise.  NULL is "".
std::string BytesOf(BSTR text, bool ansi);

// A new BSTR holding `length` bytes of `bytes` in the mode; NULL when
// memory runs out.  A BSTR of no bytes is still a BSTR (not NULL).
BSTR NewBstr(const char* bytes, size_t length, bool ansi);

}  // namespace ole

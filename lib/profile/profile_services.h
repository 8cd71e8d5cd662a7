// The platform services that the library's operations call: the profile
// store and file search of the kernel layer, and the window layer's
// messages and formatting.
#pragma once

#include "pelko_window.h"
#include "store/profile_store.h"

namespace pelko {

using store::GetPrivateProfileInt;
using store::GetPrivateProfileString;
using store::lstrlen;
using store::WritePrivateProfileString;

// A result the section scan keeps in the store beside the file's copy.
using store::FindKeptResult;
using store::KeepResult;
using store::KeptResult;
using store::MarkRead;
using store::ReadMark;

// Every buffer of a value, name, name list or text line holds 1024 bytes.
inline constexpr int kBufferSize = 1024;

}  // namespace pelko

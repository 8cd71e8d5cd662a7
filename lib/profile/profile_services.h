// The platform services that the library's operations call: the profile
// store and file search of the kernel layer, and the window layer's
// messages and formatting.
#pragma once

#include "pelko_window.h"
#include "platform/kernel/kernel.h"

namespace pelko {

using kernel::GetPrivateProfileInt;
using kernel::GetPrivateProfileString;
using kernel::lstrlen;
using kernel::WritePrivateProfileString;

// Every buffer of a value, name, name list or text line holds 1024 bytes.
inline constexpr int kBufferSize = 1024;

}  // namespace pelko

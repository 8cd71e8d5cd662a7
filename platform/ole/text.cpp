/*
 * Converts between byte strings and BSTRs by explicit length, so embedded NULs survive; ANSI mode
 * copies bytes untouched, the other mode goes through the system's ANSI code page.
 */
#include "platform/ole/text.h"

namespace ole {

std::string BytesOf(BSTR text, bool ansi) {
    if (text == nullptr) return {};
    if (ansi) return std::string(reinterpret_cast<const char*>(text), SysStringByteLen(text));
    const int wide = static_cast<int>(SysStringLen(text));
    if (wide == 0) return {};
    // The first call only measures: in a double-byte code page the bytes can outnumber the
    // characters.
    const int size = WideCharToMultiByte(CP_ACP, 0, text, wide, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, wide, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

BSTR NewBstr(const char* bytes, size_t length, bool ansi) {
    if (ansi) return SysAllocStringByteLen(bytes, static_cast<UINT>(length));
    // MultiByteToWideChar fails on a zero length, so the empty BSTR is made directly.
    if (length == 0) return SysAllocStringLen(nullptr, 0);
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(size));
    if (text != nullptr) MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), text, size);
    return text;
}

}  // namespace ole

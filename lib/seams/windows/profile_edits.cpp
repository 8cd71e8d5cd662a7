// Renames and clears on Windows, built from the plain profile calls: the
// platform has no edit of its own that moves or clears several lines.
#include <windows.h>
#undef GetPrivateProfileString
#undef WritePrivateProfileString

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "lib/profile/profile_services.h"
#include "lib/seams/windows/names.h"

namespace pelko {
namespace {

// The rare paths grow their buffers up to this; a buffer's size is an int.
constexpr int kLargestBuffer = 1 << 30;

// A value or (entry nullptr) a key list, read whole: the buffer grows until
// the text is not cut.  nullptr when it does not fit the largest buffer.
std::unique_ptr<char[]> ReadWhole(const char* section, const char* entry, const char* file, int* length) {
    const int cut_at = entry ? 1 : 2;  // a cut value fills size - 1 bytes, a cut list size - 2
    for (int size = kBufferSize;; size = size < kLargestBuffer / 4 ? size * 4 : kLargestBuffer) {
        auto text = std::make_unique<char[]>(static_cast<size_t>(size));
        *length = GetPrivateProfileString(section, entry, "", text.get(), size, file);
        if (*length < size - cut_at) return text;
        if (size == kLargestBuffer) return nullptr;
    }
}

// A read takes one pair of matching quotes off a value and trims its
// blanks, and a write drops its leading blanks; a moved value that would
// not read back as it was read is therefore written in quotes.
std::string MovedText(std::string_view value) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool quote =
        !value.empty() &&
        (blank(value.front()) || blank(value.back()) ||
         (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()));
    return quote ? "\"" + std::string(value) + "\"" : std::string(value);
}

// Copies one entry's whole value to `to_entry` of `to_section`.
bool CopyEntry(const char* section, const char* entry, const char* to_section, const char* to_entry, const char* file) {
    int length = 0;
    auto value = ReadWhole(section, entry, file, &length);
    return value && WritePrivateProfileString(to_section, to_entry, MovedText(value.get()).c_str(), file) != 0;
}

// The name without the blanks around it, as UTF-16 in the code page of the
// profile functions; -1 when it is too long to compare.
int TrimmedWide(const char* name, wchar_t (&wide)[kBufferSize]) {
    if (name == nullptr) return 0;
    const std::string_view trimmed = TrimBlanks(name);
    if (trimmed.size() > static_cast<size_t>(kBufferSize)) return -1;
    return ::MultiByteToWideChar(CP_ACP, 0, trimmed.data(), static_cast<int>(trimmed.size()), wide, kBufferSize);
}

// True when the platform takes the two names for one: blanks around them
// trimmed, letters compared without regard to case.
bool NamesMatch(const char* a, const char* b) {
    wchar_t wide_a[kBufferSize], wide_b[kBufferSize];
    const int n_a = TrimmedWide(a, wide_a), n_b = TrimmedWide(b, wide_b);
    if (n_a < 0 || n_b < 0) return false;
    if (n_a == 0 || n_b == 0) return n_a == n_b;
    return ::CompareStringOrdinal(wide_a, n_a, wide_b, n_b, TRUE) == CSTR_EQUAL;
}

}  // namespace

int RenameProfileSection(const char* section, const char* new_section, const char* file) {
    if (NamesMatch(section, new_section)) return 1;
    int length = 0;
    auto list = ReadWhole(section, nullptr, file, &length);
    if (!list) return 0;
    for (int i = 0; i < length; i += static_cast<int>(std::strlen(list.get() + i)) + 1) {
        if (!CopyEntry(section, list.get() + i, new_section, list.get() + i, file)) return 0;
    }
    return WritePrivateProfileString(section, nullptr, nullptr, file);
}

int RenameProfileEntry(const char* section, const char* entry, const char* new_entry, const char* file) {
    if (NamesMatch(entry, new_entry)) return 1;
    if (!CopyEntry(section, entry, section, new_entry, file)) return 0;
    return WritePrivateProfileString(section, entry, nullptr, file);
}

int ClearProfileSection(const char* section, const char* file) {
    int length = 0;
    auto list = ReadWhole(section, nullptr, file, &length);
    if (!list) return 0;
    for (int i = 0; i < length; i += static_cast<int>(std::strlen(list.get() + i)) + 1) {
        if (WritePrivateProfileString(section, list.get() + i, "", file) == 0) return 0;
    }
    return 1;
}

}  // namespace pelko

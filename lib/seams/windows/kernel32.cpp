// The profile services on Windows: kernel32's private-profile functions
// and file search, and the C run time's reading of a file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// The seam's own names, not the system's A/W macros.
#undef GetPrivateProfileString
#undef GetPrivateProfileInt
#undef WritePrivateProfileString
#undef lstrlen

#include <cstring>

#include "lib/profile/profile_services.h"

namespace pelko {

int GetPrivateProfileString(const char* section, const char* entry, const char* default_value, char* buffer,
                            int size, const char* file) {
    return static_cast<int>(
        ::GetPrivateProfileStringA(section, entry, default_value, buffer, static_cast<DWORD>(size), file));
}

int16_t GetPrivateProfileInt(const char* section, const char* entry, int16_t default_value, const char* file) {
    return static_cast<int16_t>(::GetPrivateProfileIntA(section, entry, default_value, file));
}

int WritePrivateProfileString(const char* section, const char* entry, const char* value, const char* file) {
    return ::WritePrivateProfileStringA(section, entry, value, file);
}

int OpenFile(const char* file, FileRecord* record, uint16_t mode) {
    static_assert(sizeof record->path == OFS_MAXPATHNAME);
    OFSTRUCT found{};
    const HFILE handle = ::OpenFile(file, &found, mode);
    if (handle == HFILE_ERROR) return -1;
    std::memcpy(record->path, found.szPathName, sizeof record->path);
    return handle;
}

int _lclose(int handle) { return ::_lclose(handle) == HFILE_ERROR ? -1 : 0; }

int lstrlen(const char* text) { return ::lstrlenA(text); }

namespace {

// The name without the blanks around it, as UTF-16 in the code page of
// the profile functions.
int TrimmedWide(const char* name, wchar_t (&wide)[kBufferSize]) {
    if (name == nullptr) return 0;
    size_t begin = 0, end = std::strlen(name);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (begin < end && blank(name[begin])) ++begin;
    while (end > begin && blank(name[end - 1])) --end;
    if (end - begin > static_cast<size_t>(kBufferSize)) return -1;
    return ::MultiByteToWideChar(CP_ACP, 0, name + begin, static_cast<int>(end - begin), wide, kBufferSize);
}

}  // namespace

bool ProfileNamesMatch(const char* a, const char* b) {
    wchar_t wide_a[kBufferSize], wide_b[kBufferSize];
    const int n_a = TrimmedWide(a, wide_a), n_b = TrimmedWide(b, wide_b);
    if (n_a < 0 || n_b < 0) return false;
    if (n_a == 0 || n_b == 0) return n_a == n_b;
    return ::CompareStringOrdinal(wide_a, n_a, wide_b, n_b, TRUE) == CSTR_EQUAL;
}

int RespellProfileName(const char*, const char*, const char*, const char*) { return 1; }

// Binary: the scan makes its own text translation.
int OpenScanFile(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }

long ReadScanFile(int fd, char* buffer, size_t size) {
    constexpr size_t kLargestRead = 1u << 30;
    return _read(fd, buffer, static_cast<unsigned>(size < kLargestRead ? size : kLargestRead));
}

int CloseScanFile(int fd) { return _close(fd) == 0 ? 0 : -1; }

const char* FindLastByte(const char* bytes, char c, size_t size) {
    while (size > 0) {
        if (bytes[--size] == c) return bytes + size;
    }
    return nullptr;
}

}  // namespace pelko

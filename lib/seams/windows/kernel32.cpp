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
#include "lib/seams/windows/names.h"

namespace pelko {

// A null section or entry stays null through TrimmedName, which makes Windows list names instead
// of reading a value; ReadWhole gets its key list this way. The trimmed temporaries live until the
// call has returned.
int GetPrivateProfileString(const char* section, const char* entry, const char* default_value, char* buffer, int size,
                            const char* file) {
    return static_cast<int>(::GetPrivateProfileStringA(TrimmedName(section).get(), TrimmedName(entry).get(),
                                                       default_value, buffer, static_cast<DWORD>(size), file));
}

int16_t GetPrivateProfileInt(const char* section, const char* entry, int16_t default_value, const char* file) {
    // Keeps only the low 16 bits of the result: 40000 comes back as -25536.
    return static_cast<int16_t>(
        ::GetPrivateProfileIntA(TrimmedName(section).get(), TrimmedName(entry).get(), default_value, file));
}

// A null value deletes the entry and a null entry the whole section, which the renames use as
// their last step; an empty value keeps the entry.
int WritePrivateProfileString(const char* section, const char* entry, const char* value, const char* file) {
    return ::WritePrivateProfileStringA(TrimmedName(section).get(), TrimmedName(entry).get(), value, file);
}

int OpenFile(const char* file, FileRecord* record, uint16_t mode) {
    static_assert(sizeof record->path == OFS_MAXPATHNAME);
    OFSTRUCT found{};
    const HFILE handle = ::OpenFile(file, &found, mode);
    if (handle == HFILE_ERROR) return -1;
    // Filled only on success; OpenForScan opens this path again for reading.
    std::memcpy(record->path, found.szPathName, sizeof record->path);
    return handle;
}

// Without the leading :: this would call itself for ever.
int _lclose(int handle) { return ::_lclose(handle) == HFILE_ERROR ? -1 : 0; }

int lstrlen(const char* text) { return ::lstrlenA(text); }

// Binary: the scan makes its own text translation.
int OpenScanFile(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }

long ReadScanFile(int fd, char* buffer, size_t size) {
    // _read takes a 32-bit count: 4 GiB would turn into 0 and look like the end of the text.
    constexpr size_t kLargestRead = 1u << 30;
    return _read(fd, buffer, static_cast<unsigned>(size < kLargestRead ? size : kLargestRead));
}

int CloseScanFile(int fd) { return _close(fd) == 0 ? 0 : -1; }

const char* FindLastByte(const char* bytes, char c, size_t size) {
    // Decrementing before the test visits size - 1 down to 0, and a size of 0 reads nothing.
    while (size > 0) {
        if (bytes[--size] == c) return bytes + size;
    }
    return nullptr;
}

}  // namespace pelko

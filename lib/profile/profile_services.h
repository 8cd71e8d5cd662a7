// The platform services that the library calls, and nothing else of the
// platform: the private-profile functions and file search of the kernel,
// and the C run time's reading of a file.  On Linux they are the profile
// store's (store/, libpelko-store); on Windows they are kernel32's and the
// C run time's own (lib/seams/windows).  The library's sources call these
// names only, so they are the same on both platforms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

#include "store/profile_store.h"
#endif

namespace pelko {

// Every buffer of a value, name, name list or text line holds 1024 bytes.
inline constexpr int kBufferSize = 1024;

// The mode in which the section scan asks OpenFile to find a file.
inline constexpr uint16_t kOpenFileExist = 0x0400;

#if !defined(_WIN32)

using store::_lclose;
using store::ClearProfileSection;
using store::FileRecord;
using store::GetPrivateProfileInt;
using store::GetPrivateProfileString;
using store::lstrlen;
using store::OpenFile;
using store::RenameProfileEntry;
using store::RenameProfileSection;
using store::WritePrivateProfileString;

// A result the section scan keeps in the store beside the file's copy.
using store::FindKeptResult;
using store::KeepResult;
using store::KeptResult;
using store::MarkRead;
using store::ReadMark;

// One export's profile calls on one file as one commit: while the scope
// lives, the profile reads and writes of the calling thread on `file` go
// to one edit of the file under its writer lock (no other writer lands
// inside), reads see the pending writes, and Commit (or, after a raise,
// the destructor) writes them once.  A scope made inside another one of
// the thread joins it: only the outermost commits.  Opening takes no lock
// yet; the first profile call on the file does.
class ProfileEditScope {
public:
    explicit ProfileEditScope(const char* file) : owner_(store::BeginProfileEdit(file)) {}
    ~ProfileEditScope() {
        if (owner_) store::EndProfileEdit();  // after a raise: what was written before it stays
    }
    ProfileEditScope(const ProfileEditScope&) = delete;
    ProfileEditScope& operator=(const ProfileEditScope&) = delete;

    // Commits now; false when the commit failed (the file is then as it
    // was before the scope).  A joined scope commits nothing.
    bool Commit() {
        if (!owner_) return true;
        owner_ = false;
        return store::EndProfileEdit() != 0;
    }

private:
    bool owner_;
};

// The file that the section scan reads, opened read-only: a descriptor, or
// -1 when it cannot be opened (a FIFO or a device does not block it).
inline int OpenScanFile(const char* path) {
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Up to `size` bytes of it: the number read, 0 at its end, -1 on an error.
inline long ReadScanFile(int fd, char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

// 0 when the close succeeds, else -1.
inline int CloseScanFile(int fd) { return close(fd) == 0 ? 0 : -1; }

// The last byte `c` of the `size` bytes at `bytes`, or nullptr.
inline const char* FindLastByte(const char* bytes, char c, size_t size) {
    return static_cast<const char*>(memrchr(bytes, c, size));
}

#else  // Windows: kernel32 and the C run time (lib/seams/windows)

// What OpenFile reports of the file it found: the path field of the
// system's file record, 128 bytes.
struct FileRecord {
    char path[128];
};

int GetPrivateProfileString(const char* section, const char* entry, const char* default_value, char* buffer, int size,
                            const char* file);
int16_t GetPrivateProfileInt(const char* section, const char* entry, int16_t default_value, const char* file);
int WritePrivateProfileString(const char* section, const char* entry, const char* value, const char* file);
int OpenFile(const char* file, FileRecord* record, uint16_t mode);
int _lclose(int handle);
int lstrlen(const char* text);

// Renames and clears as the plain profile calls allow (lib/seams/windows/
// profile_edits.cpp): copy first, delete last, every value read whole.  A
// new name that the platform takes for the old one (letter case, blanks)
// changes nothing: the platform keeps the spelling a name is stored with.
// Nonzero on success; 0 when a write was refused, which stops the copy
// with the old name's data in place.
int RenameProfileSection(const char* section, const char* new_section, const char* file);
int RenameProfileEntry(const char* section, const char* entry, const char* new_entry, const char* file);
// Stores the empty value in every entry of the section; 0 at the first
// refused write, the entries after it keeping their values.
int ClearProfileSection(const char* section, const char* file);

// Each profile call is the platform's own commit: the scope groups nothing
// and its commit always succeeds.
class ProfileEditScope {
public:
    explicit ProfileEditScope(const char*) {}
    ProfileEditScope(const ProfileEditScope&) = delete;
    ProfileEditScope& operator=(const ProfileEditScope&) = delete;
    bool Commit() { return true; }
};

int OpenScanFile(const char* path);
long ReadScanFile(int fd, char* buffer, size_t size);
int CloseScanFile(int fd);
const char* FindLastByte(const char* bytes, char c, size_t size);

// The platform keeps no reader's results: every section scan reads the file.
struct ReadMark {};
using KeptResult = std::shared_ptr<const std::string>;
inline KeptResult FindKeptResult(const char*) { return nullptr; }
inline ReadMark MarkRead(int) { return {}; }
inline void KeepResult(int, const ReadMark&, KeptResult) {}

#endif

}  // namespace pelko

// The profile store's private-profile services and file search, as the
// library calls them through lib/profile/profile_services.h.  Texts are NUL-terminated byte
// strings; a NULL pointer is allowed wherever the notes below say so.
// Every function is safe to call from several threads and never throws.
#pragma once

#include <cstdint>

#include "store/kept_result.h"
#include "store/seam.h"

namespace store {

// Reads one value, or with entry == nullptr the entry names of the section
// (each followed by a NUL, then one more NUL).  The buffer receives at most
// size - 1 bytes of text and a NUL; the result is the number of bytes
// placed without the final NUL.  A missing file, section or entry gives
// the default (nullptr reads as "").  With section == nullptr the names of
// the file's sections are listed instead.
PELKO_STORE_SEAM int GetPrivateProfileString(const char* section, const char* entry, const char* default_value,
                                             char* buffer, int size, const char* file);

// Reads one value as an integer; the default when it is missing or empty.
PELKO_STORE_SEAM int16_t GetPrivateProfileInt(const char* section, const char* entry, int16_t default_value,
                                              const char* file);

// Writes one value (creating the entry, section and file as needed).
// value == nullptr deletes the entry; entry == value == nullptr deletes the
// section; all three nullptr flush the file to disk.  Nonzero on success;
// 0 when the write was refused, in which case the file is unchanged.
PELKO_STORE_SEAM int WritePrivateProfileString(const char* section, const char* entry, const char* value,
                                               const char* file);

// What OpenFile reports about the file it found.
struct FileRecord {
    char path[4096];  // full path of the file, NUL-terminated
};

inline constexpr uint16_t kOpenFileExist = 0x0400;

// Searches for the file (relative names against the current directory).
// Returns -1 when the file is missing, is not a regular file, or the name
// is empty; else a handle for _lclose, and the record holds the file's full
// path.  With mode kOpenFileExist the file is only checked, not opened (the
// handle needs no closing, and closing it is harmless); any other mode
// opens it for reading and the handle is its descriptor.
PELKO_STORE_SEAM int OpenFile(const char* file, FileRecord* record, uint16_t mode);

// Closes a handle that OpenFile returned: 0 on success, -1 on failure.
PELKO_STORE_SEAM int _lclose(int handle);

// Length of a NUL-terminated string in bytes (0 for nullptr).
PELKO_STORE_SEAM int lstrlen(const char* text);

}  // namespace store

namespace store {

// Renames a section in one write: onto a new name its header is respelled
// in place; onto an existing section it is merged into it, the old
// section's values taken by the target's entries of the same names and its
// other lines moved after the target's last entry (see EditSession).
// Nonzero on success, also when there is no such section; 0 when refused
// (the file is then unchanged).
PELKO_STORE_SEAM int RenameProfileSection(const char* section, const char* new_section, const char* file);

// Renames an entry in one write: onto a name the section lacks, the name
// is respelled in its line; onto an existing entry, that entry takes the
// value and the old line goes; a missing old entry sets the new one to
// the empty value.  Nonzero on success; 0 when refused (file unchanged).
PELKO_STORE_SEAM int RenameProfileEntry(const char* section, const char* entry, const char* new_entry,
                                        const char* file);

// Stores the empty value in every entry of the section, in file order.
// Nonzero on success, also for a missing section.  An entry that a single
// clear would refuse (a name starting with '[') stops it: the entries
// before it are cleared and written, it and those after it keep their
// values, and the result is 0.
PELKO_STORE_SEAM int ClearProfileSection(const char* section, const char* file);

// The calling thread's edit scope for one file: from Begin to End, every
// profile service above that is called on the thread with the same file
// name reads and writes one edit session of the file (store/edit_session.h),
// opened at the first such call (so a scope that touches nothing takes no
// lock); reads see the scope's pending writes, a refused write returns 0
// and changes nothing, and End commits what the writes changed, once.
// While it is open, the file's writer lock is held: other writers wait.
// Begin returns true when it began a scope; false when the thread is in a
// scope already (the calls then belong to that one, if its file is the
// same) or `file` is nullptr, and only a Begin that returned true is
// ended.  End returns nonzero when the commit succeeded or there was
// nothing to commit, 0 when it failed (the file is then as it was before
// the scope).
PELKO_STORE_SEAM bool BeginProfileEdit(const char* file);
PELKO_STORE_SEAM int EndProfileEdit();

}  // namespace store

namespace store {

// The result kept for the file that `file` names now, confirmed by one
// stat() of the name: device, inode, size, modification and change time
// must be those it was worked out from.  Null when nothing is kept for
// that content (a result of another content is dropped then).
PELKO_STORE_SEAM KeptResult FindKeptResult(const char* file);

// Marks the start of a read of the open file `fd`.
PELKO_STORE_SEAM ReadMark MarkRead(int fd);

// Keeps `result`, worked out from what was read from `fd` since `mark`,
// for the file's present content.  It is kept only when the status of `fd`
// is still the one `mark` took, and only when that status is proof of the
// content: the file had not changed for a while before the read began (a
// change within the same timestamp tick could leave the status as it was;
// a second, or milliseconds where stamps are known to be fine),
// or the store's own copy of that content is trusted.  It counts against
// the cache's bounds, and goes when they need the room or when the file is
// seen to change.
PELKO_STORE_SEAM void KeepResult(int fd, const ReadMark& mark, KeptResult result);

}  // namespace store

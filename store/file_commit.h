// Reading a file and committing a change to it: read-modify-write under a
// writer lock shared by threads and processes, the new content written to
// a temporary file of its own in the same directory, synced, and renamed
// over the file.
//
// The lock is flock() on the file itself (on the directory while the file
// does not exist yet).  A writer that got the lock checks that the path
// still names the inode it locked, since a writer before it may have
// replaced the file; if not, it locks again.  The kernel drops the lock of
// a process that dies, so a dead writer never blocks the others.  Waiting
// writers take turns in the order they came (see file_commit.cpp).  Readers
// take no lock: a rename replaces the file whole, so they see the old
// content or the new, never a mix.
//
// A change is refused when the process may not write the file itself.  The
// new file gets the old one's owner, group, extended attributes and mode.
// Where the file cannot be replaced so (the directory takes no new file or
// no rename, the name is a mount point, or the process may not give a new
// file the owner or an attribute) but the file itself is writable, it is
// rewritten in place under the same lock, growing it first and putting the
// old bytes back on failure; that path is not atomic against a crash or a
// concurrent reader.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/function_ref.h"
#include "store/ini_bytes.h"

namespace store::commit {

// The whole content of an open file from its current offset; `size_hint`
// is the size it is expected to have.
bool ReadAllFrom(int fd, size_t size_hint, std::string* content);
// The same into a block that is not zeroed first (for large files).
bool ReadAllFrom(int fd, size_t size_hint, ini::Bytes* content);

// For tests: the name, in the file's directory, under which a commit of
// the file named `base` writes the new content before renaming it into
// place: what a writer killed meanwhile leaves, and the next commit
// removes.
std::string TemporaryName(const std::string& base);

// What a change makes of the current content.
struct Change {
    enum Kind { keep, write, refuse } kind = keep;
    std::vector<std::string_view> pieces;  // the new content, for `write`
};
// Called once, under the lock, with the content on disk (nothing when the
// file does not exist), which it may keep: the commit holds no other copy.
// The pieces it returns must stay valid until the commit returns.
using Rewrite = FunctionRef<Change(std::optional<std::string> current)>;

struct Options {
    // Also fsync the directory (and a file rewritten in place).  A failed
    // directory sync fails the commit, the new content being in place
    // already; EINVAL (a file system that cannot sync directories) counts
    // as done.
    bool sync = false;
    // The write fails when the lock stays taken this long with no change
    // to the file, that is, with nobody making progress.
    std::chrono::milliseconds lock_wait{10000};
};

// Applies the edit to the file reached by `path` (through symbolic links to
// their target).  True when the change was committed or nothing needed to
// change; false when it was refused or failed, the file then being left as
// it was and no temporary file remaining.
bool Commit(const char* path, Rewrite edit, const Options& options = {});

// The same commit for an edit that may know the content already (a cached
// copy): it is handed the file as the writer lock found it and reads the
// content only if it needs it.
struct Locked {
    const struct stat* st = nullptr;  // nullptr while the file does not exist
    int fd = -1;                      // the locked file, read-only
};
// The whole content of the locked file.
bool ReadLocked(const Locked& file, std::string* content);

// What a commit that replaced the file reports about the new one.  The new
// file's modification time is set to the exact time of the write (the
// kernel's own stamp can be as coarse as a clock tick), so that any later
// change of the file, even one of the same size within the same tick,
// gives it another modification time.
struct Written {
    bool replaced = false;  // a new file was renamed into place
    bool stamped = false;   // and was given `stamp` as its modification time
    timespec stamp{};       // which the file system may have cut to its tick
    struct stat st {};      // its status right after the rename
};
using LockedEdit = FunctionRef<Change(const Locked& file)>;
bool CommitLocked(const char* path, LockedEdit edit, const Options& options, Written* written);

// The writer lock held across several calls (an edit session): taken
// once, released when the holder is destroyed.  Between the two, the
// holder may commit at most once.
struct HeldLock;
struct HeldLockDeleter {
    void operator()(HeldLock* lock) const;
};
using WriterLock = std::unique_ptr<HeldLock, HeldLockDeleter>;
// Takes the writer lock of the file `path` reaches; nothing when the path
// names no place for a regular file or the wait ran out (*timed_out then).
WriterLock AcquireWriterLock(const char* path, const Options& options, bool* timed_out);
// The locked file, as CommitLocked hands it to its edit.
Locked LockedFile(const HeldLock& lock);
// Replaces the locked file's content by `pieces`, as CommitLocked does.
bool ReplaceLocked(const HeldLock& lock, const std::vector<std::string_view>& pieces, const Options& options,
                   Written* written);

// Makes the file's content and its directory entry durable.  True as well
// for a missing file in an existing directory (nothing is created); false
// for a directory, a missing directory or a failed sync.
bool Flush(const char* path);

}  // namespace store::commit

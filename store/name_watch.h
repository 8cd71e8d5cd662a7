// The status of a file by its name, as stat() gives it, without a system
// call for a name whose status is known and that the kernel has not
// reported a change for since it was taken.
//
// The kernel's change notification (inotify) queues its events within the
// changing program's system call, before that call returns; a read that
// finds the queue empty (one epoll_wait() with no wait) therefore knows
// that nothing reported has changed since the status was taken, and any
// change that a writer's call has finished is seen.  Watched for a name:
// every directory that resolving it looks in, for the name looked up there
// (a directory or a symbolic link on the way replaced, renamed or
// deleted), the file itself (written, truncated, its
// times, mode or owner set, a link added or removed, also through another
// name), and the process's table of mounts (a mount anywhere breaks every
// watch).  No thread turns events into flags: a lookup that finds events
// waiting reads and applies them under the watch's lock, held
// exclusively, before it answers; lookups that find none answer side by
// side, taking only the wait itself in turns.
//
// It falls back to stat() at each call, which is always current, for:
// a name used once (a name is watched once two lookups in a row show it
// unchanged, so a one-off read or a read after each change costs what it
// did);
// a relative name (the working directory may change unseen); a path through
// any file system not known to report every change to the watch (only
// ext2/3/4, XFS, Btrfs, tmpfs and F2FS are: not NFS, CIFS, FUSE, 9p or
// overlay); a name that is not a regular file or cannot be looked up; more
// than 1,024 names; for a second after the kernel refused a watch (its
// limit of watches reached) or the notification itself (descriptors run
// out), and after a queue overflow until each name is watched anew.  A status
// is also taken anew once it is a second old, so that the changes the
// notification does not report are seen within a second: stores through a
// shared writable mapping (see the "Limit:" paragraph of
// store/document_cache.h) and writes through the kernel's asynchronous I/O
// (io_submit(); io_uring's writes are reported).
// Not watched: a directory's own permissions (they change no file; a
// reader that may no longer search it keeps answering from the status it
// had, for up to that second).
//
// A child of fork() starts without watches (the parent's descriptors would
// share its queue); no descriptor passes an exec.  Descriptors that the
// program closes under it (as a daemon closing every one) are found gone
// when a status is next taken anew, within the second, before the queue is
// read: another file under their numbers is never read nor closed.  Every system call goes
// through the store's table (store/system_calls.h).
#pragma once

#include <sys/stat.h>

namespace store::watch {

// stat() of `path`: 0 with *status filled, or -1 with errno set, as stat()
// would give them now.  Thread-safe.
int Stat(const char* path, struct stat* status);

// For tests: whether a Stat() of `path` now answers without a stat().
bool Watched(const char* path);
// For tests: drops every watch and the notification's descriptors; the
// next lookups start anew with the system-call table in use.  Call it
// while no other thread uses the store.
void Reset();

}  // namespace store::watch

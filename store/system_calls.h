// The system calls of the commit path and the cache, reached through a
// table so that a test can make any one of them fail as any user can
// meet it (a full disk at write, an I/O error at fsync, a file system that
// takes no owner or no extended attribute), without root and without a
// real broken file system.  The store reads the table at each call.
#pragma once

#include <fcntl.h>
#include <stdint.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <sys/uio.h>
#include <time.h>

namespace store::sys {

struct Calls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*openat)(int dir, const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*writev)(int fd, const struct iovec* pieces, int count);
    ssize_t (*pwrite)(int fd, const void* bytes, size_t size, off_t at);
    int (*fsync)(int fd);            // of a file
    int (*fsync_directory)(int fd);  // of the directory that holds one
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
    int (*unlinkat)(int dir, const char* path, int flags);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    int (*futimens)(int fd, const struct timespec times[2]);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    int (*fstat)(int fd, struct stat* status);
    // statx() of an open file, for what `mask` asks beyond fstat (the
    // unique id of its mount).
    int (*fstatx)(int fd, unsigned mask, struct statx* status);
    // Looking a name up, for the name watch (store/name_watch.h) and its
    // fall-back: the status of what the name leads to, of the name itself,
    // and of the file system that holds it.
    int (*stat)(const char* path, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    int (*statfs)(const char* path, struct statfs* status);
    // The kernel's change notification and the wait on it.
    int (*inotify_init1)(int flags);
    int (*inotify_add_watch)(int fd, const char* path, uint32_t mask);
    int (*inotify_rm_watch)(int fd, int watch);
    ssize_t (*read_events)(int fd, void* buffer, size_t size);  // of an inotify descriptor
    int (*epoll_create1)(int flags);
    int (*epoll_ctl)(int epoll, int op, int fd, struct epoll_event* event);
    int (*epoll_wait)(int epoll, struct epoll_event* events, int most, int timeout_ms);
    int (*close)(int fd);
};

// The kernel's calls.
const Calls& Real();
// The table in use: Real() unless a test set another.
const Calls& Use();
// For tests: makes `calls` (which must outlive its use; nullptr for the
// real ones) the table in use.  Set it while no other thread uses the
// store.
void Set(const Calls* calls);

}  // namespace store::sys

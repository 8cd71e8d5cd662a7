/*
 * Keeps the real system calls in one constant table and an atomic pointer to the table in use,
 * which starts at the real one. Callers fetch the table through Use() and call its members; Set()
 * swaps the pointer, and nullptr restores the kernel's calls.
 */
#include "store/system_calls.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

namespace store::sys {
namespace {

// Filled by position, so the order must follow the members of Calls. A swap of stat and lstat
// would still compile, as their types are the same.
constexpr Calls kReal = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); },
    ::read,
    ::writev,
    ::pwrite,
    ::fsync,
    ::fsync,
    ::renameat,
    ::unlinkat,
    ::fchown,
    ::fchmod,
    ::fsetxattr,
    ::futimens,
    ::readlink,
    [](int fd, struct stat* status) { return ::fstat(fd, status); },
    [](int fd, unsigned mask, struct statx* status) {
        // With AT_EMPTY_PATH the empty path makes statx() describe `fd` itself.
        return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, mask, status);
    },
    [](const char* path, struct stat* status) { return ::stat(path, status); },
    [](const char* path, struct stat* status) { return ::lstat(path, status); },
    [](const char* path, struct statfs* status) { return ::statfs(path, status); },
    ::inotify_init1,
    ::inotify_add_watch,
    ::inotify_rm_watch,
    ::read,
    ::epoll_create1,
    ::epoll_ctl,
    ::epoll_wait,
    ::close,
};

std::atomic<const Calls*> in_use{&kReal};

}  // namespace

const Calls& Real() { return kReal; }

const Calls& Use() { return *in_use.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in Use(), so a thread that sees the new pointer
// also sees the table's contents.
void Set(const Calls* calls) { in_use.store(calls ? calls : &kReal, std::memory_order_release); }

}  // namespace store::sys

#include "store/file_commit.h"
#include "store/fd.h"
#include "store/lock_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

namespace store::commit {
namespace {

using Clock = std::chrono::steady_clock;

struct Place {
    std::string dir;
    std::string base;
};

// The file a path reaches: symbolic links of the last component are
// followed, so that a link is kept and its target replaced.  A missing
// target (also at the end of a dangling link) is a place to create.
bool ResolvePlace(const char* path, Place* place) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        bool found = ::lstat(current.c_str(), &st) == 0;
        if (!found && errno != ENOENT) return false;  // e.g. a path under a regular file
        bool is_link = found && S_ISLNK(st.st_mode);
        size_t slash = current.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : current.substr(0, slash);
        if (!is_link) {
            place->base = slash == std::string::npos ? current : current.substr(slash + 1);
            place->dir = std::move(dir);
            return !place->base.empty();
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        ssize_t got = ::readlink(current.c_str(), link.data(), link.size());
        if (got <= 0) return false;
        link.resize(static_cast<size_t>(got));
        current = link.front() == '/' ? link : dir + "/" + link;
    }
    return false;
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LockWithin(int fd, Clock::time_point deadline) {
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

// The writer lock: on the file when it exists, else on its directory.
struct Held {
    lock_files::LockFd dir;
    lock_files::LockFd file;  // -1 while the file does not exist
    struct stat st {};
};

bool Acquire(const Place& place, Clock::time_point deadline, Held* held) {
    held->dir = lock_files::LockFd(lock_files::Open(AT_FDCWD, place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (held->dir.get() < 0) return false;
    const int dir = held->dir.get();
    const char* base = place.base.c_str();
    for (;;) {
        lock_files::LockFd file(lock_files::Open(dir, base, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (file.get() >= 0) {
            if (::fstat(file.get(), &held->st) != 0 || !S_ISREG(held->st.st_mode)) return false;
            if (!LockWithin(file.get(), deadline)) return false;
            struct stat now;
            if (::fstatat(dir, base, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, held->st)) {
                held->st = now;  // its mode and owner as they are under the lock
                held->file = std::move(file);
                return true;
            }
            // Replaced by the writer before us: lock the new file.
            if (Clock::now() >= deadline) return false;
            continue;
        }
        if (errno != ENOENT) return false;
        if (!LockWithin(dir, deadline)) return false;
        struct stat now;
        if (::fstatat(dir, base, &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return true;
        ::flock(dir, LOCK_UN);  // created meanwhile: lock the file instead
        if (Clock::now() >= deadline) return false;
    }
}

// Reads straight into the string; the size is only a hint, since the file
// may grow or shrink while it is read.
bool ReadAll(int fd, size_t hint, std::string* out) {
    size_t used = 0;
    out->resize(hint + 1);
    for (;;) {
        if (used == out->size()) out->resize(out->size() * 2);
        ssize_t got = ::read(fd, out->data() + used, out->size() - used);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        used += static_cast<size_t>(got);
    }
    out->resize(used);
    return true;
}

bool WriteAll(int fd, const std::vector<std::string_view>& pieces) {
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    for (std::string_view piece : pieces)
        if (!piece.empty()) iov.push_back({const_cast<char*>(piece.data()), piece.size()});
    size_t next = 0;
    while (next < iov.size()) {
        int count = static_cast<int>(std::min<size_t>(iov.size() - next, IOV_MAX));
        ssize_t wrote = ::writev(fd, &iov[next], count);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto left = static_cast<size_t>(wrote);
        while (next < iov.size() && left >= iov[next].iov_len) left -= iov[next++].iov_len;
        if (left > 0) {
            iov[next].iov_base = static_cast<char*>(iov[next].iov_base) + left;
            iov[next].iov_len -= left;
        }
    }
    return true;
}

// The one temporary name of a file: ".NAME.pelko-tmp" in its directory.
// A long name is cut and a hash of the whole name added, so that the
// temporary name stays within the file system's limit and two files never
// share one.
std::string TempName(const std::string& base) {
    constexpr size_t kKeep = 180;
    if (base.size() <= kKeep) return "." + base + ".pelko-tmp";
    char hash[24];
    std::snprintf(hash, sizeof hash, ".%016zx", std::hash<std::string>()(base));
    return "." + base.substr(0, kKeep) + hash + ".pelko-tmp";
}

// A temporary file that is removed unless it was renamed into place.  Only
// the holder of the file's writer lock uses its temporary name, so one that
// is there already was left by a writer that died, and is removed.  The
// exclusive create never follows a link planted there.
class Temp {
public:
    Temp(int dir, const std::string& base, mode_t mode) : dir_(dir), name_(TempName(base)) {
        for (int attempt = 0; attempt < 3 && fd_.get() < 0; ++attempt) {
            fd_.reset(::openat(dir, name_.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (fd_.get() < 0 && (errno != EEXIST || ::unlinkat(dir, name_.c_str(), 0) != 0)) break;
        }
        if (fd_.get() < 0) name_.clear();
    }
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    ~Temp() {
        fd_.reset();
        if (!name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
    }
    int fd() const { return fd_.get(); }
    bool Close() { return ::close(fd_.release()) == 0; }
    // Renames the temporary file into place, unless its name no longer
    // refers to what this writer wrote (something outside the store's lock
    // replaced it meanwhile).
    bool RenameTo(const std::string& base, const struct stat& written) {
        struct stat now;
        if (::fstatat(dir_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(now, written)) {
            name_.clear();  // not ours: leave it alone
            errno = EEXIST;
            return false;
        }
        if (::renameat(dir_, name_.c_str(), dir_, base.c_str()) != 0) return false;
        name_.clear();
        return true;
    }

private:
    int dir_;
    Fd fd_;
    std::string name_;
};

// Owner and group first (a change of owner clears set-id bits), then the
// exact permission bits, which the umask may have narrowed.  A process that
// may not give the file away may still be allowed to keep its group.
bool CopyOwnership(int fd, const struct stat& original) {
    if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
        if (errno != EPERM) return false;
        if (::fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0 && errno != EPERM) return false;
    }
    return ::fchmod(fd, original.st_mode & 07777) == 0;
}

// Replacing the file by a renamed temporary file; `denied` when the
// directory will not take the temporary file or the rename.
enum class Replace { done, failed, denied };

bool Denied() { return errno == EACCES || errno == EPERM; }

// Sets the file's modification time to the exact time now; the time it
// set, or nothing when it could not.  Never the time of the last tick,
// which a later change within the same tick could be given.
std::optional<timespec> StampNow(int fd) {
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    timespec tick{};
    if (::clock_gettime(CLOCK_REALTIME, &times[1]) != 0) return std::nullopt;
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &tick) == 0 && tick.tv_sec == times[1].tv_sec &&
        tick.tv_nsec == times[1].tv_nsec && ++times[1].tv_nsec == 1'000'000'000) {
        times[1].tv_nsec = 0;
        ++times[1].tv_sec;
    }
    if (::futimens(fd, times) != 0) return std::nullopt;
    return times[1];
}

Replace ReplaceByRename(const Held& held, const Place& place,
                        const std::vector<std::string_view>& pieces, bool sync, Written* written) {
    const bool exists = held.file.get() >= 0;
    // Private until owner and mode are copied, so that the file never
    // carries the original's set-id bits while it still belongs to us.
    Temp temp(held.dir.get(), place.base, exists ? 0600 : 0666);
    if (temp.fd() < 0) return Denied() ? Replace::denied : Replace::failed;
    if (exists && !CopyOwnership(temp.fd(), held.st)) return Replace::failed;
    if (!WriteAll(temp.fd(), pieces)) return Replace::failed;
    const std::optional<timespec> stamp = StampNow(temp.fd());
    struct stat made;
    if (::fstat(temp.fd(), &made) != 0) return Replace::failed;
    if (sync && ::fsync(temp.fd()) != 0) return Replace::failed;
    if (!temp.Close()) return Replace::failed;
    if (!temp.RenameTo(place.base, made)) return Denied() ? Replace::denied : Replace::failed;
    if (sync) ::fsync(held.dir.get());
    // The new file as it is now, unless something outside the lock
    // replaced it already.
    struct stat now;
    if (::fstatat(held.dir.get(), place.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, made)) {
        written->replaced = true;
        written->st = now;
        written->stamped = stamp.has_value();
        if (stamp) written->stamp = *stamp;
    }
    return Replace::done;
}

std::string Join(const std::vector<std::string_view>& pieces) {
    std::string all;
    size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    all.reserve(size);
    for (std::string_view piece : pieces) all.append(piece);
    return all;
}

bool WriteAt(int fd, std::string_view bytes, size_t at) {
    while (!bytes.empty()) {
        ssize_t wrote = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(wrote));
        at += static_cast<size_t>(wrote);
    }
    return true;
}

// The fallback for a file whose directory takes no new file (or no
// rename): the file is rewritten in place, still under the lock.  The file
// is grown first, which is the step that can fail for want of space and
// touches none of the old bytes; the old content is read again (the lock
// keeps it as it was) and put back if a later step fails.  What it costs: a
// reader at that moment, or a crash, can see a mix of old and new content.
bool RewriteInPlace(const Held& held, const Place& place, std::string_view fresh, bool sync) {
    Fd out(::openat(held.dir.get(), place.base.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st;
    if (out.get() < 0 || ::fstat(out.get(), &st) != 0 || !SameInode(st, held.st)) return false;
    std::string old;
    if (::lseek(held.file.get(), 0, SEEK_SET) != 0 || !ReadAll(held.file.get(), size_t(st.st_size), &old))
        return false;
    const int fd = out.get();
    auto restore = [&] {
        if (WriteAt(fd, old, 0) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) {}
        return false;
    };
    if (fresh.size() > old.size() && !WriteAt(fd, fresh.substr(old.size()), old.size())) return restore();
    if (!WriteAt(fd, fresh.substr(0, old.size()), 0)) return restore();
    if (fresh.size() < old.size() && ::ftruncate(fd, static_cast<off_t>(fresh.size())) != 0) return restore();
    return !sync || ::fsync(fd) == 0;
}

}  // namespace

std::optional<std::string> ReadFile(const char* path) {
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string content;
    if (!ReadAll(fd.get(), static_cast<size_t>(st.st_size), &content)) return std::nullopt;
    return content;
}

bool ReadAllFrom(int fd, size_t size_hint, std::string* content) { return ReadAll(fd, size_hint, content); }

bool ReadLocked(const Locked& file, std::string* content) {
    return file.st != nullptr && ::lseek(file.fd, 0, SEEK_SET) == 0 &&
           ReadAll(file.fd, static_cast<size_t>(file.st->st_size), content);
}

bool CommitLocked(const char* path, const LockedEdit& edit, const Options& options, Written* written) {
    *written = Written{};
    Place place;
    if (!ResolvePlace(path, &place)) return false;
    Held held;
    if (!Acquire(place, Clock::now() + options.lock_wait, &held)) return false;
    const bool exists = held.file.get() >= 0;

    Change change = edit(Locked{exists ? &held.st : nullptr, held.file.get()});
    if (change.kind != Change::write) return change.kind == Change::keep;

    Replace replaced = ReplaceByRename(held, place, change.pieces, options.sync, written);
    if (replaced == Replace::denied && exists)
        return RewriteInPlace(held, place, Join(change.pieces), options.sync);
    return replaced == Replace::done;
}

bool Commit(const char* path, const Edit& edit, const Options& options) {
    Written written;
    return CommitLocked(path, [&](const Locked& file) {
        std::optional<std::string> current;
        if (file.st) {
            current.emplace();
            if (!ReadLocked(file, &*current)) return Change{Change::refuse, {}};
        }
        return edit(std::move(current));
    }, options, &written);
}

bool Flush(const char* path) {
    Place place;
    if (!ResolvePlace(path, &place)) return false;
    Fd dir(::open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return false;
    Fd file(::openat(dir.get(), place.base.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return errno == ENOENT && ::fsync(dir.get()) == 0;
    struct stat st;
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::fsync(file.get()) == 0 && ::fsync(dir.get()) == 0;
}

}  // namespace store::commit

#include "store/file_commit.h"
#include "store/fd.h"
#include "store/failure_trail.h"
#include "store/lock_files.h"
#include "store/system_calls.h"

#include <fcntl.h>
#include <limits.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace store::commit {
namespace {

using Clock = std::chrono::steady_clock;
using trail::Step;

// Where the file a path reaches lives: its directory and its name there.
struct Target {
    std::string dir;
    std::string base;
};

// The file a path reaches: symbolic links of the last component are
// followed, so that a link is kept and its target replaced.  A missing
// target (also at the end of a dangling link) is a place to create.
bool ResolveTarget(const char* path, Target* place) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        bool found = ::lstat(current.c_str(), &st) == 0;
        if (!found && errno != ENOENT) return trail::Fail(Step::stat, current);  // e.g. a path under a regular file
        bool is_link = found && S_ISLNK(st.st_mode);
        size_t slash = current.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : current.substr(0, slash);
        if (!is_link) {
            place->base = slash == std::string::npos ? current : current.substr(slash + 1);
            place->dir = std::move(dir);
            return !place->base.empty();
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        ssize_t got = sys::Use().readlink(current.c_str(), link.data(), link.size());
        if (got <= 0) return trail::Fail(Step::readlink, current);
        link.resize(static_cast<size_t>(got));
        current = link.front() == '/' ? link : dir + "/" + link;
    }
    return trail::Fail(Step::stat, path, ELOOP);
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Waiting writers of one file are served in the order they came.  Each
// waiter holds a claim while it waits: an open-file-description read lock
// on one byte of the directory, at an offset made of a hash of the file's
// name and the waiter's arrival time, so that it survives the file being
// replaced and the kernel drops it with a waiter that dies.  A writer tries
// the file's lock only when no claim older than its own is there.  Claims
// are an ordering aid only: where the directory takes none (a file system
// without such locks) writers simply compete, as they would anyway.
class Queue {
public:
    Queue(int dir, const std::string& base) : dir_(dir) {
        constexpr int kTimeBits = 46;  // microseconds: two years before the stamp wraps
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t micros = uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
        start_ = off_t((std::hash<std::string>()(base) & 0xFFFF) << kTimeBits);
        at_ = start_ + off_t(micros & ((uint64_t{1} << kTimeBits) - 1));
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue() { Leave(); }

    // No writer that came earlier is waiting.
    bool First() const {
        struct flock probe = Range(F_WRLCK, start_, at_ - start_);
        if (probe.l_len <= 0 || ::fcntl(dir_, F_OFD_GETLK, &probe) != 0) return true;
        return probe.l_type == F_UNLCK;
    }
    void Join() {
        if (claimed_) return;
        struct flock claim = Range(F_RDLCK, at_, 1);
        claimed_ = ::fcntl(dir_, F_OFD_SETLK, &claim) == 0;
    }
    void Leave() {
        if (!claimed_) return;
        struct flock claim = Range(F_UNLCK, at_, 1);
        ::fcntl(dir_, F_OFD_SETLK, &claim);
        claimed_ = false;
    }

private:
    static struct flock Range(short type, off_t start, off_t length) {
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
        return range;
    }
    int dir_;
    off_t start_ = 0, at_ = 0;
    bool claimed_ = false;
};

// What a waiting writer watches of the file to see others make progress.
struct FileLook {
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime = 0, ctime = 0;
    bool operator==(const FileLook&) const = default;
};

FileLook LookAt(int dir, const char* base) {
    struct stat st;
    if (::fstatat(dir, base, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    auto nanos = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    return {st.st_ino, st.st_size, nanos(st.st_mtim), nanos(st.st_ctim)};
}

// How long a writer may wait: `lock_wait` without progress.  Progress is
// any change of the file (another writer committed), so a writer behind a
// long queue of writers that each get their turn never gives up, while one
// behind a holder that is stuck does.
class Patience {
public:
    Patience(int dir, const char* base, std::chrono::milliseconds wait)
        : dir_(dir), base_(base), wait_(wait), deadline_(Clock::now() + wait), seen_(LookAt(dir, base)) {}
    bool Exhausted() {
        const auto now = Clock::now();
        if (now < deadline_) return false;
        const FileLook current = LookAt(dir_, base_);
        if (current == seen_) return true;
        seen_ = current;
        deadline_ = now + wait_;
        return false;
    }

private:
    int dir_;
    const char* base_;
    std::chrono::milliseconds wait_;
    Clock::time_point deadline_;
    FileLook seen_;
};

// A writer whose turn it is polls the lock often; the others only look
// now and then whether their turn has come.  A writer behind an earlier
// one still takes a lock that has stayed free for a while, so that a
// waiter that stopped (a suspended process) holds up nobody.
bool LockInTurn(int fd, Queue& queue, Patience& patience) {
    constexpr auto kFreeGrace = std::chrono::milliseconds(200);
    auto pause = std::chrono::microseconds(200);
    std::optional<Clock::time_point> free_since;
    for (;;) {
        bool try_now = queue.First();
        if (!try_now) {
            // Is the lock free?  A shared lock for a moment says so.
            if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
                ::flock(fd, LOCK_UN);
                if (!free_since) free_since = Clock::now();
                try_now = Clock::now() - *free_since >= kFreeGrace;
            } else {
                free_since.reset();
            }
        }
        if (try_now) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
        }
        queue.Join();
        if (patience.Exhausted()) return (errno = EWOULDBLOCK), false;
        std::this_thread::sleep_for(pause);
        const auto most = queue.First() ? std::chrono::microseconds(1000) : std::chrono::microseconds(5000);
        pause = std::min(pause * 2, most);
    }
}

// The writer lock: on the file when it exists, else on its directory.
struct Held {
    lock_files::LockFd dir;
    lock_files::LockFd file;  // -1 while the file does not exist
    struct stat st {};
};

bool Acquire(const Target& place, std::chrono::milliseconds wait, Held* held) {
    held->dir = lock_files::LockFd(lock_files::Open(AT_FDCWD, place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (held->dir.get() < 0) return trail::Fail(Step::open, place.dir);
    const int dir = held->dir.get();
    const char* base = place.base.c_str();
    Queue queue(dir, place.base);
    Patience patience(dir, base, wait);
    for (;;) {
        lock_files::LockFd file(lock_files::Open(dir, base, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (file.get() >= 0) {
            if (sys::Use().fstat(file.get(), &held->st) != 0) return trail::Fail(Step::stat, place.dir, base);
            if (!S_ISREG(held->st.st_mode)) return trail::NotAFile(place.dir, base, held->st.st_mode);
            if (!LockInTurn(file.get(), queue, patience)) return trail::Fail(Step::lock, place.dir, base);
            struct stat now;
            if (::fstatat(dir, base, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, held->st)) {
                held->st = now;  // its mode and owner as they are under the lock
                held->file = std::move(file);
                return true;
            }
            // Replaced by the writer before us: lock the new file.
            if (patience.Exhausted()) return trail::Fail(Step::lock, place.dir, base, EWOULDBLOCK);
            continue;
        }
        if (errno != ENOENT) return trail::Fail(Step::open, place.dir, base);
        if (!LockInTurn(dir, queue, patience)) return trail::Fail(Step::lock, place.dir);
        struct stat now;
        if (::fstatat(dir, base, &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return true;
        ::flock(dir, LOCK_UN);  // created meanwhile: lock the file instead
        if (patience.Exhausted()) return trail::Fail(Step::lock, place.dir, base, EWOULDBLOCK);
    }
}

// Reads to the end of the file into `out` (BytesBuilder's interface):
// the size is only a hint, since the file may grow or shrink while it is
// read.
template <typename Out>
bool ReadInto(int fd, Out& out) {
    for (;;) {
        if (out.room() == 0) out.grow();
        ssize_t got = sys::Use().read(fd, out.free_space(), out.room());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.added(static_cast<size_t>(got));
    }
}

// A string filled as a BytesBuilder is, for the readers that want one.
class StringFill {
public:
    StringFill(std::string* out, size_t room) : out_(out) { out_->resize(room > 0 ? room : 1); }
    ~StringFill() { out_->resize(used_); }
    char* free_space() { return out_->data() + used_; }
    size_t room() const { return out_->size() - used_; }
    void added(size_t bytes) { used_ += bytes; }
    void grow() { out_->resize(out_->size() * 2); }

private:
    std::string* out_;
    size_t used_ = 0;
};

bool ReadAll(int fd, size_t hint, std::string* out) {
    StringFill fill(out, hint + 1);
    return ReadInto(fd, fill);
}

// Writes the vectors whole, resuming after short writes.
bool WriteVectors(int fd, std::vector<iovec>& iov) {
    size_t next = 0;
    while (next < iov.size()) {
        int count = static_cast<int>(std::min<size_t>(iov.size() - next, IOV_MAX));
        ssize_t wrote = sys::Use().writev(fd, &iov[next], count);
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

// Runs of pieces below kGathered bytes are copied together into a buffer
// of kGatherRoom bytes before they are written: a document of many small
// edited sections (one edit that adds thousands) would otherwise hand the
// kernel one short vector each, and the copy costs less than walking them.
constexpr size_t kGathered = 512;
constexpr size_t kGatherRoom = 64 * 1024;

bool WriteAll(int fd, const std::vector<std::string_view>& pieces) {
    std::string gathered;
    gathered.reserve(kGatherRoom);  // never grown: the vectors point into it
    std::vector<iovec> iov;
    iov.reserve(std::min<size_t>(pieces.size(), IOV_MAX));
    auto gathering = [&] {
        return !iov.empty() &&
               static_cast<const char*>(iov.back().iov_base) + iov.back().iov_len == gathered.data() + gathered.size();
    };
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;
        const bool small = piece.size() < kGathered;
        if (iov.size() == IOV_MAX || (small && gathered.size() + piece.size() > kGatherRoom)) {
            if (!WriteVectors(fd, iov)) return false;
            iov.clear();
            gathered.clear();
        }
        if (!small) {
            iov.push_back({const_cast<char*>(piece.data()), piece.size()});
        } else {
            if (gathering())
                iov.back().iov_len += piece.size();
            else
                iov.push_back({gathered.data() + gathered.size(), piece.size()});
            gathered.append(piece);
        }
    }
    return WriteVectors(fd, iov);
}

// The temporary files of a file are ".STEM.RANDOM.pelko-tmp" in its
// directory: STEM is the file's name (a long one cut, with a hash of the
// whole name, so that the name stays within the file system's limit and
// two files never share a stem) and RANDOM 16 lowercase hex digits.
constexpr size_t kRandomDigits = 16;
constexpr std::string_view kTempSuffix = ".pelko-tmp";

std::string TempStem(const std::string& base) {
    constexpr size_t kKeep = 180;
    if (base.size() <= kKeep) return base;
    char hash[24];
    std::snprintf(hash, sizeof hash, ".%016zx", std::hash<std::string>()(base));
    return base.substr(0, kKeep) + hash;
}

std::string TempName(const std::string& stem) {
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        // Only a name nobody can guess is lost; the exclusive create still
        // never takes over what is there.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        random = (uint64_t(now.tv_nsec) << 20) ^ uint64_t(now.tv_sec) ^ (uint64_t(::getpid()) << 44);
    }
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
    return "." + stem + "." + digits + std::string(kTempSuffix);
}

// The file's own temporary name: the random part is a hash of the whole
// name (FNV-1a, the same in every build), so that no user's file takes it
// by chance, while a writer that comes after one that was killed knows the
// name it left without reading the directory.
std::string OwnTempName(const std::string& stem, const std::string& base) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : base) hash = (hash ^ c) * 0x100000001b3ull;
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return "." + stem + "." + digits + std::string(kTempSuffix);
}

// A name the store gave a temporary file of the file with this stem.
bool IsTempOf(std::string_view name, const std::string& stem) {
    if (name.size() != 1 + stem.size() + 1 + kRandomDigits + kTempSuffix.size()) return false;
    if (name[0] != '.' || name.substr(1, stem.size()) != stem || name[1 + stem.size()] != '.') return false;
    if (name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
    for (char c : name.substr(2 + stem.size(), kRandomDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Removes what writers of this file left when they were killed.  Only the
// holder of the file's writer lock has a temporary file of it, so under the
// lock any such name is a leftover.  What cannot be removed (a directory,
// another user's file in a sticky directory) is left where it is: it is in
// nobody's way, since every commit makes a name of its own.
void RemoveLeftovers(int dir, const std::string& stem) {
    DIR* listing = ::fdopendir(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing))
        if (IsTempOf(entry->d_name, stem)) sys::Use().unlinkat(dir, entry->d_name, 0);
    ::closedir(listing);
}

// A temporary file that is removed unless it was renamed into place.  It is
// created exclusively, never following a link, so that nothing found in
// the directory is ever written to or taken over.  Its name is the file's
// own (OwnTempName): only the holder of the writer lock makes it, so what
// is there already is a killed writer's leftover, and goes.  Where that
// name cannot be had (something the writer may not remove sits there), the
// commit takes a fresh random name after removing every leftover of the
// file by the pattern; only this path reads the directory, so that a
// commit's cost does not grow with the files beside it.
class Temp {
public:
    Temp(int dir, const std::string& base, mode_t mode) : dir_(dir) {
        const std::string stem = TempStem(base);
        name_ = OwnTempName(stem, base);
        bool taken = !Create(mode) && errno == EEXIST;
        if (taken) taken = sys::Use().unlinkat(dir, name_.c_str(), 0) != 0 || (!Create(mode) && errno == EEXIST);
        if (taken) {
            RemoveLeftovers(dir, stem);
            for (int attempt = 0; attempt < 8 && fd_.get() < 0; ++attempt) {
                name_ = TempName(stem);
                if (!Create(mode) && errno != EEXIST) break;
            }
        }
        if (fd_.get() < 0) name_.clear();
    }
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    ~Temp() {
        fd_.reset();
        if (!name_.empty()) sys::Use().unlinkat(dir_, name_.c_str(), 0);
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
        if (sys::Use().renameat(dir_, name_.c_str(), dir_, base.c_str()) != 0) return false;
        name_.clear();
        return true;
    }

private:
    bool Create(mode_t mode) {
        fd_.reset(sys::Use().openat(dir_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        return fd_.get() >= 0;
    }

    int dir_;
    Fd fd_;
    std::string name_;
};

// Copying what a file carries besides its content: `cannot` when the
// process may not give the new file one of those things, so that the file
// must be written in place to keep them.
enum class Carry { done, failed, cannot };

bool MayNot() { return errno == EPERM || errno == EACCES || errno == ENOTSUP; }

// The names of a file's extended attributes, NUL-separated; empty where
// the file system keeps none.
bool XattrNames(int fd, std::string* names) {
    for (;;) {
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        names->resize(static_cast<size_t>(size));
        size = ::flistxattr(fd, names->data(), names->size());
        if (size >= 0) {
            names->resize(static_cast<size_t>(size));
            return true;
        }
        if (errno != ERANGE) return false;  // grown meanwhile: ask again
    }
}

bool XattrValue(int fd, const char* name, std::string* value) {
    for (;;) {
        ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return false;
        value->resize(static_cast<size_t>(size));
        size = ::fgetxattr(fd, name, value->data(), value->size());
        if (size >= 0) {
            value->resize(static_cast<size_t>(size));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// The new file gets exactly the old one's extended attributes: POSIX ACLs
// (system.posix_acl_access), user, security and trusted attributes alike.
// What the new file was given on creation and the old one lacks (say an
// ACL inherited from the directory's default ACL) is removed.
Carry CopyXattrs(int from, int to) {
    std::string wanted, present, value;
    if (!XattrNames(from, &wanted) || !XattrNames(to, &present)) return Carry::failed;
    for (size_t at = 0; at < present.size(); at += std::strlen(present.data() + at) + 1) {
        const char* name = present.data() + at;
        if (::fgetxattr(from, name, nullptr, 0) < 0 && errno == ENODATA) ::fremovexattr(to, name);
    }
    for (size_t at = 0; at < wanted.size(); at += std::strlen(wanted.data() + at) + 1) {
        const char* name = wanted.data() + at;
        if (!XattrValue(from, name, &value)) {
            if (errno == ENODATA) continue;  // removed meanwhile
            return Carry::failed;
        }
        if (sys::Use().fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return MayNot() ? Carry::cannot : Carry::failed;
    }
    return Carry::done;
}

// Owner and group first (a change of owner clears set-id bits and file
// capabilities), then the extended attributes, then the exact permission
// bits, which the umask may have narrowed and an ACL may have changed.
// The step that failed comes with the result.
struct Carried {
    Carry how;
    Step step;
};
Carried CarryOver(int from, int to, const struct stat& original) {
    if (sys::Use().fchown(to, original.st_uid, original.st_gid) != 0)
        return {MayNot() ? Carry::cannot : Carry::failed, Step::owner};
    if (Carry xattrs = CopyXattrs(from, to); xattrs != Carry::done) return {xattrs, Step::attributes};
    if (sys::Use().fchmod(to, original.st_mode & 07777) != 0) return {Carry::failed, Step::mode};
    return {Carry::done, Step::none};
}

// Replacing the file by a renamed temporary file; `denied` when that
// cannot be done here but writing the file itself may still be: the
// directory takes no new file or no rename (permission, a sticky
// directory), the name is a mount point (a bind-mounted file), or the new
// file could not be given what the old one carries.
enum class Replace { done, failed, denied };

bool Denied() { return errno == EACCES || errno == EPERM; }
bool RenameDenied() { return Denied() || errno == EBUSY; }

// Makes the directory's entries (a rename into it) durable.  A caller that
// asked for that must not hear it has it when the kernel says otherwise,
// so a failure fails the call, unlike a commit without sync, which never
// asks.  The one error taken as done is EINVAL: the file system cannot
// sync a directory at all (some FUSE and network ones), so there is
// nothing more to do for it, and the file's own data is synced already.
bool SyncDirectory(int dir, const std::string& path) {
    if (sys::Use().fsync_directory(dir) == 0 || errno == EINVAL) return true;
    return trail::Fail(Step::sync, path);
}

// Notes the step that failed on the file and gives the result.
Replace Failed(Step step, const Target& place, Replace result = Replace::failed) {
    trail::Fail(step, place.dir, place.base);
    return result;
}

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
    if (sys::Use().futimens(fd, times) != 0) return std::nullopt;
    return times[1];
}

// The new file's data and attributes reach the disk before the rename
// does: a file system may otherwise write the rename first, and a power
// cut then leaves an empty or partial file under the name.  Only the
// directory entry itself may still be lost (the old file then stays),
// which the flush settles.
Replace ReplaceByRename(const Held& held, const Target& place, const std::vector<std::string_view>& pieces, bool sync,
                        Written* written) {
    const bool exists = held.file.get() >= 0;
    // Private until owner and mode are copied, so that the file never
    // carries the original's set-id bits while it still belongs to us.
    Temp temp(held.dir.get(), place.base, exists ? 0600 : 0666);
    if (temp.fd() < 0) return Failed(Step::create, place, Denied() ? Replace::denied : Replace::failed);
    if (!WriteAll(temp.fd(), pieces)) return Failed(Step::write, place);
    if (exists) {
        const Carried carried = CarryOver(held.file.get(), temp.fd(), held.st);
        if (carried.how != Carry::done)
            return Failed(carried.step, place, carried.how == Carry::cannot ? Replace::denied : Replace::failed);
    }
    const std::optional<timespec> stamp = StampNow(temp.fd());
    struct stat made;
    if (sys::Use().fstat(temp.fd(), &made) != 0) return Failed(Step::stat, place);
    if (sys::Use().fsync(temp.fd()) != 0) return Failed(Step::sync, place);
    if (!temp.Close()) return Failed(Step::close, place);
    if (!temp.RenameTo(place.base, made))
        return Failed(Step::rename, place, RenameDenied() ? Replace::denied : Replace::failed);
    // A failed sync of the directory fails the commit although the new
    // content is in place: see SyncDirectory.  Nothing is kept as written
    // then, so the cache reads the file again.
    if (sync && !SyncDirectory(held.dir.get(), place.dir)) return Replace::failed;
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
        ssize_t wrote = sys::Use().pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(wrote));
        at += static_cast<size_t>(wrote);
    }
    return true;
}

// The fallback for a file that cannot be replaced (see `Replace::denied`)
// but may be written: the file is rewritten in place, still under the lock.  The file
// is grown first, which is the step that can fail for want of space and
// touches none of the old bytes; the old content is read again (the lock
// keeps it as it was) and put back if a later step fails.  What it costs: a
// reader at that moment, or a crash, can see a mix of old and new content.
bool RewriteInPlace(const Held& held, const Target& place, int out, std::string_view fresh, bool sync) {
    std::string old;
    if (::lseek(held.file.get(), 0, SEEK_SET) != 0 || !ReadAll(held.file.get(), size_t(held.st.st_size), &old))
        return trail::Fail(Step::read, place.dir, place.base);
    auto restore = [&] {
        trail::Fail(Step::write, place.dir, place.base);
        if (WriteAt(out, old, 0) && ::ftruncate(out, static_cast<off_t>(old.size())) == 0) {}
        return false;
    };
    if (fresh.size() > old.size() && !WriteAt(out, fresh.substr(old.size()), old.size())) return restore();
    if (!WriteAt(out, fresh.substr(0, old.size()), 0)) return restore();
    if (fresh.size() < old.size() && ::ftruncate(out, static_cast<off_t>(fresh.size())) != 0) return restore();
    return !sync || sys::Use().fsync(out) == 0 || trail::Fail(Step::sync, place.dir, place.base);
}

// The locked file opened for writing: the proof that the calling process
// may write the file itself, which a replacement by rename would not ask.
// Refused (nothing) for a file of mode 0444, another user's file, an
// immutable file, a read-only file system.
Fd OpenLockedForWriting(const Held& held, const Target& place) {
    Fd out(sys::Use().openat(held.dir.get(), place.base.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0));
    struct stat st;
    if (out.get() >= 0 && (sys::Use().fstat(out.get(), &st) != 0 || !SameInode(st, held.st))) out.reset();
    return out;
}

// Writes the locked file's new content: by a renamed temporary file, or
// in place where it cannot be replaced but may be written.
bool WriteHeld(const Held& held, const Target& place, const std::vector<std::string_view>& pieces,
               const Options& options, Written* written) {
    const bool exists = held.file.get() >= 0;
    Fd out;
    if (exists) {
        out = OpenLockedForWriting(held, place);
        if (out.get() < 0) return trail::Fail(Step::open, place.dir, place.base);
    }
    Replace replaced = ReplaceByRename(held, place, pieces, options.sync, written);
    if (replaced == Replace::denied && exists)
        return RewriteInPlace(held, place, out.get(), Join(pieces), options.sync);
    return replaced == Replace::done;
}

}  // namespace

bool ReadAllFrom(int fd, size_t size_hint, std::string* content) { return ReadAll(fd, size_hint, content); }

bool ReadAllFrom(int fd, size_t size_hint, ini::Bytes* content) {
    ini::BytesBuilder block(size_hint + 1);
    if (!ReadInto(fd, block)) return false;
    *content = std::move(block).done();
    return true;
}

std::string TemporaryName(const std::string& base) { return OwnTempName(TempStem(base), base); }

bool ReadLocked(const Locked& file, std::string* content) {
    return (file.st != nullptr && ::lseek(file.fd, 0, SEEK_SET) == 0 &&
            ReadAll(file.fd, static_cast<size_t>(file.st->st_size), content)) ||
           trail::Fail(Step::read, {});
}

struct HeldLock {
    Target place;
    Held held;
};

void HeldLockDeleter::operator()(HeldLock* lock) const { delete lock; }

WriterLock AcquireWriterLock(const char* path, const Options& options, bool* timed_out) {
    *timed_out = false;
    WriterLock lock(new HeldLock);
    if (!ResolveTarget(path, &lock->place)) return nullptr;
    const Clock::time_point began = Clock::now();
    if (!Acquire(lock->place, options.lock_wait, &lock->held)) {
        *timed_out = Clock::now() - began >= options.lock_wait;  // a refusal does not wait
        return nullptr;
    }
    return lock;
}

Locked LockedFile(const HeldLock& lock) {
    const bool exists = lock.held.file.get() >= 0;
    return Locked{exists ? &lock.held.st : nullptr, lock.held.file.get()};
}

bool ReplaceLocked(const HeldLock& lock, const std::vector<std::string_view>& pieces, const Options& options,
                   Written* written) {
    *written = Written{};
    return WriteHeld(lock.held, lock.place, pieces, options, written);
}

bool CommitLocked(const char* path, LockedEdit edit, const Options& options, Written* written) {
    *written = Written{};
    Target place;
    if (!ResolveTarget(path, &place)) return false;
    Held held;
    if (!Acquire(place, options.lock_wait, &held)) return false;
    const bool exists = held.file.get() >= 0;

    Change change = edit(Locked{exists ? &held.st : nullptr, held.file.get()});
    if (change.kind != Change::write) return change.kind == Change::keep;
    return WriteHeld(held, place, change.pieces, options, written);
}

bool Commit(const char* path, Rewrite edit, const Options& options) {
    Written written;
    const auto read_then_edit = [&](const Locked& file) {
        std::optional<std::string> current;
        if (file.st) {
            current.emplace();
            if (!ReadLocked(file, &*current)) return Change{Change::refuse, {}};
        }
        return edit(std::move(current));
    };
    return CommitLocked(path, read_then_edit, options, &written);
}

bool Flush(const char* path) {
    Target place;
    if (!ResolveTarget(path, &place)) return false;
    Fd dir(sys::Use().open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (dir.get() < 0) return trail::Fail(Step::open, place.dir);
    Fd file(sys::Use().openat(dir.get(), place.base.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
    if (file.get() < 0 && errno != ENOENT) return trail::Fail(Step::open, place.dir, place.base);
    if (file.get() < 0) return SyncDirectory(dir.get(), place.dir);
    struct stat st;
    if (sys::Use().fstat(file.get(), &st) != 0) return trail::Fail(Step::stat, place.dir, place.base);
    if (!S_ISREG(st.st_mode)) return trail::NotAFile(place.dir, place.base, st.st_mode);
    if (sys::Use().fsync(file.get()) != 0) return trail::Fail(Step::sync, place.dir, place.base);
    return SyncDirectory(dir.get(), place.dir);
}

}  // namespace store::commit

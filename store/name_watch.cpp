#include "store/name_watch.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/fork_fresh.h"
#include "store/system_calls.h"

namespace store::watch {
namespace {

// What a directory on the way is watched for: its entries made, removed or
// renamed, itself gone.  Not its attributes: asking for them asks for its
// entries' too, and the kernel then marks every entry of the directory it
// holds in memory when the watch is added (70 ms for a /tmp of many
// files); a change of a directory's permissions changes no file.
constexpr uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// The events that change what a name in a directory leads to.
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// What the file is watched for: anything that its status or bytes show.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
// The events after which the watch on the file is gone or no longer its name's.
constexpr uint32_t kFileGone = IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF;

constexpr size_t kMostNames = 1024;
constexpr int kMostSymbolicLinks = 40;  // as the kernel's own path walk
constexpr int64_t kSecond = 1'000'000'000;

int64_t Now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t{t.tv_sec} * kSecond + t.tv_nsec;
}

// File systems whose every change, by any program on this machine, reaches
// the notification; elsewhere (network and user-space file systems, an
// overlay's lower layers) changes may be made where the kernel sees none.
bool ReportsEveryChange(const char* path) {
    struct statfs fs {};
    if (sys::Use().statfs(path, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
    }
}

// One lookup that resolving a name makes, and what it depends on.
struct Link {
    enum Kind {
        entry,  // `name` looked up in directory `watch` on the way
        last,   // the name of the file in its directory
        up,     // ".." taken from directory `watch`: only the directory itself matters
        file,   // the file itself
    };
    int watch;
    Kind kind;
    std::string name;
};

struct Name {
    std::string path;
    std::vector<Link> links;    // in the order of the walk; the file's last
    std::string final;          // the file's path with no symbolic link in it
    bool walked = false;        // `links` resolve `path` as it is now
    bool file_watched = false;  // and the last one watches the file it names
    bool known = false;         // and `status` is the file's, taken at `taken`
    struct stat status {};
    int64_t taken = 0;
    bool seen = false;  // `last` is what the last stat() of it gave
    struct stat last {};
    int64_t fallback_until = 0;  // a watch failed: stat() until then
    void Break() { walked = file_watched = known = false; }
};

struct Watch {
    std::vector<std::pair<Name*, size_t>> users;  // a name and its link
    bool reports = false;                         // on a file system that reports every change
    dev_t dev = 0;
};

struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

class Watcher {
public:
    int Stat(const char* path, struct stat* status) {
        if (path == nullptr || path[0] != '/') return sys::Use().stat(path, status);
        {
            std::shared_lock lock(mutex_);
            if (const Name* name = Find(path); name && Fresh(*name) && Quiet()) {
                *status = name->status;
                return 0;
            }
        }
        std::lock_guard lock(mutex_);
        return Slow(path, status);
    }

    bool Watched(const char* path) {
        std::lock_guard lock(mutex_);
        Drain();
        const Name* name = Find(path);
        return started_ && name && Fresh(*name);
    }

    void Reset() {
        std::lock_guard lock(mutex_);
        Stop();
        names_.clear();
        retry_start_ = 0;
    }

    // In a child of fork(): the parent's descriptors go, unused.
    void LeftInChild() {
        for (int fd : {inotify_, epoll_, mounts_})
            if (fd >= 0) sys::Use().close(fd);
    }

private:
    // No event is waiting: every status known is current.  Events are
    // read only under the lock held exclusively, so a reader holding it
    // shared that finds none knows every change reported is applied.  The
    // wait that reports a change of the mounts is the only one that does
    // (the table of mounts tells it once): such waits take turns, and the
    // change is remembered until Drain applies it.
    bool Quiet() {
        std::lock_guard turn(poll_mutex_);
        return Poll() == 0 && !mounts_moved_;
    }

    // Call with `poll_mutex_` held.  *queued: whether the set holds the
    // notification and it has events.
    int Poll(bool* queued = nullptr) {
        epoll_event ready[2];
        int count = 0;
        do count = sys::Use().epoll_wait(epoll_, ready, 2, 0);
        while (count < 0 && errno == EINTR);
        for (int i = 0; i < count; ++i) {
            mounts_moved_ = mounts_moved_ || ready[i].data.u32 == 1;
            if (queued != nullptr) *queued = *queued || ready[i].data.u32 == 0;
        }
        return count;
    }

    Name* Find(const char* path) {
        auto it = names_.find(std::string_view(path));
        return it == names_.end() ? nullptr : it->second.get();
    }

    static bool Fresh(const Name& name) {
        return name.walked && name.file_watched && name.known && Now() - name.taken < kSecond;
    }

    // Call with the lock held.
    int Slow(const char* path, struct stat* status) {
        Name* name = Find(path);
        if (name == nullptr && names_.size() < kMostNames) {
            auto made = std::make_unique<Name>();
            made->path = path;
            name = made.get();
            names_.emplace(made->path, std::move(made));
        }
        if (name == nullptr) return sys::Use().stat(path, status);
        if (!(name->walked && name->file_watched)) {
            // Watched anew only once it is seen unchanged: a name read once
            // after each change costs the stat() alone.
            const int result = sys::Use().stat(path, status);
            const bool again = result == 0 && S_ISREG(status->st_mode) && name->seen && SameStatus(name->last, *status);
            name->seen = result == 0;
            if (name->seen) name->last = *status;
            if (!again || Now() < name->fallback_until) return result;
        }
        Drain();
        if (Fresh(*name)) {
            *status = name->status;
            return 0;
        }
        if (!(name->walked && name->file_watched) && !Rewatch(*name)) return sys::Use().stat(path, status);
        name->known = false;
        const int result = sys::Use().stat(path, status);
        if (result == 0 && S_ISREG(status->st_mode)) {
            name->status = *status;
            name->taken = Now();
            name->known = true;
        }
        return result;
    }

    static bool SameStatus(const struct stat& a, const struct stat& b) {
        auto same = [](const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; };
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode &&
               same(a.st_mtim, b.st_mtim) && same(a.st_ctim, b.st_ctim);
    }

    // Watches `name` anew where a change broke its watch; false where it
    // cannot be watched (for a second).
    bool Rewatch(Name& name) {
        const bool watched = Start() && (name.walked ? Relink(name) || Walk(name) : Walk(name));
        if (!watched) {
            name.Break();
            name.fallback_until = Now() + kSecond;
        }
        return watched;
    }

    bool Start() {
        if (started_) return true;
        if (Now() < retry_start_) return false;
        const sys::Calls& calls = sys::Use();
        inotify_ = calls.inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        epoll_ = calls.epoll_create1(EPOLL_CLOEXEC);
        mounts_ = calls.open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC, 0);
        epoll_event events{EPOLLIN, {.u32 = 0}};
        epoll_event mounts{EPOLLPRI, {.u32 = 1}};
        started_ = inotify_ >= 0 && epoll_ >= 0 && mounts_ >= 0 &&
                   calls.epoll_ctl(epoll_, EPOLL_CTL_ADD, inotify_, &events) == 0 &&
                   calls.epoll_ctl(epoll_, EPOLL_CTL_ADD, mounts_, &mounts) == 0;
        if (!started_) {
            Stop();
            retry_start_ = Now() + kSecond;
        }
        return started_;
    }

    // Closes the notification; every name is looked up by stat() until it
    // is watched anew.  Descriptors that the program closed under us (a
    // call gave EBADF or EINVAL) may be another's by now: left open.
    void Stop(bool ours = true) {
        for (int* fd : {&inotify_, &epoll_, &mounts_}) {
            if (*fd >= 0 && ours) sys::Use().close(*fd);
            *fd = -1;
        }
        started_ = false;
        watches_.clear();
        for (auto& [path, name] : names_) {
            name->Break();
            name->links.clear();
        }
    }

    // The notification failed: stat() for a second, then a new one.
    void Fail() {
        Stop(errno != EBADF && errno != EINVAL);
        retry_start_ = Now() + kSecond;
    }

    // Whether the notification and the table of mounts are still under the
    // numbers Start() got: a program that closes descriptors it does not
    // own leaves a notification that reports nothing (its entry in the set
    // goes with it), and may have put another file there.  The epoll set
    // refuses to add a descriptor it holds (EEXIST) and holds only ours;
    // one it takes is another file.  Not ours: errno is EBADF, so none is
    // closed.  Asked once a second (it costs half a stat()): a status
    // lasts a second, so a lost notification is found by the first status
    // taken anew after it went.
    bool StillOurs() {
        const int64_t now = Now();
        if (now < checked_until_) return true;
        checked_until_ = now + kSecond;
        const sys::Calls& calls = sys::Use();
        for (int fd : {inotify_, mounts_}) {
            epoll_event probe{0, {.u32 = 2}};
            const int added = calls.epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &probe);
            if (added != 0 && errno == EEXIST) continue;
            if (added == 0) calls.epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
            errno = EBADF;
            return false;
        }
        return true;
    }

    void BreakAll() {
        for (auto& [path, name] : names_) name->Break();
    }

    // Applies every event waiting.  Call with the lock held exclusively.
    void Drain() {
        if (!started_) return;
        if (!StillOurs()) return Fail();
        bool mounts_moved = false;
        // The queue is read only when the set reports it: a file under its
        // number that the set does not hold is never read.
        bool queued = false;
        {
            std::lock_guard turn(poll_mutex_);
            if (Poll(&queued) < 0) return Fail();
            mounts_moved = std::exchange(mounts_moved_, false);
        }
        if (mounts_moved) BreakAll();
        if (queued) ReadEvents();
    }

    void ReadEvents() {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = sys::Use().read_events(inotify_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (got <= 0) return Fail();
            for (ssize_t at = 0; at < got;) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                const char* text = buffer + at + sizeof event;
                Apply(event, std::string_view(text, event.len ? ::strnlen(text, event.len) : 0));
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
    }

    void Apply(const inotify_event& event, std::string_view entry) {
        if (event.mask & IN_Q_OVERFLOW) return BreakAll();
        auto it = watches_.find(event.wd);
        if (it == watches_.end()) return;
        for (auto [name, index] : it->second.users) Apply(*name, name->links[index], event.mask, entry);
        if (event.mask & IN_IGNORED) watches_.erase(it);  // the kernel dropped it
    }

    static void Apply(Name& name, const Link& link, uint32_t mask, std::string_view entry) {
        const bool about_itself = entry.empty();
        switch (link.kind) {
        case Link::file:
            name.known = false;
            if (mask & kFileGone) name.file_watched = false;
            return;
        case Link::up:
            if (about_itself) name.Break();
            return;
        case Link::entry:
            if (about_itself || entry == link.name) name.Break();
            return;
        case Link::last:
            if (about_itself) return name.Break();
            if (entry != link.name) return;
            name.known = false;
            if (mask & kNameEvents) name.file_watched = false;
            return;
        }
    }

    // A watch on `path` (a directory or, with kFileEvents, a regular file),
    // on a file system that reports every change; -1 where there is none.
    // `dev` and `parent` tell whether it shares its parent's file system.
    int Add(const std::string& path, uint32_t events, dev_t dev, int parent) {
        const int wd = sys::Use().inotify_add_watch(inotify_, path.c_str(), events);
        if (wd < 0) return -1;
        auto [it, added] = watches_.try_emplace(wd);
        if (added) {
            auto up = parent >= 0 ? watches_.find(parent) : watches_.end();
            it->second.reports =
                up != watches_.end() && up->second.dev == dev ? up->second.reports : ReportsEveryChange(path.c_str());
            it->second.dev = dev;
        }
        if (it->second.reports) return wd;
        Prune(wd);
        return -1;
    }

    // Resolves the name a step at a time as the kernel does, watching each
    // directory before looking in it, then the file.
    bool Walk(Name& name) {
        const std::string& path = name.path;
        if (path.size() >= PATH_MAX || path.back() == '/') return false;
        struct Dir {
            std::string path;
            int watch;
        };
        struct stat st {};
        if (sys::Use().lstat("/", &st) != 0) return false;
        std::vector<Dir> dirs{{"", Add("/", kDirectoryEvents, st.st_dev, -1)}};
        std::vector<int> added{dirs.back().watch};
        std::vector<Link> links;
        std::deque<std::string> todo;
        auto push_front = [&todo](std::string_view text) {
            std::vector<std::string> parts;
            for (size_t at = 0; at <= text.size();) {
                const size_t end = std::min(text.find('/', at), text.size());
                if (end > at) parts.emplace_back(text.substr(at, end - at));
                at = end + 1;
            }
            todo.insert(todo.begin(), parts.begin(), parts.end());
        };
        push_front(path);
        int links_followed = 0;
        bool ok = dirs.back().watch >= 0;
        while (ok && !todo.empty()) {
            const std::string part = std::move(todo.front());
            todo.pop_front();
            const Dir& in = dirs.back();
            if (part == ".") continue;
            if (part == "..") {
                links.push_back({in.watch, Link::up, {}});
                if (dirs.size() > 1) dirs.pop_back();
                continue;
            }
            links.push_back({in.watch, todo.empty() ? Link::last : Link::entry, part});
            const std::string full = in.path + "/" + part;
            ok = sys::Use().lstat(full.c_str(), &st) == 0;
            if (ok && S_ISLNK(st.st_mode)) {
                links.back().kind = Link::entry;
                char target[PATH_MAX];
                const ssize_t size = sys::Use().readlink(full.c_str(), target, sizeof target);
                ok = size > 0 && size < PATH_MAX && ++links_followed <= kMostSymbolicLinks;
                if (!ok) break;
                const std::string_view to(target, static_cast<size_t>(size));
                if (to.front() == '/') dirs.resize(1);
                push_front(to);
            } else if (ok && todo.empty()) {
                ok = S_ISREG(st.st_mode);
                name.final = full;
            } else if (ok) {
                ok = S_ISDIR(st.st_mode);
                if (ok) dirs.push_back({full, Add(full, kDirectoryEvents, st.st_dev, in.watch)});
                ok = ok && dirs.back().watch >= 0;
                if (ok) added.push_back(dirs.back().watch);
            }
        }
        ok = ok && !links.empty() && links.back().kind == Link::last;
        if (ok) links.push_back({-1, Link::file, {}});  // Relink watches the file
        Register(name, ok ? std::move(links) : std::vector<Link>{});
        for (int wd : added) Prune(wd);
        name.walked = ok;
        return ok && Relink(name);
    }

    // Watches the file that the name's last link names now.
    bool Relink(Name& name) {
        if (name.links.empty() || name.links.back().kind != Link::file) return false;
        Link& link = name.links.back();
        struct stat st {};
        const int parent = name.links[name.links.size() - 2].watch;
        const int before = link.watch;
        if (sys::Use().lstat(name.final.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        const int wd = Add(name.final, kFileEvents, st.st_dev, parent);
        if (wd < 0) return false;
        if (wd != before) {
            Unuse(name, before);
            link.watch = wd;
            watches_[wd].users.push_back({&name, name.links.size() - 1});
            Prune(before);
        }
        name.file_watched = true;
        return true;
    }

    // Makes `links` the name's, moving its uses of watches from the old.
    void Register(Name& name, std::vector<Link> links) {
        std::vector<Link> old = std::exchange(name.links, std::move(links));
        for (const Link& link : old) Unuse(name, link.watch);
        for (size_t i = 0; i < name.links.size(); ++i)
            if (auto it = watches_.find(name.links[i].watch); it != watches_.end())
                it->second.users.push_back({&name, i});
        for (const Link& link : old) Prune(link.watch);
        for (const Link& link : name.links) Prune(link.watch);
    }

    void Unuse(Name& name, int wd) {
        if (auto it = watches_.find(wd); it != watches_.end())
            std::erase_if(it->second.users, [&name](const auto& use) { return use.first == &name; });
    }

    // A watch that no name uses goes.
    void Prune(int wd) {
        auto it = watches_.find(wd);
        if (it == watches_.end() || !it->second.users.empty()) return;
        sys::Use().inotify_rm_watch(inotify_, wd);
        watches_.erase(it);
    }

    // Held shared by a lookup that answers from what is known, exclusively
    // by one that reads events or changes what is known.
    std::shared_mutex mutex_;
    std::mutex poll_mutex_;
    bool mounts_moved_ = false;  // guarded by poll_mutex_
    bool started_ = false;
    int64_t retry_start_ = 0;
    int64_t checked_until_ = 0;  // StillOurs() answers true until then
    int inotify_ = -1;
    int epoll_ = -1;
    int mounts_ = -1;
    std::unordered_map<std::string, std::unique_ptr<Name>, ViewHash, std::equal_to<>> names_;
    std::unordered_map<int, Watch> watches_;
};

Watcher& TheWatcher() { return ForkFresh<Watcher>(); }

// NOLINTNEXTLINE(cert-err58-cpp): out of memory while loading ends the program either way.
[[maybe_unused]] const bool kWatcherMadeAtLoad = (TheWatcher(), true);

}  // namespace

int Stat(const char* path, struct stat* status) { return TheWatcher().Stat(path, status); }

bool Watched(const char* path) { return path != nullptr && TheWatcher().Watched(path); }

void Reset() { TheWatcher().Reset(); }

}  // namespace store::watch

// Repeated reads answered without a stat() while the kernel reports no
// change: every change another process has finished is seen by the next
// read, through every way a name can come to lead elsewhere, and every
// failure of the notification falls back to a stat() per read.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/magic.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/document_cache.h"
#include "store/name_watch.h"
#include "store/store_dir.h"
#include "store/system_calls.h"

namespace {

// The calls a fake table counts, and the error its failing entry gives.
std::atomic<int> stats{0};
int fail_with = 0;

// The real table but for what `change` replaces, counting stat()s.
class Calls {
public:
    explicit Calls(const std::function<void(store::sys::Calls&)>& change = {}) : table_(store::sys::Real()) {
        stats = 0;
        fail_with = 0;
        table_.stat = [](const char* path, struct stat* st) {
            ++stats;
            return store::sys::Real().stat(path, st);
        };
        if (change) change(table_);
        store::sys::Set(&table_);
        store::watch::Reset();
    }
    ~Calls() {
        store::sys::Set(nullptr);
        store::watch::Reset();
    }
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

private:
    store::sys::Calls table_;
};

int Fail() {
    errno = fail_with;
    return -1;
}

// A file large enough for its copy to be kept (a tiny file is read anew
// at each call), with S/k = `value`; the value is at byte 6.
std::string Content(const std::string& value) {
    std::string bytes = "[S]\nk=" + value + "\n[Pad]\n";
    for (int i = 0; i < 64; ++i) bytes += "entry" + std::to_string(i) + "=a value that takes room\n";
    return bytes;
}

void Replace(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".new";
    test_support::WriteFile(temp, bytes);
    ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
}

// `change` done by another process, finished before this returns.
void InAChild(const std::function<bool()>& change) {
    test_support::Children children;
    const pid_t child = children.Fork();
    if (child == 0) _exit(change() ? 0 : 1);
    ASSERT_EQ(test_support::ExitCode(children.Wait(child)), 0);
}

bool WriteAt(const std::string& path, const std::string& bytes, off_t at) {
    const int fd = open(path.c_str(), O_WRONLY);
    const bool ok = fd >= 0 && pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

// Points the symbolic link `link` at `to` in one step, as a writer would.
bool Retarget(const std::string& link, const char* to) {
    const std::string next = link + ".next";
    return symlink(to, next.c_str()) == 0 && rename(next.c_str(), link.c_str()) == 0;
}

// Moves top/a aside and top/b into its place, in the layout below.
bool SwapInB(const std::string& d) {
    return rename((d + "/top/a").c_str(), (d + "/top/old").c_str()) == 0 &&
           rename((d + "/top/b").c_str(), (d + "/top/a").c_str()) == 0;
}

// The layout every case starts from: top/a/app.ini (k=old) and
// top/b/app.ini (k=new), `cur` a symbolic link to top/a.
class NameWatch : public StoreDir {
protected:
    void SetUp() override {
        StoreDir::SetUp();
        store::cache::Clear();
        store::watch::Reset();
        std::filesystem::create_directories(Path("top/a"));
        std::filesystem::create_directories(Path("top/b"));
        Put(Path("top/a/app.ini"), Content("old"));
        Put(Path("top/b/app.ini"), Content("new"));
        ASSERT_EQ(symlink("top/a", Path("cur").c_str()), 0);
        // Where the notification is trusted (on every directory up to the
        // root), a read must use it.
        watchable_ = true;
        for (std::filesystem::path at = std::filesystem::canonical(dir_);; at = at.parent_path()) {
            struct statfs fs {};
            ASSERT_EQ(statfs(at.c_str(), &fs), 0);
            const auto type = static_cast<unsigned long>(fs.f_type);
            watchable_ = watchable_ && (type == EXT4_SUPER_MAGIC || type == TMPFS_MAGIC || type == XFS_SUPER_MAGIC ||
                                        type == BTRFS_SUPER_MAGIC || type == F2FS_SUPER_MAGIC);
            if (at == at.root_path()) break;
        }
    }
    void TearDown() override {
        store::cache::Clear();
        store::watch::Reset();
        StoreDir::TearDown();
    }

    // Reads `file` until the name is watched (where it can be) and its
    // copy settled, so that only the notification can tell a change;
    // whether it is watched.
    bool Settle(const std::string& file, const std::string& expected = "old") {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(file, "S", "k"), expected);
        return store::watch::Watched(file.c_str());
    }
    void Watch(const std::string& file, const std::string& expected = "old") {
        EXPECT_EQ(Settle(file, expected), watchable_) << file;
    }

    bool watchable_ = false;
};

TEST_F(NameWatch, ARepeatedReadTakesNoStat) {
    const std::string file = Path("top/a/app.ini");
    Calls calls;
    Watch(file);
    if (!watchable_) GTEST_SKIP() << "the test folder's file system is not one the notification is trusted on";
    stats = 0;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Read(file, "S", "k"), "old");
    EXPECT_EQ(stats, 0);
}

// Each change is made by another process right after this one's name was
// watched, and read at once.
TEST_F(NameWatch, AnotherProcesssChangeIsSeenByTheNextRead) {
    struct Case {
        const char* what;
        const char* read;  // the name read, under the test's folder
        std::function<bool(const std::string& dir)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"replaced by rename", "top/a/app.ini",
         [](const std::string& d) {
             test_support::WriteFile(d + "/top/a/x", Content("new"));
             return rename((d + "/top/a/x").c_str(), (d + "/top/a/app.ini").c_str()) == 0;
         },
         "new"},
        {"swapped with a file of another directory", "top/a/app.ini",
         [](const std::string& d) {
             return renameat2(AT_FDCWD, (d + "/top/b/app.ini").c_str(), AT_FDCWD, (d + "/top/a/app.ini").c_str(),
                              RENAME_EXCHANGE) == 0;
         },
         "new"},
        {"rewritten in place at the same size", "top/a/app.ini",
         [](const std::string& d) { return WriteAt(d + "/top/a/app.ini", "new", 6); }, "new"},
        {"rewritten with its times put back", "top/a/app.ini",
         [](const std::string& d) {
             struct stat st {};
             const std::string f = d + "/top/a/app.ini";
             if (stat(f.c_str(), &st) != 0 || !WriteAt(f, "new", 6)) return false;
             const timespec times[2] = {st.st_atim, st.st_mtim};
             return utimensat(AT_FDCWD, f.c_str(), times, 0) == 0;
         },
         "new"},
        {"written through a hard link elsewhere", "top/a/app.ini",
         [](const std::string& d) { return WriteAt(d + "/hard.ini", "new", 6); }, "new"},
        {"truncated", "top/a/app.ini",
         [](const std::string& d) { return truncate((d + "/top/a/app.ini").c_str(), 0) == 0; }, "<none>"},
        {"deleted", "top/a/app.ini", [](const std::string& d) { return unlink((d + "/top/a/app.ini").c_str()) == 0; },
         "<none>"},
        {"made unreadable by a directory", "top/a/app.ini",
         [](const std::string& d) {
             const std::string f = d + "/top/a/app.ini";
             return unlink(f.c_str()) == 0 && mkdir(f.c_str(), 0755) == 0;
         },
         "<none>"},
        {"its directory replaced", "top/a/app.ini", SwapInB, "new"},
        {"a directory further up replaced", "top/a/app.ini",
         [](const std::string& d) {
             if (rename((d + "/top").c_str(), (d + "/old").c_str()) != 0) return false;
             std::filesystem::create_directories(d + "/top/a");
             test_support::WriteFile(d + "/top/a/app.ini", Content("new"));
             return true;
         },
         "new"},
        {"a symbolic link on the path retargeted", "cur/app.ini",
         [](const std::string& d) { return Retarget(d + "/cur", "top/b"); }, "new"},
        {"a directory behind a symbolic link replaced", "cur/app.ini", SwapInB, "new"},
        {"a link to a symbolic link retargeted", "via/app.ini",
         [](const std::string& d) { return Retarget(d + "/cur", "top/b"); }, "new"},
        {"\"..\" after a symbolic link, the link retargeted", "cur/../a/app.ini",
         [](const std::string& d) {
             std::filesystem::create_directories(d + "/other/x");
             std::filesystem::create_directories(d + "/other/a");
             test_support::WriteFile(d + "/other/a/app.ini", Content("new"));
             return Retarget(d + "/cur", "other/x");
         },
         "new"},
        {"the file replaced by a symbolic link", "top/a/app.ini",
         [](const std::string& d) {
             return symlink("../b/app.ini", (d + "/top/a/next").c_str()) == 0 &&
                    rename((d + "/top/a/next").c_str(), (d + "/top/a/app.ini").c_str()) == 0;
         },
         "new"},
        {"a symbolic link on the path replaced by a directory", "cur/app.ini",
         [](const std::string& d) {
             if (unlink((d + "/cur").c_str()) != 0 || mkdir((d + "/cur").c_str(), 0755) != 0) return false;
             test_support::WriteFile(d + "/cur/app.ini", Content("new"));
             return true;
         },
         "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // a fresh folder
        ASSERT_EQ(link(Path("top/a/app.ini").c_str(), Path("hard.ini").c_str()), 0);
        ASSERT_EQ(symlink("cur", Path("via").c_str()), 0);
        const std::string file = Path(c.read);
        Watch(file);
        InAChild([&] { return c.change(dir_.string()); });
        EXPECT_EQ(Read(file, "S", "k"), c.expected);
        EXPECT_EQ(Read(file, "S", "k"), c.expected) << "read again";
    }
}

// A name that leads to no file is looked up anew at each read: the file
// it comes to lead to is read at once.
TEST_F(NameWatch, AMissingFileIsNotRememberedAsMissing) {
    const std::string file = Path("top/a/late.ini");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Read(file, "S", "k"), "<none>");
    InAChild([&] {
        test_support::WriteFile(file, Content("new"));
        return true;
    });
    EXPECT_EQ(Read(file, "S", "k"), "new");
}

// A file that replaced the one watched (which lives on by another name)
// is watched in its place: a change to it after it was watched is seen too.
TEST_F(NameWatch, TheFileThatReplacedTheWatchedOneIsWatched) {
    const std::string file = Path("top/a/app.ini");
    ASSERT_EQ(link(file.c_str(), Path("hard.ini").c_str()), 0);
    Watch(file);
    Replace(file, Content("mid"));
    Watch(file, "mid");
    InAChild([&] { return WriteAt(file, "new", 6); });
    EXPECT_EQ(Read(file, "S", "k"), "new");
}

// A mount over a directory on the path gives the notification no event
// of its own: the table of mounts does.
TEST_F(NameWatch, AMountOnThePathIsSeen) {
    const std::string file = Path("top/a/app.ini");
    Watch(file);
    if (mount("pelko-test", Path("top/a").c_str(), "tmpfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{Path("top/a")};
    EXPECT_EQ(Read(file, "S", "k"), "<none>");
    Put(file, Content("new"));
    Settle(file, "new");
    ASSERT_EQ(umount(Path("top/a").c_str()), 0);
    EXPECT_EQ(Read(file, "S", "k"), "old");
}

// Events dropped by a full queue: the overflow alone tells that a change
// may have been missed.
TEST_F(NameWatch, AQueueOverflowDropsEveryWatch) {
    const std::string file = Path("top/a/app.ini");
    Watch(file);
    int most = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> most;
    if (most > 100'000) GTEST_SKIP() << "the queue holds " << most << " events: too many files to fill it";
    for (int i = 0; i <= most; ++i) {
        const int fd = open(Path("top/a/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    ASSERT_TRUE(WriteAt(file, "new", 6));  // its event no longer fits
    EXPECT_EQ(Read(file, "S", "k"), "new");
}

// Stores through a shared writable mapping give no event; the status is
// taken anew each second, so they are seen within one.
TEST_F(NameWatch, AStoreThroughASharedMappingIsSeenWithinASecond) {
    const std::string file = Path("top/a/app.ini");
    Watch(file);
    const int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* map = mmap(nullptr, 16, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(map, MAP_FAILED);
    std::memcpy(static_cast<char*>(map) + 6, "new", 3);
    EXPECT_TRUE(test_support::WaitUntil([&] { return Read(file, "S", "k") == "new"; }, std::chrono::seconds(3)));
    munmap(map, 16);
}

// Where the notification cannot be had or trusted, each read takes a
// stat() and a change is seen.
TEST_F(NameWatch, EachFailureFallsBackToAStatPerRead) {
    struct Case {
        const char* what;
        int error;
        void (*change)(store::sys::Calls&);
    };
    const Case cases[] = {
        {"no notification", EMFILE, [](auto& t) { t.inotify_init1 = [](int) { return Fail(); }; }},
        {"no epoll set", EMFILE, [](auto& t) { t.epoll_create1 = [](int) { return Fail(); }; }},
        {"the watch limit reached", ENOSPC,
         [](auto& t) { t.inotify_add_watch = [](int, const char*, uint32_t) { return Fail(); }; }},
        {"no table of mounts", ENOENT,
         [](auto& t) {
             t.open = [](const char* path, int flags, mode_t mode) {
                 return std::strcmp(path, "/proc/self/mountinfo") == 0 ? Fail()
                                                                       : store::sys::Real().open(path, flags, mode);
             };
         }},
        {"a network file system", 0,
         [](auto& t) {
             t.statfs = [](const char* path, struct statfs* fs) {
                 const int got = store::sys::Real().statfs(path, fs);
                 fs->f_type = NFS_SUPER_MAGIC;
                 return got;
             };
         }},
        {"the queue unreadable", EIO,
         [](auto& t) { t.read_events = [](int, void*, size_t) -> ssize_t { return Fail(); }; }},
    };
    const std::string file = Path("top/a/app.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(file, Content("old"));
        store::cache::Clear();
        Calls calls(c.change);
        fail_with = c.error;
        Settle(file);
        ASSERT_TRUE(WriteAt(file, "new", 6));  // an event for the unreadable queue
        stats = 0;
        EXPECT_EQ(Read(file, "S", "k"), "new");
        EXPECT_EQ(Read(file, "S", "k"), "new");
        EXPECT_FALSE(store::watch::Watched(file.c_str()));
        EXPECT_GE(stats, 2) << "a stat() for each read";
    }
}

// A child of fork() that reads the file must not take the parent's
// events: the parent still sees a change made while the child read.
TEST_F(NameWatch, AForkedChildKeepsToItsOwnEvents) {
    const std::string file = Path("top/a/app.ini");
    Watch(file);
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    test_support::Children children;
    const pid_t child = children.Fork();
    if (child == 0) {
        for (int i = 0; i < 3; ++i)
            if (Read(file, "S", "k") != "old") _exit(1);
        char byte = 0;
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
        for (int i = 0; i < 3; ++i)
            if (Read(file, "S", "k") != "new") _exit(3);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_TRUE(WriteAt(file, "new", 6));
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    EXPECT_EQ(test_support::ExitCode(children.Wait(child)), 0);
    EXPECT_EQ(Read(file, "S", "k"), "new");
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// A program that closes a descriptor it does not own (as a daemon that
// closes every one) and opens another file under its number: the
// notification is found gone within the second a status lasts, the other
// file's bytes are not taken for events, and a change made after is seen.
TEST_F(NameWatch, ANotificationClosedUnderItIsNotTrusted) {
    static std::atomic<int> notification{-1};
    Calls calls([](store::sys::Calls& t) {
        t.inotify_init1 = [](int flags) { return notification = store::sys::Real().inotify_init1(flags); };
    });
    const std::string file = Path("top/a/app.ini");
    Watch(file);
    if (!watchable_) GTEST_SKIP() << "the test folder's file system is not one the notification is trusted on";
    const int number = notification;  // a new one is made once it is found gone
    int other[2];
    ASSERT_EQ(pipe2(other, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(write(other[1], "x", 1), 1);
    ASSERT_EQ(dup3(other[0], number, O_CLOEXEC), number);
    close(other[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Read(file, "S", "k"), "old");
    InAChild([&] { return WriteAt(file, "new", 6); });
    EXPECT_EQ(Read(file, "S", "k"), "new");
    char byte = 0;
    EXPECT_EQ(read(number, &byte, 1), 1) << "the other file's byte was read as events";
    close(number);
    close(other[1]);
}

// Readers in several threads while the file is replaced: once a
// replacement's rename has returned, no reader answers from before it.
TEST_F(NameWatch, ThreadsNeverReadBehindAFinishedChange) {
    const std::string file = Path("top/a/app.ini");
    Put(file, Content("0"));
    Watch(file, "0");
    constexpr int kRounds = 300;
    std::atomic<int> written{0};
    std::atomic<bool> behind{false};
    std::vector<std::jthread> readers;  // NOLINT(misc-const-correctness): cleared to join
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (written.load() < kRounds && !behind.load()) {
                const int before = written.load();
                if (std::stoi("0" + Read(file, "S", "k")) < before) behind = true;
            }
        });
    for (int round = 1; round <= kRounds && !behind.load(); ++round) {
        Replace(file, Content(std::to_string(round)));
        written = round;
    }
    readers.clear();
    EXPECT_FALSE(behind.load());
}

}  // namespace

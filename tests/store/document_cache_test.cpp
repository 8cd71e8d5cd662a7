// The cache of parsed documents: never stale, parsed once per change,
// bounded, and safe with threads.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "store/store_dir.h"
#include "store/document_cache.h"
#include "store/profile_store.h"

namespace {

using store::WritePrivateProfileString;
namespace cache = store::cache;

// A file large enough to be kept: `sections` sections of ten entries,
// CR LF line ends, every value "vSSSS-EE" of the same width.
std::string Generated(int sections) {
    std::string text = "; generated\r\n";
    char line[64];
    for (int s = 0; s < sections; ++s) {
        std::snprintf(line, sizeof line, "[s%d]\r\n", s);
        text += line;
        for (int e = 0; e < 10; ++e) {
            std::snprintf(line, sizeof line, "key%d = v%04d-%02d\r\n", e, s, e);
            text += line;
        }
    }
    return text;
}

class DocumentCache : public StoreDir {
protected:
    void SetUp() override {
        StoreDir::SetUp();
        cache::Clear();
        budget_ = cache::Budget();
    }
    void TearDown() override {
        cache::SetBudget(budget_);
        cache::Clear();
        StoreDir::TearDown();
    }
    static uint64_t Parses() { return cache::GetStats().parses; }
    // A reader's result offered to the store after a read of the file,
    // with `while_reading` done in between; what the store hands back.
    static void KeepWhileReading(
        const std::string& file, std::string result, const std::function<void()>& while_reading = [] {}) {
        int fd = open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const store::ReadMark mark = store::MarkRead(fd);
        while_reading();
        store::KeepResult(fd, mark, std::make_shared<const std::string>(std::move(result)));
        close(fd);
    }
    static std::string Kept(const std::string& file) {
        store::KeptResult found = store::FindKeptResult(file.c_str());
        return found ? *found : "<none>";
    }
    // Overwrites bytes of a file in place with a plain write(), as another
    // program would: same inode, same size.
    static void Overwrite(const std::string& file, const std::string& from, const std::string& to);
    size_t budget_ = 0;
};

void DocumentCache::Overwrite(const std::string& file, const std::string& from, const std::string& to) {
    std::string bytes = *Get(file);
    size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, to.data(), to.size(), static_cast<off_t>(at)), static_cast<ssize_t>(to.size()));
    close(fd);
}

// Every way a file can change behind the cache, right after it was read
// (so within the same timestamp tick), shows at the next read.
TEST_F(DocumentCache, ChangesBehindTheCacheAreSeen) {
    const std::string file = Path("a.ini");
    Put(file, Generated(20));
    EXPECT_EQ(Read(file, "s19", "key9"), "v0019-09");

    Overwrite(file, "v0019-09", "w0019-09");  // same size, same inode
    EXPECT_EQ(Read(file, "s19", "key9"), "w0019-09");

    // After a write of the store, whose copy is trusted at once.
    ASSERT_EQ(WritePrivateProfileString("s3", "key1", "x0003-01", file.c_str()), 1);
    EXPECT_EQ(Read(file, "s3", "key1"), "x0003-01");
    Overwrite(file, "x0003-01", "y0003-01");
    EXPECT_EQ(Read(file, "s3", "key1"), "y0003-01");
    ASSERT_EQ(WritePrivateProfileString("s3", "key2", "z", file.c_str()), 1);
    EXPECT_EQ(Read(file, "s3", "key1"), "y0003-01") << "a write starts from the file on disk";

    // A same-size rewrite that sets the modification time back: only the
    // change time, which no program sets, shows it.  Past the kernel's
    // timestamp tick first, so that the change time can move.
    ASSERT_EQ(WritePrivateProfileString("s3", "key3", "t0003-03", file.c_str()), 1);
    EXPECT_EQ(Read(file, "s3", "key3"), "t0003-03");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Overwrite(file, "t0003-03", "u0003-03");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(Read(file, "s3", "key3"), "u0003-03");

    // Another process replaces the file, or removes it.
    ASSERT_EQ(WritePrivateProfileString("s4", "key4", "mine", file.c_str()), 1);
    test_support::Children children;
    const pid_t child = children.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string next = Generated(5);
        Put(file + ".new", next);
        _exit(rename((file + ".new").c_str(), file.c_str()) == 0 ? 0 : 1);
    }
    ASSERT_EQ(test_support::ExitCode(children.Wait(child)), 0);
    EXPECT_EQ(Read(file, "s4", "key4"), "v0004-04");
    EXPECT_EQ(Read(file, "s19", "key9"), "<none>");
    unlink(file.c_str());
    EXPECT_EQ(Read(file, "s4", "key4"), "<none>");
}

// A name that reaches another file (a link switched, the current
// directory changed) reads that file, not the copy of the first.
TEST_F(DocumentCache, ANameIsConfirmedForEveryCall) {
    Put(Path("one.ini"), Generated(10));
    std::string two = Generated(10);
    two.replace(two.find("v0001-01"), 8, "two-0101");
    Put(Path("two.ini"), two);
    const std::string link = Path("link.ini");
    ASSERT_EQ(symlink("one.ini", link.c_str()), 0);
    EXPECT_EQ(Read(link, "s1", "key1"), "v0001-01");
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink("two.ini", link.c_str()), 0);
    EXPECT_EQ(Read(link, "s1", "key1"), "two-0101");
}

// Reads of a file that does not change parse it once; a write keeps the
// copy it committed, so reads after it parse nothing either.
TEST_F(DocumentCache, AFileIsParsedOncePerChange) {
    const std::string file = Path("a.ini");
    Put(file, Generated(50));
    const uint64_t before = Parses();
    for (int s = 0; s < 50; ++s) EXPECT_EQ(Read(file, ("s" + std::to_string(s)).c_str(), "key3").substr(6), "03");
    EXPECT_EQ(Parses(), before + 1);

    ASSERT_EQ(WritePrivateProfileString("s7", "key3", "new", file.c_str()), 1);
    ASSERT_EQ(WritePrivateProfileString("added", "k", "v", file.c_str()), 1);
    ASSERT_EQ(WritePrivateProfileString("s8", nullptr, nullptr, file.c_str()), 1);
    EXPECT_EQ(Read(file, "s7", "key3"), "new");
    EXPECT_EQ(Read(file, "added", "k"), "v");
    EXPECT_EQ(Read(file, "s8", "key3"), "<none>");
    EXPECT_EQ(Parses(), before + 1);
}

// The copies stay within the budget, the least recently used going first,
// and each copy within three times the size of its file.
TEST_F(DocumentCache, EvictsTheLeastRecentlyUsedWithinTheBound) {
    const std::string a = Path("a.ini"), b = Path("b.ini"), c = Path("c.ini");
    for (const std::string& file : {a, b, c}) Put(file, Generated(40));
    Read(a, "s1", "key1");
    const cache::Stats one = cache::GetStats();
    ASSERT_EQ(one.files, 1u);
    cache::SetBudget(one.bytes * 2 + one.bytes / 2);  // room for two

    Read(b, "s1", "key1");
    Read(a, "s1", "key1");  // a is now the most recently used
    Read(c, "s1", "key1");  // evicts b
    cache::Stats stats = cache::GetStats();
    EXPECT_EQ(stats.files, 2u);
    EXPECT_LE(stats.bytes, cache::Budget());

    uint64_t parses = Parses();
    Read(a, "s2", "key2");
    Read(c, "s2", "key2");
    EXPECT_EQ(Parses(), parses) << "a and c are kept";
    Read(b, "s2", "key2");
    EXPECT_EQ(Parses(), parses + 1) << "b was dropped";

    // Every value read: every section indexed, as far as the bound allows.
    cache::SetBudget(budget_);
    cache::Clear();
    for (int s = 0; s < 40; ++s)
        for (int e = 0; e < 10; ++e) Read(a, ("s" + std::to_string(s)).c_str(), ("key" + std::to_string(e)).c_str());
    stats = cache::GetStats();
    EXPECT_EQ(stats.files, 1u);
    EXPECT_LE(stats.bytes, 3 * stats.file_bytes);
    EXPECT_EQ(Read(a, "s39", "key9"), "v0039-09");
}

// A section whose index did not fit is indexed once room appears: here a
// kept result takes the room, then a smaller one takes its place, the copy
// staying as it was.
TEST_F(DocumentCache, IndexesARefusedSectionOnceRoomAppears) {
    const std::string file = Path("a.ini");
    Put(file, Generated(20));
    // Every status settled: a clock ten seconds ahead.
    cache::SetTimeSource({[] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return int64_t{now.tv_sec + 10} * 1'000'000'000 + now.tv_nsec;
    }});
    Read(file, "s0", "key0");
    const size_t copy = cache::GetStats().bytes;
    Read(file, "s1", "key0");
    const size_t index = cache::GetStats().bytes - copy;  // one section's, as each section is alike
    ASSERT_GT(index, 0u);
    const size_t room = 3 * Get(file)->size() - copy - index;
    const size_t kept_record = sizeof(std::string) + 4 * sizeof(void*);
    KeepWhileReading(file, std::string(room - index / 2 - kept_record, 'x'));
    ASSERT_NE(Kept(file), "<none>");
    const size_t full = cache::GetStats().bytes;
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(Read(file, "s2", "key9"), "v0002-09");
        EXPECT_EQ(cache::GetStats().bytes, full) << "no room for the index of s2";
    }

    KeepWhileReading(file, "small");
    ASSERT_EQ(Kept(file), "small");
    const size_t roomy = cache::GetStats().bytes;
    EXPECT_EQ(Read(file, "s2", "key9"), "v0002-09");
    EXPECT_EQ(cache::GetStats().bytes, roomy + index) << "s2 indexed in the room the smaller result left";
    cache::SetTimeSource({});
}

// A reader's result kept beside a file's copy: kept only for a content
// that the file's status proves, gone once the file changes, and within
// the copy's bounds.
TEST_F(DocumentCache, KeptResultsOnlyForAProvenContent) {
    const std::string file = Path("a.ini");
    Put(file, Generated(20));
    auto keep = [&](std::string result, const std::function<void()>& while_reading) {
        KeepWhileReading(file, std::move(result), while_reading);
    };
    auto kept = [&] { return Kept(file); };
    auto nothing = [] {};

    // A read in the same clock tick as the change, whatever the machine's
    // load: the clock stands at the file's stamp.
    static int64_t stamp;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    stamp = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    cache::SetTimeSource({[] { return stamp; }});
    keep("just written", nothing);
    cache::SetTimeSource({});
    EXPECT_EQ(kept(), "<none>") << "changed in the tick of the read";

    // The store's own commit stamps the file: its copy, and a result of the
    // same content, are trusted at once.
    ASSERT_EQ(WritePrivateProfileString("s1", "key1", "x", file.c_str()), 1);
    keep("committed", nothing);
    EXPECT_EQ(kept(), "committed");
    EXPECT_EQ(cache::GetStats().kept, 1u);
    ASSERT_EQ(WritePrivateProfileString("s1", "key1", "y", file.c_str()), 1);
    EXPECT_EQ(kept(), "<none>") << "the write changed the file";
    EXPECT_EQ(cache::GetStats().kept, 0u);

    keep("changed while read", [&] { Overwrite(file, "v0019-09", "w0019-09"); });
    EXPECT_EQ(kept(), "<none>");
    // Also where the change has long settled when the read ends (a clock
    // ahead): only the status before and after the read shows it.
    cache::SetTimeSource({[] { return stamp + 10'000'000'000; }});
    keep("changed while read, settled", [&] { Overwrite(file, "w0019-09", "v0019-09"); });
    EXPECT_EQ(kept(), "<none>");
    cache::SetTimeSource({});

    ASSERT_EQ(WritePrivateProfileString("s1", "key1", "z", file.c_str()), 1);
    const size_t size = Get(file)->size();
    keep(std::string(3 * size, 'x'), nothing);
    EXPECT_EQ(kept(), "<none>") << "beyond three times the file";
    keep("small", nothing);
    EXPECT_EQ(kept(), "small");
    EXPECT_LE(cache::GetStats().bytes, 3 * size);
    cache::SetBudget(1);
    EXPECT_EQ(kept(), "<none>") << "over the budget";
}

// Where the file system keeps stamps to the nanosecond, a file is proof of
// its content a few clock steps after its change, not a second.
TEST_F(DocumentCache, FineStampsSettleWithinMilliseconds) {
    const std::string file = Path("a.ini");
    Put(file, Generated(20));
    struct statfs fs;
    ASSERT_EQ(statfs(file.c_str(), &fs), 0);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    const bool known = fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC || fs.f_type == XFS_SUPER_MAGIC ||
                       fs.f_type == BTRFS_SUPER_MAGIC;
    if (!known || st.st_mtim.tv_nsec == 0) GTEST_SKIP() << "the test folder's file system keeps no fine stamps";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    KeepWhileReading(file, "settled");
    EXPECT_EQ(Kept(file), "settled");
    Overwrite(file, "v0019-09", "w0019-09");  // same size, a new stamp
    EXPECT_EQ(Kept(file), "<none>");
    EXPECT_EQ(Read(file, "s19", "key9"), "w0019-09");
}

// Readers in several threads while another thread writes: every read gives
// a value that was written (never a mix), values never go back, and all
// end with the last.
TEST_F(DocumentCache, ThreadsReadWhileAnotherWrites) {
    const std::string file = Path("a.ini");
    Put(file, Generated(30));
    ASSERT_EQ(WritePrivateProfileString("s29", "count", "0000", file.c_str()), 1);
    constexpr int kWrites = 200;
    std::atomic<int> bad{0};
    std::vector<std::jthread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&](std::stop_token done) {
            int last = 0;
            while (!done.stop_requested()) {
                std::string value = Read(file, "s29", "count");
                int now = value.size() == 4 ? std::atoi(value.c_str()) : -1;
                if (now < last || now > kWrites) bad.fetch_add(1);
                last = std::max(last, now);
                if (Read(file, "s10", "key5") != "v0010-05") bad.fetch_add(1);
            }
        });
    }
    char value[8];
    for (int i = 1; i <= kWrites; ++i) {
        std::snprintf(value, sizeof value, "%04d", i);
        ASSERT_EQ(WritePrivateProfileString("s29", "count", value, file.c_str()), 1) << "write " << i;
    }
    readers.clear();  // asks each to stop, and joins it
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(Read(file, "s29", "count"), "0200");
}

// A file system whose timestamps stand still: every status shows the
// same modification and change time, as within one tick of a file system
// that keeps whole seconds, and the clock stays half a second past it.
class CoarseTimestamps : public DocumentCache {
protected:
    static constexpr int64_t kTick = int64_t{1'700'000'000} * 1'000'000'000;
    void SetUp() override {
        DocumentCache::SetUp();
        cache::SetTimeSource({[] { return kTick + 500'000'000; },
                              [](struct stat* st) {
                                  st->st_mtim = st->st_ctim = {kTick / 1'000'000'000, 0};
                              }});
    }
    void TearDown() override {
        cache::SetTimeSource({});
        DocumentCache::TearDown();
    }
};

// A change of the same size within the tick leaves the status as it was:
// the copy is confirmed against the bytes, whether it was read or written
// by the store, until the tick has passed.
TEST_F(CoarseTimestamps, AChangeWithinTheTickIsSeen) {
    const std::string file = Path("a.ini");
    Put(file, Generated(20));
    EXPECT_EQ(Read(file, "s19", "key9"), "v0019-09");
    Overwrite(file, "v0019-09", "w0019-09");
    EXPECT_EQ(Read(file, "s19", "key9"), "w0019-09");

    // The commit stamps the file with the exact time, which this file
    // system does not keep: the copy it leaves is not trusted at once.
    ASSERT_EQ(WritePrivateProfileString("s3", "key1", "x0003-01", file.c_str()), 1);
    EXPECT_EQ(Read(file, "s3", "key1"), "x0003-01");
    Overwrite(file, "x0003-01", "y0003-01");
    EXPECT_EQ(Read(file, "s3", "key1"), "y0003-01");
    ASSERT_EQ(WritePrivateProfileString("s3", "key2", "z0003-02", file.c_str()), 1);
    Overwrite(file, "z0003-02", "q0003-02");
    EXPECT_EQ(Read(file, "s3", "key2"), "q0003-02");
    EXPECT_EQ(Read(file, "s3", "key1"), "y0003-01");
}

// Nor is a reader's result of that file kept: its status is no proof.
TEST_F(CoarseTimestamps, AResultWithinTheTickIsNotKept) {
    const std::string file = Path("a.ini");
    Put(file, Generated(20));
    ASSERT_EQ(WritePrivateProfileString("s3", "key1", "x0003-01", file.c_str()), 1);
    KeepWhileReading(file, "names");
    EXPECT_EQ(Kept(file), "<none>");
}

// The same on a real file system of whole-second timestamps: ext2 with
// 128-byte inodes in a loop-mounted image.  A commit followed at once by
// another program's change of the same size falls within one second
// nearly every round.
class WholeSecondFileSystem : public DocumentCache {
protected:
    void SetUp() override {
        DocumentCache::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
        image_ = Path("ext2.img");
        mount_ = Path("mnt");
        const std::string make = "truncate -s 8M " + image_ + " && mkfs.ext2 -q -F -I 128 " + image_ +
                                 " >/dev/null 2>&1 && mkdir " + mount_ + " && mount -o loop " + image_ + " " + mount_ +
                                 " 2>/dev/null";
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "cannot make and loop-mount an ext2 image here";
        mounted_ = true;
        Put(mount_ + "/probe", "x");
        struct stat st;
        ASSERT_EQ(stat((mount_ + "/probe").c_str(), &st), 0);
        timespec exact[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec, 123456789}};
        ASSERT_EQ(utimensat(AT_FDCWD, (mount_ + "/probe").c_str(), exact, 0), 0);
        ASSERT_EQ(stat((mount_ + "/probe").c_str(), &st), 0);
        if (st.st_mtim.tv_nsec != 0) GTEST_SKIP() << "this ext2 keeps nanoseconds";
    }
    void TearDown() override {
        if (mounted_) std::system(("umount " + mount_).c_str());
        DocumentCache::TearDown();
    }
    std::string image_, mount_;
    bool mounted_ = false;
};

TEST_F(WholeSecondFileSystem, AChangeRightAfterACommitIsSeen) {
    const std::string file = mount_ + "/a.ini";
    Put(file, Generated(20));
    int stale = 0;
    char mine[16], theirs[16];
    for (int round = 0; round < 200; ++round) {
        std::snprintf(mine, sizeof mine, "m%07d", round);
        std::snprintf(theirs, sizeof theirs, "t%07d", round);
        ASSERT_EQ(WritePrivateProfileString("s5", "key5", mine, file.c_str()), 1);
        ASSERT_EQ(Read(file, "s5", "key5"), mine);
        Overwrite(file, mine, theirs);
        if (Read(file, "s5", "key5") != theirs) ++stale;
    }
    EXPECT_EQ(stale, 0);
}

}  // namespace

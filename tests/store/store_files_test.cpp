// The store against real files: refused targets, failed writes, links,
// ownership, several writers, and the file search.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "store/store_dir.h"
#include "store/file_commit.h"
#include "store/profile_store.h"

namespace {

using store::GetPrivateProfileString;
using store::WritePrivateProfileString;

class StoreFiles : public StoreDir {
protected:
    // Every kind of write, each of which must be refused for `file`.
    void ExpectAllWritesRefused(const std::string& file) {
        EXPECT_EQ(WritePrivateProfileString("s", "k", "new", file.c_str()), 0);
        EXPECT_EQ(WritePrivateProfileString("s", "k", "", file.c_str()), 0);
        EXPECT_EQ(WritePrivateProfileString("s", "k", nullptr, file.c_str()), 0) << "delete";
    }
};

TEST_F(StoreFiles, RefusesTargetsThatCannotBeWritten) {
    Put(Path("plain"), "x");
    std::filesystem::create_directory(Path("dir.ini"));
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0644), 0);
    store::FileRecord record{};
    for (const std::string& file :
         {Path("dir.ini"), Path("fifo.ini"), Path("plain/under.ini"), Path("missing/x.ini")}) {
        SCOPED_TRACE(file);
        ExpectAllWritesRefused(file);
        EXPECT_EQ(Read(file, "s", "k"), "<none>");
        EXPECT_EQ(WritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str()), 0) << "flush";
        EXPECT_EQ(store::OpenFile(file.c_str(), &record, store::kOpenFileExist), -1);
    }
    EXPECT_EQ(WritePrivateProfileString("s", "k", "v", ""), 0);
    EXPECT_EQ(Listing(dir_.string()), (std::vector<std::string>{"dir.ini", "fifo.ini", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(Path("dir.ini")));
}

TEST_F(StoreFiles, ImmutableFileIsLeftByteForByte) {
    const std::string file = Path("a.ini");
    const std::string bytes = "[s]\r\nk=old\r\n";
    Put(file, bytes);
    if (std::system(("chattr +i " + file + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i not supported here";
    ExpectAllWritesRefused(file);
    EXPECT_EQ(WritePrivateProfileString("s", nullptr, nullptr, file.c_str()), 0);
    EXPECT_EQ(Get(file), bytes);
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"}) << "temporary file left";
    EXPECT_NE(WritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str()), 0) << "flush";
}

TEST_F(StoreFiles, WriteCutShortByFileSizeLimitLeavesOldFile) {
    const std::string file = Path("a.ini");
    const std::string bytes = "[s]\nk=old\n";
    Put(file, bytes);
    test_support::Children children;
    const pid_t child = children.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        test_support::LimitFileSize(4096);
        std::string big(100000, 'v');
        _exit(WritePrivateProfileString("s", "k", big.c_str(), file.c_str()) == 0 ? 0 : 1);
    }
    EXPECT_EQ(test_support::ExitCode(children.Wait(child)), 0) << "write not refused";
    EXPECT_EQ(Get(file), bytes);
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"}) << "temporary file left";
}

// A directory that the writer may not add to, holding a file it may write:
// the file is rewritten in place, and a rewrite that cannot grow the file
// puts the old bytes back.
TEST_F(StoreFiles, ReadOnlyDirectoryRewritesWritableFileInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    const std::string file = Path("a.ini");
    const std::string bytes = "[s]\nk=old\nj=1\n";
    Put(file, bytes);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    // A second name of the file, outside the folder: an inode number can
    // come back after two replacements, but only a rewrite in place shows
    // through the link.
    test_support::TempDir elsewhere;
    const std::string link = elsewhere.File("link.ini");
    ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
    test_support::Children children;
    const pid_t child = children.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(9);
        test_support::LimitFileSize(4096);
        std::string big(8000, 'v');
        int failures = 0;
        failures |= WritePrivateProfileString("s", "k", big.c_str(), file.c_str()) != 0 ? 1 : 0;
        failures |= WritePrivateProfileString("s", "k", "a longer value", file.c_str()) == 0 ? 2 : 0;
        failures |= WritePrivateProfileString("s", "j", nullptr, file.c_str()) == 0 ? 4 : 0;
        _exit(failures);
    }
    EXPECT_EQ(test_support::ExitCode(children.Wait(child)), 0)
        << "-1: no exit; bit 1: big write not refused, 2: grow failed, 4: shrink failed";
    EXPECT_EQ(Get(file), "[s]\nk=a longer value\n");
    EXPECT_EQ(Get(link), Get(file)) << "replaced instead of rewritten in place";
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"});
}

TEST_F(StoreFiles, SymlinkStaysALinkAndItsTargetChanges) {
    std::filesystem::create_directory(Path("real"));
    Put(Path("real/a.ini"), "[s]\nk=1\n");
    std::filesystem::create_symlink("real/a.ini", Path("link.ini"));
    ASSERT_NE(WritePrivateProfileString("s", "k", "2", Path("link.ini").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.ini")));
    EXPECT_EQ(Get(Path("real/a.ini")), "[s]\nk=2\n");
    EXPECT_EQ(Listing(Path("real")), std::vector<std::string>{"a.ini"});
    // A dangling link creates its target.
    std::filesystem::create_symlink("real/new.ini", Path("dangling.ini"));
    ASSERT_NE(WritePrivateProfileString("s", "k", "3", Path("dangling.ini").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("dangling.ini")));
    EXPECT_EQ(Get(Path("real/new.ini")), "[s]\nk=3\n");
}

// A writer's leftover temporary file (a name only the store makes) is
// removed by the next write; whatever else sits near the file, planted at
// the fixed temporary name of earlier versions or just named alike, is
// neither removed nor followed, and never stops the file being replaced.
// Where the file's own temporary name is taken by something the writer
// cannot remove (a directory), the write takes a random name and removes
// the leftovers of random names too.
TEST_F(StoreFiles, LeftoversAreRemovedAndLookalikesLeftAlone) {
    const std::string file = Path("a.ini");
    const std::string own = store::commit::TemporaryName("a.ini");
    const std::string random_leftover = ".a.ini.0123456789abcdef.pelko-tmp";
    ASSERT_NE(own, random_leftover);
    Put(Path("victim"), "keep");
    std::filesystem::create_symlink(Path("victim"), Path(".a.ini.pelko-tmp"));
    std::filesystem::create_directory(Path(".a.ini.pelko-tmpdir"));
    const std::vector<std::string> lookalikes = {
        ".a.ini.0123456789ABCDEF.pelko-tmp", ".a.ini.0123456789abcde.pelko-tmp", ".b.ini.0123456789abcdef.pelko-tmp",
        "a.ini.0123456789abcdef.pelko-tmp"};
    for (const std::string& name : lookalikes) Put(Path(name), "user's");
    std::vector<std::string> expected = lookalikes;
    expected.insert(expected.end(), {".a.ini.pelko-tmp", ".a.ini.pelko-tmpdir", "a.ini", "victim"});
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::vector<std::string> stays;  // beside `expected`
    };
    const Case cases[] = {
        {"a killed writer's file", [&] { Put(Path(own), "half-written"); }, {}},
        {"a symbolic link", [&] { std::filesystem::create_symlink(Path("victim"), Path(own)); }, {}},
        {"a directory",
         [&] {
             std::filesystem::create_directory(Path(own));
             Put(Path(random_leftover), "half-written");
         },
         {own}},
    };
    for (const Case& c : cases) {
        Put(file, "[s]\n");
        c.plant();
        struct stat before, after;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        ASSERT_NE(WritePrivateProfileString("s", "k", "1", file.c_str()), 0) << c.what;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_NE(before.st_ino, after.st_ino) << c.what << ": rewritten in place instead of replaced";
        EXPECT_EQ(Get(file), "[s]\nk=1\n") << c.what;
        EXPECT_EQ(Get(Path("victim")), "keep") << c.what;
        EXPECT_TRUE(std::filesystem::is_symlink(Path(".a.ini.pelko-tmp"))) << c.what;
        std::vector<std::string> listed = expected;
        listed.insert(listed.end(), c.stays.begin(), c.stays.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(Listing(dir_.string()), listed) << c.what;
    }
}

// Something at the old fixed temporary name that the writer may not
// remove, in a sticky directory: another user's file, or a directory.
TEST_F(StoreFiles, PlantedTemporaryNameNeverBlocksAReplacement) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
    const std::string file = Path("a.ini");
    Put(file, "[s]\n");
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    Put(Path(".a.ini.pelko-tmp"), "root's");
    std::filesystem::create_directory(Path(".a.ini.pelko-tmp.d"));
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_EQ(AsNobody([&] { return WritePrivateProfileString("s", "k", "v", file.c_str()) != 0 ? 0 : 1; }), 0);
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "rewritten in place instead of replaced";
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(Get(file), "[s]\nk=v\n");
    EXPECT_EQ(Get(Path(".a.ini.pelko-tmp")), "root's");
}

TEST_F(StoreFiles, ReplacementKeepsModeOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    const std::string file = Path("a.ini");
    Put(file, "[s]\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(chown(file.c_str(), 1234, 5678), 0);
    ASSERT_NE(WritePrivateProfileString("s", "k", "v", file.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
}

TEST_F(StoreFiles, UnchangedWriteDoesNotReplaceTheFile) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\nk=v\n");
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    EXPECT_NE(WritePrivateProfileString("s", "k", "v", file.c_str()), 0);
    EXPECT_NE(WritePrivateProfileString("s", "gone", nullptr, file.c_str()), 0);
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(StoreFiles, ReadsSeeTheFileAsItIsNow) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\nk=1\n");
    EXPECT_EQ(Read(file, "s", "k"), "1");
    Put(file, "[s]\nk=2\n");
    EXPECT_EQ(Read(file, "s", "k"), "2");
    std::filesystem::remove(file);
    EXPECT_EQ(Read(file, "s", "k"), "<none>");
}

// The size a read is told is only a guess: the file may have grown or
// shrunk since its status was taken.  Both kinds of buffer get every byte.
TEST_F(StoreFiles, WholeReadGetsEveryByteWhateverSizeItExpected) {
    std::string bytes;
    for (int i = 0; bytes.size() < 70000; ++i) bytes += "[s" + std::to_string(i) + "]\nk=v\n";
    const std::string file = Path("grown.ini");
    Put(file, bytes);
    for (size_t hint : {size_t{0}, size_t{7}, bytes.size() - 1, bytes.size(), bytes.size() + 1, 10 * bytes.size()}) {
        SCOPED_TRACE(hint);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string text;
        EXPECT_TRUE(store::commit::ReadAllFrom(fd, hint, &text));
        EXPECT_EQ(text, bytes);
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        store::ini::Bytes block;
        EXPECT_TRUE(store::commit::ReadAllFrom(fd, hint, &block));
        EXPECT_EQ(block.view(), bytes);
        EXPECT_GE(block.capacity, block.size);
        ::close(fd);
    }
}

// Blocks from 32 MiB up are mapped straight from the kernel: a read that
// grows into one, or starts with one, keeps every byte and its end.
TEST_F(StoreFiles, WholeReadOfALargeFileGetsEveryByte) {
    const std::string file = Path("large.ini");
    const std::string tail = "[end]\nk=v\n";
    const off_t size = (off_t{33} << 20) + static_cast<off_t>(tail.size());
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::ftruncate(out, size - static_cast<off_t>(tail.size())), 0);  // a hole reads as NUL bytes
    ASSERT_EQ(::pwrite(out, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(out);
    for (size_t hint : {size_t{1} << 20, static_cast<size_t>(size)}) {
        SCOPED_TRACE(hint);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        store::ini::Bytes block;
        EXPECT_TRUE(store::commit::ReadAllFrom(fd, hint, &block));
        ::close(fd);
        ASSERT_EQ(block.size, static_cast<size_t>(size));
        EXPECT_EQ(block.view().substr(block.size - tail.size()), tail);
        EXPECT_EQ(block.view().find_first_not_of('\0'), block.size - tail.size());
    }
}

TEST_F(StoreFiles, FlushOfMissingFileSucceedsAndCreatesNothing) {
    EXPECT_NE(WritePrivateProfileString(nullptr, nullptr, nullptr, Path("none.ini").c_str()), 0);
    EXPECT_TRUE(Listing(dir_.string()).empty());
    EXPECT_EQ(WritePrivateProfileString(nullptr, nullptr, "v", Path("none.ini").c_str()), 0);
}

// Writers in several processes, each with several threads, each writing
// its own entries: the lock must let no update be lost.
TEST_F(StoreFiles, ConcurrentWritersLoseNoUpdate) {
    const std::string file = Path("shared.ini");
    constexpr int kProcesses = 3, kThreads = 4, kWrites = 15;
    auto write_all = [&](int process) {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kWrites; ++i) {
                    std::string name = std::to_string(process) + "." + std::to_string(t) + "." + std::to_string(i);
                    WritePrivateProfileString(t % 2 ? "odd" : "even", name.c_str(), name.c_str(), file.c_str());
                }
            });
    };
    test_support::Children children;
    for (int p = 1; p < kProcesses; ++p) {
        const pid_t child = children.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            write_all(p);
            _exit(0);
        }
    }
    write_all(0);
    ASSERT_TRUE(children.WaitAll()) << "a writer process failed or did not end";
    for (int p = 0; p < kProcesses; ++p)
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kWrites; ++i) {
                std::string name = std::to_string(p) + "." + std::to_string(t) + "." + std::to_string(i);
                EXPECT_EQ(Read(file, t % 2 ? "odd" : "even", name.c_str()), name);
            }
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"shared.ini"});
}

// A writer killed at random moments of a loop of writes: the file always
// holds exactly what one of its writes committed, and what the killed
// writer left behind never makes the next write fail or stay behind.
TEST_F(StoreFiles, WriterKilledMidWriteLeavesACommittedState) {
    const std::string file = Path("a.ini");
    // State i: the counter is i, padded so that a write takes long enough
    // for a kill to land inside it.
    auto value = [](int i) { return std::to_string(i) + std::string(size_t(512 * 1024 + i % 7), char('a' + i % 26)); };
    auto state = [&](int i) { return "; kept\r\n[s]\r\nk=" + value(i) + "\r\n[t]\r\nj=x\r\n"; };
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Put(file, state(0));
    int committed = 0;
    test_support::Children children;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = children.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = committed + 1;; ++i)
                if (WritePrivateProfileString("s", "k", value(i).c_str(), file.c_str()) == 0) _exit(3);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        const std::optional<int> status = children.Wait(child);
        ASSERT_TRUE(status && WIFSIGNALED(*status)) << "the writer failed on its own, status " << status.value_or(-1);

        std::optional<std::string> bytes = Get(file);
        ASSERT_TRUE(bytes);
        char buffer[16] = {};
        GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, file.c_str());
        const int now = std::atoi(buffer);
        ASSERT_GE(now, committed) << "a committed write was lost";
        ASSERT_EQ(*bytes, state(now)) << "round " << round << ": not a committed state";
        committed = now;
    }
    // A stray temporary file may be left by the last kill; the next write
    // goes through and clears it.
    ASSERT_NE(WritePrivateProfileString("s", "k", value(committed + 1).c_str(), file.c_str()), 0);
    EXPECT_EQ(Get(file), state(committed + 1));
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"});
}

TEST_F(StoreFiles, RelativeNamesResolveAgainstTheCurrentDirectory) {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directory(Path("sub"));
    std::filesystem::current_path(dir_);
    EXPECT_NE(WritePrivateProfileString("s", "k", "v", "rel.ini"), 0);
    EXPECT_NE(WritePrivateProfileString("s", "k", "w", "sub/rel.ini"), 0);
    store::FileRecord record{};
    int handle = store::OpenFile("rel.ini", &record, store::kOpenFileExist);
    std::filesystem::current_path(previous);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(store::_lclose(handle), 0);
    EXPECT_EQ(std::string(record.path), std::filesystem::canonical(Path("rel.ini")).string());
    EXPECT_EQ(Get(Path("rel.ini")), "[s]\nk=v\n");
    EXPECT_EQ(Get(Path("sub/rel.ini")), "[s]\nk=w\n");
}

TEST_F(StoreFiles, OpenFileHandsOutLongPaths) {
    store::FileRecord record{};
    EXPECT_EQ(store::OpenFile("", &record, store::kOpenFileExist), -1);
    EXPECT_EQ(store::OpenFile(nullptr, &record, store::kOpenFileExist), -1);

    std::string deep = dir_.string();
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(40, char('a' + i));
    std::filesystem::create_directories(deep);
    const std::string file = deep + "/x.ini";
    Put(file, "[s]\n");
    // A search that only checks for the file opens nothing.
    const auto descriptors = Listing("/proc/self/fd").size();
    int handle = store::OpenFile(file.c_str(), &record, store::kOpenFileExist);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Listing("/proc/self/fd").size(), descriptors);
    EXPECT_EQ(std::string(record.path), file);
    EXPECT_EQ(store::_lclose(handle), 0);
    // Any other search opens the file for reading.
    handle = store::OpenFile(file.c_str(), &record, 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(std::string(record.path), std::filesystem::canonical(file).string());
    char byte = 0;
    EXPECT_EQ(read(handle, &byte, 1), 1);
    EXPECT_EQ(store::_lclose(handle), 0);
    EXPECT_EQ(store::lstrlen("abc"), 3);
    EXPECT_EQ(store::lstrlen(nullptr), 0);
}

}  // namespace

namespace {

class StoreLocking : public StoreDir {};

// A writer that cannot get the lock within its wait gives up and leaves
// the file alone.
TEST_F(StoreLocking, WriterGivesUpWhenTheLockIsHeld) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\nk=1\n");
    int holder = open(file.c_str(), O_RDONLY);
    ASSERT_TRUE(test_support::LockNow(holder));
    store::commit::Options options;
    options.lock_wait = std::chrono::milliseconds(20);
    bool edited = false;
    auto edit = [&](const std::optional<std::string>&) {
        edited = true;
        return store::commit::Change{store::commit::Change::write, {"x"}};
    };
    EXPECT_FALSE(store::commit::Commit(file.c_str(), edit, options));
    EXPECT_FALSE(edited);
    close(holder);
    EXPECT_TRUE(store::commit::Commit(file.c_str(), edit, options));
    EXPECT_EQ(Get(file), "x");
}

// A holder that keeps the lock but keeps changing the file is making
// progress: a writer behind it waits past its bound instead of giving up.
TEST_F(StoreLocking, WriterWaitsWhileTheHolderMakesProgress) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\n");
    int holder = open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_TRUE(test_support::LockNow(holder));
    std::jthread busy([&] {
        for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            if (write(holder, ";\n", 2) != 2) break;
        }
        close(holder);
    });
    store::commit::Options options;
    options.lock_wait = std::chrono::milliseconds(100);
    auto edit = [](std::optional<std::string>) { return store::commit::Change{store::commit::Change::write, {"x"}}; };
    const bool committed = store::commit::Commit(file.c_str(), edit, options);
    busy.join();
    EXPECT_TRUE(committed) << "gave up while the holder was making progress";
    EXPECT_EQ(Get(file), "x");
}

}  // namespace

namespace {

class StoreTurns : public StoreDir {};

// Writers that write without pause take the lock again the moment they
// let it go; a writer that came while they wait must still get its turn
// after at most the writers that were there before it.
TEST_F(StoreTurns, WaitingWriterIsNotOvertakenByBusyWriters) {
    constexpr int kBusy = 3, kWrites = 10;
    const std::string file = Path("a.ini");
    Put(file, "[s]\n" + std::string(64 * 1024, ';') + "\n");
    auto* shared = static_cast<std::atomic<int>*>(
        mmap(nullptr, 2 * sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    std::atomic<int>& commits = shared[0];
    std::atomic<int>& stop = shared[1];
    test_support::Children busy;
    for (int p = 0; p < kBusy; ++p) {
        const pid_t child = busy.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string name = "busy" + std::to_string(p);
            for (int i = 0; !stop; ++i)
                if (WritePrivateProfileString("s", name.c_str(), std::to_string(i).c_str(), file.c_str()) != 0)
                    ++commits;
            _exit(0);
        }
    }
    ASSERT_TRUE(test_support::WaitUntil([&] { return commits >= 3 * kBusy; })) << "the busy writers did not commit";
    int most = 0;
    for (int i = 0; i < kWrites; ++i) {
        const int before = commits;
        ASSERT_NE(WritePrivateProfileString("s", "waiter", std::to_string(i).c_str(), file.c_str()), 0);
        most = std::max(most, commits - before);
    }
    stop = 1;
    EXPECT_TRUE(busy.WaitAll());
    munmap(shared, 2 * sizeof(std::atomic<int>));
    // Each busy writer may be ahead once, and finish the commit it was in.
    EXPECT_LE(most, 2 * kBusy) << "commits of others while one write waited";
    EXPECT_EQ(Read(file, "s", "waiter"), std::to_string(kWrites - 1));
}

}  // namespace

// Failures of the commit path and the cache, made by the store's table of
// system calls, so that every step's failure is tested as any user meets
// it: the file keeps its bytes, no temporary file stays, and the step that
// failed is the one reported, with its errno and path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/dialect/dialect.h"
#include "store/dialect/document.h"
#include "store/dialect/files.h"
#include "store/document_cache.h"
#include "store/edit_session.h"
#include "store/failure_trail.h"
#include "store/file_commit.h"
#include "store/store_dir.h"
#include "store/system_calls.h"

namespace {

using store::trail::Step;

// What the fake calls do: fail with `error` (0: never) and count the calls
// that reached them.  Captureless lambdas read these.
int fail_with = 0;
int calls = 0;

int Failing() {
    ++calls;
    if (fail_with == 0) return 0;
    errno = fail_with;
    return -1;
}

// A table that is the real one but for the entry `change` replaces.
class FakeCalls {
public:
    explicit FakeCalls(const std::function<void(store::sys::Calls&)>& change) : table_(store::sys::Real()) {
        fail_with = 0;
        calls = 0;
        change(table_);
        store::sys::Set(&table_);
    }
    ~FakeCalls() { store::sys::Set(nullptr); }
    FakeCalls(const FakeCalls&) = delete;
    FakeCalls& operator=(const FakeCalls&) = delete;

private:
    store::sys::Calls table_;
};

// S/k of `file` read in the python dialect, "<none>" when nothing is.
std::string DialectRead(const std::string& file) {
    std::string value = "<none>";
    store::dialect::ReadSection(file.c_str(), *store::dialect::Find("python"), "S",
                                [&](const store::dialect::Found& found) {
                                    if (!found.view) return;
                                    auto got = store::dialect::Get(*found.view, "S", "k");
                                    if (got && *got) value = **got;
                                });
    return value;
}

class SystemCalls : public StoreDir {
protected:
    void SetUp() override {
        StoreDir::SetUp();
        store::cache::Clear();
        file_ = Path("app.ini");
        Put(file_, kBefore);
    }
    void TearDown() override {
        store::sys::Set(nullptr);
        StoreDir::TearDown();
    }
    // One synced commit of a change to the file (or to `through`, a path
    // that leads to it); true when it succeeded.
    bool Commit(const std::string& through = "") {
        store::trail::Forget();
        auto session = store::EditSession::Open((through.empty() ? file_ : through).c_str());
        if (!session) return false;
        EXPECT_EQ(session->Set("S", "k", "new"), store::EditResult::changed);
        return session->Commit(/*sync=*/true);
    }

    // The reads a status check guards: the profile read and a dialect's.
    static std::vector<std::function<std::string(const std::string&)>> Readers() {
        return {[](const std::string& f) { return Read(f, "S", "k"); }, DialectRead};
    }

    static constexpr const char* kBefore = "[S]\nk=old\n";
    std::string file_;
};

struct StepCase {
    const char* name;
    std::function<void(store::sys::Calls&)> fake;  // installs the failing call
    int error;
    Step step;
};

// Each step's failure leaves the file as it was, byte for byte, and no
// temporary file, and reports that step and its errno.
TEST_F(SystemCalls, EachFailedStepLeavesTheFileAndNamesItself) {
    const StepCase cases[] = {
        {"write", [](auto& t) { t.writev = [](int, const iovec*, int) -> ssize_t { return Failing(); }; }, ENOSPC,
         Step::write},
        {"owner", [](auto& t) { t.fchown = [](int, uid_t, gid_t) { return Failing(); }; }, EIO, Step::owner},
        {"mode", [](auto& t) { t.fchmod = [](int, mode_t) { return Failing(); }; }, EIO, Step::mode},
        {"sync", [](auto& t) { t.fsync = [](int) { return Failing(); }; }, EIO, Step::sync},
        {"rename", [](auto& t) { t.renameat = [](int, const char*, int, const char*) { return Failing(); }; }, EIO,
         Step::rename},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Put(file_, kBefore);
        store::cache::Clear();
        {
            FakeCalls fake(c.fake);
            fail_with = c.error;
            EXPECT_FALSE(Commit());
        }
        const store::trail::Failure& failure = store::trail::Last();
        EXPECT_EQ(failure.step, c.step);
        EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(failure.path, file_);
        EXPECT_EQ(Get(file_), kBefore);
        EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"app.ini"});
    }
}

// The temporary file alone fails to be created: the create step.
TEST_F(SystemCalls, ATemporaryFileThatCannotBeMadeIsTheCreateStep) {
    {
        FakeCalls fake([](auto& t) {
            t.openat = [](int dir, const char* path, int flags, mode_t mode) {
                if (flags & O_CREAT) return Failing();
                return store::sys::Real().openat(dir, path, flags, mode);
            };
        });
        fail_with = EDQUOT;
        EXPECT_FALSE(Commit());
    }
    EXPECT_EQ(store::trail::Last().step, Step::create);
    EXPECT_EQ(store::trail::Last().error, EDQUOT);
    EXPECT_EQ(Get(file_), kBefore);
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"app.ini"});
}

// A file with an extended attribute: the attribute's copy is its own step.
TEST_F(SystemCalls, AnAttributeThatCannotBeCopiedIsTheAttributesStep) {
    if (::setxattr(file_.c_str(), "user.pelko", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    {
        FakeCalls fake(
            [](auto& t) { t.fsetxattr = [](int, const char*, const void*, size_t, int) { return Failing(); }; });
        fail_with = EIO;
        EXPECT_FALSE(Commit());
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(store::trail::Last().step, Step::attributes);
    EXPECT_EQ(store::trail::Last().error, EIO);
    EXPECT_EQ(Get(file_), kBefore);
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"app.ini"});
}

// An owner the writer may not give is no failure: the file is written in
// place instead, keeping its own owner (what a non-root writer of a file
// in a shared directory meets).
TEST_F(SystemCalls, AnOwnerThatMayNotBeGivenWritesTheFileInPlace) {
    struct stat before {};
    ASSERT_EQ(::stat(file_.c_str(), &before), 0);
    {
        FakeCalls fake([](auto& t) { t.fchown = [](int, uid_t, gid_t) { return Failing(); }; });
        fail_with = EPERM;
        EXPECT_TRUE(Commit());
    }
    struct stat after {};
    ASSERT_EQ(::stat(file_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(Get(file_), "[S]\nk=new\n");
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"app.ini"});
}

// A link that cannot be read on the way to the file is its own step, not
// a failed stat.
TEST_F(SystemCalls, ALinkThatCannotBeReadIsTheReadlinkStep) {
    const std::string link = Path("link.ini");
    ASSERT_EQ(::symlink("app.ini", link.c_str()), 0);
    {
        FakeCalls fake([](auto& t) { t.readlink = [](const char*, char*, size_t) -> ssize_t { return Failing(); }; });
        fail_with = EIO;
        EXPECT_FALSE(Commit(link));
    }
    EXPECT_EQ(store::trail::Last().step, Step::readlink);
    EXPECT_EQ(store::trail::Last().error, EIO);
    EXPECT_EQ(Get(file_), kBefore);
}

// A file whose status cannot be had after it opened is the stat step.
TEST_F(SystemCalls, AReadWhoseStatusFailsIsTheStatStep) {
    {
        FakeCalls fake([](auto& t) {
            t.fstat = [](int, struct stat*) { return Failing(); };
            t.fstatx = [](int, unsigned, struct statx*) { return Failing(); };
        });
        fail_with = EIO;
        store::trail::Forget();
        EXPECT_EQ(Read(file_, "S", "k"), "<none>");
    }
    EXPECT_EQ(store::trail::Last().step, Step::stat);
    EXPECT_EQ(store::trail::Last().error, EIO);
}

// A read trusts the status its look at the name gave only as far as the
// status after the read confirms it: a file changed between that look and
// the open is read as it is now, and a name that no longer leads to a
// regular file reads nothing.  So for the profile read and a dialect's.
TEST_F(SystemCalls, AChangeBetweenTheLookAndTheOpenIsRead) {
    static std::function<void()> change;
    struct ChangeCase {
        const char* name;
        std::function<void(const std::string& file)> change;
        const char* value;  // of S/k afterwards
    };
    const ChangeCase cases[] = {
        {"replaced, same size",
         [](const std::string& f) {
             Put(f + ".new", "[S]\nk=new\n");
             rename((f + ".new").c_str(), f.c_str());
         },
         "new"},
        {"grown in place", [](const std::string& f) { Put(f, "[S]\nk=old, and grown\n"); }, "old, and grown"},
        {"shrunk in place", [](const std::string& f) { Put(f, "[S]\nk=o\n"); }, "o"},
        {"now a directory",
         [](const std::string& f) {
             unlink(f.c_str());
             mkdir(f.c_str(), 0755);
         },
         "<none>"},
    };
    for (const auto& read : Readers())
        for (const ChangeCase& c : cases) {
            SCOPED_TRACE(c.name);
            store::cache::Clear();
            rmdir(file_.c_str());
            Put(file_, kBefore);
            const std::string file = file_;
            change = [&c, file] { c.change(file); };
            {
                FakeCalls fake([](auto& t) {
                    t.open = [](const char* path, int flags, mode_t mode) {
                        if (change) std::exchange(change, nullptr)();
                        return store::sys::Real().open(path, flags, mode);
                    };
                });
                EXPECT_EQ(read(file_), c.value);
            }
            EXPECT_EQ(read(file_), c.value) << "the copy kept";
        }
    rmdir(file_.c_str());
}

// A file written in place while it is read (half before the read, half
// after) is read again, not answered from the mix of the two, by the
// profile read and a dialect's.
TEST_F(SystemCalls, AWriteDuringTheReadIsNotAnsweredFromAMix) {
    static std::string path;
    static int writes;
    path = file_;
    for (const auto& read : Readers()) {
        store::cache::Clear();
        Put(file_, "[S]\nk=aaaa\n");
        const timespec old[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};  // a stamp long past
        ASSERT_EQ(utimensat(AT_FDCWD, file_.c_str(), old, 0), 0);
        writes = 0;
        FakeCalls fake([](auto& t) {
            t.read = [](int fd, void* buffer, size_t size) -> ssize_t {
                auto half = [](const char* bytes, off_t at) {
                    int out = open(path.c_str(), O_WRONLY);
                    EXPECT_EQ(pwrite(out, bytes, 2, at), 2);
                    close(out);
                };
                const bool first = writes++ == 0;
                if (first) half("bb", 6);
                const ssize_t got = store::sys::Real().read(fd, buffer, size);
                if (first) half("bb", 8);
                return got;
            };
        });
        EXPECT_EQ(read(file_), "bbbb");
    }
}

// The time stamp is a help for the cache, not part of the content: a file
// system that refuses it still takes the commit, and the next read sees it.
TEST_F(SystemCalls, ATimeStampRefusedStillCommits) {
    {
        FakeCalls fake([](auto& t) { t.futimens = [](int, const timespec*) { return Failing(); }; });
        fail_with = EPERM;
        EXPECT_TRUE(Commit());
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(Read(file_, "S", "k"), "new");
}

// A synced commit syncs the directory once, after the rename; one that is
// not synced leaves it.  A failed directory sync fails the commit (the new
// content is in place, but not known to be durable) and names the
// directory; a file system that cannot sync a directory at all (EINVAL)
// counts as done.
TEST_F(SystemCalls, ASyncedCommitSyncsTheDirectoryAndReportsItsFailure) {
    auto install = [](auto& t) {
        t.fsync_directory = [](int fd) {
            struct stat st {};
            if (store::sys::Real().fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
            return Failing();
        };
    };
    {
        FakeCalls fake(install);
        EXPECT_TRUE(Commit());
        EXPECT_EQ(calls, 1);
        calls = 0;
        store::trail::Forget();
        EXPECT_NE(store::WritePrivateProfileString("S", "k", "unsynced", file_.c_str()), 0);
        EXPECT_EQ(calls, 0) << "a commit without sync syncs no directory";
    }
    {
        FakeCalls fake(install);
        fail_with = EIO;
        EXPECT_FALSE(Commit());
        EXPECT_EQ(store::trail::Last().step, Step::sync);
        EXPECT_EQ(store::trail::Last().error, EIO);
        EXPECT_EQ(store::trail::Last().path, dir_.string());
    }
    EXPECT_EQ(Read(file_, "S", "k"), "new") << "the cache kept no copy of a commit that failed";
    {
        FakeCalls fake(install);
        fail_with = EINVAL;
        Put(file_, kBefore);
        EXPECT_TRUE(Commit());
    }
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"app.ini"});
}

// A flush syncs the file and then its directory, and fails with the one
// that failed.
TEST_F(SystemCalls, AFlushSyncsTheFileAndItsDirectory) {
    static int file_syncs = 0, dir_syncs = 0;
    file_syncs = dir_syncs = 0;
    {
        FakeCalls fake([](auto& t) {
            t.fsync = [](int) { return ++file_syncs, Failing(); };
            t.fsync_directory = [](int) { return ++dir_syncs, 0; };
        });
        EXPECT_TRUE(store::commit::Flush(file_.c_str()));
        EXPECT_EQ(file_syncs, 1);
        EXPECT_EQ(dir_syncs, 1);
        fail_with = EIO;
        store::trail::Forget();
        EXPECT_FALSE(store::commit::Flush(file_.c_str()));
        EXPECT_EQ(store::trail::Last().step, Step::sync);
        EXPECT_EQ(store::trail::Last().path, file_);
    }
}

// A commit of many small edited sections beside large ones, written by a
// writev that takes at most 700 bytes a call and is interrupted now and
// then: the file gets every byte, in order, once.
TEST_F(SystemCalls, ShortWritesOfManySmallPiecesGiveTheWholeFile) {
    std::string expected = kBefore;
    {
        FakeCalls fake([](auto& t) {
            t.writev = [](int fd, const iovec* iov, int count) -> ssize_t {
                if (++calls % 5 == 0) {
                    errno = EINTR;
                    return -1;
                }
                std::vector<iovec> cut;
                size_t left = 700;
                for (int i = 0; i < count && left > 0; ++i) {
                    cut.push_back({iov[i].iov_base, std::min(left, iov[i].iov_len)});
                    left -= cut.back().iov_len;
                }
                return store::sys::Real().writev(fd, cut.data(), static_cast<int>(cut.size()));
            };
        });
        auto session = store::EditSession::Open(file_.c_str());
        ASSERT_TRUE(session);
        // Past the vectors a call takes and the room of small pieces put together.
        for (int i = 0; i < 8000; ++i) {
            const std::string name = "s" + std::to_string(i);
            const std::string value = i % 4 == 0 ? std::string(600 + i % 7, 'x') : std::to_string(i);
            ASSERT_EQ(session->Set(name, "k", value), store::EditResult::changed);
            expected += "[" + name + "]\nk=" + value + "\n";
        }
        ASSERT_TRUE(session->Commit(/*sync=*/false));
    }
    EXPECT_EQ(Get(file_), expected);
}

}  // namespace

// Who may change a file, and what a change keeps: a writer that may not
// write the file itself is refused, a replacement keeps the owner, group
// and extended attributes (ACLs among them), and a file that cannot be
// replaced (a bind mount) is written in place.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>

#include "store/profile_store.h"
#include "store/store_dir.h"

namespace {

using store::WritePrivateProfileString;

std::optional<std::string> Xattr(const std::string& path, const char* name) {
    char value[256];
    ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0) return std::nullopt;
    return std::string(value, size_t(size));
}

bool Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class FileAccess : public StoreDir {
protected:
    void SetUp() override {
        StoreDir::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
        ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    }
};

// The writer may write the directory but not the file: every change is
// refused and the file keeps its bytes, inode and owner.
TEST_F(FileAccess, WriteIsRefusedWhenTheFileItselfIsNotWritable) {
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
    };
    for (const Case& c : {Case{"own file of mode 0444", kNobody, 0444}, Case{"root's file of mode 0644", 0, 0644}}) {
        SCOPED_TRACE(c.what);
        const std::string file = Path("a.ini");
        const std::string bytes = "[s]\nk=old\n";
        Put(file, bytes);
        ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        struct stat before, after;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        EXPECT_EQ(AsNobody([&] {
                      return (WritePrivateProfileString("s", "k", "new", file.c_str()) != 0) |
                             (WritePrivateProfileString("s", "k", nullptr, file.c_str()) != 0) << 1 |
                             (WritePrivateProfileString("s", nullptr, nullptr, file.c_str()) != 0) << 2 |
                             (WritePrivateProfileString("s", "k", "old", file.c_str()) == 0) << 3;
                  }),
                  0)
            << "bits 1-4: a set, a delete, a section delete not refused, 8: an unchanged write refused";
        EXPECT_EQ(Get(file), bytes);
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"});
        std::filesystem::remove(file);
    }
}

// Another user's file that the writer may write, in a directory it may
// write: a new file could not be given the owner, so the file is written
// in place and stays its owner's.
TEST_F(FileAccess, FileTheWriterCannotGiveAwayIsWrittenInPlace) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\nk=old\n");
    ASSERT_EQ(chown(file.c_str(), 1234, 1234), 0);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    test_support::TempDir elsewhere;  // a second name: only an in-place write shows through it
    const std::string link = elsewhere.File("link.ini");
    ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
    EXPECT_EQ(AsNobody([&] { return WritePrivateProfileString("s", "k", "new", file.c_str()) != 0 ? 0 : 1; }), 0);
    EXPECT_EQ(Get(file), "[s]\nk=new\n");
    EXPECT_EQ(Get(link), Get(file)) << "replaced instead of written in place";
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 1234u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
}

// A replacement carries the file's extended attributes over: a user
// attribute and an access ACL (which is the attribute
// system.posix_acl_access), and gets no ACL the file did not have.
TEST_F(FileAccess, ReplacementKeepsExtendedAttributesAndAcl) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\n");
    if (setxattr(file.c_str(), "user.origin", "kept", 4, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
    if (!Sh("setfacl -m u:1234:rw,g:5678:r " + file)) GTEST_SKIP() << "no ACLs here (or no setfacl, package acl)";
    const std::optional<std::string> acl = Xattr(file, "system.posix_acl_access");
    ASSERT_TRUE(acl);
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_NE(WritePrivateProfileString("s", "k", "v", file.c_str()), 0);
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    ASSERT_NE(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(Get(file), "[s]\nk=v\n");
    EXPECT_EQ(Xattr(file, "user.origin"), "kept");
    EXPECT_EQ(Xattr(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(after.st_mode, before.st_mode);

    // A directory's default ACL reaches a new file, but not a replacement
    // of a file without an ACL.
    ASSERT_TRUE(Sh("setfacl -d -m u:1234:rwx " + dir_.string()));
    const std::string plain = Path("plain.ini");
    ASSERT_NE(WritePrivateProfileString("s", "k", "1", plain.c_str()), 0);
    ASSERT_TRUE(Xattr(plain, "system.posix_acl_access")) << "the default ACL was not inherited";
    ASSERT_TRUE(Sh("setfacl -b " + plain));
    ASSERT_NE(WritePrivateProfileString("s", "k", "2", plain.c_str()), 0);
    EXPECT_EQ(Xattr(plain, "system.posix_acl_access"), std::nullopt);
}

// A file bind-mounted over another name (as containers mount a
// configuration file): the name cannot be renamed over, so the file it
// shows is written in place.  The mount lives in a mount namespace of the
// child's own, so that nothing outlives the test.
TEST_F(FileAccess, BindMountedFileIsWrittenInPlace) {
    const std::string source = Path("src.ini"), shown = Path("app.ini");
    Put(source, "[s]\nk=old\n");
    Put(shown, "");
    test_support::Children children;
    const pid_t child = children.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(source.c_str(), shown.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(2);
        const bool written = WritePrivateProfileString("s", "k", "new", shown.c_str()) != 0;
        _exit(written && Get(shown) == "[s]\nk=new\n" ? 0 : 1);
    }
    const int code = test_support::ExitCode(children.Wait(child));
    if (code == 2) GTEST_SKIP() << "no bind mounts here";
    EXPECT_EQ(code, 0) << "the write through the mount failed (-1: it did not end)";
    EXPECT_EQ(Get(source), "[s]\nk=new\n");
    EXPECT_EQ(Get(shown), "");
    EXPECT_EQ(Listing(dir_.string()), (std::vector<std::string>{"app.ini", "src.ini"}));
}

}  // namespace

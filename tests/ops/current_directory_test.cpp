// Relative names resolve against the current directory for the section
// scan and the store's reads alike, also where the current directory's
// path is longer than PATH_MAX.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ops/ops_fixture.h"
#include "support/boxes.h"
#include "store/profile_store.h"

namespace {

using test_support::Array;

// Moves into a chain of folders whose path is over 4,450 bytes long, and
// back out (removing them) afterwards.
class DeepDirectory : public ::testing::Test {
protected:
    static constexpr int kDepth = 23;
    const std::string step_ = std::string(200, 'd');

    void SetUp() override {
        HostErrorClear();
        back_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(back_, 0);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        for (int i = 0; i < kDepth; ++i) {
            ASSERT_EQ(mkdir(step_.c_str(), 0700), 0);
            ASSERT_EQ(chdir(step_.c_str()), 0);
            ++entered_;
        }
        ASSERT_GT(dir_.path().size() + kDepth * (step_.size() + 1), 4450u);
        char cwd[PATH_MAX];
        ASSERT_EQ(getcwd(cwd, sizeof cwd), nullptr) << "the current directory should be deeper than PATH_MAX";
    }
    void TearDown() override {
        unlink("app.ini");
        for (; entered_ > 0; --entered_)
            if (chdir("..") != 0 || rmdir(step_.c_str()) != 0) break;
        if (back_ >= 0) {
            EXPECT_EQ(fchdir(back_), 0);
            close(back_);
        }
        EXPECT_EQ(HostErrorNumber(), 0) << "an error was left unchecked";
    }

    test_support::TempDir dir_;
    int back_ = -1;
    int entered_ = 0;
};

TEST_F(DeepDirectory, BothReadersFindARelativeName) {
    ASSERT_NE(INISETSTR("app.ini", "one", "k", "v"), 0);
    ASSERT_NE(INISETSTR("app.ini", "two", "k", "w"), 0);
    EXPECT_EQ(test_support::TakeString(INIGETSTR("app.ini", "two", "k", "")), "w");

    EXPECT_EQ(INIGETSECTIONCOUNT("app.ini"), 2);
    Array names(1, 2);
    EXPECT_EQ(INIGETSECTIONS("app.ini", names), 0);
    EXPECT_EQ((Names{names.At(1), names.At(2)}), (Names{"one", "two"}));
    HostWindow box = test_support::NewListBox();
    EXPECT_EQ(INIGETSECTIONSLISTBOX("app.ini", box), 2);
    test_support::DestroyBox(box);
    EXPECT_EQ(test_support::TakeError().code, 0);

    // The search that opens the file names a path that opens it again.
    store::FileRecord record;
    const int handle = store::OpenFile("app.ini", &record, 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(store::_lclose(handle), 0);
    const int fd = open(record.path, O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << record.path;
    if (fd >= 0) close(fd);
}

}  // namespace

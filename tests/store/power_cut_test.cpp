// Power cuts, for real: an ext4 image mounted with noauto_da_alloc (so the
// file system does not flush a file renamed over another on its own), a
// write, and then the image copied as the disk holds it at that moment,
// checked and read back as a machine would find it after the cut.
#include <fcntl.h>
#include <unistd.h>

#include "store/profile_store.h"
#include "store/scratch_fs.h"

namespace {

class PowerCut : public ScratchFs {
protected:
    // Makes the rename (and any metadata before it) reach the disk as the
    // journal's next commit would, without writing back any file's data:
    // an fsync of an unrelated new file commits the running transaction.
    void CommitJournal() {
        int fd = open((mount_ + "/witness").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "w", 1), 1);
        ASSERT_EQ(fsync(fd), 0);
        close(fd);
    }
    // The file as a machine would find it after a power cut now: the
    // image's bytes as the loop device wrote them, journal replayed by fsck.
    std::optional<std::string> AfterPowerCut(const std::string& name) {
        const std::string copy = Path("cut.img"), out = Path("cut.out");
        if (!Sh("cp --sparse=always " + image_ + " " + copy)) return std::nullopt;
        const int fsck = std::system(("e2fsck -fy " + copy + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(fsck) && WEXITSTATUS(fsck) <= 1) << "file system damaged, e2fsck status " << fsck;
        if (!Sh("debugfs -R 'dump /" + name + " " + out + "' " + copy)) return std::nullopt;
        return Get(out);
    }
};

// A write that has returned leaves the old content or the new after a
// power cut, never an empty or partial file.
TEST_F(PowerCut, WrittenFileSurvivesACutAfterTheRename) {
    if (!MountImage("noauto_da_alloc,commit=600")) GTEST_SKIP() << why_not_;
    const std::string file = mount_ + "/a.ini";
    const std::string old_value(64 * 1024, 'o'), new_value(64 * 1024, 'n');
    Put(file, "[s]\nk=" + old_value + "\n");
    ASSERT_TRUE(Sh("sync -f " + file));
    ASSERT_NE(store::WritePrivateProfileString("s", "k", new_value.c_str(), file.c_str()), 0);
    CommitJournal();
    std::optional<std::string> after = AfterPowerCut("a.ini");
    ASSERT_TRUE(after) << "the file is gone after the cut";
    EXPECT_TRUE(*after == "[s]\nk=" + new_value + "\n")
        << after->size() << " bytes: the commit renamed a file whose data was not on disk";
}

}  // namespace

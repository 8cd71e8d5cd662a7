// Files of many megabytes, in a test program of their own so that a quick
// run can leave them out (ctest -LE slow): memory stays within a small
// multiple of the file's size and every byte a write does not add is kept.
#include <fcntl.h>
#include <unistd.h>

#include "store/peak_memory.h"
#include "store/store_dir.h"
#include "store/profile_store.h"
#include "support/kill_rounds.h"

namespace {

using store::WritePrivateProfileString;

class BigFiles : public StoreDir {};

// The densest index a file can ask for: nothing but empty headers, each a
// record of its own, or nothing but empty entries of one section, which a
// write finds by a walk instead of an index too large for the cache.
TEST_F(BigFiles, DenseFilesStayWithinMemoryBound) {
    for (const std::string line : {"[]\n", "=\n"}) {
        SCOPED_TRACE(line);
        const std::string file = Path("dense.ini");
        std::string bytes = "[s]\n";
        size_t records = 1;
        for (; bytes.size() < (16 << 20);) {
            bytes += line;
            if (line[0] == '[') ++records;
        }
        Put(file, bytes);
        long peak = PeakKilobytes([&] {
            return Read(file, "s", "k") == "<none>" && WritePrivateProfileString("s", "k", "v", file.c_str()) != 0;
        });
        ExpectWithinMemoryBound(peak, bytes.size(), records);
        std::optional<std::string> after = Get(file);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->size(), bytes.size() + 4);
    }
}

// A 100 MB file: one read and one write, in bounded memory, every byte
// that the write does not add kept.  The file is written block by block
// and compared the same way, so the test itself holds little of it.
TEST_F(BigFiles, HundredMegabyteFile) {
    const std::string file = Path("huge.ini");
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i)
        block += "[b" + std::to_string(i) + "]\r\nname=value " + std::to_string(i) + "\r\n; a comment\r\nx\1y=z\r\n";
    constexpr int kBlocks = 100;
    {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < kBlocks; ++i) ASSERT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
        close(fd);
    }
    const size_t size = block.size() * kBlocks;
    long peak = PeakKilobytes([&] {
        return Read(file, "b7", "name") == "value 7" && WritePrivateProfileString("end", "k", "v", file.c_str()) != 0;
    });
    ExpectWithinMemoryBound(peak, size);

    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string got(block.size(), '\0');
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_EQ(read(fd, got.data(), got.size()), ssize_t(got.size()));
        ASSERT_EQ(got, block) << "block " << i;
    }
    char rest[64];
    ssize_t n = read(fd, rest, sizeof rest);
    close(fd);
    EXPECT_EQ(std::string(rest, n > 0 ? size_t(n) : 0), "[end]\r\nk=v\r\n");
}

// The quick suite's kill test, at many more random moments.
TEST_F(BigFiles, KilledRenamesAndClearsLeaveAWholeStateManyRounds) {
    test_support::KillRenamesAndClears(dir_.string(), 300, 20000);
}

}  // namespace

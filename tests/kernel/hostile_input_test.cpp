// The store against bytes it was not made for: control bytes, broken
// encodings, binary garbage, huge lines, huge files and very many sections.
// Each must read without a crash or a hang, keep every byte a write does not
// edit, and stay within a small multiple of the file's size in memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>

#include "kernel/temp_dir.h"
#include "platform/kernel/kernel.h"

namespace {

using namespace std::string_literals;
using kernel::GetPrivateProfileString;
using kernel::WritePrivateProfileString;

std::string Garbage(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string Read(const std::string& file, const char* section, const char* entry, size_t room = 256) {
    std::string buffer(room, '\0');
    int n = GetPrivateProfileString(section, entry, "<none>", buffer.data(), static_cast<int>(room), file.c_str());
    return buffer.substr(0, static_cast<size_t>(n));
}

// Peak memory of `work` run in a child process, beyond what the child had
// when it started; -1 when the work failed or the child died.
long PeakKilobytes(const std::function<bool()>& work) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(pipe_fds[0]);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        long grown = work() ? 0 : -1;
        getrusage(RUSAGE_SELF, &after);
        if (grown == 0) grown = after.ru_maxrss - before.ru_maxrss;
        _exit(write(pipe_fds[1], &grown, sizeof grown) == sizeof grown ? 0 : 1);
    }
    close(pipe_fds[1]);
    long grown = -1;
    if (read(pipe_fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? grown : -1;
}

// Generous: the file, a parsed copy and its index, with room to spare.  A
// file of nothing but tiny lines needs more: each header and each entry has
// an index record of fixed size (about 100 bytes for a section, 24 for an
// entry), allowed for by `records`; a copy too many or a growth that is not
// linear still fails.
long MemoryBoundKilobytes(size_t file_size, size_t records = 0) {
    return static_cast<long>((8 * file_size + 192 * records) / 1024) + 64 * 1024;
}

class HostileInput : public TempDir {};

struct Hostile {
    const char* what;
    std::string junk;  // laid around two sections the test edits
};

// Around the junk: "[s]" with k=old and "[t]" with j=x.  A value set in
// [s] must change only its value bytes; a section added and deleted again
// must leave the file as it was (bar a line ending the last line gains).
TEST_F(HostileInput, JunkAroundSectionsIsReadAndKeptByteForByte) {
    const Hostile cases[] = {
        {"NUL bytes", "a\0b=\0\n\0[\0]\n=\0\n"s},
        {"lone CRs", "\rx\ry=1\r\r"},
        {"Ctrl-Z", "\x1a\x1a[z]\x1a\n\x1a=\x1a\n"},
        {"byte-order mark inside", "\xEF\xBB\xBF[bom]\n\xEF\xBB\xBFk=1\n"},
        {"invalid UTF-8", "\xC3\x28\xA0\xA1\n\xF0\x28\x8C\xBC=\xF8\xA1\xA1\xA1\xA1\n[\xFE\xFF]\n"},
        {"binary garbage", Garbage(64 * 1024, 7)},
        {"1 MiB line", std::string(1 << 20, 'x') + "\n"},
        {"1 MiB line, no line ending", std::string(1 << 20, '=')},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& lead : {""s, "\xEF\xBB\xBF"s, c.junk}) {
            const std::string file = Path("h.ini");
            const std::string head = lead + "\n[s]\r\nk=";
            const std::string tail = "\r\n" + c.junk + "\n[t]\nj=x\n" + c.junk;
            Put(file, head + "old" + tail);
            EXPECT_EQ(Read(file, "s", "k"), "old");
            EXPECT_EQ(Read(file, "t", "j"), "x");
            Read(file, nullptr, nullptr, 1 << 16);
            Read(file, "s", nullptr, 1 << 16);

            ASSERT_NE(WritePrivateProfileString("s", "k", "new", file.c_str()), 0);
            EXPECT_EQ(Get(file), head + "new" + tail);
            const std::string before = *Get(file);
            ASSERT_NE(WritePrivateProfileString("added", "e", "1", file.c_str()), 0);
            EXPECT_EQ(Read(file, "added", "e"), "1");
            ASSERT_NE(WritePrivateProfileString("added", nullptr, nullptr, file.c_str()), 0);
            const std::string after = *Get(file);
            EXPECT_EQ(after.substr(0, before.size()), before);
            EXPECT_LE(after.size(), before.size() + 2) << "only a line ending may be added";
        }
    }
}

// A huge line as a value reads back whole, and rewriting its neighbour keeps it.
TEST_F(HostileInput, MegabyteValueReadsWholeAndStays) {
    const std::string file = Path("h.ini");
    const std::string big = Garbage(1 << 20, 3);
    std::string value;
    for (char c : big) value += (c == '\n' || c == '\r' || c == '\0') ? 'n' : c;
    value.front() = value.back() = 'v';  // no blank or quote at either end
    Put(file, "[s]\nbig=" + value + "\nk=1\n");
    EXPECT_EQ(Read(file, "s", "big", value.size() + 1), value);
    ASSERT_NE(WritePrivateProfileString("s", "k", "2", file.c_str()), 0);
    EXPECT_EQ(Get(file), "[s]\nbig=" + value + "\nk=2\n");
}

// 100,000 sections: listed, read, one deleted, one added, all in bounded memory.
TEST_F(HostileInput, HundredThousandSections) {
    const std::string file = Path("many.ini");
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += "[s" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    Put(file, bytes);
    long peak = PeakKilobytes([&] {
        std::string list = Read(file, nullptr, nullptr, 2 << 20);
        return std::count(list.begin(), list.end(), '\0') == 100000 && Read(file, "s99999", "k") == "99999" &&
               WritePrivateProfileString("s50000", nullptr, nullptr, file.c_str()) != 0 &&
               WritePrivateProfileString("new", "k", "v", file.c_str()) != 0;
    });
    ASSERT_GE(peak, 0) << "the work failed";
    EXPECT_LT(peak, MemoryBoundKilobytes(bytes.size()));
    RecordProperty("peak_kib", std::to_string(peak));
    std::string expected = bytes;
    const std::string gone = "[s50000]\nk=50000\n";
    expected.erase(expected.find(gone), gone.size());
    EXPECT_EQ(Get(file), expected + "[new]\nk=v\n");
}

// The densest index a file can ask for: nothing but empty headers, or
// nothing but empty entries.
TEST_F(HostileInput, DenseFilesStayWithinMemoryBound) {
    for (const std::string line : {"[]\n", "=\n"}) {
        SCOPED_TRACE(line);
        const std::string file = Path("dense.ini");
        std::string bytes = "[s]\n";
        size_t records = 1;
        for (; bytes.size() < (16 << 20); ++records) bytes += line;
        Put(file, bytes);
        long peak = PeakKilobytes([&] {
            return Read(file, "s", "k") == "<none>" && WritePrivateProfileString("s", "k", "v", file.c_str()) != 0;
        });
        ASSERT_GE(peak, 0) << "the work failed";
        EXPECT_LT(peak, MemoryBoundKilobytes(bytes.size(), records));
        RecordProperty(line == "=\n" ? "entries_peak_kib" : "headers_peak_kib", std::to_string(peak));
        std::optional<std::string> after = Get(file);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->size(), bytes.size() + 4);
    }
}

// A 100 MB file: one read and one write, in bounded memory, every byte
// that the write does not add kept.  The file is written block by block
// and compared the same way, so the test itself holds little of it.
TEST_F(HostileInput, HundredMegabyteFile) {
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
    ASSERT_GE(peak, 0) << "the work failed";
    EXPECT_LT(peak, MemoryBoundKilobytes(size));
    RecordProperty("peak_kib", std::to_string(peak));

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

}  // namespace

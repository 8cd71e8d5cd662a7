// The store against bytes it was not made for: control bytes, broken
// encodings, binary garbage, huge lines and very many sections (huge files
// are in tests/slow).
// Each must read without a crash or a hang, keep every byte a write does not
// edit, and stay within a small multiple of the file's size in memory.
#include <algorithm>
#include <random>

#include "store/peak_memory.h"
#include "store/store_dir.h"
#include "store/profile_store.h"

namespace {

using namespace std::string_literals;
using store::WritePrivateProfileString;

std::string Garbage(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class HostileInput : public StoreDir {};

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
    ExpectWithinMemoryBound(peak, bytes.size());
    std::string expected = bytes;
    const std::string gone = "[s50000]\nk=50000\n";
    expected.erase(expected.find(gone), gone.size());
    EXPECT_EQ(Get(file), expected + "[new]\nk=v\n");
}

}  // namespace

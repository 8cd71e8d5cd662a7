// The section scan reads the file's text itself: which lines are headers,
// and what each one names.
#include <gtest/gtest.h>
#include <fcntl.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "lib/frame/errors.h"
#include "lib/profile/section_scan.h"
#if !defined(_WIN32)
#include "store/document_cache.h"
#include "store/profile_store.h"
#endif
#include "support/test_support.h"

namespace pelko {
namespace {

using namespace std::string_literals;
using test_support::TempDir;
using test_support::WriteFile;

class SectionScan : public ::testing::Test {
protected:
    std::vector<std::string> Scan(const std::string& bytes, size_t* count = nullptr) {
        WriteFile(path_, bytes);
        std::vector<std::string> names;
        const ScanResult r = ScanSectionHeaders(path_.c_str(), [&](const char* name) { names.emplace_back(name); });
        EXPECT_EQ(r.close_status, 0);
        EXPECT_EQ(r.count, names.size());
        if (count) *count = r.count;
        return names;
    }

    // The names an action saw that raises at the second one.
    std::vector<std::string> ScanRaisingAtTheSecondName() {
        std::vector<std::string> seen;
        EXPECT_THROW(ScanSectionHeaders(path_.c_str(),
                                        [&](const char* name) {
                                            seen.emplace_back(name);
                                            if (seen.size() == 2) throw Raised{9};
                                        }),
                     Raised);
        return seen;
    }

    TempDir dir_;
    std::string path_ = dir_.File("scan.ini");
};

struct LineCase {
    std::string line;  // before its LF
    std::vector<std::string> names;
};

TEST_F(SectionScan, JudgesEachLineByItsFirstByteAndFirstBracket) {
    const std::vector<LineCase> cases = {
        {"[Colors]", {"Colors"}},
        {"[]", {""}},
        {"[ Colors ]", {" Colors "}},
        {"[Colors] ; screen", {"Colors"}},
        {"[Colors]]x", {"Colors"}},
        {"[Colors]=1", {"Colors"}},
        {"[[Colors]", {"[Colors"}},
        {"[Colors", {}},
        {" [Colors]", {}},
        {"\t[Colors]", {}},
        {";[Colors]", {}},
        {"Colors=[x]", {}},
        {"[Col\0ors]"s, {}},
        {"\0[Colors]"s, {}},
        {"[Colors\r]", {"Colors\r"}},
        {"[a;b=c[d]", {"a;b=c[d"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scan(c.line + "\n"), c.names) << "line: " << c.line;
    }
}

TEST_F(SectionScan, ReadsTheFileAsText) {
    EXPECT_EQ(Scan("[A]\r\nx=1\r\n[B]\r\n"), (std::vector<std::string>{"A", "B"})) << "CR LF";
    EXPECT_EQ(Scan("[A]\n[B]"), (std::vector<std::string>{"A", "B"})) << "last line without LF";
    EXPECT_EQ(Scan("[A\r"), (std::vector<std::string>{})) << "a lone CR at the end stays and is no bracket";
    EXPECT_EQ(Scan("[A]\n\x1A[B]\n[C]\n"), (std::vector<std::string>{"A"})) << "Ctrl-Z ends the text";
    EXPECT_EQ(Scan("[A\x1A]\n"), (std::vector<std::string>{})) << "Ctrl-Z inside a header";
    EXPECT_EQ(Scan("[Colors]\n[Fonts]\n[Colors]\n"), (std::vector<std::string>{"Colors", "Fonts", "Colors"}));
    EXPECT_EQ(Scan("; only comments\nkey=value\n\n"), (std::vector<std::string>{}));
}

TEST_F(SectionScan, SkipsAUtf8ByteOrderMarkAtTheVeryStartOnly) {
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(Scan(bom + "[A]\n[B]\n"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Scan(bom + "[A]"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Scan(bom), (std::vector<std::string>{}));
    EXPECT_EQ(Scan(bom + std::string(1023, 'x') + "[C]\n"), (std::vector<std::string>{"C"})) << "pieces count after it";
    EXPECT_EQ(Scan("[A]\n" + bom + "[B]\n"), (std::vector<std::string>{"A"})) << "not at the start";
    EXPECT_EQ(Scan(bom + bom + "[A]\n"), (std::vector<std::string>{})) << "only one mark is skipped";
    EXPECT_EQ(Scan("\xEF\xBB[A]\n"), (std::vector<std::string>{})) << "part of a mark is text";
    EXPECT_EQ(Scan(""), (std::vector<std::string>{}));
}

TEST_F(SectionScan, SplitsLongLinesIntoPiecesOf1023Bytes) {
    const std::string n1021(1021, 'n');
    EXPECT_EQ(Scan("[" + n1021 + "]\n"), std::vector<std::string>{n1021});
    EXPECT_EQ(Scan("[" + n1021 + "]\r\n"), std::vector<std::string>{n1021}) << "the CR of CR LF is no text";
    EXPECT_EQ(Scan("[" + std::string(1022, 'n') + "]\n"), std::vector<std::string>{});
    EXPECT_EQ(Scan(std::string(1023, 'x') + "[Colors]\n"), std::vector<std::string>{"Colors"});
    EXPECT_EQ(Scan(std::string(1023, 'x') + "\r\n[Colors]\n"), std::vector<std::string>{"Colors"});
    EXPECT_EQ(Scan(std::string(1022, 'x') + "\r\n[Colors]\n"), std::vector<std::string>{"Colors"});
    EXPECT_EQ(Scan(std::string(2046, 'x') + "[Colors]"), std::vector<std::string>{"Colors"}) << "third piece";
    EXPECT_EQ(Scan(std::string(1024, 'x') + "[Colors]\n"), std::vector<std::string>{});
}

TEST_F(SectionScan, HeadersAcrossReadBlocksAreFound) {
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 20000; ++i) {
        expected.push_back("S" + std::to_string(i));
        text += "[" + expected.back() + "]\r\nkey=" + std::string(static_cast<size_t>(i % 37), 'v') + "\r\n";
    }
    EXPECT_EQ(Scan(text), expected);
}

// A reader of `text` that hands out at most `most` bytes per read, and
// fails with -1 where the text runs out when `fails` is set.
class SplitText {
public:
    SplitText(std::string text, size_t most, bool fails = false) : text_(std::move(text)), most_(most), fails_(fails) {}
    long operator()(char* buffer, size_t size) {
        if (at_ == text_.size()) return fails_ ? -1 : 0;
        const size_t n = std::min({size, most_, text_.size() - at_});
        std::memcpy(buffer, text_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }

private:
    std::string text_;
    size_t most_;
    bool fails_;
    size_t at_ = 0;
};

std::vector<std::string> ScanText(SplitText read) {
    std::vector<std::string> names;
    const size_t count = ScanSectionHeaderText(read, [&](const char* name) { names.emplace_back(name); });
    EXPECT_EQ(count, names.size());
    return names;
}

// Headers where the search must know where their line began: right after
// long lines, a whole number of pieces into a line, after a CR LF; a line
// end as the byte at which the search's second block starts when each
// read fills its buffer (65,537 bytes in).
std::string SplitTestText() {
    std::string text = "[A]\r\n" + std::string(1023, 'x') + "[B]\r\n" + std::string(1022, 'x') + "\r\n[C]\n";
    for (int i = 0; i < 300; ++i) text += "k=v\r\n";
    text += "[D]\r\n" + std::string(1024, 'y') + "[no]\n";
    while (text.size() < 65530) text += "key=value\n";
    text += std::string(65537 - text.size(), 'q') + "\n" + std::string(1023, 'x') + "[E]\n";
    return text + "[F]\n" + std::string(2046, 'z') + "[G]";
}

TEST(SectionScanText, FindsTheSameHeadersHoweverTheReadsSplitTheText) {
    const std::string text = SplitTestText();
    ASSERT_EQ(text[65537], '\n');
    const std::vector<std::string> expected{"A", "B", "C", "D", "E", "F", "G"};
    const size_t splits[] = {1, 2, 3, 7, 1023, 1024, 1025, 4096, 65536, 65536 + 1025, SIZE_MAX};
    for (size_t most : splits) EXPECT_EQ(ScanText(SplitText(text, most)), expected) << "reads of at most " << most;
}

// A failed read ends the text: the line it cut is dropped, the whole lines
// before it are judged.
TEST(SectionScanText, AFailedReadDropsOnlyTheLineInProgress) {
    const std::string before = "[A]\n" + std::string(3000, '-') + "\n";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {before + "[B]\n[C]", {"A", "B"}},
        {before + "[B]\n", {"A", "B"}},
        {"[B]", {}},
        {"", {}},
    };
    for (const auto& [text, names] : cases)
        for (size_t most : {size_t{1}, size_t{SIZE_MAX}})
            EXPECT_EQ(ScanText(SplitText(text, most, true)), names) << text.size() << " bytes, reads of " << most;
}

TEST_F(SectionScan, AMissingFileRaisesNotFoundAndNothingIsRead) {
    HostErrorClear();
    int calls = 0;
    EXPECT_THROW(ScanSectionHeaders(dir_.File("missing.ini").c_str(), [&](const char*) { ++calls; }), Raised);
    EXPECT_EQ(test_support::TakeError(), (test_support::RaisedError{20013, "INI file not found."}));
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(ScanSectionHeaders(dir_.path().c_str(), {}), Raised) << "a directory is not a file";
    test_support::TakeError();
}

TEST_F(SectionScan, ARaiseInTheActionEndsTheScanAndClosesTheFile) {
    WriteFile(path_, "[A]\n[B]\n[C]\n");
    const size_t before = test_support::OpenDescriptors();
    EXPECT_EQ(ScanRaisingAtTheSecondName(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(test_support::OpenDescriptors(), before);
}

#if !defined(_WIN32)  // the names are kept by the Linux profile store

// A file that has not changed since a whole scan is not read again; every
// change behind the kept names shows at the next scan.
class KeptScan : public SectionScan {
protected:
    void SetUp() override { store::cache::Clear(); }
    void TearDown() override {
        store::cache::SetTimeSource({});
        store::cache::Clear();
    }

    // A file is proof of its content only once it has not changed for a
    // second (until then every scan reads it): a clock two seconds ahead
    // lets the files settle at once.
    static void LetTheFilesSettle() {
        store::cache::SetTimeSource({[] {
            timespec now{};
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            return (int64_t{now.tv_sec} + 2) * 1'000'000'000 + now.tv_nsec;
        }});
    }
    static uint64_t KeptUses() { return store::cache::GetStats().kept_uses; }

    std::vector<std::string> ScanOf(const std::string& file) {
        std::vector<std::string> names;
        ScanSectionHeaders(file.c_str(), [&](const char* name) { names.emplace_back(name); });
        return names;
    }

    // A file too small for the store's bookkeeping is cheap to read and is
    // not kept: a comment makes room.
    static std::string Padded(const std::string& text) { return text + ";" + std::string(2000, '-') + "\n"; }

    // Bytes overwritten in place, as another program would: same inode,
    // same size.
    static void Overwrite(const std::string& file, off_t at, const std::string& bytes) {
        int fd = open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
};

TEST_F(KeptScan, AnUnchangedFileIsScannedOnce) {
    WriteFile(path_, Padded("[A]\n[ B ]\n[]\nx=[y]\n[A]\n"));
    LetTheFilesSettle();
    const std::vector<std::string> names{"A", " B ", "", "A"};
    EXPECT_EQ(ScanOf(path_), names);
    const uint64_t before = KeptUses();
    EXPECT_EQ(ScanOf(path_), names);
    const ScanResult counted = ScanSectionHeaders(path_.c_str(), {});
    EXPECT_EQ(counted.count, 4);
    EXPECT_EQ(counted.close_status, 0);
    EXPECT_EQ(KeptUses(), before + 2);

    // An action that raises ends a walk of the kept names as it ends a scan.
    EXPECT_EQ(ScanRaisingAtTheSecondName(), (std::vector<std::string>{"A", " B "}));
}

TEST_F(KeptScan, EveryChangeBehindTheKeptNamesIsSeen) {
    const std::string same = dir_.File("same.ini"), renamed = dir_.File("renamed.ini"),
                      removed = dir_.File("removed.ini"), written = dir_.File("written.ini");
    const std::string files[] = {same, renamed, removed, written};
    for (const std::string& file : files) WriteFile(file, Padded("[one]\n[two]\n"));
    LetTheFilesSettle();
    for (const std::string& file : files) ASSERT_EQ(ScanOf(file), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(store::cache::GetStats().kept, 4u);

    // A write of the store: what was kept for the old content goes with it.
    ASSERT_NE(store::WritePrivateProfileString("three", "k", "v", written.c_str()), 0);
    EXPECT_EQ(store::cache::GetStats().kept, 3u);
    EXPECT_EQ(ScanOf(written), (std::vector<std::string>{"one", "two", "three"}));

    Overwrite(same, 1, "ONE");
    EXPECT_EQ(ScanOf(same), (std::vector<std::string>{"ONE", "two"}));

    WriteFile(renamed + ".new", Padded("[new]\n"));
    ASSERT_EQ(std::rename((renamed + ".new").c_str(), renamed.c_str()), 0);
    EXPECT_EQ(ScanOf(renamed), (std::vector<std::string>{"new"}));

    ASSERT_EQ(unlink(removed.c_str()), 0);
    EXPECT_THROW(ScanOf(removed), Raised);
    EXPECT_EQ(test_support::TakeError(), (test_support::RaisedError{20013, "INI file not found."}));
}

// Names read from a file that changed while it was read are not kept:
// not when another program overwrote it in place, also where the change
// has settled by the end of the read (the clock ahead); not when the store
// committed a new content meanwhile, whose copy it trusts at once.  The
// change comes while the scan hands on the first name, after the read.
TEST_F(KeptScan, NamesReadAcrossAChangeAreNotKept) {
    struct Change {
        const char* what;
        void (*make)(const std::string& file);
        std::vector<std::string> after;
    };
    const Change changes[] = {
        {"overwritten in place", [](const std::string& file) { Overwrite(file, 1, "ONE"); }, {"ONE", "two"}},
        {"committed by the store",
         [](const std::string& file) {
             ASSERT_NE(store::WritePrivateProfileString("three", "k", "v", file.c_str()), 0);
         },
         {"one", "two", "three"}},
    };
    LetTheFilesSettle();
    for (const Change& change : changes) {
        WriteFile(path_, Padded("[one]\n[two]\n"));
        bool changed = false;
        ScanSectionHeaders(path_.c_str(), [&](const char*) {
            if (!changed) change.make(path_);
            changed = true;
        });
        EXPECT_EQ(ScanOf(path_), change.after) << change.what;
    }
}

// A change of the same size within the timestamp tick of the read can
// leave the file's status as it was: names read from a file that changed
// less than a second before are never kept.
TEST_F(KeptScan, AChangeOfTheSameSizeWithinTheTickIsSeen) {
    for (int round = 0; round < 20; ++round) {
        WriteFile(path_, Padded("[aaa]\n[bbb]\n"));
        ASSERT_EQ(ScanOf(path_), (std::vector<std::string>{"aaa", "bbb"}));
        Overwrite(path_, 1, "AAA");
        ASSERT_EQ(ScanOf(path_), (std::vector<std::string>{"AAA", "bbb"})) << "round " << round;
    }
    EXPECT_EQ(store::cache::GetStats().kept, 0u);
}

#endif  // !_WIN32

}  // namespace
}  // namespace pelko

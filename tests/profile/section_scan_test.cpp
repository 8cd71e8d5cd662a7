// The section scan reads the file's text itself: which lines are headers,
// and what each one names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/frame/errors.h"
#include "lib/profile/section_scan.h"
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
    std::vector<std::string> seen;
    EXPECT_THROW(ScanSectionHeaders(path_.c_str(),
                                    [&](const char* name) {
                                        seen.emplace_back(name);
                                        if (seen.size() == 2) throw Raised{9};
                                    }),
                 Raised);
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(test_support::OpenDescriptors(), before);
}

}  // namespace
}  // namespace pelko

// Reading and writing single values through the exports.
#include "ops/ops_fixture.h"

namespace {

using test_support::RaisedError;

// A missing entry, section or file leads to the default; an entry that is present but empty does
// not.
TEST_F(OpsTest, GetStrGivesTheValueOrTheDefault) {
    Write("[S]\nkey=value\nempty=\n");
    EXPECT_EQ(Get("S", "key", "d"), "value");
    EXPECT_EQ(Get("S", "missing", "d"), "d");
    EXPECT_EQ(Get("Other", "key", "d"), "d");
    EXPECT_EQ(INIGETSTR(file(), "S", "missing", ""), 0u) << "null handle for an empty text";
    EXPECT_EQ(INIGETSTR(file(), "S", "empty", "d"), 0u) << "an empty value is not a missing entry";
    EXPECT_EQ(test_support::TakeString(INIGETSTR(dir_.File("none.ini").c_str(), "S", "key", "d")), "d");
}

TEST_F(OpsTest, GetStrReturnsAtMost1023Bytes) {
    const std::string long_value(1500, 'v');
    Write("[S]\nkey=" + long_value + "\n");
    // Of the 1500 bytes stored, the first 1023 come back and no error is raised for the rest.
    EXPECT_EQ(Get("S", "key"), long_value.substr(0, 1023));
}

TEST_F(OpsTest, SetIntWritesPlainDecimalText) {
    // The cases include both ends of the int16_t range. The last one, -1, is what the content
    // check after the loop expects.
    const std::vector<std::pair<int16_t, std::string>> cases = {
        {-32768, "-32768"}, {0, "0"}, {7, "7"}, {32767, "32767"}, {-1, "-1"}};
    for (const auto& [value, text] : cases) {
        EXPECT_NE(INISETINT(file(), "S", "n", value), 0);
        EXPECT_EQ(Get("S", "n"), text);
        // The default 99 is none of the written values, so a failed lookup cannot pass for a
        // correct read.
        EXPECT_EQ(INIGETINT(file(), "S", "n", 99), value);
    }
    EXPECT_EQ(Content(), AsWritten("[S]\nn=-1\n"));
}

TEST_F(OpsTest, GetIntGivesTheDefaultForAMissingValue) {
    Write("[S]\nempty=\n");
    EXPECT_EQ(INIGETINT(file(), "S", "missing", -5), -5);
    // An empty value counts as missing for INIGETINT, unlike for INIGETSTR, which does not fall
    // back to its default there.
    EXPECT_EQ(INIGETINT(file(), "S", "empty", 12), 12);
    EXPECT_EQ(INIGETINT(dir_.File("none.ini").c_str(), "S", "x", 3), 3);
}

TEST_F(OpsTest, SetStrCreatesReplacesAndDeletes) {
    // No file exists yet: the first write creates it together with the section. Setting "a" again
    // replaces its value in place, so it stays ahead of "b".
    EXPECT_NE(INISETSTR(file(), "S", "a", "1"), 0);
    EXPECT_NE(INISETSTR(file(), "S", "b", "2"), 0);
    EXPECT_NE(INISETSTR(file(), "S", "a", "3"), 0);
    EXPECT_EQ(Content(), AsWritten("[S]\na=3\nb=2\n"));
    EXPECT_NE(INISETSTR(file(), "S", "a", nullptr), 0) << "a null value deletes the entry";
    EXPECT_EQ(Content(), AsWritten("[S]\nb=2\n"));
    EXPECT_NE(INISETSTR(file(), "S", nullptr, nullptr), 0) << "a null entry and value delete the section";
    EXPECT_EQ(Get("S", "b", "gone"), "gone");
}

TEST_F(OpsTest, ARefusedWriteRaisesAndLeavesTheFileAsItWas) {
    // The text has CR LF line ends already, so the unchanged file compares equal on both platforms
    // without AsWritten.
    const std::string before = "[S]\r\nkey=old\r\n";
    Write(before);
    if (!test_support::kWindows) {
        // A value holding a line break would inject a line: the Linux store
        // refuses it (Windows writes it: tests/windows).
        INISETSTR(file(), "S", "key", "x\n[Evil]");
        EXPECT_EQ(Error(), (RaisedError{20015, "INI file write failure."}));
    }
    // The path is a directory, which cannot be written as a file, so this refusal is expected on
    // Windows too.
    INISETINT(dir_.path().c_str(), "S", "key", 1);
    EXPECT_EQ(Error(), (RaisedError{20015, "INI file write failure."}));
    EXPECT_EQ(Content(), before);
}

// Writes after which the section list (which reads the file by its own,
// simpler rules) would find other sections than the store.
TEST_F(OpsTest, AWriteTheSectionListWouldReadOtherwiseIsRefused) {
    if (test_support::kWindows) GTEST_SKIP() << "describes the Linux store: Windows writes these (docs/windows.md)";
    const std::string before = "[S]\nkey=old\n[T]\nx=1\n";
    // "[" and 1022 bytes fill a 1023-byte piece and leave no room for the "]", so the section list
    // would miss this header.
    const std::string long_name(1022, 'n');
    const std::string piece_value = std::string(1021, 'a') + "[fake]";  // "k=" and 1021 bytes fill a piece
    struct Hole {
        const char* what;
        const char* section;
        const char* entry;
        const char* value;
    };
    // The Ctrl-Z in the value for S would end the text for the section list and hide [T], while
    // the store would still find it.
    for (const Hole& hole :
         {Hole{"Ctrl-Z in a value", "S", "key", "new\x1a[U]"}, Hole{"Ctrl-Z in an entry name", "T", "y\x1az", "1"},
          Hole{"a section name holding ]", "a]b", "k", "v"},
          Hole{"a section name longer than the scan reports", long_name.c_str(), "k", "v"},
          Hole{"[ at the start of a 1023-byte piece", "S", "k", piece_value.c_str()}}) {
        SCOPED_TRACE(hole.what);
        Write(before);
        // A refused write is reported twice, by the return value 0 and by a raised error, which
        // must be taken before the next round.
        EXPECT_EQ(INISETSTR(file(), hole.section, hole.entry, hole.value), 0);
        EXPECT_EQ(Error(), (RaisedError{20015, "INI file write failure."}));
        EXPECT_EQ(Content(), before);
        EXPECT_EQ(INIGETSECTIONCOUNT(file()), 2);
    }
}

}  // namespace

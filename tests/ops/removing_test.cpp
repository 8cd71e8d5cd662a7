// Removing, clearing and flushing.
#include "ops/ops_fixture.h"

namespace {

using test_support::RaisedError;

// Clearing leaves the line as "cleared=", so the entry still counts and reads as empty; deleting
// takes the line away, so a read falls back to the default.
TEST_F(OpsTest, ClearKeepsTheEntryWhileDeleteRemovesIt) {
    Write("[S]\nkeep=1\ncleared=2\ndeleted=3\n");
    EXPECT_NE(INICLEARENTRY(file(), "S", "cleared"), 0);
    EXPECT_NE(INIDELETEENTRY(file(), "S", "deleted"), 0);
    EXPECT_EQ(Entries("S"), (Names{"keep", "cleared"}));
    // The default is passed but not used: the entry exists, and its empty value comes back as the
    // null handle. The raw return is compared because Get would turn it into "".
    EXPECT_EQ(INIGETSTR(file(), "S", "cleared", "default"), 0u);
    EXPECT_EQ(Get("S", "deleted", "default"), "default");
    EXPECT_NE(INICLEARENTRY(file(), "S", "new"), 0) << "clearing a missing entry creates it";
    EXPECT_EQ(Content(), AsWritten("[S]\nkeep=1\ncleared=\nnew=\n"));
}

TEST_F(OpsTest, DeleteSectionEmptiesItsKeyList) {
    Write("[A]\na=1\n[B]\nb=2\n");
    EXPECT_NE(INIDELETESECTION(file(), "A"), 0);
    EXPECT_EQ(INIGETENTRYCOUNT(file(), "A"), 0);
    EXPECT_EQ(Content(), AsWritten("[B]\nb=2\n"));
    // Deleting what is not there still returns nonzero, for a missing section and for a missing
    // file alike.
    EXPECT_NE(INIDELETESECTION(file(), "Missing"), 0);
    EXPECT_NE(INIDELETEENTRY(dir_.File("none.ini").c_str(), "A", "a"), 0);
    EXPECT_FALSE(test_support::Exists(dir_.File("none.ini"))) << "a delete creates no file";
}

TEST_F(OpsTest, ClearSectionReturnsTheListsByteCount) {
    Write("[S]\na=1\nbb=2\n[T]\n");
    // The names are counted with their NULs: "a" takes 2 bytes and "bb" takes 3, which gives 5.
    // The values play no part.
    EXPECT_EQ(INICLEARSECTION(file(), "S"), 5);
    EXPECT_EQ(Content(), AsWritten("[S]\na=\nbb=\n[T]\n"));
    EXPECT_EQ(INICLEARSECTION(file(), "T"), 0);
    EXPECT_EQ(INICLEARSECTION(file(), "Missing"), 0);
    EXPECT_EQ(INICLEARSECTION(dir_.File("none.ini").c_str(), "S"), 0);
    EXPECT_FALSE(test_support::Exists(dir_.File("none.ini")));
}

TEST_F(OpsTest, ClearSectionStopsAtTheFirstRefusedClear) {
    if (test_support::kWindows) GTEST_SKIP() << "describes the Linux store: Windows writes any name it is given";
    // "[b" is an entry (the line has no "]"), but the store refuses to write
    // a name that starts with "[", since it would read back as a header.
    Write("[S]\na=1\n[b=2\nc=3\n");
    // The "a" before the refused name stays cleared, so a failure part way is not undone. Error()
    // must take the raised error, or TearDown fails the test.
    INICLEARSECTION(file(), "S");
    EXPECT_EQ(Error(), (RaisedError{20015, "INI file write failure."}));
    EXPECT_EQ(Content(), "[S]\na=\n[b=2\nc=3\n") << "a cleared, [b and c kept";
}

TEST_F(OpsTest, FlushSucceedsForAFileAndRaisesWhenRefused) {
    if (test_support::kWindows)
        GTEST_SKIP() << "describes the Linux store: Windows' flush always returns 0 (tests/windows)";
    Write("[S]\na=1\n");
    EXPECT_NE(INIFLUSHCACHE(file()), 0);
    const std::string under_file = path_ + "/inside.ini";
    // The parent of this path is a regular file, so nothing can be opened beneath it.
    INIFLUSHCACHE(under_file.c_str());
    EXPECT_EQ(Error(), (RaisedError{20016, "INI file cache flush failure."}));
}

// The list holds about a fifth of the names; the clear reaches them all
// and still returns the list's byte count.
TEST_F(OpsTest, ClearSectionReachesNamesBeyondTheList) {
    std::string before = "[Big]\n", after = "[Big]\n";
    for (int i = 0; i < 500; ++i) {
        // Counting from 1000 keeps the number at four digits, so a name is 16 bytes, or 17 with
        // its NUL. 1022 bytes then hold 60 whole names of the 500.
        const std::string name = "name_number_" + std::to_string(1000 + i);
        before += name + "=value " + std::to_string(i) + "\n";
        after += name + "=\n";
    }
    Write(before + "[Next]\nk=v\n");
    EXPECT_EQ(INICLEARSECTION(file(), "Big"), 1022) << "a list cut at 1024 bytes";
    EXPECT_EQ(Content(), AsWritten(after + "[Next]\nk=v\n"));
}

}  // namespace

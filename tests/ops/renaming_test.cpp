// Renaming sections and entries loses nothing.
#include "ops/ops_fixture.h"

namespace {

using test_support::RaisedError;

TEST_F(OpsTest, EmptyNewNamesAreRefusedBeforeAnyAccess) {
    const std::string before = "[S]\na=1\n";
    Write(before);
    INIRENAMESECTION(file(), "Missing", "");
    EXPECT_EQ(Error(), (RaisedError{20017, "Section name is missing."}));
    INIRENAMEENTRY(file(), "S", "missing", "");
    EXPECT_EQ(Error(), (RaisedError{20018, "Entry name is missing."}));
    INIRENAMEENTRY(dir_.File("none.ini").c_str(), "S", "a", "");
    EXPECT_EQ(Error(), (RaisedError{20018, "Entry name is missing."}));
    EXPECT_EQ(Content(), before);
}

TEST_F(OpsTest, RenameSectionMovesEveryEntryAndDeletesTheOld) {
    Write("; top\n[Old]\na=1\nb=two words\nc=\n[Other]\nx=9\n");
    EXPECT_NE(INIRENAMESECTION(file(), "Old", "New"), 0);
    EXPECT_EQ(Content(), AsWritten("; top\n[Other]\nx=9\n[New]\na=1\nb=two words\nc=\n"));
}

TEST_F(OpsTest, RenameSectionWithoutEntriesChangesNothing) {
    const std::string before = "[Empty]\n; note\n[S]\na=1\n";
    Write(before);
    EXPECT_EQ(INIRENAMESECTION(file(), "Empty", "New"), 0);
    EXPECT_EQ(INIRENAMESECTION(file(), "Missing", "New"), 0);
    EXPECT_EQ(INIRENAMESECTION(dir_.File("none.ini").c_str(), "S", "New"), 0);
    EXPECT_EQ(Content(), before);
}

TEST_F(OpsTest, RenameSectionOntoAnExistingSectionMergesIntoIt) {
    Write("[Old]\nshared=moved\nonly_old=1\n[New]\nshared=was\nonly_new=2\n");
    EXPECT_NE(INIRENAMESECTION(file(), "Old", "New"), 0);
    EXPECT_EQ(Content(), AsWritten("[New]\nshared=moved\nonly_new=2\nonly_old=1\n"));
}

TEST_F(OpsTest, RenameSectionToTheSameNameKeepsEverything) {
    Write("[Colors]\na=1\nb=2\n");
    EXPECT_NE(INIRENAMESECTION(file(), "Colors", "Colors"), 0);
    EXPECT_EQ(Content(), "[Colors]\na=1\nb=2\n");
    EXPECT_NE(INIRENAMESECTION(file(), "colors", " COLORS "), 0) << "differs only in case and blanks";
    // Windows keeps the spelling a name is stored with.
    EXPECT_EQ(Content(), test_support::kWindows ? "[Colors]\na=1\nb=2\n" : "[COLORS]\na=1\nb=2\n")
        << "the Linux store keeps the new spelling";
}

TEST_F(OpsTest, RenameEntryToTheSameNameKeepsItsValue) {
    Write("[S]\nWidth=640\n");
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "Width", "Width"), 0);
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "width", "WIDTH"), 0);
    EXPECT_EQ(Content(), test_support::kWindows ? "[S]\nWidth=640\n" : "[S]\nWIDTH=640\n");
}

TEST_F(OpsTest, RenameSectionMovesASectionWhoseNamesDoNotFitTheList) {
    std::string text = "[Big]\n";
    Names names;
    for (int i = 0; i < 200; ++i) {
        names.push_back("entry_number_" + std::to_string(i));
        text += names.back() + "=v" + std::to_string(i) + "\n";
    }
    Write(text);
    EXPECT_NE(INIRENAMESECTION(file(), "Big", "Moved"), 0);
    EXPECT_EQ(Content(), AsWritten("[Moved]\n" + text.substr(6)));
}

TEST_F(OpsTest, RenamesMoveLongValuesWhole) {
    const std::string v255(255, 'a'), v256(256, 'b'), v1023(1023, 'c'), v5000(5000, 'd');
    Write("[S]\nx=" + v255 + "\ny=" + v256 + "\nz=" + v5000 + "\n");
    EXPECT_NE(INIRENAMESECTION(file(), "S", "T"), 0);
    EXPECT_EQ(Content(), AsWritten("[T]\nx=" + v255 + "\ny=" + v256 + "\nz=" + v5000 + "\n"));

    Write("[S]\nx=" + v1023 + "\ny=" + v5000 + "\n");
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "x", "x2"), 0);
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "y", "y2"), 0);
    EXPECT_EQ(Content(), AsWritten("[S]\nx2=" + v1023 + "\ny2=" + v5000 + "\n"));
}

TEST_F(OpsTest, RenameEntryOntoAnExistingOrFromAMissingEntry) {
    Write("[S]\nold=1\nnew=2\n");
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "old", "new"), 0);
    EXPECT_EQ(Content(), AsWritten("[S]\nnew=1\n"));
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "missing", "fresh"), 0);
    EXPECT_EQ(Content(), AsWritten("[S]\nnew=1\nfresh=\n"));
}

TEST_F(OpsTest, ARefusedMoveLeavesTheOldSectionWhole) {
    if (test_support::kWindows) GTEST_SKIP() << "describes the Linux store: Windows writes any name it is given";
    // "[b" is an entry the store refuses to write under any section.
    const std::string before = "[Old]\na=1\n[b=2\nc=3\n";
    Write(before);
    INIRENAMESECTION(file(), "Old", "New");
    EXPECT_EQ(Error(), (RaisedError{20015, "INI file write failure."}));
    EXPECT_EQ(Content(), before + "[New]\na=1\n") << "moved before the refusal: a; the old section keeps all";
}

TEST_F(OpsTest, RenamedValuesReadBackAsTheyWere) {
    Write("[S]\nblanks=\" x \"\nquoted='\"y\"'\nplain=\"z\"\n");
    const Names before{Get("S", "blanks"), Get("S", "quoted"), Get("S", "plain")};
    ASSERT_EQ(before, (Names{" x ", "\"y\"", "z"}));
    EXPECT_NE(INIRENAMESECTION(file(), "S", "T"), 0);
    EXPECT_EQ((Names{Get("T", "blanks"), Get("T", "quoted"), Get("T", "plain")}), before);
    EXPECT_NE(INIRENAMEENTRY(file(), "T", "blanks", "b2"), 0);
    EXPECT_NE(INIRENAMEENTRY(file(), "T", "quoted", "q2"), 0);
    EXPECT_EQ((Names{Get("T", "b2"), Get("T", "q2")}), (Names{" x ", "\"y\""}));
}

}  // namespace

// Renaming sections and entries loses nothing.
#include <sys/stat.h>

#include "ops/ops_fixture.h"

namespace {

// On Windows a rename is the copy-then-delete of the plain profile calls,
// which tests/windows describes.
constexpr const char* kLinuxRename = "describes the Linux store's rename in place";

using test_support::RaisedError;

// The new name is checked first: the old section, the old entry and even the file are missing in
// these calls, yet the error is the one for the empty name. Sections and entries have separate
// error numbers.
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

// Only the header text changes. The comment above it, the order of the entries, the empty value
// and the next section stay as they were, which a copy to the end of the file would not give.
TEST_F(OpsTest, RenameSectionRespellsTheHeaderWhereItStands) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    Write("; top\n[Old]\na=1\nb=two words\nc=\n[Other]\nx=9\n");
    EXPECT_NE(INIRENAMESECTION(file(), "Old", "New"), 0);
    EXPECT_EQ(Content(), "; top\n[New]\na=1\nb=two words\nc=\n[Other]\nx=9\n");
    EXPECT_EQ(Entries("Old"), Names{});
}

// A section holding only a comment has no entries and is treated like a missing one: the call
// returns 0 and raises nothing, which TearDown confirms. As nothing is written, the content can be
// compared without AsWritten on either platform.
TEST_F(OpsTest, RenameSectionWithoutEntriesChangesNothing) {
    const std::string before = "[Empty]\n; note\n[S]\na=1\n";
    Write(before);
    EXPECT_EQ(INIRENAMESECTION(file(), "Empty", "New"), 0);
    EXPECT_EQ(INIRENAMESECTION(file(), "Missing", "New"), 0);
    EXPECT_EQ(INIRENAMESECTION(dir_.File("none.ini").c_str(), "S", "New"), 0);
    EXPECT_EQ(Content(), before);
}

// When both sections have an entry, the moved value wins but the line keeps its place in the
// target: "shared" becomes "moved" and stays first. Entries found only in the old section follow
// the target's own, and the old header goes.
TEST_F(OpsTest, RenameSectionOntoAnExistingSectionMergesIntoIt) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    Write("[Old]\nshared=moved\nonly_old=1\n[New]\nshared=was\nonly_new=2\n");
    EXPECT_NE(INIRENAMESECTION(file(), "Old", "New"), 0);
    EXPECT_EQ(Content(), "[New]\nshared=moved\nonly_new=2\nonly_old=1\n");
}

// Source and target are the same section here, so a rename that copied the entries and then
// deleted the old section would lose them all.
TEST_F(OpsTest, RenameSectionToTheSameNameKeepsEverything) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    Write("[Colors]\na=1\nb=2\n");
    EXPECT_NE(INIRENAMESECTION(file(), "Colors", "Colors"), 0);
    EXPECT_EQ(Content(), "[Colors]\na=1\nb=2\n");
    // Section names match without regard to case, and blanks around the new name are dropped
    // before it is written, so " COLORS " gives the header [COLORS].
    EXPECT_NE(INIRENAMESECTION(file(), "colors", " COLORS "), 0) << "differs only in case and blanks";
    EXPECT_EQ(Content(), "[COLORS]\na=1\nb=2\n") << "the new spelling is kept";
}

// The new name finds the very line being renamed. It must not be taken for a second entry to
// overwrite and remove, or the value 640 would go with it.
TEST_F(OpsTest, RenameEntryToTheSameNameKeepsItsValue) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    Write("[S]\nWidth=640\n");
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "Width", "Width"), 0);
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "width", "WIDTH"), 0);
    EXPECT_EQ(Content(), "[S]\nWIDTH=640\n");
}

TEST_F(OpsTest, RenameSectionMovesASectionWhoseNamesDoNotFitTheList) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    std::string text = "[Big]\n";
    Names names;
    for (int i = 0; i < 200; ++i) {
        // The names are 14 to 16 bytes long, 3290 bytes in all with their NULs, far more than a
        // 1024-byte key list holds. A rename that relied on that list would leave entries behind.
        names.push_back("entry_number_" + std::to_string(i));
        text += names.back() + "=v" + std::to_string(i) + "\n";
    }
    Write(text);
    EXPECT_NE(INIRENAMESECTION(file(), "Big", "Moved"), 0);
    // The first 6 bytes are "[Big]\n"; the rest must follow the new header unchanged.
    EXPECT_EQ(Content(), "[Moved]\n" + text.substr(6));
}

TEST_F(OpsTest, RenamesMoveLongValuesWhole) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    // The lengths lie on both sides of 256 and reach past 1023, the most INIGETSTR returns. The
    // checks therefore compare the file's content, since reading the 5000-byte value back through
    // Get would cut it.
    const std::string v255(255, 'a'), v256(256, 'b'), v1023(1023, 'c'), v5000(5000, 'd');
    Write("[S]\nx=" + v255 + "\ny=" + v256 + "\nz=" + v5000 + "\n");
    EXPECT_NE(INIRENAMESECTION(file(), "S", "T"), 0);
    EXPECT_EQ(Content(), "[T]\nx=" + v255 + "\ny=" + v256 + "\nz=" + v5000 + "\n");

    Write("[S]\nx=" + v1023 + "\ny=" + v5000 + "\n");
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "x", "x2"), 0);
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "y", "y2"), 0);
    EXPECT_EQ(Content(), "[S]\nx2=" + v1023 + "\ny2=" + v5000 + "\n");
}

TEST_F(OpsTest, RenameEntryOntoAnExistingOrFromAMissingEntry) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    Write("[S]\nold=1\nnew=2\n");
    // The existing "new" takes the value 1 and the "old" line goes, so one entry is left and not
    // two of the same name.
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "old", "new"), 0);
    EXPECT_EQ(Content(), "[S]\nnew=1\n");
    // Renaming a missing entry succeeds and creates the new name with an empty value, whereas
    // renaming a missing section returns 0 and writes nothing.
    EXPECT_NE(INIRENAMEENTRY(file(), "S", "missing", "fresh"), 0);
    EXPECT_EQ(Content(), "[S]\nnew=1\nfresh=\n");
}

TEST_F(OpsTest, ARefusedRenameChangesNothing) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    // "[b" is an entry the store refuses to write; a rename keeps its line.
    Write("[Old]\na=1\n[b=2\nc=3\n");
    // A section rename writes only the header, so an entry name the store would refuse to write
    // does not stop it.
    EXPECT_NE(INIRENAMESECTION(file(), "Old", "New"), 0);
    const std::string before = "[New]\na=1\n[b=2\nc=3\n";
    EXPECT_EQ(Content(), before);
    // A line feed in the name would break the header over two lines. In the next call "x=y" would
    // turn the line into "x=y=1", which reads back as entry "x" with the value "y=1".
    INIRENAMESECTION(file(), "New", "Two\nLines");
    EXPECT_EQ(Error(), (RaisedError{20015, "INI file write failure."}));
    INIRENAMEENTRY(file(), "New", "a", "x=y");
    EXPECT_EQ(Error(), (RaisedError{20015, "INI file write failure."}));
    INIRENAMEENTRY(file(), "New", "[b", "b");
    // Number 0 with an empty text means that no error is pending. Only the new name has to be
    // writable; the old one just has to be found.
    EXPECT_EQ(Error(), (RaisedError{0, ""})) << "an old name the store would not write is renamed";
    EXPECT_EQ(Content(), "[New]\na=1\nb=2\nc=3\n");
}

// Renames after which the section list (which reads the file by its own,
// simpler rules) would find other sections than the store.
TEST_F(OpsTest, ARenameTheSectionListWouldReadOtherwiseIsRefused) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    // "k=" and 1020 bytes put the "[" at offset 1022, the last byte of the first 1023-byte piece,
    // where it is plain text. Renaming "k" to "kk" moves it to offset 1023, the start of the next
    // piece, and the list would then report a section "x".
    const std::string before = "[S]\nk=" + std::string(1020, 'a') + "[x]\ny=1\n[T]\nx=1\n";
    // With its "[" this name fills 1023 bytes, so the "]" would fall into the next piece and the
    // header would not be recognised. 1021 bytes is the longest name that fits.
    const std::string long_name(1022, 'n');
    struct Hole {
        const char* what;
        const char* entry;  // nullptr: a section rename
        const char* new_name;
    };
    // "[a]b]" would be listed as "a", because the first "]" ends the name, and a Ctrl-Z ends the
    // text for the section list, hiding what follows. One literal is split after \x1a because the
    // "b" would otherwise be read as another hex digit.
    for (const Hole& hole : {Hole{"a section name holding ]", nullptr, "a]b"},
                             Hole{"a section name longer than the scan reports", nullptr, long_name.c_str()},
                             Hole{"a section name holding Ctrl-Z", nullptr,
                                  "a\x1a"
                                  "b"},
                             Hole{"an entry name holding Ctrl-Z", "y", "y\x1az"},
                             Hole{"[ pushed to the start of a 1023-byte piece", "k", "kk"}}) {
        SCOPED_TRACE(hole.what);
        Write(before);
        if (hole.entry)
            EXPECT_EQ(INIRENAMEENTRY(file(), "S", hole.entry, hole.new_name), 0);
        else
            EXPECT_EQ(INIRENAMESECTION(file(), "S", hole.new_name), 0);
        EXPECT_EQ(Error(), (RaisedError{20015, "INI file write failure."}));
        EXPECT_EQ(Content(), before);
        // The count still being 2, for S and T, shows that the "[x]" inside the long value has not
        // become a section.
        EXPECT_EQ(INIGETSECTIONCOUNT(file()), 2);
    }
}

TEST_F(OpsTest, RenamedValuesReadBackAsTheyWere) {
    // A read strips one outer pair of quotes, so a rename has to carry the stored text and not the
    // value read. Written back bare, " x " would lose its blanks, and "y" would lose its own
    // quotes at the next read.
    Write("[S]\nblanks=\" x \"\nquoted='\"y\"'\nplain=\"z\"\n");
    const Names before{Get("S", "blanks"), Get("S", "quoted"), Get("S", "plain")};
    ASSERT_EQ(before, (Names{" x ", "\"y\"", "z"}));
    EXPECT_NE(INIRENAMESECTION(file(), "S", "T"), 0);
    EXPECT_EQ((Names{Get("T", "blanks"), Get("T", "quoted"), Get("T", "plain")}), before);
    EXPECT_NE(INIRENAMEENTRY(file(), "T", "blanks", "b2"), 0);
    EXPECT_NE(INIRENAMEENTRY(file(), "T", "quoted", "q2"), 0);
    EXPECT_EQ((Names{Get("T", "b2"), Get("T", "q2")}), (Names{" x ", "\"y\""}));
}

// A unit file with duplicates, a comment, a line without "=", quotes and
// odd spacing in the section that is renamed.
const std::string kUnit =
    "# a unit\n"
    "[Unit]\n"
    "Description = A  service\n"
    "\n"
    "[Service]\n"
    "ExecStartPre=/bin/true\n"
    "WantedBy = from service\n"
    "ExecStartPre = /bin/echo \"two\"\n"
    "; a comment\n"
    "KeepThisLine\n"
    "Environment='A=1' \"B=2\"\n"
    "  Odd   =   spaced   \n"
    "\n"
    "[Install]\n"
    "WantedBy=multi-user.target\n";

TEST_F(OpsTest, RenameSectionKeepsEveryLineByteForByte) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    Write(kUnit);
    EXPECT_NE(INIRENAMESECTION(file(), "service", "Daemon"), 0);
    std::string expected = kUnit;
    // The 9 is the length of "[Service]", so only the header is exchanged in the expected text.
    expected.replace(expected.find("[Service]"), 9, "[Daemon]");
    EXPECT_EQ(Content(), expected);
    // The duplicate is listed twice, in file order, while a read by name gives the first of the
    // two. "KeepThisLine" has no "=" and is not listed, though its line is kept.
    EXPECT_EQ(Entries("Daemon"), (Names{"ExecStartPre", "WantedBy", "ExecStartPre", "Environment", "Odd"}));
    EXPECT_EQ(Get("Daemon", "ExecStartPre"), "/bin/true");
}

TEST_F(OpsTest, RenameSectionOntoAnExistingOneMovesEveryOtherLine) {
    if (test_support::kWindows) GTEST_SKIP() << kLinuxRename;
    Write(kUnit);
    // WantedBy is the only name in both sections: the line in [Install] takes the moved value and
    // the one from [Service] goes. The other lines follow in their old order and spacing, with
    // both ExecStartPre lines, the comment and the blank line.
    EXPECT_NE(INIRENAMESECTION(file(), "Service", "Install"), 0);
    EXPECT_EQ(Content(),
              "# a unit\n"
              "[Unit]\n"
              "Description = A  service\n"
              "\n"
              "[Install]\n"
              "WantedBy=from service\n"
              "ExecStartPre=/bin/true\n"
              "ExecStartPre = /bin/echo \"two\"\n"
              "; a comment\n"
              "KeepThisLine\n"
              "Environment='A=1' \"B=2\"\n"
              "  Odd   =   spaced   \n"
              "\n");
    EXPECT_EQ(Get("Install", "WantedBy"), "from service");
}

// The export commits once at its end: a commit the file refuses raises,
// and the file stays as it was.
TEST_F(OpsTest, ACommitTheFileRefusesRaisesAndChangesNothing) {
    Write(kUnit);
    // The immutable flag stops even root from changing or replacing the file. Setting it needs
    // privileges and a file system that supports it, hence the skip.
    if (std::system(("chattr +i " + path_ + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i not supported here";
    INIRENAMESECTION(file(), "Service", "Daemon");
    // Each error is taken before the next call, so the two cannot be confused. The flag has to
    // come off again afterwards, or the file could not be deleted.
    const RaisedError rename = Error();
    INIRENAMEENTRY(file(), "Service", "KeepThisLine", "k");
    const RaisedError entry = Error();
    std::system(("chattr -i " + path_).c_str());
    EXPECT_EQ(rename, (RaisedError{20015, "INI file write failure."}));
    EXPECT_EQ(entry, (RaisedError{20015, "INI file write failure."}));
    EXPECT_EQ(Content(), kUnit);
}

}  // namespace

// Where Windows' own profile functions answer otherwise than the Linux
// profile store: what the library gets from them on Windows, measured.
// docs/windows.md lists these differences.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ops/ops_fixture.h"

namespace {

TEST_F(OpsTest, WindowsWritesAValueHoldingALineBreakAsItIsGiven) {
    Write("[S]\r\nkey=old\r\n");
    EXPECT_NE(INISETSTR(file(), "S", "key", "x\n[Evil]"), 0) << "the Linux store refuses this write";
    // The file now holds key=x followed by a line [Evil], so the scan counts S and Evil.
    EXPECT_EQ(INIGETSECTIONCOUNT(file()), 2) << "the value made a section of its own";
}

TEST_F(OpsTest, WindowsRewritesTheFileInItsOwnForm) {
    // Section T is not touched by the write below, yet its line ends change too: the whole file is
    // rewritten, not just the line that was set.
    Write("[S]\nkey = old\n[T]\nx=1\n");
    EXPECT_NE(INISETSTR(file(), "S", "key", "new"), 0);
    EXPECT_EQ(Content(), "[S]\r\nkey=new\r\n[T]\r\nx=1\r\n") << "every line end CR LF, blanks around = gone";
}

TEST_F(OpsTest, WindowsWritesNamesThatReadBackAsSomethingElse) {
    Write("[S]\r\n");
    EXPECT_NE(INISETSTR(file(), "S", "[b", "1"), 0) << "the Linux store refuses a name starting with [";
    EXPECT_NE(INISETSTR(file(), "S", "a=b", "2"), 0) << "and a name holding =";
    EXPECT_EQ(Content(), "[S]\r\n[b=1\r\na=b=2\r\n");
    // A line is split at its first equals sign, so a=b=2 is entry a with the value b=2.
    EXPECT_EQ(Get("S", "a"), "b=2") << "the second entry now reads as a";
}

// A rename copies every value first and deletes the old name last: the
// section moves to the end of the file, values of any length move whole.
TEST_F(OpsTest, WindowsRenamesByCopyThenDelete) {
    // The long value and the quoted one are the hard cases for a copy. Reading c gives the text
    // without its quotes, so writing that back as it stands would lose the blanks around x on the
    // next read.
    const std::string v5000(5000, 'd');
    Write("; top\n[Old]\na=1\nb=two words\nc=\" x \"\nz=" + v5000 + "\n[Other]\nx=9\n");
    EXPECT_NE(INIRENAMESECTION(file(), "Old", "New"), 0);
    EXPECT_EQ(Content(), "; top\r\n[Other]\r\nx=9\r\n[New]\r\na=1\r\nb=two words\r\nc=\" x \"\r\nz=" + v5000 + "\r\n");
    EXPECT_EQ(Get("New", "c"), " x ") << "a value that needs its quotes keeps them";
    EXPECT_NE(INIRENAMEENTRY(file(), "New", "a", "a2"), 0);
    // The renamed entry is added anew, so a2 comes last instead of taking the place of a.
    EXPECT_EQ(Entries("New"), (Names{"b", "c", "z", "a2"}));
    // The names differ only in case and outer blanks. Copying and then deleting here would delete
    // the very section just written, so the rename must succeed without doing either.
    EXPECT_NE(INIRENAMESECTION(file(), "new", " NEW "), 0) << "the same name to the platform";
    EXPECT_NE(INIRENAMEENTRY(file(), "New", "A2", "a2"), 0);
    EXPECT_EQ(Entries("New"), (Names{"b", "c", "z", "a2"})) << "nothing copied or lost";
}

TEST_F(OpsTest, WindowsFlushReturnsZeroSoTheLibraryRaises) {
    Write("[S]\r\na=1\r\n");
    EXPECT_EQ(INIFLUSHCACHE(file()), 0);
    EXPECT_EQ(Error(), (test_support::RaisedError{20016, "INI file cache flush failure."}));
}

TEST_F(OpsTest, WindowsOpenFileGivesUpOnLongPaths) {
    // The folder name and \long.ini alone come to 120 + 9 = 129 characters, past the 128-byte
    // field wherever the scratch folder lies.
    const std::string folder = dir_.File(std::string(120, 'd'));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string path = folder + "\\long.ini";
    // The file really exists, so the "not found" below comes from the length of its path.
    test_support::WriteFile(path, "[A]\r\n");
    EXPECT_EQ(INIGETSECTIONCOUNT(path.c_str()), -1) << "the path field holds 128 bytes";
    EXPECT_EQ(Error(), (test_support::RaisedError{20013, "INI file not found."}));
    // The entry count answers 0 for the same path, not the -1 of the section count.
    EXPECT_EQ(INIGETENTRYCOUNT(path.c_str(), "A"), 0);
}

TEST_F(OpsTest, WindowsSendsABareNameToItsOwnFolderButSearchesTheCurrentOneFirst) {
    char before[MAX_PATH], windows[MAX_PATH];
    ASSERT_TRUE(GetCurrentDirectoryA(MAX_PATH, before));
    ASSERT_TRUE(GetWindowsDirectoryA(windows, MAX_PATH));
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.path().c_str()));
    // The process id keeps runs going on at the same time from sharing one file in the Windows
    // folder.
    const std::string bare = "pelko-bare-" + std::to_string(GetCurrentProcessId()) + ".ini";
    const std::string in_windows = std::string(windows) + "\\" + bare;
    // A relative name, so this lands in the scratch folder made current above.
    test_support::WriteFile(bare, "[InCurrent]\r\nk=here\r\n");

    EXPECT_EQ(INIGETSECTIONCOUNT(bare.c_str()), 1) << "the section scan finds the current folder's file";
    EXPECT_EQ(test_support::TakeString(INIGETSTR(bare.c_str(), "InCurrent", "k", "none")), "none")
        << "the profile functions read the Windows folder's";
    // This creates the file in the Windows folder; the two reads below show that the one in the
    // current folder stays as it was.
    EXPECT_NE(INISETSTR(bare.c_str(), "S", "k", "v"), 0);
    EXPECT_EQ(test_support::ReadFile(in_windows), "[S]\r\nk=v\r\n");
    EXPECT_EQ(test_support::ReadFile(bare), "[InCurrent]\r\nk=here\r\n");

    // This file lies outside the scratch folder and has to be removed by hand. The bare name is
    // deleted before the old current folder is restored, because it is resolved against the
    // current one.
    DeleteFileA(in_windows.c_str());
    DeleteFileA(bare.c_str());
    SetCurrentDirectoryA(before);
}

}  // namespace

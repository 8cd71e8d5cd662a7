// Filling list and combo boxes.
#include "ops/ops_fixture.h"
#include "support/boxes.h"

namespace {

using test_support::RaisedError;

Names Items(HostWindow box) { return test_support::BoxItems(box); }

// GoogleTest builds a new fixture object for each test, so the member initialisers give every test
// its own pair of boxes, and nothing one test adds can show up in another.
class BoxesTest : public OpsTest {
protected:
    void TearDown() override {
        test_support::DestroyBox(list_);
        test_support::DestroyBox(combo_);
        OpsTest::TearDown();
    }
    HostWindow list_ = test_support::NewListBox();
    HostWindow combo_ = test_support::NewComboBox();
};

// A header counts only when its bracket is the first character of the line, so the commented and
// the indented ones drop out, as does the one that never closes. The name ends at the first
// closing bracket: "[a]b]" gives "a", and the text after "[Beta]" is ignored. "[]" counts with an
// empty name, and "[Gamma]" needs no line end.
TEST_F(BoxesTest, SectionNamesArriveInFileOrderByTheHeaderRules) {
    Write("[Alpha]\nkey=1\n;[Comment]\n [Indented]\n[]\n[Beta] ; x\n[NoClose\n[a]b]\n[Gamma]");
    EXPECT_EQ(INIGETSECTIONSLISTBOX(file(), list_), 5);
    EXPECT_EQ(Items(list_), (Names{"Alpha", "", "Beta", "a", "Gamma"}));
    EXPECT_EQ(INIGETSECTIONSCOMBOBOX(file(), combo_), 5);
    EXPECT_EQ(Items(combo_), Items(list_));
}

// A file as Windows Notepad saves it: its first section is counted,
// listed and sent like every other, also once another one is deleted.
TEST_F(BoxesTest, AByteOrderMarkHidesNoSection) {
    Write("\xEF\xBB\xBF[First]\nk=1\n[Second]\nk=2\n");
    EXPECT_EQ(INIGETSECTIONCOUNT(file()), 2);
    test_support::Array array(1, 2);
    EXPECT_EQ(INIGETSECTIONS(file(), array), 0);
    EXPECT_EQ((Names{array.At(1), array.At(2)}), (Names{"First", "Second"}));
    EXPECT_EQ(INIGETSECTIONSLISTBOX(file(), list_), 2);
    EXPECT_EQ(INIGETSECTIONSCOMBOBOX(file(), combo_), 2);
    EXPECT_EQ(Items(list_), (Names{"First", "Second"}));
    EXPECT_EQ(Items(combo_), Items(list_));

    EXPECT_EQ(INIDELETESECTION(file(), "Second"), 1);
    // The mark has to stay in front of the first header when the file is rewritten.
    EXPECT_EQ(Content(), AsWritten("\xEF\xBB\xBF[First]\nk=1\n"));
    EXPECT_EQ(INIGETSECTIONCOUNT(file()), 1);
    test_support::Array after(1, 1);
    EXPECT_EQ(INIGETSECTIONS(file(), after), 0);
    EXPECT_EQ(after.At(1), "First");
}

TEST_F(BoxesTest, EntryNamesArriveInListOrderAndAreAddedToWhatTheBoxHeld) {
    Write("[S]\nalpha=1\n=2\ncc=3\n[Empty]\n");
    test_support::AddToListBox(list_, "before");
    EXPECT_EQ(INIGETENTRIESLISTBOX(file(), "S", list_), 3);
    EXPECT_EQ(INIGETENTRIESLISTBOX(file(), "S", list_), 3);
    // Each call returns the names of that call, not the size of the box: one item held before plus
    // two fills of three makes seven. The line "=2" is an entry with an empty name and takes a
    // place of its own.
    EXPECT_EQ(Items(list_), (Names{"before", "alpha", "", "cc", "alpha", "", "cc"}));
    EXPECT_EQ(INIGETENTRIESCOMBOBOX(file(), "S", combo_), 3);
    EXPECT_EQ(Items(combo_), (Names{"alpha", "", "cc"}));
}

// The result counts the names found in the file, so it says nothing about how many the box
// accepted.
TEST_F(BoxesTest, NamesThatNoBoxTakesStillCount) {
    Write("[A]\n[B]\n[S]\nx=1\ny=2\n");
    EXPECT_EQ(INIGETSECTIONSLISTBOX(file(), combo_), 3) << "a combo box takes no list-box message";
    EXPECT_EQ(INIGETENTRIESCOMBOBOX(file(), "S", list_), 2);
    EXPECT_EQ(INIGETSECTIONSCOMBOBOX(file(), 0), 3) << "a handle that names no box";
    EXPECT_EQ(Items(list_), Names{});
    EXPECT_EQ(Items(combo_), Names{});
}

TEST_F(BoxesTest, MissingFilesAndSections) {
    const std::string missing = dir_.File("missing.ini");
    // Here -1 sets a missing file apart from one without sections, which gives 0 below. The entry
    // list returns 0 for a missing file, a missing section and an empty section alike.
    EXPECT_EQ(INIGETSECTIONSLISTBOX(missing.c_str(), list_), -1);
    EXPECT_EQ(Error(), (RaisedError{20013, "INI file not found."}));
    EXPECT_EQ(INIGETENTRIESLISTBOX(missing.c_str(), "S", list_), 0);
    Write("[Empty]\n");
    EXPECT_EQ(INIGETENTRIESCOMBOBOX(file(), "Empty", combo_), 0);
    EXPECT_EQ(INIGETENTRIESCOMBOBOX(file(), "Missing", combo_), 0);
    Write("");
    EXPECT_EQ(INIGETSECTIONSCOMBOBOX(file(), combo_), 0);
    EXPECT_EQ(Items(list_).size() + Items(combo_).size(), 0u);
}

}  // namespace

// Entry and section lists stored into the caller's array.
#include "ops/ops_fixture.h"
#include "support/boxes.h"

namespace {

using test_support::Array;
using test_support::RaisedError;

constexpr const char* kThree = "[S]\nalpha=1\nbb=2\ncc=3\n[Empty]\n";

// Marks every element so that untouched ones can be told apart.
void Mark(Array& a, int16_t lower, int16_t upper) {
    for (int16_t i = lower; i <= upper; ++i) a.Set(i, "old" + std::to_string(i));
}

TEST_F(OpsTest, EntriesGoToElementsOneToN) {
    Write(kThree);
    EXPECT_EQ(INIGETENTRYCOUNT(file(), "S"), 3);
    Array a(0, 5);
    Mark(a, 0, 5);
    EXPECT_EQ(INIGETENTRIES(file(), "S", a), 0);
    EXPECT_EQ((Names{a.At(0), a.At(1), a.At(2), a.At(3), a.At(4), a.At(5)}),
              (Names{"old0", "alpha", "bb", "cc", "old4", "old5"}));

    Array exact(1, 3);
    EXPECT_EQ(INIGETENTRIES(file(), "S", exact), 0);
    EXPECT_EQ((Names{exact.At(1), exact.At(2), exact.At(3)}), (Names{"alpha", "bb", "cc"}));
}

TEST_F(OpsTest, EntriesRefuseAnArrayWhoseUpperBoundIsTooLow) {
    Write(kThree);
    Array a(0, 2);
    Mark(a, 0, 2);
    INIGETENTRIES(file(), "S", a);
    EXPECT_EQ(Error(), (RaisedError{20014, "UBound(Array) is not big enough."}));
    EXPECT_EQ((Names{a.At(0), a.At(1), a.At(2)}), (Names{"old0", "old1", "old2"}));
}

TEST_F(OpsTest, AnEmptyEntryListNeverLooksAtTheArray) {
    Write(kThree);
    EXPECT_EQ(INIGETENTRIES(file(), "Empty", 0), 0);
    EXPECT_EQ(INIGETENTRIES(file(), "Missing", 12345), 0);
}

TEST_F(OpsTest, AnEmptyEntryNameIsStoredAsAnEmptyString) {
    Write("[S]\na=1\n=2\nb=3\n");
    EXPECT_EQ(Entries("S"), (Names{"a", "", "b"}));
}

TEST_F(OpsTest, AListCutByTheStoreNeverHandsOnTheCutName) {
    std::string text = "[Big]\n";
    Names all;
    for (int i = 0; i < 120; ++i) {
        all.push_back("entry_number_" + std::to_string(i));
        text += all.back() + "=1\n";
    }
    Write(text);
    // The names whose NUL lies within the first 1022 bytes of the list.
    Names fit;
    for (size_t used = 0; used + all[fit.size()].size() + 1 <= 1022;) {
        used += all[fit.size()].size() + 1;
        fit.push_back(all[fit.size()]);
    }
    ASSERT_LT(fit.size(), all.size());
    EXPECT_EQ(INIGETENTRYCOUNT(file(), "Big"), static_cast<int16_t>(fit.size()));
    EXPECT_EQ(Entries("Big"), fit);
    const HostWindow box = test_support::NewListBox();
    EXPECT_EQ(INIGETENTRIESLISTBOX(file(), "Big", box), static_cast<int16_t>(fit.size()));
    test_support::DestroyBox(box);
}

TEST_F(OpsTest, AnArrayWithoutElementOneIsRefusedWithoutWritingOutsideIt) {
    Write(kThree);
    Array a(2, 5);
    Mark(a, 2, 5);
    INIGETENTRIES(file(), "S", a);
    EXPECT_EQ(Error(), (RaisedError{9, "Subscript out of range"}));
    EXPECT_EQ((Names{a.At(2), a.At(3), a.At(4), a.At(5)}), (Names{"old2", "old3", "old4", "old5"}));
    INIGETSECTIONS(file(), a);
    EXPECT_EQ(Error(), (RaisedError{9, "Subscript out of range"}));
}

TEST_F(OpsTest, SectionsGoToElementsOneToNInFileOrder) {
    Write("[Colors]\na=1\n[Fonts]\n[]\n[Colors]\n");
    EXPECT_EQ(INIGETSECTIONCOUNT(file()), 4);
    Array a(0, 6);
    Mark(a, 0, 6);
    EXPECT_EQ(INIGETSECTIONS(file(), a), 0);
    EXPECT_EQ((Names{a.At(0), a.At(1), a.At(2), a.At(3), a.At(4), a.At(5), a.At(6)}),
              (Names{"old0", "Colors", "Fonts", "", "Colors", "old5", "old6"}));
}

// A header with blanks inside its brackets is listed as it stands, and
// the listed name finds the section's entries and values again.
TEST_F(OpsTest, ASectionListedWithBlanksFindsItsEntries) {
    Write("[Alpha]\na=1\n[ Gamma ]\ng=7\nh=8\n");
    Array a(1, 2);
    EXPECT_EQ(INIGETSECTIONS(file(), a), 0);
    ASSERT_EQ(a.At(2), " Gamma ");
    EXPECT_EQ(Entries(a.At(2).c_str()), (Names{"g", "h"}));
    EXPECT_EQ(Get(" Gamma ", " g "), "7");
    EXPECT_NE(INISETSTR(file(), " Gamma ", " g ", "9"), 0);
    EXPECT_EQ(Get("Gamma", "g"), "9");
    EXPECT_EQ(Entries("Gamma"), (Names{"g", "h"})) << "the write found the entry";
    EXPECT_EQ(INIGETSECTIONCOUNT(file()), 2) << "and the section";
}

TEST_F(OpsTest, SectionsCheckTheArrayEvenForAnEmptyList) {
    Write("key=1\n");
    EXPECT_EQ(INIGETSECTIONCOUNT(file()), 0);
    Array zero(0, 0);
    EXPECT_EQ(INIGETSECTIONS(file(), zero), 0);
    Array negative(-3, -1);
    INIGETSECTIONS(file(), negative);
    EXPECT_EQ(Error(), (RaisedError{20014, "UBound(Array) is not big enough."}));
    INIGETSECTIONS(file(), 0);
    EXPECT_EQ(Error(), (RaisedError{20014, "UBound(Array) is not big enough."})) << "no such array";
}

TEST_F(OpsTest, SectionsRefuseAnArrayOneTooSmall) {
    Write("[A]\n[B]\n[C]\n");
    Array a(1, 2);
    INIGETSECTIONS(file(), a);
    EXPECT_EQ(Error(), (RaisedError{20014, "UBound(Array) is not big enough."}));
    EXPECT_EQ(a.At(1), "");
}

// A count that does not fit the 16-bit result is held at 32767, never
// wrapped (100,000 would read as -31,072); a box still gets every name.
// No array of 16-bit bounds takes more than 32767 names, so such a list
// is refused before any is stored.
TEST_F(OpsTest, SectionCountsPastSixteenBitsAreHeldAtTheLargest) {
    for (int headers : {32767, 32768, 100000}) {
        SCOPED_TRACE(headers);
        std::string text;
        for (int s = 1; s <= headers; ++s) text += "[s" + std::to_string(s) + "]\n";
        Write(text);
        EXPECT_EQ(INIGETSECTIONCOUNT(file()), 32767);
        HostWindow box = test_support::NewListBox();
        EXPECT_EQ(INIGETSECTIONSLISTBOX(file(), box), 32767);
        EXPECT_EQ(test_support::BoxCount(box), headers);
        test_support::DestroyBox(box);

        Array a(1, 32767);
        a.Set(1, "old");
        INIGETSECTIONS(file(), a);
        if (headers == 32767) {
            EXPECT_EQ(Error().code, 0);
            EXPECT_EQ(a.At(32767), "s32767");
        } else {
            EXPECT_EQ(Error(), (RaisedError{20014, "UBound(Array) is not big enough."}));
            EXPECT_EQ(a.At(1), "old");
        }
    }
}

TEST_F(OpsTest, AMissingFileRaisesNotFoundOnceAndLeavesTheArray) {
    Array a(1, 3);
    Mark(a, 1, 3);
    const std::string missing = dir_.File("missing.ini");
    EXPECT_EQ(INIGETSECTIONCOUNT(missing.c_str()), -1);
    EXPECT_EQ(Error(), (RaisedError{20013, "INI file not found."}));
    INIGETSECTIONS(missing.c_str(), a);
    EXPECT_EQ(Error(), (RaisedError{20013, "INI file not found."}));
    EXPECT_EQ(a.At(1), "old1");
}

}  // namespace

namespace {

// Host services that fail or change the file at a chosen moment, and
// otherwise do what the default run time does.
thread_local int resize_calls = 0;
thread_local HostResizeStringFn default_resize = nullptr;
thread_local HostArrayBoundsFn default_bounds = nullptr;
thread_local std::string grow_file;
thread_local std::string grow_by;

uint16_t ResizeFailingAtThird(HostElement element, uint16_t length) {
    return ++resize_calls == 3 ? 31001 : default_resize(element, length);
}

// Another program replaces the file while the call asks for the array's
// bounds.
uint32_t BoundsThatChangeTheFile(HostArray array, int16_t dimension) {
    test_support::WriteFile(grow_file, grow_by);
    return default_bounds(array, dimension);
}

TEST_F(OpsTest, AHostRefusalAtTheThirdNameKeepsTheFirstTwo) {
    Write("[A]\n[B]\n[C]\n[D]\n");
    default_resize = reinterpret_cast<HostResizeStringFn>(HostService(HOST_SLOT_RESIZE_STRING));
    test_support::ServiceOverride resize(HOST_SLOT_RESIZE_STRING, ResizeFailingAtThird);
    Array a(1, 4);
    resize_calls = 0;
    INIGETSECTIONS(file(), a);
    EXPECT_EQ(Error().code, 31001);
    EXPECT_EQ((Names{a.At(1), a.At(2), a.At(3), a.At(4)}), (Names{"A", "B", "", ""}));

    Write("[S]\na=1\nb=2\nc=3\n");
    Array e(1, 3);
    resize_calls = 0;
    INIGETENTRIES(file(), "S", e);
    EXPECT_EQ(Error().code, 31001);
    EXPECT_EQ((Names{e.At(1), e.At(2), e.At(3)}), (Names{"a", "b", ""}));
}

// A change made during a list call gives the old list or the new one,
// whole, or (when the new one does not fit) a refusal that stores nothing:
// never a mix of the two, never a name beyond the array's bounds.
TEST_F(OpsTest, AListChangedDuringTheCallIsTheOldOrTheNewNeverAMix) {
    default_bounds = reinterpret_cast<HostArrayBoundsFn>(HostService(HOST_SLOT_ARRAY_BOUNDS));
    test_support::ServiceOverride bounds(HOST_SLOT_ARRAY_BOUNDS, BoundsThatChangeTheFile);
    grow_file = path_;
    struct Case {
        const char* section;  // nullptr: the section list
        std::string before, after;
        Names old_names, new_names;
    };
    const Case cases[] = {
        {nullptr, "[A]\n[B]\n", "[A]\n[B]\n[C]\n", {"A", "B"}, {"A", "B", "C"}},
        {nullptr, "[A]\n[B]\n", "[X]\n[Y]\n", {"A", "B"}, {"X", "Y"}},
        {"S", "[S]\na=1\nb=2\n", "[S]\na=1\nb=2\nc=3\n", {"a", "b"}, {"a", "b", "c"}},
        {"S", "[S]\na=1\nb=2\n", "[S]\nx=1\ny=2\n", {"a", "b"}, {"x", "y"}},
    };
    for (const Case& c : cases) {
        Write(c.before);
        grow_by = c.after;
        Array a(1, 2);
        Mark(a, 1, 2);
        if (c.section)
            INIGETENTRIES(file(), c.section, a);
        else
            INIGETSECTIONS(file(), a);
        const Names stored{a.At(1), a.At(2)};
        const RaisedError raised = Error();
        const bool whole_old = raised.code == 0 && stored == c.old_names;
        const bool whole_new = raised.code == 0 && c.new_names.size() <= 2 && stored == c.new_names;
        const bool refused =
            raised == RaisedError{20014, "UBound(Array) is not big enough."} && stored == (Names{"old1", "old2"});
        EXPECT_TRUE(whole_old || whole_new || refused)
            << (c.section ? "entries: " : "sections: ") << c.after << "stored " << stored[0] << ", " << stored[1]
            << "; raised " << raised.code;
    }
}

}  // namespace

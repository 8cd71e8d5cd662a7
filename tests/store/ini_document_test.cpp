// A document edited in place must answer as a fresh parse of its bytes
// does, so that it can be kept and edited instead of parsed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/ini_document.h"
#include "store/ini_edits.h"
#include "store/ini_lookup.h"
#include "store/scan_agreement.h"

namespace {

using namespace store::ini;

std::string Bytes(const Document& doc) {
    std::string all;
    for (std::string_view piece : Pieces(doc)) all.append(piece);
    return all;
}

// Everything a query can see: the live sections with their entries, and
// which section and entry each lookup finds.
std::string Describe(const Document& doc) {
    std::string out;
    for (uint32_t i = 0; i < doc.sections.size(); ++i) {
        if (Removed(doc, i)) continue;
        const Section section = SectionAt(doc, i);
        out += "[" + std::string(SectionName(section)) + "]";
        for (const Entry& entry : ListEntries(section))
            out += std::string(EntryName(section, entry)) + "=" + std::string(EntryValue(section, entry)) + ";";
    }
    for (const char* name : {"a", "b", "c", "new"}) {
        const std::optional<Section> section = FindSection(doc, name);
        out += std::string(" ") + name + ":";
        if (!section) continue;
        for (const char* key : {"x", "y", "z", "k"})
            if (auto entry = FindEntry(*section, key)) out += std::string(EntryValue(*section, *entry));
    }
    return out;
}

TEST(IniDocument, EditedDocumentMatchesAFreshParse) {
    Document doc = Parse("\xEF\xBB\xBF; lead\r\n[a]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nx=3\r\n[c]\r\nz=4");
    const std::function<Outcome()> steps[] = {
        [&] { return SetValue(doc, "b", "y", "22"); },
        [&] { return SetValue(doc, "new", "k", "v"); },  // ends the last line of [c]
        [&] { return SetValue(doc, "c", "k", "1"); },
        [&] { return DeleteSection(doc, "new"); },
        [&] { return DeleteSection(doc, "a"); },
        [&] { return SetValue(doc, "a", "x", "9"); },
        [&] { return DeleteEntry(doc, "b", "y"); },
        [&] { return DeleteSection(doc, "a"); },
        [&] { return SetValue(doc, "a", "z", "5"); },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i](), Outcome::changed);
        EXPECT_EQ(Describe(doc), Describe(Parse(Bytes(doc))));
    }
    EXPECT_EQ(Bytes(doc), "\xEF\xBB\xBF; lead\r\n[B]\r\n[c]\r\nz=4\r\nk=1\r\n[a]\r\nz=5\r\n");
}

// Many edits of one section in one document (a batch): from the second on
// the section keeps an index that edits extend, and every step must still
// answer as a fresh parse of the bytes, past the size where the index
// gains a table, with a comment after the last entry and a last line
// without an ending.
TEST(IniDocument, ManyEditsOfOneSectionMatchAFreshParse) {
    Document doc = Parse("[s]\nk0=first\nK0=dup\n; trailing comment\n\n[t]\nx=1");
    auto answers = [](const Document& d) {
        std::string out = Describe(d);
        std::vector<std::string> keys = {"dup", "dupx", "r1", "r2", "renamed10"};
        for (int i = 0; i < 40; ++i) keys.push_back("k" + std::to_string(i));
        for (const char* section : {"s", "t", "u"}) {
            const std::optional<Section> found = FindSection(d, section);
            for (const std::string& key : keys)
                if (auto entry = found ? FindEntry(*found, key) : std::nullopt)
                    out += key + "=" + std::string(EntryValue(*found, *entry)) + ";";
        }
        return out;
    };
    std::vector<std::function<Outcome()>> steps;
    for (int i = 1; i < 30; ++i)
        steps.push_back([&doc, i] { return SetValue(doc, "s", "k" + std::to_string(i), "v"); });
    steps.push_back([&] { return SetValue(doc, "s", "K5", "changed"); });
    // Values that grow, shrink, empty, end in blanks or hold a NUL.
    const std::vector<std::string> values = {"a much longer value than before", "", "x  ", std::string("a\0b", 3), "y"};
    for (const std::string& value : values) steps.push_back([&doc, value] { return SetValue(doc, "s", "k3", value); });
    steps.push_back([&] { return DeleteEntry(doc, "s", "k0"); });
    steps.push_back([&] { return SetValue(doc, "s", "k0", "again"); });
    for (int i = 1; i < 12; ++i)
        steps.push_back([&doc, i] { return SetValue(doc, "t", "k" + std::to_string(i), "w"); });
    // Renames onto new names: with a table, a duplicate of the old name
    // becomes the first of it; in a section too small for a table too.
    steps.push_back([&] { return SetValue(doc, "s", "dup", "one"); });
    steps.push_back([&] { return SetValue(doc, "s", "Dup ", "two"); });  // a respelling: changes the value
    steps.push_back([&] { return RenameEntry(doc, "s", "k10", "renamed10"); });
    steps.push_back([&] { return RenameEntry(doc, "s", "dup", "dupx"); });
    steps.push_back([&] { return SetValue(doc, "u", "r1", "a"); });
    steps.push_back([&] { return SetValue(doc, "u", "r2", "b"); });
    steps.push_back([&] { return RenameEntry(doc, "u", "r1", "dup"); });
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i](), Outcome::changed);
        ASSERT_EQ(answers(doc), answers(Parse(Bytes(doc))));
    }
    const std::string bytes = Bytes(doc);
    // The delete left the duplicate first of its name: the last set gave it its value.
    EXPECT_EQ(bytes.substr(0, 22), "[s]\nK0=again\nk1=v\nk2=v");
    EXPECT_NE(bytes.find("k9=v\nrenamed10=v\nk11=v\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("k29=v\ndupx=two\n; trailing comment\n\n[t]\nx=1\nk1=w\n"), std::string::npos) << bytes;
}

// A section edited again keeps an index that edits move in place; each
// edit must still land where it lands in a fresh parse of the bytes, also
// after an edit that empties a value or a name: what is written next goes
// where a parse of the line finds it, past the blanks around it.
TEST(IniDocument, EditsOfAnIndexedSectionWriteWhatFreshParsesWrite) {
    using Edit = std::function<Outcome(Document&)>;
    auto set = [](std::string k, std::string v) -> Edit { return [=](Document& d) { return SetValue(d, "s", k, v); }; };
    auto rename = [](std::string k, std::string to) -> Edit {
        return [=](Document& d) { return RenameEntry(d, "s", k, to); };
    };
    struct Case {
        const char* what;
        const char* before;
        std::vector<Edit> edits;  // the first makes the section its own, so the rest are indexed
    };
    const Case cases[] = {
        {"a value emptied before blanks, then set", "[s]\nk=v \nj=1\n", {set("k", "w"), set("k", ""), set("k", "x")}},
        {"a value emptied between blanks, then set", "[s]\nk= v  \n", {set("k", "w"), set("k", ""), set("k", "x")}},
        {"a name emptied after blanks, then renamed",
         "[s]\n k =v\n",
         {set("k", "w"), rename("k", ""), rename("", "n")}},
        // A new line ending in a lone CR joins the LF of the empty line after it.
        {"new lines ending in a lone CR before empty LF lines",
         "[s]\rk=1\n\n\n\n[t]\r",
         {set("n", "v"), set("m", "v"), set("o", "w"), set("m", "longer")}},
        {"new values ending in blanks, then set",
         "[s]\nk=1\n",
         {set("k", "2"), set("p", "x  "), set("q", "\ty \t"), set("p", "z"), set("q", "")}},
        {"new names and values a NUL cuts",
         "[s]\nk=1\n",
         {set("k", "2"), set(std::string("a\0b", 3), "v"), set("a", "w"), set("c", std::string("x\0 y", 4)),
          set("c", "z")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document kept = Parse(c.before);
        std::string fresh = c.before;
        bool same = true;  // past the first difference, the rest follow from it
        for (size_t i = 0; i < c.edits.size() && same; ++i) {
            SCOPED_TRACE(i);
            Document parsed = Parse(fresh);
            EXPECT_EQ(c.edits[i](parsed), Outcome::changed);
            fresh = Bytes(parsed);
            EXPECT_EQ(c.edits[i](kept), Outcome::changed);
            same = Bytes(kept) == fresh;
            EXPECT_EQ(Bytes(kept), fresh);
        }
    }
}

// Runs of edits of one section in random order: the kept document moves
// its gap back and forth, grows it, leaves dead records and drops them,
// and must write and answer at every step what the same edit of a fresh
// parse of its bytes gives.  The lines end in LF, CRLF and lone CR, so
// that a delete can join a lone CR and a following LF into one ending; a
// section of 40 entries has a name table, one of 6 is walked.  Sections
// of 30 other names come and go, so that the section lookup grows, takes
// new names where a probe found none, and loses names; the sections an
// edit added take lines, lose them, merge and are renamed.
TEST(IniDocument, RandomRunsOfEditsWriteWhatFreshParsesWrite) {
    auto section_of = [](int entries, int names) {
        std::string text = "[s]\r\n";
        for (int i = 0; i < entries; ++i) {
            static const char* const endings[] = {"\n", "\r\n", "\r"};
            text += "k" + std::to_string(i % names) + " = value " + std::to_string(i) + endings[i % 3];
            if (i % 7 == 0) text += "; note\n\n";
        }
        return text + "last=end";  // no ending
    };
    for (unsigned seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const bool small = seed % 4 == 0;  // its names stay few, so it stays small
        Document kept = Parse(small ? section_of(6, 5) : section_of(40, 30));
        auto key = [small](std::mt19937& r) { return "K" + std::to_string(r() % (small ? 7 : 34)); };
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(step);
            std::function<Outcome(Document&)> edit;
            const std::string k = key(random), other = key(random);
            const std::string value = std::string(random() % 12, 'v') + (random() % 4 == 0 ? "  " : "");
            const std::string other_section = (random() % 2 ? "t" : "T") + std::to_string(random() % 30);
            const std::string renamed_section = "T" + std::to_string(random() % 30);
            switch (random() % 10) {
            case 0:
            case 1: edit = [=](Document& d) { return SetValue(d, "s", k, value); }; break;
            case 2: edit = [=](Document& d) { return DeleteEntry(d, "s", k); }; break;
            case 3: edit = [=](Document& d) { return RenameEntry(d, "s", k, other); }; break;
            case 4: edit = [=](Document& d) { return SetValue(d, "s", k, ""); }; break;
            case 5: edit = [=](Document& d) { return SetValue(d, other_section, k, value); }; break;
            case 6: edit = [=](Document& d) { return DeleteSection(d, other_section); }; break;
            case 7: edit = [=](Document& d) { return DeleteEntry(d, other_section, k); }; break;
            case 8: edit = [=](Document& d) { return RenameSection(d, other_section, renamed_section); }; break;
            default: edit = [=](Document& d) { return SetValue(d, "s", "last", value); }; break;
            }
            Document fresh = Parse(Bytes(kept));
            const Outcome expected = edit(fresh);
            ASSERT_EQ(edit(kept), expected);
            ASSERT_EQ(Bytes(kept), Bytes(fresh));
            ASSERT_EQ(Describe(kept), Describe(fresh));
            const std::optional<Section> section = FindSection(kept, "s");
            for (int i = 0; i < 34; ++i) {
                const std::string name = "k" + std::to_string(i);
                auto a = FindEntry(*section, name);
                auto b = FindEntry(*FindSection(fresh, "s"), name);
                ASSERT_EQ(a.has_value(), b.has_value()) << name;
                if (a) {
                    ASSERT_EQ(EntryValue(*section, *a), EntryValue(*FindSection(fresh, "s"), *b)) << name;
                }
            }
            for (int i = 0; i < 30; ++i) {
                const std::string name = "T" + std::to_string(i);
                const std::optional<Section> a = FindSection(kept, name);
                const std::optional<Section> b = FindSection(fresh, name);
                ASSERT_EQ(a.has_value(), b.has_value()) << name;
                if (a) {
                    ASSERT_EQ(SectionName(*a), SectionName(*b)) << name;
                }
            }
        }
    }
}

// A run of sets into one section looks the section up once.  Any other
// change between two sets must make the next one look it up again, or
// that set writes into a section that is gone, renamed, merged away,
// no longer the first of its name, or whose side record was freed.  One
// set before the change leaves a parsed section without an index, so
// that the change does not build one (which would hide a missing step).
TEST(IniDocument, SetsAfterOtherChangesFindTheirSectionAgain) {
    using Edit = std::function<Outcome(Document&)>;
    auto set = [](std::string k) -> Edit { return [=](Document& d) { return SetValue(d, "s", k, "v"); }; };
    struct Case {
        const char* what;
        const char* before;
        int sets_before;
        Edit change;
    };
    const Case cases[] = {
        {"deleted", "[s]\nk=1\n", 1, [](Document& d) { return DeleteSection(d, "s"); }},
        {"deleted before another of its name", "[s]\nk=1\n[t]\n[S]\nk=2\n", 1,
         [](Document& d) { return DeleteSection(d, "S"); }},
        {"renamed", "[s]\nk=1\n", 1, [](Document& d) { return RenameSection(d, "s", "s2"); }},
        {"respelled", "[s]\nk=1\n", 1, [](Document& d) { return RespellSection(d, "s", "S"); }},
        {"merged into another", "[t]\nk=0\n[s]\nk=1\n", 1, [](Document& d) { return RenameSection(d, "s", "t"); }},
        // An added section is indexed from its second set on; a cache
        // drops the indexes of the documents it keeps.
        {"its index dropped", "", 2,
         [](Document& d) {
             Section s = *FindSection(d, "s");
             DropIndex(s);
             return Outcome::unchanged;
         }},
    };
    auto run = [&](const Case& c) {  // each case stops at its first difference
        Document kept = Parse(c.before);
        std::vector<Edit> steps;
        for (int i = 0; i < c.sets_before; ++i) steps.push_back(set("a" + std::to_string(i)));
        steps.insert(steps.end(), {c.change, set("c"), set("d")});
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            Document fresh = Parse(Bytes(kept));
            const Outcome expected = steps[i](fresh);
            ASSERT_EQ(steps[i](kept), expected);
            ASSERT_EQ(Bytes(kept), Bytes(fresh));
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c);
    }
}

// A batch that writes back what a section holds changes nothing, yet its
// sets must not each walk the section's lines (a run of them would cost
// the square of its length): the second set in a row indexes it, as a
// second edit does.
TEST(IniDocument, SetsOfTheValuesHeldIndexTheirSection) {
    Document doc = Parse("[s]\nk=1\nj=2\n[t]\n");
    EXPECT_EQ(SetValue(doc, "s", "k", "1"), Outcome::unchanged);
    EXPECT_FALSE(FindSection(doc, "s")->indexed()) << "one edit of a section walks it";
    EXPECT_EQ(SetValue(doc, "s", "j", "2"), Outcome::unchanged);
    EXPECT_TRUE(FindSection(doc, "s")->indexed());
    EXPECT_EQ(SetValue(doc, "s", "k", "3"), Outcome::changed);
    EXPECT_EQ(Bytes(doc), "[s]\nk=3\nj=2\n[t]\n");
}

// Lines added follow the file's first line ending, also when a delete or
// a merge leaves another line first.
TEST(IniDocument, AddedLinesFollowTheFirstLineLeft) {
    Document doc = Parse("[a]\rx=1\r[b]\r\ny=2\r\n[c]\nz=3\n");
    EXPECT_EQ(DeleteSection(doc, "a"), Outcome::changed);
    EXPECT_EQ(SetValue(doc, "d", "k", "v"), Outcome::changed);
    EXPECT_EQ(Bytes(doc), "[b]\r\ny=2\r\n[c]\nz=3\n[d]\r\nk=v\r\n");
    EXPECT_EQ(DeleteSection(doc, "c"), Outcome::changed) << "not the first line: no change";
    EXPECT_EQ(DeleteSection(doc, "b"), Outcome::changed);
    EXPECT_EQ(SetValue(doc, "e", "k", "v"), Outcome::changed);
    EXPECT_EQ(Bytes(doc), "[d]\r\nk=v\r\n[e]\r\nk=v\r\n");
    EXPECT_EQ(DeleteSection(doc, "d"), Outcome::changed);
    EXPECT_EQ(DeleteSection(doc, "e"), Outcome::changed);
    EXPECT_EQ(SetValue(doc, "f", "k", "v"), Outcome::changed);
    EXPECT_EQ(Bytes(doc), "[f]\nk=v\n") << "an emptied file is new";
    Document merged = Parse("[a]\rx=1\r[b]\r\ny=2\r\n");
    EXPECT_EQ(RenameSection(merged, "a", "b"), Outcome::changed);
    EXPECT_EQ(SetValue(merged, "c", "k", "v"), Outcome::changed);
    EXPECT_EQ(Bytes(merged), "[b]\r\ny=2\r\nx=1\r[c]\r\nk=v\r\n");
}

// Many names share slots of the section lookup; deleting some must leave
// every other one reachable, and the duplicates of a name must follow in
// file order.
// Both ways of parsing the lookup: names hashed in a second pass (dense
// headers) and while the scan finds them (a comment line between headers
// makes them sparse enough), a name spelled otherwise the second time.
TEST(IniDocument, LookupFindsEveryNameAfterDeletes) {
    for (const std::string& padding : {std::string(), "; " + std::string(300, '-') + "\n"}) {
        SCOPED_TRACE(padding.size());
        std::string bytes;
        for (int i = 0; i < 300; ++i) bytes += "[s" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n" + padding;
        bytes += "[ S7 ]\nk=second\n";
        Document doc = Parse(bytes);
        for (int i = 0; i < 300; i += 3) ASSERT_EQ(DeleteSection(doc, "S" + std::to_string(i)), Outcome::changed);
        for (int i = 0; i < 300; ++i) {
            SCOPED_TRACE(i);
            const std::optional<Section> section = FindSection(doc, "s" + std::to_string(i));
            if (i % 3 == 0) {
                EXPECT_FALSE(section);
                continue;
            }
            ASSERT_TRUE(section);
            EXPECT_EQ(EntryValue(*section, *FindEntry(*section, "k")), std::to_string(i));
        }
        ASSERT_EQ(DeleteSection(doc, "s7"), Outcome::changed);
        const std::optional<Section> second = FindSection(doc, "s7");
        ASSERT_TRUE(second);
        EXPECT_EQ(EntryValue(*second, *FindEntry(*second, "k")), "second");
        EXPECT_EQ(Describe(doc), Describe(Parse(Bytes(doc))));
    }
}

// A file of empty headers, more than the offsets' first block holds:
// a delete of the first section of a name hands the name to the next one
// in file order, headers spelled otherwise are found too, and every
// other byte stays.
TEST(IniDocument, RunsOfOneNameHandItOnInFileOrder) {
    constexpr int kHeaders = 300000;
    std::string bytes = "[ a ]\n[]\nk=first\n";
    for (int i = 0; i < kHeaders; ++i) bytes += "[]\n";
    bytes += "[A]\nk=last\n";
    Document doc = Parse(bytes);
    ASSERT_EQ(DeleteSection(doc, "a"), Outcome::changed);
    std::optional<Section> a = FindSection(doc, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(EntryValue(*a, *FindEntry(*a, "k")), "last");
    std::optional<Section> empty = FindSection(doc, " ");
    ASSERT_TRUE(empty);
    EXPECT_EQ(EntryValue(*empty, *FindEntry(*empty, "k")), "first");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(DeleteSection(doc, ""), Outcome::changed);
    ASSERT_EQ(SetValue(doc, "", "k", "v"), Outcome::changed);
    ASSERT_EQ(SetValue(doc, "new", "k", "v"), Outcome::changed);
    std::string expected = "[]\nk=v\n";
    for (int i = 0; i < kHeaders - 3; ++i) expected += "[]\n";
    EXPECT_EQ(Bytes(doc), expected + "[A]\nk=last\n[new]\nk=v\n");
}

// Deletes in shuffled order, with the lookup about two thirds full and a
// run of names that wraps past the table's end: after each delete every
// survivor is found and no deleted name.
TEST(IniDocument, LookupFindsEverySurvivorOfShuffledDeletes) {
    constexpr size_t kSections = 682;  // the most that a table of 1024 slots takes
    std::vector<std::string> names;
    for (int i = 0; names.size() < 24; ++i) {  // homes in the table's last 8 slots
        std::string name = "w" + std::to_string(i);
        if ((HashName(name) & 1023) >= 1016) names.push_back(name);
    }
    for (int i = 0; names.size() < kSections; ++i) names.push_back("s" + std::to_string(i));
    std::string bytes;
    for (const std::string& name : names) bytes += "[" + name + "]\n";
    Document doc = Parse(bytes);
    std::vector<size_t> order(kSections);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(12));
    std::vector<bool> gone(kSections, false);
    for (size_t victim : order) {
        ASSERT_EQ(DeleteSection(doc, names[victim]), Outcome::changed);
        gone[victim] = true;
        for (size_t i = 0; i < kSections; ++i) {
            const std::optional<Section> found = FindSection(doc, names[i]);
            ASSERT_EQ(!found, gone[i]) << names[i] << " after deleting " << names[victim];
            if (found) {
                ASSERT_EQ(SectionName(*found), names[i]);
            }
        }
    }
}

// Deletes of most of an indexed section's entries, in file order, in
// reverse and shuffled, with names held twice: the dead records are
// dropped and the table rebuilt more than once on the way, and after each
// delete every name finds what a fresh parse finds.
TEST(IniDocument, RunsOfEntryDeletesFindWhatFreshParsesFind) {
    constexpr int kNames = 48, kTwice = 16;  // k0..k15 are held twice
    std::string bytes = "[s]\n";
    for (int i = 0; i < kNames + kTwice; ++i)
        bytes += "k" + std::to_string(i % kNames) + "=v" + std::to_string(i) + "\n";
    std::vector<int> forward(kNames);
    std::iota(forward.begin(), forward.end(), 0);
    std::vector<int> backward(forward.rbegin(), forward.rend());
    std::vector<int> shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (const std::vector<int>& order : {forward, backward, shuffled}) {
        Document kept = Parse(bytes);
        ASSERT_EQ(SetValue(kept, "s", "k47", "indexed"), Outcome::changed);  // owned: later edits index it
        for (size_t step = 0; step < order.size(); ++step) {
            SCOPED_TRACE(step);
            const std::string victim = "k" + std::to_string(order[step]);
            Document fresh = Parse(Bytes(kept));
            ASSERT_EQ(DeleteEntry(kept, "s", victim), DeleteEntry(fresh, "s", victim));
            ASSERT_EQ(Bytes(kept), Bytes(fresh));
            const Section a = *FindSection(kept, "s"), b = *FindSection(fresh, "s");
            for (int i = 0; i < kNames; ++i) {
                const std::string name = "k" + std::to_string(i);
                const std::optional<Entry> x = FindEntry(a, name), y = FindEntry(b, name);
                ASSERT_EQ(x.has_value(), y.has_value()) << name;
                if (x) {
                    ASSERT_EQ(EntryValue(a, *x), EntryValue(b, *y)) << name;
                }
            }
        }
    }
}

// Sections a write leaves alone go out as one piece each run, so that the
// pieces of a write grow with the sections it edits, not with the file.
TEST(IniDocument, UneditedSectionsComeAsOnePiece) {
    std::string bytes = "; lead\n";
    for (int i = 0; i < 1000; ++i) bytes += "[s" + std::to_string(i) + "]\nk=v\n";
    Document doc = Parse(bytes);
    EXPECT_EQ(Pieces(doc).size(), 1u);
    ASSERT_EQ(SetValue(doc, "s500", "k", "w"), Outcome::changed);
    ASSERT_EQ(DeleteSection(doc, "s900"), Outcome::changed);
    EXPECT_EQ(Pieces(doc).size(), 4u);
    bytes.replace(bytes.find("[s500]\nk=v") + 9, 1, "w");
    bytes.erase(bytes.find("[s900]\n"), 11);
    EXPECT_EQ(Bytes(doc), bytes);
}

// A document counts as its parsed bytes only until the first edit of any
// kind: the cache takes such a copy as the file's content when the bytes
// on disk equal the parsed ones, so an edit it missed would keep a stale
// copy.  Indexing a section is no edit.
TEST(IniDocument, AnyEditEndsTheParsedBytes) {
    const std::string bytes = "; lead\n[a]\nk=v\nj=w\n[b]\nk=v\n";
    using Edit = std::function<Outcome(Document&)>;
    const std::pair<const char*, Edit> edits[] = {
        {"set", [](Document& d) { return SetValue(d, "a", "k", "x"); }},
        {"add a section", [](Document& d) { return SetValue(d, "c", "k", "v"); }},
        {"delete an entry", [](Document& d) { return DeleteEntry(d, "b", "k"); }},
        {"delete a section", [](Document& d) { return DeleteSection(d, "a"); }},
        {"rename a section", [](Document& d) { return RenameSection(d, "b", "c"); }},
        {"rename an entry", [](Document& d) { return RenameEntry(d, "a", "j", "i"); }},
        {"clear a section",
         [](Document& d) {
             bool stopped = false;
             return ClearSection(d, "a", &stopped);
         }},
    };
    for (const auto& [what, edit] : edits) {
        Document doc = Parse(bytes);
        std::optional<Section> a = FindSection(doc, "a");
        ASSERT_TRUE(a);
        IndexEntries(*a);
        EXPECT_TRUE(AsParsed(doc)) << what;
        ASSERT_EQ(edit(doc), Outcome::changed) << what;
        EXPECT_FALSE(AsParsed(doc)) << what;
        EXPECT_NE(Bytes(doc), bytes) << what;
    }
    EXPECT_FALSE(AsParsed(Parse(std::string("\xFF\xFE[\0a\0]\0", 8)))) << "UTF-16 is left alone";
}

// A large block may be the one freed last, kept for reuse: whatever was
// freed before, a new block holds every byte asked for.
TEST(IniDocument, LargeBlocksHoldWhatTheyAreAskedFor) {
    constexpr size_t kMiB = size_t{1} << 20;
    const std::pair<size_t, size_t> freed_then_asked[] = {
        {40 * kMiB, 40 * kMiB}, {33 * kMiB, 40 * kMiB}, {64 * kMiB, 40 * kMiB}, {40 * kMiB, 36 * kMiB}};
    for (const auto& [freed, asked] : freed_then_asked) {
        SCOPED_TRACE(asked);
        NewBlock(freed).reset();
        Block block = NewBlock(asked);
        block[0] = 'a';
        block[asked - 1] = 'z';
        EXPECT_EQ(block[0] + block[asked - 1], 'a' + 'z');
    }
}

// Renames, merges and clears: every byte they need not change stays, and
// the lookups answer as a fresh parse of the result does.
TEST(IniDocument, RenamesAndClearsKeepEveryOtherByte) {
    struct Case {
        const char* what;
        std::string before;
        std::function<Outcome(Document&)> edit;
        std::string after;
    };
    bool stopped = false;
    const Case cases[] = {
        {"rename respells the header in place", "[ A ] ; c\r\nx = 1\r\n\r\n[c]\r\n",
         [](Document& d) { return RenameSection(d, "a", "New"); }, "[ New ] ; c\r\nx = 1\r\n\r\n[c]\r\n"},
        {"only the first section of the name", "[a]\nx=1\n[a]\nx=2\n",
         [](Document& d) { return RenameSection(d, "a", "b"); }, "[b]\nx=1\n[a]\nx=2\n"},
        {"merge: values taken, every other line after the target's last entry",
         "[a]\nx=1\n; note\nX=dup\nloose line\ny=2\n\n[b]\nx=0\nz=3\n; about c\n[c]\n",
         [](Document& d) { return RenameSection(d, "A", "B"); },
         "[b]\nx=1\nz=3\n; note\nX=dup\nloose line\ny=2\n\n; about c\n[c]\n"},
        {"merge into a last line without an ending", "[a]\nx=\"q\"\nw=5\n[b]\nx=0",
         [](Document& d) { return RenameSection(d, "a", "b"); }, "[b]\nx=\"q\"\nw=5\n"},
        {"merge of a last section without an ending", "[b]\n[c]\n[a]\ny=1",
         [](Document& d) { return RenameSection(d, "a", "b"); }, "[b]\ny=1\n[c]\n"},
        {"missing section", "[a]\nx=1\n", [](Document& d) { return RenameSection(d, "none", "b"); }, "[a]\nx=1\n"},
        {"entry respelled in its line", "[a]\n  Old  =  \"v\"  \ny=1\n",
         [](Document& d) { return RenameEntry(d, "a", "old", "k"); }, "[a]\n  k  =  \"v\"  \ny=1\n"},
        {"entry onto a later one", "[a]\nold= 'q' \ny=0\nz=2\n",
         [](Document& d) { return RenameEntry(d, "a", "old", "z"); }, "[a]\ny=0\nz='q'\n"},
        {"entry onto an earlier one", "[a]\nz=2\ny=0\nold=1\n",
         [](Document& d) { return RenameEntry(d, "a", "old", "z"); }, "[a]\nz=1\ny=0\n"},
        {"missing entry sets the new one empty", "[a]\nx=1\n",
         [](Document& d) { return RenameEntry(d, "a", "none", "k"); }, "[a]\nx=1\nk=\n"},
        {"clear: every entry, duplicates too", "[a]\nx=1\n; c\ny = \"\" \nX=dup\nloose\nz= 3 \n[b]\nx=1\n",
         [&](Document& d) { return ClearSection(d, "a", &stopped); },
         "[a]\nx=\n; c\ny = \"\" \nX=\nloose\nz=  \n[b]\nx=1\n"},
        {"clear stops before a name a write refuses", "[a]\nx=1\n[b=2\nz=3\n",
         [&](Document& d) { return ClearSection(d, "a", &stopped); }, "[a]\nx=\n[b=2\nz=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = Parse(c.before);
        const Outcome result = c.edit(doc);
        EXPECT_EQ(result, c.before == c.after ? Outcome::unchanged : Outcome::changed);
        EXPECT_EQ(Bytes(doc), c.after);
        EXPECT_EQ(Describe(doc), Describe(Parse(Bytes(doc))));
    }
    EXPECT_TRUE(stopped);
    Document utf16 = Parse(std::string("\xFF\xFE[\0a\0]\0", 8));
    EXPECT_EQ(RenameSection(utf16, "a", "b"), Outcome::refused);
    EXPECT_EQ(ClearSection(utf16, "a", &stopped), Outcome::refused);
}

// A merge finds each name without a walk, so a big section moves in one
// pass, every value whole.
TEST(IniDocument, BigMergesAreWhole) {
    std::string source = "[a]\n", target = "[b]\n";
    for (int i = 0; i < 2000; ++i) {
        source += "k" + std::to_string(i) + "=s" + std::to_string(i) + "\n";
        if (i % 2 == 0) target += "k" + std::to_string(i) + "=t\n";
    }
    Document doc = Parse(source + target);
    ASSERT_EQ(SetValue(doc, "b", "extra", "1"), Outcome::changed);
    ASSERT_EQ(RenameSection(doc, "a", "b"), Outcome::changed);
    const std::optional<Section> merged = FindSection(doc, "b");
    ASSERT_TRUE(merged);
    EXPECT_FALSE(FindSection(doc, "a"));
    EXPECT_EQ(ListEntries(*merged).size(), 2001u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(EntryValue(*merged, *FindEntry(*merged, "k" + std::to_string(i))), "s" + std::to_string(i));
}

}  // namespace

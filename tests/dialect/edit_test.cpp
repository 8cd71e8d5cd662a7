// Edits in the python and git dialects: the bytes they write, what they
// keep, and what they refuse.
#include <gtest/gtest.h>

#include "store/dialect/edit.h"
#include "tests/support/dialect_views.h"

namespace store::dialect {
namespace {

// Edits small in-memory INI texts and compares the outcome, byte for byte or by the rule named in
// a refusal. A text is parsed into a View, an edit function is applied to that view, and the
// Outcome gives its kind together with new bytes or a rule. The first tests check the bytes
// written, the values read back and the refusals. The later ones check the shortcuts: a view or a
// set of parts brought up to date after a change must equal what a fresh parse of the changed
// bytes gives. Nothing touches the disk; the path "/d/f" only gives relative includes a folder to
// start from.
View Read(const Dialect& d, std::string text) {
    return Parse(d, "/d/f", std::make_shared<const std::string>(std::move(text)));
}

using EditFn = std::function<Outcome(const View&)>;

// One row of a table: `before` is parsed, `edit` is applied, and the result must equal `after`.
// Since `after` is the whole file and not only the changed line, a row also proves that the
// comments, blank lines and spacing around the edit survived.
struct EditCase {
    const char* what;
    std::string before;
    EditFn edit;
    std::string after;
};

void ExpectEdits(const Dialect& d, const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        // The parsed view is a temporary that is gone after this statement, so the outcome has to
        // keep its new bytes alive by itself.
        Outcome out = c.edit(Read(d, c.before));
        EXPECT_EQ(out.kind, Outcome::changed) << c.what << ": " << out.rule;
        EXPECT_EQ(*out.bytes, c.after) << c.what;
    }
}

// Captures by value because the returned function runs long after the arguments are gone. The
// string_view handed to Set points into the closure's own copy of `v`, which lives through the
// call. A nullopt asks for a name without a value, which is not the same as the empty string.
EditFn SetTo(std::string s, std::string e, std::optional<std::string> v) {
    return [=](const View& view) { return Set(view, s, e, v ? std::optional<std::string_view>(*v) : std::nullopt); };
}
// Unlike SetTo, this leaves the values an entry already has and puts one more beside them, as for
// git's repeated `fetch`.
EditFn AddOf(std::string s, std::string e, std::string v) {
    return [=](const View& view) { return Add(view, s, e, v); };
}

// Names are matched without regard to case here: deleting "DEPS" removes `deps`. In a value of
// several lines, each line after the first is written with four blanks before it, except an empty
// one, which stays empty: "a\n\nb" becomes `commands = a`, an empty line and `    b`.
TEST(PythonEdits, WriteContinuationLinesAndKeepTheRest) {
    // `deps` starts with an empty first line and has its values on the lines below, with a comment
    // right after them. An edit that took one line too many would lose the comment, and one that
    // took too few would leave `pytest>=7` or `coverage` behind. The empty [x] at the end gives
    // `flag` a section to land in as the last line.
    const std::string tox = "[testenv]\ndeps =\n    pytest>=7\n    coverage\n# tools\ncommands = pytest\n\n[x]\n";
    // The style rows show what a new line copies. In `  a : 1` both the indent and the colon are
    // taken over, giving `  b : 2`, and the entry goes above the blank line that closes its
    // section. A new section gets a blank line before it only where the sections already there are
    // set apart by one. A last line without a line end is given one first, so `k=2` and `[c]` do
    // not run together.
    ExpectEdits(kPython,
                {
                    {"a multi-line value replaced whole", tox, SetTo("testenv", "deps", "pytest>=8"),
                     "[testenv]\ndeps = pytest>=8\n# tools\ncommands = pytest\n\n[x]\n"},
                    {"a value that becomes multi-line", tox, SetTo("testenv", "commands", "a\n\nb"),
                     "[testenv]\ndeps =\n    pytest>=7\n    coverage\n# tools\ncommands = a\n\n    b\n\n[x]\n"},
                    {"a first empty line stays empty", tox, SetTo("testenv", "deps", "\nmock"),
                     "[testenv]\ndeps =\n    mock\n# tools\ncommands = pytest\n\n[x]\n"},
                    {"deleting an entry deletes all its lines", tox,
                     [](const View& v) { return DeleteEntry(v, "testenv", "DEPS"); },
                     "[testenv]\n# tools\ncommands = pytest\n\n[x]\n"},
                    {"deleting a repeated entry deletes every assignment, or the earlier would be read",
                     "[a]\nk = 1\n[b]\n[a]\nk = 2\n", [](const View& v) { return DeleteEntry(v, "a", "k"); },
                     "[a]\n[b]\n[a]\n"},
                    {"a name without a value", tox, SetTo("x", "flag", std::nullopt), tox + "flag\n"},
                    {"a new entry follows its section's style", "[s]\n  a : 1\n\n[t]\n", SetTo("s", "b", "2"),
                     "[s]\n  a : 1\n  b : 2\n\n[t]\n"},
                    {"a new section the way the others are", "[a]\nk = 1\n\n[b]\nk = 2\n", SetTo("c", "k", "3"),
                     "[a]\nk = 1\n\n[b]\nk = 2\n\n[c]\nk = 3\n"},
                    {"a new section in a file without blank lines", "[a]\nk=1\n[b]\nk=2", SetTo("c", "k", "3"),
                     "[a]\nk=1\n[b]\nk=2\n[c]\nk=3\n"},
                    {"a new file gets the plain style", "", SetTo("s", "k", "v"), "[s]\nk = v\n"},
                    {"every occurrence of a section goes, the comment before the next stays",
                     "[a]\nk=1\n# about b\n[b]\nj=2\n\n[a]\nm=3\n", [](const View& v) { return DeleteSection(v, "a"); },
                     "# about b\n[b]\nj=2\n\n"},
                });
}

// A subsection can be addressed in two spellings, `remote.origin` or `remote "origin"` as in the
// header, and both find the same one. When a new one is written from `remote.Up`, it takes the
// quoted form and keeps its capital letter.
TEST(GitEdits, WriteGitSyntaxAndKeepTheRest) {
    const std::string config = "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = u # upstream\n\tfetch = a\n";
    // Git drops blanks at the ends of an unquoted value and starts a comment at `;` or `#`, so "
    // a ; b  " can be kept only inside quotes. The value alone is replaced in front of an inline
    // comment. Clearing `url = u # upstream` therefore leaves two blanks, the one after `=` and
    // the one before `#`. The `true` given to DeleteEntry asks for every value of `fetch`, which
    // stands twice in that row.
    ExpectEdits(
        kGit, {
                  {"an inline comment stays", config, SetTo("remote.origin", "url", "v"),
                   "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = v # upstream\n\tfetch = a\n"},
                  {"quoted where blanks or comment characters need it", config, SetTo("core", "bare", "  a ; b  "),
                   "[core]\n\tbare = \"  a ; b  \"\n[remote \"origin\"]\n\turl = u # upstream\n\tfetch = a\n"},
                  {"one more value after the last", config, AddOf("remote \"origin\"", "fetch", "b"),
                   config + "\tfetch = b\n"},
                  {"a new subsection", config, SetTo("remote.Up", "url", "x"), config + "[remote \"Up\"]\n\turl = x\n"},
                  {"all values of an entry", config + "\tfetch = b\n",
                   [](const View& v) { return DeleteEntry(v, "remote.origin", "fetch", true); },
                   "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = u # upstream\n"},
                  {"an entry on a header's line keeps the header's line", "[a] k = 1\n[b]\n",
                   [](const View& v) { return DeleteEntry(v, "a", "k"); }, "[a]\n[b]\n"},
                  {"a backslash-joined value replaced whole", "[a]\n\tk = one \\\n\t two\n\tj = 1\n",
                   SetTo("a", "k", "x"), "[a]\n\tk = x\n\tj = 1\n"},
                  {"a comment after a header stays on its line", "[a] # c\n[b]\n", SetTo("a", "k", "v"),
                   "[a] # c\n\tk = v\n[b]\n"},
                  {"a deleted header takes its comment along", "[a] # c\n\tk = 1\n[b]\n",
                   [](const View& v) { return DeleteSection(v, "a"); }, "[b]\n"},
                  {"a renamed section keeps its entries", config,
                   [](const View& v) { return RenameSection(v, "remote.origin", "remote.main"); },
                   "[core]\n\tbare = false\n[remote \"main\"]\n\turl = u # upstream\n\tfetch = a\n"},
                  {"a renamed entry keeps its value", config,
                   [](const View& v) { return RenameEntry(v, "core", "bare", "shared"); },
                   "[core]\n\tshared = false\n[remote \"origin\"]\n\turl = u # upstream\n\tfetch = a\n"},
                  {"a cleared section", config, [](const View& v) { return ClearSection(v, "remote.origin"); },
                   "[core]\n\tbare = false\n[remote \"origin\"]\n\turl =  # upstream\n\tfetch = \n"},
              });
}

// Lines that a tab splits into two statements keep the statement the
// edit is not about.
TEST(PhpEdits, KeepTheStatementBeforeATab) {
    // The second line holds two statements, `old` and `k = 1`. Setting `k` changes only the `1`.
    // Deleting it also takes the tab but leaves the line end, without which `old` would run into
    // `j = 2`.
    const std::string ini = "[s]\nold\tk = 1\nj = 2\n";
    // In the lone CR row the first line ends in CR and the next in LF. The new entry goes right
    // after `k = 1`, ends in LF like that line, and leaves the blank line before [t] in its place.
    ExpectEdits(kPhp, {
                          {"a set", ini, SetTo("s", "k", "3"), "[s]\nold\tk = 3\nj = 2\n"},
                          {"a delete keeps the text and its line", ini,
                           [](const View& v) { return DeleteEntry(v, "s", "k"); }, "[s]\nold\nj = 2\n"},
                          {"a deleted section keeps what stood before its header", "[s]\nk = 1\nold\t[x]\nj = 2\n[t]\n",
                           [](const View& v) { return DeleteSection(v, "x"); }, "[s]\nk = 1\nold\n[t]\n"},
                          {"a new entry after a lone CR keeps the LF after it", "[s]\rk = 1\n\n[t]\n",
                           SetTo("s", "j", "2"), "[s]\rk = 1\nj = 2\n\n[t]\n"},
                          // "" names the entries before any header and `[]` as one section.
                          {"a set before any header", "x = 1\n[]\ny = 2\n", SetTo("", "x", "3"), "x = 3\n[]\ny = 2\n"},
                          {"a deleted [] keeps the entries before any header", "x = 1\n[]\ny = 2\n[a]\n",
                           [](const View& v) { return DeleteSection(v, ""); }, "x = 1\n[a]\n"},
                      });
    // A tab inside a name would split the line, and `a` and `b = 1` would be read as two
    // statements, so no spelling can carry this name.
    Outcome out = Set(Read(kPhp, ini), "s", "a\tb", "1");
    EXPECT_EQ(out.kind, Outcome::refused);
    EXPECT_NE(out.rule.find("cannot hold a tab"), std::string::npos) << out.rule;
}

// Values written and read back in each dialect: exactly the value given.
TEST(DialectEdits, ValuesReadBackExactly) {
    struct Trip {
        const Dialect& d;
        std::vector<std::string> values;
    };
    // The values are picked for what each syntax could mistake them for: comment characters,
    // delimiters, quotes, escapes, and blanks at the ends. "%(v)s" must come back as written,
    // without interpolation, and "" must come back as an empty value.
    for (const Trip& t : {Trip{kPython, {"a\nb", "\nb", "a\n\nb", "x ; y # z", "#x", "", "%(v)s", "a: b = c"}},
                          Trip{kGit,
                               {"  spaces  ", "\"quoted\"", "a;b#c", "line\nbreak", "tab\there", "back\\slash", "",
                                "a  b", "cr\r", "\b"}},
                          Trip{kProfile, {"  spaces  ", "\"quoted\"", "'q'", "a=b"}}}) {
        for (const std::string& value : t.values) {
            // Each value replaces the same old one in a fresh file, so no value depends on what an
            // earlier one left behind.
            Outcome out = Set(Read(t.d, "[s]\nk = old\n"), "s", "k", value);
            ASSERT_EQ(out.kind, Outcome::changed) << t.d.name << ": " << value << ": " << out.rule;
            // Reads from the bytes parsed anew and not from the outcome's own view, so the check
            // covers what was really written. The outer optional tells whether the entry was found
            // and the inner one whether it has a value, so "" must not come back as either kind of
            // nothing.
            EXPECT_EQ(Get(Read(t.d, *out.bytes), "s", "k"), std::optional<std::optional<std::string>>(value))
                << t.d.name << ": " << *out.bytes;
        }
    }
}

TEST(DialectEdits, RefuseWhatTheDialectCannotCarry) {
    // One edit that must be refused, and a piece of the message that must say why. Checking the
    // message keeps a row from passing because some other rule refused it first.
    struct Refusal {
        const Dialect& d;
        EditFn edit;
        const char* rule;  // a piece of the rule named
    };
    // These are inputs that would read back as something else. configparser strips the blanks of "
    // x", takes `#b` on a line of its own as a comment, and would split `a=b = 1` at the first
    // `=`. The NUL row passes the length 3, since a string built from the literal alone would end
    // at the NUL and hold just "a".
    const Refusal cases[] = {
        {kPython, SetTo("s", "k", "  x"), "blanks at either end"},
        {kPython, SetTo("s", "k", "x\n"), "blank lines at the end"},
        {kPython, SetTo("s", "k", "a\n#b"), "reads as a comment"},
        {kPython, SetTo("s", "k", "a\r"), "carriage return"},
        {kPython, SetTo("s", "a=b", "1"), "cannot hold '='"},
        {kPython, SetTo("s", "#a", "1"), "reads as a comment"},
        {kPython, SetTo("", "a", "1"), "not a section name"},
        {kGit, SetTo("s", "1x", "1"), "not a name"},
        {kGit, SetTo("s", "a b", "1"), "not a name"},
        {kGit, SetTo("s", "k", std::string("a\0b", 3)), "NUL"},
        {kGit, SetTo("a b", "k", "1"), "not a section name"},
        {kProfile, SetTo("s", "k", "a\nb"), "line break"},
        {kProfile, SetTo("s", "k", std::nullopt), "every entry has a value"},
        {kProfile, [](const View& v) { return RenameSection(v, "s", "t"); }, "not merged"},
        {kGit, [](const View& v) { return RenameEntry(v, "s", "k", "j"); }, "has an entry of that name"},
    };
    // `j` and [t] are there for the two renames to collide with: `s` to `t` meets an existing
    // section, and `k` to `j` an existing entry.
    const std::string file = "[s]\nk = 1\nj = 2\n[t]\n";
    for (const Refusal& c : cases) {
        Outcome out = c.edit(Read(c.d, file));
        EXPECT_EQ(out.kind, Outcome::refused) << c.d.name << ": " << c.rule;
        EXPECT_NE(out.rule.find(c.rule), std::string::npos) << out.rule;
        // rfind with position 0 can match only at the start, so this asks that the message begin
        // with the dialect's name, as in "python: ".
        EXPECT_EQ(out.rule.rfind(std::string(c.d.name) + ": ", 0), 0u) << out.rule;
    }
}

// The indented header after a deleted section would continue the value
// before it: refused, as every edit that changes how other lines read;
// after a name without a value, configparser would refuse the file.
TEST(DialectEdits, RefuseWhatWouldChangeTheLinesAround) {
    const std::pair<const char*, const char*> cases[] = {
        {"[x]\nk = 1\n[s]\n [t]\n", "the lines around it"},
        {"[x]\nflag\n[s]\n\t[t]\n  k = 1\n", "a line its readers refuse (line 3: "},
    };
    for (const auto& [file, rule] : cases) {
        Outcome out = DeleteSection(Read(kPython, file), "s");
        EXPECT_EQ(out.kind, Outcome::refused) << file;
        EXPECT_NE(out.rule.find(rule), std::string::npos) << out.rule;
    }
}

TEST(DialectEdits, MissingTargetsAndNoChange) {
    // One view serves all four calls, as an edit returns its result in an Outcome and leaves the
    // view it was given as it was.
    View view = Read(kGit, "[a]\n\tk = v\n");
    EXPECT_EQ(DeleteEntry(view, "a", "x").kind, Outcome::not_found);
    EXPECT_EQ(DeleteSection(view, "b").kind, Outcome::not_found);
    EXPECT_EQ(RenameSection(view, "b", "c").kind, Outcome::not_found);
    // `K` finds `k`, and its value is already "v". The different spelling of the name alone is no
    // reason to rewrite the line.
    EXPECT_EQ(Set(view, "a", "K", "v").kind, Outcome::unchanged);
}

TEST(DialectEdits, IncludedFilesAreReadNotWritten) {
    // Stands in for the disk and knows one file. The relative `path = inc` is looked up beside
    // "/d/f", so it is asked for as "/d/inc".
    auto load = [](const std::string& path) -> std::optional<std::shared_ptr<const std::string>> {
        if (path != "/d/inc") return std::nullopt;
        return std::make_shared<const std::string>("[a]\n\tk = from include\n");
    };
    const std::string main = "[include]\n\tpath = inc\n";
    View view = Parse(kGit, "/d/f", std::make_shared<const std::string>(main), Loader(load));
    // Makes sure the include was really read. Without this, the not_found below would also hold if
    // the loader had never been called.
    ASSERT_EQ(Get(view, "a", "k"), std::optional<std::optional<std::string>>("from include"));
    EXPECT_EQ(DeleteEntry(view, "a", "k").kind, Outcome::not_found);
    // The entry exists only in the included file, so Set writes a new section into the main one.
    // It goes after the include line, and since git lets the last value win, "here" now overrides
    // "from include".
    Outcome out = Set(view, "a", "k", "here");
    EXPECT_EQ(*out.bytes, main + "[a]\n\tk = here\n");
}

// An edit reads again only the section it falls in where the rules allow:
// the view it hands back must be the one a whole parse of its bytes gives
// (entries after it shifted, kept values renumbered, include lines moved),
// and where a header is touched or a value would reach over one, the
// whole file is read instead.
TEST(DialectEdits, PartialRereadGivesTheWholeView) {
    struct Case {
        const Dialect& d;
        std::string file;
        EditFn edit;
    };
    // Escaped and quoted values stand before, inside and after [b "s"]. A value such as `"a\tb"`
    // decodes to text that is not a run of the file's bytes, so the view must keep it separately
    // and still match it to its entry after a partial reread. [a] comes twice, so one section's
    // entries lie on both sides of another.
    const std::string git = "[a]\n\tq = \"x  y\"\n[b \"s\"]\n\tk = 1\n\tm = \"a\\tb\"\n[a]\n\tz = \"t\\\\\"\n";
    const std::string python = "[DEFAULT]\nd = 1\n[a]\nk = one\n  two\n[b]\nk = 1\n[c]\nm = x\n  y\n";
    // The include lines sit between the sections. Setting `k` in [a] from 1 to 10 adds one byte,
    // so the places of both include lines, and of everything else after the edit, must move by
    // one.
    const std::string mysql = "[a]\nk = 1\n!include /none\n[b]\nk = 2\n!includedir /none.d\n[c]\nk = \"3\"\n";
    const std::string desktop = "[Desktop Entry]\nName=A\nName[de]=B\nIcon=a\\sb\n[X]\nName[fr]=C\n";
    const Case cases[] = {
        {kGit, git, SetTo("b.s", "k", "a much longer value")},
        {kGit, git, SetTo("b.s", "m", "  both ends  ")},
        {kGit, git, AddOf("b.s", "n", "new")},
        {kGit, git, [](const View& v) { return DeleteEntry(v, "b.s", "k"); }},
        {kGit, git, SetTo("a", "z", "last")},
        {kGit, git, [](const View& v) { return RenameSection(v, "b.s", "c"); }},
        {kPython, python, SetTo("b", "k", "first\nsecond\n\nthird")},
        {kPython, python, SetTo("a", "k", "one")},
        {kPython, python, SetTo("c", "m", "z")},
        {kPython, python, SetTo("DEFAULT", "d", "2")},
        {kPython, python, [](const View& v) { return DeleteSection(v, "b"); }},
        {kMysql, mysql, SetTo("a", "k", "10")},
        {kMysql, mysql, [](const View& v) { return DeleteEntry(v, "b", "k"); }},
        {kMysql, mysql, AddOf("c", "j", "two words")},
        {kDesktop, desktop, SetTo("Desktop Entry", "Name[de]", "Über")},
        {kDesktop, desktop, SetTo("Desktop Entry", "Icon", "tab\there")},
        {kSystemd, "[A]\nX=1\nX=\nX=2\n[B]\nY=a \\\n  b\n", SetTo("A", "X", "3")},
        {kPhp, "[a]\nx[] = 1\nx[] = 2\n[b]\ny = \"q\" ; c\n", SetTo("a", "x[]", "3")},
        {kPhp, "[a]\nx = 1\n[b]\ny = 2\n[a]\nz = 3\n[c]\nv = 5\n", AddOf("a", "x", "2")},
        {kProfile, "[a]\nk=1\n[b]\nk=2\n[a]\nj=3\n", SetTo("a", "j", "4")},
    };
    for (const Case& c : cases) {
        Outcome out = c.edit(Read(c.d, c.file));
        ASSERT_EQ(out.kind, Outcome::changed) << c.d.name << ": " << c.file << out.rule;
        // Stops here when no view was handed back, since the next line dereferences it.
        ASSERT_TRUE(out.view);
        // ViewDifference gives an empty string for equal views. Anything else is shown as the
        // failure, along with the bytes that led to it.
        EXPECT_EQ(testing::ViewDifference(*out.view, Read(c.d, *out.bytes)), "") << c.d.name << ":\n" << *out.bytes;
    }
}

// Reparse (a whole view's section read again) and Parts::Splice (a scan's
// parts carried over) take the same changes, but for those the scan
// refuses or one that reaches over the next header.
TEST(DialectEdits, PartialRereadOnlyWhereTheRulesAllow) {
    struct Case {
        const char* what;
        const Dialect& d;
        std::string file;
        // The bytes [begin, end) of `file` are replaced by `text`. Where both are equal, as in 10,
        // 10, the text is inserted and nothing is removed.
        size_t begin, end;
        std::string text;
        bool partly;   // Reparse
        bool spliced;  // Parts::Splice
    };
    // In "[a]\nk = 1\n[b]\nk = 2\n" the `1` is byte 8, [b] starts at 10, its name is byte 11, and
    // the `2` is byte 18. An insertion at 10 touches the next header, and the row adding `j = 0`
    // there is the only one where the two ways differ. In the last row `  [b]` is a header because
    // it is indented less than `   k = 1`. With `m = 1` at the margin put before it, it is
    // indented more than the entry above and becomes part of that value.
    const Case cases[] = {
        {"a value inside a section", kGit, "[a]\nk = 1\n[b]\nk = 2\n", 8, 9, "22", true, true},
        {"the last section", kGit, "[a]\nk = 1\n[b]\nk = 2\n", 18, 19, "3", true, true},
        {"a line added before the next header", kGit, "[a]\nk = 1\n[b]\nk = 2\n", 10, 10, "j = 0\n", false, true},
        {"a line added at the end", kGit, "[a]\nk = 1\n[b]\nk = 2", 19, 19, "\nj = 0", true, true},
        {"a header", kGit, "[a]\nk = 1\n[b]\nk = 2\n", 11, 12, "c", false, false},
        {"a new header line", kGit, "[a]\nk = 1\n[b]\nk = 2\n", 10, 10, "[c]\n", false, false},
        {"a section a later one replaces", kPhp, "[a]\nx = 1\n[b]\ny = 2\n[a]\nz = 3\n", 8, 9, "11", true, true},
        {"the section that replaces", kPhp, "[a]\nx = 1\n[b]\ny = 2\n[a]\nz = 3\n", 28, 29, "33\nw = 4", true, true},
        {"before the first header", kPython, "k = 1\n[a]\n", 0, 0, "; c\n", false, false},
        {"a line the owner refuses", kPython, "[a]\nk = 1\n[b]\n", 10, 10, "= 2\n", false, false},
        {"a continuation over the next header", kSystemd, "[a]\nk = 1\n[b]\nj = 2\n", 9, 9, " \\", false, false},
        {"an include line", kMysql, "[a]\nk = 1\n[b]\n", 10, 10, "!include /x\n", false, false},
        {"an indented header becoming a continuation", kPython, "[a]\n   k = 1\n  [b]\n", 13, 13, "m = 1\n", false,
         false},
    };
    for (const Case& c : cases) {
        View before = Read(c.d, c.file);
        std::string changed = c.file;
        changed.replace(c.begin, c.end - c.begin, c.text);
        auto bytes = std::make_shared<const std::string>(changed);
        // How far everything behind the change moves: 1 when "22" replaces "1", and negative when
        // the text shrinks. Both sizes are cast first, because an unsigned difference would wrap
        // around when the file gets shorter.
        const ptrdiff_t delta = static_cast<ptrdiff_t>(changed.size()) - static_cast<ptrdiff_t>(c.file.size());
        Reread reread;
        std::optional<View> partly = Reparse(before, bytes, c.begin, c.end, delta, &reread);
        EXPECT_EQ(partly.has_value(), c.partly) << c.what;
        if (partly) {
            EXPECT_EQ(testing::ViewDifference(*partly, Read(c.d, changed)), "") << c.what;
        }
        std::unique_ptr<Parts> parts =
            Parts::Scan(c.d, "/d/f", std::make_shared<const std::string>(c.file), /*follows_includes=*/true);
        // A file that cannot be scanned has no parts to splice, which counts as not spliced
        // instead of failing the row.
        std::optional<Parts::Spliced> spliced =
            parts ? parts->Splice(bytes, c.begin, c.end, delta) : std::optional<Parts::Spliced>();
        EXPECT_EQ(spliced.has_value(), c.spliced) << c.what;
        if (spliced) {
            EXPECT_EQ(testing::PartsDifference(*spliced->parts, Read(c.d, changed)), "") << c.what;
        }
    }
}

// An edit of a file's parts gives what the same edit of the whole view
// gives; it hands back the new parts (carried over where the change stays
// in one section's lines, scanned again where it reaches beyond them),
// else the view the whole check read.
TEST(DialectEdits, EditsOfPartsGiveWhatEditsOfTheWholeViewGive) {
    enum Op { set, add, remove, clear_section, delete_section, rename_entry, rename_section };
    // One edit as data instead of a function, because it has to be run on two types, a View and a
    // Parts. `value` holds the new name for both renames, and fields an operation does not use are
    // left empty.
    struct Case {
        const Dialect& d;
        std::string file;
        Op op;
        std::string section, entry, value;
        bool parts;  // new parts handed back
    };
    // `d` stands only under [DEFAULT], so setting it in [b] has to give that section an entry of
    // its own. `flag` is a name without a value, there for clearing [b] to meet.
    const std::string python = "[DEFAULT]\nd = 1\n[a]\nk = one\n  two\n[b]\nk = 1\nflag\n[c]\nm = x\n";
    const Case cases[] = {
        {kPython, python, set, "a", "k", "first\nsecond", true},
        {kPython, python, set, "DEFAULT", "d", "2", true},
        {kPython, python, add, "a", "j", "new", true},
        {kPython, python, remove, "a", "k", "", true},
        {kPython, python, rename_entry, "c", "m", "n", true},
        {kPython, python, set, "b", "d", "own", true},
        {kPython, python, set, "new", "k", "v", true},          // a new section, its place the whole file's
        {kPython, python, clear_section, "b", "", "", true},    // a bare name takes the file's first style
        {kPython, python, rename_section, "b", "", "z", true},  // headers respelled: scanned again
        {kPython, python, rename_section, "b", "", "a", true},  // ... onto a section it merges with
        {kPython, python, delete_section, "a", "", "", true},   // ... deleted
        {kPython, python, delete_section, "DEFAULT", "", "", true},
        {kPython, python, set, "b", "k", " blank", false},                        // refused alike
        {kProfile, "[a]\nk=1\n[b]\nj=2\n", rename_section, "a", "", "b", false},  // refused: no merging
        {kGit, "[a] k = 1\n[b]\n\tk = 2\n", set, "a", "k", "3", true},            // an entry on its header's line
        {kGit, "[include]\n\tpath = x\n[a] k = 1\n", set, "a", "k", "3", false},  // a scan refused: whole
        {kSystemd, "[A]\nX=1\n[B]\nY=1\n[A]\nX=2\n", set, "A", "X", "3", true},   // two occurrences changed
        {kSystemd, "[A]\nX=1\nX=\nX=2\n[B]\nY=1\n", set, "A", "X", "3", true},
        {kDesktop, "[Desktop Entry]\nName=A\nName[de]=B\n[X]\nY=1\n", set, "Desktop Entry", "Name[de]", "C", true},
        {kMysql, "[a]\nk = 1\n!include /none\n[b]\nk = 2\n", set, "a", "k", "x y", true},
        {kMysql, "[a]\nk = 1\n!include /none\n[b]\nk = 2\n", delete_section, "a", "", "", false},
        {kPhp, "[a]\nx[] = 1\n[b]\ny = \"q\" ; c\n", add, "a", "x[]", "2", true},
        {kPhp, "[a]\nx = 1\n[b]\ny = 2\n[a]\nz = 3\n", delete_section, "a", "", "", true},
        {kProfile, "[a]\nk=1\n[b]\nk=2\n[a]\nj=3", set, "b", "k", "4", true},
    };
    for (const Case& c : cases) {
        // Generic, so that the same switch picks the View overloads in one call and the Parts
        // overloads in the other. A new operation needs a case here and must be offered for both
        // types.
        const auto edit = [&](const auto& file) {
            switch (c.op) {
            case set: return Set(file, c.section, c.entry, c.value);
            case add: return Add(file, c.section, c.entry, c.value);
            case remove: return DeleteEntry(file, c.section, c.entry);
            case clear_section: return ClearSection(file, c.section);
            case delete_section: return DeleteSection(file, c.section);
            case rename_entry: return RenameEntry(file, c.section, c.entry, c.value);
            case rename_section: return RenameSection(file, c.section, c.value);
            }
            return Outcome{};
        };
        const std::string what = std::string(c.d.name) + ": " + c.file;
        auto bytes = std::make_shared<const std::string>(c.file);
        // The edit of the whole view is the yardstick: kind, message and bytes of the edit of the
        // parts are compared with it, so the rows need no expected text.
        const Outcome whole = edit(Read(c.d, c.file));
        // Includes are not followed here, and the scan has to succeed for every row, those with
        // include lines among them.
        std::unique_ptr<Parts> parts = Parts::Scan(c.d, "/d/f", bytes, /*follows_includes=*/false);
        ASSERT_TRUE(parts) << what;
        const Outcome out = edit(*parts);
        ASSERT_EQ(out.kind, whole.kind) << what;
        EXPECT_EQ(out.rule, whole.rule) << what;
        // A refusal has been compared in full by its kind and message. The bytes, parts and view
        // below belong to a change.
        if (out.kind != Outcome::changed) continue;
        EXPECT_EQ(*out.bytes, *whole.bytes) << what;
        EXPECT_EQ(out.parts != nullptr, c.parts) << what;
        const View after = Read(c.d, *out.bytes);
        // Whichever form was handed back is compared with a fresh parse of the new bytes. Matching
        // bytes alone would not show a stale position or value in it, which the next edit would
        // then build on.
        EXPECT_EQ(out.parts ? testing::PartsDifference(*out.parts, after) : testing::ViewDifference(*out.view, after),
                  "")
            << what;
    }
}

}  // namespace
}  // namespace store::dialect

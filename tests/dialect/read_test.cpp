// Reads of the python and git dialects, each case settled against
// configparser or git config on the same bytes.
#include <gtest/gtest.h>

#include <map>

#include "store/dialect/document.h"
#include "tests/support/dialect_views.h"

namespace store::dialect {
namespace {

using Value = std::optional<std::optional<std::string>>;
// The outer optional is empty: the section has no such entry.
const Value kMissing = std::nullopt;
// The outer optional is set and the inner one empty: the entry exists but was written without a
// value. It equals neither kMissing nor an entry whose value is the empty string.
const Value kNoValue = std::optional<std::string>();

// Parses without a loader, so an include directive in the text is an ordinary entry and no other
// file is asked for.
View Read(const Dialect& d, std::string text) {
    return Parse(d, "/d/f", std::make_shared<const std::string>(std::move(text)));
}

struct ReadCase {
    const char* what;
    std::string text;
    const char* section;
    const char* entry;
    // A plain literal here sets both levels of the optional, so "" means an entry with an empty
    // value, which is not the same as kNoValue.
    Value want;
};

// A case passes only if the value matches and the parse records no problem, so a text the dialect
// objects to belongs in a test that uses Problems instead.
void ExpectReads(const Dialect& d, const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        View view = Read(d, c.text);
        EXPECT_EQ(Get(view, c.section, c.entry), c.want) << c.what;
        // The message is evaluated only when the check fails, that is when there is a problem to
        // show, so front() is not reached on an empty list.
        EXPECT_TRUE(view.problems.empty()) << c.what << ": " << view.problems.front().what;
    }
}

// Gives each problem as "line: what" in the order the parse recorded it. The loop binds to a data
// member of the temporary View, which keeps the whole View alive until the loop ends; a call that
// returned a reference into it would not do so before C++23.
std::vector<std::string> Problems(const Dialect& d, std::string text) {
    std::vector<std::string> found;
    for (const Problem& p : Read(d, std::move(text)).problems) found.push_back(std::to_string(p.line) + ": " + p.what);
    return found;
}

TEST(PythonDialect, ReadsAsConfigparser) {
    // Indentation decides between an entry and a continuation: a line deeper than its entry
    // extends the value, even one that looks like a header, so " [x]" under "k = a" gives
    // "a\n[x]", while two entries both indented by two spaces stay separate. Blank lines count
    // only between value lines: "a", a blank, "b" and two more blanks give "a\n\nb".
    ExpectReads(kPython,
                {
                    {"colon delimits", "[s]\nk: v\n", "s", "k", "v"},
                    {"the first delimiter ends the name", "[s]\nk:v=w\n", "s", "k", "v=w"},
                    {"no inline comments", "[s]\nk = v ; c # d\n", "s", "k", "v ; c # d"},
                    {"comment lines, indented too", "[s]\n# k = 1\n  ; k = 2\n", "s", "k", kMissing},
                    {"continuation lines", "[s]\nk = a\n  b\n\tc\n", "s", "k", "a\nb\nc"},
                    {"blank lines inside kept, trailing dropped", "[s]\nk = a\n\n  b\n\n\n[t]\n", "s", "k", "a\n\nb"},
                    {"a comment inside a value is skipped", "[s]\nk = a\n# x\n  b\n", "s", "k", "a\nb"},
                    {"an empty first line", "[s]\nk =\n  a\n", "s", "k", "\na"},
                    {"an indented header continues a value", "[s]\nk = a\n [x]\n", "s", "k", "a\n[x]"},
                    {"entries indented alike are entries", "[s]\n  k = 1\n  j = 2\n", "s", "j", "2"},
                    {"names lower-cased", "[s]\nKey = v\n", "s", "KEY", "v"},
                    {"section names exact", "[S]\nk = v\n", "s", "k", kMissing},
                    {"section names not trimmed", "[ s ]\nk = v\n", " s ", "k", "v"},
                    {"a header runs to its last bracket", "[a]b] x\nk=1\n", "a]b", "k", "1"},
                    {"a name without delimiter has no value", "[s]\nk\n", "s", "k", kNoValue},
                    {"an empty value", "[s]\nk =\n", "s", "k", ""},
                    {"repeated sections merge, the last entry wins", "[s]\nk=1\n[t]\n[s]\nk=2\n", "s", "k", "2"},
                    {"DEFAULT seen in every section", "[DEFAULT]\nk=d\n[s]\n", "s", "k", "d"},
                    {"a section's own value before DEFAULT's", "[DEFAULT]\nk=d\n[s]\nk=s\n", "s", "k", "s"},
                    {"a lone CR ends a line", "[s]\rk = 1\r", "s", "k", "1"},
                });
}

TEST(PythonDialect, ListsSectionsAndItemsAsConfigparser) {
    View view = Read(kPython, "[b]\n[DEFAULT]\nd = 1\nk = 0\n[a]\n[b]\nk = 2\nX = 3\n");
    // The default section is not listed, and b keeps the place of its first header although it
    // appears again after a.
    EXPECT_EQ(SectionNames(view), (std::vector<std::string>{"b", "a"}));
    std::vector<std::pair<std::string, std::optional<std::string>>> items;
    // The merged b has its own k, so DEFAULT's k = 0 is hidden and only d is added from there. X
    // comes back as x because names are lower-cased.
    for (const Item& item : Items(view, "b")) items.emplace_back(item.name, item.value);
    // As iterating configparser's section: its own entries, then DEFAULT's.
    EXPECT_EQ(items, (decltype(items){{"k", "2"}, {"x", "3"}, {"d", "1"}}));
}

TEST(PythonDialect, RecordsWhatConfigparserRefuses) {
    // Lines count from 1. This is the one case that fixes the wording and the line; the others ask
    // only that some problem is recorded, so their messages may change freely.
    EXPECT_EQ(Problems(kPython, "k = 1\n[s]\n"),
              (std::vector<std::string>{"1: an entry before the first section header"}));
    EXPECT_FALSE(Problems(kPython, "\xEF\xBB\xBF[s]\n").empty()) << "read as text, the mark spoils the header";
    EXPECT_FALSE(Problems(kPython, "[s]\n= v\n").empty());
    // The indented line would continue a value, but k was written without a delimiter and has none
    // to extend.
    EXPECT_FALSE(Problems(kPython, "[s]\nk\n  more\n").empty());
}

TEST(GitDialect, ReadsAsGitConfig) {
    // Blanks outside quotes turn into spaces one for one, so tab, space, tab between a and b gives
    // three spaces, and the blanks at the end go. A backslash at a line's end removes only itself
    // and the line break: inside quotes, the space before it and the one that opens the next line
    // both stay, giving "in  quote". The section part of a header ignores case while a quoted
    // subsection keeps it, so [R "X"] answers to r.X but not to r.x.
    ExpectReads(
        kGit, {
                  {"quotes keep blanks and comment characters", "[a]\nk = \"  x ; y  \" ; c\n", "a", "k", "  x ; y  "},
                  {"a comment after the value", "[a]\nk = v # c\n", "a", "k", "v"},
                  {"escapes", "[a]\nk = \"x\\ty\\nz\\\\\\\"\\b\"\n", "a", "k", "x\ty\nz\\\"\b"},
                  {"blank runs outside quotes become spaces", "[a]\nk = a\t \tb  \n", "a", "k", "a   b"},
                  {"a trailing backslash joins the next line", "[a]\nk = one\\\ntwo\n", "a", "k", "onetwo"},
                  {"inside quotes too", "[a]\nk = \"in \\\n quote\"\n", "a", "k", "in  quote"},
                  {"a name without = has no value (true)", "[a]\nk\n", "a", "k", kNoValue},
                  {"names without case", "[A]\nKey = v\n", "a", "KEY", "v"},
                  {"a subsection is exact", "[r \"X\"]\nk=1\n", "r.x", "k", kMissing},
                  {"named as in a key", "[R \"X\"]\nk=1\n", "r.X", "k", "1"},
                  {"named as the header writes it", "[r \"X\"]\nk=1\n", "r \"X\"", "k", "1"},
                  {"subsection escapes", "[r \"a\\\"b\\\\c\"]\nk=1\n", "r.a\"b\\c", "k", "1"},
                  {"the old syntax is lower-cased", "[r.X]\nk=1\n", "r.x", "k", "1"},
                  {"old and new syntax merge", "[r.x]\nk=1\n[r \"x\"]\nk=2\n", "r.x", "k", "2"},
                  {"the last of repeated entries", "[a]\nk=1\n[b]\n[a]\nk=2\n", "a", "k", "2"},
                  {"an entry on the header's line", "[a] k = 1\n", "a", "k", "1"},
                  {"an entry before any header", "k = 1\n", "", "k", "1"},
                  {"CR LF", "[a]\r\nk = v\r\n", "a", "k", "v"},
              });
}

TEST(GitDialect, ListsRepeatsAndMatchesKeysAsGit) {
    // The two remote headers differ only in the case of the section part, so they are one section,
    // and Fetch and fetch are one entry with two values.
    View view = Read(kGit, "[remote \"o\"]\n\tfetch = a\n[core]\n\tbare\n[Remote \"o\"]\n\tFetch = b\n\turl = u\n");
    std::vector<std::string> all;
    // GetAll returns indexes into view.assignments in reading order, not the values. Dereferencing
    // OwnValue relies on both fetch lines having a value; a bare name would give an empty
    // optional.
    for (uint32_t i : GetAll(view, "remote.o", "fetch")) all.push_back(*OwnValue(view, view.assignments[i]));
    EXPECT_EQ(all, (std::vector<std::string>{"a", "b"}));
    std::vector<std::string> keys;
    // The pattern is tried on the full key, section and subsection included, with the entry name
    // in lower case: "Fetch" is found as remote.o.fetch. Repeated entries each give a result, and
    // core.bare matches nothing here.
    for (uint32_t i : Match(view, "^remote\\..*\\.(fetch|url)$")) keys.push_back(FullKey(view, view.assignments[i]));
    EXPECT_EQ(keys, (std::vector<std::string>{"remote.o.fetch", "remote.o.fetch", "remote.o.url"}));
    // An empty result alone could also mean that no key matched, so a pattern that does not
    // compile is told apart by this flag. The call above shows that the flag may be left out.
    bool bad = false;
    EXPECT_TRUE(Match(view, "(", &bad).empty());
    EXPECT_TRUE(bad);
}

TEST(GitDialect, RecordsWhatGitRefuses) {
    // Each text breaks one rule: a comment after a bare name, a name starting with a digit, an
    // unclosed quote, an unknown escape, a blank in an unquoted section, text after the closing
    // quote, an empty header and an unclosed one.
    for (const char* text : {"[a]\nk ; c\n", "[a]\n1k = v\n", "[a]\nk = \"open\n", "[a]\nk = bad\\q\n", "[a b]\n",
                             "[a \"x\"y]\n", "[]\n", "[a\n"})
        EXPECT_FALSE(Problems(kGit, text).empty()) << text;
    EXPECT_TRUE(Problems(kGit, "[a]\n\tk = v\\\n[b]\n").empty()) << "a backslash may join an empty line";
}

// Includes read from a table of files, as a loader from the disk would.
struct Files {
    // Keyed by the path as the engine asks for it, after it has resolved the directive: "sub/inc"
    // in /d/main must be stored as /d/sub/inc to be found.
    std::map<std::string, std::string> files;
    std::vector<std::string> asked{};  // the paths read, in order
    std::optional<std::shared_ptr<const std::string>> operator()(const std::string& path) {
        asked.push_back(path);
        auto it = files.find(path);
        // An empty optional stands for a file that does not exist, which the engine skips without
        // a problem. A file that exists but is empty must return an empty string instead.
        if (it == files.end()) return std::nullopt;
        return std::make_shared<const std::string>(it->second);
    }
};

// The starting file is taken from the table directly and only its includes go through the loader.
// Indexing the map adds an empty text for an unknown path, so a mistyped starting path reads as an
// empty file rather than failing. The default context names no home, repository or branch.
View ReadWith(Files& files, const std::string& path, const IncludeContext& context = {}) {
    return Parse(kGit, path, std::make_shared<const std::string>(files.files[path]), Loader(files), context);
}

TEST(GitDialect, IncludesReadTheNamedFilesInPlace) {
    Files files{{{"/d/main", "[a]\nk = 1\n[include]\npath = sub/inc\n[a]\nj = main\n"},
                 {"/d/sub/inc", "[a]\nk = 2\nj = inc\n[include]\npath = ../main\n"}}};
    // Reading order is k = 1, then the included k = 2 and j = inc, then j = main. The last
    // assignment wins, so k comes from the included file and j from the including one. The path
    // ../main resolves against /d/sub and leads back to /d/main, which is already being read.
    View view = ReadWith(files, "/d/main");
    EXPECT_EQ(Get(view, "a", "k"), Value("2"));
    EXPECT_EQ(Get(view, "a", "j"), Value("main")) << "the including file's later lines come after";
    // The include that was stopped adds no source, so the main file is source 0 and the included
    // one source 1.
    ASSERT_EQ(view.sources.size(), 2u);
    EXPECT_EQ(view.sources[1].path, "/d/sub/inc");
    // The last index GetAll gives is the assignment that won, and its source must be the file that
    // wrote it, not the file that included it.
    EXPECT_EQ(view.assignments[GetAll(view, "a", "k").back()].source, 1u);
    ASSERT_EQ(view.problems.size(), 1u) << "the file including itself again is stopped";
    // The problem belongs to the file holding the offending directive, here the included one.
    EXPECT_EQ(view.problems[0].source, 1u);

    // Without a loader an include is a plain entry.
    EXPECT_EQ(Get(Read(kGit, files.files["/d/main"]), "a", "k"), Value("1"));
}

TEST(GitDialect, IncludePathsAndConditions) {
    Files files{{{"/d/main",
                  "[include]\npath = ~/home.inc\npath = /abs.inc\npath = missing\n"
                  "[includeIf \"gitdir:/repo/\"]\npath = repo.inc\n"
                  "[includeIf \"onbranch:main\"]\npath = branch.inc\n"},
                 {"/h/home.inc", "[a]\nhome = 1\n"},
                 {"/abs.inc", "[a]\nabs = 1\n"},
                 {"/d/repo.inc", "[a]\nrepo = 1\n"},
                 {"/d/branch.inc", "[a]\nbranch = 1\n"}}};
    // Only home is set, which is enough for the ~/ path: it becomes /h/home.inc. The absolute path
    // is used as it is, and the others are resolved against /d, the directory of the including
    // file.
    IncludeContext outside;
    outside.home = "/h";
    View view = ReadWith(files, "/d/main", outside);
    EXPECT_EQ(Get(view, "a", "home"), Value("1"));
    EXPECT_EQ(Get(view, "a", "abs"), Value("1"));
    EXPECT_EQ(Get(view, "a", "repo"), kMissing) << "outside a repository no condition holds";
    EXPECT_EQ(Get(view, "a", "branch"), kMissing);
    EXPECT_TRUE(view.problems.empty()) << "a missing file is skipped";

    IncludeContext inside = outside;
    // The pattern /repo/ ends in a slash and so covers what lies below it, /repo/.git included.
    // The onbranch condition compares with the branch set next. Both conditions hold now over the
    // same files, so the context alone makes the difference.
    inside.git_dir = "/repo/.git";
    inside.branch = "main";
    view = ReadWith(files, "/d/main", inside);
    EXPECT_EQ(Get(view, "a", "repo"), Value("1"));
    EXPECT_EQ(Get(view, "a", "branch"), Value("1"));
}

TEST(GitDialect, IncludesStopAtTheDepthLimit) {
    Files files;
    // Files 0 to 11 each set k to their own number and then include the next. Since the include
    // comes after k, the deeper file's value is read later and wins, so the final k tells how deep
    // the reading went.
    for (int i = 0; i < 12; ++i)
        files.files["/d/" + std::to_string(i)] =
            "[a]\nk = " + std::to_string(i) + "\n[include]\npath = " + std::to_string(i + 1) + "\n";
    View view = ReadWith(files, "/d/0");
    // File 10 is ten includes below the start and is the last one read. File 11 is in the table,
    // so only the limit can keep k from being 11.
    EXPECT_EQ(Get(view, "a", "k"), Value("10"));
    // The single problem is the limit's. Had the chain run to its end, the absent file 12 would
    // have been skipped without a problem.
    ASSERT_EQ(view.problems.size(), 1u);
    EXPECT_NE(view.problems[0].what.find("deeper"), std::string::npos);
}

// Each case as parse_ini_file(FILE, true, INI_SCANNER_RAW) reads it: a
// tab ends a name, and what follows it is a statement of its own.
TEST(PhpDialect, ReadsStatementsThatATabSplits) {
    // A tab splits only outside values and key brackets: "a", "b c" and "d = 1" are three
    // statements on one line, and only d gets the value, while "a[b\tc]" stays one name. In "a [ b
    // ]" the blanks on both sides of the opening bracket go but the one before the closing bracket
    // stays, giving "a[b ]".
    ExpectReads(kPhp, {
                          {"a tab ends the name before it", "[s]\na\tb = 1\n", "s", "b", "1"},
                          {"... which names nothing", "[s]\na\tb = 1\n", "s", "a", kMissing},
                          {"every tab does", "[s]\na\tb c\t d = 1\n", "s", "d", "1"},
                          {"blanks and a tab before the '='", "[s]\na \t = 1\n", "s", "a", "1"},
                          {"spaces stay in a name", "[s]\nk w\t= 1\n", "s", "k w", "1"},
                          {"a header after a tab", "[s]\nold\t[x]\nk = 1\n", "x", "k", "1"},
                          {"a tab in a value is kept", "[s]\nk = a\tb = 2\n", "s", "k", "a\tb = 2"},
                          {"a tab in a key's brackets is kept", "[s]\na[b\tc] = 1\n", "s", "a[b\tc]", "1"},
                          {"blanks before a key and after its '[' go", "[s]\na [ b ] = 1\n", "s", "a[b ]", "1"},
                          {"a word after spaces is a name", " yes = 1\n", "", "yes", "1"},
                          {"a lone CR ends a line", "[s]\nk = a\rb = 2\n", "s", "b", "2"},
                      });
    // Several of these differ from an accepted text by one blank: " yes = 1" is an entry but a tab
    // before yes makes it a problem, and "  [x]" after spaces alone is a problem while the check
    // below, with a tab among them, finds a header.
    for (const char* refused : {"[s]\nyes\tb = 1\n", "[s]\nb\tyes = 1\n", "[s]\na{\tb = 1\n", "[s]\na[b]\tc = 1\n",
                                "[s]\n  [x]\n", "[s]\n\tyes = 1\n", "[s]\n = 1\n"})
        EXPECT_FALSE(Problems(kPhp, refused).empty()) << refused;
    EXPECT_TRUE(Problems(kPhp, "[s]\n \t[x]\n").empty()) << "a tab among the blanks: a header";
}

// Faces name both the entries before the first header and the section of
// `[]` "": in a file with both they read and list as one section, where a
// later `[]` replaces what an earlier one gave but not the entries before
// any header.
TEST(PhpDialect, EntriesBeforeAnyHeaderAndTheEmptySectionAreOne) {
    // The second [] removes y = 2 and adds z = 3; x = 1 was set before any header and survives it.
    const std::string text = "x = 1\n[]\ny = 2\n[a]\nw = 4\n[]\nz = 3\n";
    ExpectReads(kPhp, {
                          {"before any header", text, "", "x", "1"},
                          {"replaced by the later []", text, "", "y", kMissing},
                          {"the later []", text, "", "z", "3"},
                      });
    const View view = Read(kPhp, text);
    // The empty name is listed once, in the place of the entries that open the file, although
    // three separate stretches of the file belong to it.
    EXPECT_EQ(SectionNames(view), (std::vector<std::string>{"", "a"}));
    std::vector<std::string> names;
    for (const Item& item : Items(view, "")) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "z"}));
}

// A header line `[NAME]` of a dialect's plain bytes is the section NAME,
// keyed as the dialect says, by its header function too: the header scan
// reads such lines without it.
TEST(DialectParts, PlainHeadersReadAsTheHeaderFunctionReadsThem) {
    for (const Dialect* d : All()) {
        // A dialect that declares no plain bytes is left out, having no set of bytes to test.
        if (d->plain_header_bytes.empty()) continue;
        for (std::string name : {"a", "Z", "section00001", "Unit", "0-x", "MySQL"}) {
            // All of the dialect's plain bytes are appended to each name, so one line tests them
            // together; a dialect with the bytes "-" and "." would turn "a" into "[a-.]".
            for (char c : d->plain_header_bytes) name += c;
            const std::string line = "[" + name + "]";
            const Header h = d->header(*d, line);
            EXPECT_TRUE(h.ok) << d->name << " " << line;
            // The header must end just past its closing bracket, at the end of the line.
            EXPECT_EQ(h.end, line.size()) << d->name << " " << line;
            // Any fold but exact is expected to act on these names as plain ASCII case folding
            // does, so a dialect that declares a fold with further effects on its plain bytes
            // would fail here.
            const Fold fold = d->plain_header_fold == Fold::exact ? Fold::exact : Fold::ascii_case;
            EXPECT_EQ(h.key, FoldName(fold, name)) << d->name << " " << line;
        }
    }
}

// A file read in parts (a header scan, each section's lines read when asked
// about) answers every query of every section as the whole parse; where a
// header-like line might belong to a value, or include directives would be
// followed, the scan refuses and the file is read whole.
// Names and values are trimmed by a test that takes every byte above the
// space for no blank at once.
TEST(Dialects, BlanksAreSpacesOrControlBytes) {
    // The cast matters where char is signed: a byte above 0x7f would be negative there and pass
    // the comparison.
    for (const Dialect* d : All())
        for (char blank : d->blanks) EXPECT_LE(static_cast<unsigned char>(blank), ' ') << d->name;
}

TEST(DialectParts, AnswerAsTheWholeViewOrRefuse) {
    // The flag follows_includes is handed to the scan, and scanned says whether it must accept the
    // text. The dialect is held by reference, so a Case can be copied but not assigned.
    struct Case {
        const char* what;
        const Dialect& d;
        std::string text;
        bool follows_includes;
        bool scanned;
    };
    // Accepted and refused texts often differ by one line. In the systemd text where a comment
    // follows "X=1 \", the value may still run on into [B], so the scan refuses; with a blank line
    // there instead, the value has ended and [B] is surely a header. The python "  [b]" is refused
    // because it continues the value of k.
    const Case cases[] = {
        {"default section and continuation", kPython, "[DEFAULT]\nd = 1\n[a]\nk = one\n  two\n[b]\nk = [x]\n", false,
         true},
        {"an indented header", kPython, "[a]\nk = one\n  [b]\nj = 2\n", false, false},
        {"entries before any header", kGit, "k = 0\n[a]\n\tk = 1\n[a]\n\tk = 2\n", false, true},
        {"a header after a backslash line", kGit, "[a]\n\tk = 1 \\\n[b]\n\tj = 2\n", false, false},
        {"... with a comment between", kSystemd, "[A]\nX=1 \\\n# c\n[B]\nY=2\n", false, false},
        {"... on the header line before", kGit, "[a] \\\n[b]\n\tj = 2\n", false, false},
        {"a backslash line a blank line ends", kSystemd, "[A]\nX=1 \\\n\n[B]\nY=2\n[C]\nZ=3\n", false, true},
        {"two headers on a line", kGit, "[a] [b] k = 1\n", false, false},
        {"an include followed", kGit, "[include]\n\tpath = x\n[a]\n\tk = 1\n", true, false},
        {"an include not followed", kGit, "[include]\n\tpath = x\n[a]\n\tk = 1\n", false, true},
        {"a mysql include followed", kMysql, "!include /none\n[a]\nk = 1\n", true, false},
        {"lists and resets", kSystemd, "[A]\nX=1\nX=\nX=2\n[B]\nY=a \\\n  b\n\n[A]\nX=3\n", false, true},
        {"a header after a tab", kPhp, "[a]\nk = 1\nold\t[b]\nj = 2\n", false, false},
        {"... after a header and a tab", kPhp, "[a]\tk\t[b]\nj = 2\n", false, false},
        {"spaces before a bracket: a name", kPhp, "[a]\nk = 1\n [b] = 2\n", false, false},
        {"a later section replaces", kPhp, "x = 0\n[a]\nx = 1\n[b]\ny[] = 2\ny[] = 3\n[a]\nz = 3\n", false, true},
        {"entries before any header and []", kPhp, "x = 0\n[]\ny = 1\n[a]\nk = 2\n[]\nz = 3\n", false, true},
        {"localized names", kDesktop, "[Desktop Entry]\nName=A\nName[de]=B\nName[fr]=C\n[X]\nName=D\n", false, true},
        {"lone CRs, the first occurrence wins", kProfile, "[a]\rk=1\r[b]\rk=2\r[a]\rj=3\r", false, true},
        {"a byte-order mark and the empty section", kMysql, "\xEF\xBB\xBF[]\nk = 1\n[a]\nk = 2\n", false, true},
        // Plain `[name]` lines the scan keys without the header function.
        {"plain headers of either case merge", kGit, "[Core]\n\tk = 1\n[core]\n\tj = 2\n[A.b-C]\n\tx = 3\n", false,
         true},
        {"... a byte git refuses is no plain header", kGit, "[a]\n\tk = 1\n[a_b]\n\tj = 2\n[A_B]\n", false, true},
        {"... where case counts", kSystemd, "[Unit]\nA=1\n[unit]\nA=2\n[Unit]\nB=3\n", false, true},
        {"... where it does not", kMysql, "[Client]\nk = 1\n[client]\nk = 2\n[my_SQL.d-1]\nj = 3\n", false, true},
        {"... the first of either case wins", kProfile, "[Sec]\nk=1\n[sec]\nk=2\nj=3\n", false, true},
        {"... blanks after one", kPython, "[a] \nk = 1\n[a]\t\nj = 2\n[]\nx = 3\n", false, true},
        {"... ended by CR LF, by the file's end", kPython, "[a]\r\nk = 1\r\n[b]\r\nj = 2\n[c]", false, true},
        {"... by a lone CR where it ends lines", kSystemd, "[A]\rX=1\r[B]\r\nY=2\n[C]", false, true},
        {"... a lone CR where it does not", kGit, "[a]\n\tk = 1\n[b]\r\tj = 2\n[c]\n\tx = 3\n", false, true},
        {"... where a header must end its line", kDesktop, "[a]\nk=1\n[b]\rj=2\nm=3\n[c]\nx=3\n", false, true},
        {"a backslash inside a line before a header", kSystemd, "[A]\nX=a\\b\n[B]\nY=2\n[C]\nZ=3\n", false, true},
        {"... and one ending a line sections later", kGit, "[a]\n\tk = a\\\\b\n[b]\n\tj = 2\n[c]\n\tk = 1 \\\n[d]\n",
         false, false},
    };
    // Sections of many entries, repeated ones among them, are looked up by
    // an index.
    std::string many = "[a]\n";
    // Forty lines over 25 names: k0 to k14 come twice and k15 to k24 once, so k3 is set to 3 and
    // then to 28.
    for (int i = 0; i < 40; ++i) many += "k" + std::to_string(i % 25) + " = " + std::to_string(i) + "\n";
    // An empty third k3 and a second [a] make the lookup cope with an empty value, repeats and a
    // section in two pieces, and each dialect combines these by its own rules.
    many += "k3 =\n[b]\nk1 = x\n[a]\nk4 = y\n";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const Dialect* d : {&kProfile, &kPython, &kSystemd, &kPhp, &kMysql})
        all.push_back({"many entries", *d, many, false, true});
    for (const Case& c : all) {
        auto bytes = std::make_shared<const std::string>(c.text);
        std::unique_ptr<Parts> parts = Parts::Scan(c.d, "/d/f", bytes, c.follows_includes);
        // A null result is the scan's refusal, and it is checked both ways: accepting a text
        // marked as refused fails as well.
        EXPECT_EQ(parts != nullptr, c.scanned) << c.what;
        if (parts) {
            // The whole view is parsed without a loader, so this comparison suits only cases that
            // do not follow includes. Those that do are all expected to be refused.
            EXPECT_EQ(testing::PartsDifference(*parts, Read(c.d, c.text)), "") << c.what;
        }
    }
}

// The key a lookup holds without a string must be the one the parse gave
// the entry: every fold, on the names it keys byte for byte and on those
// it hands to the general fold (too long, past ASCII, a `[`).
TEST(Dialects, AHeldEntryKeyIsTheEntryKey) {
    // The name is 92 bytes long with its blanks, to take the path for names that are too long. It
    // has to outlive the array below, which holds only a view of it.
    const std::string long_name = " Long-Name_" + std::string(80, 'X') + " ";
    const std::string_view names[] = {
        "key09", "  Mixed-Case_Name\t", "", "a-b_C", "\xc3\x84rger-\xc3\x9c", "a [ B ]", "x[de] ", long_name};
    for (const Dialect* d : All())
        for (std::string_view name : names)
            EXPECT_EQ(HeldEntryKey(*d, name).key(), EntryKey(*d, name)) << d->name << ": \"" << name << "\"";
}

// A key folded without a string, eight or four bytes at a time, must be
// the one the general fold gives: every fold, every length about the word
// sizes, and at every place a byte on either side of the capitals, the
// small letters and ASCII, or a dash.
TEST(Dialects, AKeyFoldedInPlaceIsTheFold) {
    // The folds are listed by hand, so a new one is tested only once it is added here.
    const Fold folds[] = {Fold::exact, Fold::ascii_case, Fold::ascii_case_dash,
                          Fold::dash,  Fold::lower,      Fold::bracket_blanks};
    // Neighbours catch a range that is off by one: '@' and '[' lie just outside the capitals, '`'
    // and '{' outside the small letters, ',' and '.' beside the dash, and 0x7f and 0x80 on either
    // side of the end of ASCII. The NUL shows that the length counts, not a terminator.
    const char bytes[] = {'@', 'A', 'Z', '[',    '`',    'a',    'z',    '{', '-',
                          ',', '.', '_', '\x7f', '\x80', '\xc3', '\xff', '\0'};
    // The pattern is eight bytes long and the sizes run to 19, which is two words of eight and
    // three bytes over, so full words, a half word and odd tails all occur.
    const std::string pattern = "Ab-Zy_mQ";
    for (Fold fold : folds)
        for (size_t size = 1; size <= 19; ++size)
            for (size_t at = 0; at < size; ++at)
                for (char c : bytes) {
                    std::string name;
                    for (size_t i = 0; i < size; ++i) name += pattern[i % pattern.size()];
                    name[at] = c;
                    // Declared outside the assertion so that the storage handed to the fold is
                    // still there while its result is compared and printed.
                    KeyRoom room;
                    // ASSERT ends the test at the first mismatch; with 19380 combinations, a
                    // broken fold would otherwise flood the output.
                    ASSERT_EQ(FoldName(fold, name, room), FoldName(fold, name))
                        << "fold " << static_cast<int>(fold) << ", \"" << name << "\"";
                }
}

// git's key of a face name, worked out eight bytes at a time while they
// need no lowering: names about the word's size, a capital, a dash, a byte
// no section part holds in either word, a subsection kept exact, and the
// header's own form.
TEST(Dialects, GitSectionKeysOfNamesAboutAWord) {
    const struct {
        std::string_view name;
        // Empty for a name that cannot be a git section. That differs from the empty string, the
        // key of the entries before any header.
        std::optional<std::string> key;
    } cases[] = {
        {"section0", "section0"},
        {"section00009", "section00009"},
        {"Section00009", "section00009"},
        {"section0000Q", "section0000q"},
        {"abcd-fgh-jk", "abcd-fgh-jk"},
        {"ABCDEFGHIJKLMNOPQ.x", "abcdefghijklmnopq.x"},
        {"abcdefgh.Sub", "abcdefgh.Sub"},
        {"abcdefg.hSub", "abcdefg.hSub"},
        {"abcdefgh ij", std::nullopt},
        {"abc_efgh", std::nullopt},
        {"abcdefgh_ij", std::nullopt},
        {"abcdefg\xc3\xa9", std::nullopt},
        {".abcdefgh", std::nullopt},
        {"abcdefgh.x\ny", std::nullopt},
        {"remote \"Origin\"", "remote.Origin"},
        {"", ""},
    };
    // The cases put the deciding byte in either word: the dot of "abcdefg.hSub" is the eighth byte
    // and that of "abcdefgh.Sub" the ninth. Lowering must stop at the dot, so Sub keeps its
    // capital in both, while the Q of "section0000Q" is lowered.
    for (const auto& c : cases) EXPECT_EQ(SectionKey(kGit, c.name), c.key) << "\"" << c.name << "\"";
}

}  // namespace
}  // namespace store::dialect

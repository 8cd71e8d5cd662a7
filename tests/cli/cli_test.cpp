// The pelko tool as scripts use it: exit statuses, complete answers, the
// sh and json formats read back by a shell and by a JSON parser, "-" as
// FILE, and batches and increments from parallel processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pelko_store.h"
#include "support/run_tool.h"
#include "support/test_support.h"

namespace {

using test_support::Pelko;
using test_support::ReadFile;
using test_support::ToolRun;
using test_support::WriteFile;

const std::string kTool = PELKO_BINARY_DIR "/tools/pelko/pelko";

// Runs a bash script with the tool's path in $PELKO; returns its stdout.
std::string Bash(const std::string& script, const std::string& shell = "bash") {
    test_support::TempDir dir;
    const std::string path = dir.File("script.sh");
    WriteFile(path, "PELKO='" + kTool + "'\n" + script);
    std::string out;
    if (std::FILE* p = popen((shell + " " + path).c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char pair[3];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        text += pair;
    }
    return text;
}

class Cli : public ::testing::Test {
protected:
    test_support::TempDir dir_;
    std::string file_ = dir_.File("cli.ini");
};

TEST_F(Cli, ExitStatusTellsFoundMissingUsageAndFailure) {
    WriteFile(file_, "[S]\nk=v\nempty=\nn=abc\n");
    WriteFile(dir_.File("plain"), "");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"get", file_, "S", "k"}, 0, "v\n"},
        {{"get", file_, "S", "empty"}, 0, "\n"},
        {{"get", file_, "S", "nosuch"}, 1, ""},
        {{"get", file_, "T", "k"}, 1, ""},
        {{"get", dir_.File("none.ini"), "S", "k"}, 1, ""},
        {{"get", dir_.path(), "S", "k"}, 3, ""},
        {{"get", "--default=", file_, "S", "nosuch"}, 0, "\n"},
        {{"get", "--default=", "--", file_, "S", "nosuch"}, 0, "\n"},
        {{"has", file_, "s", "K"}, 0, ""},
        {{"has", file_, "S", "nosuch"}, 1, ""},
        {{"has", file_, "S"}, 0, ""},
        {{"count-entries", file_, "T"}, 1, ""},
        {{"get-int", file_, "S", "n"}, 3, ""},
        {{"get-int", "--default=5", file_, "S", "empty"}, 0, "5\n"},
        {{"set", dir_.File("plain") + "/x.ini", "S", "k", "v"}, 3, ""},
        {{"set", file_, "S", "bad\nname", "v"}, 3, ""},
        {{"set", "--existing", file_, "S", "new", "v"}, 1, ""},
        {{"get", file_, "S"}, 0, "k=v\nempty=\nn=abc\n"},
        {{"get", file_}, 2, ""},
        {{"get", "--format=yaml", file_, "S"}, 2, ""},
        {{"set-int", file_, "S", "n", "0x10"}, 2, ""},
        {{"frobnicate"}, 2, ""},
        // A command's options may come before it.
        {{"--dialect=git", "get", file_, "S", "k"}, 0, "v\n"},
        {{"--format", "json", "--dialect=profile", "get", file_, "S"},
         0,
         "{\"k\":\"v\",\"empty\":\"\",\"n\":\"abc\"}\n"},
        {{"--bogus", "get", file_, "S", "k"}, 2, ""},
        {{"--format=json", "frobnicate"}, 2, ""},
    };
    for (const auto& c : cases) {
        const ToolRun r = Pelko(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << r.err;
        EXPECT_EQ(r.out, c.out) << line;
        // A failure says why in one line; a read that finds nothing is silent.
        const bool quiet = c.status == 0 || (c.status == 1 && c.args[0] != "set");
        EXPECT_EQ(r.err.empty(), quiet) << line << r.err;
        if (!r.err.empty()) {
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << line << r.err;
        }
    }
    EXPECT_EQ(ReadFile(file_), "[S]\nk=v\nempty=\nn=abc\n");
}

TEST_F(Cli, AFailedWriteNamesTheFileAndTheCause) {
    WriteFile(dir_.File("plain"), "");
    const std::string under_file = dir_.File("plain") + "/app.ini";
    const ToolRun r = Pelko({"set", under_file, "S", "k", "v"});
    EXPECT_EQ(r.err, "pelko: " + under_file + ": cannot write: Not a directory\n");
    const ToolRun refused = Pelko({"set", file_, "S", "k", "two\nlines"});
    EXPECT_EQ(refused.err,
              "pelko: " + file_ + ": cannot write: value of \"k\": a line break would start another line\n");
}

// --wait bounds how long a write waits for another writer's lock: an edit
// open in this process holds it.
TEST_F(Cli, WaitBoundsHowLongAWriteWaitsForTheLock) {
    WriteFile(file_, "[S]\nk=v\n");
    pelko_edit* held = nullptr;
    ASSERT_EQ(pelko_edit_open(file_.c_str(), &held), PELKO_OK);
    const ToolRun refused = Pelko({"set", "--wait=0", file_, "S", "k", "w"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, "pelko: " + file_ + ": cannot write: another writer held the file's lock too long\n");
    std::jthread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pelko_edit_close(held);
    });
    const ToolRun waited = Pelko({"batch", "--wait", "600", file_}, "set S k w\n");
    release.join();
    EXPECT_EQ(waited.status, 0) << waited.err;
    EXPECT_EQ(ReadFile(file_), "[S]\nk=w\n");
    for (const char* bad : {"--wait=-1", "--wait=x", "--wait=1e12", "--wait=nan"}) {
        EXPECT_EQ(Pelko({"set", bad, file_, "S", "k", "v"}).status, 2) << bad;
    }
    EXPECT_EQ(ReadFile(file_), "[S]\nk=w\n");
}

// -z ends each name with a NUL byte, so blanks and quotes reach xargs -0.
TEST_F(Cli, NullEndsEachNameOfAList) {
    WriteFile(file_, "[a b]\nx 'y'=1\n\"z\"=2\n[it's]\n");
    EXPECT_EQ(Pelko({"sections", "-z", file_}).out, std::string("a b\0it's\0", 9));
    EXPECT_EQ(Pelko({"entries", "--null", file_, "a b"}).out, std::string("x 'y'\0\"z\"\0", 10));
    EXPECT_EQ(Bash("\"$PELKO\" sections -z '" + file_ + "' | xargs -0 -n1 printf '<%s>'"), "<a b><it's>");
}

TEST_F(Cli, WritesPrintNothingAndArgumentsMayStartWithADash) {
    EXPECT_EQ(Pelko({"set", file_, "-S", "opts", "-Xmx512m"}).out, "");
    EXPECT_EQ(Pelko({"set", file_, "-S", "--k", "--"}).status, 0);
    EXPECT_EQ(Pelko({"set-int", file_, "-S", "n", "-5"}).status, 0);
    EXPECT_EQ(ReadFile(file_), "[-S]\nopts=-Xmx512m\n--k=--\nn=-5\n");
    EXPECT_EQ(Pelko({"get", file_, "-S", "--k"}).out, "--\n");
}

// Names in brackets, or with commas, are names: the tool must not read
// "[y]" as a list and pass on "y".
TEST_F(Cli, BracketedNamesReachTheLibraryUnchanged) {
    struct Shape {
        const char* file;
        const char* section;
    };
    for (const Shape& shape : {Shape{"[[x]]\nk=1\n", "[x]"}, Shape{"[a]b]\nk=1\n", "a]b"}, Shape{"[x]]\nk=1\n", "x]"},
                               Shape{"[ x ]\nk=1\n", "x"}, Shape{"  [x]\nk=1\n", "x"}, Shape{"[x] tail\nk=1\n", "x"},
                               Shape{"[[y]]\n[Open\nk=1\n", "[y]"}, Shape{"[a,b]\nk=1\n", "a,b"},
                               Shape{"[[a,b]]\nk=1\n", "[a,b]"}, Shape{"[[]]\nk=1\n", "[]"}}) {
        SCOPED_TRACE(shape.file);
        test_support::WriteFile(file_, shape.file);
        EXPECT_EQ(Pelko({"get", "--default=none", file_, shape.section, "k"}).out, "1\n");
        EXPECT_EQ(Pelko({"entries", file_, shape.section}).out, "k\n");
        EXPECT_EQ(Pelko({"set", file_, shape.section, "k[1]", "2"}).status, 0);
        EXPECT_EQ(Pelko({"get", file_, shape.section, "k[1]"}).out, "2\n");
    }
    std::remove(file_.c_str());
    EXPECT_EQ(Pelko({"set", "--", file_, "[z", "k", "[v]"}).status, 0);
    EXPECT_EQ(test_support::ReadFile(file_), "[[z]\nk=[v]\n");
}

TEST_F(Cli, ListsAsACallingProgramWould) {
    test_support::WriteFile(file_, "[B]\nz=1\n=2\ny=3\n[]\n[A]\n[B]\n");
    EXPECT_EQ(Pelko({"sections", file_}).out, "B\n\nA\nB\n");
    EXPECT_EQ(Pelko({"count-sections", file_}).out, "4\n");
    EXPECT_EQ(Pelko({"entries", file_, "B"}).out, "z\n\ny\n");
    EXPECT_EQ(Pelko({"count-entries", file_, "b"}).out, "3\n");
    EXPECT_EQ(Pelko({"entries", file_, "A"}).out, "");
    test_support::WriteFile(file_, "no headers\n");
    EXPECT_EQ(Pelko({"sections", file_}).out, "");
}

TEST_F(Cli, AnswersAreCompleteBeyondTheExportsLimits) {
    std::string text = "[Big]\n", names;
    for (int i = 0; i < 500; ++i) {
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        names += "key" + std::to_string(i) + "\n";
    }
    text += "[Long]\nv=" + std::string(5000, 'x') + "\n";
    for (int i = 0; i < 70000; ++i) text += "[s" + std::to_string(i) + "]\n";
    WriteFile(file_, text);
    EXPECT_EQ(Pelko({"entries", file_, "Big"}).out, names);
    EXPECT_EQ(Pelko({"count-entries", file_, "Big"}).out, "500\n");
    EXPECT_EQ(Pelko({"count-sections", file_}).out, "70002\n");
    EXPECT_EQ(Pelko({"get", file_, "Long", "v"}).out, std::string(5000, 'x') + "\n");
    EXPECT_EQ(Pelko({"set-int", file_, "Big", "port", "50000"}).status, 0);
    EXPECT_EQ(Pelko({"get-int", file_, "Big", "port"}).out, "50000\n");
}

// Values holding every byte a line can hold (all but NUL, CR and LF), and
// names that a careless eval would run or that would clobber the shell.
std::string HostileFile() {
    std::string every;
    for (int c = 1; c < 256; ++c) {
        if (c != '\n' && c != '\r' && c != 0x1a) every += static_cast<char>(c);
    }
    return "[S]\nall=" + every +
           "\nquote=it's \"x\" `id` $(touch pwned) \\\nPATH=/nowhere\n$(touch pwned)=1\n"
           "a b=spaced name\n";
}

TEST_F(Cli, ShFormatSurvivesEvalWithHostileBytes) {
    WriteFile(file_, HostileFile());
    for (const std::string shell : {"bash", "sh"}) {
        const std::string out =
            Bash("cd '" + dir_.path() +
                     "' || exit\n"
                     "eval \"$(\"$PELKO\" list --format=sh '" +
                     file_ +
                     "')\" || exit\n"
                     "printf '%s\\0' \"$ini_S_all\" \"$ini_S_quote\" \"$ini_S_PATH\" \"$ini_S___touch_pwned_\""
                     " \"$ini_S_a_b\" \"$PATH\"\n",
                 shell);
        std::vector<std::string> values;
        for (size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1) {
            values.push_back(out.substr(start, end - start));
        }
        ASSERT_EQ(values.size(), 6u) << shell;
        const auto get = [&](const char* entry) {
            const std::string v = Pelko({"get", file_, "S", entry}).out;
            return v.substr(0, v.size() - 1);
        };
        EXPECT_EQ(Hex(values[0]), Hex(get("all"))) << shell;
        EXPECT_EQ(values[1], get("quote")) << shell;
        EXPECT_EQ(values[2], "/nowhere") << shell;
        EXPECT_EQ(values[3], "1") << shell;
        EXPECT_EQ(values[4], "spaced name") << shell;
        EXPECT_NE(values[5], "/nowhere") << shell;
        EXPECT_FALSE(test_support::Exists(dir_.File("pwned"))) << shell;
    }
}

TEST_F(Cli, JsonIsValidWithAnyBytes) {
    WriteFile(file_, HostileFile() +
                         "[T]\nutf8=gr\xc3\xbc\xc3\x9f \xe2\x82\xac\nlatin1=gr\xfc\xdf\nlone=\xed\xa0\x80\n"
                         "cut=\xe2\x82\n");
    const std::string out =
        Bash("\"$PELKO\" list --format=json '" + file_ +
             "' | python3 -c '\n"
             "import json, sys\n"
             "d = json.load(sys.stdin)\n"
             "for k in (\"utf8\", \"latin1\", \"lone\", \"cut\"): print(d[\"T\"][k].encode().hex())\n"
             "print(d[\"S\"][\"quote\"])\n"
             "print(len(d[\"S\"][\"all\"]))\n'");
    const std::string fffd = "efbfbd";
    EXPECT_EQ(out,
              "6772c3bcc39f20e282ac\n"  // well-formed UTF-8 kept
              "6772" +
                  fffd + fffd + "\n" +         // one U+FFFD per stray byte
                  fffd + fffd + fffd + "\n" +  // no surrogates
                  fffd + fffd +
                  "\n"  // a cut sequence
                  "it's \"x\" `id` $(touch pwned) \\\n"
                  "252\n");  // 124 ASCII bytes, 128 others
}

TEST_F(Cli, DashReadsStandardInputAndWritesTheEditedText) {
    const std::string text = "; kept\r\n[S]\r\nk = v\r\n";
    EXPECT_EQ(Pelko({"get", "-", "s", "K"}, text).out, "v\n");
    EXPECT_EQ(Pelko({"list", "--format=json", "-"}, text).out, "{\"S\":{\"k\":\"v\"}}\n");
    const ToolRun set = Pelko({"set", "-", "S", "n", "1"}, text);
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "; kept\r\n[S]\r\nk = v\r\nn=1\r\n");
    EXPECT_EQ(Pelko({"set", "-", "S", "k", "v"}, "").out, "[S]\nk=v\n");
    EXPECT_EQ(Pelko({"get", "-", "S", "x"}, text).status, 1);
    EXPECT_EQ(Pelko({"set", "--existing", "-", "S", "x", "1"}, text).out, "");
}

TEST_F(Cli, BatchLinesCarryAnyByteQuotedByPrintf) {
    std::string value;
    for (int c = 1; c < 256; ++c) {
        if (c != '\n' && c != '\r' && c != 0x1a) value += static_cast<char>(c);
    }
    value = "x" + value + "x";  // no blanks at the ends, which a read trims
    WriteFile(dir_.File("value"), value);
    const std::string out = Bash("v=$(cat '" + dir_.File("value") +
                                 "')\n"
                                 "printf 'set %q %q %q\\n' 'Sec tion' \"k'ey\" \"$v\" | \"$PELKO\" batch '" +
                                 file_ + "' && \"$PELKO\" get '" + file_ + "' 'Sec tion' \"k'ey\"");
    EXPECT_EQ(Hex(out), Hex(value + "\n"));
}

// A batch's reads answer one line each, in order, seeing the writes
// before them; what they do not find gives their default or an empty line
// and status 1 once the rest is done; a read that fails writes nothing.
TEST_F(Cli, BatchAnswersReadsOneLineEach) {
    struct Case {
        std::string script;
        int status;
        std::string out;
        std::string file_after;
    };
    const std::string before = "[S]\nk=v\nn=5\nb=on\nt=text\n";
    const std::vector<Case> cases = {
        {"get S k\nget-int s N\nget-bool S b\nhas S\nhas S k\nhas T\nhas S x\n", 0,
         "v\n5\ntrue\ntrue\ntrue\nfalse\nfalse\n", before},
        {"get S x fallback\nget T k fallback\n", 0, "fallback\nfallback\n", before},
        {"get S x fallback\nget T k\nget-int S x\nget S k\n", 1, "fallback\n\n\nv\n", before},
        {"get S k\nset S k w\nget S k\nincr S n\nget-int S n\ndelete-entry S k\nget S k\n", 1, "v\nw\n6\n6\n\n",
         "[S]\nn=6\nb=on\nt=text\n"},
        {"set S k w\nget-int S t\n", 3, "", before},
    };
    for (const Case& c : cases) {
        WriteFile(file_, before);
        const ToolRun run = Pelko({"batch", file_}, c.script);
        EXPECT_EQ(run.status, c.status) << c.script << run.err;
        EXPECT_EQ(run.out, c.out) << c.script;
        EXPECT_EQ(ReadFile(file_), c.file_after) << c.script;
    }
    EXPECT_EQ(Pelko({"batch", dir_.File("none.ini")}, "get S k\nhas S\n").out, "\nfalse\n");
    WriteFile(dir_.File("script"), "get S k\n");
    EXPECT_EQ(Pelko({"batch", "-", dir_.File("script")}, before).status, 2);  // "-" prints only the edited text
}

// A batch of reads alone reads the file as `get` does: it does not wait
// for a writer that holds the file's lock.
TEST_F(Cli, ABatchOfReadsTakesNoWriterLock) {
    WriteFile(file_, "[S]\nk=v\n");
    pelko_edit* edit = nullptr;
    ASSERT_EQ(pelko_edit_open(file_.c_str(), &edit), PELKO_OK);
    const ToolRun run = Pelko({"batch", file_}, "get S k\n");
    pelko_edit_close(edit);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "v\n");
}

TEST_F(Cli, SetAndBatchValuesReadBackAsGiven) {
    ASSERT_EQ(Pelko({"set", file_, "s", "k", "  spaces  "}).status, 0);
    const ToolRun batch = Pelko({"batch", file_}, "set s q '\"quoted\"'\nset s t ' tab\t'\n");
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(Pelko({"get", file_, "s", "k"}).out, "  spaces  \n");
    EXPECT_EQ(Pelko({"get", file_, "s", "q"}).out, "\"quoted\"\n");
    EXPECT_EQ(Pelko({"get", file_, "s", "t"}).out, " tab\t\n");
    EXPECT_EQ(ReadFile(file_), "[s]\nk=\"  spaces  \"\nq=\"\"quoted\"\"\nt=\" tab\t\"\n");
}

TEST_F(Cli, AutoChoosesTheDialectByTheFileName) {
    const std::string tox = dir_.File("tox.ini");
    const std::string text = "[testenv]\ndeps =\n    pytest\n    coverage\n#skip = 1\n";
    WriteFile(tox, text);
    EXPECT_EQ(Pelko({"get", tox, "testenv", "deps"}).out, "\npytest\ncoverage\n");
    EXPECT_EQ(Pelko({"entries", tox, "testenv"}).out, "deps\n");
    // The same bytes by the profile rules, as a file of another name reads.
    EXPECT_EQ(Pelko({"get", "--dialect=profile", tox, "testenv", "deps"}).out, "\n");
    EXPECT_EQ(Pelko({"entries", "-", "testenv"}, text).out, "deps\n#skip\n");  // standard input: profile
    const ToolRun verbose = Pelko({"get", "-v", tox, "testenv", "deps"});
    EXPECT_EQ(verbose.err, "pelko: " + tox + ": read as python (the name is \"tox.ini\")\n");
    EXPECT_EQ(Pelko({"dialect", dir_.File("x/.git/config")}).out, "git (it is \"config\" in a \".git\" folder)\n");
    const ToolRun unknown = Pelko({"get", "--dialect=toml", tox, "testenv", "deps"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown dialect 'toml'"), std::string::npos);
}

TEST_F(Cli, RepeatedGitKeysAreReadAddedAndRemovedAsAList) {
    const std::string config = dir_.File("team.gitconfig");
    WriteFile(config, "[remote \"origin\"]\n\tfetch = a\n\tfetch = b\n");
    ASSERT_EQ(Pelko({"add", config, "remote.origin", "fetch", "c d"}).status, 0);
    EXPECT_EQ(Pelko({"get-all", "-z", config, "remote.origin", "fetch"}).out, std::string("a\0b\0c d\0", 8));
    EXPECT_EQ(Pelko({"get", config, "remote \"origin\"", "fetch"}).out, "c d\n");
    EXPECT_EQ(Pelko({"list", "--match=fetch$", "--format=json", config}).out,
              "[[\"remote.origin.fetch\",\"a\"],[\"remote.origin.fetch\",\"b\"],[\"remote.origin.fetch\",\"c d\"]]\n");
    ASSERT_EQ(Pelko({"delete-entry", "--all", config, "remote.origin", "fetch"}).status, 0);
    EXPECT_EQ(ReadFile(config), "[remote \"origin\"]\n");
    EXPECT_EQ(Pelko({"get-all", config, "remote.origin", "fetch"}).status, 1);
}

// --no-value writes the name alone (a batch line too), which the read
// lists as a name without a value; profile has no such entries.
TEST_F(Cli, NoValueWritesTheNameAlone) {
    const std::string cnf = dir_.File("my.cnf");
    WriteFile(cnf, "[mysqld]\nport = 3306\n");
    ASSERT_EQ(Pelko({"set", "--no-value", cnf, "mysqld", "skip-networking"}).status, 0);
    const ToolRun batch = Pelko({"batch", cnf}, "set --no-value mysqld port\n");
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(ReadFile(cnf), "[mysqld]\nport\nskip-networking\n");
    EXPECT_EQ(Pelko({"list", "--format=json", cnf}).out, "{\"mysqld\":{\"port\":null,\"skip-networking\":null}}\n");
    EXPECT_EQ(Pelko({"set", "--no-value", cnf, "mysqld", "port", "1"}).status, 2);
    EXPECT_EQ(Pelko({"set", "--no-value", file_, "s", "k"}).status, 3);
}

// A desktop entry's translation by --locale, its lists by get-list; the
// other dialects have neither (status 3).
TEST_F(Cli, DesktopTranslationsAndLists) {
    const std::string app = dir_.File("app.desktop");
    WriteFile(app, "[Desktop Entry]\nName=Files\nName[de]=Dateien\nKeywords=a;b\\;c;\nKeywords[de]=x\\ny;\n");
    EXPECT_EQ(Pelko({"get", "--locale=de_DE.UTF-8", app, "Desktop Entry", "Name"}).out, "Dateien\n");
    EXPECT_EQ(Pelko({"get", "--locale=fr", app, "Desktop Entry", "Name"}).out, "Files\n");
    EXPECT_EQ(Pelko({"get-list", app, "Desktop Entry", "Keywords"}).out, "a\nb;c\n");
    EXPECT_EQ(Pelko({"get-list", "-z", "--locale=de", app, "Desktop Entry", "Keywords"}).out, std::string("x\ny\0", 4));
    EXPECT_EQ(Pelko({"get-list", app, "Desktop Entry", "Icon"}).status, 1);
    EXPECT_EQ(Pelko({"get", "--locale=de", app, "Desktop Entry"}).status, 2);
    EXPECT_EQ(Pelko({"get", "--locale=de", file_, "s", "k"}).status, 3);
    EXPECT_EQ(Pelko({"get-list", file_, "s", "k"}).status, 3);
}

// A multi-line value keeps the line formats whole: its later lines are
// continuation lines (a tab first), which the python dialect reads back,
// and a batch read answers in one line a value.
TEST_F(Cli, MultiLineValuesPrintAsContinuationLines) {
    const std::string tox = dir_.File("tox.ini");
    WriteFile(tox, "[testenv]\ndeps =\n    pytest>=7\n    [extra]\nx = 1\n");
    const std::string listed = "[testenv]\ndeps=\n\tpytest>=7\n\t[extra]\nx=1\n";
    EXPECT_EQ(Pelko({"list", tox}).out, listed);
    const std::string copy = dir_.File("copy.cfg");
    WriteFile(copy, Pelko({"list", "--format=ini", tox}).out);
    EXPECT_EQ(Pelko({"get", copy, "testenv", "deps"}).out, Pelko({"get", tox, "testenv", "deps"}).out);
    EXPECT_EQ(Pelko({"sections", copy}).out, "testenv\n");
    EXPECT_EQ(Pelko({"list", "--match=deps", tox}).out, "testenv.deps \n\tpytest>=7\n\t[extra]\n");
    EXPECT_EQ(Pelko({"batch", tox}, "get testenv deps\nget testenv x\n").out, "\n\tpytest>=7\n\t[extra]\n1\n");
}

// Formats that show each name once fold letter case only where the file's
// reader does: a systemd unit's ExecStart and execstart are two options,
// a profile file's k and K one.
TEST_F(Cli, NameListsFoldCaseOnlyWhereTheDialectDoes) {
    const std::string unit = dir_.File("app.service");
    WriteFile(unit, "[Service]\nExecStart=/bin/a\nexecstart=/bin/b\n");
    EXPECT_EQ(Pelko({"list", "--format=json", unit}).out,
              "{\"Service\":{\"ExecStart\":\"/bin/a\",\"execstart\":\"/bin/b\"}}\n");
    EXPECT_EQ(Pelko({"get", "--format=sh", unit, "Service"}).out, "ini_ExecStart='/bin/a'\nini_execstart='/bin/b'\n");
    WriteFile(file_, "[a]\nk=1\nK=2\n[A]\nx=3\n");
    EXPECT_EQ(Pelko({"list", "--format=json", file_}).out, "{\"a\":{\"k\":\"1\"}}\n");
}

// PHP and git read entries before the first header; a list shows them
// first, without a header line (profile does not see them).
TEST_F(Cli, ListShowsEntriesBeforeTheFirstHeaderWhereTheDialectReadsThem) {
    WriteFile(file_, "b = 1\n[s]\nx = 2\n");
    EXPECT_EQ(Pelko({"list", "--dialect=php", file_}).out, "b=1\n[s]\nx=2\n");
    EXPECT_EQ(Pelko({"list", "--dialect=git", "--format=json", file_}).out,
              "{\"\":{\"b\":\"1\"},\"s\":{\"x\":\"2\"}}\n");
    EXPECT_EQ(Pelko({"list", "--dialect=profile", file_}).out, "[s]\nx=2\n");
    // ... and with a `[]` section, which the empty name names too, as one.
    WriteFile(file_, "b = 1\n[]\nx = 2\n");
    EXPECT_EQ(Pelko({"list", "--dialect=php", "--format=json", file_}).out, "{\"\":{\"b\":\"1\",\"x\":\"2\"}}\n");
}

// Read-modify-write from parallel processes: the edit holds the file's
// lock from its read to its commit, so no increment is lost.
TEST_F(Cli, ParallelIncrementsLoseNothing) {
    std::vector<std::jthread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                // A loaded machine may keep a writer waiting past the
                // default 10 s: the test is about lost updates, not waits.
                if (w % 2 == 0)
                    Pelko({"incr", "--wait=120", file_, "S", "n"});
                else
                    Pelko({"batch", "--wait=120", file_}, "incr S n\nset S last " + std::to_string(w) + "\n");
            }
        });
    }
    workers.clear();
    EXPECT_EQ(Pelko({"get-int", file_, "S", "n"}).out, "400\n");
}

}  // namespace

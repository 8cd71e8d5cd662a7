// The pelko tool as scripts use it: arguments byte for byte, one result a
// line, errors on stderr with the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_support.h"

namespace {

using test_support::Pelko;
using test_support::ToolRun;

class Cli : public ::testing::Test {
protected:
    test_support::TempDir dir_;
    std::string file_ = dir_.File("cli.ini");
};

TEST_F(Cli, ReadsAndWritesValues) {
    EXPECT_EQ(Pelko({"set", file_, "S", "k", "v a l"}).out, "1\n");
    EXPECT_EQ(Pelko({"get", file_, "S", "k"}).out, "v a l\n");
    EXPECT_EQ(Pelko({"get", "--default=dflt", file_, "S", "missing"}).out, "dflt\n");
    EXPECT_EQ(Pelko({"get", file_, "S", "missing"}).out, "\n");
    EXPECT_EQ(Pelko({"set-int", file_, "S", "n", "-32768"}).out, "1\n");
    EXPECT_EQ(Pelko({"get-int", file_, "S", "n"}).out, "-32768\n");
    EXPECT_EQ(Pelko({"get-int", "--default=-4", file_, "S", "none"}).out, "-4\n");
    EXPECT_EQ(test_support::ReadFile(file_), "[S]\nk=v a l\nn=-32768\n");
}

TEST_F(Cli, DoubleDashLetsNamesStartWithADash) {
    EXPECT_EQ(Pelko({"set", "--", file_, "-S", "--k", "-v"}).status, 0);
    EXPECT_EQ(Pelko({"get", "--", file_, "-S", "--k"}).out, "-v\n");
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
        EXPECT_EQ(Pelko({"set", file_, shape.section, "k[1]", "2"}).out, "1\n");
        EXPECT_EQ(Pelko({"get", file_, shape.section, "k[1]"}).out, "2\n");
    }
    std::remove(file_.c_str());
    EXPECT_EQ(Pelko({"set", "--", file_, "[z", "k", "[v]"}).out, "1\n");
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

TEST_F(Cli, EveryChangingCommandPrintsItsResult) {
    test_support::WriteFile(file_, "[S]\na=1\nbb=2\n[T]\nx=1\n");
    EXPECT_EQ(Pelko({"clear-section", file_, "S"}).out, "5\n");
    EXPECT_EQ(Pelko({"rename-entry", file_, "S", "a", "c"}).out, "1\n");
    EXPECT_EQ(Pelko({"clear-entry", file_, "S", "bb"}).out, "1\n");
    EXPECT_EQ(Pelko({"rename-section", file_, "S", "U"}).out, "1\n");
    EXPECT_EQ(Pelko({"delete-entry", file_, "T", "x"}).out, "1\n");
    EXPECT_EQ(Pelko({"flush", file_}).out, "1\n");
    EXPECT_EQ(test_support::ReadFile(file_), "[T]\n[U]\nbb=\nc=\n");
    EXPECT_EQ(Pelko({"delete-section", file_, "T"}).out, "1\n");
}

TEST_F(Cli, ARaisedErrorIsOneLineAndStatusOne) {
    const ToolRun r = Pelko({"sections", dir_.File("missing.ini")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pelko: INI file not found. (20013)\n");
    const ToolRun w = Pelko({"rename-entry", file_, "S", "a", ""});
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.err, "pelko: Entry name is missing. (20018)\n");
}

TEST_F(Cli, AUsageErrorIsStatusTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"get", file_}, {"frobnicate"}, {"set-int", file_, "S", "n", "many"}, {"get", "--bogus", file_, "S", "k"}}) {
        const ToolRun r = Pelko(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

}  // namespace

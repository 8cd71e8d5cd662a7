// How the tool reads a line of `batch`: the words, quoted as the shell
// quotes them, and the edit they name.  Bad input is refused before
// anything is done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pelko/edits.h"
#include "tools/pelko/words.h"

namespace {

using pelko_tool::EditCommand;
using pelko_tool::ParseEdit;
using pelko_tool::SplitWords;
using Words = std::vector<std::string>;

TEST(BatchWords, SplitAsTheShellQuotes) {
    struct Case {
        std::string line;
        Words words;
    };
    // Each raw literal R"(...)" hands its backslashes to SplitWords untouched. In the last case
    // $'\x41\101\t\cA' gives hex 41 and octal 101, both the letter A, then a tab and byte 1, while
    // a'b'"c" shows that pieces with no blank between them join into one word. An empty '' still
    // counts as a word, whereas a comment line gives none.
    const Case cases[] = {
        {"set S k v", {"set", "S", "k", "v"}},
        {" \tset\r S  ", {"set", "S"}},
        {"# a comment", {}},
        {"set 'a b' ''", {"set", "a b", ""}},
        {R"(set a\ b \')", {"set", "a b", "'"}},
        // Inside "...": only \" \\ \$ \` lose their backslash.
        {R"(set "q\"x" "b\\s" "d\$" "t\`" "n\n")", {"set", "q\"x", "b\\s", "d$", "t`", "n\\n"}},
        {R"(set $'\x41\101\t\cA' a'b'"c")", {"set", "AA\t\x01", "abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Words words;
        std::string error;
        EXPECT_TRUE(SplitWords(c.line, &words, &error)) << error;
        EXPECT_EQ(words, c.words);
    }
}

TEST(BatchWords, RefuseWhatCannotBeRead) {
    // After C++ unescaping, the third line ends in a single backslash with nothing to quote. The
    // fourth closes its quote properly and is refused for the zero byte it names.
    for (const std::string line : {"set 'open", "set \"open", "set trailing\\", "set $'\\x00'", "set $'open"}) {
        SCOPED_TRACE(line);
        Words words;
        std::string error;
        EXPECT_FALSE(SplitWords(line, &words, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(BatchEdits, TakeExactlyTheirArguments) {
    struct Case {
        Words words;
        bool ok;
    };
    // The command word counts as the first of the words, so `set` needs exactly four and
    // `delete-section` two. The row with "twelve" has the right count and fails on the number
    // alone.
    const Case cases[] = {
        {{"set", "S", "k", "v"}, true},
        {{"set", "S", "k"}, false},
        {{"set", "S", "k", "2", "extra", "words"}, false},
        {{"delete-section", "S"}, true},
        {{"delete-section", "S", "extra"}, false},
        {{"set-int", "S", "k", "12"}, true},
        {{"set-int", "S", "k", "twelve"}, false},
        {{"frobnicate", "S"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EditCommand edit{};
        std::string error;
        EXPECT_EQ(ParseEdit(c.words, &edit, &error), c.ok) << error;
        if (c.ok) {
            // The command word is not among the arguments: set S k v leaves three.
            EXPECT_EQ(edit.args.size(), c.words.size() - 1);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace

// Writes of the C API: each one commit that keeps every other byte, the
// refusals with their rules, and every failure with its cause, errno and
// path, produced for real.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "api/api_fixture.h"

namespace {

// Drives the C API's write calls against real files in a per-test directory and judges each
// outcome from three sides: the returned status, the error record read through Error(), and the
// bytes then in the file. A typical test puts known bytes with Put, writes through the API, and
// compares Get with the full expected text, so a stray change anywhere in the file shows up.
// Error() has to be read before the next API call that may fail, since later failures overwrite
// what it reports. Listing also catches files left beside the target.
class ApiWrites : public ApiTest {};

// The writes build on one another, so their order matters: the first Get checks five commits
// together, and the section delete starts from that result.
TEST_F(ApiWrites, EachWriteChangesOnlyItsLines) {
    const std::string file = Path("a.ini");
    Put(file, "; head\r\n[s]\r\nk = old ; kept\r\nd=1\r\n\r\n; before t\r\n[t]\r\nx=1\r\n");
    // "S" and "K" find [s] and k without regard to case, and the file keeps its own spelling and
    // the blanks around "=". The text "; kept" goes, because on an entry line it is part of the
    // old value and not a comment.
    ASSERT_EQ(pelko_set(file.c_str(), "S", "K", "new"), PELKO_OK);
    // The new entry lands after d=1 and ahead of the blank line, so the blank and the comment
    // above [t] stay where they were. It takes the CR LF ending of its neighbours.
    ASSERT_EQ(pelko_set(file.c_str(), "s", "added", "2"), PELKO_OK);
    ASSERT_EQ(pelko_delete_entry(file.c_str(), "s", "d"), PELKO_OK);
    ASSERT_EQ(pelko_clear_entry(file.c_str(), "t", "x"), PELKO_OK);
    ASSERT_EQ(pelko_set(file.c_str(), "u", "y", "3"), PELKO_OK);
    EXPECT_EQ(Get(file), "; head\r\n[s]\r\nk = new\r\nadded=2\r\n\r\n; before t\r\n[t]\r\nx=\r\n[u]\r\ny=3\r\n");
    // The section goes from its header to its last entry. The comment "; before t" stands above
    // the header, so it belongs to the text before it and stays.
    ASSERT_EQ(pelko_delete_section(file.c_str(), "t"), PELKO_OK);
    EXPECT_EQ(Get(file), "; head\r\n[s]\r\nk = new\r\nadded=2\r\n\r\n; before t\r\n[u]\r\ny=3\r\n");
    // Deletes of what is not there succeed and create nothing.
    EXPECT_EQ(pelko_delete_entry(Path("none.ini").c_str(), "s", "k"), PELKO_OK);
    EXPECT_EQ(pelko_delete_section(Path("none.ini").c_str(), "s"), PELKO_OK);
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"});
}

TEST_F(ApiWrites, RefusedNamesAndValuesSayWhichRuleAndWriteNothing) {
    const std::string file = Path("a.ini");
    // The second line is an entry whose name starts with "[", since it has no closing bracket.
    // Such a name can be read and deleted but not written, which the end of the test relies on.
    const std::string bytes = "[s]\n[x=1\n";
    Put(file, bytes);
    struct Case {
        const char* section;
        const char* entry;
        const char* value;
        // The cause and the rule are separate answers. A section "a]b" breaks the section list
        // rule and is reported as a refused value, although the offending bytes are in the name.
        pelko_cause cause;
        pelko_rule rule;
        const char* said;  // in the message: what was refused, its bytes shown
    } cases[] = {
        {"s\n[t]", "k", "v", PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_LINE_BREAK, "section [s\\x0a[t]]: a line break"},
        {"s", "k\r", "v", PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_LINE_BREAK, "entry \"k\\x0d\": a line break"},
        {"s", "k", "v\n[t]", PELKO_CAUSE_REFUSED_VALUE, PELKO_RULE_LINE_BREAK, "value of \"k\": a line break"},
        {"s", "a=b", "v", PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_ENTRY_NAME, "entry \"a=b\": an entry name may not"},
        {"s", " [x", "v", PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_ENTRY_NAME, "entry \" [x\""},
        {"s", ";x", "v", PELKO_CAUSE_REFUSED_NAME, PELKO_RULE_ENTRY_NAME, "entry \";x\""},
        {"a]b", "k", "v", PELKO_CAUSE_REFUSED_VALUE, PELKO_RULE_SECTION_LIST, "']'"},
        {"s", "k", "v\x1a[t]", PELKO_CAUSE_REFUSED_VALUE, PELKO_RULE_SECTION_LIST, "Ctrl-Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "|" + c.entry + "|" + c.value);
        EXPECT_EQ(pelko_set(file.c_str(), c.section, c.entry, c.value), PELKO_REFUSED);
        EXPECT_EQ(Error().cause, c.cause);
        EXPECT_EQ(Error().rule, c.rule);
        EXPECT_EQ(std::string(Error().path), file);
        EXPECT_NE(std::string(Error().message).find(c.said), std::string::npos) << Error().message;
    }
    // One comparison after the loop covers all the rows, because any refused call that wrote
    // something would leave its bytes here.
    EXPECT_EQ(Get(file), bytes);
    // A delete reaches the entry that reads under such a name.
    EXPECT_EQ(pelko_delete_entry(file.c_str(), "s", "[x"), PELKO_OK);
    EXPECT_EQ(Get(file), "[s]\n");
    // An empty file name is a refusal with a rule of its own, while a null pointer is a misuse of
    // the call and gets a different status.
    EXPECT_EQ(pelko_set("", "s", "k", "v"), PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_EMPTY_NAME);
    EXPECT_EQ(pelko_set(nullptr, "s", "k", "v"), PELKO_INVALID_ARGUMENT);
}

// A write the section list would read otherwise names the one rule it
// breaks and the line of the file it would have stood in, counted in the
// file as it was (CR LF, LF and a lone CR each end a line).
TEST_F(ApiWrites, SectionListRefusalsNameTheirRuleAndLine) {
    const std::string file = Path("a.ini");
    const std::string bytes = "; top\r\n[s]\rk=1\n\n[t]\nx=1";
    Put(file, bytes);
    // One byte over the 1021 that the message names: with its two brackets the header would take
    // 1024 bytes, one more than a 1023-byte piece holds.
    const std::string long_name(1022, 'n');
    struct Case {
        const char* what;
        // A callable lets sets and a rename share one table. In the long value's row, "n=" and
        // 1021 letters fill exactly 1023 bytes, so the "[" after them would begin the next piece
        // and look like a header.
        std::function<pelko_status()> write;
        size_t line;
        const char* rule;
    } cases[] = {
        {"an entry's new value", [&] { return pelko_set(file.c_str(), "s", "k", "a\x1a"); }, 3, "Ctrl-Z"},
        {"an entry added to a section",
         [&] { return pelko_set(file.c_str(), "s", "n", std::string(1021, 'v').append("[").c_str()); }, 4,
         "1023-byte piece"},
        {"an entry added after an unended last line", [&] { return pelko_set(file.c_str(), "t", "n", "\x1a"); }, 7,
         "Ctrl-Z"},
        {"a new section's header", [&] { return pelko_set(file.c_str(), "a]b", "k", "v"); }, 7, "']'"},
        {"a new section's long name", [&] { return pelko_set(file.c_str(), long_name.c_str(), "k", "v"); }, 7,
         "1021 bytes"},
        {"a new section's entry", [&] { return pelko_set(file.c_str(), "u", "k", "\x1a"); }, 8, "Ctrl-Z"},
        {"a renamed header", [&] { return pelko_rename_section(file.c_str(), "t", "x]y"); }, 5, "']'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.write(), PELKO_REFUSED);
        EXPECT_EQ(Error().rule, PELKO_RULE_SECTION_LIST);
        EXPECT_EQ(Error().line, c.line);
        const std::string message = Error().message;
        const std::string where = "the library's section list would read it otherwise (line " + std::to_string(c.line);
        EXPECT_NE(message.find(where), std::string::npos) << message;
        EXPECT_NE(message.find(c.rule), std::string::npos) << message;
    }
    EXPECT_EQ(Get(file), bytes);
}

// A read trims outer blanks and strips one pair of matching outer quotes, so values with either
// get an extra pair. A lone quote has no partner to be stripped with and is written bare.
TEST_F(ApiWrites, EveryValueReadsBackAsGivenQuotedOnlyWhereTheReadWouldChangeIt) {
    const std::string file = Path("a.ini");
    struct Case {
        const char* value;
        const char* line;  // as the file holds it
    } cases[] = {
        {"plain", "k=plain"},
        {"in \"the\" middle", "k=in \"the\" middle"},
        {"  spaces  ", "k=\"  spaces  \""},
        {"\ttab", "k=\"\ttab\""},
        {"end ", "k=\"end \""},
        {"\"quoted\"", "k=\"\"quoted\"\""},
        {"'single'", "k=\"'single'\""},
        {"\"a\" and \"b\"", "k=\"\"a\" and \"b\"\""},
        {"''", "k=\"''\""},
        {"\"", "k=\""},
        {"'open", "k='open"},
        {"", "k="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(pelko_set(file.c_str(), "s", "k", c.value), PELKO_OK);
        EXPECT_EQ(Value(file, "s", "k"), c.value);
        // The first pass creates the file and its section; later passes replace the one k line, so
        // the whole file stays two lines long.
        EXPECT_EQ(Get(file), std::string("[s]\n") + c.line + "\n");
        // The same value again is no change: the file is not replaced.
        struct stat before {
        }, after{};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        ASSERT_EQ(pelko_set(file.c_str(), "s", "k", c.value), PELKO_OK);
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        // An equal inode number shows that the path still leads to the same file, where a
        // replacement would have brought in a new one.
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    pelko_edit* edit = nullptr;
    ASSERT_EQ(pelko_edit_open(file.c_str(), &edit), PELKO_OK);
    ASSERT_EQ(pelko_edit_set(edit, "s", "k", " both "), PELKO_OK);
    char* value = nullptr;
    // The edit reads its own pending value before the commit, already without the quotes that the
    // file will hold. The returned string belongs to the caller and goes back through pelko_free.
    ASSERT_EQ(pelko_edit_get_alloc(edit, "s", "k", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, " both ");
    pelko_free(value);
    ASSERT_EQ(pelko_edit_commit(edit), PELKO_OK);
    pelko_edit_close(edit);
    EXPECT_EQ(Get(file), "[s]\nk=\" both \"\n");
}

TEST_F(ApiWrites, FilesTheStoreDoesNotWriteAreRefused) {
    std::filesystem::create_directory(Path("dir.ini"));
    EXPECT_EQ(pelko_set(Path("dir.ini").c_str(), "s", "k", "v"), PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_NOT_A_FILE);
    EXPECT_EQ(Error().error_number, EISDIR);
    EXPECT_EQ(std::string(Error().path), Path("dir.ini"));
    // Reads refuse a directory as well, under the same rule, instead of reporting the entry as
    // missing.
    EXPECT_EQ(Value(Path("dir.ini"), "s", "k"), "<refused>");
    EXPECT_EQ(Error().rule, PELKO_RULE_NOT_A_FILE);
    EXPECT_EQ(pelko_flush(Path("dir.ini").c_str()), PELKO_REFUSED);

    const std::string utf16 = Path("wide.ini");
    // The explicit length 10 is needed because the text holds NUL bytes; without it the string
    // would end after "[". The bytes are a UTF-16 little-endian mark followed by "[s]" and a line
    // feed.
    const std::string bytes("\xff\xfe[\0s\0]\0\n\0", 10);
    Put(utf16, bytes);
    EXPECT_EQ(pelko_set(utf16.c_str(), "s", "k", "v"), PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_LEFT_ALONE);
    EXPECT_EQ(Value(utf16, "s", "k"), "<refused>");
    EXPECT_EQ(Error().rule, PELKO_RULE_LEFT_ALONE);
    EXPECT_EQ(Get(utf16), bytes);
}

TEST_F(ApiWrites, MissingDirectoryIsAnIoErrorOnTheDirectory) {
    const std::string dir = Path("no/such");
    EXPECT_EQ(pelko_set((dir + "/a.ini").c_str(), "s", "k", "v"), PELKO_IO_ERROR);
    // The path in the error is the directory, because opening it is the step that failed.
    EXPECT_ERROR(PELKO_IO_ERROR, PELKO_CAUSE_IO, ENOENT, dir);
    EXPECT_EQ(Error().step, PELKO_STEP_OPEN);
    EXPECT_EQ(std::string(Error().file), dir + "/a.ini");  // the caller's file, beside the path that failed
    EXPECT_EQ(std::string(Error().message),
              "cannot write \"" + dir + "/a.ini\": open \"" + dir + "\": No such file or directory");
    EXPECT_EQ(pelko_flush((dir + "/a.ini").c_str()), PELKO_IO_ERROR);
    EXPECT_EQ(Error().error_number, ENOENT);
    // Not even the first missing level was created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(Path("no")));
}

TEST_F(ApiWrites, ImmutableFileIsAnIoErrorWithEperm) {
    const std::string file = Path("a.ini");
    const std::string bytes = "[s]\nk=old\n";
    Put(file, bytes);
    // Setting the immutable flag needs privileges and a file system that supports it, so the test
    // skips where the command fails.
    if (std::system(("chattr +i " + file + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i not supported here";
    EXPECT_EQ(pelko_set(file.c_str(), "s", "k", "new"), PELKO_IO_ERROR);
    EXPECT_ERROR(PELKO_IO_ERROR, PELKO_CAUSE_IO, EPERM, file);
    EXPECT_EQ(Get(file), bytes);
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"}) << "temporary file left";
    // Writing what is there already touches nothing and succeeds.
    EXPECT_EQ(pelko_set(file.c_str(), "s", "k", "old"), PELKO_OK);
}

// The write runs in a child because the size limit applies to a whole process and would otherwise
// hamper the tests that follow.
TEST_F(ApiWrites, FileSizeLimitIsAWriteErrorWithEfbig) {
    const std::string file = Path("a.ini");
    const std::string bytes = "[s]\nk=old\n";
    Put(file, bytes);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    test_support::Children children;
    const pid_t child = children.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        test_support::LimitFileSize(4096);
        // Far above the 4096-byte limit, so the new content cannot be written in full.
        const std::string big(100000, 'v');
        const pelko_status status = pelko_set(file.c_str(), "s", "k", big.c_str());
        const pelko_error& e = *pelko_last_error();
        // The error record exists only in the child's memory, so its parts are sent as plain
        // integers, with the path reduced to whether it matched.
        const int report[] = {status, e.step, e.error_number, std::string(e.path) == file};
        // _exit ends the child without running the parent's copied cleanup or the remaining tests.
        // Status 0 means that the whole report went into the pipe.
        _exit(write(pipe_fds[1], report, sizeof report) == sizeof report ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies early gives end of file here instead
    // of a read that never returns.
    close(pipe_fds[1]);
    int report[4] = {};
    const bool reported = test_support::ReadExactly(pipe_fds[0], report, sizeof report);
    close(pipe_fds[0]);
    ASSERT_TRUE(reported) << "the child died before it reported";
    ASSERT_EQ(test_support::ExitCode(children.Wait(child)), 0);
    EXPECT_EQ(report[0], PELKO_IO_ERROR);
    EXPECT_EQ(report[1], PELKO_STEP_WRITE);
    EXPECT_EQ(report[2], EFBIG);
    EXPECT_EQ(report[3], 1) << "path";
    EXPECT_EQ(Get(file), bytes);
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"}) << "temporary file left";
}

TEST_F(ApiWrites, HeldLockTimesOutAfterTheLockWait) {
    const std::string file = Path("a.ini");
    const std::string bytes = "[s]\nk=1\n";
    Put(file, bytes);
    // A separate descriptor in this same process is enough to stand for another writer, as the
    // timeout below shows.
    const int holder = open(file.c_str(), O_RDONLY);
    ASSERT_TRUE(test_support::LockNow(holder));
    EXPECT_EQ(pelko_set_lock_wait(-1), PELKO_INVALID_ARGUMENT);
    ASSERT_EQ(pelko_set_lock_wait(50), PELKO_OK);
    EXPECT_EQ(pelko_set(file.c_str(), "s", "k", "2"), PELKO_LOCK_TIMEOUT);
    EXPECT_ERROR(PELKO_LOCK_TIMEOUT, PELKO_CAUSE_LOCK_TIMEOUT, EWOULDBLOCK, file);
    EXPECT_EQ(Error().step, PELKO_STEP_LOCK);
    EXPECT_EQ(Value(file, "s", "k"), "1") << "readers do not wait";
    // Closing the descriptor gives up its lock, so the same call now succeeds under the same short
    // wait.
    close(holder);
    EXPECT_EQ(pelko_set(file.c_str(), "s", "k", "2"), PELKO_OK);
    EXPECT_EQ(Get(file), "[s]\nk=2\n");
}

}  // namespace

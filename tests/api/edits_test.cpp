// Renames, clears and edits of the C API: each one commit, nothing of the
// file lost, an edit committed whole or discarded without a trace.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "api/api_fixture.h"

namespace {

// Drives renames, clears and edits through the C API on files seeded with exact bytes, then
// compares the whole file, so that a change to any other line shows up as a failure. An edit opens
// a handle that takes the file's write lock, collects changes that its own reads see, and either
// commits them at once or is closed to drop them. The later tests cover that lock against other
// writers, first within one thread and then across several.
class ApiEdits : public ApiTest {};

TEST_F(ApiEdits, RenamesAndClearsKeepEveryOtherLine) {
    const std::string file = Path("a.ini");
    // The seed mixes a quoted value, a duplicate key, a comment, a line without an equals sign and
    // a blank line, since a rewrite from parsed entries alone would lose or alter some of these.
    Put(file, "[old]\nk = \"v\"\nk=dup\n; note\nloose line\n\n[other]\nx=1\n");
    ASSERT_EQ(pelko_rename_section(file.c_str(), "OLD", "new"), PELKO_OK);
    EXPECT_EQ(Get(file), "[new]\nk = \"v\"\nk=dup\n; note\nloose line\n\n[other]\nx=1\n");
    // Names match without regard to case, and the rename takes the first match: "K" finds k = "v",
    // while the duplicate k=dup keeps its name.
    ASSERT_EQ(pelko_rename_entry(file.c_str(), "new", "K", "key"), PELKO_OK);
    EXPECT_EQ(Get(file), "[new]\nkey = \"v\"\nk=dup\n; note\nloose line\n\n[other]\nx=1\n");
    // Clearing drops values but keeps names, duplicates included. The blanks around the equals
    // sign survive too, so key = "v" becomes "key = " and k=dup becomes "k=".
    ASSERT_EQ(pelko_clear_section(file.c_str(), "new"), PELKO_OK);
    EXPECT_EQ(Get(file), "[new]\nkey = \nk=\n; note\nloose line\n\n[other]\nx=1\n");
    // Onto an existing section: merged, the old header gone.
    ASSERT_EQ(pelko_rename_section(file.c_str(), "other", "new"), PELKO_OK);
    EXPECT_EQ(Value(file, "new", "x"), "1");
    pelko_list* list = nullptr;
    ASSERT_EQ(pelko_sections(file.c_str(), &list), PELKO_OK);
    EXPECT_EQ(Items(list), std::vector<std::string>{"new"});
}

TEST_F(ApiEdits, RenamesOfWhatIsMissingWriteNothing) {
    const std::string file = Path("a.ini");
    const std::string bytes = "[s]\nk=1\n";
    Put(file, bytes);
    EXPECT_EQ(pelko_rename_section(file.c_str(), "t", "u"), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_SECTION);
    EXPECT_EQ(pelko_rename_entry(file.c_str(), "s", "j", "u"), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_ENTRY);
    EXPECT_EQ(pelko_rename_entry(Path("none.ini").c_str(), "s", "k", "u"), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_FILE);
    // A name of blanks counts as empty, because blanks around a name do not belong to it.
    EXPECT_EQ(pelko_rename_section(file.c_str(), "s", " "), PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_EMPTY_NAME);
    // An equals sign ends an entry's name, so a line written as a=b=1 would read back as entry a
    // with the value b=1.
    EXPECT_EQ(pelko_rename_entry(file.c_str(), "s", "k", "a=b"), PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_ENTRY_NAME);
    EXPECT_EQ(pelko_rename_section(file.c_str(), "s", "a]b"), PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_SECTION_LIST);
    pelko_edit* edit = nullptr;
    // The edit applies the same name rules at the call itself, before any commit; closing it
    // afterwards leaves the file as it was.
    ASSERT_EQ(pelko_edit_open(file.c_str(), &edit), PELKO_OK);
    EXPECT_EQ(pelko_edit_rename_entry(edit, "s", "k",
                                      "k\x1a"
                                      "j"),
              PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_SECTION_LIST);
    pelko_edit_close(edit);
    // Clearing what does not exist succeeds, unlike renaming it, and must not create the file. The
    // directory listing below confirms that, and would also show any leftover helper file.
    EXPECT_EQ(pelko_clear_section(Path("none.ini").c_str(), "s"), PELKO_OK);
    EXPECT_EQ(Get(file), bytes);
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"});
}

TEST_F(ApiEdits, ClearOfASectionItCannotRewriteWholeChangesNothing) {
    const std::string file = Path("a.ini");
    // The line [x=2 has no closing bracket, so it is an entry whose name starts with a bracket.
    // The clear refuses to write that name back, and a=1 before it must then stay uncleared as
    // well.
    const std::string bytes = "[s]\na=1\n[x=2\nb=3\n";
    Put(file, bytes);
    EXPECT_EQ(pelko_clear_section(file.c_str(), "s"), PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_ENTRY_NAME);
    EXPECT_EQ(Get(file), bytes);
}

TEST_F(ApiEdits, CommittedEditIsOneChangeAndReadsSeeItsPendingWrites) {
    const std::string file = Path("a.ini");
    Put(file, "; kept\n[s]\nk=1\nj=2\n");
    pelko_edit* edit = nullptr;
    ASSERT_EQ(pelko_edit_open(file.c_str(), &edit), PELKO_OK);
    EXPECT_EQ(pelko_edit_set(edit, "s", "k", "10"), PELKO_OK);
    EXPECT_EQ(pelko_edit_set(edit, "t", "n", "x"), PELKO_OK);
    EXPECT_EQ(pelko_edit_delete_entry(edit, "s", "j"), PELKO_OK);
    // Section t exists only among the pending changes, so this rename shows that each step works
    // on the result of the steps before it.
    EXPECT_EQ(pelko_edit_rename_section(edit, "t", "u"), PELKO_OK);
    EXPECT_EQ(pelko_edit_set(edit, "s", "bad\n", "x"), PELKO_REFUSED) << "refused, and the edit goes on";
    int64_t number = 0;
    EXPECT_EQ(pelko_edit_get_int(edit, "s", "k", &number), PELKO_OK);
    EXPECT_EQ(number, 10);
    char buffer[8];
    EXPECT_EQ(pelko_edit_get(edit, "s", "j", buffer, sizeof buffer, nullptr), PELKO_NOT_FOUND);
    pelko_list* list = nullptr;
    ASSERT_EQ(pelko_edit_sections(edit, &list), PELKO_OK);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"s", "u"}));
    // Nothing reaches the file, nor readers elsewhere, before the commit.
    EXPECT_EQ(Get(file), "; kept\n[s]\nk=1\nj=2\n");
    // A plain read works while the edit is open and still gets the value last committed.
    EXPECT_EQ(Value(file, "s", "k"), "1");
    ASSERT_EQ(pelko_edit_commit(edit), PELKO_OK);
    EXPECT_EQ(Get(file), "; kept\n[s]\nk=10\n[u]\nn=x\n");
    EXPECT_EQ(Value(file, "u", "n"), "x");
    // The commit ends the edit but does not free the handle: further calls are turned down, and
    // the close is still due and must not write again.
    EXPECT_EQ(pelko_edit_set(edit, "s", "k", "11"), PELKO_INVALID_ARGUMENT) << "after the commit";
    EXPECT_EQ(pelko_edit_commit(edit), PELKO_INVALID_ARGUMENT);
    pelko_edit_close(edit);
    EXPECT_EQ(Get(file), "; kept\n[s]\nk=10\n[u]\nn=x\n");
}

TEST_F(ApiEdits, DiscardedEditLeavesTheFileByteForByte) {
    const std::string file = Path("a.ini");
    // CRLF line ends, a blank after the value, quotes and a last line without a line end are
    // details that a parse and rewrite could normalise, so they would betray a write by the
    // discarded edit.
    const std::string bytes = "[s]\r\nk = 1 \r\n\r\n[t]\r\nx=\"y\"";
    Put(file, bytes);
    pelko_edit* edit = nullptr;
    ASSERT_EQ(pelko_edit_open(file.c_str(), &edit), PELKO_OK);
    EXPECT_EQ(pelko_edit_clear_section(edit, "t"), PELKO_OK);
    EXPECT_EQ(pelko_edit_delete_section(edit, "s"), PELKO_OK);
    pelko_edit_close(edit);
    EXPECT_EQ(Get(file), bytes);
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"});

    // An edit of a missing file reads it as missing and, discarded, makes none.
    const std::string fresh = Path("new.ini");
    ASSERT_EQ(pelko_edit_open(fresh.c_str(), &edit), PELKO_OK);
    ASSERT_EQ(pelko_edit_sections(edit, &list_), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_FILE);
    EXPECT_EQ(pelko_edit_set(edit, "s", "k", "v"), PELKO_OK);
    EXPECT_EQ(pelko_edit_get_alloc(edit, "s", "k", &text_, nullptr), PELKO_OK);
    EXPECT_STREQ(text_, "v");
    pelko_free(text_);
    pelko_edit_close(edit);
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(ApiEdits, OpenEditHoldsOtherWritersOff) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\nk=1\n");
    pelko_edit* edit = nullptr;
    ASSERT_EQ(pelko_edit_open(file.c_str(), &edit), PELKO_OK);
    // With the wait bounded, a call that meets the held lock comes back with a timeout. The lock
    // holds off even the thread that opened the edit, so waiting for it there could not succeed.
    ASSERT_EQ(pelko_set_lock_wait(30), PELKO_OK);
    EXPECT_EQ(pelko_set(file.c_str(), "s", "k", "2"), PELKO_LOCK_TIMEOUT);
    pelko_edit* second = nullptr;
    EXPECT_EQ(pelko_edit_open(file.c_str(), &second), PELKO_LOCK_TIMEOUT);
    EXPECT_EQ(second, nullptr);
    pelko_edit_close(edit);
    EXPECT_EQ(pelko_set(file.c_str(), "s", "k", "2"), PELKO_OK);

    // The lock lies on the INI file itself. Taking it through a separate descriptor stands in for
    // a foreign writer, and the error must then carry the system's EWOULDBLOCK and the file's
    // path.
    const int holder = open(file.c_str(), O_RDONLY);
    ASSERT_TRUE(test_support::LockNow(holder)) << "the store still holds the lock it released";
    EXPECT_EQ(pelko_edit_open(file.c_str(), &edit), PELKO_LOCK_TIMEOUT);
    EXPECT_ERROR(PELKO_LOCK_TIMEOUT, PELKO_CAUSE_LOCK_TIMEOUT, EWOULDBLOCK, file);
    close(holder);
}

// Writers on threads, plain and through edits, lose nothing; each thread
// keeps its own error record.
TEST_F(ApiEdits, ConcurrentWritersLoseNothing) {
    const std::string file = Path("a.ini");
    constexpr int kThreads = 4, kRounds = 20;
    std::atomic<int> failures{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // The thread and round numbers make each name unique, from t0_0 to t3_19, so a
                // lost update cannot hide behind an equal name. Even rounds write plainly, odd
                // ones through an edit.
                const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                if (i % 2 == 0) {
                    failures += pelko_set(file.c_str(), "s", name.c_str(), "v") != PELKO_OK;
                } else {
                    pelko_edit* edit = nullptr;
                    failures += pelko_edit_open(file.c_str(), &edit) != PELKO_OK;
                    failures += pelko_edit_set(edit, "s", name.c_str(), "v") != PELKO_OK;
                    failures += pelko_edit_commit(edit) != PELKO_OK;
                    pelko_edit_close(edit);
                }
                char buffer[4];
                // A lookup bound to fail sets a known cause, which the next line must find in this
                // thread's record whatever the other threads are doing.
                failures += pelko_get(file.c_str(), "s", "none", buffer, sizeof buffer, nullptr) != PELKO_NOT_FOUND;
                failures += pelko_last_error()->cause != PELKO_CAUSE_MISSING_ENTRY;
            }
        });
    }
    // Destroying a jthread joins it, so the writers are finished before the counter and the file
    // are read.
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
    pelko_list* list = nullptr;
    ASSERT_EQ(pelko_entries(file.c_str(), "s", &list), PELKO_OK);
    EXPECT_EQ(Items(list).size(), size_t{kThreads * kRounds});
}

}  // namespace

// The edit session: a private copy under the writer lock, committed once.
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "store/edit_session.h"
#include "store/ini_document.h"
#include "store/store_dir.h"

namespace {

using store::EditResult;
using store::EditSession;
using store::OpenStatus;

class EditSessions : public StoreDir {
protected:
    // A failed stat gives 0, so two equal results show an unreplaced file only when the file
    // exists.
    static ino_t Inode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(EditSessions, ReadsSeePendingEditsAndTheFileChangesOnceAtCommit) {
    const std::string file = Path("a.ini");
    Put(file, "; top\n[s]\nk = 1\n[t]\nj=2\n");
    const ino_t inode = Inode(file);
    std::unique_ptr<EditSession> edit = EditSession::Open(file.c_str());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Set("s", "k", "2"), EditResult::changed);
    // Compared with the pending value "2", not the "1" still on disk, so the repeat counts as no
    // change.
    EXPECT_EQ(edit->Set("s", "k", "2"), EditResult::unchanged);
    EXPECT_EQ(edit->RenameSection("s", "u"), EditResult::changed);
    // Clearing drops the values but keeps the names: j=2 is committed as "j=", and t stays in the
    // section names.
    EXPECT_EQ(edit->ClearSection("t"), EditResult::changed);
    EXPECT_EQ(edit->Get("u", "k"), "2");
    EXPECT_EQ(edit->Get("s", "k"), std::nullopt);
    EXPECT_EQ(edit->SectionNames(), (std::vector<std::string>{"u", "t"}));
    char buffer[16];
    // The result counts the characters copied without the terminator, so "2" gives 1.
    EXPECT_EQ(edit->GetString("u", "k", "d", buffer, sizeof buffer), 1);
    // Names match in either case: U and K find u and k, giving 2 and not the default 7.
    EXPECT_EQ(edit->GetInt("U", "K", 7), 2);
    EXPECT_EQ(Read(file, "s", "k"), "1") << "readers outside see the file as it was";
    EXPECT_EQ(Inode(file), inode);
    EXPECT_TRUE(edit->Commit());
    // Only the edited parts differ: the comment line and the spaces around "=" in "k = 2" are as
    // they were.
    EXPECT_EQ(Get(file), "; top\n[u]\nk = 2\n[t]\nj=\n");
    EXPECT_EQ(Read(file, "u", "k"), "2");
    EXPECT_FALSE(edit->Commit()) << "once";
    // With a wait of 0, Open succeeds only if the lock is already free, although edit itself still
    // exists.
    EXPECT_NE(EditSession::Open(file.c_str(), nullptr, 0), nullptr) << "the committed session keeps the lock";
    EXPECT_EQ(edit->Set("u", "k", "3"), EditResult::refused);
    // No helper file may be left beside a.ini.
    EXPECT_EQ(Listing(dir_.string()), std::vector<std::string>{"a.ini"});
}

TEST_F(EditSessions, DiscardAndUnchangedSessionsWriteNothing) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\nk=1\n");
    const ino_t inode = Inode(file);
    {
        std::unique_ptr<EditSession> edit = EditSession::Open(file.c_str());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->DeleteSection("s"), EditResult::changed);
        edit->Discard();
        // A discarded session answers nothing, even though k=1 is still in the file.
        EXPECT_EQ(edit->Get("s", "k"), std::nullopt);
        // The lock goes with the discard, not with the object.
        EXPECT_NE(EditSession::Open(file.c_str(), nullptr, 0), nullptr) << "the discarded session keeps the lock";
    }
    {
        std::unique_ptr<EditSession> edit = EditSession::Open(file.c_str());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->DeleteEntry("s", "missing"), EditResult::unchanged);
        EXPECT_EQ(edit->Set("s", "bad\nname", "v"), EditResult::refused);
        // The explicit length 3 carries the null byte into the value; a plain literal would end at
        // "a".
        EXPECT_EQ(edit->Set("s", "k", std::string_view("a\0b", 3)), EditResult::refused);
        EXPECT_EQ(edit->Respell("s", std::string_view("k"), "other"), EditResult::refused);
        EXPECT_FALSE(edit->Changed());
        // A commit with nothing to write still succeeds, and the inode check below shows that the
        // file was not replaced.
        EXPECT_TRUE(edit->Commit());
    }
    EXPECT_EQ(Inode(file), inode);
    EXPECT_EQ(Get(file), "[s]\nk=1\n");

    const std::string fresh = Path("fresh.ini");
    std::unique_ptr<EditSession> edit = EditSession::Open(fresh.c_str());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->EntryNames("s"), std::nullopt);
    EXPECT_EQ(edit->DeleteSection("s"), EditResult::unchanged);
    EXPECT_TRUE(edit->Commit());
    EXPECT_FALSE(Get(fresh)) << "no file for a session that changed nothing";
}

// Reads of a section's entries one by one must not each walk its lines
// (a run of them would cost the square of its length): the second read
// in a row of a section indexes it, and it still answers what it holds.
TEST_F(EditSessions, SecondReadInARowOfASectionIndexesIt) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\nk=1\nj=2\n[t]\nk=3\n");
    std::unique_ptr<EditSession> edit = EditSession::Open(file.c_str());
    ASSERT_NE(edit, nullptr);
    // Each call is itself a read and counts towards the run it observes. The section must exist,
    // as its pointer is used unchecked.
    auto indexed = [&](const char* section) {
        bool is = false;
        edit->Read(section, [&](const store::ini::Document*, const store::ini::Section* in) { is = in->indexed(); });
        return is;
    };
    EXPECT_FALSE(indexed("s")) << "one read of a section walks it";
    EXPECT_TRUE(indexed("s"));
    // Get and GetInt count as reads too, and "t" and "T" are the same section, so t is indexed by
    // the next call.
    EXPECT_EQ(edit->Get("t", "k"), "3");
    EXPECT_EQ(edit->GetInt("T", "k", 0), 3);
    EXPECT_TRUE(indexed("t"));
    EXPECT_EQ(edit->Get("s", "j"), "2");
    // s was indexed above, so this edit must also show through the index: the next Get has to
    // answer "4", not "2".
    EXPECT_EQ(edit->Set("s", "j", "4"), EditResult::changed);
    EXPECT_EQ(edit->Get("s", "j"), "4");
    EXPECT_TRUE(edit->Commit());
    EXPECT_EQ(Get(file), "[s]\nk=1\nj=4\n[t]\nk=3\n");
}

TEST_F(EditSessions, OpenRefusesWhatCannotBeWrittenAndWaitsForTheLock) {
    OpenStatus status = OpenStatus::ok;
    EXPECT_EQ(EditSession::Open(dir_.c_str(), &status), nullptr);
    EXPECT_EQ(status, OpenStatus::refused);
    const std::string file = Path("a.ini");
    Put(file, "[s]\nk=1\n");
    // a.ini is a regular file, so no path can lie beneath it.
    EXPECT_EQ(EditSession::Open((file + "/under.ini").c_str(), &status), nullptr);
    EXPECT_EQ(status, OpenStatus::refused);
    EXPECT_EQ(EditSession::Open("", &status), nullptr);

    std::unique_ptr<EditSession> first = EditSession::Open(file.c_str(), &status);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(status, OpenStatus::ok);
    // The lock also excludes a second session in the same process. The wait runs out and the
    // status is busy, which tells a held lock from a refused path.
    EXPECT_EQ(EditSession::Open(file.c_str(), &status, 20), nullptr);
    EXPECT_EQ(status, OpenStatus::busy);
}

// A writer that comes while a session is open lands after its commit, on
// the file the session wrote: neither write is lost.
TEST_F(EditSessions, AnotherThreadsWriteLandsAfterTheCommit) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\nk=1\n");
    std::unique_ptr<EditSession> edit = EditSession::Open(file.c_str());
    ASSERT_NE(edit, nullptr);
    // Starts at -1, which is neither the 0 nor the 1 that a finished write returns.
    std::atomic<int> written{-1};
    std::jthread other([&] { written = store::WritePrivateProfileString("s", "other", "x", file.c_str()); });
    // If the thread is slow to start, written is still -1, so a loaded machine cannot fail the
    // check below. Keep the checks up to the commit non-fatal: an early return would join the
    // writer while edit still holds the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(written, -1) << "the other writer waits for the lock";
    EXPECT_EQ(edit->RenameEntry("s", "k", "renamed"), EditResult::changed);
    EXPECT_TRUE(edit->Commit());
    // The join must come before the result and the file are read, since the commit only lets the
    // writer begin.
    other.join();
    EXPECT_EQ(written, 1);
    EXPECT_EQ(Get(file), "[s]\nrenamed=1\nother=x\n");
}

}  // namespace

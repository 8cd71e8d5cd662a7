// An edit session: several reads and edits of one INI file, committed to
// disk as one change or not at all.
//
// Opening a session takes the file's writer lock (the one every write of
// the store takes: flock on the file, on its directory while the file does
// not exist) and holds it until the session is committed, discarded or
// destroyed.  The session keeps its own copy of the document as the file
// is on disk at that moment; reads answer from that copy, so they see the
// session's pending edits, and edits change only that copy.  Commit writes
// the copy once, by the store's usual temporary file and rename: another
// reader, and the file after a crash or a kill at any moment, holds the
// content from before the session or the whole of it, never a part.  No
// other writer that uses the store can change the file while the session
// is open, so nothing it writes is lost: it lands before or after.
//
// Names and values follow the store's rules (docs/profile-store.md): names
// are trimmed and compared ignoring ASCII case, the first section or entry
// of a name is the one read and edited, every byte of a line that an edit
// does not change is kept.  Texts are byte strings; a NUL byte in a name or
// value is refused (it would cut what reads back).
//
// Threads: a session belongs to its opener.  Its functions may be called
// from any thread, but not from two at once.  While it is open, other
// writers of the file (threads of this process too) wait for its lock, and
// fail once it has been held for their lock wait; a thread that holds a
// session must not itself write the same file outside it, nor open a
// second session of it, or it waits for itself.  Readers outside the session never wait and
// see the file as it was before the session until it commits.
//
// Nothing here throws: a failure to allocate reads as "not found" and
// refuses an edit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/document_cache.h"
#include "store/seam.h"

namespace store {

// What an edit did to the session's copy.
enum class EditResult {
    unchanged,  // nothing had to change (e.g. a delete of a missing entry)
    changed,    // the copy changed; Commit will write it
    refused,    // not applied: the copy is as it was before the call
};

// Why Open gave no session.
enum class OpenStatus {
    ok,
    refused,  // no name, a directory or other non-regular file, a missing
              // directory, a path under a regular file, an unreadable file
    busy,     // the writer lock stayed taken for the lock wait
};

class PELKO_STORE_SEAM EditSession {
public:
    struct State;  // the lock and the copy, private to the store

    // Opens a session of `file` (a path; relative to the current
    // directory; a symbolic link is followed and its target edited).  A
    // missing file in an existing directory is a session of an empty
    // document: reads find nothing, and the file is created by a commit
    // only when an edit changed something.  Waits for the writer lock while
    // the writers before it make progress, and gives up once it has been
    // held `lock_wait_ms` with no change to the file (10 s when negative).
    // Returns nullptr on failure, with the reason in *status when `status`
    // is given.  A file the store leaves alone (UTF-16, 4 GiB or more)
    // opens, but reads find nothing in it and every edit is refused.
    static std::unique_ptr<EditSession> Open(const char* file, OpenStatus* status = nullptr, int lock_wait_ms = -1);

    // Discards what was not committed and releases the lock.
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // --- Reads, from the session's copy -------------------------------

    // The value of the first entry `entry` of the first section `section`,
    // trimmed and with one pair of matching quotes taken off; nothing when
    // the section or entry is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view entry) const;
    // The names of the sections in file order ("" left out), or of the
    // entries of the first section of that name, duplicates included;
    // nothing when the section is missing.
    std::vector<std::string> SectionNames() const;
    std::optional<std::vector<std::string>> EntryNames(std::string_view section) const;
    // The reads of GetPrivateProfileString and GetPrivateProfileInt, with
    // their arguments, buffers and results, answered from the copy.
    int GetString(const char* section, const char* entry, const char* default_value, char* buffer, int size) const;
    int16_t GetInt(const char* section, const char* entry, int16_t default_value) const;
    // Calls `read` with the session's copy and its first section `section`
    // (nullptr when missing or when `section` is nullptr), as cache::Read
    // does; with two nullptrs after Commit or Discard and for a file the
    // store leaves alone.  `read` must not call the session.
    void Read(const char* section, cache::Reader read) const;

    // --- Edits of the session's copy ----------------------------------
    // Each is refused for a name or value that a write of the store
    // refuses (CR, LF or NUL in it; an entry name holding '=' or starting
    // with '[' or ';'), for a file the store leaves alone, after Commit or
    // Discard, and when memory runs out.

    // Sets the value of the first entry of that name, creating the entry
    // after the section's last entry and the section at the end of the
    // file as needed.  Only the value's bytes change; leading blanks of
    // `value` are dropped.
    EditResult Set(std::string_view section, std::string_view entry, std::string_view value);
    // Deletes the first entry of that name (its line only), or the first
    // section of that name (its header and every line up to the next
    // header).
    EditResult DeleteEntry(std::string_view section, std::string_view entry);
    EditResult DeleteSection(std::string_view section);
    // Stores the empty value in the entry (created when missing, as Set).
    EditResult ClearEntry(std::string_view section, std::string_view entry);
    // Stores the empty value in every entry of the first section of that
    // name, duplicates and entries of any number included, in file order.
    // An entry whose name a single clear would refuse (one starting with
    // '[') stops the clear: the entries before it are cleared, it and
    // those after it keep their values, and the result is `refused`.
    // `unchanged` for a missing section or one whose values are all empty.
    EditResult ClearSection(std::string_view section);
    // Renames the first section `section`.  Onto a name no section has (or
    // one the store takes for the old name): the header's name is
    // respelled in place and every other byte stays.  Onto an existing
    // section (a merge into the first section of that name): each entry of
    // the old section whose name the target has gives the target's first
    // entry of that name its value bytes, and its own line goes; every
    // other line after the old header (other entries, duplicates,
    // comments, blank lines, lines without '=') moves, in its order, to
    // right after the target's last entry; the old header goes.
    // `unchanged` when there is no section `section`.
    EditResult RenameSection(std::string_view section, std::string_view new_name);
    // Renames the first entry `entry` of the first section `section`.  Onto
    // a name the section does not have (or one the store takes for the old
    // name): the name is respelled in its own line, the value's bytes and
    // the line's place are kept.  Onto an existing entry: that entry takes
    // the old entry's value bytes and the old line goes.  When there is no
    // entry `entry`, the new entry is set to the empty value (as Set,
    // creating it and the section as needed).
    EditResult RenameEntry(std::string_view section, std::string_view entry, std::string_view new_name);
    // Gives the first section (entry empty: `entry` is nullopt) or entry of
    // that name the stored spelling `spelling`, which must match the name
    // as the store compares names (else refused).  `unchanged` when there
    // is no such section or entry or it is spelled so already.
    EditResult Respell(std::string_view section, std::optional<std::string_view> entry, std::string_view spelling);

    // Applies an edit of the store's document to the session's copy, for a
    // face of the store that checks names itself.  The edit must leave the
    // copy as it was unless it returns changed.
    EditResult Change(cache::FunctionRef<ini::Outcome(ini::Document&)> edit);

    // True when an edit changed the copy since the session opened.
    bool Changed() const;

    // --- Ending ---------------------------------------------------------

    // Writes the copy to the file, once, when an edit changed it (else
    // nothing is written and no file is made), and releases the lock.
    // True when committed or when there was nothing to write; false when
    // the write failed (a full disk, an immutable file, a directory that
    // takes no new file while the file itself takes no write either): the
    // file is then as it was.  With `sync` the file and its directory are
    // on disk when it returns true; when the directory's sync fails after
    // the rename, the result is false although the new content is in place
    // (it may not survive a power cut), and the failure trail names the
    // directory.  A second Commit, or one after Discard, returns false.
    bool Commit(bool sync = false);
    // Drops the pending edits and releases the lock; the file is untouched.
    void Discard();

private:
    explicit EditSession(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace store

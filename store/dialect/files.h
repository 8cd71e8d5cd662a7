// Files read and edited by a dialect: cached reads and committed edits,
// for the faces built on the store (C API, tool, Python).
//
// Reads keep the parsed view of each (file, dialect) beside the store's
// profile copy, under the same never-stale rules (store/document_cache.h):
// a view is used only while a stat() of every file it was read from
// (includes too) gives the identity and times it was read with, and once
// those times prove the content.  A cached read costs one stat() per file
// of the view and a lookup.  A file is kept as its header scan, each
// section read when first asked about (document.h: Parts), where the scan
// is safe; otherwise as its whole view.
//
// Edits go through the store's one commit path (store/file_commit.h): the
// writer lock, the edit applied to the content found under it (the kept
// view when it is current), a temporary file, fsync and rename; atomic for
// readers and against a crash.  The parts an edit gave (document.h:
// Parts::Splice, Parts::Rescan) are kept as the new file's, so the read
// after it parses little; where the edit checked the whole view, the new
// file's header scan is kept (that view where the scan is refused).  Only
// the file named is written; files its includes read are never touched.
//
// Threads: every function may be called from any thread; a Session belongs
// to its opener (as store/edit_session.h).  Nothing here throws.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/dialect/dialect.h"
#include "store/dialect/document.h"
#include "store/dialect/edit.h"
#include "store/function_ref.h"
#include "store/profile_store.h"

namespace store::dialect {

struct ReadOptions {
    bool includes = true;    // follow the dialect's include directives
    IncludeContext context;  // what includeIf conditions test
};

enum class ReadStatus {
    ok,          // `read` was called with the file's view
    missing,     // no such file (`read` was called with an empty view)
    unreadable,  // not a regular file, no permission, no name, 4 GiB or more
};

// Calls `read` with the view of `path` as it is now (from the cache when
// it is current; views read with a caller's own include context are not
// cached).  The view is valid only during the call; `read` may call the
// store.
PELKO_STORE_SEAM ReadStatus Read(const char* path, const Dialect& dialect, FunctionRef<void(const View&)> read,
                                 const ReadOptions& options = {});
// The same, where `read` asks only about the section of the face name
// `section` (nullptr: about anything): the view may then hold that section
// alone (document.h: Parts), which spares reading the others' lines, and
// `read` is given the section found in it (FindSection's; nullptr for no
// section or none asked).
PELKO_STORE_SEAM ReadStatus ReadSection(const char* path, const Dialect& dialect, const char* section,
                                        FunctionRef<void(const Found&)> read, const ReadOptions& options = {});

enum class CommitStatus {
    unchanged,  // nothing had to change; nothing written
    changed,    // committed
    not_found,  // the edit found nothing to act on; nothing written
    refused,    // the edit refused (rule in `rule`); nothing written
    failed,     // the write failed (no place for the file, a full disk, the lock wait ran out)
};
struct CommitResult {
    CommitStatus status = CommitStatus::unchanged;
    std::string rule;  // for `refused`
};

// The edit run under the writer lock on the view of the file's current
// content (includes read, for the edit to consult; only the named file's
// bytes are written).
using ViewEdit = FunctionRef<Outcome(const View&)>;

// Applies `edit` to `path` and commits its result.  A missing file is
// created only when `creates` (and the edit changes something).
PELKO_STORE_SEAM CommitResult Commit(const char* path, const Dialect& dialect, ViewEdit edit, bool creates = true,
                                     const ReadOptions& options = {}, bool sync = false);
// The same, the edit run on the file's parts (the kept ones when they are
// of the locked file's content): an edit of one section's lines (edit.h)
// then reads and checks that section alone, and the parts it gives are
// kept as the new file's.
using PartsEdit = FunctionRef<Outcome(const Parts&)>;
PELKO_STORE_SEAM CommitResult CommitParts(const char* path, const Dialect& dialect, PartsEdit edit, bool creates = true,
                                          const ReadOptions& options = {}, bool sync = false);

// Several edits of one file, committed as one change or not at all (see
// store/edit_session.h for the lock and its waits).
class PELKO_STORE_SEAM Session {
public:
    struct State;
    enum class OpenStatus { ok, refused, busy };
    static std::unique_ptr<Session> Open(const char* path, const Dialect& dialect, OpenStatus* status = nullptr,
                                         int lock_wait_ms = -1, const ReadOptions& options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The view of the session's copy (pending edits included), read whole
    // at the first call after a change; its parts, which an edit or read of
    // one section needs alone.  Valid until the next edit.
    const View& view() const;
    const Parts& parts() const;
    // Applies an edit to the copy, of its whole view or of its parts; the
    // copy changes only for `changed`.
    Outcome Apply(ViewEdit edit);
    Outcome ApplyParts(PartsEdit edit);
    bool Changed() const;
    // Writes the copy once when it changed, and releases the lock; false
    // when the write failed (the file then as it was).
    bool Commit(bool sync = false);
    void Discard();

private:
    explicit Session(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace store::dialect

// Parsed documents kept between calls, so that a call costs a look at the
// file's status (one stat(), or none while a watch shows no change) and a
// lookup instead of a read and a parse.
//
// Files are known by device and inode; a cached copy is used only while a
// stat() of the name gives the device, inode, size, modification and change
// time (in nanoseconds) it was taken with, and only when those times say
// that nothing can have changed since: a file changed shortly before it
// was read may still be changed again within the same timestamp tick
// without its status showing it, so its copy is confirmed against the bytes
// on disk at every use until that while has passed: a second, or a few
// steps of the kernel's clock where the file system is known to keep fine
// stamps (see DoubtNs in the source).  A copy that a
// write of this store committed is trusted at once only when the file's
// status shows the exact modification time the commit gave it (see
// commit::Written); a file system that cuts times to its tick gets the
// settling rule instead.
//
// Limit: a change that leaves size and times as they were stays unseen
// once a copy is trusted.  Writes through a shared writable mapping can do
// that (the kernel moves the times when a clean page is first written, not
// for each store into the mapping), and so can a program that sets the
// times back.  The status of a name comes from store/name_watch.h,
// which answers without a stat() while the kernel reports no change: the
// first store into a shared mapping, which the kernel does not report, is
// seen there once the status is retaken, within a second.
//
// Shared by threads: a mutex guards the table and its order of use (held
// for a lookup only); each file has a reader-writer lock, held shared while
// a read answers from the copy and exclusively while a copy is parsed anew
// or a write edits it and commits, so a reader of that file in this
// process waits for a commit in progress.  A read reads the file's bytes
// holding no lock.
//
// Beside a file's copy (or alone) the cache keeps one result that a reader
// worked out from the file's bytes, for the status it was read with, and
// only when that status proved the content; it goes once the file is seen
// with another status.
//
// Bounded: a copy and its kept result take at most three times the size of
// the file (entry indexes are built only within that bound; queries walk
// the lines of the other sections), and all copies together at most the
// budget; the least recently used files are dropped first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/stat.h>
#include <type_traits>
#include <utility>

#include "store/file_commit.h"
#include "store/function_ref.h"
#include "store/ini_document.h"
#include "store/ini_edits.h"
#include "store/kept_result.h"

namespace store::cache {

using store::FunctionRef;

// Calls `read` with the document the file holds now and the section of
// that name in it (nullptr when `section` is nullptr or not there); with
// two nullptrs when there is no document to read (no name, a missing file,
// not a regular file, a UTF-16 file).  The section's entries are indexed
// first if the bound allows.  `read` runs under the file's lock and must
// not call the store.
using Reader = FunctionRef<void(const ini::Document*, const ini::Section*)>;
void Read(const char* file, const char* section, Reader read);

// Commits `apply` to the document the file holds now, under the writer
// lock, and keeps the result as the file's copy.  A missing file is created
// only when `creates`.  True when committed or nothing had to change.
bool Commit(const char* file, bool creates, FunctionRef<ini::Outcome(ini::Document&)> apply,
            const commit::Options& options = {});

// For a writer that holds the file's lock across several calls (an edit
// session): the document the locked file holds now, as its own: the kept
// copy when it is current, taken out of the cache (which holds nothing of
// the file until KeepCommitted), else the bytes read and parsed.  False
// when the file cannot be read.  Call with the writer lock held and
// `locked.st` set.
bool Snapshot(const commit::Locked& locked, ini::Document* doc);
// Keeps `doc` as the copy of the file that a commit under the same lock
// has just written (`written`; `before` is the locked file's status before
// it, nullptr when there was none).  A commit that did not replace the
// file by a new one drops the old copy instead.
void KeepCommitted(const struct stat* before, ini::Document doc, const commit::Written& written);

// A reader's result kept beside a file's copy: see FindKeptResult,
// MarkRead and KeepResult in store/profile_store.h.
KeptResult FindKept(const char* file);
ReadMark Mark(int fd);
void Keep(int fd, const ReadMark& mark, KeptResult result);

// Views of a file parsed by other rules than the profile's (the dialects
// of store/dialect/), kept beside the file's copy, one per `slot`, under
// the rule that keeps a kept result (store/profile_store.h: KeepResult):
// trusted only when the read proves the content, found only while a stat()
// of the name shows the content it was read from.  The cache never looks
// inside a view; `bytes` is what it takes.  A view may take up to 64
// times its file's size and 16 KiB more, apart from the copy's bound.
// FindView's stat() of the name, as Mark takes it, goes to *seen (not ok
// when there is none or it is not a regular file), so that a read of the
// file after it need not take another.  A view whose status does not
// prove its content (the file changed too recently for its times to tell
// a later change), or that was kept for another status than the name
// shows now, is not found but goes to *in_doubt: the file may hold the
// same bytes, which the caller compares, as a copy in doubt is confirmed;
// KeepView then keeps it again.  KeepView keeps a view in doubt too where
// the read does not prove the content, and tells whether the open file
// still shows `mark`'s status (kept or not): what was read since is the
// content that status names.
using KeptView = std::shared_ptr<const void>;
KeptView FindView(const char* file, unsigned slot, ReadMark* seen = nullptr, KeptView* in_doubt = nullptr);
bool KeepView(int fd, const ReadMark& mark, unsigned slot, KeptView view, size_t bytes);
// Keeps `view` as the view of the file that a commit of this store has
// just written (`written`), trusted as a committed copy is.
void KeepWrittenView(const commit::Written& written, unsigned slot, KeptView view, size_t bytes);
// A result worked out from a file's whole copy (the list of every section,
// say), kept beside the copy in `slot` for as long as the copy is the
// trusted content of the file, so that a repeated call costs a stat() and
// the use of the result.  `make` is called as a Reader is (nullptr when
// there is no document to read) only when nothing is kept for the content
// the file has now; it returns the result and sets *bytes to what it takes
// (a result that would take the copy beyond its bound is used once, not
// kept).
// Slots are apart from the views'.  Returns what `make` returned or the kept result.
using Derive = FunctionRef<KeptView(const ini::Document* doc, size_t* bytes)>;
KeptView ReadDerived(const char* file, unsigned slot, Derive make);
// For a view read from several files: the status of the file that `path`
// names now, as Mark takes it (not ok when there is none or it is not a
// regular file); whether two marks show one status; whether `fd` still
// shows `mark`'s status and that status proves the content read since.
ReadMark MarkPath(const char* path);
bool SameStatus(const ReadMark& a, const ReadMark& b);
bool Proven(int fd, const ReadMark& mark);

// What the cache holds, for tests and measurements.
struct Stats {
    size_t files = 0;        // files held (a copy, a kept result, or both)
    size_t bytes = 0;        // memory they take
    size_t file_bytes = 0;   // size of those files
    uint64_t parses = 0;     // parses since the start, cached or not
    size_t kept = 0;         // kept results held
    uint64_t kept_uses = 0;  // kept results handed out since the start
};
Stats GetStats();
// For tests: the budget for all copies together (the default is 128 MiB;
// dropping to a smaller budget evicts at once), and dropping every copy.
void SetBudget(size_t bytes);
size_t Budget();
void Clear();

// The clock and the file status as the cache sees them, so that tests can
// play a file system of coarse timestamps on any machine: `now` is the
// time of day in nanoseconds as the kernel's timestamp clock gives it;
// `view` may change a status the store took (e.g. cut its times to whole
// seconds) before the cache looks at it.  nullptr restores the real one.
// Set it while no other thread uses the store.
struct TimeSource {
    int64_t (*now)() = nullptr;
    void (*view)(struct stat* status) = nullptr;
};
void SetTimeSource(TimeSource source);

}  // namespace store::cache

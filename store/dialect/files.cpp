// Reading a file by a dialect and committing edits to it.
#include "store/dialect/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "store/document_cache.h"
#include "store/fd.h"
#include "store/file_commit.h"
#include "store/ini_fill.h"
#include "store/system_calls.h"

namespace store::dialect {
namespace {

constexpr size_t kLargest = (size_t{1} << 32) - 1;  // as the profile store: larger files are left alone

enum class Got { ok, missing, unreadable };

Got ReadFile(const char* path, std::string* content) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Got::missing : Got::unreadable;
    Fd closer(fd);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kLargest)
        return Got::unreadable;
    return commit::ReadAllFrom(fd, static_cast<size_t>(st.st_size), content) ? Got::ok : Got::unreadable;
}

// Files that include directives name: read when they are regular files.
std::optional<std::shared_ptr<const std::string>> LoadInclude(const std::string& path) {
    std::string content;
    if (ReadFile(path.c_str(), &content) != Got::ok) return std::nullopt;
    return std::make_shared<const std::string>(std::move(content));
}

// The files of a folder that include directives name, sorted.
std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (const struct dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool FollowsIncludes(const Dialect& dialect, const ReadOptions& options) {
    return options.includes && dialect.includes != Includes::none;
}

View ViewOf(const char* path, const Dialect& dialect, std::shared_ptr<const std::string> bytes,
            const ReadOptions& options) {
    auto load = [](const std::string& p) { return LoadInclude(p); };
    auto list = [](const std::string& p) { return ListFolder(p); };
    bool follows = FollowsIncludes(dialect, options);
    return Parse(dialect, path, std::move(bytes), follows ? Loader(load) : Loader(), options.context,
                 follows ? Lister(list) : Lister());
}

// The parts of a file as an edit starts from them: its header scan where
// that can tell the sections apart, else its whole view (includes read).
std::shared_ptr<Parts> PartsOf(const char* path, const Dialect& dialect, std::shared_ptr<const std::string> bytes,
                               const ReadOptions& options) {
    if (std::unique_ptr<Parts> scanned = Parts::Scan(dialect, path, bytes, FollowsIncludes(dialect, options)))
        return scanned;
    return std::make_shared<Parts>(ViewOf(path, dialect, std::move(bytes), options));
}

// A view kept in the cache beside the file's copy, with the status of
// every file its includes tried (not ok: there was none) and the listing
// of every folder they read, which must all be unchanged for the view to
// be used.
struct CachedView {
    std::shared_ptr<Parts> parts;
    std::vector<std::pair<std::string, store::ReadMark>> includes;
    std::vector<std::pair<std::string, std::vector<std::string>>> folders;
    std::string home;
};

std::string HomeNow() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// The cache keeps a view per dialect and way of reading includes; views
// read with a caller's own include context are not kept.
std::optional<unsigned> SlotOf(const Dialect& dialect, const ReadOptions& options) {
    const IncludeContext& c = options.context;
    if (!c.git_dir.empty() || !c.branch.empty() || !c.home.empty() || c.max_depth != kIncludeDepth) return std::nullopt;
    const std::span<const Dialect* const> all = All();
    for (unsigned i = 0; i < all.size(); ++i)
        if (all[i] == &dialect) return 2 * i + (options.includes ? 1 : 0);
    return std::nullopt;
}

bool StillCurrent(const CachedView& kept) {
    if (!kept.includes.empty() && kept.home != HomeNow()) return false;
    for (const auto& [path, mark] : kept.includes)
        if (!cache::SameStatus(cache::MarkPath(path.c_str()), mark)) return false;
    for (const auto& [path, names] : kept.folders)
        if (ListFolder(path) != names) return false;
    return true;
}

// The content of the file open at `fd`, read from its start, and the
// status that names it, where `seen` is the status a stat() of its name
// gave before it was opened.  One read() where the file is the one seen:
// it gives the size seen and no more, and the status after the read
// (KeepView) must still show it; else the open file's status is taken
// (*marked_open) and the file read to its end.
bool ReadContent(int fd, const store::ReadMark& seen, std::string* content, store::ReadMark* mark, bool* marked_open) {
    *marked_open = false;
    if (seen.ok && static_cast<uint64_t>(seen.size) <= kLargest) {
        const auto size = static_cast<size_t>(seen.size);
        ssize_t got = -1;
        ini::FillString(content, size + 1, [&](char* data, size_t room) {
            got = sys::Use().read(fd, data, room);
            return got > 0 ? static_cast<size_t>(got) : 0;
        });
        if (got >= 0 && static_cast<size_t>(got) == size) {
            *mark = seen;
            return true;
        }
        if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    }
    *marked_open = true;
    *mark = cache::Mark(fd);
    content->clear();
    return mark->ok && static_cast<uint64_t>(mark->size) <= kLargest &&
           commit::ReadAllFrom(fd, static_cast<size_t>(mark->size), content);
}

// Reads `content`, the file open at `fd`, into a view to keep: every
// included file read is marked, and the view is kept only when every read
// proves its content.  `mark` is the open file's status (a regular file,
// at most kLargest bytes), taken before the read.  Nothing when the file
// no longer shows `mark` and `mark` was not taken of it open (see
// ReadContent): the content may then be of another file.  A view kept
// for an earlier status of the file (`in_doubt`) that was read from the
// same bytes, its included files unchanged, is kept again as it is.
std::shared_ptr<const CachedView> LoadView(int fd, const store::ReadMark& mark, bool marked_open, std::string content,
                                           const cache::KeptView& in_doubt, const char* path, const Dialect& dialect,
                                           const ReadOptions& options, unsigned slot) {
    if (const auto* was = static_cast<const CachedView*>(in_doubt.get());
        was && was->parts->Text() == content && StillCurrent(*was)) {
        auto again = std::static_pointer_cast<const CachedView>(in_doubt);
        if (!cache::KeepView(fd, mark, slot, again, sizeof(CachedView) + was->parts->Footprint()) && !marked_open)
            return nullptr;
        return again;
    }
    auto kept = std::make_shared<CachedView>();
    kept->home = HomeNow();
    bool proven = true;
    auto load = [&](const std::string& p) -> std::optional<std::shared_ptr<const std::string>> {
        int include = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (include < 0) {
            kept->includes.emplace_back(p, store::ReadMark());
            return std::nullopt;
        }
        Fd closer(include);
        store::ReadMark seen = cache::Mark(include);
        kept->includes.emplace_back(p, seen);
        std::string bytes;
        if (!seen.ok || static_cast<uint64_t>(seen.size) > kLargest ||
            !commit::ReadAllFrom(include, static_cast<size_t>(seen.size), &bytes))
            return std::nullopt;
        proven = proven && cache::Proven(include, seen);
        return std::make_shared<const std::string>(std::move(bytes));
    };
    auto list = [&](const std::string& p) {
        kept->folders.emplace_back(p, ListFolder(p));
        return kept->folders.back().second;
    };
    bool follows = FollowsIncludes(dialect, options);
    auto bytes = std::make_shared<const std::string>(std::move(content));
    // Read in parts where a scan of the headers can tell the sections
    // apart; whole otherwise (and then with the includes).
    kept->parts = Parts::Scan(dialect, path, bytes, follows);
    if (!kept->parts)
        kept->parts = std::make_unique<Parts>(Parse(dialect, path, std::move(bytes), follows ? Loader(load) : Loader(),
                                                    options.context, follows ? Lister(list) : Lister()));
    // Where an included file's read proves nothing, neither is the named
    // file's content known to be the one `mark` names without a look.
    if (!proven) return marked_open ? kept : nullptr;
    const size_t bytes_kept = sizeof(CachedView) + kept->parts->Footprint();
    if (!cache::KeepView(fd, mark, slot, kept, bytes_kept) && !marked_open) return nullptr;
    return kept;
}

// Whether a view read without includes is the whole view: no include
// directive is followed, or none is there.
bool Complete(const View& view, const Dialect& dialect, const ReadOptions& options) {
    if (!FollowsIncludes(dialect, options)) return true;
    // mysql's include lines are kept as directives whether followed or not.
    if (dialect.includes == Includes::mysql) return view.directives.empty();
    if (dialect.includes != Includes::git) return false;
    // git merges repeated sections: a section lists every assignment in it.
    for (const Section& s : view.sections) {
        if (s.key != "include" && s.key.rfind("includeif.", 0) != 0) continue;
        for (uint32_t i : s.assignments)
            if (view.assignments[i].key == "path") return false;
    }
    return true;
}

// The parts of the file an edit wrote: those it gave; where it checked the
// whole view, the new file's header scan, as a first read keeps it, which
// the next edit of one section then works on (a view kept whole would be
// copied by every edit after it); that view where the scan is refused.
// nullptr where the view misses what includes bring in.
std::shared_ptr<Parts> PartsAfter(Outcome& outcome, const Dialect& dialect, const ReadOptions& options) {
    if (outcome.parts) return std::move(outcome.parts);
    if (!outcome.view) return nullptr;
    if (std::unique_ptr<Parts> scanned =
            Parts::Scan(dialect, outcome.view->sources[0].path, outcome.bytes, FollowsIncludes(dialect, options)))
        return scanned;
    if (!Complete(*outcome.view, dialect, options)) return nullptr;
    auto whole = std::make_shared<Parts>(std::move(*outcome.view));
    outcome.view.reset();
    return whole;
}

// Keeps the parts of the file an edit wrote, so that the next read or edit
// need not parse it again.
void KeepParts(const commit::Written& written, unsigned slot, std::shared_ptr<Parts> parts) {
    if (!parts) return;
    auto kept = std::make_shared<CachedView>();
    kept->parts = std::move(parts);
    cache::KeepWrittenView(written, slot, kept, sizeof(CachedView) + kept->parts->Footprint());
}
void KeepWritten(const commit::Written& written, const Dialect& dialect, const ReadOptions& options, unsigned slot,
                 Outcome& outcome) {
    KeepParts(written, slot, PartsAfter(outcome, dialect, options));
}

CommitStatus StatusOf(Outcome::Kind kind) {
    switch (kind) {
    case Outcome::unchanged: return CommitStatus::unchanged;
    case Outcome::changed: return CommitStatus::changed;
    case Outcome::not_found: return CommitStatus::not_found;
    case Outcome::refused: return CommitStatus::refused;
    }
    return CommitStatus::failed;
}

// The view a read of `section` (nullptr: of the whole file) needs.
Found FoundIn(const Parts& parts, const char* section) {
    return section ? parts.Find(section) : Found{&parts.Whole(), nullptr};
}

}  // namespace

ReadStatus Read(const char* path, const Dialect& dialect, FunctionRef<void(const View&)> read,
                const ReadOptions& options) {
    return ReadSection(
        path, dialect, nullptr, [&](const Found& found) { read(*found.view); }, options);
}

ReadStatus ReadSection(const char* path, const Dialect& dialect, const char* section,
                       FunctionRef<void(const Found&)> read, const ReadOptions& options) {
    try {
        if (path == nullptr || path[0] == '\0') return ReadStatus::unreadable;
        std::optional<unsigned> slot = SlotOf(dialect, options);
        if (slot) {
            store::ReadMark seen;
            cache::KeptView in_doubt;
            if (cache::KeptView found = cache::FindView(path, *slot, &seen, &in_doubt)) {
                // `found` holds the view for the call: no second count.
                const auto* kept = static_cast<const CachedView*>(found.get());
                if (StillCurrent(*kept)) {
                    read(FoundIn(*kept->parts, section));
                    return ReadStatus::ok;
                }
            }
            // Not blocking on a FIFO that replaced the file since the stat().
            int fd = sys::Use().open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
            if (fd >= 0) {
                Fd closer(fd);
                for (store::ReadMark status = seen;; status = store::ReadMark()) {
                    std::string content;
                    store::ReadMark mark;
                    bool marked_open = false;
                    if (!ReadContent(fd, status, &content, &mark, &marked_open)) return ReadStatus::unreadable;
                    std::shared_ptr<const CachedView> kept =
                        LoadView(fd, mark, marked_open, std::move(content), in_doubt, path, dialect, options, *slot);
                    if (!kept && marked_open) return ReadStatus::unreadable;
                    if (!kept) {
                        if (::lseek(fd, 0, SEEK_SET) != 0) return ReadStatus::unreadable;
                        continue;  // read again, by the open file's own status
                    }
                    read(FoundIn(*kept->parts, section));
                    return ReadStatus::ok;
                }
            }
        }
        std::string content;
        Got got = ReadFile(path, &content);
        if (got == Got::unreadable) return ReadStatus::unreadable;
        View view = ViewOf(path, dialect, std::make_shared<const std::string>(std::move(content)), options);
        read(Found{&view, section ? FindSection(view, section) : nullptr});
        return got == Got::ok ? ReadStatus::ok : ReadStatus::missing;
    } catch (...) {
        return ReadStatus::unreadable;
    }
}

CommitResult Commit(const char* path, const Dialect& dialect, ViewEdit edit, bool creates, const ReadOptions& options,
                    bool sync) {
    return CommitParts(
        path, dialect, [&](const Parts& parts) { return edit(parts.Whole()); }, creates, options, sync);
}

CommitResult CommitParts(const char* path, const Dialect& dialect, PartsEdit edit, bool creates,
                         const ReadOptions& options, bool sync) {
    CommitResult result;
    try {
        if (path == nullptr || path[0] == '\0') return {CommitStatus::failed, {}};
        std::optional<unsigned> slot = SlotOf(dialect, options);
        Outcome outcome;
        bool ran = false, read_failed = false;
        commit::Options commit_options;
        commit_options.sync = sync;
        commit::Written written;
        bool ok = commit::CommitLocked(
            path,
            [&](const commit::Locked& locked) {
                commit::Change change;
                ran = true;
                if (!locked.st && !creates) {
                    outcome.kind = Outcome::not_found;
                    return change;
                }
                // The kept parts when they are of the locked file's content,
                // which spares reading and scanning it.
                std::shared_ptr<const CachedView> kept;
                if (slot && locked.st) {
                    kept = std::static_pointer_cast<const CachedView>(cache::FindView(path, *slot));
                    if (kept && !StillCurrent(*kept)) kept.reset();
                }
                std::shared_ptr<Parts> fresh;
                if (!kept) {
                    std::string content;
                    if (locked.st && !commit::ReadLocked(locked, &content)) {
                        read_failed = true;
                        return change;
                    }
                    fresh = PartsOf(path, dialect, std::make_shared<const std::string>(std::move(content)), options);
                }
                outcome = edit(kept ? *kept->parts : *fresh);
                if (outcome.kind == Outcome::changed) {
                    change.kind = commit::Change::write;
                    change.pieces.push_back(*outcome.bytes);
                }
                return change;
            },
            commit_options, &written);
        result.status = StatusOf(outcome.kind);
        result.rule = outcome.rule;
        if (!ok || !ran || read_failed)
            result.status = CommitStatus::failed;
        else if (slot && outcome.kind == Outcome::changed)
            KeepWritten(written, dialect, options, *slot, outcome);
    } catch (...) {
        result.status = CommitStatus::failed;
    }
    return result;
}

struct Session::State {
    commit::WriterLock lock;
    std::string path;
    const Dialect* dialect = nullptr;
    ReadOptions options;
    std::shared_ptr<const std::string> bytes;  // the copy
    std::shared_ptr<Parts> parts;              // ... as read
    bool parts_from_edits = false;             // `parts` as the last edit gave them: the cache may keep them
    bool changed = false;
    bool open = true;
};

Session::Session(std::unique_ptr<State> state) : state_(std::move(state)) {}
Session::~Session() = default;

std::unique_ptr<Session> Session::Open(const char* path, const Dialect& dialect, OpenStatus* status, int lock_wait_ms,
                                       const ReadOptions& options) {
    OpenStatus ignored;
    OpenStatus& why = status ? *status : ignored;
    why = OpenStatus::refused;
    try {
        if (path == nullptr || path[0] == '\0') return nullptr;
        commit::Options commit_options;
        if (lock_wait_ms >= 0) commit_options.lock_wait = std::chrono::milliseconds(lock_wait_ms);
        auto state = std::make_unique<State>();
        bool timed_out = false;
        state->lock = commit::AcquireWriterLock(path, commit_options, &timed_out);
        if (!state->lock) {
            if (timed_out) why = OpenStatus::busy;
            return nullptr;
        }
        const commit::Locked locked = commit::LockedFile(*state->lock);
        std::string content;
        if (locked.st != nullptr && !commit::ReadLocked(locked, &content)) return nullptr;
        state->path = path;
        state->dialect = &dialect;
        state->options = options;
        state->bytes = std::make_shared<const std::string>(std::move(content));
        state->parts = PartsOf(path, dialect, state->bytes, options);
        why = OpenStatus::ok;
        return std::unique_ptr<Session>(new Session(std::move(state)));
    } catch (...) {
        return nullptr;
    }
}

const View& Session::view() const { return state_->parts->Whole(); }
const Parts& Session::parts() const { return *state_->parts; }

Outcome Session::Apply(ViewEdit edit) {
    return ApplyParts([&](const Parts& parts) { return edit(parts.Whole()); });
}

Outcome Session::ApplyParts(PartsEdit edit) {
    Outcome refused{Outcome::refused, {}, "the session is closed", {}, {}};
    if (!state_->open) return refused;
    try {
        Outcome outcome = edit(*state_->parts);
        if (outcome.kind == Outcome::changed) {
            // The parts the edit gave serve; a file with includes is read
            // again with them.
            state_->bytes = outcome.bytes;
            state_->parts = PartsAfter(outcome, *state_->dialect, state_->options);
            state_->parts_from_edits = state_->parts != nullptr;
            if (!state_->parts)
                state_->parts = PartsOf(state_->path.c_str(), *state_->dialect, state_->bytes, state_->options);
            state_->changed = true;
        }
        return outcome;
    } catch (...) {
        refused.rule = "out of memory";
        return refused;
    }
}

bool Session::Changed() const { return state_->changed; }

bool Session::Commit(bool sync) {
    if (!state_->open) return false;
    state_->open = false;
    bool ok = true;
    if (state_->changed) {
        commit::Options options;
        options.sync = sync;
        commit::Written written;
        ok = commit::ReplaceLocked(*state_->lock, {*state_->bytes}, options, &written);
        // Kept as a single edit's are, so that the next read or edit need
        // not read and scan the file again.
        const std::optional<unsigned> slot = SlotOf(*state_->dialect, state_->options);
        if (ok && slot && state_->parts_from_edits) KeepParts(written, *slot, state_->parts);
    }
    state_->lock.reset();
    return ok;
}

void Session::Discard() {
    state_->open = false;
    state_->lock.reset();
}

}  // namespace store::dialect

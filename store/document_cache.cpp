#include "store/document_cache.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/file_commit.h"
#include "store/fd.h"
#include "store/fork_fresh.h"
#include "store/failure_trail.h"
#include "store/ini_lookup.h"
#include "store/name_watch.h"
#include "store/system_calls.h"

namespace store::cache {
namespace {

constexpr size_t kDefaultBudget = size_t{128} << 20;
constexpr size_t kBound = 3;  // a copy takes at most this many times its file's size
// A file changed less than this before it was read may still change again
// unseen; see the header.  Generous, so that it also covers a writer whose
// one large write() is still in progress while the file is read.  The rule
// wherever the file system's stamps are not known to be fine (DoubtNs).
constexpr int64_t kDoubtNs = 1'000'000'000;
// Where they are: how long one write() of the whole file may take at the
// least, per byte (256 MiB/s, far below what copying into the page cache
// takes), since the kernel stamps a write when it begins.
constexpr int64_t kWritePsPerByte = 3'725;
// A file that keeps changing while it is read is answered from what was
// read, without being kept.
constexpr int kReadAttempts = 3;

int64_t Nanos(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

int64_t KernelTick() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Nanos(now);
}

// The clock and the status as the cache sees them (see SetTimeSource).
std::atomic<int64_t (*)()> clock_source{nullptr};
std::atomic<void (*)(struct stat*)> status_view{nullptr};

int64_t CoarseNow() {
    int64_t (*now)() = clock_source.load(std::memory_order_relaxed);
    return now ? now() : KernelTick();
}

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime = 0;
    int64_t ctime = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(struct stat st) {
    if (void (*view)(struct stat*) = status_view.load(std::memory_order_relaxed)) view(&st);
    return {st.st_dev, st.st_ino, st.st_size, Nanos(st.st_mtim), Nanos(st.st_ctim)};
}

// The step of the kernel's coarse clock, which stamps the changes of files.
int64_t ClockStep() {
    static const int64_t step = [] {
        timespec res{};
        return ::clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 ? std::max<int64_t>(Nanos(res), 1) : kDoubtNs;
    }();
    return step;
}

// File systems that keep the kernel's stamps to the nanosecond when their
// format allows it (ext2/3/4 with large inodes, tmpfs, XFS, Btrfs).
bool FineFileSystem(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC: return true;
    default: return false;
    }
}

// The answer of FineFileSystem remembered per mount, so that the first
// read after a change does not ask the kernel each time.  Known by the
// mount's unique id (Linux 6.8 and later), which is never given to another
// mount while the system runs; a mount keeps its file system for its life.
// (A device number is no key: an unmounted file system's number goes to
// the next one mounted.)  Mount 0 is unknown and is asked every time.
class FineMounts {
public:
    bool Fine(int fd, uint64_t mount) {
        if (mount == 0) return FineFileSystem(fd);
        {
            std::lock_guard lock(mutex_);
            for (const Known& known : known_)
                if (known.mount == mount) return known.fine;
        }
        const bool fine = FineFileSystem(fd);
        std::lock_guard lock(mutex_);
        known_[next_++ % known_.size()] = {mount, fine};
        return fine;
    }

private:
    struct Known {
        uint64_t mount = 0;
        bool fine = false;
    };
    std::mutex mutex_;
    std::array<Known, 16> known_{};
    size_t next_ = 0;
};

FineMounts& TheFineMounts() {
    static FineMounts* mounts = new FineMounts;  // never destroyed: readers may run at exit
    return *mounts;
}

// How long after its last change the open file `fd` (on `mount`) may still
// change without its status showing it.  Where stamps are exact to the
// clock's step (a known file system, and times of this file not cut to
// whole seconds, as ext2 with small inodes cuts them), a later change
// shows once the clock has moved on: two steps, and the time one write()
// of the whole file could still be in progress.  One second anywhere else.
int64_t DoubtNs(int fd, uint64_t mount, const Identity& id) {
    constexpr int64_t kSecond = 1'000'000'000;
    const bool fine_stamps = id.mtime % kSecond != 0 || id.ctime % kSecond != 0;
    if (!fine_stamps || !TheFineMounts().Fine(fd, mount)) return kDoubtNs;
    const int64_t writing = static_cast<int64_t>(std::max<off_t>(id.size, 0)) * kWritePsPerByte / 1000;
    return std::min(kDoubtNs, 2 * ClockStep() + writing);
}

// Nothing can have changed unseen since a read that began at `began`.
bool Settled(const Identity& id, int64_t began, int64_t doubt) { return std::max(id.mtime, id.ctime) + doubt < began; }
// The same for the open file `fd` on `mount`; its file system is asked
// about only for a change less than the longest doubt ago.
bool Settled(int fd, uint64_t mount, const Identity& id, int64_t began) {
    return Settled(id, began, kDoubtNs) || Settled(id, began, DoubtNs(fd, mount, id));
}

// The status of an open file as fstat() gives it, and the unique id of its
// mount (0 where the kernel does not give one).
struct FdStatus {
    struct stat st {};
    uint64_t mount = 0;
};

// STATX_MNT_ID_UNIQUE of Linux 6.8, which older headers lack.
constexpr unsigned kStatxUniqueMount = 0x4000;

bool StatusOf(int fd, FdStatus* status) {
    struct statx x {};
    if (sys::Use().fstatx(fd, STATX_BASIC_STATS | kStatxUniqueMount, &x) != 0) return false;
    struct stat& st = status->st;
    st = {};
    st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st.st_ino = x.stx_ino;
    st.st_mode = x.stx_mode;
    st.st_nlink = x.stx_nlink;
    st.st_uid = x.stx_uid;
    st.st_gid = x.stx_gid;
    st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    st.st_size = static_cast<off_t>(x.stx_size);
    st.st_blksize = static_cast<blksize_t>(x.stx_blksize);
    st.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
    st.st_atim = {x.stx_atime.tv_sec, x.stx_atime.tv_nsec};
    st.st_mtim = {x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec};
    st.st_ctim = {x.stx_ctime.tv_sec, x.stx_ctime.tv_nsec};
    status->mount = (x.stx_mask & kStatxUniqueMount) ? x.stx_mnt_id : 0;
    return true;
}

size_t Allowed(const Identity& id) { return kBound * static_cast<size_t>(std::max<off_t>(id.size, 1)); }
// A parsed view records every line's meaning apart from the bytes, so it
// may take many times a file of short lines; this is its own bound.
constexpr size_t kViewBound = 64;
constexpr size_t kViewFloor = size_t{16} << 10;
size_t ViewAllowed(const Identity& id) {
    return kViewBound * static_cast<size_t>(std::max<off_t>(id.size, 0)) + kViewFloor;
}

struct Key {
    dev_t dev;
    ino_t ino;
    bool operator==(const Key&) const = default;
};
struct KeyHash {
    size_t operator()(const Key& key) const {
        return std::hash<uint64_t>()(uint64_t{key.ino} * 0x9E3779B97F4A7C15ull ^ uint64_t{key.dev});
    }
};
Key KeyOf(const Identity& id) { return {id.dev, id.ino}; }

struct KeptViewSlot {
    unsigned slot;
    KeptView view;
    size_t bytes;
    // The status is proof of the content; else the view is kept in doubt,
    // as a copy is, for a reader to confirm by the bytes (FindView).
    bool trusted = true;
};

// What the entry index of a section would take, measured when it was found
// not to fit the copy's bound: the measure walks the section's text, so a
// repeated read of it compares this figure with the room instead.  Holds
// while the document's change count stays (an edit, and an index built or
// dropped, move it), and for the document it was measured in alone.
struct IndexNeed {
    uint64_t at = UINT64_MAX;  // the document's change count then; none yet
    uint32_t index = 0;        // the section
    size_t bytes = 0;
};

struct File;
using FileList = std::list<std::shared_ptr<File>>;

struct File {
    std::shared_mutex lock;
    // Guarded by `lock`.
    bool valid = false;    // `doc` is the content the file had at `id`
    bool trusted = false;  // and `id` alone is proof that it still has it
    Identity id;
    ini::Document doc;     // empty unless valid; replaced by SetDocument
    size_t footprint = 0;  // of the record and `doc`
    IndexNeed refused;     // of a section of `doc` last found not to fit
    // A reader's result for the content at `id`, which was proof of that
    // content when it was kept (so it needs no `trusted`).
    KeptResult kept;
    // Parsed views of the content at `id` by other rules (dialects), one
    // per slot, kept under the same proof as `kept`.
    std::vector<KeptViewSlot> views;
    // Guarded by the table's mutex.
    bool listed = false;
    Key key{};
    FileList::iterator use;
    size_t charged = 0;
    size_t size = 0;
    bool charged_kept = false;
};

// Memory of a copy beyond its document: the file's record, its list node
// and its place in the table.  The record holds the document, which
// ini::Footprint counts already.
constexpr size_t kFileOverhead = sizeof(File) - sizeof(ini::Document) + 8 * sizeof(void*);

size_t FootprintOf(const File& file) { return ini::Footprint(file.doc) + kFileOverhead; }

// Gives the record another document: what was measured of the old one goes.
void SetDocument(File& file, ini::Document doc) {
    file.doc = std::move(doc);
    file.refused = {};
}

// A kept result's bytes, its string and the shared pointer's control block.
size_t KeptBytes(const File& file) {
    return file.kept ? file.kept->capacity() + sizeof(std::string) + 4 * sizeof(void*) : 0;
}

size_t ViewBytes(const File& file) {
    size_t bytes = file.views.capacity() * sizeof(KeptViewSlot);
    for (const KeptViewSlot& v : file.views) bytes += v.bytes;
    return bytes;
}

// What the copy and its kept result take, which their bound limits, and
// what the record takes in all.  Call with the file's lock held.
size_t CopyCharged(const File& file) { return file.footprint + KeptBytes(file); }
size_t Charged(const File& file) { return CopyCharged(file) + ViewBytes(file); }

// The copies, most recently used first.
class Table {
public:
    std::shared_ptr<File> Find(Key key) {
        std::lock_guard lock(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        if (it->second != uses_.begin()) uses_.splice(uses_.begin(), uses_, it->second);
        return *it->second;
    }

    // Holds `file` under the key of its status with what it takes, dropping
    // what held the key before and then the least recently used copies
    // while over budget.  Call with the file's lock held exclusively.
    void Keep(const std::shared_ptr<File>& file) {
        const Key key = KeyOf(file->id);
        const size_t footprint = Charged(*file), size = static_cast<size_t>(file->id.size);
        const bool kept = file->kept != nullptr;
        std::lock_guard lock(mutex_);
        if (file->listed && !(file->key == key)) Unmap(*file);
        if (!file->listed) {
            uses_.push_front(file);
            file->use = uses_.begin();
            file->listed = true;
        }
        auto [it, added] = map_.try_emplace(key, file->use);
        if (!added && *it->second != file) {
            Remove(**it->second);
            it = map_.try_emplace(key, file->use).first;
        }
        file->key = key;
        Charge(*file, footprint, size, kept);
        while (total_ > budget_ && !uses_.empty()) Remove(*uses_.back());
    }

    // Updates what a listed copy is charged, e.g. after an index was built.
    // Call with the file's lock held exclusively.
    void Recharge(File& file) {
        const size_t footprint = Charged(file);
        const bool kept = file.kept != nullptr;
        std::lock_guard lock(mutex_);
        if (!file.listed) return;
        Charge(file, footprint, file.size, kept);
        while (total_ > budget_ && !uses_.empty()) Remove(*uses_.back());
    }

    void Drop(File& file) {
        std::lock_guard lock(mutex_);
        if (file.listed) Remove(file);
    }

    void SetBudget(size_t bytes) {
        std::lock_guard lock(mutex_);
        budget_ = bytes;
        while (total_ > budget_ && !uses_.empty()) Remove(*uses_.back());
    }

    size_t Budget() {
        std::lock_guard lock(mutex_);
        return budget_;
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        while (!uses_.empty()) Remove(*uses_.back());
    }

    Stats GetStats() {
        std::lock_guard lock(mutex_);
        Stats stats;
        stats.files = uses_.size();
        stats.bytes = total_;
        stats.file_bytes = file_bytes_;
        stats.kept = kept_;
        return stats;
    }

private:
    void Charge(File& file, size_t footprint, size_t size, bool kept) {
        total_ += footprint - file.charged;
        file_bytes_ += size - file.size;
        kept_ += static_cast<size_t>(kept) - static_cast<size_t>(file.charged_kept);
        file.charged = footprint;
        file.size = size;
        file.charged_kept = kept;
    }

    void Unmap(File& file) {
        auto it = map_.find(file.key);
        if (it != map_.end() && it->second == file.use) map_.erase(it);
    }

    void Remove(File& file) {
        Unmap(file);
        Charge(file, 0, 0, false);
        file.listed = false;
        uses_.erase(file.use);  // may destroy `file`: last
    }

    std::mutex mutex_;
    FileList uses_;
    std::unordered_map<Key, FileList::iterator, KeyHash> map_;
    size_t total_ = 0;
    size_t file_bytes_ = 0;
    size_t kept_ = 0;
    size_t budget_ = kDefaultBudget;
};

// The cache of the process; a child of fork() starts with an empty one.
Table& TheTable() { return ForkFresh<Table>(); }

// NOLINTNEXTLINE(cert-err58-cpp): out of memory while loading ends the program either way.
[[maybe_unused]] const bool kTableMadeAtLoad = (TheTable(), true);

std::atomic<uint64_t> parses{0};
std::atomic<uint64_t> kept_uses{0};

template <typename Bytes>
ini::Document ParseCounted(Bytes bytes) {
    parses.fetch_add(1, std::memory_order_relaxed);
    return ini::Parse(std::move(bytes));
}

void Answer(const ini::Document& doc, const char* section, Reader read) {
    if (doc.left_alone) return read(nullptr, nullptr);
    const std::optional<ini::Section> found = section ? ini::FindSection(doc, section) : std::nullopt;
    read(&doc, found ? &*found : nullptr);
}

// The section a read is about, when it is there.
std::optional<ini::Section> SectionOf(const File& file, const char* section) {
    if (section == nullptr || file.doc.left_alone) return std::nullopt;
    return ini::FindSection(file.doc, section);
}

bool Current(const File& file, const Identity& id) { return file.valid && file.trusted && file.id == id; }

bool Fits(const File& file, size_t index_bytes) { return CopyCharged(file) + index_bytes <= Allowed(file.id); }

// What the index of `found` was measured to take, while that holds.
const size_t* MeasuredNeed(const File& file, const ini::Section& found) {
    const IndexNeed& refused = file.refused;
    return refused.at == file.doc.changes && refused.index == found.index ? &refused.bytes : nullptr;
}

// Whether the read of an unindexed `found` is answered as it is: its index
// does not fit, as measured before, or as measured now where the figure
// kept is another section's (reads that take turns among sections keep
// the first).  Otherwise the read takes the lock exclusively, to index it
// or to keep its figure (IndexFor).  The room is compared anew at each
// read, so a section is indexed once room appears.
bool KnownNotToFit(const File& file, const ini::Section& found) {
    if (const size_t* need = MeasuredNeed(file, found)) return !Fits(file, *need);
    return file.refused.at == file.doc.changes && !Fits(file, ini::IndexFootprint(found));
}

// Indexes the section a read is about when its index fits within the
// copy's bound, else notes what it would take.  Call with the file's lock
// held exclusively.
void IndexFor(File& file, const char* section) {
    std::optional<ini::Section> found = SectionOf(file, section);
    if (!found || found->indexed()) return;
    const size_t* measured = MeasuredNeed(file, *found);
    const size_t need = measured ? *measured : ini::IndexFootprint(*found);
    if (!Fits(file, need)) {
        file.refused = {file.doc.changes, found->index, need};
        return;
    }
    ini::IndexEntries(*found);
    file.footprint += ini::IndexFootprint(*found);
}

// Frees entry indexes, then the kept result, until the record is within
// its bound; false when even the document alone is not and no view is
// kept (the record then holds the views alone).  Call with the
// file's lock held exclusively.
bool FitBound(File& file) {
    // The list of indexed sections is made only for a record beyond its
    // bound: nearly every keep is within it.
    if (CopyCharged(file) > Allowed(file.id))
        for (uint32_t index : ini::IndexedSections(file.doc)) {
            if (CopyCharged(file) <= Allowed(file.id)) break;
            ini::Section indexed = ini::SectionAt(file.doc, index);
            file.footprint -= ini::IndexFootprint(indexed);
            ini::DropIndex(indexed);
        }
    if (CopyCharged(file) > Allowed(file.id)) file.kept.reset();
    while (ViewBytes(file) > ViewAllowed(file.id) && !file.views.empty()) file.views.pop_back();
    if (CopyCharged(file) <= Allowed(file.id)) return true;
    if (file.views.empty()) return false;
    // Only the views fit (a small file's record alone exceeds the copy's
    // bound): the record keeps them without a copy.
    file.kept.reset();
    if (file.valid) {
        file.valid = false;
        SetDocument(file, ini::Document());
        file.footprint = FootprintOf(file);
    }
    return true;
}

// Keeps the copy, within its bound, or drops it.  Call with the file's lock
// held exclusively.
void KeepOrDrop(const std::shared_ptr<File>& file) {
    if (FitBound(*file) && (file->valid || file->kept || !file->views.empty()))
        TheTable().Keep(file);
    else
        TheTable().Drop(*file);
}

// The file now has the content of `id`: what was kept for another content
// goes.  Call with the file's lock held exclusively.
void Restamp(File& file, const Identity& id) {
    if (!(file.id == id)) {
        file.kept.reset();
        file.views.clear();
    }
    file.id = id;
}

// Answers from the copy when it is that of `id`; false when it is not.
bool AnswerFromCopy(const std::shared_ptr<File>& file, const Identity& id, const char* section, Reader read) {
    {
        std::shared_lock lock(file->lock);
        if (!Current(*file, id)) return false;
        const std::optional<ini::Section> found = SectionOf(*file, section);
        if (!found || found->indexed() || KnownNotToFit(*file, *found)) {
            read(file->doc.left_alone ? nullptr : &file->doc, found ? &*found : nullptr);
            return true;
        }
    }
    std::unique_lock lock(file->lock);
    if (!Current(*file, id)) return false;
    IndexFor(*file, section);
    TheTable().Recharge(*file);
    Answer(file->doc, section, read);
    return true;
}

// A read that found no document to read, with the step that failed.
void Unreadable(trail::Step step, const char* path, Reader read, int error = errno) {
    trail::Fail(step, path, error);
    read(nullptr, nullptr);
}

bool SameBytes(const ini::Document& doc, std::string_view bytes) {
    if (ini::AsParsed(doc)) return bytes == doc.bytes.view();
    for (std::string_view piece : ini::Pieces(doc)) {
        if (bytes.substr(0, piece.size()) != piece) return false;
        bytes.remove_prefix(piece.size());
    }
    return bytes.empty();
}

// The bytes of a file whose name a stat() just showed as `seen`, a
// regular file: one read() of one byte more than its size, and its status
// after.  False when the read stops anywhere but at that size or the
// status after is not `seen` (replaced, grown, shrunk, changed meanwhile, or
// no regular file any more): the caller then reads with the status first.
// A status after the read equal to the one before it is what makes a read
// of the whole content, so a second read() for the end of the file is
// not needed.
bool ReadAsSeen(int fd, const Identity& seen, ini::Bytes* bytes, FdStatus* after) {
    const size_t size = static_cast<size_t>(std::max<off_t>(seen.size, 0));
    ini::BytesBuilder block(size + 1);
    const ssize_t got = sys::Use().read(fd, block.free_space(), block.room());
    if (got < 0 || static_cast<size_t>(got) != size || !StatusOf(fd, after) || !(IdentityOf(after->st) == seen))
        return false;
    block.added(size);
    *bytes = std::move(block).done();
    return true;
}

// Makes `file` the copy of the content `bytes` that the file had at `id`:
// its parse, unless the copy there already holds these bytes (a copy in
// doubt, or of a content the file had before and has again).  Comparing
// costs about half what parsing anew and freeing the old copy do.  Call
// with the file's lock held exclusively.
void TakeBytes(File& file, const Identity& id, ini::Bytes bytes) {
    if (!(file.valid && file.id.size == id.size && SameBytes(file.doc, bytes.view()))) {
        SetDocument(file, ParseCounted(std::move(bytes)));
        file.footprint = FootprintOf(file);
    }
    Restamp(file, id);
    file.valid = true;
}

// The read of a file whose copy is missing, changed or in doubt: the bytes
// on disk, kept as the copy (or confirming the copy there is).  `seen` is
// the status a stat() of the name gave just before, `found` the record the
// table held for it then (or nullptr).
void Load(const char* path, const Identity& seen, std::shared_ptr<File> found, const char* section, Reader read) {
    for (int attempt = 1;; ++attempt) {
        const int64_t began = CoarseNow();
        Fd fd(sys::Use().open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
        if (fd.get() < 0) return Unreadable(trail::Step::open, path, read);
        ini::Bytes bytes;
        FdStatus after;
        // The first attempt trusts the name's status to be the open file's
        // until the status after the read shows otherwise.
        const bool as_seen = attempt == 1 && ReadAsSeen(fd.get(), seen, &bytes, &after);
        Identity id = seen;
        std::shared_ptr<File> file;
        if (!as_seen) {
            struct stat st;
            if (sys::Use().fstat(fd.get(), &st) != 0) return Unreadable(trail::Step::stat, path, read);
            if (!S_ISREG(st.st_mode))
                return Unreadable(trail::Step::not_a_file, path, read, S_ISDIR(st.st_mode) ? EISDIR : 0);
            id = IdentityOf(st);
            file = TheTable().Find(KeyOf(id));
            if (file && AnswerFromCopy(file, id, section, read)) return;
            if ((attempt == 1 && ::lseek(fd.get(), 0, SEEK_SET) != 0) ||
                !commit::ReadAllFrom(fd.get(), static_cast<size_t>(st.st_size), &bytes) || !StatusOf(fd.get(), &after))
                return Unreadable(trail::Step::read, path, read);
            if (!(IdentityOf(after.st) == id)) {
                if (attempt < kReadAttempts) continue;
                const ini::Document doc = ParseCounted(std::move(bytes));
                return Answer(doc, section, read);
            }
        } else {
            file = std::move(found);
        }
        if (!file) file = std::make_shared<File>();
        std::unique_lock lock(file->lock);
        TakeBytes(*file, id, std::move(bytes));
        file->trusted = Settled(fd.get(), after.mount, id, began);
        IndexFor(*file, section);
        // Answered before the record is fitted to its bound, which drops
        // the copy of a small file whose views alone fit.
        Answer(file->doc, section, read);
        KeepOrDrop(file);
        return;
    }
}

// A committed copy is trusted at once only where the status shows the
// commit's own stamp exactly: a file system that cuts it to its tick would
// give a later change within that tick the same times.
bool TrustedAsWritten(const Identity& id, const commit::Written& written) {
    return written.stamped && id.mtime == Nanos(written.stamp);
}

}  // namespace

void Read(const char* file, const char* section, Reader read) {
    if (file == nullptr || file[0] == '\0') return read(nullptr, nullptr);
    struct stat st;
    if (watch::Stat(file, &st) != 0) return Unreadable(trail::Step::stat, file, read);
    if (!S_ISREG(st.st_mode)) return Unreadable(trail::Step::not_a_file, file, read, S_ISDIR(st.st_mode) ? EISDIR : 0);
    const Identity id = IdentityOf(st);
    std::shared_ptr<File> copy = TheTable().Find(KeyOf(id));
    if (copy && AnswerFromCopy(copy, id, section, read)) return;
    Load(file, id, std::move(copy), section, read);
}

namespace {

// What one commit edits: the kept copy, locked for the commit alone, or a
// document of its own.
struct EditTarget {
    std::shared_ptr<File> file;    // the copy edited in place, held exclusively
    std::shared_ptr<File> passed;  // a record of the file that the edit could not use
    std::unique_lock<std::shared_mutex> hold;
    ini::Document fresh;  // when no kept copy is edited
    bool changed = false;
};

// The document to edit in the file as the writer lock found it: the kept
// copy when it is current or its bytes confirm it, else a parse of the
// bytes; an empty one for a missing file that the commit creates.  nullptr
// when there is nothing to edit (*unreadable: the file could not be read).
ini::Document* DocumentToEdit(const commit::Locked& locked, bool creates, EditTarget& target, bool* unreadable) {
    if (locked.st == nullptr) {
        if (!creates) return nullptr;  // nothing to change, no file made
        target.fresh = ParseCounted(std::string());
        return &target.fresh;
    }
    const Identity id = IdentityOf(*locked.st);
    std::shared_ptr<File>& file = target.file;
    file = TheTable().Find(KeyOf(id));
    if (file) {
        target.hold = std::unique_lock(file->lock);
        if (Current(*file, id)) return &file->doc;
    }
    std::string bytes;
    if (!commit::ReadLocked(locked, &bytes)) {
        *unreadable = true;
        return nullptr;
    }
    // A copy in doubt that the bytes confirm is edited as well.
    if (file && file->valid && file->id == id && SameBytes(file->doc, bytes)) return &file->doc;
    if (file) target.hold = {};
    target.passed = std::move(file);
    target.fresh = ParseCounted(std::move(bytes));
    return &target.fresh;
}

// What the commit writes after an edit of `doc` that gave `result`.
commit::Change ChangeFor(ini::Outcome result, const ini::Document& doc, EditTarget& target) {
    commit::Change change;
    if (result == ini::Outcome::refused) change.kind = commit::Change::refuse;
    if (result == ini::Outcome::changed) {
        target.changed = true;
        change.kind = commit::Change::write;
        change.pieces = ini::Pieces(doc);
    }
    return change;
}

// After the commit (`ok` when it succeeded): the edited document becomes
// the file's kept copy when it is what the file now holds; a kept copy
// that no longer is goes.
void KeepEdited(EditTarget& target, bool ok, const commit::Written& written) {
    std::shared_ptr<File>& file = target.file;
    const bool kept = target.changed && ok && written.replaced;
    // What was held for the content the commit replaced goes at once.
    if (target.passed && target.changed && ok) TheTable().Drop(*target.passed);
    if (file) {
        // An edit that changed nothing may still have indexed a section.
        file->footprint = FootprintOf(*file);
        if (!target.changed) {
            TheTable().Recharge(*file);
            return;
        }
        if (!kept) {
            // Edited, but the file on disk is not what the copy now says.
            file->valid = false;
            TheTable().Drop(*file);
            return;
        }
    } else if (kept) {
        file = std::make_shared<File>();
        target.hold = std::unique_lock(file->lock);
        SetDocument(*file, std::move(target.fresh));
        file->footprint = FootprintOf(*file);
    } else {
        return;
    }
    Restamp(*file, IdentityOf(written.st));
    file->trusted = TrustedAsWritten(file->id, written);
    file->valid = true;
    KeepOrDrop(file);
}

}  // namespace

bool Commit(const char* path, bool creates, FunctionRef<ini::Outcome(ini::Document&)> apply,
            const commit::Options& options) {
    EditTarget target;
    auto edit = [&](const commit::Locked& locked) {
        bool unreadable = false;
        ini::Document* doc = DocumentToEdit(locked, creates, target, &unreadable);
        if (doc == nullptr) return commit::Change{unreadable ? commit::Change::refuse : commit::Change::keep, {}};
        return ChangeFor(apply(*doc), *doc, target);
    };
    commit::Written written;
    const bool ok = commit::CommitLocked(path, edit, options, &written);
    KeepEdited(target, ok, written);
    return ok;
}

// The kept copy is moved out rather than copied: a copy of a file of many
// small sections would cost as much as the document itself.  Readers of
// the file meanwhile read it from disk.
bool Snapshot(const commit::Locked& locked, ini::Document* doc) {
    const Identity id = IdentityOf(*locked.st);
    std::shared_ptr<File> file = TheTable().Find(KeyOf(id));
    std::string bytes;
    std::unique_lock<std::shared_mutex> hold;
    if (file) {
        hold = std::unique_lock(file->lock);
        if (!Current(*file, id)) {
            // A copy in doubt that the bytes confirm is taken as well.
            if (!commit::ReadLocked(locked, &bytes)) return false;
            if (!(file->valid && file->id == id && SameBytes(file->doc, bytes))) {
                hold = {};
                file.reset();
            }
        }
    }
    if (!file) {
        if (bytes.empty() && !commit::ReadLocked(locked, &bytes)) return false;
        *doc = ParseCounted(std::move(bytes));
        return true;
    }
    *doc = std::move(file->doc);
    SetDocument(*file, ini::Document());
    file->valid = false;
    TheTable().Drop(*file);
    return true;
}

void KeepCommitted(const struct stat* before, ini::Document doc, const commit::Written& written) {
    std::shared_ptr<File> file = before ? TheTable().Find(KeyOf(IdentityOf(*before))) : nullptr;
    if (!written.replaced) {
        if (file) {
            std::unique_lock lock(file->lock);
            file->valid = false;
            TheTable().Drop(*file);
        }
        return;
    }
    if (!file) file = std::make_shared<File>();
    std::unique_lock lock(file->lock);
    SetDocument(*file, std::move(doc));
    file->footprint = FootprintOf(*file);
    Restamp(*file, IdentityOf(written.st));
    file->trusted = TrustedAsWritten(file->id, written);
    file->valid = true;
    KeepOrDrop(file);
}

namespace {

Identity MarkedIdentity(const ReadMark& mark) {
    return {static_cast<dev_t>(mark.dev), static_cast<ino_t>(mark.ino), static_cast<off_t>(mark.size), mark.mtime,
            mark.ctime};
}

ReadMark MarkOf(const struct stat& st) {
    ReadMark mark;
    if (!S_ISREG(st.st_mode)) return mark;
    const Identity id = IdentityOf(st);
    mark.ok = true;
    mark.dev = id.dev;
    mark.ino = id.ino;
    mark.size = id.size;
    mark.mtime = id.mtime;
    mark.ctime = id.ctime;
    mark.began = CoarseNow();
    return mark;
}

// Takes nothing from a record whose results go.
struct NoStale {
    void operator()(const File&) const {}
};

// What a reader worked out from the file that `path` names now, by `get`
// from its record under a shared lock; nothing when the record is of
// another content, whose worked-out results then go (after `stale` was
// shown the record).
template <typename Value, typename Get, typename Stale = NoStale>
Value FindWorkedOut(const char* path, Get get, ReadMark* seen = nullptr, Stale stale = {}) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    struct stat st;
    if (watch::Stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // The status is marked for the read that follows a miss only: as the
    // profile read's, its start is taken after the lookup.
    auto missed = [&] {
        if (seen) *seen = MarkOf(st);
        return Value(nullptr);
    };
    const Identity id = IdentityOf(st);
    std::shared_ptr<File> file = TheTable().Find(KeyOf(id));
    if (!file) return missed();
    {
        std::shared_lock lock(file->lock);
        if (file->id == id) {
            if (Value found = get(*file)) return found;
            return missed();
        }
        if (!file->kept && file->views.empty()) return missed();
    }
    std::unique_lock lock(file->lock);
    if (!(file->id == id) && (file->kept || !file->views.empty())) {
        stale(*file);
        file->kept.reset();
        file->views.clear();
        KeepOrDrop(file);
    }
    return missed();
}

// Lets `store(file, trusted)` put what a reader worked out from `fd` since
// `mark` into the file's record, when the read proves the present content
// (see KeepResult in store/profile_store.h), or, with `in_doubt`, also when
// it does not (`trusted` false: the status alone may not tell a later
// change).  True when `fd` shows `mark`'s status, whether kept or not.
template <typename Store>
bool KeepWorkedOut(int fd, const ReadMark& mark, Store store, bool in_doubt = false) {
    FdStatus after;
    if (!mark.ok || !StatusOf(fd, &after)) return false;
    const Identity id = IdentityOf(after.st);
    if (!(id == MarkedIdentity(mark))) return false;  // changed while it was read
    const bool settled = Settled(fd, after.mount, id, mark.began);
    std::shared_ptr<File> file = TheTable().Find(KeyOf(id));
    if (!file && !settled && !in_doubt) return true;
    if (!file) file = std::make_shared<File>();
    std::unique_lock lock(file->lock);
    const bool copy_of_it = file->valid && file->id == id;
    const bool trusted = settled || (copy_of_it && file->trusted);
    if (!trusted && !in_doubt) return true;
    if (file->valid && !copy_of_it) {
        // A copy of a content the file no longer has.
        file->valid = false;
        SetDocument(*file, ini::Document());
    }
    Restamp(*file, id);
    file->footprint = copy_of_it ? file->footprint : FootprintOf(*file);
    store(*file, trusted);
    KeepOrDrop(file);
    return true;
}

}  // namespace

KeptResult FindKept(const char* path) {
    return FindWorkedOut<KeptResult>(path, [](const File& file) {
        if (file.kept) kept_uses.fetch_add(1, std::memory_order_relaxed);
        return file.kept;
    });
}

namespace {

// Derived results share the records' view slots, above every view's.
constexpr unsigned kDerivedSlots = 1u << 31;

const KeptView* FindSlot(const File& file, unsigned slot) {
    for (const KeptViewSlot& v : file.views)
        if (v.slot == slot) return &v.view;
    return nullptr;
}

}  // namespace

KeptView ReadDerived(const char* path, unsigned slot, Derive make) {
    slot += kDerivedSlots;
    Identity id;
    bool regular = false;
    struct stat st;
    if (path != nullptr && path[0] != '\0' && watch::Stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
        regular = true;
        id = IdentityOf(st);
        if (std::shared_ptr<File> file = TheTable().Find(KeyOf(id))) {
            std::shared_lock lock(file->lock);
            if (const KeptView* kept = Current(*file, id) ? FindSlot(*file, slot) : nullptr) {
                kept_uses.fetch_add(1, std::memory_order_relaxed);
                return *kept;
            }
        }
    }
    KeptView made;
    size_t bytes = 0;
    Read(path, nullptr, [&](const ini::Document* doc, const ini::Section*) { made = make(doc, &bytes); });
    // Kept only beside a trusted copy of the content that the name showed
    // before the read and shows after it: then the read answered from
    // that copy (a content that changed between shows other times, and
    // times do not go back).
    if (!made || !regular || watch::Stat(path, &st) != 0 || !(IdentityOf(st) == id)) return made;
    std::shared_ptr<File> file = TheTable().Find(KeyOf(id));
    if (!file) return made;
    std::unique_lock lock(file->lock);
    if (!Current(*file, id)) return made;
    std::erase_if(file->views, [slot](const KeptViewSlot& v) { return v.slot == slot; });
    // Within the copy's own bound, since it is of use only beside the copy.
    if (CopyCharged(*file) + bytes <= Allowed(id)) file->views.push_back({slot, made, bytes});
    KeepOrDrop(file);
    return made;
}

ReadMark Mark(int fd) {
    struct stat st;
    if (sys::Use().fstat(fd, &st) != 0) return ReadMark();
    return MarkOf(st);
}

ReadMark MarkPath(const char* path) {
    struct stat st;
    if (path == nullptr || watch::Stat(path, &st) != 0) return ReadMark();
    return MarkOf(st);
}

bool SameStatus(const ReadMark& a, const ReadMark& b) {
    return a.ok == b.ok && (!a.ok || MarkedIdentity(a) == MarkedIdentity(b));
}

bool Proven(int fd, const ReadMark& mark) {
    FdStatus after;
    if (!mark.ok || !StatusOf(fd, &after)) return false;
    const Identity id = IdentityOf(after.st);
    return id == MarkedIdentity(mark) && Settled(fd, after.mount, id, mark.began);
}

void Keep(int fd, const ReadMark& mark, KeptResult result) {
    if (!result) return;
    KeepWorkedOut(fd, mark, [&](File& file, bool) {
        file.kept = std::move(result);
        // Within the file's bound without taking the copy's indexes for it.
        if (CopyCharged(file) > Allowed(file.id)) file.kept.reset();
    });
}

namespace {

const KeptViewSlot* ViewIn(const File& record, unsigned slot) {
    for (const KeptViewSlot& v : record.views)
        if (v.slot == slot) return &v;
    return nullptr;
}

}  // namespace

KeptView FindView(const char* file, unsigned slot, ReadMark* seen, KeptView* in_doubt) {
    if (seen) *seen = ReadMark();
    if (in_doubt) in_doubt->reset();
    return FindWorkedOut<KeptView>(
        file,
        [&](const File& record) -> KeptView {
            const KeptViewSlot* v = ViewIn(record, slot);
            if (!v) return nullptr;
            if (!v->trusted) {
                if (in_doubt) *in_doubt = v->view;
                return nullptr;
            }
            kept_uses.fetch_add(1, std::memory_order_relaxed);
            return v->view;
        },
        seen,
        [&](const File& record) {
            const KeptViewSlot* v = ViewIn(record, slot);
            if (in_doubt && v) *in_doubt = v->view;
        });
}

bool KeepView(int fd, const ReadMark& mark, unsigned slot, KeptView view, size_t bytes) {
    if (!view) return false;
    return KeepWorkedOut(
        fd, mark,
        [&](File& file, bool trusted) {
            std::erase_if(file.views, [slot](const KeptViewSlot& v) { return v.slot == slot; });
            if (bytes <= ViewAllowed(file.id)) file.views.push_back({slot, std::move(view), bytes, trusted});
        },
        /*in_doubt=*/true);
}

void KeepWrittenView(const commit::Written& written, unsigned slot, KeptView view, size_t bytes) {
    if (!view || !written.replaced) return;
    const Identity id = IdentityOf(written.st);
    if (!TrustedAsWritten(id, written)) return;
    std::shared_ptr<File> file = TheTable().Find(KeyOf(id));
    if (!file) file = std::make_shared<File>();
    std::unique_lock lock(file->lock);
    if (file->valid && !(file->id == id)) {
        file->valid = false;
        SetDocument(*file, ini::Document());
    }
    Restamp(*file, id);
    file->footprint = FootprintOf(*file);
    std::erase_if(file->views, [slot](const KeptViewSlot& v) { return v.slot == slot; });
    if (bytes <= ViewAllowed(id)) file->views.push_back({slot, std::move(view), bytes});
    KeepOrDrop(file);
}

Stats GetStats() {
    Stats stats = TheTable().GetStats();
    stats.parses = parses.load(std::memory_order_relaxed);
    stats.kept_uses = kept_uses.load(std::memory_order_relaxed);
    return stats;
}

void SetBudget(size_t bytes) { TheTable().SetBudget(bytes); }

size_t Budget() { return TheTable().Budget(); }

void Clear() { TheTable().Clear(); }

void SetTimeSource(TimeSource source) {
    clock_source.store(source.now, std::memory_order_relaxed);
    status_view.store(source.view, std::memory_order_relaxed);
}

}  // namespace store::cache

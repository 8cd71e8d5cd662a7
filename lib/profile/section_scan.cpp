#include "lib/profile/section_scan.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Its inline functions use C's _Bool, which clang's C++ does not know.
#if defined(__GLIBC__) && !defined(__clang__)
#define PELKO_GLIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "lib/frame/errors.h"
#include "lib/profile/profile_services.h"
#include "store/seam.h"

namespace pelko {
namespace {

constexpr size_t kPiece = store::kScanPiece;  // longest line piece, in text bytes
constexpr size_t kLookahead = kPiece + 2;     // a piece plus a CR LF behind it
constexpr size_t kReadSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
// A scan whose names take more than this is not kept for the next scan:
// the most that the names of a list of INT16_MAX sections can take (see
// FoundNames), so that a scan that gives up has more than a list holds.
constexpr size_t kKeptNamesLimit = sizeof(uint64_t) + size_t{INT16_MAX} * (sizeof(uint16_t) + kPiece - 2);
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr size_t kBomSize = sizeof kUtf8Bom - 1;

// The first "[" or Ctrl-Z in [from, to), or `to`: one pass finds both the
// next candidate header and the end of the text, at the speed of memchr
// where the processor has 32-byte vectors.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) const char* FindBracketOrEndWide(const char* from, const char* to) {
    const __m256i bracket = _mm256_set1_epi8('[');
    const __m256i ctrl_z = _mm256_set1_epi8(kCtrlZ);
    for (; to - from >= 64; from += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        const __m256i hit_a = _mm256_or_si256(_mm256_cmpeq_epi8(a, bracket), _mm256_cmpeq_epi8(a, ctrl_z));
        const __m256i hit_b = _mm256_or_si256(_mm256_cmpeq_epi8(b, bracket), _mm256_cmpeq_epi8(b, ctrl_z));
        if (_mm256_testz_si256(_mm256_or_si256(hit_a, hit_b), _mm256_or_si256(hit_a, hit_b))) continue;
        const uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit_a)) |
                              static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hit_b))) << 32;
        return from + __builtin_ctzll(mask);
    }
    for (; from < to; ++from)
        if (*from == '[' || *from == kCtrlZ) return from;
    return to;
}
// glibc's loader has looked at the processor already: asking it costs
// nothing, where __builtin_cpu_supports links in a constructor that asks
// the processor anew (dozens of cpuid instructions, each a trap to the
// hypervisor on a virtual machine) in every program that loads us.
#if defined(PELKO_GLIBC_CPU_FEATURES)
const bool kWide = CPU_FEATURE_ACTIVE(AVX2);
#else
const bool kWide = __builtin_cpu_supports("avx2");
#endif
#endif

const char* FindBracketOrEnd(const char* from, const char* to) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kWide) return FindBracketOrEndWide(from, to);
#endif
    for (; from < to; ++from)
        if (*from == '[' || *from == kCtrlZ) return from;
    return to;
}

// The file's text in large blocks, searched for header lines.  A header
// piece starts with "[", so the search jumps from one "[" to the next
// (memchr) instead of judging each line, and asks only of a "[" whether it
// starts a piece: whether it starts its line, or lies a whole number of
// 1023-byte pieces into it.  A CR before an LF is no text byte, but it can
// only be the last byte of a line, so piece starts are counted in raw
// bytes from the start of the line.
class HeaderSearch {
public:
    explicit HeaderSearch(TextReader read) : read_(read) {}

    // Hands every header piece to `take(piece, name_length)`, in order.
    template <typename Take>
    void Run(Take take) {
        for (size_t pos = 0;;) {
            // A piece is judged once its 1023 bytes, and the CR LF behind
            // them, are in the buffer (or the text has ended).
            const size_t limit = ended_ ? end_ : (end_ >= kLookahead ? end_ - kLookahead + 1 : 0);
            if (!start_judged_ && (ended_ || end_ >= kBomSize)) pos = SkipByteOrderMark();
            while (pos < limit) {
                const size_t at = static_cast<size_t>(FindBracketOrEnd(buffer_ + pos, buffer_ + limit) - buffer_);
                if (at == limit) {
                    pos = limit;
                    break;
                }
                if (buffer_[at] == kCtrlZ) {
                    end_ = at;  // the text ends here
                    ended_ = true;
                    return;
                }
                pos = at + 1;
                size_t length;
                if (StartsPiece(at) && HeaderName(at, &length)) take(buffer_ + at, length);
            }
            if (ended_) return;
            pos = Refill(pos);
        }
    }

private:
    // A UTF-8 byte-order mark at the very start of the file (as editors on
    // Windows save it) is no text: the first line starts after it.  Judged
    // once the first bytes are in, before any is searched.
    size_t SkipByteOrderMark() {
        start_judged_ = true;
        if (end_ < kBomSize || std::memcmp(buffer_, kUtf8Bom, kBomSize) != 0) return 0;
        line_start_ = scanned_ = kBomSize;
        return kBomSize;
    }

    bool StartsPiece(size_t at) {
        if (at > 0 && buffer_[at - 1] == '\n') {
            line_start_ = base_ + at;
            scanned_ = at;
            return true;
        }
        if (const void* lf = FindLastByte(buffer_ + scanned_, '\n', at - scanned_)) {
            line_start_ = base_ + static_cast<size_t>(static_cast<const char*>(lf) - buffer_) + 1;
        }
        scanned_ = at;
        return (base_ + at - line_start_) % kPiece == 0;
    }

    // The piece at `at` holds a "]" before its first NUL and its LF: the
    // name's length.  Names are short, so one pass over their bytes beats
    // a search for each of the three.
    bool HeaderName(size_t at, size_t* length) const {
        const size_t window = std::min(end_ - at, kPiece);
        const char* piece = buffer_ + at;
        for (size_t i = 1; i < window; ++i) {
            const char c = piece[i];
            if (c == ']') {
                *length = i - 1;
                return true;
            }
            if (c == '\n' || c == '\0' || c == kCtrlZ) return false;  // a Ctrl-Z ends the text
        }
        return false;
    }

    // Drops the bytes before `pos`, reads the next block; the new `pos`.
    // The text ends at end of file or at a read error (which drops the line
    // in progress); Run() ends it at the first Ctrl-Z.
    size_t Refill(size_t pos) {
        if (const void* lf = FindLastByte(buffer_ + scanned_, '\n', pos - scanned_))
            line_start_ = base_ + static_cast<size_t>(static_cast<const char*>(lf) - buffer_) + 1;
        std::memmove(buffer_, buffer_ + pos, end_ - pos);
        end_ -= pos;
        base_ += pos;
        scanned_ = 0;
        const long got = read_(buffer_ + end_, sizeof buffer_ - end_);
        if (got < 0) end_ = WholeLines();
        if (got <= 0) {
            ended_ = true;
            return 0;
        }
        end_ += static_cast<size_t>(got);
        return 0;
    }

    // The bytes of the buffer up to its last LF: what stays of the text
    // when a read fails in the middle of a line.
    size_t WholeLines() const {
        const char* lf = FindLastByte(buffer_, '\n', end_);
        return lf ? static_cast<size_t>(lf - buffer_) + 1 : 0;
    }

    TextReader read_;
    size_t end_ = 0;  // bytes in the buffer
    bool ended_ = false;
    bool start_judged_ = false;  // the byte-order mark test is made
    size_t base_ = 0;            // offset in the text of buffer_[0]
    size_t line_start_ = 0;      // offset in the text of the line that holds scanned_
    size_t scanned_ = 0;         // buffer index up to which line_start_ is known
    char buffer_[kReadSize + kLookahead];
};

// One search over what `read` gives, handing each header piece to
// `take(piece, name_length)`: the number of headers.
size_t FindHeaders(TextReader read, store::FunctionRef<void(const char* piece, size_t length)> take) {
    HeaderSearch search(read);
    size_t count = 0;
    search.Run([&](const char* piece, size_t length) {
        take(piece, length);
        ++count;
    });
    return count;
}

// Closes the scan's file on every way out, keeping the status of the close.
class OpenText {
public:
    explicit OpenText(int fd) : fd_(fd) {}
    OpenText(const OpenText&) = delete;
    OpenText& operator=(const OpenText&) = delete;
    ~OpenText() {
        if (fd_ >= 0) CloseScanFile(fd_);
    }
    int16_t Close() {
        const int result = CloseScanFile(fd_);
        fd_ = -1;
        return static_cast<int16_t>(result);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// The names of a whole scan as the store keeps them for the next scan of
// the unchanged file: the count (8 bytes), then for each name its length
// (2 bytes; a name has at most 1021) and its bytes.  Collecting gives up,
// keeping nothing, when the names grow past the limit or memory runs out.
class FoundNames {
public:
    FoundNames() {
        Give(sizeof(uint64_t), [&] { bytes_.assign(sizeof(uint64_t), '\0'); });
    }

    void Add(const char* name, size_t length) {
        Give(sizeof(uint16_t) + length, [&] {
            const auto bytes = static_cast<uint16_t>(length);
            bytes_.append(reinterpret_cast<const char*>(&bytes), sizeof bytes);
            bytes_.append(name, length);
            ++count_;
        });
    }

    // The result to keep; null when collecting gave up.
    KeptResult Done() {
        if (!collecting_) return nullptr;
        std::memcpy(bytes_.data(), &count_, sizeof count_);
        try {
            bytes_.shrink_to_fit();  // kept for long: no room to grow
            return std::make_shared<const std::string>(std::move(bytes_));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

private:
    template <typename Append>
    void Give(size_t more, Append append) {
        if (!collecting_) return;
        try {
            if (bytes_.size() + more <= kKeptNamesLimit) {
                append();
                return;
            }
        } catch (const std::bad_alloc&) {}
        collecting_ = false;
        bytes_ = std::string();
    }

    bool collecting_ = true;
    uint64_t count_ = 0;
    std::string bytes_;
};

// What the action sees: the name as a C string (a name holds no NUL).
class NameBuffer {
public:
    void Hand(const char* bytes, size_t length, const NameAction& action) {
        std::memcpy(name_, bytes, length);
        name_[length] = '\0';
        action(name_);
    }

private:
    char name_[kBufferSize];
};

uint64_t KeptCount(const std::string& kept) {
    uint64_t total = 0;
    std::memcpy(&total, kept.data(), sizeof total);
    return total;
}

// Hands the names of an earlier scan of the unchanged file on as the scan
// would; nothing is opened, so closing cannot fail.
ScanResult WalkKept(const std::string& kept, NameAction action) {
    const uint64_t total = KeptCount(kept);
    if (!action) return ScanResult{static_cast<size_t>(total), 0};
    NameBuffer name;
    size_t count = 0;
    const char* end = kept.data() + kept.size();
    for (const char* p = kept.data() + sizeof total; p < end;) {
        uint16_t length;
        std::memcpy(&length, p, sizeof length);
        p += sizeof length;
        name.Hand(p, length, action);
        ++count;
        p += length;
    }
    return ScanResult{count, 0};
}

// Opens the file that the search finds, read-only; raises when the search
// fails or the file it found cannot be opened.
int OpenForScan(const char* file) {
    FileRecord record;
    const int handle = OpenFile(file, &record, kOpenFileExist);
    if (handle == -1) Raise(kNotFound);
    _lclose(handle);
    const int fd = OpenScanFile(record.path);
    if (fd < 0) Raise(kNotFound);
    return fd;
}

// One scan of the file, handing each name to `action` (when set) as it is
// found, and keeping the names for the next scan.
SectionList Scan(const char* file, const NameAction& action) {
    OpenText text(OpenForScan(file));
    const ReadMark mark = MarkRead(text.fd());
    FoundNames found;
    NameBuffer name;
    const int fd = text.fd();
    const size_t count = FindHeaders([&](char* buffer, size_t size) { return ReadScanFile(fd, buffer, size); },
                                     [&](const char* piece, size_t length) {
                                         found.Add(piece + 1, length);
                                         if (action) name.Hand(piece + 1, length, action);
                                     });
    SectionList list;
    list.names = found.Done();
    KeepResult(text.fd(), mark, list.names);
    list.count = count;
    list.close_status = text.Close();
    return list;
}

}  // namespace

size_t ScanSectionHeaderText(TextReader read, NameAction action) {
    NameBuffer name;
    return FindHeaders(read, [&](const char* piece, size_t length) {
        if (action) name.Hand(piece + 1, length, action);
    });
}

// A file that has not changed since a whole scan is not read again: the
// store keeps that scan's names beside its copy of the file, confirmed by
// one stat() of the name.
ScanResult ScanSectionHeaders(const char* file, NameAction action) {
    if (KeptResult kept = FindKeptResult(file)) return WalkKept(*kept, action);
    const SectionList list = Scan(file, action);
    return ScanResult{list.count, list.close_status};
}

SectionList ListSectionHeaders(const char* file) {
    if (KeptResult kept = FindKeptResult(file))
        return SectionList{static_cast<size_t>(KeptCount(*kept)), 0, std::move(kept)};
    return Scan(file, NameAction());
}

void WalkSectionList(const char* file, const SectionList& list, NameAction action) {
    if (list.names)
        WalkKept(*list.names, action);
    else
        ScanSectionHeaders(file, action);
}

}  // namespace pelko

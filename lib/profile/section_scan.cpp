#include "lib/profile/section_scan.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lib/frame/errors.h"
#include "lib/profile/profile_services.h"

namespace pelko {
namespace {

constexpr size_t kPiece = 1023;        // longest line piece, in text bytes
constexpr size_t kLookahead = kPiece + 2;  // a piece plus a CR LF behind it
constexpr size_t kReadSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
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
const bool kWide = __builtin_cpu_supports("avx2");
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
    explicit HeaderSearch(int fd) : fd_(fd) {}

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
        const long got = ReadScanFile(fd_, buffer_ + end_, sizeof buffer_ - end_);
        if (got < 0) end_ = 0;
        if (got <= 0) {
            ended_ = true;
            return 0;
        }
        end_ += static_cast<size_t>(got);
        return 0;
    }

    int fd_;
    size_t end_ = 0;           // bytes in the buffer
    bool ended_ = false;
    bool start_judged_ = false;  // the byte-order mark test is made
    size_t base_ = 0;          // offset in the text of buffer_[0]
    size_t line_start_ = 0;    // offset in the text of the line that holds scanned_
    size_t scanned_ = 0;       // buffer index up to which line_start_ is known
    char buffer_[kReadSize + kLookahead];
};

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

}  // namespace

ScanResult ScanSectionHeaders(const char* file, NameAction action) {
    OpenText text(OpenForScan(file));
    HeaderSearch search(text.fd());
    // Every byte behind the name is NUL when the action sees it; only what
    // the longest name so far left behind needs clearing.
    char name[kBufferSize];
    std::memset(name, 0, sizeof name);
    size_t dirty = 0;
    size_t count = 0;
    search.Run([&](const char* piece, size_t length) {
        if (!action) {
            ++count;  // a scan that only counts copies no name
            return;
        }
        std::memcpy(name, piece + 1, length);
        if (dirty > length) std::memset(name + length, 0, dirty - length);
        name[length] = '\0';
        dirty = length;
        action(name);
        ++count;
    });
    return ScanResult{count, text.Close()};
}

}  // namespace pelko

#include "lib/profile/section_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/frame/errors.h"
#include "lib/profile/profile_services.h"

namespace pelko {
namespace {

constexpr size_t kPiece = 1023;        // longest line piece, in text bytes
constexpr size_t kLookahead = kPiece + 2;  // a piece plus a CR LF behind it
constexpr size_t kReadSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

// A forward-only window over the file's text.  Bytes are read in large
// blocks; the text ends at end of file, at a read error, or at the first
// Ctrl-Z.
class TextReader {
public:
    explicit TextReader(int fd) : fd_(fd) {}

    // Makes at least `want` bytes from the current position available, or
    // all that is left.  Returns the number available.
    size_t Fill(size_t want) {
        while (end_ - pos_ < want && !ended_) {
            if (pos_ > 0) {
                std::memmove(buffer_, buffer_ + pos_, end_ - pos_);
                end_ -= pos_;
                pos_ = 0;
            }
            const ssize_t got = read(fd_, buffer_ + end_, sizeof buffer_ - end_);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                // A read error ends the text; the line in progress is dropped.
                end_ = pos_;
                ended_ = true;
                break;
            }
            if (got == 0) {
                ended_ = true;
                break;
            }
            const char* z = static_cast<const char*>(std::memchr(buffer_ + end_, kCtrlZ, static_cast<size_t>(got)));
            if (z) {
                end_ = static_cast<size_t>(z - buffer_);
                ended_ = true;
            } else {
                end_ += static_cast<size_t>(got);
            }
        }
        return end_ - pos_;
    }

    const char* Here() const { return buffer_ + pos_; }
    void Skip(size_t n) { pos_ += n; }

    // Skips to just past the next LF, reading as far as needed.
    // Returns false when the text ends first.
    bool SkipLine() {
        for (;;) {
            const size_t have = end_ - pos_;
            if (const void* lf = std::memchr(buffer_ + pos_, '\n', have)) {
                pos_ = static_cast<size_t>(static_cast<const char*>(lf) - buffer_) + 1;
                return true;
            }
            pos_ = end_;
            if (ended_ || Fill(1) == 0) return false;
        }
    }

private:
    int fd_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
    char buffer_[kReadSize];
};

// Closes the scan's file on every way out, keeping the status of the close.
class OpenText {
public:
    explicit OpenText(int fd) : fd_(fd) {}
    OpenText(const OpenText&) = delete;
    OpenText& operator=(const OpenText&) = delete;
    ~OpenText() {
        if (fd_ >= 0) close(fd_);
    }
    int16_t Close() {
        const int result = close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : -1;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Opens the file that the search finds, read-only; raises when the search
// fails or the file it found cannot be opened.
int OpenForScan(const char* file) {
    kernel::FileRecord record;
    const int handle = kernel::OpenFile(file, &record, kernel::kOpenFileExist);
    if (handle == -1) Raise(kNotFound);
    kernel::_lclose(handle);
    int fd;
    do {
        fd = open(record.path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Raise(kNotFound);
    return fd;
}

}  // namespace

ScanResult ScanSectionHeaders(const char* file, NameAction action) {
    OpenText text(OpenForScan(file));
    TextReader reader(text.fd());
    char name[kBufferSize];
    int16_t count = 0;

    for (;;) {
        const size_t avail = reader.Fill(kLookahead);
        if (avail == 0) break;
        const char* piece = reader.Here();
        const size_t window = avail < kLookahead ? avail : kLookahead;

        // The piece's length in text bytes: up to and including its LF, at
        // most 1023.  A CR right before the LF is not text.
        const char* lf = static_cast<const char*>(std::memchr(piece, '\n', window));
        size_t line = lf ? static_cast<size_t>(lf - piece) + 1 : window;
        if (lf && lf > piece && lf[-1] == '\r') --line;
        const bool ends_line = line <= kPiece;
        const size_t length = ends_line ? line : kPiece;

        if (piece[0] == '[') {
            const char* close = static_cast<const char*>(std::memchr(piece + 1, ']', length - 1));
            if (close && !std::memchr(piece + 1, '\0', static_cast<size_t>(close - piece) - 1)) {
                const size_t n = static_cast<size_t>(close - piece) - 1;
                std::memcpy(name, piece + 1, n);
                std::memset(name + n, 0, sizeof name - n);
                action(name);
                ++count;
            }
        }

        if (!ends_line) {
            reader.Skip(kPiece);
        } else if (lf) {
            reader.Skip(static_cast<size_t>(lf - piece) + 1);
        } else if (!reader.SkipLine()) {
            break;
        }
    }
    return ScanResult{count, text.Close()};
}

}  // namespace pelko

/*
 * Lets "-" stand for a file: the constructor copies standard input to a temporary file,
 * WriteResult copies that file to standard output, and the destructor removes it. An ordinary path
 * passes through untouched. Check failed() before using path().
 */
#include "file_argument.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pelko_tool {
namespace {

// Copies everything from `in` to `out`; false with errno set on failure.
bool CopyAll(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part of the buffer, so the rest is offered again.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            done += w;
        }
    }
}

}  // namespace

FileArgument::FileArgument(const std::string& name) : path_(name), shown_(name) {
    if (name != "-") return;
    from_stdin_ = true;
    shown_ = "-";
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/pelko-stdin-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        failed_ = true;
        failure_ = {kExitFailed, "-: cannot make a temporary file: " + std::string(std::strerror(errno))};
        return;
    }
    path_ = pattern;
    const bool copied = CopyAll(0, fd);
    // Saved because close can overwrite the errno of a failed copy.
    const int saved = errno;
    if (close(fd) != 0 || !copied) {
        failed_ = true;
        failure_ = {kExitFailed,
                    "-: cannot read standard input: " + std::string(std::strerror(copied ? errno : saved))};
    }
}

FileArgument::~FileArgument() {
    // The path is still "-" when no temporary file could be made, so nothing is removed.
    if (from_stdin_ && path_ != "-") unlink(path_.c_str());
}

int FileArgument::WriteResult() const {
    if (!from_stdin_) return kExitOk;
    // CopyAll bypasses stdio, so text still buffered would otherwise come out after the file.
    std::fflush(stdout);
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !CopyAll(fd, 1)) {
        const Failure f{kExitFailed, "-: cannot write standard output: " + std::string(std::strerror(errno))};
        if (fd >= 0) close(fd);
        return Report(f);
    }
    close(fd);
    return kExitOk;
}

}  // namespace pelko_tool

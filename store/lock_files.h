// Descriptors that carry the writer lock, kept track of for fork().
//
// flock() belongs to the open file description, which a child of fork()
// shares: a lock taken or about to be taken by another thread of the
// parent would stay held through the child's copy for as long as the child
// lives, and the child's own writes of that file would wait for it.  So
// every descriptor that may carry the lock is opened and closed here, and
// a child closes its copies of them at once.
#pragma once

#include <utility>

namespace store::lock_files {

// openat(dir, name, flags) for a descriptor that may carry the lock: -1
// (errno set) when it fails.  Close it with Close, never with close().
int Open(int dir, const char* name, int flags);
void Close(int fd);

// Such a descriptor, closed when it goes out of scope.
class LockFd {
public:
    LockFd() = default;
    explicit LockFd(int fd) : fd_(fd) {}
    LockFd(const LockFd&) = delete;
    LockFd& operator=(const LockFd&) = delete;
    LockFd(LockFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    LockFd& operator=(LockFd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) Close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~LockFd() {
        if (fd_ >= 0) Close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace store::lock_files

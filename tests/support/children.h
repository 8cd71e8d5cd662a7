// The processes a test forks and the waits a test makes, each with an end:
// a child is killed and reaped however the test returns (a failed ASSERT
// included), and every wait gives up after a limit instead of hanging the
// test run.  Threads need no helper of their own: tests start them as
// std::jthread, which asks them to stop and joins them on every way out.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace test_support {

// The longest any single wait of a test lasts: far beyond what a healthy
// run takes on a loaded two-core machine, far below ctest's own timeout.
inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(120);

// Polls `ready` until it holds or `limit` has passed; whether it held.
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Polls one descriptor until it is ready or `deadline` passes; whether
// it became ready (an error or hang-up counts as ready: the next call sees it).
inline bool PollUntil(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (polled > 0) return true;
        if (polled == 0 || errno != EINTR) return false;
    }
}

// Reads exactly `size` bytes from `fd` within `limit`; false on an early
// end of file, an error or the time running out.  The writing end must be
// closed in this process, or a child that dies never ends the read.
inline bool ReadExactly(int fd, void* data, size_t size, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto* bytes = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        if (!PollUntil(fd, deadline)) return false;
        const ssize_t n = read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Takes the exclusive flock on `fd` without blocking: a test takes a lock
// only where nothing else may hold it, so a lock held already is a fault
// to report, not one to wait out.
inline bool LockNow(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The children of one test.  Fork() them here; Wait() for each within a
// limit.  When the object goes, every child not waited for yet is killed
// with SIGKILL and reaped.  Only the process that made the object acts on
// it: a child's copy does nothing (children end with _exit anyway).
class Children {
public:
    Children() = default;
    ~Children() { KillAll(); }
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    // fork(): 0 in the child, which must end with _exit; the child's pid in
    // this process; -1 when fork fails.
    pid_t Fork() {
        const pid_t child = fork();
        if (child > 0) running_.push_back(child);
        return child;
    }

    // The wait status of `child` once it ends, or nothing when it has not
    // ended within `limit`; it is then killed and reaped.
    std::optional<int> Wait(pid_t child, std::chrono::milliseconds limit = kWaitLimit) {
        int status = 0;
        if (child <= 0) return std::nullopt;  // a failed Fork(); never "any child"
        if (!Ended(child, std::chrono::steady_clock::now() + limit)) {
            kill(child, SIGKILL);
            Reap(child, nullptr);
            Forget(child);
            return std::nullopt;
        }
        Reap(child, &status);
        Forget(child);
        return status;
    }

    // Waits for every child left; whether all ended within `limit` (all
    // together) with exit status 0.
    bool WaitAll(std::chrono::milliseconds limit = kWaitLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool clean = true;
        while (!running_.empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const std::optional<int> status = Wait(running_.front(), std::max(left, std::chrono::milliseconds(0)));
            clean = clean && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
        }
        return clean;
    }

    void KillAll() {
        if (getpid() != owner_) return;
        for (const pid_t child : running_) kill(child, SIGKILL);
        for (const pid_t child : running_) Reap(child, nullptr);
        running_.clear();
    }

private:
    // Whether `child` has ended by `deadline`, without reaping it: its
    // pidfd turns readable when it ends (polling stands in where the
    // kernel has no pidfd).
    static bool Ended(pid_t child, std::chrono::steady_clock::time_point deadline) {
        const int pidfd = pidfd_open(child, 0);
        if (pidfd < 0) {
            const auto limit =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            return WaitUntil(
                [&] {
                    siginfo_t info{};
                    const int waited = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
                    return waited != 0 || info.si_pid == child;
                },
                limit);
        }
        const bool ended = PollUntil(pidfd, deadline);
        close(pidfd);
        return ended;
    }
    static void Reap(pid_t child, int* status) {
        while (waitpid(child, status, 0) < 0 && errno == EINTR) {}
    }
    void Forget(pid_t child) { running_.erase(std::remove(running_.begin(), running_.end(), child), running_.end()); }

    pid_t owner_ = getpid();
    std::vector<pid_t> running_;
};

// Exit code of a wait status: the code for a child that exited, -1 for one
// killed by a signal or not ended in time.
inline int ExitCode(const std::optional<int>& status) {
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace test_support

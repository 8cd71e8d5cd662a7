// Peak memory of work done by the store, measured in a child process so
// that nothing else the test program holds counts.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/children.h"

// Peak memory of `work` run in a child process, beyond what the child had
// when it started; -1 when the work failed, the child died or it took
// longer than `limit` (the work of the big-file tests takes minutes on a
// slow machine).
inline long PeakKilobytes(const std::function<bool()>& work,
                          std::chrono::milliseconds limit = std::chrono::minutes(10)) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    test_support::Children children;
    const pid_t child = children.Fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(pipe_fds[0]);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        long grown = work() ? 0 : -1;
        getrusage(RUSAGE_SELF, &after);
        if (grown == 0) grown = after.ru_maxrss - before.ru_maxrss;
        _exit(write(pipe_fds[1], &grown, sizeof grown) == sizeof grown ? 0 : 1);
    }
    close(pipe_fds[1]);
    long grown = -1;
    if (!test_support::ReadExactly(pipe_fds[0], &grown, sizeof grown, limit)) grown = -1;
    close(pipe_fds[0]);
    return test_support::ExitCode(children.Wait(child, grown < 0 ? std::chrono::milliseconds(0) : limit)) == 0 ? grown
                                                                                                               : -1;
}

// Generous: the file, a parsed copy and its index, with room to spare.  A
// file of nothing but tiny headers needs more: each header has a record of
// fixed size (32 bytes, with 4 more for its place found by the scan and a
// slot of the name lookup), allowed for by `records`; a copy too many or a
// growth that is not linear still fails.
inline long MemoryBoundKilobytes(size_t file_size, size_t records = 0) {
    return static_cast<long>((8 * file_size + 40 * records) / 1024) + 64 * 1024;
}

// Sanitizers add shadow memory, red zones and a quarantine of freed blocks,
// so the bound holds for the store only in a plain build; a sanitized build
// still does the work and checks the bytes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryIsMeasured = false;
#else
inline constexpr bool kMemoryIsMeasured = true;
#endif

inline void ExpectWithinMemoryBound(long peak_kib, size_t file_size, size_t records = 0) {
    ASSERT_GE(peak_kib, 0) << "the work failed";
    ::testing::Test::RecordProperty("peak_kib", std::to_string(peak_kib));
    ::testing::Test::RecordProperty("file_kib", std::to_string(file_size / 1024));
    if (kMemoryIsMeasured) {
        EXPECT_LT(peak_kib, MemoryBoundKilobytes(file_size, records));
    }
}

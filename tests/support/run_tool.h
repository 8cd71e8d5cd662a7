// Runs the built pelko tool as a script would: no shell in between, the
// arguments byte for byte, stdout, stderr and the exit status kept apart.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/children.h"

namespace test_support {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// `input` is what the tool reads on its standard input.  A tool that has
// not closed its output within the wait limit is killed: status -1.
inline ToolRun Pelko(const std::vector<std::string>& args, const std::string& input = "") {
    int in[2], out[2], err[2];
    // Close-on-exec, so that a tool started at the same time from another
    // thread holds no end of these pipes.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {-1, "", ""};
    // Made before the fork: a child of a process with other threads may
    // only make async-signal-safe calls, and an allocation there can wait
    // for ever on a lock another thread held at the fork.
    static const std::string tool = PELKO_BINARY_DIR "/tools/pelko/pelko";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Children children;
    const pid_t pid = children.Fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(in[1]);
        close(out[0]);
        close(err[0]);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ToolRun r{0, "", ""};
    // The input is written as the tool takes it, while its output is read,
    // so that neither side waits for the other.
    size_t written = 0;
    signal(SIGPIPE, SIG_IGN);
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    if (input.empty()) {
        close(in[1]);
        fds[2].fd = -1;
    }
    int open_fds = 2;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    const auto left = [&] {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(ms.count(), 0));
    };
    int polled = 0;
    while (open_fds > 0 && ((polled = poll(fds, 3, left())) > 0 || (polled < 0 && errno == EINTR))) {
        if (polled < 0) continue;
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in[1], input.data() + written, input.size() - written);
            written += n > 0 ? static_cast<size_t>(n) : 0;
            if (n < 0 || written == input.size()) {
                close(in[1]);
                fds[2].fd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? r.out : r.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    const std::optional<int> status = children.Wait(pid, std::chrono::milliseconds(open_fds > 0 ? 0 : left()));
    r.status = ExitCode(status);
    return r;
}

}  // namespace test_support

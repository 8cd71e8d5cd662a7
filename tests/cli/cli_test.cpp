// The pelko tool as scripts use it: arguments byte for byte, one result a
// line, errors on stderr with the exit status.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool with `args`, no shell in between.
Outcome Pelko(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {-1, "", ""};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv;
        static std::string tool = PELKO_BINARY_DIR "/tools/pelko/pelko";
        argv.push_back(tool.data());
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome r{0, "", ""};
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    char buffer[4096];
    while (open_fds > 0 && poll(fds, 2, -1) > 0) {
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
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Cli : public ::testing::Test {
protected:
    test_support::TempDir dir_;
    std::string file_ = dir_.File("cli.ini");
};

TEST_F(Cli, ReadsAndWritesValues) {
    EXPECT_EQ(Pelko({"set", file_, "S", "k", "v a l"}).out, "1\n");
    EXPECT_EQ(Pelko({"get", file_, "S", "k"}).out, "v a l\n");
    EXPECT_EQ(Pelko({"get", "--default=dflt", file_, "S", "missing"}).out, "dflt\n");
    EXPECT_EQ(Pelko({"get", file_, "S", "missing"}).out, "\n");
    EXPECT_EQ(Pelko({"set-int", file_, "S", "n", "-32768"}).out, "1\n");
    EXPECT_EQ(Pelko({"get-int", file_, "S", "n"}).out, "-32768\n");
    EXPECT_EQ(Pelko({"get-int", "--default=-4", file_, "S", "none"}).out, "-4\n");
    EXPECT_EQ(test_support::ReadFile(file_), "[S]\nk=v a l\nn=-32768\n");
}

TEST_F(Cli, DoubleDashLetsNamesStartWithADash) {
    EXPECT_EQ(Pelko({"set", "--", file_, "-S", "--k", "-v"}).status, 0);
    EXPECT_EQ(Pelko({"get", "--", file_, "-S", "--k"}).out, "-v\n");
}

TEST_F(Cli, ListsAsACallingProgramWould) {
    test_support::WriteFile(file_, "[B]\nz=1\n=2\ny=3\n[]\n[A]\n[B]\n");
    EXPECT_EQ(Pelko({"sections", file_}).out, "B\n\nA\nB\n");
    EXPECT_EQ(Pelko({"count-sections", file_}).out, "4\n");
    EXPECT_EQ(Pelko({"entries", file_, "B"}).out, "z\n\ny\n");
    EXPECT_EQ(Pelko({"count-entries", file_, "b"}).out, "3\n");
    EXPECT_EQ(Pelko({"entries", file_, "A"}).out, "");
    test_support::WriteFile(file_, "no headers\n");
    EXPECT_EQ(Pelko({"sections", file_}).out, "");
}

TEST_F(Cli, EveryChangingCommandPrintsItsResult) {
    test_support::WriteFile(file_, "[S]\na=1\nbb=2\n[T]\nx=1\n");
    EXPECT_EQ(Pelko({"clear-section", file_, "S"}).out, "5\n");
    EXPECT_EQ(Pelko({"rename-entry", file_, "S", "a", "c"}).out, "1\n");
    EXPECT_EQ(Pelko({"clear-entry", file_, "S", "bb"}).out, "1\n");
    EXPECT_EQ(Pelko({"rename-section", file_, "S", "U"}).out, "1\n");
    EXPECT_EQ(Pelko({"delete-entry", file_, "T", "x"}).out, "1\n");
    EXPECT_EQ(Pelko({"flush", file_}).out, "1\n");
    EXPECT_EQ(test_support::ReadFile(file_), "[T]\n[U]\nbb=\nc=\n");
    EXPECT_EQ(Pelko({"delete-section", file_, "T"}).out, "1\n");
}

TEST_F(Cli, ARaisedErrorIsOneLineAndStatusOne) {
    const Outcome r = Pelko({"sections", dir_.File("missing.ini")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pelko: INI file not found. (20013)\n");
    const Outcome w = Pelko({"rename-entry", file_, "S", "a", ""});
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.err, "pelko: Entry name is missing. (20018)\n");
}

TEST_F(Cli, AUsageErrorIsStatusTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"get", file_}, {"frobnicate"}, {"set-int", file_, "S", "n", "many"}, {"get", "--bogus", file_, "S", "k"}}) {
        const Outcome r = Pelko(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

}  // namespace

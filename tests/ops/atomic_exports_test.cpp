// Each writing export is one commit: killed at any moment it leaves the
// file as before or after, and writers beside it land before or after it.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "ops/ops_fixture.h"
#include "support/children.h"
#include "support/kill_rounds.h"

namespace {

TEST_F(OpsTest, KilledRenamesAndClearsLeaveAWholeState) { test_support::KillRenamesAndClears(dir_.path(), 15, 20000); }

// Runs the two calls at once, in two processes or in two threads of this
// one (released together), and returns their results.
std::pair<int, int> AtOnce(bool threads, const std::function<int()>& first, const std::function<int()>& second) {
    if (threads) {
        std::atomic<bool> go{false};
        int results[2] = {-1, -1};
        auto run = [&](const std::function<int()>& call, int* result) {
            while (!go) std::this_thread::yield();
            *result = call();
        };
        {
            std::jthread a(run, std::cref(first), &results[0]), b(run, std::cref(second), &results[1]);
            go = true;
        }
        return {results[0], results[1]};
    }
    int go[2];
    if (pipe(go) != 0) return {-1, -1};
    test_support::Children children;
    auto start = [&](const std::function<int()>& call) {
        const pid_t child = children.Fork();
        if (child == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) < 0) _exit(99);
            _exit(call());
        }
        return child;
    };
    const pid_t a = start(first), b = start(second);
    close(go[0]);
    close(go[1]);  // releases both
    const int result_a = test_support::ExitCode(children.Wait(a));
    return {result_a, test_support::ExitCode(children.Wait(b))};
}

// A section large enough for a rename to take a while.
std::string Section(const std::string& name, const std::string& extra = "") {
    std::string bytes = "[" + name + "]\n";
    for (int i = 0; i < 3000; ++i) bytes += "k" + std::to_string(i) + "=v\n";
    return bytes + extra;
}

// Writers in other processes, and in other threads of this one.
class ConcurrentExports : public OpsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ConcurrentExports, ASetBesideARenameIsNeverLost) {
    const std::set<std::string> states{Section("B", "y=2\n"), Section("B") + "[A]\ny=2\n"};
    for (int round = 0; round < 25; ++round) {
        Write(Section("A"));
        const auto [renamed, set] = AtOnce(
            GetParam(), [&] { return INIRENAMESECTION(file(), "A", "B") != 0 ? 0 : 1; },
            [&] { return INISETSTR(file(), "A", "y", "2") != 0 ? 0 : 1; });
        ASSERT_EQ(renamed, 0);
        ASSERT_EQ(set, 0);
        ASSERT_TRUE(states.count(Content())) << "round " << round;
    }
}

TEST_P(ConcurrentExports, TwoRenamesOfOneSectionLeaveItUnderOneName) {
    for (int round = 0; round < 25; ++round) {
        Write(Section("A"));
        const auto [to_b, to_c] = AtOnce(
            GetParam(), [&] { return INIRENAMESECTION(file(), "A", "B"); },
            [&] { return INIRENAMESECTION(file(), "A", "C"); });
        ASSERT_EQ(to_b + to_c, 1) << "one renames, the other finds no section";
        ASSERT_EQ(Content(), Section(to_b ? "B" : "C")) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(ProcessesAndThreads, ConcurrentExports, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Threads" : "Processes"; });

}  // namespace

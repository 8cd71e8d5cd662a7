// A child of fork() uses the library at once, whatever the parent's other
// threads were doing in the store or the host run time at that moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pelko.h"
#include "pelko_host.h"
#include "pelko_window.h"
#include "support/children.h"
#include "support/test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif

// What a child does: a write, a read, both section lists and a box, each
// checked; the exit status says which step went wrong.
int ChildCalls(const std::string& file, const std::string& fresh) {
    if (INISETSTR(file.c_str(), "child", "pid", "1") == 0) return 2;
    if (test_support::TakeString(INIGETSTR(file.c_str(), "child", "pid", "")) != "1") return 3;
    const int16_t count = INIGETSECTIONCOUNT(file.c_str());
    if (count < 2) return 4;
    HostArray array = HostArrayCreate(1, count);
    if (array == 0 || INIGETSECTIONS(file.c_str(), array) != 0) return 5;
    HostWindow box = WindowCreateListBox();
    if (INIGETSECTIONSLISTBOX(file.c_str(), box) != count) return 6;
    if (INISETSTR(fresh.c_str(), "made", "by", "child") == 0) return 7;
    return HostErrorNumber() == 0 ? 0 : 8;
}

TEST(ConcurrentFork, AChildUsesTheLibraryAtOnceWhileThreadsWrite) {
    // The address and thread sanitizers' own allocators take no lock around
    // fork() in this toolchain: a child can inherit one held by a writer
    // thread and hang in its first malloc, whatever the library does.
    if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator is not fork-safe while threads allocate";
    test_support::TempDir dir;
    const std::string file = dir.File("shared.ini");
    test_support::WriteFile(file, "[a]\nk=v\n[b]\nk=v\n");
    test_support::Children children;
    std::vector<std::jthread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w](std::stop_token stop) {
            const std::string entry = "w" + std::to_string(w);
            for (int i = 0; !stop.stop_requested(); ++i) {
                INISETSTR(file.c_str(), "a", entry.c_str(), std::to_string(i).c_str());
                // A file that does not exist yet: its writer locks the folder.
                const std::string fresh = dir.File(entry + "-" + std::to_string(i % 8) + ".ini");
                INISETSTR(fresh.c_str(), "s", "k", "v");
                INIDELETESECTION(fresh.c_str(), "s");
                unlink(fresh.c_str());
                test_support::TakeString(INIGETSTR(file.c_str(), "a", entry.c_str(), ""));
                test_support::Array names(1, 100);
                INIGETSECTIONS(file.c_str(), names);
                HostWindow box = WindowCreateComboBox();
                INIGETSECTIONSCOMBOBOX(file.c_str(), box);
                WindowDestroy(box);
                HostErrorClear();
            }
        });
    }
    constexpr int kChildren = 40;
    int hung = 0, failed = 0;
    for (int c = 0; c < kChildren; ++c) {
        usleep(static_cast<useconds_t>(1000 + c * 97 % 3000));
        const pid_t child = children.Fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0) {
            alarm(5);  // a child that hangs is killed, and counted
            _exit(ChildCalls(file, dir.File("child-" + std::to_string(c) + ".ini")));
        }
        const std::optional<int> status = children.Wait(child);
        if (!status || (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGALRM))
            ++hung;
        else if (test_support::ExitCode(status) != 0)
            ++failed;
    }
    writers.clear();  // asks each to stop, and joins it
    EXPECT_EQ(hung, 0) << "children that did not finish within 5 s";
    EXPECT_EQ(failed, 0);
}

}  // namespace

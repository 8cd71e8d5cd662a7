// Many writer processes on one large file: each waits its turn and none
// gives up, however long the queue in front of it.
#include <sys/wait.h>
#include <unistd.h>

#include "store/profile_store.h"
#include "store/store_dir.h"

namespace {

class Contention : public StoreDir {};

TEST_F(Contention, FortyProcessesOnAnEightMegabyteFileAllCommit) {
    constexpr int kProcesses = 40, kWrites = 8;
    const std::string file = Path("big.ini");
    std::string bytes;
    for (int i = 0; bytes.size() < (8 << 20); ++i) bytes += "[b" + std::to_string(i) + "]\nname=value\n";
    Put(file, bytes);
    test_support::Children children;
    std::vector<pid_t> writers;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = children.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failed = 0;
            for (int i = 0; i < kWrites; ++i) {
                const std::string name = "p" + std::to_string(p) + "w" + std::to_string(i);
                failed += store::WritePrivateProfileString("end", name.c_str(), "1", file.c_str()) == 0;
            }
            _exit(failed);
        }
        writers.push_back(child);
    }
    int gave_up = 0;
    for (const pid_t child : writers) {
        // All together take about two and a half minutes on a quiet machine.
        const int code = test_support::ExitCode(children.Wait(child, std::chrono::minutes(15)));
        ASSERT_GE(code, 0) << "a writer died or did not end";
        gave_up += code;
    }
    EXPECT_EQ(gave_up, 0) << "writes that gave up";
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kWrites; ++i) {
            const std::string name = "p" + std::to_string(p) + "w" + std::to_string(i);
            EXPECT_EQ(Read(file, "end", name.c_str()), "1") << name;
        }
}

}  // namespace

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
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failed = 0;
            for (int i = 0; i < kWrites; ++i) {
                const std::string name = "p" + std::to_string(p) + "w" + std::to_string(i);
                failed += store::WritePrivateProfileString("end", name.c_str(), "1", file.c_str()) == 0;
            }
            _exit(failed);
        }
        children.push_back(child);
    }
    int gave_up = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        gave_up += WEXITSTATUS(status);
    }
    EXPECT_EQ(gave_up, 0) << "writes that gave up";
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kWrites; ++i) {
            const std::string name = "p" + std::to_string(p) + "w" + std::to_string(i);
            EXPECT_EQ(Read(file, "end", name.c_str()), "1") << name;
        }
}

}  // namespace

// Renames and clears of a big section killed with SIGKILL at random
// moments: after every kill the file holds one of the states a whole
// export leaves, never one in between.  Shared by the quick suite (a few
// rounds) and the slow one (many).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "pelko.h"
#include "support/children.h"
#include "support/test_support.h"

namespace test_support {

// The file: a section of `entries` entries between two small ones, named
// `name`, with values or cleared.
inline std::string BigSectionFile(const std::string& name, int entries, bool cleared) {
    std::string bytes = "; kept\r\n[Before]\r\nk=1\r\n\r\n[" + name + "]\r\n";
    for (int i = 0; i < entries; ++i) {
        bytes += "entry_" + std::to_string(i) + " = " + (cleared ? "" : "value " + std::to_string(i)) + "\r\n";
        if (i % 100 == 0) bytes += "; note " + std::to_string(i) + "\r\n";
    }
    return bytes + "\r\n[After]\r\nj=2\r\n";
}

// Each round: the file with values; a child clears [Big] and then renames
// it to and fro until it is killed after a random pause.
inline void KillRenamesAndClears(const std::string& dir, int rounds, int entries) {
    const std::string file = dir + "/big.ini";
    const std::string full = BigSectionFile("Big", entries, false);
    const std::set<std::string> states{full, BigSectionFile("Big", entries, true),
                                       BigSectionFile("Moved", entries, true)};
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Children children;
    for (int round = 0; round < rounds; ++round) {
        WriteFile(file, full);
        const pid_t child = children.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (INICLEARSECTION(file.c_str(), "Big") <= 0) _exit(3);
            for (;;) {
                if (INIRENAMESECTION(file.c_str(), "Big", "Moved") == 0) _exit(4);
                if (INIRENAMESECTION(file.c_str(), "Moved", "Big") == 0) _exit(5);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        kill(child, SIGKILL);
        const std::optional<int> status = children.Wait(child);
        ASSERT_TRUE(status && WIFSIGNALED(*status)) << "the child failed on its own, status " << status.value_or(-1);
        const std::string now = ReadFile(file);
        ASSERT_TRUE(states.count(now)) << "round " << round << ": a state between two exports, " << now.size()
                                       << " bytes";
    }
    // What the last kill left (at most a temporary file) does not stop the next write.
    WriteFile(file, full);
    ASSERT_NE(INIRENAMESECTION(file.c_str(), "Big", "Moved"), 0);
    EXPECT_EQ(ReadFile(file), BigSectionFile("Moved", entries, false));
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"big.ini"});
}

}  // namespace test_support

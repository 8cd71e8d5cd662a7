// A scratch directory per test, with helpers to lay down and read back
// exact file bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "store/profile_store.h"
#include "support/children.h"
#include "support/test_support.h"

// The user that tests act as when they need one other than root.
constexpr uid_t kNobody = 65534;

// Runs `body` in a child process as user and group nobody; its exit
// status, or -1 when it did not exit in time (99: the switch itself failed).
template <typename Body>
int AsNobody(Body body) {
    test_support::Children children;
    const pid_t child = children.Fork();
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
        _exit(body());
    }
    return child < 0 ? -1 : test_support::ExitCode(children.Wait(child));
}

// A fixture that gives each test a fresh folder, cleared of immutable
// flags before it goes.
class StoreDir : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.emplace();
        ASSERT_FALSE(folder_->path().empty());
        dir_ = folder_->path();
    }
    void TearDown() override {
        std::system(("chattr -R -i " + dir_.string() + " 2>/dev/null").c_str());
        folder_.reset();
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::optional<std::string> Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A value (or with a NULL name, a list) as the store reads it, with
    // "<none>" as the default.
    static std::string Read(const std::string& file, const char* section, const char* entry, size_t room = 256) {
        std::string buffer(room, '\0');
        int n = store::GetPrivateProfileString(section, entry, "<none>", buffer.data(), static_cast<int>(room),
                                               file.c_str());
        return buffer.substr(0, static_cast<size_t>(n));
    }
    // Every name in a directory, so that a stray temporary file shows.
    static std::vector<std::string> Listing(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(dir))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;

private:
    std::optional<test_support::TempDir> folder_;
};

// A scratch file per fuzzing process, rewritten for every input.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// The path is built once, on the first call; mkdtemp gives each process its own directory, so
// fuzzers running side by side do not overwrite each other's input.
inline const std::string& ScratchFile() {
    static const std::string path = [] {
        std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = dir + "/pelko-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern + "/f.ini";
    }();
    // Cleared at a normal exit; a crash leaves the file for a look.
    static const int cleanup = std::atexit([] {
        // Registered after the path is built, so this runs before the path is destroyed. The
        // unlink comes first because rmdir removes only an empty directory.
        const std::string& file = ScratchFile();
        unlink(file.c_str());
        rmdir(file.substr(0, file.rfind('/')).c_str());
    });
    (void)cleanup;
    return path;
}

inline void PutFile(const std::string& path, std::string_view bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write aborts too, so no check runs against half an input.
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || close(fd) != 0) std::abort();
}

// A file that cannot be opened reads as empty, just like one of zero bytes.
inline std::string GetFile(const std::string& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char chunk[65536];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, size_t(got));
    close(fd);
    return bytes;
}

}  // namespace fuzz

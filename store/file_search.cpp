// The file search: finds a file by name and opens it for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "store/profile_store.h"

namespace store {
namespace {

// The canonical path of an open file as the kernel names it: one call,
// where realpath() needs one per component of the name.  Nothing when it
// cannot be had (no /proc) or the name was removed meanwhile.
bool OpenPath(int fd, std::string* path) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target) || target[0] != '/') return false;
    path->assign(target, static_cast<size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    return !path->ends_with(kDeleted);
}

// The name itself when it is absolute, else the name joined to the
// current directory.  Where that cannot be had or would be too long to
// open (a current directory deeper than PATH_MAX), the name as given:
// opened, it resolves against the current directory, as the store's own
// reads do, so both readers always see the same file.
std::string NamedPath(const char* file) {
    char cwd[PATH_MAX];
    if (file[0] != '/' && ::getcwd(cwd, sizeof cwd) != nullptr && std::strlen(cwd) + 1 + std::strlen(file) < PATH_MAX)
        return std::string(cwd) + "/" + file;
    return file;
}

bool PutPath(const std::string& path, FileRecord* record) {
    if (path.size() >= sizeof record->path) return false;
    std::memcpy(record->path, path.c_str(), path.size() + 1);
    return true;
}

// The absolute path of an opened file: its canonical path, or, when that
// cannot be had, the name as NamedPath gives it.
bool FullPath(int fd, const char* file, FileRecord* record) {
    std::string path;
    if (OpenPath(fd, &path)) return PutPath(path, record);
    if (char* real = ::realpath(file, nullptr)) {
        path = real;
        std::free(real);
        return PutPath(path, record);
    }
    return PutPath(NamedPath(file), record);
}

// The path of a file that was found without opening it.
bool CheckedPath(const char* file, FileRecord* record) { return PutPath(NamedPath(file), record); }

// What a search that only checks for the file hands back: no descriptor
// can have this number, so closing it closes nothing.
constexpr int kCheckedHandle = INT_MAX;

}  // namespace

// Only a regular file is found, so that a directory, a FIFO or a device
// never reaches the section scan.  A search that only checks for the file
// (kOpenFileExist) looks at it without opening it, as the caller closes the
// handle at once; any other mode opens it for reading (non-blocking only so
// that opening a FIFO cannot hang; a regular file reads the same either way).
int OpenFile(const char* file, FileRecord* record, uint16_t mode) {
    if (file == nullptr || file[0] == '\0') return -1;
    if (mode == kOpenFileExist) {
        struct stat st;
        if (::stat(file, &st) != 0 || !S_ISREG(st.st_mode) || (record && !CheckedPath(file, record))) return -1;
        return kCheckedHandle;
    }
    int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (record && !FullPath(fd, file, record)) ||
        ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int _lclose(int handle) {
    if (handle == kCheckedHandle) return 0;
    return ::close(handle) == 0 ? 0 : -1;
}

int lstrlen(const char* text) { return text ? static_cast<int>(::strnlen(text, INT_MAX)) : 0; }

}  // namespace store

#include "store/lock_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <vector>

namespace store::lock_files {
namespace {

// Opening and registering happen under one mutex, as do unregistering and
// closing, and fork() takes the mutex first: so the child's list names
// exactly the lock descriptors it inherited.
struct Registry {
    std::mutex mutex;
    std::vector<int> open;
};

void CloseAllInChild();

Registry& TheRegistry() {
    static Registry* registry = [] {
        ::pthread_atfork([] { TheRegistry().mutex.lock(); }, [] { TheRegistry().mutex.unlock(); }, CloseAllInChild);
        return new Registry;  // never destroyed: writes may come from static destructors
    }();
    return *registry;
}

// Made while the library loads, before any of its threads runs: a fork()
// while another thread is still making the registry would leave the child
// waiting for ever on the half-made static.
// NOLINTNEXTLINE(cert-err58-cpp): out of memory while loading ends the program either way.
[[maybe_unused]] const bool kRegistryMadeAtLoad = (TheRegistry(), true);

void CloseAllInChild() {
    Registry& registry = TheRegistry();
    for (int fd : registry.open) ::close(fd);
    registry.open.clear();
    registry.mutex.unlock();
}

}  // namespace

int Open(int dir, const char* name, int flags) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    try {
        registry.open.reserve(registry.open.size() + 1);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    const int fd = ::openat(dir, name, flags);
    if (fd >= 0) registry.open.push_back(fd);
    return fd;
}

void Close(int fd) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = std::find(registry.open.begin(), registry.open.end(), fd);
    if (it != registry.open.end()) {
        *it = registry.open.back();
        registry.open.pop_back();
    }
    ::close(fd);
}

}  // namespace store::lock_files

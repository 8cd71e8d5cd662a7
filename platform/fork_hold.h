// Locks that fork() takes first and both processes give back, so that a
// child never inherits a lock held by a thread it does not have.
#pragma once

#include <pthread.h>

namespace platform {

// `lock` returns the lock (with lock() and unlock()); call once, when the
// lock is made.
template <auto& (*lock)()>
void HoldAcrossFork() {
    ::pthread_atfork([] { lock().lock(); }, [] { lock().unlock(); }, [] { lock().unlock(); });
}

}  // namespace platform

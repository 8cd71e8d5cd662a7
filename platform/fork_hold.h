// Locks that fork() takes first and both processes give back, so that a
// child never inherits a lock held by a thread it does not have.
#pragma once

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace platform {

// `lock` returns the lock (with lock() and unlock()); call once, when the
// lock is made.  Windows has no fork(): nothing to hold there.
template <auto& (*lock)()>
void HoldAcrossFork() {
#if !defined(_WIN32)
    ::pthread_atfork([] { lock().lock(); }, [] { lock().unlock(); }, [] { lock().unlock(); });
#endif
}

}  // namespace platform

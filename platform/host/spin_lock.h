// The lock of the run time's tables.  Each service holds it for a few
// dozen nanoseconds, and storing a list into an array takes it three times
// per name: taking it here is one atomic exchange and giving it back a
// plain store, where a mutex costs an atomic operation for each.  A waiter
// spins a little, then yields its time slice.
#pragma once

#include <atomic>
#include <thread>

namespace host {

class SpinLock {
public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire)) {
            for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
                if (spins >= 64) std::this_thread::yield();
            }
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

}  // namespace host

#pragma once
// SpinLock: the drivers' stand-in for the old "interrupts disabled" sections.
//
// Every section it guards is a handful of instructions (move a ring index, update a
// counter, build one packed message) and never calls out of the driver, so a
// waiter spins for at most a few hundred nanoseconds unless the holder is
// preempted; then it yields the processor instead of burning it. It never
// allocates and never sleeps on a kernel object, so the timer and input threads
// may take it.

#include <atomic>
#include <thread>

namespace drivers {

class SpinLock {
public:
    constexpr SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() {
        for (unsigned spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
            while (locked_.load(std::memory_order_relaxed)) {
                if (++spins >= kSpinsBeforeYield) {
                    std::this_thread::yield(); // the holder was preempted
                    spins = 0;
                } else {
                    Pause();
                }
            }
        }
    }

    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    static constexpr unsigned kSpinsBeforeYield = 256;

    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<bool> locked_{false};
};

} // namespace drivers

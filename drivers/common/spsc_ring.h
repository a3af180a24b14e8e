#pragma once
// SpscRing: a fixed ring of N slots between one producing thread and one consuming
// thread, without a lock. The drivers' PlayQueue, ConductorQueue and RecordQueue.
//
// Invariants:
//  1. head_ is the next slot to read, tail_ the next slot to write, both in [0, N).
//  2. Empty when head_ == tail_. Full when advancing tail_ by one (wrapping from
//     N - 1 to 0) would meet head_: one slot always stays empty, so a ring of N
//     slots holds at most N - 1 entries.
//  3. Only the producer stores tail_ and only the consumer stores head_, each with
//     release after touching the slot; each loads the other's index with acquire.
//     A slot's contents written before tail_ moves are therefore complete when the
//     consumer sees the new tail_, and a slot is not rewritten before the consumer
//     has let it go.
//  4. Nobody writes a slot between head_ and tail_. The producer may read those
//     slots (Walk) while the consumer pops them: it then reads entries that are
//     already played, which callers accept.
//  5. Clear is called only while the other side is known to be idle (the driver has
//     stopped its timer and input side).
//
// Thread ownership:
//  slots_  written by the producer only (outside [head_, tail_)); read by both.
//  head_   stored by the consumer; loaded by both.
//  tail_   stored by the producer; loaded by both.

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <type_traits>

namespace drivers {

template <typename T, std::size_t N>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "slots are copied on the real-time path");
    static_assert(N >= 2, "one slot always stays empty");

public:
    static constexpr std::size_t kSlots = N;
    static constexpr std::size_t kCapacity = N - 1;

    constexpr SpscRing() = default;
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // ---- Producer ----

    // Any thread may ask; for the producer a "not full" answer stays true until it
    // pushes, since the consumer only makes room.
    bool full() const {
        return Next(tail_.load(std::memory_order_acquire)) == head_.load(std::memory_order_acquire);
    }

    // Appends; false (and nothing changes) when full.
    bool push(const T& value) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t next = Next(tail);
        if (next == head_.load(std::memory_order_acquire)) {
            return false;
        }
        slots_[tail] = value;
        tail_.store(next, std::memory_order_release);
        return true;
    }

    // Calls f(entry) for each queued entry from the oldest to the newest, as seen
    // when the walk starts. Entries the consumer pops meanwhile are still visited.
    template <typename F>
    void walk(F&& f) const {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        for (std::size_t i = head_.load(std::memory_order_acquire); i != tail; i = Next(i)) {
            f(slots_[i]);
        }
    }

    // ---- Consumer ----

    bool empty() const {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

    // The oldest entry, or nullptr when empty. Valid until pop.
    const T* front() const {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        return head == tail_.load(std::memory_order_acquire) ? nullptr : &slots_[head];
    }

    // Removes the oldest entry; the ring must not be empty.
    void pop() {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        assert(head != tail_.load(std::memory_order_acquire));
        head_.store(Next(head), std::memory_order_release);
    }

    // Takes the oldest entry; false when empty.
    bool pop(T& out) {
        const T* oldest = front();
        if (oldest == nullptr) {
            return false;
        }
        out = *oldest;
        pop();
        return true;
    }

    // ---- Either side ----

    std::size_t size() const {
        const std::size_t head = head_.load(std::memory_order_acquire);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        return tail >= head ? tail - head : tail + N - head;
    }

    // Empties the ring and forgets its contents. Only while the other side is idle.
    void clear() {
        slots_ = {};
        head_.store(0, std::memory_order_release);
        tail_.store(0, std::memory_order_release);
    }

    // Debug and test builds: the indexes are in range.
    void checkInvariants() const {
        assert(head_.load(std::memory_order_acquire) < N);
        assert(tail_.load(std::memory_order_acquire) < N);
        assert(size() <= kCapacity);
    }

private:
    static constexpr std::size_t Next(std::size_t i) { return i + 1 == N ? 0 : i + 1; }

    std::array<T, N> slots_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

} // namespace drivers

#pragma once
// A bounded queue of small fixed-size records from any number of producer
// threads to one consumer thread, without locks or allocation: the timer thread,
// the input thread and the program thread all send MIDI to the soft synth and to
// the capture log, and one renderer or writer takes the records out.
//
// Design (the bounded queue with a sequence number per slot):
//  1. Slot i starts with sequence i. A producer that reserved position p (by
//     moving tail_ from p to p+1) owns slot p % N while its sequence is p; it
//     writes the value, then publishes it by storing sequence p+1 (release).
//  2. The consumer at position h may read slot h % N once its sequence is h+1
//     (acquire); it hands the slot back for position h+N by storing h+N (release).
//  3. A producer that finds a slot whose sequence is behind its position knows
//     the queue is full and gives up: push() never waits.
//
// Threads: push() from any thread; pop() and size() from the one consumer thread
// (which may change only with a happens-before hand-over, e.g. a thread join).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace platform::mm {

template <typename T, std::size_t N>
class MpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "ring slots hold plain records");
    static_assert(N >= 2 && (N & (N - 1)) == 0, "capacity is a power of two");

public:
    MpscRing() {
        for (std::size_t i = 0; i < N; ++i) {
            slots_[i].sequence.store(i, std::memory_order_relaxed);
        }
    }
    MpscRing(const MpscRing&) = delete;
    MpscRing& operator=(const MpscRing&) = delete;

    static constexpr std::size_t capacity() { return N; }

    // Appends a copy of value; false when the queue is full (value dropped).
    bool push(const T& value) {
        std::size_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = slots_[pos & (N - 1)];
            const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
            if (diff == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    slot.value = value;
                    slot.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // Takes the oldest published record; false when there is none.
    bool pop(T& out) {
        Slot& slot = slots_[head_ & (N - 1)];
        const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
        if (seq != head_ + 1) {
            return false;
        }
        out = slot.value;
        slot.sequence.store(head_ + N, std::memory_order_release);
        ++head_;
        return true;
    }

private:
    struct Slot {
        std::atomic<std::size_t> sequence{0}; // see the design notes above
        T value{};                            // owned per the sequence protocol
    };
    std::array<Slot, N> slots_;
    alignas(64) std::atomic<std::size_t> tail_{0}; // producers: next position to reserve
    alignas(64) std::size_t head_ = 0;             // consumer only: next position to read
};

} // namespace platform::mm

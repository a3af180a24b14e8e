#include "platform/midi_clock.h"

#include <atomic>
#include <ctime>

namespace platform::mm {
namespace {

std::uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t ProcessStartNs() {
    static const std::uint64_t start = MonotonicNs();
    return start;
}

// Taken during static initialisation so that "since process start" means that,
// not "since the first call".
[[maybe_unused]] const std::uint64_t gStartTaken = ProcessStartNs();

std::atomic<bool> gVirtualOn{false};           // written by the program thread
std::atomic<std::uint64_t> gVirtualMs{0};      // written by the advancing thread
std::atomic<VirtualClockListener> gListener{}; // written by the audio output (program thread)

} // namespace

std::uint64_t RealNowNs() {
    return MonotonicNs() - ProcessStartNs();
}

std::uint64_t MonotonicFromRealNs(std::uint64_t realNs) {
    return realNs + ProcessStartNs();
}

std::uint64_t ClockNowNs() {
    if (gVirtualOn.load(std::memory_order_acquire)) {
        return gVirtualMs.load(std::memory_order_acquire) * 1'000'000u;
    }
    return RealNowNs();
}

bool VirtualClockOn() {
    return gVirtualOn.load(std::memory_order_acquire);
}

std::uint64_t VirtualNowMs() {
    return gVirtualMs.load(std::memory_order_acquire);
}

void SetVirtualClock(bool on) {
    gVirtualMs.store(0, std::memory_order_release);
    gVirtualOn.store(on, std::memory_order_release);
}

void SetVirtualNowMs(std::uint64_t ms) {
    if (ms > gVirtualMs.load(std::memory_order_relaxed)) {
        gVirtualMs.store(ms, std::memory_order_release);
    }
}

void SetVirtualClockListener(VirtualClockListener listener) {
    gListener.store(listener, std::memory_order_release);
}

void NotifyVirtualClockListener(std::uint64_t nowMs) {
    if (VirtualClockListener listener = gListener.load(std::memory_order_acquire)) {
        listener(nowMs);
    }
}

} // namespace platform::mm

#pragma once
// The time base of the multimedia layer: the monotonic clock counted from
// process start, or the virtual clock that only AdvanceVirtualClock moves.
// Everything that stamps or schedules (timers, capture log, input time stamps,
// audio rendered in step) reads the clock through here.
//
// Threads: every function may be called from any thread; none blocks. The
// virtual time is written only by the thread that advances it (and by
// UseVirtualClock on the program thread).

#include <cstdint>

namespace platform::mm {

// CLOCK_MONOTONIC nanoseconds since the process started.
std::uint64_t RealNowNs();

// The raw CLOCK_MONOTONIC reading (what clock_nanosleep takes) of a RealNowNs time.
std::uint64_t MonotonicFromRealNs(std::uint64_t realNs);

// Nanoseconds of the clock in use: real, or virtual milliseconds x 1e6.
std::uint64_t ClockNowNs();

bool VirtualClockOn();
std::uint64_t VirtualNowMs();

// Program thread (UseVirtualClock): switches the clock; the virtual clock starts
// at 0 each time it is switched on.
void SetVirtualClock(bool on);
// The advancing thread: moves the virtual clock (never backwards).
void SetVirtualNowMs(std::uint64_t ms);

// Audio that follows the virtual clock renders up to the given virtual
// millisecond whenever the clock moves; one listener, set by the audio output.
using VirtualClockListener = void (*)(std::uint64_t nowMs);
void SetVirtualClockListener(VirtualClockListener listener);
void NotifyVirtualClockListener(std::uint64_t nowMs);

} // namespace platform::mm

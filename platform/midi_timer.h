#pragma once
// The timer service behind timeSetEvent/timeKillEvent, as the rest of the
// multimedia layer uses it.

#include <cstdint>

namespace platform::mm {

// Kills every timer (each kill waits for a running callback to finish). Program
// thread; not from inside a timer callback.
void KillAllTimers();

// Kills every timer and ends the real-time timer thread (a later timeSetEvent
// starts it again). Program thread; not from inside a timer callback.
void StopTimerService();

// Moves the virtual clock to targetMs, running each due timer callback in order
// of due time (then of timer id) on the calling thread, with the virtual clock
// standing at the callback's due millisecond while it runs.
void AdvanceVirtualTimers(std::uint64_t targetMs);

} // namespace platform::mm

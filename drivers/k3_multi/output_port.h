#pragma once
// OutputPort: every message K3_MULTI sends goes through here, from any thread (the
// timer thread playing, the input thread passing MIDI thru, the program thread
// sending a message or releasing notes at stop).
//
// Send:
//  1. Under the lock, when an output is usable: build the packed message in full
//     (status | data1 << 8 | data2 << 16) when the status differs from the last
//     one sent or running status is off, and the status becomes the last status;
//     otherwise in running-status form (data1 | data2 << 8). System real-time
//     messages go out in full and replace the last status too, so the channel
//     message after a clock goes out in full. Append it to the OutputRing.
//     When the ring is full, a sender on the program thread waits for room
//     (draining itself when nobody else is); a timer or input callback never
//     waits, and overwrites the oldest unsent message instead.
//  2. Under the lock, for statuses below 0xA0, update the sounding-notes table,
//     whether or not an output is usable.
//  3. If no drain is in progress, this sender becomes the drainer: it sends ring
//     entries with midiOutShortMsg outside the lock, one at a time, in ring order,
//     until the ring is empty (checked, and the drain mark cleared, under the
//     lock, so a message appended meanwhile is never stranded) or a send fails,
//     which leaves that entry and the rest for the next drain and is the result.
//     A message the device rejects as malformed (MMSYSERR_INVALPARAM) can never
//     be sent: it is dropped, the drain goes on, and the error is the result.
//
// The lock is a SpinLock held for a few instructions; nothing under it calls out
// of the driver. Only the drainer calls midiOutShortMsg, so messages leave in the
// order their statuses were decided, which running status needs.
//
// The ring has 1024 slots where the old driver had 100: there a drainer could
// only be held up by one interrupt handler, here the drainer is a thread that the
// system may preempt for milliseconds while the others keep sending, and a
// program-side burst (a stop's releases, a flag change's releases) alone can
// exceed 100 messages.
//
// Thread ownership:
//  ring_, read_, write_, epoch_, draining_, lastStatus_, notes_   guarded by lock_.
//  alwaysStatus_                 written at library load (program thread, before
//                                any device is open), read under lock_.
//  handle_, usable_              atomics: written by the program thread when the
//                                devices open and close, read by senders.

#include "drivers/common/sounding_notes.h"
#include "drivers/common/spin_lock.h"
#include "drivers/common/track_flags.h"
#include "platform/mmsystem.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace drivers::k3_multi {

class OutputPort {
public:
    static constexpr std::size_t kRingSlots = 1024;

    // Who sends: the program thread may wait for room in the ring, a callback never.
    enum class Sender { Program, Callback };

    constexpr OutputPort() = default;
    OutputPort(const OutputPort&) = delete;
    OutputPort& operator=(const OutputPort&) = delete;

    // ---- Program thread ----

    // RUNNINGSTATUS from K3.INI: omit a status equal to the last one sent.
    void UseRunningStatus(bool on);
    void Attach(platform::HMIDIOUT handle);
    void Detach();
    bool Usable() const { return usable_.load(std::memory_order_acquire); }
    platform::HMIDIOUT Handle() const { return handle_.load(std::memory_order_acquire); }

    // Sends straight to the device, bypassing the ring (the start's priming note
    // and MIDI Start); the status becomes the last status.
    void SendDirect(ShortMessage m);
    // The next message goes out with its status.
    void ForgetStatus();
    // Drops unsent messages.
    void ResetRing();
    // How many times a key is sounding, and the same with the counter set to 0.
    std::uint8_t Sounding(int channel, int key);
    std::uint8_t TakeSounding(int channel, int key);
    void ClearSounding();
    // Everything back to a freshly loaded driver's state (no drain may run).
    void ResetAll();

    // ---- Any thread ----

    // Returns 0, or the error of a drain this call performed and that failed.
    platform::MMRESULT Send(ShortMessage m, Sender sender);

private:
    platform::MMRESULT Drain();
    static std::size_t Next(std::size_t i) { return i + 1 == kRingSlots ? 0 : i + 1; }

    SpinLock lock_;
    std::array<platform::DWORD, kRingSlots> ring_{};
    std::size_t read_ = 0;
    std::size_t write_ = 0;
    // Changes whenever entries are dropped behind a drainer's back (overwrite,
    // reset), so that it does not step over a message it did not send.
    std::uint32_t epoch_ = 0;
    bool draining_ = false;
    BYTE lastStatus_ = 0;
    bool alwaysStatus_ = true;
    SoundingNotes notes_;

    std::atomic<platform::HMIDIOUT> handle_{0};
    std::atomic<bool> usable_{false};
};

} // namespace drivers::k3_multi

#pragma once
// TickEngine: the queues, the track flags and the tick steps of a driver with a
// software clock (K3_MULTI, K3_SPEAK). The driver owns one, feeds it ticks from its
// timer (or from incoming MIDI clock) and plays what it hands out through a
// TickOutput.
//
// One tick, in this order:
//  1. the current time goes up by 1;
//  2. internal clock, drivers that send MIDI clock: count down from 5, at 0 send a
//     Timing Clock and restart at 5 (24 clocks per beat);
//  3. conductor: while active and the head entry's delay is 0, take it and act on
//     it; an empty ConductorQueue or command 0xFC ends the conductor until the next
//     start; then the head entry's delay goes down by 1;
//  4. metronome: a sounding click that began 20 ms or more ago is silenced; the
//     ticks to the next click count down (from 1, so the first tick clicks), and at
//     0 restart at clocks-per-click x 5 and count down the clicks to the accent
//     (also from 1), which at 0 restart at clicks-per-measure and make the click
//     accented; clicks sound only while the metronome is on;
//  5. recording, drivers that record: the ticks since the last record go up by 1,
//     and at 240 a timing-overflow record is stored and the count restarts;
//  6. play: while active and the head entry's delay is 0, take it, apply its
//     track's flags and play it when it is a channel message; status 0xFC, or an
//     empty queue when an entry is looked for, ends play (MPU_DONE_PLAYING); other
//     statuses are waits; then the head entry's delay goes down by 1.
//
// A queue entry's delay is counted down in the consumer's own counter, loaded when
// the entry becomes the head, so that the tick thread never writes a slot.
//
// Thread ownership (the "tick context" is the timer thread, or the input thread in
// MIDI-clock mode; never both in one run):
//  playQueue_, conductQueue_      producer: program thread; consumer: tick context.
//  recordQueue_                   producer: tick context and input thread, serialised
//                                 by recordLock_; consumer: program thread.
//  ticksSinceRecord_              guarded by recordLock_.
//  flags_                         see TrackFlagTable: program writes, anyone reads.
//  time_, tempoWord_, metronome_, thru_, playActive_, conductorActive_,
//  recordActive_, clockSource_    atomics: program thread between runs (Arm, Halt,
//                                 setters), tick context during a run; read by all.
//  everything under "tick context only"
//                                 written by Arm (program thread, before the tick
//                                 context starts; the timer start or the release
//                                 store of the driver's running flag publishes it)
//                                 and by the tick context; by Halt only after the
//                                 tick context was stopped.

#include "drivers/common/spin_lock.h"
#include "drivers/common/spsc_ring.h"
#include "drivers/common/track_flags.h"
#include "drivers/contract/driver_contract.h"

#include <atomic>
#include <cstdint>

namespace drivers {

inline constexpr std::size_t kQueueSlots = 500;

// One PlayQueue entry: the event and its track.
struct PlaySlot {
    BYTE status = 0;
    BYTE delta = 0;
    BYTE data1 = 0;
    BYTE data2 = 0;
    BYTE track = 0;
};

// What the tick steps make the driver do. Called on the tick context.
class TickOutput {
public:
    // A channel message of the PlayQueue, flags applied.
    virtual void PlayMessage(ShortMessage m) = 0;
    // One MIDI Timing Clock (internal-clock mode of drivers that send it).
    virtual void SendMidiClock() = 0;
    virtual void StartClick(bool accented) = 0;
    virtual void SilenceClick() = 0;

protected:
    ~TickOutput() = default;
};

struct EngineTraits {
    bool sendsMidiClock = false;
    bool records = false;
    KeyPressure keyPressure = KeyPressure::Transposed;
};

// The settings MPU_START_SEQUENCER passes to the engine.
struct StartSettings {
    DWORD startTime = 0;
    bool record = false;
    BYTE clockSource = CLOCK_INTERNAL;
    bool metronome = false;
    BYTE clicksPerMeasure = 4;
    BYTE midiClocksPerClick = 24;
    BYTE tempo = 120;
    bool thru = false;
};

class TickEngine {
public:
    using PlayQueue = SpscRing<PlaySlot, kQueueSlots>;
    using ConductQueue = SpscRing<ConductorEvent, kQueueSlots>;
    using RecordQueue = SpscRing<DWORD, kQueueSlots>;

    static constexpr BYTE kClickMilliseconds = 20;

    constexpr TickEngine(TickOutput& output, EngineTraits traits)
        : output_(output), traits_(traits) {}
    TickEngine(const TickEngine&) = delete;
    TickEngine& operator=(const TickEngine&) = delete;

    // ---- Program thread, any time ----

    // Appends a PlayEvent; a delta of 0xF8 is stored as a 240-tick wait. False when
    // full or the track is not 0-63.
    bool PutEvent(DWORD event, unsigned track);
    // Appends a ConductorEvent, same overflow rule. False when full.
    bool PutConduct(WORD dataWord, WORD commandWord);
    bool PlayFull() const { return playQueue_.full(); }
    bool ConductFull() const { return conductQueue_.full(); }
    // The oldest record, or kNoRecord.
    DWORD TakeRecord();

    // Stores a track's flags and returns the old ones.
    TrackFlags SetTrackFlags(unsigned track, TrackFlags flags) {
        return flags_.Set(int(track), flags);
    }
    TrackFlags Flags(unsigned track) const { return flags_.Get(int(track)); }
    // Visits the queued PlayEvents from the oldest (see SpscRing::walk).
    template <typename F>
    void WalkPlayQueue(F&& f) const {
        playQueue_.walk(static_cast<F&&>(f));
    }

    // Tempo 0 is taken as 1 (the slowest clock) rather than refused: a conductor
    // entry cannot be refused, and one rule for every way in keeps them alike.
    BYTE Tempo() const { return static_cast<BYTE>(tempoWord_.load(std::memory_order_acquire)); }
    DWORD MillisecondsPerBeat() const { return tempoWord_.load(std::memory_order_acquire) >> 8; }
    // Returns the previous tempo.
    BYTE SetTempo(BYTE tempo);

    bool Metronome() const { return metronome_.load(std::memory_order_acquire); }
    void SetMetronome(bool on) { metronome_.store(on, std::memory_order_release); }
    bool Thru() const { return thru_.load(std::memory_order_acquire); }
    void SetThru(bool on) { thru_.store(on, std::memory_order_release); }
    BYTE ClockSource() const { return clockSource_.load(std::memory_order_acquire); }

    DWORD CurrentTime() const { return time_.load(std::memory_order_acquire); }
    bool PlayActive() const { return playActive_.load(std::memory_order_acquire); }
    bool RecordActive() const { return recordActive_.load(std::memory_order_acquire); }

    // ---- Program thread, only while no tick can run ----

    // Stores a start's settings and arms play, conductor and (if asked) record.
    void Arm(const StartSettings& s);
    // Ends play, conductor and record and silences a sounding click.
    void Halt();
    void SetTime(DWORD time) { time_.store(time, std::memory_order_release); }
    // Empties the three queues, zeroes every track's flags, clock source internal.
    void ResetForRelease();
    // Everything back to the state of a freshly loaded driver.
    void ResetAll();
    // True when a queued conductor entry switches the metronome on.
    bool ConductorSwitchesMetronomeOn() const;
    // PATCHCACHE: for each program number, bit c set when a program change on
    // channel c (after its track's flags) is queued.
    void QueuedPrograms(std::uint16_t (&programs)[128]) const;

    // ---- Tick context ----

    // One tick; `ms` is the millisecond time it happens at (for the click).
    void Tick(DWORD ms);

    // ---- Input thread ----

    // Stores an incoming channel message while recording.
    void RecordChannelMessage(ShortMessage m);

private:
    void ConductorStep();
    void Conduct(const ConductorEvent& e);
    void MetronomeStep(DWORD ms);
    void RecordStep();
    void PlayStep();
    void StoreTempo(BYTE tempo);

    TickOutput& output_;
    const EngineTraits traits_;

    PlayQueue playQueue_;
    ConductQueue conductQueue_;
    RecordQueue recordQueue_;
    TrackFlagTable flags_;

    SpinLock recordLock_;
    std::uint32_t ticksSinceRecord_ = 0; // guarded by recordLock_

    std::atomic<DWORD> time_{0};
    std::atomic<DWORD> tempoWord_{0}; // tempo | milliseconds per beat << 8; tempo 0 until a start
    std::atomic<bool> metronome_{false};
    std::atomic<bool> thru_{false};
    std::atomic<bool> playActive_{false};
    std::atomic<bool> conductorActive_{false};
    std::atomic<bool> recordActive_{false};
    std::atomic<BYTE> clockSource_{CLOCK_INTERNAL};

    // Tick context only.
    std::uint16_t clickPeriod_ = 120;  // ticks between clicks
    std::uint16_t clickCountdown_ = 1; // ticks to the next click
    BYTE clicksPerMeasure_ = 4;
    BYTE accentCountdown_ = 1; // clicks to the next accent
    BYTE midiClockCountdown_ = 5;
    bool clickSounding_ = false;
    DWORD clickStartMs_ = 0;
    bool playHeadLoaded_ = false;
    DWORD playHeadDelay_ = 0;
    bool conductHeadLoaded_ = false;
    DWORD conductHeadDelay_ = 0;
};

} // namespace drivers

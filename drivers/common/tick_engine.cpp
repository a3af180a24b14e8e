/*
 * Links the program thread, the tick context and the input thread. The program thread fills the
 * play and conductor rings and drains the record ring. Tick consumes the first two and feeds the
 * third, and RecordChannelMessage adds records from the input thread. Each Tick runs its steps in
 * a fixed order, so a conductor entry taken on a tick (tempo, metronome, click period) already
 * affects that tick's metronome step. The tick-context counters are plain fields, so Arm must
 * finish before ticks start and Halt may only run once they have stopped.
 */
#include "drivers/common/tick_engine.h"

#include <mutex>

namespace drivers {

namespace {

// Values 1-255 pass unchanged; only 0 is raised.
BYTE AtLeastOne(BYTE v) {
    return v == 0 ? 1 : v;
}

} // namespace

// ---- Program thread -------------------------------------------------------------------

bool TickEngine::PutEvent(DWORD event, unsigned track) {
    // Checked here because TrackFlagTable masks its index with 63, so track 64 would otherwise
    // silently use track 0's flags.
    if (track >= unsigned(kTracks)) {
        return false;
    }
    const PlayEvent e = PlayEvent::Unpack(event);
    PlaySlot slot{e.status, e.delta, e.data1, e.data2, static_cast<BYTE>(track)};
    // The event's own status and data are dropped: the consumer counts 240 ticks, takes the entry
    // and skips it as a wait.
    if (e.delta == kOverflowDelta) {
        slot.status = kStatusNop;
        slot.delta = kOverflowTicks;
    }
    return playQueue_.push(slot);
}

bool TickEngine::PutConduct(WORD dataWord, WORD commandWord) {
    ConductorEvent e = ConductorEvent::FromWords(dataWord, commandWord);
    if (e.delta == kOverflowDelta) {
        e.command = kConductNop;
        e.delta = kOverflowTicks;
    }
    return conductQueue_.push(e);
}

// An empty ring leaves nothing in `record`, and kNoRecord comes back.
DWORD TickEngine::TakeRecord() {
    DWORD record = kNoRecord;
    return recordQueue_.pop(record) ? record : kNoRecord;
}

void TickEngine::StoreTempo(BYTE tempo) {
    tempo = AtLeastOne(tempo);
    // Tempo and milliseconds per beat go into one word so no reader can pair one tempo with
    // another's length; tempo 100 stores 100 | 600 << 8 = 153700.
    tempoWord_.store(DWORD{tempo} | (drivers::MillisecondsPerBeat(tempo) << 8),
                     std::memory_order_release);
}

BYTE TickEngine::SetTempo(BYTE tempo) {
    const BYTE previous = Tempo();
    StoreTempo(tempo);
    return previous;
}

void TickEngine::Arm(const StartSettings& s) {
    time_.store(s.startTime, std::memory_order_relaxed);
    clockSource_.store(s.clockSource, std::memory_order_relaxed);
    metronome_.store(s.metronome, std::memory_order_relaxed);
    thru_.store(s.thru, std::memory_order_relaxed);
    StoreTempo(s.tempo);
    // A period of 0 clocks or an accent every 0 clicks would never count down to
    // 0 again; the smallest meaningful values stand in for them.
    clicksPerMeasure_ = AtLeastOne(s.clicksPerMeasure);
    clickPeriod_ =
        static_cast<std::uint16_t>(AtLeastOne(s.midiClocksPerClick) * kTicksPerMidiClock);
    // The Timing Clock countdown starts at 5, so the first clock of a run goes out on its fifth
    // tick.
    clickCountdown_ = 1;
    accentCountdown_ = 1;
    midiClockCountdown_ = kTicksPerMidiClock;
    // Cleared so the first tick loads the delay of whatever entry heads the queue now, not a count
    // left over from the last run.
    playHeadLoaded_ = false;
    conductHeadLoaded_ = false;
    {
        std::lock_guard lock(recordLock_);
        // The first record of the run takes the ticks since Arm as its delta.
        ticksSinceRecord_ = 0;
    }
    recordActive_.store(s.record, std::memory_order_release);
    conductorActive_.store(true, std::memory_order_release);
    playActive_.store(true, std::memory_order_release);
}

void TickEngine::Halt() {
    playActive_.store(false, std::memory_order_release);
    conductorActive_.store(false, std::memory_order_release);
    recordActive_.store(false, std::memory_order_release);
    if (clickSounding_) {
        output_.SilenceClick();
        clickSounding_ = false;
    }
}

// Time, tempo, metronome and thru are kept; ResetAll resets them as well.
void TickEngine::ResetForRelease() {
    playQueue_.clear();
    conductQueue_.clear();
    recordQueue_.clear();
    flags_.ClearAll();
    clockSource_.store(CLOCK_INTERNAL, std::memory_order_release);
}

void TickEngine::ResetAll() {
    Halt();
    ResetForRelease();
    time_.store(0, std::memory_order_release);
    tempoWord_.store(0, std::memory_order_release);
    metronome_.store(false, std::memory_order_release);
    thru_.store(false, std::memory_order_release);
}

bool TickEngine::ConductorSwitchesMetronomeOn() const {
    bool on = false;
    conductQueue_.walk(
        [&](const ConductorEvent& e) { on = on || e.command == kConductMetronomeOn; });
    return on;
}

void TickEngine::QueuedPrograms(std::uint16_t (&programs)[128]) const {
    for (auto& word : programs) {
        word = 0;
    }
    // Flags are applied as they stand now, not as they stood when queued. A muted track yields
    // 0xF8 and is skipped. A 0xC3 with data1 10 on a track whose channel flag is 1 becomes 0xC0
    // and sets bit 0 of programs[10].
    playQueue_.walk([&](const PlaySlot& slot) {
        const ShortMessage m = ApplyTrackFlags({slot.status, slot.data1, slot.data2},
                                               flags_.Get(slot.track), traits_.keyPressure);
        if ((m.status & 0xF0) == 0xC0) {
            programs[m.data1 & 0x7F] |= static_cast<std::uint16_t>(1u << (m.status & 0x0F));
        }
    });
}

// ---- Tick context -----------------------------------------------------------------

void TickEngine::Tick(DWORD ms) {
    time_.store(time_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // The countdown moves only in internal-clock mode of a driver that sends clocks, because the
    // && stops before the decrement otherwise.
    if (traits_.sendsMidiClock && clockSource_.load(std::memory_order_relaxed) == CLOCK_INTERNAL &&
        --midiClockCountdown_ == 0) {
        midiClockCountdown_ = kTicksPerMidiClock;
        output_.SendMidiClock();
    }
    ConductorStep();
    MetronomeStep(ms);
    if (traits_.records) {
        RecordStep();
    }
    PlayStep();
}

void TickEngine::ConductorStep() {
    // Several entries with delay 0 are all taken on one tick. An entry with delta 3 that becomes
    // the head on tick t counts 3, 2, 1 and is taken on tick t + 3.
    while (conductorActive_.load(std::memory_order_relaxed)) {
        const ConductorEvent* head = conductQueue_.front();
        if (head == nullptr) {
            // Only Arm sets the flag again, so entries put after the ring ran dry wait for the
            // next start.
            conductorActive_.store(false, std::memory_order_release);
            return;
        }
        if (!conductHeadLoaded_) {
            conductHeadDelay_ = head->delta;
            conductHeadLoaded_ = true;
        }
        if (conductHeadDelay_ != 0) {
            --conductHeadDelay_;
            return;
        }
        // Copied before pop, because pop lets the producer rewrite the slot.
        const ConductorEvent e = *head;
        conductQueue_.pop();
        conductHeadLoaded_ = false;
        if (e.command == kConductEnd) {
            conductorActive_.store(false, std::memory_order_release);
            return;
        }
        Conduct(e);
    }
}

void TickEngine::Conduct(const ConductorEvent& e) {
    switch (e.command) {
    case kConductMetronomeOff:
        metronome_.store(false, std::memory_order_release);
        if (clickSounding_) {
            output_.SilenceClick();
            clickSounding_ = false;
        }
        break;
    case kConductMetronomeOn:
        metronome_.store(true, std::memory_order_release);
        break;
    case kConductThruOff:
        thru_.store(false, std::memory_order_release);
        break;
    case kConductThruOn:
        thru_.store(true, std::memory_order_release);
        break;
    case kConductSetTempo:
        StoreTempo(e.data);
        break;
    case kConductClocksPerClick:
        // The new period is used only when the running countdown next reaches 0; data 24 gives 120
        // ticks.
        clickPeriod_ = static_cast<std::uint16_t>(AtLeastOne(e.data) * kTicksPerMidiClock);
        break;
    case kConductClicksPerMeasure:
        clicksPerMeasure_ = AtLeastOne(e.data);
        break;
    default:
        break; // 0xF8 and anything unknown: read and ignored
    }
}

void TickEngine::MetronomeStep(DWORD ms) {
    // Unsigned subtraction keeps the elapsed time right across a wrap of ms.
    if (clickSounding_ && ms - clickStartMs_ >= kClickMilliseconds) {
        output_.SilenceClick();
        clickSounding_ = false;
    }
    // The counts run even while the metronome is off, so switching it on keeps the beat. With
    // period 120 and 4 clicks per measure, clicks fall on ticks 1, 121, 241 and 361, with accents
    // on ticks 1 and 481.
    if (--clickCountdown_ != 0) {
        return;
    }
    clickCountdown_ = clickPeriod_;
    bool accented = false;
    if (--accentCountdown_ == 0) {
        accentCountdown_ = clicksPerMeasure_;
        accented = true;
    }
    if (metronome_.load(std::memory_order_relaxed)) {
        output_.StartClick(accented);
        clickSounding_ = true;
        clickStartMs_ = ms;
    }
}

void TickEngine::RecordStep() {
    if (!recordActive_.load(std::memory_order_relaxed)) {
        return;
    }
    // The lock keeps this increment from interleaving with the read-and-zero in
    // RecordChannelMessage. With no input for 500 ticks, overflows are stored at 240 and 480, and
    // the next message gets delta 20.
    std::lock_guard lock(recordLock_);
    if (++ticksSinceRecord_ >= kOverflowTicks) {
        ticksSinceRecord_ = 0;
        recordQueue_.push(kOverflowRecord); // a full queue drops it
    }
}

void TickEngine::PlayStep() {
    while (playActive_.load(std::memory_order_relaxed)) {
        const PlaySlot* head = playQueue_.front();
        if (head == nullptr) {
            playActive_.store(false, std::memory_order_release); // ran dry
            return;
        }
        if (!playHeadLoaded_) {
            playHeadDelay_ = head->delta;
            playHeadLoaded_ = true;
        }
        if (playHeadDelay_ != 0) {
            --playHeadDelay_;
            return;
        }
        // Copied before pop for the same reason as in ConductorStep.
        const PlaySlot e = *head;
        playQueue_.pop();
        playHeadLoaded_ = false;
        if (e.status == kStatusEnd) {
            playActive_.store(false, std::memory_order_release);
            return;
        }
        // Statuses below 0x80 are no MIDI status: treated as waits like 0xF0 and up.
        if (e.status < 0x80 || e.status >= 0xF0) {
            continue;
        }
        // Flags are read at play time, so a change reaches events that are already queued.
        const ShortMessage m =
            ApplyTrackFlags({e.status, e.data1, e.data2}, flags_.Get(e.track), traits_.keyPressure);
        // A muted message comes back as 0xF8: its delay has already been counted, and nothing is
        // sent.
        if (m.status < 0xF0) {
            output_.PlayMessage(m);
        }
    }
}

// ---- Input thread -----------------------------------------------------------------

void TickEngine::RecordChannelMessage(ShortMessage m) {
    if (!recordActive_.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(recordLock_);
    // RecordStep resets the count on reaching 240, so while it runs the count here is at most 239
    // and fits the BYTE.
    const RecordedEvent record{m.status, static_cast<BYTE>(ticksSinceRecord_), m.data1, m.data2};
    ticksSinceRecord_ = 0;
    recordQueue_.push(record.Pack()); // a full queue drops it
}

} // namespace drivers

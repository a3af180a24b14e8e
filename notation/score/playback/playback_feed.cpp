// The queue feeder: merges the staves' sounding entries, the pending note
// releases, the tempo marks and the bar lines into the driver's play and
// conductor queues in time order, as far as the queues take them. The rules
// are listed in playback.h.

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/list_page.h"
#include "notation/score/playback/playback.h"
#include "notation/score/playback/playback_cursor.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_store.h"

#include <algorithm>

namespace notation {

namespace {

constexpr std::uint8_t kNop = drivers::kStatusNop;
constexpr std::uint8_t kOverflow = drivers::kOverflowDelta;
constexpr std::uint32_t kOverflowTicks = drivers::kOverflowTicks;

// Tie-breaking comes from the order of the checks in FeedQueues, not from the order of these
// enumerators.
enum class Source { Release, Staff, Tempo, Bar };

} // namespace

bool IsSoundingEntry(std::uint32_t flags) {
    // Both bits are tested together, so a tie continuation is skipped and only its head sounds,
    // carrying the chain's whole duration.
    return (flags & (kSounding | kTiedFromPrevious)) == kSounding;
}

std::uint8_t PlayedKey(const SymbolEntry& entry) {
    // The key is computed in int so that clamping works: 120 with octave up gives 132, which
    // clamps to 127; 5 with octave down gives -7, which clamps to 0.
    int key = entry.data1;
    if ((entry.flags & kOctaveUp) != 0) {
        key = std::min(key + 12, 127);
    }
    if ((entry.flags & kOctaveDown) != 0) {
        key = std::max(key - 12, 0);
    }
    return static_cast<std::uint8_t>(key);
}

std::uint32_t PlayedDuration(const SymbolEntry& entry) {
    // Integer halving: a staccato note of 121 ticks sounds for 60.
    return (entry.flags & kStaccato) != 0 ? entry.duration / 2u : entry.duration;
}

// ---- Putting ---------------------------------------------------------------------------

bool ScorePlayback::putPlay(std::uint8_t status, std::uint8_t delta, std::uint8_t data1,
                            std::uint8_t data2, int track) {
    const drivers::PlayEvent item{status, delta, data1, data2};
    // The trace runs before the driver call, so it also sees items that the driver refuses.
    if (feedTrace) {
        feedTrace(
            PlayFeedItem{false, status, delta, data1, data2, static_cast<std::uint8_t>(track)});
    }
    return driver_.MPU_PUT_EVENT(window_, item.Pack(), static_cast<platform::WORD>(track)) != 0;
}

bool ScorePlayback::putConductor(std::uint8_t command, std::uint8_t delta, std::uint8_t data) {
    const drivers::ConductorEvent item{command, delta, data};
    if (feedTrace) {
        feedTrace(PlayFeedItem{true, command, delta, data, 0, 0});
    }
    return driver_.MPU_PUT_CONDUCT(window_, item.DataWord(), item.CommandWord()) != 0;
}

void ScorePlayback::putEndMarks() {
    // moreToQueue_ is cleared first so that FeedQueues's loop stops; the results of both puts are
    // ignored.
    moreToQueue_ = false;
    putConductor(drivers::kConductEnd, 0, 0);
    putPlay(drivers::kStatusEnd, 0, 0, 0, 0);
}

void ScorePlayback::insertNoteOff(const PendingNoteOff& entry) {
    // Before the first entry whose time is equal or later.
    const auto at = std::find_if(pending_.begin(), pending_.end(),
                                 [&](const PendingNoteOff& e) { return e.time >= entry.time; });
    // Equal times go before the existing entries, so releases due at one time are sent newest
    // first.
    pending_.insert(at, entry);
}

// ---- The steps -------------------------------------------------------------------------

bool ScorePlayback::queueTempoMark(std::uint8_t delta) {
    TempoMark mark;
    if (!ReadRecord(score_, tempoCursor_, mark)) {
        return false;
    }
    // Both queues get a step with the same delta, which keeps them at lastQueuedTime_; the play
    // queue gets only a no-op here.
    putPlay(kNop, delta, 0, 0, 0);
    putConductor(drivers::kConductSetTempo, delta, PlayableTempo(mark.quarterTempo));
    bool exists = false;
    if (!StepToNextRecord(score_, ScoreList::Tempo, tempoCursor_, exists)) {
        return false;
    }
    // The next mark's time is read from its own record; kNoMoreTime makes sure a tempo mark never
    // wins again.
    nextTempoTime_ = kNoMoreTime;
    if (exists) {
        TempoMark next;
        if (!ReadRecord(score_, tempoCursor_, next)) {
            return false;
        }
        nextTempoTime_ = next.time;
    }
    return true;
}

bool ScorePlayback::queueBarLine(std::uint8_t delta) {
    MeasureRecord measure;
    if (!ReadRecord(score_, measureCursor_, measure)) {
        return false;
    }
    putPlay(kNop, delta, 0, 0, 0);
    // Only the clicks per measure goes now; the clocks per click waits in meterPending_ and
    // becomes FeedQueues's next step at delta 0, so 0xE6 and 0xE4 stand at one time.
    putConductor(drivers::kConductClicksPerMeasure, delta, measure.beats);
    clocksPerClick_ = ClocksPerClick(measure.beatUnit);
    meterPending_ = true;
    bool exists = false;
    if (!StepToNextRecord(score_, ScoreList::Measure, measureCursor_, exists)) {
        return false;
    }
    // Bar times are summed from measure lengths: a bar at 480 followed by a length of 480 puts the
    // next bar at 960.
    nextBarTime_ = exists ? nextBarTime_ + measure.length : kNoMoreTime;
    return true;
}

void ScorePlayback::queueRelease(std::uint8_t delta) {
    // The front entry is the earliest because pending_ is kept sorted. The release is a note-on
    // with velocity 0, sent on the staff's track.
    const PendingNoteOff off = pending_.front();
    pending_.erase(pending_.begin());
    putPlay(static_cast<std::uint8_t>(0x90 | (off.channel & 0x0F)), delta, off.key, 0, off.staff);
    putConductor(drivers::kConductNop, delta, 0);
}

bool ScorePlayback::queueStaffEvent(int staff, std::uint32_t time, std::uint8_t delta) {
    StaffRecord& record = score_.staves[static_cast<std::size_t>(staff)];
    SymbolEntry entry;
    if (!ReadSymbol(score_, ListPosition{record.playPage, record.playIndex}, entry)) {
        return false;
    }
    // The channel is masked to four bits so it cannot change the status nibble it is ORed into.
    const std::uint8_t channel = entry.midiChannel & 0x0F;
    switch (entry.status) {
    case 0x90: {
        const std::uint8_t key = PlayedKey(entry);
        putPlay(static_cast<std::uint8_t>(0x90 | channel), delta, key, entry.data2, staff);
        // The release uses the played key, so it matches the note-on even under an octave mark; a
        // staccato note of 120 at 360 is released at 420.
        insertNoteOff(PendingNoteOff{time + PlayedDuration(entry), key, channel,
                                     static_cast<std::uint8_t>(staff)});
        break;
    }
    // Other channel messages keep their data and schedule no release.
    case 0xA0:
    case 0xB0:
    case 0xC0:
    case 0xD0:
    case 0xE0:
        putPlay(static_cast<std::uint8_t>(entry.status | channel), delta, entry.data1, entry.data2,
                staff);
        break;
    default:
        // A sounding entry of any other status (only a damaged score holds
        // one) keeps its time as a wait: a system status could end play or
        // reach the synthesizer as a system message.
        putPlay(kNop, delta, 0, 0, staff);
        break;
    }
    // The conductor no-op keeps both queues at the same time.
    putConductor(drivers::kConductNop, delta, 0);
    return seekSounding(staff, true);
}

bool ScorePlayback::seekSounding(int staff, bool stepFirst) {
    StaffRecord& record = score_.staves[static_cast<std::size_t>(staff)];
    ListPosition at{record.playPage, record.playIndex};
    // Each entry's delta adds to the running time, including non-sounding entries such as rests,
    // so a later note keeps its place in time.
    std::uint32_t time = record.playNextTime;
    bool moved = true;
    if (stepFirst && !NextSymbol(score_, at, moved)) {
        return false;
    }
    SymbolEntry entry;
    while (moved) {
        if (!ReadSymbol(score_, at, entry)) {
            return false;
        }
        time += entry.delta;
        if (IsSoundingEntry(entry.flags)) {
            record.playActive = 1;
            record.playNextTime = time;
            record.playPage = at.page;
            record.playIndex = static_cast<std::uint16_t>(at.index);
            return true;
        }
        if (!NextSymbol(score_, at, moved)) {
            return false;
        }
    }
    // At the end of the list the staff drops out of the merge; playNextTime is left as it was.
    record.playActive = 0;
    return true;
}

// ---- FeedQueues ------------------------------------------------------------------------

bool ScorePlayback::FeedQueues() {
    while (moreToQueue_) {
        // A full queue returns true. All position state lives in members, so the next timer tick
        // continues from this point.
        if (platform::HIWORD(driver_.MPU_PLAY_BUFFER_FULL()) != 0 ||
            platform::HIWORD(driver_.MPU_CONDUCT_BUFFER_FULL()) != 0) {
            return true;
        }
        // The pending meter is sent before any later step, at delta 0, so it keeps the bar line's
        // time.
        if (meterPending_) {
            putPlay(kNop, 0, 0, 0, 0);
            putConductor(drivers::kConductClocksPerClick, 0, clocksPerClick_);
            meterPending_ = false;
            continue;
        }

        // The next step: releases win over staves at equal times, lower staves
        // over higher ones; a tempo mark over both, a bar line over all.
        std::uint32_t d = pending_.empty() ? kNoMoreTime : pending_.front().time;
        Source source = Source::Release;
        int staff = -1;
        bool anyActive = false;
        for (std::uint32_t s = 0; s < score_.staffCount; ++s) {
            const StaffRecord& record = score_.staves[s];
            if (record.playActive == 0) {
                continue;
            }
            anyActive = true;
            // The comparison is strict, so a release beats a staff at an equal time, and a lower
            // staff beats a higher one.
            if (record.playNextTime < d) {
                d = record.playNextTime;
                source = Source::Staff;
                staff = static_cast<int>(s);
            }
        }
        // Tempo marks and bar lines after the last note and release are never queued.
        if (!anyActive && pending_.empty()) {
            putEndMarks();
            return true;
        }
        // Here the comparisons are <=, so a tempo mark wins a tie and a bar line, checked last,
        // wins every tie.
        if (nextTempoTime_ <= d) {
            d = nextTempoTime_;
            source = Source::Tempo;
        }
        if (nextBarTime_ <= d) {
            d = nextBarTime_;
            source = Source::Bar;
        }

        // Never a step before the last one (the ordering makes none).
        const std::uint32_t gap = d > lastQueuedTime_ ? d - lastQueuedTime_ : 0;
        // A gap of 600 gives an overflow step, then another (each adds 240 to lastQueuedTime_),
        // then a step of delta 120; after each overflow the loop chooses the source again.
        if (gap >= kOverflowTicks) {
            lastQueuedTime_ += kOverflowTicks;
            putPlay(kNop, kOverflow, 0, 0, 0);
            putConductor(drivers::kConductNop, kOverflow, 0);
            continue;
        }
        const auto delta = static_cast<std::uint8_t>(gap);
        // max keeps lastQueuedTime_ from moving back if d ever lies behind it.
        lastQueuedTime_ = std::max(lastQueuedTime_, d);
        bool ok = true;
        switch (source) {
        case Source::Tempo:
            ok = queueTempoMark(delta);
            break;
        case Source::Bar:
            ok = queueBarLine(delta);
            break;
        case Source::Release:
            if (pending_.empty()) {
                // Only staves at the very end of the time range are left.
                putEndMarks();
                return true;
            }
            queueRelease(delta);
            break;
        case Source::Staff:
            ok = queueStaffEvent(staff, d, delta);
            break;
        }
        // After a failed read or step the end marks close both queues, and false goes back to the
        // caller.
        if (!ok) {
            putEndMarks();
            return false;
        }
    }
    return true;
}

} // namespace notation

// The driver feed: PreparePlayback positions every track, the tempo cursor and
// the meter cursor at the start time; FeedDriver merges them with the pending
// note-offs into the driver's play and conductor queues in time order, as far as
// the queues take them. The invariants are listed in transport.h.

#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/track_ops.h"
#include "sequencer/transport/transport.h"

#include <algorithm>

namespace sequencer {
namespace {

constexpr std::uint8_t kWait = drivers::kStatusNop;
constexpr std::uint8_t kOverflow = drivers::kOverflowDelta;

// MIDI clocks per metronome click for a beat unit: 96 / beatSize.
std::uint8_t ClocksPerClick(std::uint8_t beatSize) {
    return static_cast<std::uint8_t>(96u / (beatSize == 0 ? 1u : beatSize));
}

// A track event's status byte. Kinds that are not channel messages (only a
// damaged song could hold one) go out as a wait, so that they keep their time
// and can never read as the driver's end mark.
std::uint8_t StatusOf(const EventRecord& e) {
    if (e.kind < 0x80 || e.kind > 0xE0) {
        return kWait;
    }
    return static_cast<std::uint8_t>((e.kind & 0xF0) | (e.channel & 0x0F));
}

std::uint32_t SaturatingAdd(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t sum = std::uint64_t{a} + b;
    return sum >= kAllBits ? kAllBits - 1 : static_cast<std::uint32_t>(sum);
}

// The key a note is released on under a track's settings, clamped as the
// driver clamps a transposed key.
std::uint8_t TransposedKey(std::uint8_t note, std::int8_t transpose) {
    const int key = note + transpose;
    if (key < 0 || key > 127) {
        return transpose > 0 ? 127 : 0;
    }
    return static_cast<std::uint8_t>(key);
}

} // namespace

// ---- noteOffQueue ----------------------------------------------------------------------

const Transport::NoteOff& Transport::noteOffAt(int i) const {
    return noteOffs_[static_cast<std::size_t>((noteOffHead_ + i) % kNoteOffQueueSize)];
}

void Transport::insertNoteOff(const NoteOff& entry) {
    // Before the first entry whose time is equal or later: walk back from the
    // tail, where a new note's end usually belongs.
    int k = noteOffCount_;
    while (k > 0 && noteOffAt(k - 1).time >= entry.time) {
        --k;
    }
    auto slot = [this](int i) -> NoteOff& {
        return noteOffs_[static_cast<std::size_t>((noteOffHead_ + i) % kNoteOffQueueSize)];
    };
    for (int j = noteOffCount_; j > k; --j) {
        slot(j) = slot(j - 1);
    }
    slot(k) = entry;
    ++noteOffCount_;
}

void Transport::removeNoteOffAt(int i) {
    if (i == 0) {
        noteOffHead_ = (noteOffHead_ + 1) % kNoteOffQueueSize;
    } else {
        for (int j = i; j + 1 < noteOffCount_; ++j) {
            noteOffs_[static_cast<std::size_t>((noteOffHead_ + j) % kNoteOffQueueSize)] =
                noteOffAt(j + 1);
        }
    }
    --noteOffCount_;
}

// ---- Writing to the driver ---------------------------------------------------------------

bool Transport::putPlay(std::uint8_t status, std::uint8_t delta, std::uint8_t data1,
                        std::uint8_t data2, int track) {
    const drivers::PlayEvent item{status, delta, data1, data2};
    lastPlay_ = FeedItem{false, status, delta, data1, data2, static_cast<std::uint8_t>(track)};
    if (feedTrace) {
        feedTrace(lastPlay_);
    }
    return driver_.MPU_PUT_EVENT(window_, item.Pack(), static_cast<platform::WORD>(track)) != 0;
}

bool Transport::putConductor(std::uint8_t command, std::uint8_t delta, std::uint8_t data) {
    const drivers::ConductorEvent item{command, delta, data};
    lastConductor_ = FeedItem{true, command, delta, data, 0, 0};
    if (feedTrace) {
        feedTrace(lastConductor_);
    }
    return driver_.MPU_PUT_CONDUCT(window_, item.DataWord(), item.CommandWord()) != 0;
}

// ---- PreparePlayback ---------------------------------------------------------------------

bool Transport::PreparePlayback(std::uint32_t startTime) {
    store::PageStore& store = song_.store();
    noteOffHead_ = 0;
    noteOffCount_ = 0;
    trackEndTime_.fill(0);
    meterPending_ = false;

    for (int t = 0; t < kTrackCount; ++t) {
        TrackRecord& track = song_.tracks[static_cast<std::size_t>(t)];
        track.setPlayActive(0);
        if (track.firstPage() == 0) {
            continue;
        }
        TrackSettingsChanged(t);
        EventPosition at;
        if (!LocateTime(song_, t, startTime, at)) {
            return false;
        }
        PageNumber page = at.pageNumber;
        std::uint32_t index = at.index;
        const std::uint8_t* bytes = at.page;
        if (index >= EntryCount(bytes)) {
            page = NextPage(bytes);
            index = 0;
            if (page == 0) {
                continue; // nothing at or after the start
            }
            bytes = store.GetPage(page);
            if (bytes == nullptr) {
                return false;
            }
        }
        track.setPlayActive(1);
        track.setPlayPage(page);
        track.setPlayIndex(index);
        track.setLoopOffset(0);
        track.setNextPlayTime(AbsoluteEventTime(bytes, index));
    }

    // The tempo in effect gives the start tempo; the cursor is the change after it.
    if (!FindTempo(song_, startTime)) {
        return false;
    }
    tempoPage_ = song_.currentTempo.cursorPage;
    tempoIndex_ = song_.currentTempo.cursorIndex;
    nextTempoTime_ = song_.currentTempo.nextChangeTime;

    // The meter covering the start; the next change begins where it ends.
    if (!FindMeter(song_, startTime)) {
        return false;
    }
    const CurrentMeter& meter = song_.currentMeter;
    const std::uint64_t end = std::uint64_t{meter.entry.startTime} + meter.entry.length;
    nextMeterTime_ = end >= kAllBits ? kAllBits : static_cast<std::uint32_t>(end);
    meterPage_ = meter.page;
    meterIndex_ = meter.index;
    if (nextMeterTime_ != kAllBits && !stepMeterCursor()) {
        return false;
    }
    store.ReleasePage();
    return true;
}

// Moves the tempo cursor past the entry it points at; nextTempoTime_ becomes the
// following entry's time, or none.
bool Transport::stepTempoCursor() {
    store::PageStore& store = song_.store();
    const std::uint8_t* page = store.GetPage(tempoPage_);
    if (page == nullptr) {
        return false;
    }
    ++tempoIndex_;
    if (tempoIndex_ >= EntryCount(page)) {
        tempoPage_ = NextPage(page);
        tempoIndex_ = 0;
        if (tempoPage_ == 0) {
            nextTempoTime_ = kAllBits;
            return true;
        }
        page = store.GetPage(tempoPage_);
        if (page == nullptr) {
            return false;
        }
    }
    nextTempoTime_ = DecodeTempo(RecordAt(page, tempoIndex_, kTempoEntrySize)).time;
    return true;
}

// Moves the meter cursor from the entry it points at to the next one, the
// entry whose start is the next change (none when there is no next entry).
bool Transport::stepMeterCursor() {
    store::PageStore& store = song_.store();
    const std::uint8_t* page = store.GetPage(meterPage_);
    if (page == nullptr) {
        return false;
    }
    ++meterIndex_;
    if (meterIndex_ >= EntryCount(page)) {
        meterPage_ = NextPage(page);
        meterIndex_ = 0;
        if (meterPage_ == 0) {
            nextMeterTime_ = kAllBits;
            return true;
        }
        page = store.GetPage(meterPage_);
        if (page == nullptr) {
            return false;
        }
    }
    nextMeterTime_ = DecodeMeter(RecordAt(page, meterIndex_, kMeterEntrySize)).startTime;
    return true;
}

// ---- FeedDriver --------------------------------------------------------------------------

bool Transport::FeedDriver() {
    if (!feedActive_) {
        return true;
    }
    store::PageStore& store = song_.store();
    enum class Winner { PendingOff, Track, Tempo, Meter };
    for (;;) {
        if (driver_.MPU_PLAY_BUFFER_FULL() != 0 || driver_.MPU_CONDUCT_BUFFER_FULL() != 0) {
            return true;
        }
        if (meterPending_) {
            putPlay(kWait, 0, 0, 0, 0);
            putConductor(drivers::kConductClocksPerClick, 0, pendingClocksPerClick_);
            meterPending_ = false;
            continue;
        }

        // Note-offs first at equal times, then the lowest track.
        bool found = noteOffCount_ > 0;
        std::uint32_t when = found ? noteOffAt(0).time : 0;
        Winner winner = Winner::PendingOff;
        int winningTrack = -1;
        for (int t = 0; t < kTrackCount; ++t) {
            const TrackRecord& track = song_.tracks[static_cast<std::size_t>(t)];
            if (track.playActive() != 0 && (!found || track.nextPlayTime() < when)) {
                found = true;
                when = track.nextPlayTime();
                winner = Winner::Track;
                winningTrack = t;
            }
        }
        if (!found) {
            feedActive_ = false;
            store.ReleasePage();
            if (recording_) {
                // The clock keeps running while the take goes on.
                putPlay(kWait, kOverflow, 0, 0, 0);
                putConductor(drivers::kConductNop, kOverflow, 0);
            } else {
                putConductor(drivers::kConductEnd, 0, 0);
                putPlay(drivers::kStatusEnd, 0, 0, 0, 0);
            }
            return true;
        }
        if (nextTempoTime_ != kAllBits && nextTempoTime_ <= when) {
            winner = Winner::Tempo;
            when = nextTempoTime_;
        }
        if (nextMeterTime_ != kAllBits && nextMeterTime_ <= when) {
            winner = Winner::Meter;
            when = nextMeterTime_;
        }

        // Nothing is ever due before what was already written; held at 0 should
        // a damaged map say otherwise.
        const std::uint32_t gap = when > outputTime_ ? when - outputTime_ : 0;
        if (gap >= drivers::kOverflowTicks) {
            outputTime_ += drivers::kOverflowTicks;
            const FeedItem play = lastPlay_;
            const FeedItem conductor = lastConductor_;
            putPlay(play.status, kOverflow, play.data1, play.data2, 0);
            putConductor(conductor.status, kOverflow, conductor.data1);
            continue;
        }
        const auto delta = static_cast<std::uint8_t>(gap);

        switch (winner) {
        case Winner::Tempo: {
            const std::uint8_t* page = store.GetPage(tempoPage_);
            if (page == nullptr) {
                store.ReleasePage();
                return false;
            }
            const TempoEntry entry = DecodeTempo(RecordAt(page, tempoIndex_, kTempoEntrySize));
            putPlay(kWait, delta, 0, 0, 0);
            putConductor(drivers::kConductSetTempo, delta, entry.tempo);
            outputTime_ = when;
            if (!stepTempoCursor()) {
                store.ReleasePage();
                return false;
            }
            break;
        }
        case Winner::Meter: {
            const std::uint8_t* page = store.GetPage(meterPage_);
            if (page == nullptr) {
                store.ReleasePage();
                return false;
            }
            const MeterEntry entry = DecodeMeter(RecordAt(page, meterIndex_, kMeterEntrySize));
            putPlay(kWait, delta, 0, 0, 0);
            putConductor(drivers::kConductClicksPerMeasure, delta, entry.beatsPerMeasure);
            pendingClocksPerClick_ = ClocksPerClick(entry.beatSize);
            meterPending_ = true;
            outputTime_ = when;
            if (!stepMeterCursor()) {
                store.ReleasePage();
                return false;
            }
            break;
        }
        case Winner::PendingOff: {
            const NoteOff off = noteOffAt(0);
            putPlay(static_cast<std::uint8_t>(0x90 | (off.channel & 0x0F)), delta, off.note, 0,
                    off.track);
            putConductor(drivers::kConductNop, delta, 0);
            removeNoteOffAt(0);
            outputTime_ += delta;
            break;
        }
        case Winner::Track:
            if (!feedTrackEvent(winningTrack)) {
                store.ReleasePage();
                return false;
            }
            break;
        }
    }
}

// Sends the event at the track's play cursor and moves the cursor on.
bool Transport::feedTrackEvent(int t) {
    store::PageStore& store = song_.store();
    TrackRecord& track = song_.tracks[static_cast<std::size_t>(t)];
    const std::uint8_t* page = store.GetPage(track.playPage());
    if (page == nullptr) {
        return false;
    }
    const EventRecord event = PageEvent(page, track.playIndex());
    const std::uint32_t playTime = track.nextPlayTime();
    const std::uint8_t delta =
        static_cast<std::uint8_t>(playTime > outputTime_ ? playTime - outputTime_ : 0);
    const std::uint8_t status = StatusOf(event);
    std::uint32_t& endTime = trackEndTime_[static_cast<std::size_t>(t)];
    putPlay(status, delta, event.data1, event.data2, t);
    putConductor(drivers::kConductNop, delta, 0);
    if ((status & 0xF0) == kNoteKind) {
        const std::uint32_t offTime = SaturatingAdd(playTime, event.duration);
        if (noteOffCount_ < kNoteOffQueueSize) {
            insertNoteOff(NoteOff{offTime, event.data1,
                                  static_cast<std::uint8_t>(event.channel & 0x0F),
                                  static_cast<std::uint8_t>(t)});
        }
        endTime = std::max(endTime, offTime);
    } else {
        endTime = std::max(endTime, playTime);
    }
    outputTime_ += delta;

    // Advance the cursor: next slot, next page, or the end of the track.
    std::uint32_t index = track.playIndex() + 1;
    PageNumber pageNumber = track.playPage();
    if (index >= EntryCount(page)) {
        pageNumber = NextPage(page);
        index = 0;
        if (pageNumber == 0) {
            // A pass that took no time at all (every event at 0 with no length)
            // would loop on the same tick for ever: such a track plays once.
            if (track.loop() == 0 || endTime <= track.loopOffset()) {
                track.setPlayActive(0);
                return true;
            }
            track.setLoopOffset(endTime);
            pageNumber = track.firstPage();
        }
        page = store.GetPage(pageNumber);
        if (page == nullptr) {
            return false;
        }
    }
    track.setPlayPage(pageNumber);
    track.setPlayIndex(index);
    track.setNextPlayTime(SaturatingAdd(AbsoluteEventTime(page, index), track.loopOffset()));
    return true;
}

// ---- Settings while playing ----------------------------------------------------------------

void Transport::releasePendingNotes(int track, const drivers::TrackFlags& old) {
    for (int i = 0; i < noteOffCount_; ++i) {
        const NoteOff& off = noteOffAt(i);
        if (off.track != track) {
            continue;
        }
        const std::uint8_t channel = old.channel >= 1 && old.channel <= 16
                                         ? static_cast<std::uint8_t>(old.channel - 1)
                                         : off.channel;
        driver_.MPU_SEND_3_BYTES(window_, static_cast<platform::WORD>(0x90 | channel),
                                 TransposedKey(off.note, old.transpose), 0);
    }
}

void Transport::TrackSettingsChanged(int track) {
    if (track < 0 || track >= kTrackCount) {
        return;
    }
    const TrackRecord& record = song_.tracks[static_cast<std::size_t>(track)];
    const drivers::TrackFlags now{record.transpose(), record.volumeOffset(),
                                  static_cast<std::int8_t>(record.forcedChannel()),
                                  static_cast<std::int8_t>(record.mute())};
    drivers::TrackFlags& old = handedFlags_[static_cast<std::size_t>(track)];
    // The driver releases the notes whose note-offs it already holds; those
    // still waiting here are released now, under the settings they started with.
    // Their entries stay: a note-on still queued in the driver sounds under the
    // new settings and needs its note-off then.
    const bool muted = now.mute != 0 && old.mute == 0;
    if (playing_ && old.mute == 0 &&
        (muted || now.transpose != old.transpose || now.channel != old.channel)) {
        releasePendingNotes(track, old);
    }
    driver_.MPU_SET_REAL_TIME_FLAGS(
        window_, static_cast<platform::WORD>(track),
        static_cast<platform::WORD>(static_cast<std::uint8_t>(now.transpose)),
        static_cast<platform::WORD>(static_cast<std::uint8_t>(now.velocityOffset)),
        static_cast<platform::WORD>(static_cast<std::uint8_t>(now.channel)),
        static_cast<platform::WORD>(static_cast<std::uint8_t>(now.mute)));
    old = now;
}

} // namespace sequencer

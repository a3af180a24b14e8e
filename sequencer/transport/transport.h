#pragma once
// The sequencer's transport: playing and recording a song through the MIDI
// driver. Play and record share one running state:
//
//   idle --Play/Record--> running --Stop, end of song, driver error,
//                                   record failure--> stopping --> idle
//
// StartTransport takes the driver's rights, starts timer 1, fills the driver's
// play and conductor queues (FeedDriver) and starts the driver. Every 100 ms
// TransportTick reads the driver's time, drains recorded input into the record
// buffer, tops the queues up and polls the end of play. StopTransport stops the
// driver, asks "Keep Take?" after a recording and moves a kept take into the
// song on timer 2 while the progress meter box is up, then gives the rights
// back.
//
// Feed invariants (transport_feed.cpp):
//  1. outputTime is the time of the last item written to either queue; every
//     item's delta is the item's time minus outputTime, 0-239, and gaps of 240
//     or more go out as 240-tick waits in both queues, so both queues always
//     stand at the same time.
//  2. At equal times a meter change goes first, then a tempo change, then the
//     pending note-offs, then the tracks' events in track order.
//  3. noteOffQueue is sorted by time; among equal times the newest entry first.
//     At most 399 entries; a note played while it is full gets no note-off.
//
// The song's TrackRecord play fields (playActive .. loopOffset) are this
// class's working state while it runs. Messages go through
// support::ERROR_HANDLER to `window`; the "Keep Take?" question (18) too.
// Program thread only.

#include "drivers/contract/driver_table.h"
#include "platform/message_numbers.h"
#include "platform/win_types.h"
#include "sequencer/model/song.h"
#include "sequencer/transport/command_ids.h"
#include "sequencer/transport/event_filter.h"
#include "sequencer/transport/transport_ports.h"
#include "store/page_store.h"
#include "support/host.h"

#include <array>
#include <cstdint>
#include <functional>

namespace sequencer {

inline constexpr int kNoteOffQueueSize = 399;
inline constexpr std::uint32_t kFastForwardTicks = 120;

// The ways a kept take enters the song.
enum class TransferMode : std::uint8_t {
    FillEmptyTrack = 0,      // the current track is empty: the record pages become its pages
    MergeIntoTrack = 1,      // every event is inserted into the current track
    DistributeByChannel = 2, // every event goes to the track its channel maps to
};

// One item written to the driver, as the feed trace reports it.
struct FeedItem {
    bool conductor = false;  // conductor queue, else play queue
    std::uint8_t status = 0; // play: MIDI status, 0xF8 or 0xFC; conductor: the command
    std::uint8_t delta = 0;  // 0-239, or 0xF8 for a 240-tick wait
    std::uint8_t data1 = 0;  // play: note/controller/program; conductor: the value
    std::uint8_t data2 = 0;  // play: velocity/value
    std::uint8_t track = 0;
    friend bool operator==(const FeedItem&, const FeedItem&) = default;
};

class Transport {
public:
    // The transport keeps references to everything it is given. `window` is the
    // rights holder and the owner of every message box; the host gives the
    // window's timers (1 and 2) and the meter box.
    Transport(Song& song, drivers::DriverTable& driver, platform::HWND window,
              const support::Host& host, TransportView& view);
    ~Transport(); // a running transport is stopped first (driver stop, timer kill)
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // ---- Commands ----------------------------------------------------------------
    // Play (false) or Record (true); ignored while running. false when it did
    // not start (the reason was reported).
    bool StartTransport(bool record);
    // Stop; `reachedEnd` when the song's end ended play (the position then
    // becomes outputTime). Does nothing when not running.
    void StopTransport(bool reachedEnd = false);
    void Rewind();      // songPosition 0; nothing while running
    void FastForward(); // songPosition + 120; nothing while running
    void SpaceBar();    // Stop while running, otherwise Record
    void ToggleMetronome();
    void ToggleMidiThru();
    void ToggleExternalSynths();
    // The driver's UM_EXTERNALSTOP: a MIDI Stop arrived while running.
    void OnExternalStop();
    // Dispatches one of the command ids above; false for an id it does not own.
    bool OnCommand(int commandId);
    // For the commands that may not run while running (file commands that still
    // arrive): reports 27 and returns true while running, else false.
    bool RefuseWhileRunning();

    // The window's timers: 1 is TransportTick, 2 a step of the take transfer.
    void onTimer(int timerId);

    // A track's mute, transpose, velocity offset or forced channel changed (or
    // all of them, as before playing): hands them to the driver. While running,
    // notes of the track still waiting in noteOffQueue are released at once
    // under the old settings when the track is muted or its transpose or
    // channel changes, so that no note is left sounding.
    void TrackSettingsChanged(int track);

    // ---- The steps, for the window and for tests ---------------------------------
    void TransportTick();
    bool DrainRecordData(bool flush);
    bool PreparePlayback(std::uint32_t startTime);
    bool FeedDriver();
    void TransferTake();

    // ---- State -------------------------------------------------------------------
    bool playing() const { return playing_; }
    bool recording() const { return recording_; }
    bool somethingRecorded() const { return somethingRecorded_; }
    bool feedActive() const { return feedActive_; }
    std::uint32_t outputTime() const { return outputTime_; }
    std::uint32_t recordTime() const { return recordTime_; }
    std::uint8_t syncMode() const { return syncMode_; }
    void setSyncMode(std::uint8_t mode) { syncMode_ = mode; } // the sync dialog's result
    bool metronomeOn() const { return metronomeOn_ != 0; }
    bool midiThruOn() const { return midiThruOn_ != 0; }
    bool externalSynths() const { return externalSynths_ != 0; }
    int noteOffCount() const { return noteOffCount_; }
    std::uint32_t trackEndTime(int track) const { return trackEndTime_[track]; }
    TransferMode transferMode() const { return transferMode_; }
    store::RecordBuffer& recordBuffer() { return recordBuffer_; }
    // The filter that recording applies and a kept take's distribution follows.
    EventFilter filter;

    // Every item written to the driver, in order (tests, diagnostics).
    std::function<void(const FeedItem&)> feedTrace;

private:
    struct NoteOff {
        std::uint32_t time;
        std::uint8_t note, channel, track;
    };
    struct HangingNote {
        PageNumber page = 0; // 0 = none
        std::uint8_t slot = 0;
    };
    // Feed parts (transport_feed.cpp).
    bool putPlay(std::uint8_t status, std::uint8_t delta, std::uint8_t data1, std::uint8_t data2,
                 int track);
    bool putConductor(std::uint8_t command, std::uint8_t delta, std::uint8_t data);
    void insertNoteOff(const NoteOff& entry);
    const NoteOff& noteOffAt(int i) const;
    void removeNoteOffAt(int i);
    bool stepTempoCursor();
    bool stepMeterCursor();
    bool feedTrackEvent(int track);
    void releasePendingNotes(int track, const drivers::TrackFlags& old);
    // Transport parts (transport.cpp, record_take.cpp).
    void report(platform::WORD number);
    void showPosition();
    void showTempo();
    void abandonStart(platform::WORD number);
    void keepTake();
    void updateTempoDisplay();
    void lookUpPosition();
    bool storeRecorded(std::uint8_t kind, std::uint8_t channel, std::uint8_t data1,
                       std::uint8_t data2, std::uint32_t duration, bool hanging);
    void endTransfer();

    Song& song_;
    drivers::DriverTable& driver_;
    platform::HWND window_;
    support::TimerPort& timers_;
    support::ProgressPort& meter_;
    TransportView& view_;

    bool playing_ = false;
    bool recording_ = false;
    bool somethingRecorded_ = false;
    bool feedActive_ = false;
    std::uint32_t recordTime_ = 0;
    std::uint32_t outputTime_ = 0;
    std::uint8_t syncMode_ = drivers::CLOCK_INTERNAL;
    std::uint8_t metronomeOn_ = 0;
    std::uint8_t midiThruOn_ = 0;
    std::uint8_t externalSynths_ = 0;

    // noteOffQueue: a ring of kNoteOffQueueSize entries sorted by time from its
    // head, so that the earliest leaves in constant time and a new note, which
    // usually ends after most waiting ones, shifts only the few behind it.
    std::array<NoteOff, kNoteOffQueueSize> noteOffs_{};
    int noteOffHead_ = 0;
    int noteOffCount_ = 0;
    std::array<std::uint32_t, drivers::kTracks> trackEndTime_{};
    // The settings last handed to the driver, per track.
    std::array<drivers::TrackFlags, drivers::kTracks> handedFlags_{};

    // Tempo cursor: the next tempo entry and its time (kAllBits = none).
    PageNumber tempoPage_ = 0;
    std::uint32_t tempoIndex_ = 0;
    std::uint32_t nextTempoTime_ = kAllBits;
    // Meter cursor: the next meter entry and its startTime (kAllBits = none).
    PageNumber meterPage_ = 0;
    std::uint32_t meterIndex_ = 0;
    std::uint32_t nextMeterTime_ = kAllBits;
    bool meterPending_ = false;
    std::uint8_t pendingClocksPerClick_ = 24;
    // The bytes of each queue's previous item, repeated by a 240-tick wait.
    FeedItem lastPlay_{};
    FeedItem lastConductor_{};

    // Recording.
    store::RecordBuffer recordBuffer_;
    PageNumber writePage_ = 1;
    std::array<HangingNote, 16 * 128> hangingNotes_{};
    std::uint8_t reelFrame_ = 0;
    platform::WORD driverError_ = 0;

    // Take transfer.
    TransferMode transferMode_ = TransferMode::FillEmptyTrack;
    int transferTrack_ = 0;
    PageNumber transferPage_ = 0;
    PageNumber transferTotal_ = 0;
    bool transferring_ = false;
};

} // namespace sequencer

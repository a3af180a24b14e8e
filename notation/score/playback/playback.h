#pragma once
// Score playback: the notation program plays its score through the MIDI driver
// without building an event list. FeedQueues merges, on the fly, the sounding
// symbols of every staff, the note releases it scheduled itself, the tempo
// marks and the bar lines, and keeps the driver's play and conductor queues a
// little ahead of the clock.
//
//   idle --StartPlay--> playing --StopPlay (command, end of play, window
//                                  closing)--> idle
//
// Feed rules (playback_feed.cpp):
//  1. lastQueuedTime is the time of the last step; both queues always stand at
//     it. A step's delta is its time minus lastQueuedTime; gaps of 240 ticks or
//     more go out as 240-tick overflow steps on both queues.
//  2. At one time a bar line goes first (its 0xE6 and 0xE4 commands), then a
//     tempo mark, then the due releases, then the staves' events in staff order.
//  3. PendingNoteOffs is sorted by release time; a new entry goes before the
//     first entry of equal or later time. It starts with room for 400 entries
//     and grows when a score holds more notes at once, so no note is left
//     without its release.
//  4. Staff settings (mute, channel, volume, transpose) are the driver's
//     per-track settings, track = staff; octave marks and staccato are applied
//     here.
//
// The staves' playActive/playNextTime/playPage/playIndex fields are this
// class's working state while it plays. Messages go through
// support::ERROR_HANDLER to `window`; the play timer is the host's. Program
// thread only.

#include "drivers/contract/driver_table.h"
#include "notation/score/model/list_position.h"
#include "platform/message_numbers.h"
#include "platform/win_types.h"
#include "support/host.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace notation {

class Score;
struct SymbolEntry;

// Command ids of Play and Stop, and the main window's play timer.
inline constexpr int kCmdPlayScore = 1501;
inline constexpr int kCmdStopScore = 1502;
inline constexpr int kPlayTimer = 1;
inline constexpr unsigned kPlayTimerPeriodMs = 100;

inline constexpr std::uint32_t kNoMoreTime = 0x7FFFFFFF;
inline constexpr std::size_t kPendingNoteOffRoom = 400;

// An entry is sent when playing when it has the sounding bit and is not a tied
// continuation.
bool IsSoundingEntry(std::uint32_t flags);

// The key a note plays: data1, 12 higher with the octave-up bit (at most 127),
// 12 lower with the octave-down bit (at least 0).
std::uint8_t PlayedKey(const SymbolEntry& entry);
// How long a note sounds: its duration, half of it when staccato.
std::uint32_t PlayedDuration(const SymbolEntry& entry);

// The tempo sent for a mark's quarterTempo: at least 1.
std::uint8_t PlayableTempo(std::uint8_t quarterTempo);
// MIDI clocks per metronome click for a beat unit: 96 / unit, at least 1 (24
// for a unit of 0).
std::uint8_t ClocksPerClick(std::uint8_t beatUnit);

// What the main window shows of playback: the menu's playing state with the
// caret hidden, and the palette's play button.
class PlaybackView {
public:
    virtual ~PlaybackView() = default;
    virtual void setPlaying(bool /*playing*/) {}
    virtual void releasePlayButton() {}
};

// Settings read at start (kept by the main window).
struct PlaySettings {
    std::uint8_t clockSource = drivers::CLOCK_INTERNAL;
    bool metronome = false;
    bool midiThru = false;
    bool externalSynth = false;
};

// One item put into a driver queue, as the feed trace reports it.
struct PlayFeedItem {
    bool conductor = false;  // conductor queue, else play queue
    std::uint8_t status = 0; // play: status byte; conductor: the command
    std::uint8_t delta = 0;  // 0-239, or 0xF8 for a 240-tick overflow
    std::uint8_t data1 = 0;  // play: key/controller/program; conductor: its data
    std::uint8_t data2 = 0;
    std::uint8_t track = 0;
    friend bool operator==(const PlayFeedItem&, const PlayFeedItem&) = default;
};

// A scheduled note release.
struct PendingNoteOff {
    std::uint32_t time = 0;
    std::uint8_t key = 0;
    std::uint8_t channel = 0;
    std::uint8_t staff = 0;
};

class ScorePlayback {
public:
    // The main window's timer 1 comes from `host` (message 4 when none can be
    // had); when it is due, the window calls onTimer(kPlayTimer).
    ScorePlayback(Score& score, drivers::DriverTable& driver, platform::HWND window,
                  const support::Host& host, PlaybackView& view);
    ~ScorePlayback(); // playing: the driver is stopped and released
    ScorePlayback(const ScorePlayback&) = delete;
    ScorePlayback& operator=(const ScorePlayback&) = delete;

    // Play from the bar line of the measure containing `from` (the first
    // visible time). Ignored while playing. false when nothing started (a
    // refusal or failure was reported; a score with nothing to sound is
    // silently not played).
    bool StartPlay(std::uint32_t from);
    // Stops the driver (which releases the sounding notes), kills the timer,
    // forgets the pending releases and gives the rights back. Nothing when idle.
    void StopPlay();
    // Timer 1: stop at the end of play, otherwise top up the queues.
    void PlayTick();
    void onTimer(int timerId);
    // Puts steps into the queues until one is full or the score is exhausted.
    // false after a store failure (the end marks are then queued).
    bool FeedQueues();

    bool playing() const { return playing_; }
    bool moreToQueue() const { return moreToQueue_; }
    std::uint32_t startTime() const { return startTime_; } // the bar line play began at
    std::uint32_t lastQueuedTime() const { return lastQueuedTime_; }
    const std::vector<PendingNoteOff>& pendingNoteOffs() const { return pending_; }

    PlaySettings settings;
    // Every item put into the driver, in order (tests, diagnostics).
    std::function<void(const PlayFeedItem&)> feedTrace;

private:
    // Start parts (playback.cpp).
    bool locateTempo(std::uint32_t s, std::uint8_t& tempo);
    bool locateMeasure(std::uint32_t s, std::uint8_t& beats, std::uint8_t& beatUnit);
    bool prepareStaves(std::uint32_t s, bool& anyActive);
    void abandon(platform::WORD number);
    void report(platform::WORD number);
    // Feed parts (playback_feed.cpp).
    bool putPlay(std::uint8_t status, std::uint8_t delta, std::uint8_t data1, std::uint8_t data2,
                 int track);
    bool putConductor(std::uint8_t command, std::uint8_t delta, std::uint8_t data);
    void putEndMarks();
    bool queueTempoMark(std::uint8_t delta);
    bool queueBarLine(std::uint8_t delta);
    void queueRelease(std::uint8_t delta);
    bool queueStaffEvent(int staff, std::uint32_t time, std::uint8_t delta);
    // Moves a staff's play position to its next sounding entry: from the entry
    // at playPage/playIndex (whose time is playNextTime) on when `stepFirst`,
    // else from the entry there itself (playNextTime then being the time of
    // the entry before it). playActive becomes 0 at the end of the list.
    bool seekSounding(int staff, bool stepFirst);
    void insertNoteOff(const PendingNoteOff& entry);

    Score& score_;
    drivers::DriverTable& driver_;
    platform::HWND window_;
    support::TimerPort& timers_;
    PlaybackView& view_;

    bool playing_ = false;
    bool moreToQueue_ = false;
    std::uint32_t startTime_ = 0;
    std::uint32_t lastQueuedTime_ = 0;
    std::uint32_t nextTempoTime_ = kNoMoreTime;
    ListPosition tempoCursor_;
    std::uint32_t nextBarTime_ = kNoMoreTime;
    ListPosition measureCursor_;
    bool meterPending_ = false;
    std::uint8_t clocksPerClick_ = 24;
    std::vector<PendingNoteOff> pending_;
};

} // namespace notation

// Starting and stopping the transport, the 100 ms tick, and the commands that
// go with them (Rewind, Fast Forward, Metronome, MIDI Thru, External
// Synthesizers, the space bar, the driver's external stop).

#include "sequencer/transport/transport.h"

#include "platform/message_numbers.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/time_format.h"
#include "support/error_handler.h"
#include "support/message_box.h"

#include <string>

namespace sequencer {

using drivers::StatusPair;

Transport::Transport(Song& song, drivers::DriverTable& driver, platform::HWND window,
                     const support::Host& host, TransportView& view)
    : song_(song), driver_(driver), window_(window), timers_(host.timers()),
      meter_(host.progress()), view_(view) {
    // Every channel maps to track 0 until the filter is set otherwise, so a kept take distributed
    // by channel lands on track 0 by default.
    filter.channelToTrackMap.fill(0);
}

Transport::~Transport() {
    // Closing the window while running: the driver stops and the rights go back,
    // so that no other program finds the device held by a window that is gone.
    if (playing_) {
        timers_.killTimer(kTransportTimer);
        driver_.MPU_STOP_SEQUENCER(window_);
        driver_.MPU_RELEASE_RIGHTS(window_);
    }
    // A take transfer runs on timer 2 apart from playing, so its timer is killed even when the
    // transport is idle; otherwise it would keep calling TransferTake on this object.
    if (transferring_) {
        timers_.killTimer(kTransferTimer);
    }
}

void Transport::report(platform::WORD number) {
    // Zero means no message, so callers can pass a StoreError or driver code unchecked.
    if (number != 0) {
        support::ERROR_HANDLER(window_, number, 0);
    }
}

void Transport::showPosition() {
    std::string text;
    // Formatting may bring a page in; the page is released whether or not a text came back.
    if (FormatTime(song_, song_.songPosition, text)) {
        view_.showPosition(text);
    }
    song_.store().ReleasePage();
}

void Transport::showTempo() {
    view_.showTempo(song_.currentTempo.entry.tempo);
}

// The tempo and meter at the song position, after it moved while stopped.
void Transport::lookUpPosition() {
    // FindMeter is not tried when FindTempo fails; either way the page is released before the
    // report, and the display is left unchanged on failure.
    if (!FindTempo(song_, song_.songPosition) || !FindMeter(song_, song_.songPosition)) {
        song_.store().ReleasePage();
        report(StoreError(song_));
        return;
    }
    song_.store().ReleasePage();
    showPosition();
    showTempo();
}

// ---- Start -----------------------------------------------------------------------------

void Transport::abandonStart(platform::WORD number) {
    // Undoes a start in any of its stages: the feed stops, a record buffer is dropped, the rights
    // go back and handedFlags_ is reset so the next PreparePlayback hands every track's settings
    // afresh.
    feedActive_ = false;
    if (recording_) {
        recordBuffer_.ClearRecordBuffer();
    }
    recording_ = false;
    driver_.MPU_RELEASE_RIGHTS(window_);
    handedFlags_.fill({});
    // Killing the timer is harmless when it was never started.
    timers_.killTimer(kTransportTimer);
    report(number);
}

bool Transport::StartTransport(bool record) {
    if (playing_) {
        return false;
    }
    // The output device's warning was shown when the program started; a play
    // run reports only a refusal.
    const StatusPair rights = StatusPair::Unpack(driver_.MPU_GET_RIGHTS(window_));
    if (!rights.success) {
        report(rights.message);
        return false;
    }
    // The timer runs before the queues are filled, but onTimer ignores its ticks until playing_ is
    // set below.
    if (!timers_.startTimer(kTransportTimer, kTimerPeriodMs)) {
        driver_.MPU_RELEASE_RIGHTS(window_);
        report(msg::kNoTimer);
        return false;
    }
    const std::uint32_t start = song_.songPosition;
    if (record) {
        if (!recordBuffer_.CreateRecordBuffer()) {
            recordBuffer_.ClearRecordBuffer();
            driver_.MPU_RELEASE_RIGHTS(window_);
            timers_.killTimer(kTransportTimer);
            report(msg::kTempFile);
            return false;
        }
        // A new take starts writing at record page 1 with its clock at the start position.
        writePage_ = 1;
        somethingRecorded_ = false;
        recordTime_ = start;
        hangingNotes_.fill({});
    }
    // The feed's end item depends on it.
    recording_ = record;
    outputTime_ = start;
    // A 240-tick wait repeats the previous item of each queue; seeding both with no-ops makes a
    // wait before any real item harmless.
    lastPlay_ = FeedItem{false, drivers::kStatusNop};
    lastConductor_ = FeedItem{true, drivers::kConductNop};
    driverError_ = 0;

    // PreparePlayback may leave a page held on failure, so it is released before the start is
    // abandoned.
    if (!PreparePlayback(start)) {
        song_.store().ReleasePage();
        abandonStart(StoreError(song_));
        return false;
    }
    // Must be set before FeedDriver, which does nothing while the feed is off.
    feedActive_ = true;
    if (!FeedDriver()) {
        abandonStart(StoreError(song_));
        return false;
    }
    const MeterEntry& meter = song_.currentMeter.entry;
    // Clocks per click are 96 divided by the beat size, a size of 0 counting as 1: beatSize 4
    // gives 24, beatSize 8 gives 12.
    const StatusPair started = StatusPair::Unpack(driver_.MPU_START_SEQUENCER(
        window_, start, record ? 1 : 0, syncMode_, metronomeOn_, BeatsPerMeasure(meter),
        96u / (meter.beatSize == 0 ? 1u : meter.beatSize), song_.currentTempo.entry.tempo, 0, 1, 0,
        midiThruOn_, externalSynths_));
    if (!started.success) {
        abandonStart(msg::kPortProblem);
        return false;
    }
    // Set only after the driver has started, so no tick runs against a half-started transport.
    playing_ = true;
    view_.setRunning(true);
    showPosition();
    showTempo();
    view_.redrawTrackRow(view_.currentTrack());
    return true;
}

// ---- Stop ------------------------------------------------------------------------------

void Transport::StopTransport(bool reachedEnd) {
    if (!playing_) {
        return;
    }
    // The timer goes first so no tick interleaves with the stop.
    timers_.killTimer(kTransportTimer);
    const std::uint32_t stoppedAt = driver_.MPU_STOP_SEQUENCER(window_);
    // At the song's end outputTime_ is where the written feed ended; on any other stop the
    // driver's stop time is used.
    song_.songPosition = reachedEnd ? outputTime_ : stoppedAt;
    feedActive_ = false;
    showPosition();

    // recording_ is cleared before the drain, so whether to clear the buffer is kept aside.
    const bool wasRecording = recording_;
    if (recording_) {
        recording_ = false;
        // The driver keeps what arrived since the last tick until the rights go
        // back: it is drained before the question, so that a take played
        // entirely within the last tick is still offered.
        if (!DrainRecordData(true)) {
            report(recordBuffer_.lastError());
        } else if (somethingRecorded_ &&
                   support::ERROR_HANDLER(window_, msg::kKeepTake, 0) == support::IDYES) {
            keepTake();
        }
    }
    if (wasRecording) {
        recordBuffer_.ClearRecordBuffer();
    }
    playing_ = false;
    // Rights go back only after the drain, since the driver holds recorded input until then.
    driver_.MPU_RELEASE_RIGHTS(window_);
    handedFlags_.fill({});
    view_.setRunning(false);
    hangingNotes_.fill({});
    showPosition();
    showTempo();
    view_.redrawTrackRow(view_.currentTrack());
}

// ---- The 100 ms tick -------------------------------------------------------------------

void Transport::TransportTick() {
    song_.songPosition = driver_.MPU_CURRENT_TIME();
    const StatusPair done = StatusPair::Unpack(driver_.MPU_DONE_PLAYING(window_));
    driverError_ = done.message;
    // While recording, the end of the song does not stop the transport; only a driver error does,
    // so a take can run past the last event.
    if (done.success && (!recording_ || driverError_ != 0)) {
        StopTransport(true);
        playing_ = false;
        report(driverError_);
        return;
    }
    showPosition();

    // Only with the internal clock does the tempo follow the map; kAllBits means no further
    // change, so the lookup stops once the last change is passed.
    if (syncMode_ == drivers::CLOCK_INTERNAL && song_.currentTempo.nextChangeTime != kAllBits &&
        song_.songPosition >= song_.currentTempo.nextChangeTime) {
        if (FindTempo(song_, song_.songPosition)) {
            showTempo();
        }
        song_.store().ReleasePage();
    }

    if (recording_ && !DrainRecordData(false)) {
        // The error is read first, because StopTransport and ClearRecordBuffer come before the
        // report.
        const platform::WORD code = recordBuffer_.lastError();
        // Clearing recording_ first makes StopTransport skip its drain and the Keep Take question.
        recording_ = false;
        StopTransport(false);
        recordBuffer_.ClearRecordBuffer();
        report(code);
        return;
    }
    // playing_ is false here if the tick already stopped above.
    if (playing_ && !FeedDriver()) {
        // The feed ends where it failed; the driver plays what it has.
        feedActive_ = false;
        report(StoreError(song_));
    }
    // The reel cycles through frames 0, 1, 2.
    reelFrame_ = static_cast<std::uint8_t>((reelFrame_ + 1) % 3);
    view_.showReelFrame(reelFrame_);
    report(driverError_);
}

void Transport::onTimer(int timerId) {
    // A tick that arrives after a stop is ignored.
    if (timerId == kTransportTimer && playing_) {
        TransportTick();
    } else if (timerId == kTransferTimer) {
        TransferTake();
    }
}

// ---- Commands --------------------------------------------------------------------------

bool Transport::RefuseWhileRunning() {
    if (!playing_) {
        return false;
    }
    report(msg::kWhilePlaying);
    return true;
}

void Transport::Rewind() {
    if (playing_) {
        return;
    }
    song_.songPosition = 0;
    lookUpPosition();
}

void Transport::FastForward() {
    if (playing_) {
        return;
    }
    // The sum is taken in 64 bits and clamped: a position of kAllBits minus 50 plus 120 becomes
    // kAllBits.
    const std::uint64_t moved = std::uint64_t{song_.songPosition} + kFastForwardTicks;
    song_.songPosition = moved > kAllBits ? kAllBits : static_cast<std::uint32_t>(moved);
    lookUpPosition();
}

void Transport::SpaceBar() {
    if (playing_) {
        StopTransport(false);
    } else {
        // The space bar starts a recording, not a plain play.
        StartTransport(true);
    }
}

void Transport::OnExternalStop() {
    // Not the song's end, so the position comes from the driver's stop time.
    StopTransport(false);
}

void Transport::ToggleMetronome() {
    const platform::WORD wanted = metronomeOn_ != 0 ? 0 : 1;
    // The flag and the check mark change only when the driver accepts the new value; a refusal
    // leaves both as they were.
    if (driver_.MPU_SET_METRONOME(window_, wanted) != 0) {
        metronomeOn_ = static_cast<std::uint8_t>(wanted);
        view_.setCheck(cmd::kMetronome, wanted != 0);
    }
}

void Transport::ToggleMidiThru() {
    const platform::WORD wanted = midiThruOn_ != 0 ? 0 : 1;
    if (driver_.MPU_SET_MIDI_THRU(window_, wanted) != 0) {
        midiThruOn_ = static_cast<std::uint8_t>(wanted);
        view_.setCheck(cmd::kMidiThru, wanted != 0);
    }
}

void Transport::ToggleExternalSynths() {
    // No driver call here: the value reaches the driver at the next StartTransport.
    externalSynths_ = externalSynths_ != 0 ? 0 : 1;
    view_.setCheck(cmd::kExternalSynths, externalSynths_ != 0);
}

bool Transport::OnCommand(int commandId) {
    // Every id this class owns returns true even when its command was ignored, such as Rewind
    // while running.
    switch (commandId) {
    case cmd::kPlay:
        StartTransport(false);
        return true;
    case cmd::kRecord:
        StartTransport(true);
        return true;
    case cmd::kStop:
        StopTransport(false);
        return true;
    case cmd::kRewind:
        Rewind();
        return true;
    case cmd::kFastForward:
        FastForward();
        return true;
    case cmd::kSpaceBar:
        SpaceBar();
        return true;
    case cmd::kMetronome:
        ToggleMetronome();
        return true;
    case cmd::kMidiThru:
        ToggleMidiThru();
        return true;
    case cmd::kExternalSynths:
        ToggleExternalSynths();
        return true;
    default:
        return false;
    }
}

} // namespace sequencer

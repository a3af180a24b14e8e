// Play and Stop for the score, and the 100 ms timer that keeps the driver's
// queues filled while playing. The queue feeder is in playback_feed.cpp.

#include "notation/score/playback/playback.h"

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_store.h"
#include "notation/score/playback/playback_cursor.h"
#include "platform/message_numbers.h"
#include "support/error_handler.h"

namespace notation {

using drivers::StatusPair;
using platform::WORD;

namespace {

// The tempo a score that lost its marks plays at (a new score's first mark).
constexpr std::uint8_t kDefaultTempo = 100;

// A byte-sized signed setting in the low byte of a driver argument word.
WORD SignedByteWord(std::int8_t v) {
    return static_cast<WORD>(static_cast<std::uint8_t>(v));
}

} // namespace

std::uint8_t PlayableTempo(std::uint8_t quarterTempo) {
    // A mark of a slow beat unit and a small count computes to 0 quarter notes
    // per minute; the driver divides by the tempo, so the slowest it takes is 1.
    return quarterTempo == 0 ? std::uint8_t{1} : quarterTempo;
}

std::uint8_t ClocksPerClick(std::uint8_t beatUnit) {
    // 96 / the beat unit; a unit of 0 (a damaged measure) clicks quarter notes,
    // and units above 96 click every MIDI clock rather than never.
    if (beatUnit == 0) {
        return 24;
    }
    const unsigned clocks = 96u / beatUnit;
    return static_cast<std::uint8_t>(clocks == 0 ? 1u : clocks);
}

ScorePlayback::ScorePlayback(Score& score, drivers::DriverTable& driver, platform::HWND window,
                             const support::Host& host, PlaybackView& view)
    : score_(score), driver_(driver), window_(window), timers_(host.timers()), view_(view) {
    pending_.reserve(kPendingNoteOffRoom);
}

ScorePlayback::~ScorePlayback() {
    // The window closes while playing: the driver stops (releasing its notes)
    // and the rights go back, so that no other program finds the device held.
    if (playing_) {
        timers_.killTimer(kPlayTimer);
        driver_.MPU_STOP_SEQUENCER(window_);
        driver_.MPU_RELEASE_RIGHTS(window_);
    }
}

void ScorePlayback::report(WORD number) {
    if (number != 0) {
        support::ERROR_HANDLER(window_, number, 0);
    }
}

// A start that cannot go on: the rights go back, the timer goes, the play
// button is released and the reason (if any) is shown.
void ScorePlayback::abandon(WORD number) {
    score_.ReleasePages();
    driver_.MPU_RELEASE_RIGHTS(window_);
    timers_.killTimer(kPlayTimer);
    pending_.clear();
    moreToQueue_ = false;
    for (std::uint32_t s = 0; s < score_.staffCount; ++s) {
        score_.staves[s].playActive = 0;
    }
    view_.releasePlayButton();
    report(number);
}

// The tempo in force at s (the last mark at or before it) and the cursor on
// the mark after it.
bool ScorePlayback::locateTempo(std::uint32_t s, std::uint8_t& tempo) {
    tempo = kDefaultTempo;
    nextTempoTime_ = kNoMoreTime;
    tempoCursor_ = {};
    ListPosition at;
    if (!FindTempo(score_, s, at)) {
        return false;
    }
    ListPosition first = at; // the first mark at or after s
    bool firstExists = false;
    if (!SettleOnRecord(score_, ScoreList::Tempo, first, firstExists)) {
        return false;
    }
    TempoMark mark;
    if (firstExists && !ReadRecord(score_, first, mark)) {
        return false;
    }
    ListPosition inForce = first;
    bool haveInForce = firstExists && mark.time == s;
    if (!haveInForce) {
        inForce = at;
        if (!StepToPreviousRecord(score_, ScoreList::Tempo, inForce, haveInForce)) {
            return false;
        }
    }
    ListPosition next = first;
    bool nextExists = firstExists && !haveInForce;
    if (haveInForce) {
        TempoMark inForceMark;
        if (!ReadRecord(score_, inForce, inForceMark)) {
            return false;
        }
        tempo = inForceMark.quarterTempo;
        next = inForce;
        if (!StepToNextRecord(score_, ScoreList::Tempo, next, nextExists)) {
            return false;
        }
    }
    if (nextExists) {
        TempoMark nextMark;
        if (!ReadRecord(score_, next, nextMark)) {
            return false;
        }
        nextTempoTime_ = nextMark.time;
        tempoCursor_ = next;
    }
    tempo = PlayableTempo(tempo);
    return true;
}

// The meter of the measure starting at s; the next bar line is its end, and
// the measure cursor moves to the measure that starts there.
bool ScorePlayback::locateMeasure(std::uint32_t s, std::uint8_t& beats, std::uint8_t& beatUnit) {
    MeasureFind found;
    if (!FindMeasure(score_, s, found)) {
        return false;
    }
    beats = found.record.beats;
    beatUnit = found.record.beatUnit;
    measureCursor_ = found.at;
    bool exists = false;
    if (!StepToNextRecord(score_, ScoreList::Measure, measureCursor_, exists)) {
        return false;
    }
    nextBarTime_ = exists ? found.start + found.record.length : kNoMoreTime;
    return true;
}

// Hands every staff's settings to the driver and puts each staff's play
// position on its first sounding entry at or after s.
bool ScorePlayback::prepareStaves(std::uint32_t s, bool& anyActive) {
    pending_.clear();
    anyActive = false;
    for (std::uint32_t staff = 0; staff < score_.staffCount; ++staff) {
        StaffRecord& record = score_.staves[staff];
        driver_.MPU_SET_REAL_TIME_FLAGS(
            window_, static_cast<WORD>(staff), SignedByteWord(record.transpose()),
            SignedByteWord(record.volume()), record.channel(), record.mute());
        record.playActive = 0;
        if (record.firstPage == 0) {
            continue;
        }
        SymbolFind found;
        if (!FindSymbol(score_, static_cast<int>(staff), std::int64_t{s} - 1, found)) {
            return false;
        }
        const std::uint8_t* page = score_.symbolStore.GetPage(found.at.page);
        if (page == nullptr) {
            return score_.Fail(score_.symbolStore);
        }
        if (found.at.index >= EntryCount(page)) {
            continue; // nothing at or after s
        }
        // Enter the list on the entry before the first candidate, so that the
        // common walk adds the candidate's own delta.
        record.playPage = found.at.page;
        record.playIndex = static_cast<std::uint16_t>(found.at.index);
        record.playNextTime = found.timeBefore;
        if (!seekSounding(static_cast<int>(staff), false)) {
            return false;
        }
        anyActive = anyActive || record.playActive != 0;
    }
    return true;
}

bool ScorePlayback::StartPlay(std::uint32_t from) {
    if (playing_) {
        return false;
    }
    // Play starts at the bar line of the measure shown first.
    std::uint32_t s = 0;
    std::uint32_t number = 0;
    std::uint8_t tempo = kDefaultTempo;
    if (!MeasureStartAt(score_, from, s, number) || !locateTempo(s, tempo)) {
        score_.ReleasePages();
        view_.releasePlayButton();
        report(score_.lastError());
        return false;
    }
    startTime_ = s;

    const StatusPair rights = StatusPair::Unpack(driver_.MPU_GET_RIGHTS(window_));
    if (!rights.success) {
        score_.ReleasePages();
        view_.releasePlayButton();
        report(rights.message);
        return false;
    }
    if (!timers_.startTimer(kPlayTimer, kPlayTimerPeriodMs)) {
        score_.ReleasePages();
        driver_.MPU_RELEASE_RIGHTS(window_);
        view_.releasePlayButton();
        report(msg::kNoTimer);
        return false;
    }

    std::uint8_t beats = 4;
    std::uint8_t beatUnit = 4;
    meterPending_ = false;
    lastQueuedTime_ = s;
    bool anyActive = false;
    if (!locateMeasure(s, beats, beatUnit) || !prepareStaves(s, anyActive)) {
        abandon(score_.lastError());
        return false;
    }
    moreToQueue_ = anyActive;
    if (!anyActive) {
        abandon(0); // nothing sounds from here on: nothing is shown
        return false;
    }
    if (!FeedQueues()) {
        abandon(score_.lastError());
        return false;
    }
    score_.ReleasePages();
    const StatusPair started = StatusPair::Unpack(
        driver_.MPU_START_SEQUENCER(window_, s, 0, settings.clockSource, settings.metronome ? 1 : 0,
                                    beats, ClocksPerClick(beatUnit), tempo, 0, 1, 0,
                                    settings.midiThru ? 1 : 0, settings.externalSynth ? 1 : 0));
    if (!started.success) {
        abandon(msg::kPortProblem);
        return false;
    }
    playing_ = true;
    view_.setPlaying(true);
    return true;
}

void ScorePlayback::StopPlay() {
    if (!playing_) {
        return;
    }
    driver_.MPU_STOP_SEQUENCER(window_); // releases every sounding note
    timers_.killTimer(kPlayTimer);
    pending_.clear();
    playing_ = false;
    moreToQueue_ = false;
    for (std::uint32_t s = 0; s < score_.staffCount; ++s) {
        score_.staves[s].playActive = 0;
    }
    driver_.MPU_RELEASE_RIGHTS(window_);
    score_.ReleasePages();
    view_.setPlaying(false);
    view_.releasePlayButton();
}

void ScorePlayback::PlayTick() {
    const StatusPair done = StatusPair::Unpack(driver_.MPU_DONE_PLAYING(window_));
    if (done.success) {
        StopPlay();
    }
    if (!playing_) {
        report(done.message);
        return;
    }
    // A store failure ends the queues with their end marks; play then stops by
    // itself at the end of what was queued.
    FeedQueues();
    score_.ReleasePages();
}

void ScorePlayback::onTimer(int timerId) {
    if (timerId == kPlayTimer && playing_) {
        PlayTick();
    }
}

} // namespace notation

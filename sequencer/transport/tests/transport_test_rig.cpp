/*
 * Builds the transport test rig: the transport runs over a fresh song, and its timers and progress
 * box are replaced by fakes driven from the virtual clock. RigTimers only records which timer ids
 * are running. Run() advances the driver clock one millisecond at a time and calls the transport's
 * timer handler each period while its timer runs. When the transport opens the progress box,
 * RigMeter calls the transfer-timer handler in a loop until endMeter. Start() remembers the clock
 * and song position so that SongTickOf can map a capture line's time back to a song tick, and the
 * free functions pick lines out of the capture by MIDI status.
 */
#include "sequencer/transport/tests/transport_test_rig.h"

#include "platform/mmsystem.h"
#include "sequencer/model/track_ops.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sequencer::test {

bool RigTimers::startTimer(int id, unsigned periodMs) {
    // Every timer the transport asks for must use the rig's one period.
    EXPECT_EQ(periodMs, kTimerPeriodMs);
    if (refuse) {
        return false;
    }
    running.insert(id);
    return true;
}

void RigMeter::runMeter(platform::HWND, int titleId) {
    shown.push_back(static_cast<platform::WORD>(titleId));
    ended = false;
    // The box's own message loop: the window's timer 2 keeps arriving.
    for (int guard = 0; !ended && guard < 100000; ++guard) {
        // The transfer must keep its timer running until it ends the meter, and kill it
        // afterwards.
        ASSERT_TRUE(timers->running.count(kTransferTimer) != 0);
        transport->onTimer(kTransferTimer);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(timers->running.count(kTransferTimer), 0u);
}

TransportRig::TransportRig()
    : transport(song, driver.drv(), driver.window(), host.withTimers(timers).withProgress(meter),
                view) {
    EXPECT_TRUE(store.Create());
    EXPECT_TRUE(NewSong(song));
    meter.transport = &transport;
    meter.timers = &timers;
    transport.feedTrace = [this](const FeedItem& item) { fed.push_back(item); };
}

TransportRig::~TransportRig() {
    // Stops the transport first, while the song's store still exists.
    transport.StopTransport();
    store.ReleasePage();
    store.DeleteStore();
}

void TransportRig::Note(int track, std::uint32_t time, std::uint32_t duration, std::uint8_t key,
                        std::uint8_t velocity, std::uint8_t channel) {
    ASSERT_TRUE(
        InsertEvent(song, track, EventRecord{time, duration, kNoteKind, channel, key, velocity}));
    store.ReleasePage();
}

void TransportRig::Event(int track, std::uint32_t time, std::uint8_t kind, std::uint8_t data1,
                         std::uint8_t data2, std::uint8_t channel) {
    ASSERT_TRUE(InsertEvent(song, track, EventRecord{time, 0, kind, channel, data1, data2}));
    store.ReleasePage();
}

bool TransportRig::Start(bool record) {
    startMs_ = platform::timeGetTime();
    startTick_ = song.songPosition;
    sinceTimerMs_ = 0;
    return transport.StartTransport(record);
}

void TransportRig::Run(std::uint32_t ms) {
    for (std::uint32_t i = 0; i < ms; ++i) {
        driver.Advance(1);
        // Counted from Start(), so the first timer call comes one full period after it.
        if (++sinceTimerMs_ == kTimerPeriodMs) {
            sinceTimerMs_ = 0;
            if (timers.running.count(kTransportTimer) != 0) {
                transport.onTimer(kTransportTimer);
            }
        }
    }
}

void TransportRig::RunToTick(std::uint32_t tick) {
    // Capped at a virtual 600 000 ms, so a clock that never reaches the tick fails the assertion
    // instead of hanging.
    for (int ms = 0; ms < 600000 && driver.drv().MPU_CURRENT_TIME() < tick; ++ms) {
        Run(1);
    }
    ASSERT_GE(driver.drv().MPU_CURRENT_TIME(), tick);
}

void TransportRig::RunToEnd() {
    for (int ms = 0; ms < 600000 && transport.playing(); ms += 100) {
        Run(100);
    }
    ASSERT_FALSE(transport.playing());
}

std::uint32_t TransportRig::SongTickOf(const CaptureLine& line) const {
    // The song's tempo stays 100 in these tests: 600 ms a beat, 5 ms a tick.
    const double elapsed = line.ms - startMs_;
    return startTick_ + static_cast<std::uint32_t>(std::floor(elapsed / 5.0 + 1e-9)) - 1;
}

std::vector<CaptureLine> WhilePlaying(const std::vector<CaptureLine>& lines) {
    std::vector<CaptureLine> kept;
    bool started = false;
    for (const CaptureLine& line : lines) {
        // Lines before MIDI Start (0xFA) are dropped, MIDI Stop (0xFC) ends the scan, and MIDI
        // clocks (0xF8) are left out.
        if (line.bytes == drivers::testing::Bytes({0xFA})) {
            started = true;
        } else if (line.bytes == drivers::testing::Bytes({0xFC})) {
            break;
        } else if (started && !(line.bytes.size() == 1 && line.bytes[0] == 0xF8)) {
            kept.push_back(line);
        }
    }
    return kept;
}

std::vector<CaptureLine> AfterStop(const std::vector<CaptureLine>& lines) {
    std::vector<CaptureLine> kept;
    bool stopped = false;
    for (const CaptureLine& line : lines) {
        if (stopped) {
            kept.push_back(line);
        }
        // Set after the check, so the Stop line itself is not kept.
        stopped = stopped || line.bytes == drivers::testing::Bytes({0xFC});
    }
    return kept;
}

std::vector<CaptureLine> NoteOns(const std::vector<CaptureLine>& lines) {
    std::vector<CaptureLine> kept;
    for (const CaptureLine& line : drivers::testing::WithStatus(lines, 0x90, 0x9F)) {
        if (line.bytes.size() == 3 && line.bytes[2] != 0) {
            kept.push_back(line);
        }
    }
    return kept;
}

std::vector<CaptureLine> Releases(const std::vector<CaptureLine>& lines) {
    std::vector<CaptureLine> kept;
    for (const CaptureLine& line : drivers::testing::WithStatus(lines, 0x80, 0x9F)) {
        // A status in 0x80–0x8F is a note-off at any velocity; one in 0x90–0x9F counts only with
        // velocity 0.
        if (line.bytes.size() == 3 && (line.bytes[0] < 0x90 || line.bytes[2] == 0)) {
            kept.push_back(line);
        }
    }
    return kept;
}

} // namespace sequencer::test

// An imported score played by score playback through the real K3_MULTI into
// the capture device on the virtual clock sounds the source file's notes at
// their quantised times and written lengths, on their channels and keys.

#include "drivers/tests/driver_rig.h"
#include "notation/score/playback/playback.h"
#include "notation/score/import/tests/import_test_builders.h"
#include "platform/mmsystem.h"
#include "support/scripted_message_port.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace notation::test {
namespace {

using drivers::testing::CaptureLine;

// The note-ons and note-offs between the driver's MIDI Start and Stop.
std::vector<CaptureLine> PlayedNotes(const std::vector<CaptureLine>& lines) {
    std::vector<CaptureLine> kept;
    bool started = false;
    for (const CaptureLine& line : lines) {
        if (line.bytes == std::vector<std::uint8_t>{0xFA}) {
            started = true;
        } else if (line.bytes == std::vector<std::uint8_t>{0xFC}) {
            break;
        } else if (started && line.bytes.size() == 3 && (line.bytes[0] & 0xE0) == 0x80) {
            kept.push_back(line);
        }
    }
    return kept;
}

using Sounded = std::tuple<std::uint32_t, std::uint8_t, std::uint8_t,
                           std::uint8_t>; // tick, status, key, velocity

TEST(ImportPlayback, AnImportedScoreSoundsItsSourceNotes) {
    const Bytes file = MidiFile({
        MidiTrack().timeSig(0, 4, 2).tempo(0, 500000).end(), // 120 quarters a minute
        MidiTrack()
            .note(0, 60, 118, 100)  // a quarter, a little short
            .note(2, 64, 240, 90)   // a half
            .note(0, 67, 365, 80)   // a dotted half across the bar line: tied
            .note(240, 72, 120, 70) // after a rest
            .on(0, 76, 60)
            .off(60, 76)
            .end(),
        MidiTrack().note(0, 36, 480, 100, 1).note(16, 43, 470, 100, 1).end(),
    });

    store::test::PrivateTempDir tempDir;
    drivers::testing::DriverRig driver;
    support::ScriptedMessagePort messages;
    Score score;
    TestGlyphWidths(score);
    std::vector<ImportedNote> source;
    ImportOptions options;
    options.notes = &source;
    ASSERT_EQ(LoadImportedBytes(file, 1, score, options), 0);
    ExpectConsistent(score, source);

    // What the source says should sound: each note at its time on the grid for
    // its written length, on the channel of its own events.
    std::vector<Sounded> expected;
    for (const ImportedNote& n : source) {
        const std::uint32_t t = QuantizeTime(n.time);
        const auto status = static_cast<std::uint8_t>(0x90 | n.channel);
        const std::uint8_t velocity = n.key == 60   ? 100
                                      : n.key == 64 ? 90
                                      : n.key == 67 ? 80
                                      : n.key == 72 ? 70
                                      : n.key == 76 ? 60
                                                    : 100;
        expected.emplace_back(t, status, n.key, velocity);
        expected.emplace_back(t + ChooseWrittenLength(n.duration).ticks, status, n.key, 0);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(source.size(), 7u);

    support::HeadlessHost host;
    const support::LoopTimers& timers = host.loopTimers();
    PlaybackView view;
    ScorePlayback play(score, driver.drv(), driver.window(), host, view);
    const double startMs = platform::timeGetTime();
    ASSERT_TRUE(play.StartPlay(0));
    std::uint32_t sinceTimer = 0;
    for (int ms = 0; ms < 60000 && play.playing(); ++ms) {
        driver.Advance(1);
        if (++sinceTimer == kPlayTimerPeriodMs) {
            sinceTimer = 0;
            if (timers.running(kPlayTimer)) {
                play.onTimer(kPlayTimer);
            }
        }
    }
    ASSERT_FALSE(play.playing());
    EXPECT_TRUE(messages.shown.empty());

    // At 120 quarters a minute a tick lasts 60000 / (120 * 120) ms; an item
    // due at tick T goes out at the driver's tick T + 1.
    const double msPerTick = 60000.0 / (120.0 * 120.0);
    std::vector<Sounded> heard;
    for (const CaptureLine& line : PlayedNotes(driver.Finish())) {
        const double ticks = (line.ms - startMs) / msPerTick - 1;
        heard.emplace_back(static_cast<std::uint32_t>(std::lround(ticks)), line.bytes[0],
                           line.bytes[1], line.bytes[2]);
        EXPECT_NEAR(ticks, std::round(ticks), 0.6);
    }
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, expected);
}

} // namespace
} // namespace notation::test

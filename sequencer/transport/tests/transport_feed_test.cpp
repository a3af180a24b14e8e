// The driver feed, played by the real K3_MULTI into the capture device: the
// order of items at equal times, 240-tick bridging, looping tracks, the end of
// the song, and settings changed while playing.

#include "platform/pc.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/transport/tests/transport_test_rig.h"

#include <gtest/gtest.h>

namespace sequencer::test {
namespace {

using drivers::testing::Bytes;

constexpr std::uint8_t kNop = 0xF8;
constexpr std::uint8_t kWait240 = 0xF8;

std::vector<FeedItem> Queue(const std::vector<FeedItem>& fed, bool conductor) {
    std::vector<FeedItem> out;
    for (const FeedItem& item : fed) {
        if (item.conductor == conductor) {
            out.push_back(item);
        }
    }
    return out;
}

// (status, delta) of each item of one queue.
std::vector<std::pair<int, int>> Steps(const std::vector<FeedItem>& items) {
    std::vector<std::pair<int, int>> out;
    for (const FeedItem& item : items) {
        out.emplace_back(item.status, item.delta);
    }
    return out;
}

TEST(Feed, A500TickGapIsTwo240TickWaitsInBothQueuesThenDelta20) {
    TransportRig rig;
    rig.Event(0, 0, kControlKind, 7, 100);
    rig.Event(0, 500, kControlKind, 7, 50);
    ASSERT_TRUE(rig.Start(false));
    rig.RunToEnd();

    using P = std::pair<int, int>;
    EXPECT_EQ(
        Steps(Queue(rig.fed, false)),
        (std::vector<P>{{0xB0, 0}, {0xB0, kWait240}, {0xB0, kWait240}, {0xB0, 20}, {0xFC, 0}}));
    EXPECT_EQ(
        Steps(Queue(rig.fed, true)),
        (std::vector<P>{{kNop, 0}, {kNop, kWait240}, {kNop, kWait240}, {kNop, 20}, {0xFC, 0}}));
    // Reaching the end puts the position at the time of the last item.
    EXPECT_EQ(rig.song.songPosition, 500u);

    const auto lines = drivers::testing::WithStatus(WhilePlaying(rig.Finish()), 0xB0, 0xBF);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].bytes, Bytes({0xB0, 7, 100}));
    EXPECT_EQ(rig.SongTickOf(lines[0]), 0u);
    EXPECT_EQ(lines[1].bytes, Bytes({0xB0, 7, 50}));
    EXPECT_EQ(rig.SongTickOf(lines[1]), 500u);
}

TEST(Feed, NoteOffGoesBeforeANoteOnOfTheSameTick) {
    TransportRig rig;
    rig.Note(0, 0, 100, 60, 90);
    rig.Note(0, 100, 50, 60, 80);
    ASSERT_TRUE(rig.Start(false));
    rig.RunToEnd();
    const auto lines = drivers::testing::WithStatus(WhilePlaying(rig.Finish()), 0x90, 0x9F);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].bytes, Bytes({0x90, 60, 90}));
    EXPECT_EQ(lines[1].bytes, Bytes({0x90, 60, 0}));
    EXPECT_EQ(lines[2].bytes, Bytes({0x90, 60, 80}));
    EXPECT_EQ(lines[3].bytes, Bytes({0x90, 60, 0}));
    EXPECT_EQ(rig.SongTickOf(lines[1]), 100u);
    EXPECT_EQ(rig.SongTickOf(lines[2]), 100u);
    EXPECT_EQ(rig.SongTickOf(lines[3]), 150u);
}

TEST(Feed, TracksOfTheSameTickGoInTrackOrder) {
    TransportRig rig;
    rig.Event(5, 240, kProgramKind, 5, 0, 5);
    rig.Event(2, 240, kProgramKind, 2, 0, 2);
    rig.Event(40, 240, kProgramKind, 40, 0, 9);
    rig.Event(2, 241, kProgramKind, 3, 0, 2);
    ASSERT_TRUE(rig.Start(false));
    rig.RunToEnd();
    const auto lines = drivers::testing::WithStatus(rig.Finish(), 0xC0, 0xCF);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].bytes, Bytes({0xC2, 2}));
    EXPECT_EQ(lines[1].bytes, Bytes({0xC5, 5}));
    EXPECT_EQ(lines[2].bytes, Bytes({0xC9, 40}));
    EXPECT_EQ(lines[3].bytes, Bytes({0xC2, 3}));
    EXPECT_EQ(rig.fed[0], (FeedItem{false, 0xF8, kWait240, 0, 0, 0})); // the first item: a wait
}

// A meter change, a tempo change and a note at one tick: the meter's two
// conductor items first, then the tempo, then the note.
TEST(Feed, MeterWinsOverTempoWhichWinsOverANoteAtTheSameTick) {
    TransportRig rig;
    ASSERT_TRUE(
        InsertMeter(rig.song, MeterEntry{3, 8, 1, 0, 0})); // 3/8 from the second measure (tick 480)
    ASSERT_TRUE(InsertTempo(rig.song, TempoEntry{200, 480}));
    rig.store.ReleasePage();
    rig.Note(0, 480, 60, 64);
    rig.Note(0, 480 + 120, 60, 65); // a beat later at the new tempo
    ASSERT_TRUE(rig.Start(false));
    rig.RunToEnd();

    const auto conductor = Queue(rig.fed, true);
    ASSERT_GE(conductor.size(), 5u);
    // Two 240-tick waits bring both queues to 480.
    EXPECT_EQ(conductor[2], (FeedItem{true, 0xE6, 0, 3, 0, 0}));
    EXPECT_EQ(conductor[3], (FeedItem{true, 0xE4, 0, 12, 0, 0})); // 96 / 8
    EXPECT_EQ(conductor[4], (FeedItem{true, 0xE0, 0, 200, 0, 0}));
    const auto play = Queue(rig.fed, false);
    ASSERT_GE(play.size(), 6u);
    EXPECT_EQ(play[5], (FeedItem{false, 0x90, 0, 64, 100, 0}));

    // On the capture: the second note comes 120 ticks at tempo 200 (300 ms a
    // beat) after the first, not 600 ms.
    const auto notes = NoteOns(rig.Finish());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[1].ms - notes[0].ms, 300.0, 3.0);
}

// The metronome's accents follow the meter map: 4/4 for one measure, then 3/4.
TEST(Feed, MeterChangesReachTheMetronome) {
    platform::ResetPortBus();
    TransportRig rig;
    ASSERT_TRUE(InsertMeter(rig.song, MeterEntry{3, 4, 1, 0, 0}));
    rig.store.ReleasePage();
    rig.Note(0, 1920, 10, 60);
    rig.transport.ToggleMetronome();
    ASSERT_TRUE(rig.transport.metronomeOn());
    ASSERT_TRUE(rig.Start(false));
    std::vector<std::pair<std::uint32_t, bool>> clicks; // tick, accented
    bool sounding = false;
    while (rig.transport.playing()) {
        rig.Run(1);
        const bool now = platform::Speaker().sounding();
        if (now && !sounding) {
            clicks.emplace_back(rig.driver.drv().MPU_CURRENT_TIME() - 1,
                                platform::Speaker().divisor() == 568u);
        }
        sounding = now;
    }
    using C = std::pair<std::uint32_t, bool>;
    const std::vector<C> expected = {
        {0, true},     {120, false}, {240, false},  {360, false},  {480, true},  {600, false},
        {720, false},  {840, true},  {960, false},  {1080, false}, {1200, true}, {1320, false},
        {1440, false}, {1560, true}, {1680, false}, {1800, false}, {1920, true}};
    EXPECT_EQ(clicks, expected);
}

TEST(Feed, ALoopingTrackStartsItsNextPassWhereItsLastNoteEnded) {
    TransportRig rig;
    rig.Note(0, 0, 480, 60);
    rig.Note(0, 480, 480, 62); // the pass ends at 960
    rig.song.tracks[0].setLoop(1);
    ASSERT_TRUE(rig.Start(false));
    rig.RunToTick(2400);
    rig.transport.StopTransport();
    EXPECT_EQ(rig.song.tracks[0].loopOffset() % 960u, 0u);
    EXPECT_GE(rig.song.tracks[0].loopOffset(), 960u);
    const auto notes = NoteOns(rig.Finish());
    ASSERT_GE(notes.size(), 5u);
    const std::uint32_t expected[] = {0, 480, 960, 1440, 1920};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rig.SongTickOf(notes[i]), expected[i]) << i;
        EXPECT_EQ(notes[i].bytes[1], i % 2 == 0 ? 60 : 62) << i;
    }
}

TEST(Feed, ALoopingTrackWhosePassTakesNoTimePlaysOnce) {
    TransportRig rig;
    rig.Event(0, 0, kControlKind, 10, 64);
    rig.song.tracks[0].setLoop(1);
    rig.Note(1, 480, 30, 60);
    ASSERT_TRUE(rig.Start(false));
    rig.RunToEnd();
    EXPECT_EQ(drivers::testing::WithStatus(WhilePlaying(rig.Finish()), 0xB0, 0xBF).size(), 1u);
}

TEST(Feed, PlayStartsAtTheSongPositionWithTheTempoInEffectThere) {
    TransportRig rig;
    ASSERT_TRUE(InsertTempo(rig.song, TempoEntry{60, 200}));
    rig.store.ReleasePage();
    rig.Note(0, 100, 10, 50);
    rig.Note(0, 300, 10, 51);
    rig.Note(0, 420, 10, 52);
    rig.song.songPosition = 300;
    ASSERT_TRUE(rig.Start(false));
    EXPECT_EQ(rig.view.tempo, 60);
    rig.RunToEnd();
    EXPECT_EQ(rig.song.songPosition, 430u);
    const auto notes = NoteOns(rig.Finish());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].bytes[1], 51);
    EXPECT_NEAR(notes[1].ms - notes[0].ms, 1000.0, 10.0); // a beat at tempo 60
}

// A dense track keeps the driver's queue full, so a long note's note-off is
// still waiting in noteOffQueue when its track is muted or transposed: it is
// released at once under the settings it started with.
struct SettingsCase {
    const char* name;
    bool mute;
    std::int8_t transpose;
    bool laterRelease; // the queued note-off still goes out at its time
};

class SettingsWhilePlaying : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsWhilePlaying, PendingReleasesAreSentAtOnce) {
    const SettingsCase& c = GetParam();
    TransportRig rig;
    rig.Note(0, 0, 3000, 60);
    for (std::uint32_t t = 0; t < 3000; t += 2) {
        rig.Event(1, t, kControlKind, 1, static_cast<std::uint8_t>(t % 128), 1);
    }
    ASSERT_TRUE(rig.Start(false));
    rig.RunToTick(400);
    EXPECT_EQ(rig.transport.noteOffCount(), 1); // not yet in the driver's queue
    if (c.mute) {
        rig.song.tracks[0].setMute(1);
    }
    rig.song.tracks[0].setTranspose(c.transpose);
    rig.transport.TrackSettingsChanged(0);
    const std::uint32_t changedAt = rig.driver.drv().MPU_CURRENT_TIME();
    rig.RunToEnd();
    const auto releases = Releases(WhilePlaying(rig.Finish()));
    ASSERT_GE(releases.size(), 1u) << c.name;
    EXPECT_EQ(releases[0].bytes, Bytes({0x90, 60, 0})) << c.name;
    EXPECT_NEAR(rig.SongTickOf(releases[0]), changedAt, 2.0) << c.name;
    EXPECT_EQ(releases.size(), c.laterRelease ? 2u : 1u) << c.name;
    if (c.laterRelease) {
        EXPECT_EQ(releases[1].bytes[1], 60 + c.transpose) << c.name;
        EXPECT_EQ(rig.SongTickOf(releases[1]), 3000u) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsWhilePlaying,
                         ::testing::Values(SettingsCase{"mute", true, 0, false},
                                           SettingsCase{"transpose", false, 12, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Feed, MutingATrackWhoseReleaseIsQueuedInTheDriverReleasesIt) {
    TransportRig rig;
    rig.Note(0, 0, 1000, 60); // the whole song fits the driver's queue
    rig.Note(1, 1200, 10, 70);
    ASSERT_TRUE(rig.Start(false));
    rig.RunToTick(300);
    EXPECT_EQ(rig.transport.noteOffCount(), 0);
    rig.song.tracks[0].setMute(1);
    rig.transport.TrackSettingsChanged(0);
    rig.RunToEnd();
    const auto releases = Releases(WhilePlaying(rig.Finish()));
    ASSERT_GE(releases.size(), 1u);
    EXPECT_EQ(releases[0].bytes, Bytes({0x90, 60, 0}));
    EXPECT_NEAR(rig.SongTickOf(releases[0]), 300.0, 2.0);
}

TEST(Feed, At399WaitingNotesANewNoteGetsNoNoteOff) {
    TransportRig rig;
    for (int i = 0; i < 400; ++i) {
        rig.Note(i % 4, static_cast<std::uint32_t>(i), 5000, static_cast<std::uint8_t>(i % 128),
                 100, static_cast<std::uint8_t>(i / 128));
    }
    ASSERT_TRUE(rig.Start(false));
    rig.RunToEnd();
    int releasesFed = 0;
    for (const FeedItem& item : rig.fed) {
        releasesFed += !item.conductor && (item.status & 0xF0) == 0x90 && item.data2 == 0;
    }
    EXPECT_EQ(releasesFed, kNoteOffQueueSize);
    const auto lines = rig.Finish();
    EXPECT_EQ(NoteOns(WhilePlaying(lines)).size(), 400u);
    EXPECT_EQ(Releases(WhilePlaying(lines)).size(), 399u);
    // The 400th note sounds until the stop releases it.
    const auto stopped = Releases(AfterStop(lines));
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].bytes, Bytes({0x93, 15, 0}));
}

} // namespace
} // namespace sequencer::test

// Score playback played by the real K3_MULTI driver into the capture device on
// the virtual clock: timing for the score's tempo, ties, the order of items at
// equal times, tempo marks, staff settings, a later start, Stop, and more note
// releases pending at once than the 400 the list starts with.

#include "drivers/tests/driver_rig.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/playback/playback.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_store.h"
#include "platform/mmsystem.h"
#include "store/tests/store_test_support.h"
#include "support/scripted_message_port.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace notation::test {
namespace {

using drivers::testing::Bytes;
using drivers::testing::CaptureLine;

class RigTimers final : public support::TimerPort {
public:
    bool startTimer(int id, unsigned periodMs) override {
        EXPECT_EQ(periodMs, kPlayTimerPeriodMs);
        running.insert(id);
        return true;
    }
    void killTimer(int id) override { running.erase(id); }
    std::set<int> running;
};

class RigView final : public PlaybackView {
public:
    void setPlaying(bool on) override { playing.push_back(on); }
    void releasePlayButton() override { ++released; }
    std::vector<bool> playing;
    int released = 0;
};

struct NoteArgs {
    int staff = 0;
    std::uint32_t time = 0;
    std::uint8_t key = 60;
    std::uint16_t duration = 120;
    std::uint32_t flags = kSounding;
    std::uint8_t channel = 0;
    std::uint8_t velocity = 100;
};

// A new score (one staff, one 4/4 measure, tempo 100) over real stores in a
// private TMPDIR, played through the driver rig. Run() moves the virtual clock
// and delivers timer 1 every 100 ms, as the main window would.
class PlaybackRig {
public:
    PlaybackRig() {
        EXPECT_TRUE(NewScore(score)) << score.lastError();
        play.feedTrace = [this](const PlayFeedItem& item) { fed.push_back(item); };
    }
    ~PlaybackRig() {
        play.StopPlay();
        score.ReleasePages();
    }

    void Measures(int count, std::uint8_t beats = 4, std::uint8_t unit = 4) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(InsertMeasure(score, score.scoreLength, beats, unit)) << score.lastError();
        }
    }
    void Staves(std::uint32_t count) {
        while (score.staffCount < count) {
            ASSERT_TRUE(AddStaff(score, true)) << score.lastError();
        }
    }
    void Put(int staff, std::uint32_t time, const SymbolEntry& entry) {
        ASSERT_TRUE(InsertColumn(score, time, kNewColumnWidth, false, 0, 0)) << score.lastError();
        ASSERT_TRUE(InsertSymbol(score, staff, entry, {}, time)) << score.lastError();
        score.ReleasePages();
    }
    void Note(const NoteArgs& n) {
        SymbolEntry e;
        e.kind = 3;
        e.status = kNoteStatus;
        e.data1 = n.key;
        e.data2 = n.velocity;
        e.midiChannel = n.channel;
        e.duration = n.duration;
        e.flags = n.flags;
        Put(n.staff, n.time, e);
    }
    void Rest(int staff, std::uint32_t time) {
        SymbolEntry e;
        e.kind = 21;
        e.status = kRestStatus;
        e.duration = 120;
        Put(staff, time, e);
    }

    bool Start(std::uint32_t from = 0) {
        startMs = platform::timeGetTime();
        sinceTimerMs = 0;
        return play.StartPlay(from);
    }
    void Run(std::uint32_t ms) {
        for (std::uint32_t i = 0; i < ms; ++i) {
            driver.Advance(1);
            if (++sinceTimerMs == kPlayTimerPeriodMs) {
                sinceTimerMs = 0;
                if (timers.running.count(kPlayTimer) != 0) {
                    play.onTimer(kPlayTimer);
                }
            }
        }
    }
    void RunToEnd() {
        for (int ms = 0; ms < 600000 && play.playing(); ms += 100) {
            Run(100);
        }
        ASSERT_FALSE(play.playing());
    }
    // Milliseconds from the start of play to a capture line.
    double Ms(const CaptureLine& line) const { return line.ms - startMs; }
    bool RightsFree() {
        const auto other = driver.NewWindow();
        const bool free = drivers::StatusPair::Unpack(driver.drv().MPU_GET_RIGHTS(other)).success;
        if (free) {
            driver.drv().MPU_RELEASE_RIGHTS(other);
        }
        return free;
    }

    store::test::PrivateTempDir tempDir; // first: the stores' files go there
    drivers::testing::DriverRig driver;
    support::ScriptedMessagePort messages;
    Score score;
    support::HeadlessHost host;
    RigTimers timers;
    RigView view;
    ScorePlayback play{score, driver.drv(), driver.window(), host.withTimers(timers), view};
    std::vector<PlayFeedItem> fed;
    double startMs = 0;
    std::uint32_t sinceTimerMs = 0;
};

// The lines between the driver's MIDI Start and MIDI Stop, without clocks.
std::vector<CaptureLine> WhilePlaying(const std::vector<CaptureLine>& lines) {
    std::vector<CaptureLine> kept;
    bool started = false;
    for (const CaptureLine& line : lines) {
        if (line.bytes == Bytes({0xFA})) {
            started = true;
        } else if (line.bytes == Bytes({0xFC})) {
            break;
        } else if (started && !(line.bytes.size() == 1 && line.bytes[0] == 0xF8)) {
            kept.push_back(line);
        }
    }
    return kept;
}

// The note-ons and releases after the MIDI Stop (what Stop released).
std::vector<CaptureLine> NotesAfterStop(const std::vector<CaptureLine>& lines) {
    std::vector<CaptureLine> kept;
    bool stopped = false;
    for (const CaptureLine& line : lines) {
        if (stopped && line.bytes.size() == 3 && (line.bytes[0] & 0xE0) == 0x80) {
            kept.push_back(line);
        }
        stopped = stopped || line.bytes == Bytes({0xFC});
    }
    return kept;
}

std::vector<CaptureLine> Notes(const std::vector<CaptureLine>& lines) {
    return drivers::testing::WithStatus(lines, 0x80, 0x9F);
}

std::vector<PlayFeedItem> Queue(const std::vector<PlayFeedItem>& fed, bool conductor) {
    std::vector<PlayFeedItem> out;
    for (const PlayFeedItem& item : fed) {
        if (item.conductor == conductor) {
            out.push_back(item);
        }
    }
    return out;
}

// At tempo 100 a tick is 5 ms; an item due at tick T of play goes out at the
// driver's tick T + 1.
constexpr double kMsPerTick100 = 5.0;
double DueMs(std::uint32_t tick, double msPerTick = kMsPerTick100) {
    return (tick + 1) * msPerTick;
}

TEST(ScorePlayback, TwoStavesPlayTheirNotesAtTheMillisecondsOfTheTempo) {
    PlaybackRig rig;
    rig.Staves(2);
    rig.Measures(1);
    rig.Note({0, 0, 60, 120});
    rig.Note({0, 120, 62, 120, kSounding, 0, 90});
    rig.Rest(0, 240);
    rig.Note({0, 360, 64, 60, kSounding, 0, 80});
    rig.Note({1, 0, 48, 240, kSounding, 1, 70});
    rig.Note({1, 600, 50, 120, kSounding, 1, 70}); // in the second measure
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(rig.play.playing());
    EXPECT_EQ(rig.view.playing, std::vector<bool>{true});
    rig.RunToEnd();
    EXPECT_EQ(rig.view.playing, (std::vector<bool>{true, false}));
    EXPECT_TRUE(rig.timers.running.empty());
    EXPECT_TRUE(rig.messages.shown.empty());
    EXPECT_TRUE(rig.RightsFree());

    struct Expected {
        std::vector<std::uint8_t> bytes;
        std::uint32_t tick;
    };
    const std::vector<Expected> expected = {
        {Bytes({0x90, 60, 100}), 0},  {Bytes({0x91, 48, 70}), 0},  {Bytes({0x90, 60, 0}), 120},
        {Bytes({0x90, 62, 90}), 120}, {Bytes({0x90, 62, 0}), 240}, {Bytes({0x91, 48, 0}), 240},
        {Bytes({0x90, 64, 80}), 360}, {Bytes({0x90, 64, 0}), 420}, {Bytes({0x91, 50, 70}), 600},
        {Bytes({0x91, 50, 0}), 720},
    };
    const auto lines = Notes(WhilePlaying(rig.driver.Finish()));
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].bytes, expected[i].bytes);
        EXPECT_NEAR(rig.Ms(lines[i]), DueMs(expected[i].tick), 2.5);
    }
}

TEST(ScorePlayback, ATiedHalfNoteSoundsAsOneNote) {
    PlaybackRig rig;
    // Two tied quarters: the head carries the chain's 240 ticks, the
    // continuation nothing and is not sent.
    rig.Note({0, 0, 67, 240, kSounding | kTiedToNext});
    rig.Note({0, 120, 67, 0, kSounding | kTiedFromPrevious});
    rig.Note({0, 240, 69, 120});
    ASSERT_TRUE(rig.Start());
    rig.RunToEnd();
    const auto lines = Notes(WhilePlaying(rig.driver.Finish()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].bytes, Bytes({0x90, 67, 100}));
    EXPECT_NEAR(rig.Ms(lines[0]), DueMs(0), 2.5);
    EXPECT_EQ(lines[1].bytes, Bytes({0x90, 67, 0}));
    EXPECT_NEAR(rig.Ms(lines[1]), DueMs(240), 2.5);
    EXPECT_EQ(lines[2].bytes, Bytes({0x90, 69, 100}));
    EXPECT_EQ(lines[3].bytes, Bytes({0x90, 69, 0}));
}

// At one time: the bar line's 0xE6 and 0xE4, then the tempo mark, then the
// release due then, then the staves' notes in staff order.
TEST(ScorePlayback, AtEqualTimesBarThenTempoThenReleasesThenStavesInOrder) {
    PlaybackRig rig;
    rig.Staves(3);
    rig.Measures(1, 3, 8); // measure 2 at 480: 3/8
    ASSERT_TRUE(SetTempoMark(rig.score, 480, 4, 120, 0, 0));
    rig.Note({2, 360, 40, 120, kSounding, 2}); // released at 480
    rig.Note({1, 480, 55, 60, kSounding, 1});
    rig.Note({0, 480, 60, 60, kSounding, 0});
    ASSERT_TRUE(rig.Start());
    rig.RunToEnd();

    using I = PlayFeedItem;
    const std::vector<I> conductor = {
        {true, 0xF8, 0xF8, 0, 0, 0}, // 240-tick overflow
        {true, 0xF8, 120, 0, 0, 0},  // the note of staff 2 at 360
        {true, 0xE6, 120, 3, 0, 0},  // bar line at 480: 3 beats
        {true, 0xE4, 0, 12, 0, 0},   // 96 / 8
        {true, 0xE0, 0, 120, 0, 0},  // tempo 120
        {true, 0xF8, 0, 0, 0, 0},    // release of staff 2
        {true, 0xF8, 0, 0, 0, 0},    // staff 0's note
        {true, 0xF8, 0, 0, 0, 0},    // staff 1's note
        {true, 0xF8, 60, 0, 0, 0},   // release of staff 1 (released newest first)
        {true, 0xF8, 0, 0, 0, 0},    // release of staff 0
        {true, 0xFC, 0, 0, 0, 0},
    };
    const std::vector<I> play = {
        {false, 0xF8, 0xF8, 0, 0, 0}, {false, 0x92, 120, 40, 100, 2}, {false, 0xF8, 120, 0, 0, 0},
        {false, 0xF8, 0, 0, 0, 0},    {false, 0xF8, 0, 0, 0, 0},      {false, 0x92, 0, 40, 0, 2},
        {false, 0x90, 0, 60, 100, 0}, {false, 0x91, 0, 55, 100, 1},   {false, 0x91, 60, 55, 0, 1},
        {false, 0x90, 0, 60, 0, 0},   {false, 0xFC, 0, 0, 0, 0},
    };
    EXPECT_EQ(Queue(rig.fed, true), conductor);
    EXPECT_EQ(Queue(rig.fed, false), play);

    const auto lines = Notes(WhilePlaying(rig.driver.Finish()));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].bytes, Bytes({0x92, 40, 0}));
    EXPECT_EQ(lines[2].bytes, Bytes({0x90, 60, 100}));
    EXPECT_EQ(lines[3].bytes, Bytes({0x91, 55, 100}));
}

TEST(ScorePlayback, AGapOf600TicksIsTwoOverflowStepsThenDelta120OnBothQueues) {
    PlaybackRig rig; // one measure: no bar line falls into the gap
    rig.Note({0, 0, 60, 0});
    rig.Note({0, 600, 62, 0});
    ASSERT_TRUE(rig.Start());
    rig.RunToEnd();
    using P = std::pair<int, int>;
    auto steps = [&](bool conductor) {
        std::vector<P> out;
        for (const PlayFeedItem& item : Queue(rig.fed, conductor)) {
            out.emplace_back(item.status, item.delta);
        }
        return out;
    };
    EXPECT_EQ(
        steps(false),
        (std::vector<P>{
            {0x90, 0}, {0x90, 0}, {0xF8, 0xF8}, {0xF8, 0xF8}, {0x90, 120}, {0x90, 0}, {0xFC, 0}}));
    EXPECT_EQ(
        steps(true),
        (std::vector<P>{
            {0xF8, 0}, {0xF8, 0}, {0xF8, 0xF8}, {0xF8, 0xF8}, {0xF8, 120}, {0xF8, 0}, {0xFC, 0}}));
    const auto lines = Notes(WhilePlaying(rig.driver.Finish()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].bytes, Bytes({0x90, 62, 100}));
    EXPECT_NEAR(rig.Ms(lines[2]), DueMs(600), 2.5);
}

TEST(ScorePlayback, ATempoMarkChangesTheTiming) {
    PlaybackRig rig;
    rig.Measures(1);
    ASSERT_TRUE(SetTempoMark(rig.score, 480, 4, 50, 0, 0)); // 1200 ms a beat from 480
    rig.Note({0, 360, 60, 120});
    rig.Note({0, 600, 62, 120});
    ASSERT_TRUE(rig.Start());
    rig.RunToEnd();
    const auto lines = Notes(WhilePlaying(rig.driver.Finish()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(rig.Ms(lines[0]), DueMs(360), 2.5);
    EXPECT_NEAR(rig.Ms(lines[1]), DueMs(480), 2.5);
    // 481 ticks of 5 ms, then 10 ms a tick.
    EXPECT_NEAR(rig.Ms(lines[2]), DueMs(480) + 120 * 10.0, 5);
    EXPECT_NEAR(rig.Ms(lines[3]), DueMs(480) + 240 * 10.0, 5);
}

// One note under staff settings and note modifiers: what the synthesizer gets
// and how long it sounds.
struct SoundCase {
    const char* name;
    std::uint32_t flags;
    std::uint8_t key;
    std::uint8_t mute, channel;
    std::int8_t transpose, volume;
    std::vector<std::uint8_t> on; // empty: nothing sent
    std::vector<std::uint8_t> off;
    std::uint32_t releaseTick;
};

class NoteSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(NoteSound, PlaysAsTheStaffAndTheNoteSay) {
    const SoundCase& c = GetParam();
    PlaybackRig rig;
    StaffRecord& staff = rig.score.staves[0];
    staff.setMute(c.mute);
    staff.setChannel(c.channel);
    staff.setTranspose(c.transpose);
    staff.setVolume(c.volume);
    rig.Note({0, 0, c.key, 120, kSounding | c.flags, 2, 100});
    rig.Note({0, 240, 30, 10, kSounding, 2, 100}); // a second note keeps play going
    ASSERT_TRUE(rig.Start());
    rig.RunToEnd();
    const auto lines = Notes(WhilePlaying(rig.driver.Finish()));
    if (c.on.empty()) {
        EXPECT_TRUE(lines.empty()); // a muted staff's events only pass time
        // ...but they were queued.
        EXPECT_EQ(Queue(rig.fed, false).front().status, 0x92);
        return;
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].bytes, c.on);
    EXPECT_EQ(lines[1].bytes, c.off);
    EXPECT_NEAR(rig.Ms(lines[1]), DueMs(c.releaseTick), 2.5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteSound,
    ::testing::Values(SoundCase{"Plain", 0, 60, 0, 0, 0, 0, Bytes({0x92, 60, 100}),
                                Bytes({0x92, 60, 0}), 120},
                      SoundCase{"Staccato", kStaccato, 60, 0, 0, 0, 0, Bytes({0x92, 60, 100}),
                                Bytes({0x92, 60, 0}), 60},
                      SoundCase{"OctaveUpClamps", kOctaveUp, 120, 0, 0, 0, 0,
                                Bytes({0x92, 127, 100}), Bytes({0x92, 127, 0}), 120},
                      SoundCase{"OctaveDownClamps", kOctaveDown, 5, 0, 0, 0, 0,
                                Bytes({0x92, 0, 100}), Bytes({0x92, 0, 0}), 120},
                      SoundCase{"OctaveUp", kOctaveUp, 60, 0, 0, 0, 0, Bytes({0x92, 72, 100}),
                                Bytes({0x92, 72, 0}), 120},
                      SoundCase{"StaffChannel", 0, 60, 0, 10, 0, 0, Bytes({0x99, 60, 100}),
                                Bytes({0x99, 60, 0}), 120},
                      SoundCase{"StaffTranspose", 0, 60, 0, 0, -5, 0, Bytes({0x92, 55, 100}),
                                Bytes({0x92, 55, 0}), 120},
                      SoundCase{"StaffVolume", 0, 60, 0, 0, 0, -30, Bytes({0x92, 60, 70}),
                                Bytes({0x92, 60, 0}), 120},
                      SoundCase{"ChannelTransposeAndOctave", kOctaveUp, 60, 0, 1, 3, 0,
                                Bytes({0x90, 75, 100}), Bytes({0x90, 75, 0}), 120},
                      SoundCase{"MutedStaffIsSilent", 0, 60, 1, 0, 0, 0, {}, {}, 0}),
    [](const ::testing::TestParamInfo<SoundCase>& param) { return std::string(param.param.name); });

TEST(ScorePlayback, AStartInsideAMeasurePlaysFromItsBarLine) {
    PlaybackRig rig;
    rig.Measures(2);
    rig.Note({0, 100, 50, 120}); // before the bar line: not played
    rig.Note({0, 480, 60, 120});
    rig.Note({0, 720, 62, 120});
    ASSERT_TRUE(rig.Start(600));
    EXPECT_EQ(rig.play.startTime(), 480u);
    EXPECT_EQ(rig.driver.drv().MPU_CURRENT_TIME(), 480u);
    rig.RunToEnd();
    const auto lines = Notes(WhilePlaying(rig.driver.Finish()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].bytes, Bytes({0x90, 60, 100}));
    EXPECT_NEAR(rig.Ms(lines[0]), DueMs(0), 2.5);
    EXPECT_EQ(lines[2].bytes, Bytes({0x90, 62, 100}));
    EXPECT_NEAR(rig.Ms(lines[2]), DueMs(240), 2.5);
    // The meter of the start measure went with the start; the first queued
    // step is the first note, no bar line for 480 itself.
    EXPECT_EQ(Queue(rig.fed, false).front(), (PlayFeedItem{false, 0x90, 0, 60, 100, 0}));
}

TEST(ScorePlayback, StopReleasesTheSoundingNotesAndTheDriver) {
    PlaybackRig rig;
    rig.Staves(2);
    rig.Note({0, 0, 60, 480});
    rig.Note({1, 0, 64, 480, kSounding, 3});
    ASSERT_TRUE(rig.Start());
    rig.Run(300); // both notes sound, their releases queued for 480
    rig.play.StopPlay();
    EXPECT_FALSE(rig.play.playing());
    EXPECT_TRUE(rig.play.pendingNoteOffs().empty());
    EXPECT_TRUE(rig.timers.running.empty());
    EXPECT_EQ(rig.view.playing, (std::vector<bool>{true, false}));
    EXPECT_TRUE(rig.RightsFree());
    rig.play.StopPlay(); // ignored when idle
    EXPECT_EQ(rig.view.playing.size(), 2u);

    const auto all = rig.driver.Finish();
    EXPECT_EQ(Notes(WhilePlaying(all)).size(), 2u); // the two note-ons
    const auto released = NotesAfterStop(all);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].bytes, Bytes({0x90, 60, 0}));
    EXPECT_EQ(released[1].bytes, Bytes({0x93, 64, 0}));
}

TEST(ScorePlayback, AScoreWithNothingToSoundDoesNotPlay) {
    PlaybackRig rig;
    rig.Rest(0, 0);
    EXPECT_FALSE(rig.Start());
    EXPECT_FALSE(rig.play.playing());
    EXPECT_TRUE(rig.timers.running.empty());
    EXPECT_TRUE(rig.view.playing.empty());
    EXPECT_TRUE(rig.messages.shown.empty());
    EXPECT_TRUE(rig.RightsFree());
}

TEST(ScorePlayback, RightsHeldElsewhereAreReportedAndNothingPlays) {
    PlaybackRig rig;
    rig.Note({0, 0, 60, 120});
    const auto other = rig.driver.NewWindow();
    ASSERT_TRUE(drivers::StatusPair::Unpack(rig.driver.drv().MPU_GET_RIGHTS(other)).success);
    EXPECT_FALSE(rig.Start());
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_TRUE(rig.timers.running.empty());
    EXPECT_EQ(rig.view.released, 1);
    rig.driver.drv().MPU_RELEASE_RIGHTS(other);
}

// 450 notes, one a tick, each held 1000 ticks: 450 releases are pending at
// once, more than the 400 the list starts with. Every note is released at its
// time and none is left for Stop.
TEST(ScorePlayback, MoreThan400PendingReleasesAreAllSentOnTime) {
    PlaybackRig rig;
    rig.Measures(3);
    constexpr int kNotes = 450;
    for (int i = 0; i < kNotes; ++i) {
        rig.Note({0, static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(i % 128), 1000,
                  kSounding, static_cast<std::uint8_t>(i / 128)});
    }
    std::size_t most = 0;
    rig.play.feedTrace = [&](const PlayFeedItem&) {
        most = std::max(most, rig.play.pendingNoteOffs().size());
    };
    ASSERT_TRUE(rig.Start());
    rig.RunToEnd();
    EXPECT_EQ(most, static_cast<std::size_t>(kNotes));

    const auto all = rig.driver.Finish();
    const auto lines = Notes(WhilePlaying(all));
    ASSERT_EQ(lines.size(), 2u * kNotes);
    for (int i = 0; i < kNotes; ++i) {
        SCOPED_TRACE(i);
        const CaptureLine& off = lines[static_cast<std::size_t>(kNotes + i)];
        EXPECT_EQ(off.bytes, Bytes({0x90 | (i / 128), i % 128, 0}));
        EXPECT_NEAR(rig.Ms(off), DueMs(static_cast<std::uint32_t>(i + 1000)), 2.5);
    }
    EXPECT_TRUE(NotesAfterStop(all).empty());
}

// A tempo mark of a slow beat unit and a small count computes to 0 quarter
// notes per minute; it is played as tempo 1, the slowest the driver knows.
TEST(ScorePlayback, AMarkOfTempoZeroPlaysAtTempoOne) {
    PlaybackRig rig;
    rig.Measures(1);
    ASSERT_EQ(QuarterTempo(32, 7), 0);
    ASSERT_TRUE(SetTempoMark(rig.score, 0, 32, 7, 0, 0));
    ASSERT_TRUE(SetTempoMark(rig.score, 480, 32, 7, 0, 0));
    rig.Note({0, 0, 60, 600});
    ASSERT_TRUE(rig.Start());
    EXPECT_EQ(rig.driver.drv().MPU_CURRENT_TEMPO() & 0xFF, 1u);
    const auto conductor = Queue(rig.fed, true);
    const auto tempo = std::find_if(conductor.begin(), conductor.end(),
                                    [](const PlayFeedItem& i) { return i.status == 0xE0; });
    ASSERT_NE(tempo, conductor.end());
    EXPECT_EQ(tempo->data1, 1);
}

// A sounding entry whose status is no channel message (a damaged score) keeps
// its time as a wait: it neither ends play nor reaches the synthesizer.
TEST(ScorePlayback, ASoundingEntryOfAnotherStatusIsAWait) {
    PlaybackRig rig;
    SymbolEntry odd;
    odd.kind = 3;
    odd.status = 0xFC;
    odd.flags = kSounding;
    rig.Put(0, 0, odd);
    rig.Note({0, 120, 60, 120});
    ASSERT_TRUE(rig.Start());
    rig.RunToEnd();
    EXPECT_EQ(Queue(rig.fed, false).front(), (PlayFeedItem{false, 0xF8, 0, 0, 0, 0}));
    const auto lines = WhilePlaying(rig.driver.Finish());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].bytes, Bytes({0x90, 60, 100}));
    EXPECT_NEAR(rig.Ms(lines[0]), DueMs(120), 2.5);
}

} // namespace
} // namespace notation::test

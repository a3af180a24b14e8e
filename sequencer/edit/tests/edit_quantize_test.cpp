// Quantize: where single events go, and whole tracks quantized through the
// record buffer with the meter box's reports.

#include "sequencer/edit/edit_ops.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tests/song_test_support.h"
#include "support/scripted_message_port.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace sequencer {
namespace {

using test::Events;

// Tests the quantize edit at two levels. First, single events are checked against tables through
// QuantizeOne and QuantizeDuration. Then whole ranges of track 0 are quantized through the
// fixture, checking event order, the song invariants and the progress reports. Grid builds the
// EditSettings for these calls: the grid spacing in ticks, the window, and whether note durations
// are quantized too. The fixture's Put inserts the records before Quantize runs over them.
// Quantize wraps a time range in an EditScope and hands the fixture's progress recorder to
// QuantizeEvents.
EditSettings Grid(std::uint32_t grid, std::uint32_t window = 0, bool endings = false) {
    EditSettings s;
    s.grid = grid;
    s.window = window;
    s.quantizeEndings = endings;
    return s;
}

// Exactly half a grid goes back: with grid 120, time 60 lands on 0 and 61 on 120. The window keeps
// only events just past a grid line: 5 stays with window 10, but 115, 5 ticks short of 120, still
// moves. The later check counts from a section start of 1350, where 1450 is 100 past it and rounds
// forward to 1350 + 120 = 1470.
TEST(QuantizeOneTest, Examples) {
    struct Row {
        std::uint32_t grid, window;
        bool endings;
        std::uint32_t time, duration;
        std::uint32_t newTime, newDuration;
        bool moved;
    };
    const std::vector<Row> rows{
        {120, 0, false, 59, 30, 0, 30, true},
        {120, 0, false, 60, 30, 0, 30, true}, // exactly half moves back
        {120, 0, false, 61, 30, 120, 30, true},
        {120, 0, false, 240, 30, 240, 30, false},
        {120, 10, false, 5, 30, 5, 30, false},
        {120, 10, false, 115, 30, 120, 30, true},
        {80, 0, false, 41, 30, 80, 30, true}, // quarter triplets
        {80, 0, false, 130, 30, 160, 30, true},
        {120, 0, true, 130, 100, 120, 120, true}, // 110, then 120
        {120, 0, true, 110, 100, 120, 120, true}, // 90, then 120
        {120, 0, true, 110, 5, 120, 120, true},   // shorter than the way forward
        {120, 0, true, 120, 50, 120, 120, false}, // stays; 50 rounds to 0, which is the grid
        {120, 0, true, 120, 170, 120, 120, false},
        {120, 0, true, 120, 190, 120, 240, false},
    };
    // `moved` reports the time only: the row at 120 with duration 50 keeps moved false although
    // its duration becomes 120.
    for (const Row& r : rows) {
        const QuantizeStep s =
            QuantizeOne(r.time, r.duration, 0, Grid(r.grid, r.window, r.endings), true);
        EXPECT_EQ(s.time, r.newTime) << r.time << "/" << r.grid;
        EXPECT_EQ(s.duration, r.newDuration) << r.time << "/" << r.duration;
        EXPECT_EQ(s.moved, r.moved) << r.time;
    }
    // Grid and window count from the meter section's start.
    EXPECT_EQ(QuantizeOne(1450, 10, 1440 - 90, Grid(120), true).time, 1470u);
    // Note endings leave other kinds' durations alone.
    EXPECT_EQ(QuantizeOne(130, 0, 0, Grid(120, 0, true), false).duration, 0u);
}

// Ties go down, as 180 → 120 shows, while 181 → 240. Any result below one grid becomes one grid,
// so 50 and even 0 give the grid itself (0 with grid 15 → 15).
TEST(QuantizeOneTest, DurationRoundsToTheNearestGridAndNeverToZero) {
    EXPECT_EQ(QuantizeDuration(50, 120), 120u);
    EXPECT_EQ(QuantizeDuration(60, 120), 120u);
    EXPECT_EQ(QuantizeDuration(61, 120), 120u);
    EXPECT_EQ(QuantizeDuration(180, 120), 120u);
    EXPECT_EQ(QuantizeDuration(181, 120), 240u);
    EXPECT_EQ(QuantizeDuration(0, 15), 15u);
}

class EditQuantizeTest : public test::SongTest {
protected:
    // ASSERT_TRUE inside this void helper leaves only Put, so a failed insert still lets the
    // calling test go on.
    void Put(const std::vector<EventRecord>& events) {
        for (const EventRecord& e : events) {
            ASSERT_TRUE(InsertEvent(song, 0, e));
        }
        store.ReleasePage();
    }
    // The default end kAllBits leaves the range open to the song's end.
    EditOutcome Quantize(const EditSettings& s, std::uint32_t from = 0,
                         std::uint32_t to = kAllBits) {
        EditRange r;
        r.fromTime = from;
        r.toTime = to;
        return QuantizeEvents(song, 0, EditScope::FromRange(r), s, meter, 1);
    }

    support::ScriptedMessagePort messages;
    support::InlineProgress meter;
};

// The range 0-200 leaves the note at 300 where it is. Events that moved onto 120 (61 and the
// control at 130) are merged after the note already at 120, not before it. Afterwards `unchanged`
// is 0, and no message was shown.
TEST_F(EditQuantizeTest, MovedEventsAreMergedBackInTimeOrder) {
    Put({EventRecord{59, 30, kNoteKind, 0, 60, 90}, EventRecord{61, 30, kNoteKind, 0, 62, 90},
         EventRecord{120, 30, kNoteKind, 0, 64, 90}, EventRecord{130, 0, kControlKind, 0, 7, 90},
         EventRecord{300, 30, kNoteKind, 0, 65, 90}});
    EXPECT_EQ(Quantize(Grid(120), 0, 200), EditOutcome::Changed);
    const std::vector<EventRecord> expect{
        EventRecord{0, 30, kNoteKind, 0, 60, 90},
        EventRecord{120, 30, kNoteKind, 0, 64, 90}, // stayed: before the moved ones
        EventRecord{120, 30, kNoteKind, 0, 62, 90},
        EventRecord{120, 0, kControlKind, 0, 7, 90},
        EventRecord{300, 30, kNoteKind, 0, 65, 90}, // outside the range
    };
    EXPECT_EQ(Events(song, 0), expect);
    EXPECT_TRUE(test::checkInvariants(song, 0));
    EXPECT_EQ(meter.titles, (std::vector<int>{45}));
    ASSERT_FALSE(meter.reports.empty());
    EXPECT_EQ(meter.reports.back().done, meter.reports.back().total);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(song.unchanged, 0);
}

// Window 10: 130 is 10 past 120 and keeps its time, yet with endings on its duration 100 still
// rounds to 120.
TEST_F(EditQuantizeTest, NoteEndingsOnEventsThatStay) {
    Put({EventRecord{120, 50, kNoteKind, 0, 60, 90}, EventRecord{130, 100, kNoteKind, 0, 61, 90}});
    Quantize(Grid(120, 10, true));
    const auto e = Events(song, 0);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].time, 120u);
    EXPECT_EQ(e[0].duration, 120u);
    EXPECT_EQ(e[1].time, 130u) << "inside the window";
    EXPECT_EQ(e[1].duration, 120u);
}

// 500 notes at 1, 8, 15, … on a 30-tick grid. The expectation is built with QuantizeOne itself.
// Both sides are compared as sorted (time, data1) pairs, because data1 repeats every 128 events
// and ties may reorder.
TEST_F(EditQuantizeTest, ManyEventsSpanSeveralBufferPagesAndNoneIsLost) {
    std::vector<EventRecord> events;
    for (std::uint32_t i = 0; i < 500; ++i) {
        events.push_back(
            EventRecord{i * 7 + 1, 10, kNoteKind, 0, static_cast<std::uint8_t>(i % 128), 64});
    }
    Put(events);
    EXPECT_EQ(Quantize(Grid(30)), EditOutcome::Changed);
    const auto after = Events(song, 0);
    ASSERT_EQ(after.size(), events.size());
    std::vector<EventRecord> expect;
    for (const EventRecord& e : events) {
        EventRecord q = e;
        q.time = QuantizeOne(e.time, e.duration, 0, Grid(30), true).time;
        expect.push_back(q);
    }
    std::stable_sort(expect.begin(), expect.end(),
                     [](const EventRecord& a, const EventRecord& b) { return a.time < b.time; });
    // Same events at the same times; equal times may differ in order only
    // among events that moved from different sides.
    auto key = [](const EventRecord& e) { return std::make_pair(e.time, e.data1); };
    std::vector<std::pair<std::uint32_t, std::uint8_t>> got, want;
    for (const auto& e : after)
        got.push_back(key(e));
    for (const auto& e : expect)
        want.push_back(key(e));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(test::checkInvariants(song, 0));
    ASSERT_GE(meter.reports.size(), 2u);
    EXPECT_GE(meter.reports.back().total, 6u) << "500 moved events fill 6 buffer pages";
}

// Both events are quantized on a quarter grid. 290 is counted in the 5/8 section from 0, so it
// goes to 240, 50 back rather than 70 forward.
TEST_F(EditQuantizeTest, TheGridCountsFromTheTimeSignatureInForce) {
    // 5/8 for measure 1 (300 ticks), then 4/4 from measure 2 at time 300: on a
    // quarter grid, 350 is 50 past its section's start and goes back to 300
    // (counted from 0 it would have gone forward to 360).
    ASSERT_TRUE(InsertMeter(song, MeterEntry{5, 8, 0, 0, 0}));
    ASSERT_TRUE(InsertMeter(song, MeterEntry{4, 4, 1, 0, 0}));
    Put({EventRecord{290, 10, kNoteKind, 0, 61, 64}, EventRecord{350, 10, kNoteKind, 0, 60, 64}});
    Quantize(Grid(120));
    const auto e = Events(song, 0);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].time, 240u);
    EXPECT_EQ(e[0].data1, 61);
    EXPECT_EQ(e[1].time, 300u);
    EXPECT_EQ(e[1].data1, 60);
}

// All three events land on 120 and keep their input order.
TEST_F(EditQuantizeTest, EventsMovedOntoOneTimeKeepTheirOrder) {
    // A program change just before a note: both land on 120, the program
    // change still first.
    Put({EventRecord{100, 0, kProgramKind, 0, 5, 0}, EventRecord{101, 60, kNoteKind, 0, 60, 64},
         EventRecord{102, 60, kNoteKind, 0, 64, 64}});
    Quantize(Grid(120));
    const auto e = Events(song, 0);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, kProgramKind);
    EXPECT_EQ(e[1].data1, 60);
    EXPECT_EQ(e[2].data1, 64);
    for (const auto& x : e) {
        EXPECT_EQ(x.time, 120u);
    }
}

} // namespace
} // namespace sequencer

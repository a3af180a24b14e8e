// Length, Pitch, Volume and Force Midi Channel over a range, with filters and
// with the event list's selection.

#include "sequencer/edit/edit_ops.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/model/time_format.h"
#include "support/scripted_message_port.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace sequencer {
namespace {

using test::Events;

// Each test works on track 0 of the fixture's song unless a track is passed; settings holds every
// value a change reads and persists between calls within a test, and messages records any message
// box shown.
class EditChangeTest : public test::SongTest {
protected:
    // Inserts in the order given, and every insert must succeed; the store's page is released once
    // for the whole batch.
    void Put(const std::vector<EventRecord>& events, int track = 0) {
        for (const EventRecord& e : events) {
            ASSERT_TRUE(InsertEvent(song, track, e));
        }
        store.ReleasePage();
    }
    // Applies one change kind to the scope with the fixture's current settings, so each test sets
    // the setting that kind reads before calling it.
    EditOutcome Change(ChangeKind kind, const EditScope& scope, int track = 0) {
        return ChangeEvents(song, track, kind, scope, settings, 1);
    }
    // Builds a scope from times only: both ends are inclusive and every other filter keeps its
    // default, so any event timed within from..to is a candidate.
    static EditScope Range(std::uint32_t from, std::uint32_t to) {
        EditRange r;
        r.fromTime = from;
        r.toTime = to;
        return EditScope::FromRange(r);
    }

    support::ScriptedMessagePort messages;
    EditSettings settings;
};

// Builds a note with velocity 64 on channel 0 unless given; data1 carries the key and data2 the
// velocity.
EventRecord N(std::uint32_t t, std::uint32_t d, std::uint8_t key, std::uint8_t vel = 64,
              std::uint8_t ch = 0) {
    return EventRecord{t, d, kNoteKind, ch, key, vel};
}

TEST_F(EditChangeTest, LengthByPercentageAndByTicks) {
    struct Row {
        bool byTicks;
        std::int32_t value;
        std::uint32_t before;
        std::uint32_t after;
    };
    // Each row gets its own note, ten ticks after the last, and a one-tick range on it, so earlier
    // rows' notes stay untouched. Percentages scale the length: 50 of 120 gives 60, and 200 gives
    // 240. Ticks add: 100 + 10 = 110, and 100 - 50 = 50. Any result of 0 or below is raised to 1,
    // and 9998 percent of 0x10000000 stops at 0xFFFFFFFF.
    const std::vector<Row> rows{
        {false, 50, 1, 1}, // 0, then 1
        {false, 50, 120, 60}, {false, 200, 120, 240},
        {false, 0, 500, 1},   {false, 9998, 0x10000000, 0xFFFFFFFF}, // held at 32 bits, not wrapped
        {true, 10, 100, 110}, {true, -50, 100, 50},
        {true, -100, 100, 1}, // 0 becomes 1
        {true, -500, 100, 1}, // below 0 too
    };
    std::uint32_t t = 0;
    for (const Row& r : rows) {
        Put({N(t, r.before, 60)});
        settings.lengthByTicks = r.byTicks;
        settings.lengthValue = r.value;
        EXPECT_EQ(Change(ChangeKind::Length, Range(t, t)), EditOutcome::Changed);
        const auto events = Events(song, 0);
        ASSERT_FALSE(events.empty());
        // Looked up by time, not by index, because the track also holds every earlier row's note.
        const auto it = std::find_if(events.begin(), events.end(),
                                     [t](const EventRecord& e) { return e.time == t; });
        ASSERT_NE(it, events.end());
        EXPECT_EQ(it->duration, r.after) << r.byTicks << " " << r.value << " " << r.before;
        t += 10;
    }
    EXPECT_TRUE(test::checkInvariants(song, 0));
    // Any successful change is expected to clear the song's unchanged flag.
    EXPECT_EQ(song.unchanged, 0);
}

TEST_F(EditChangeTest, PitchAndVolumeAreHeldAtTheEnds) {
    // Key and velocity 125 + 5 stop at 127, and 3 - 5 stops at 0. The third note lies inside the
    // 10..20 pitch range but outside the 10..10 volume range, so only its key drops, to 55.
    Put({N(0, 10, 125, 125), N(10, 10, 3, 3), N(20, 10, 60, 60)});
    settings.transposition = 5;
    Change(ChangeKind::Pitch, Range(0, 0));
    settings.transposition = -5;
    Change(ChangeKind::Pitch, Range(10, 20));
    settings.volumeChange = 5;
    Change(ChangeKind::Volume, Range(0, 0));
    settings.volumeChange = -5;
    Change(ChangeKind::Volume, Range(10, 10));
    const auto e = Events(song, 0);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].data1, 127);
    EXPECT_EQ(e[0].data2, 127);
    EXPECT_EQ(e[1].data1, 0);
    EXPECT_EQ(e[1].data2, 0);
    EXPECT_EQ(e[2].data1, 55);
    EXPECT_EQ(e[2].data2, 60);
}

TEST_F(EditChangeTest, FiltersAndKindsDecideWhatChanges) {
    const std::vector<EventRecord> before{
        N(0, 100, 64, 80, 2),  // inside the filter
        N(10, 100, 40, 80, 2), // below the note limit
        N(20, 100, 64, 80, 0), // another channel
        EventRecord{30, 0, kKeyPressureKind, 2, 64, 30},
        EventRecord{40, 0, kControlKind, 2, 7, 100},
        EventRecord{50, 0, kProgramKind, 0, 5, 0}, // channel outside the filter
        N(600, 100, 64, 80, 2),                    // after the to time
    };
    Put(before);
    EditRange r;
    r.fromTime = 0;
    r.toTime = 500;
    r.lowestNote = 60;
    r.channel = 3;
    r.UpdateFilterActive();
    // The channel filter is one-based, so 3 picks events stored on channel 2; lowestNote 60 drops
    // the note on key 40.
    const EditScope scope = EditScope::FromRange(r);

    // Each kind touches only the events it applies to. Length changes only the note (50 percent of
    // 100). Pitch changes the note and the key pressure event (64 + 12 = 76). Channel changes the
    // note and the control, whose data1 of 7 is not held to the note limit. forcedChannel is
    // one-based, so 10 stores channel 9.
    settings.lengthValue = 50;
    Change(ChangeKind::Length, scope);
    settings.transposition = 12;
    Change(ChangeKind::Pitch, scope);
    settings.forcedChannel = 10;
    Change(ChangeKind::Channel, scope);

    auto expect = before;
    expect[0].duration = 50;
    expect[0].data1 = 76;
    expect[0].channel = 9;
    expect[3].data1 = 76;  // key pressure: pitch only
    expect[4].channel = 9; // control: channel only
    EXPECT_EQ(Events(song, 0), expect);
}

TEST_F(EditChangeTest, EventListSelectionUsesOrdinalsAndAllKinds) {
    Put({N(0, 10, 60), N(100, 10, 61), EventRecord{100, 0, kControlKind, 4, 7, 1}, N(900, 10, 62),
         N(2000, 10, 63)});
    settings.forcedChannel = 16;
    // Ordinals 1 to 3 are inclusive and count every event, so the control at 100 changes along
    // with the notes; forced channel 16 stores 15.
    EXPECT_EQ(Change(ChangeKind::Channel, EditScope::FromSelection({1, 3})), EditOutcome::Changed);
    const auto e = Events(song, 0);
    const std::vector<std::uint8_t> channels{0, 15, 15, 15, 0};
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].channel, channels[i]) << i;
    }
    // A selection past the end is held to the last event; an empty one is nothing.
    settings.forcedChannel = 2;
    // {4, 99} changes only the last event. {3, 2} has from past to and changes nothing, so event 3
    // keeps 15.
    Change(ChangeKind::Channel, EditScope::FromSelection({4, 99}));
    Change(ChangeKind::Channel, EditScope::FromSelection({3, 2}));
    EXPECT_EQ(Events(song, 0).back().channel, 1);
    EXPECT_EQ(Events(song, 0)[3].channel, 15);
}

TEST_F(EditChangeTest, RangeEndsAreInclusiveAcrossManyPages) {
    // 300 notes, one every 10 ticks: several pages, walked backwards.
    std::vector<EventRecord> events;
    // Notes fall at 0, 10, ..., 2990, so the range 500..2500 should raise exactly the 201 notes
    // from 500 through 2500.
    for (std::uint32_t i = 0; i < 300; ++i) {
        events.push_back(N(i * 10, 5, 60));
    }
    Put(events);
    settings.transposition = 1;
    Change(ChangeKind::Pitch, Range(500, 2500));
    const auto e = Events(song, 0);
    ASSERT_EQ(e.size(), 300u);
    for (const EventRecord& x : e) {
        EXPECT_EQ(x.data1, x.time >= 500 && x.time <= 2500 ? 61 : 60) << x.time;
    }
    // The largest to time takes everything to the end.
    Change(ChangeKind::Pitch, Range(2990, kAllBits));
    EXPECT_EQ(Events(song, 0).back().data1, 61);
    EXPECT_TRUE(test::checkInvariants(song, 0));
    // None of these changes may show a message box.
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace sequencer

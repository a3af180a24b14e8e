// Recording from the loopback input through the real K3_MULTI: draining into
// the record buffer, the event filter, "Keep Take?", and the three ways a kept
// take enters the song.

#include "platform/mmsystem.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/transport/tests/transport_test_rig.h"
#include "support/string_table.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sequencer::test {
namespace {

using support::IDNO;
using support::IDYES;

// One MIDI message to inject: the driver tick to wait for, then the status and two data bytes.
struct Played {
    std::uint32_t tick;
    std::uint8_t status, data1, data2;
};

// Plays `input` into the loopback input at its ticks while recording, then
// stops (answering "Keep Take?" with `answer`).
void RecordTake(TransportRig& rig, const std::vector<Played>& input, int answer) {
    // Recording is on; a failed start ends only this helper, and the calling test goes on.
    ASSERT_TRUE(rig.Start(true));
    for (const Played& p : input) {
        // Advances 1 ms at a time until the driver time reaches p.tick, so each message arrives at
        // its tick or just after.
        rig.RunToTick(p.tick);
        platform::InjectMidiInput(p.status, p.data1, p.data2);
    }
    // Gives the transport timer two more deliveries to drain the input before the stop.
    rig.Run(200);
    // Queued before the stop, which asks "Keep Take?" while it runs.
    rig.messages.answer(answer);
    rig.transport.StopTransport();
}

// n notes of 4 ticks, one every 10 ticks from tick 10, key 30 + i % 60.
std::vector<Played> Notes(int n, std::uint8_t channel = 0) {
    std::vector<Played> input;
    for (int i = 0; i < n; ++i) {
        // For i = 0 the note-on is at 10 and the note-off at 14; i = 60 wraps back to key 30, so
        // keys stay within 30..89.
        const auto t = static_cast<std::uint32_t>(10 + 10 * i);
        const auto key = static_cast<std::uint8_t>(30 + i % 60);
        input.push_back({t, static_cast<std::uint8_t>(0x90 | channel), key, 100});
        input.push_back({t + 4, static_cast<std::uint8_t>(0x80 | channel), key, 0});
    }
    return input;
}

std::vector<PageView> Pages(Song& song, int track) {
    std::vector<PageView> pages;
    // Follows the track's page chain from its first page; page number 0 ends it, so an empty track
    // yields no pages.
    for (PageNumber n = song.tracks[track].firstPage(); n != 0;) {
        const std::uint8_t* page = song.store().GetPage(n);
        EXPECT_NE(page, nullptr);
        if (page == nullptr) {
            break;
        }
        pages.push_back(PageView{n, EntryCount(page), BaseTime(page)});
        n = NextPage(page);
    }
    song.store().ReleasePage();
    return pages;
}

struct TakeCase {
    const char* name;
    int notes;
    std::vector<std::uint32_t> pageCounts; // of the filled track
    std::uint32_t meterSteps;              // record pages moved, one progress step each
};

class TakeIntoEmptyTrack : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakeIntoEmptyTrack, RecordPagesBecomeTheTracksPages) {
    const TakeCase& c = GetParam();
    TransportRig rig;
    rig.view.track = 3;
    const auto input = Notes(c.notes);
    RecordTake(rig, input, IDYES);
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].text, "Keep Take?");
    EXPECT_EQ(rig.transport.transferMode(), TransferMode::FillEmptyTrack);
    // One meter box, titled with the processing-record-data string, covers the whole transfer.
    EXPECT_EQ(rig.meter.shown, std::vector<platform::WORD>{support::sid::kProcessingRecordData});
    ASSERT_EQ(rig.meter.steps.size(), c.meterSteps);
    // The final step reports every record page done: total equals done.
    EXPECT_EQ(rig.meter.steps.back(), (RigMeter::Step{c.meterSteps, c.meterSteps}));
    // 0 here, where a refused take leaves it at 1.
    EXPECT_EQ(rig.song.unchanged, 0);

    const auto pages = Pages(rig.song, 3);
    ASSERT_EQ(pages.size(), c.pageCounts.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].count, c.pageCounts[i]) << i;
    }
    EXPECT_EQ(pages[0].baseTime, 0u);
    if (pages.size() > 1) {
        // A track page holds 84 events here, so the second page starts with note index 84 at 10 +
        // 10 × 84 = 850.
        EXPECT_EQ(pages[1].baseTime, 10u + 10u * 84u); // the 85th note's time
    }
    EXPECT_EQ(rig.song.tracks[3].eventCount(), static_cast<std::uint32_t>(c.notes));
    EXPECT_EQ(rig.song.tracks[3].pageCount(), c.pageCounts.size());
    EXPECT_EQ(rig.song.tracks[3].lastPage(), pages.back().number);
    const auto events = Events(rig.song, 3);
    ASSERT_EQ(events.size(), static_cast<std::size_t>(c.notes));
    for (int i = 0; i < c.notes; ++i) {
        // Each note-off four ticks after its note-on becomes a duration of 4 on a single note
        // record.
        EXPECT_EQ(events[i], (EventRecord{10u + 10u * i, 4, kNoteKind, 0,
                                          static_cast<std::uint8_t>(30 + i % 60), 100}))
            << i;
    }
    // The buffer went with the take.
    EXPECT_TRUE(rig.transport.recordBuffer().path().empty());
}

// 100 notes fill pages of 84 and 16 in two meter steps; exactly 84 notes fill one track page yet
// take two steps; 3 notes take one page and one step. The lambda names each instance after its
// row.
INSTANTIATE_TEST_SUITE_P(Table, TakeIntoEmptyTrack,
                         ::testing::Values(TakeCase{"hundred_notes", 100, {84, 16}, 2},
                                           TakeCase{"exactly_84", 84, {84}, 2},
                                           TakeCase{"three", 3, {3}, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

// Same flow as RecordTake, written out here so the buffer's file path can be checked before and
// after.
TEST(Take, AnsweredNoLeavesTheSongAsItWasAndDeletesTheBuffer) {
    TransportRig rig;
    ASSERT_TRUE(rig.Start(true));
    const std::string path = rig.transport.recordBuffer().path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    for (const Played& p : Notes(5)) {
        rig.RunToTick(p.tick);
        platform::InjectMidiInput(p.status, p.data1, p.data2);
    }
    rig.Run(300);
    EXPECT_TRUE(rig.transport.somethingRecorded());
    rig.messages.answer(IDNO);
    rig.transport.StopTransport();
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.song.tracks[0].firstPage(), 0u);
    EXPECT_EQ(rig.song.unchanged, 1);
    EXPECT_TRUE(rig.meter.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(rig.transport.playing());
    EXPECT_FALSE(rig.transport.recording());
}

// With no input, the stop shows no question and track 0 gets no pages.
TEST(Take, NothingPlayedAsksNothing) {
    TransportRig rig;
    ASSERT_TRUE(rig.Start(true));
    rig.Run(1000);
    rig.transport.StopTransport();
    EXPECT_TRUE(rig.messages.shown.empty());
    EXPECT_EQ(rig.song.tracks[0].firstPage(), 0u);
}

// The note-offs have no note-on left to close, so only the control change and the pitch-wheel
// message survive, each with duration 0.
TEST(Take, AllNoteOnsFilteredDropsTheNoteOffsToo) {
    TransportRig rig;
    rig.transport.filter.noteOns = false;
    auto input = Notes(10);
    input.push_back({300, 0xB0, 7, 99});
    input.push_back({310, 0xE0, 0, 80});
    RecordTake(rig, input, IDYES);
    const auto events = Events(rig.song, 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (EventRecord{300, 0, kControlKind, 0, 7, 99}));
    EXPECT_EQ(events[1], (EventRecord{310, 0, kPitchWheelKind, 0, 0, 80}));
}

TEST(Take, EachKindIsKeptOnlyWhenTheFilterAllowsIt) {
    struct Row {
        // Pointer to the bool in EventFilter that this row's message depends on.
        bool EventFilter::*flag;
        Played played;
    };
    const Row rows[] = {{&EventFilter::keyPressure, {20, 0xA1, 60, 30}},
                        {&EventFilter::controlChanges, {30, 0xB1, 7, 30}},
                        {&EventFilter::patchChanges, {40, 0xC1, 5, 0}},
                        {&EventFilter::channelPressure, {50, 0xD1, 40, 0}},
                        {&EventFilter::pitchWheel, {60, 0xE1, 0, 70}}};
    for (const Row& off : rows) {
        // A fresh rig for each row, so only one flag is off at a time.
        TransportRig rig;
        rig.transport.filter.*off.flag = false;
        std::vector<Played> input;
        for (const Row& r : rows) {
            input.push_back(r.played);
        }
        RecordTake(rig, input, IDYES);
        const auto events = Events(rig.song, 0);
        // Five messages go in and the one switched off is dropped.
        ASSERT_EQ(events.size(), 4u);
        for (const EventRecord& e : events) {
            // Compares the event kind with the status byte's top nibble, channel cleared; all five
            // messages are sent on channel 1.
            EXPECT_NE(e.kind, off.played.status & 0xF0);
            EXPECT_EQ(e.channel, 1);
        }
    }
}

TEST(Take, MergesIntoACurrentTrackThatHasEvents) {
    TransportRig rig;
    rig.view.track = 2;
    // Track 2 already holds notes at ticks 0 and 55, so the take goes through MergeIntoTrack.
    rig.Note(2, 0, 10, 20);
    rig.Note(2, 55, 10, 21);
    RecordTake(rig, Notes(6), IDYES);
    EXPECT_EQ(rig.transport.transferMode(), TransferMode::MergeIntoTrack);
    const auto events = Events(rig.song, 2);
    ASSERT_EQ(events.size(), 8u);
    std::vector<std::uint32_t> times;
    for (const EventRecord& e : events) {
        times.push_back(e.time);
    }
    // The six taken notes at 10..60 interleave with the existing two in time order.
    EXPECT_EQ(times, (std::vector<std::uint32_t>{0, 10, 20, 30, 40, 50, 55, 60}));
}

TEST(Take, DistributedByChannelWhenMapped) {
    TransportRig rig;
    rig.transport.filter.mapChannelsToTracks = true;
    // Channel 0 goes to track 10 and channel 9 to track 63; unmapped channels keep their default
    // track.
    rig.transport.filter.channelToTrackMap[0] = 10;
    rig.transport.filter.channelToTrackMap[9] = 63;
    // Track 63 already holds a channel-9 note at 0, so the taken note joins it after that one.
    rig.Note(63, 0, 10, 36, 100, 9);
    std::vector<Played> input = {{20, 0x90, 60, 90},
                                 {25, 0x99, 36, 110},
                                 {30, 0x80, 60, 0},
                                 {40, 0x89, 36, 0},
                                 {50, 0xC3, 7, 0}};
    RecordTake(rig, input, IDYES);
    EXPECT_EQ(rig.transport.transferMode(), TransferMode::DistributeByChannel);
    // Durations come from the matching note-off: 30 − 20 = 10 and 40 − 25 = 15.
    EXPECT_EQ(Events(rig.song, 10), (std::vector<EventRecord>{{20, 10, kNoteKind, 0, 60, 90}}));
    EXPECT_EQ(Events(rig.song, 63), (std::vector<EventRecord>{{0, 10, kNoteKind, 9, 36, 100},
                                                              {25, 15, kNoteKind, 9, 36, 110}}));
    // Channel 4 maps to track 1 (the default).
    EXPECT_EQ(Events(rig.song, 0), (std::vector<EventRecord>{{50, 0, kProgramKind, 3, 7, 0}}));
}

TEST(Take, RecordingStartsAtTheSongPositionAndOutlivesTheSongsEnd) {
    TransportRig rig;
    rig.Note(0, 1000, 20, 40); // the song ends at 1020
    // Recording starts at 960, before the song's last note ends.
    rig.song.songPosition = 960;
    rig.view.track = 1;
    // A note-on with velocity 0 at 1200 releases the note from 1100, giving duration 100, past the
    // song's end at 1020.
    RecordTake(rig, {{1100, 0x90, 70, 100}, {1200, 0x90, 70, 0}}, IDYES);
    const auto events = Events(rig.song, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (EventRecord{1100, 100, kNoteKind, 0, 70, 100}));
}

TEST(Take, ANoteStillHeldAtStopKeepsItsFirstLength) {
    TransportRig rig;
    RecordTake(rig, {{50, 0x90, 70, 100}}, IDYES);
    // The note is never released before the stop, and it is stored with duration 30.
    EXPECT_EQ(Events(rig.song, 0), (std::vector<EventRecord>{{50, 30, kNoteKind, 0, 70, 100}}));
}

TEST(Take, ATakePlayedWithinTheLastTickIsStillOffered) {
    TransportRig rig;
    ASSERT_TRUE(rig.Start(true));
    rig.RunToTick(4);
    platform::InjectMidiInput(0x90, 64, 100);
    // At the rig's 5 ms a tick, 8 ticks are 40 ms, short of the first 100 ms transport timer.
    rig.RunToTick(8);
    platform::InjectMidiInput(0x80, 64, 0);
    rig.messages.answer(IDYES);
    rig.transport.StopTransport(); // before any timer tick drained it
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    const auto events = Events(rig.song, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].duration, 4u);
}

TEST(Take, TheTakeMovesOnePagePerTimerStep) {
    TransportRig rig;
    RecordTake(rig, Notes(200), IDYES);
    // 200 notes fill three record pages; each transfer-timer call moves one page and reports it.
    const std::vector<RigMeter::Step> expected = {{3, 1}, {3, 2}, {3, 3}};
    EXPECT_EQ(rig.meter.steps, expected);
    EXPECT_EQ(rig.song.tracks[0].eventCount(), 200u);
}

} // namespace
} // namespace sequencer::test

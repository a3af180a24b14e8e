// A track against a plain vector model: random inserts (many of equal time),
// appends, deletes by ordinal and lookups at random places. After every step
// the track must hold exactly the model's events in the model's order, and its
// record, pages and cursors must agree (checkInvariants).

#include "song_test_support.h"

#include <algorithm>
#include <random>

namespace sequencer::test {
namespace {

class TrackModelTest : public SongTest, public ::testing::WithParamInterface<unsigned> {};

struct Model {
    std::vector<EventRecord> events;

    // After every event of equal or earlier time.
    void insert(const EventRecord& e) {
        const auto at =
            std::upper_bound(events.begin(), events.end(), e.time,
                             [](std::uint32_t t, const EventRecord& x) { return t < x.time; });
        events.insert(at, e);
    }
    std::uint32_t firstAtOrAfter(std::uint32_t t) const {
        return static_cast<std::uint32_t>(
            std::lower_bound(events.begin(), events.end(), t,
                             [](const EventRecord& x, std::uint32_t v) { return x.time < v; }) -
            events.begin());
    }
};

// The event at a located place; a place past a page's end means the next
// page's first event.
EventRecord EventAt(Song& song, const EventPosition& at) {
    if (at.index < EntryCount(at.page)) {
        EventRecord e = PageEvent(at.page, at.index);
        e.time += BaseTime(at.page);
        return e;
    }
    const std::uint8_t* next = song.store().GetPage(NextPage(at.page));
    EventRecord e = PageEvent(next, 0);
    e.time += BaseTime(next);
    return e;
}

TEST_P(TrackModelTest, TrackMatchesAVectorModel) {
    constexpr int kTrack = 7;
    std::mt19937 rng(GetParam());
    auto draw = [&rng]() { return static_cast<std::uint32_t>(rng()); };
    Model model;
    std::uint32_t tag = 0;
    auto pickTime = [&]() -> std::uint32_t {
        switch (draw() % 4) {
        case 0:
            return draw() % 8; // a few times, many ties
        case 1:
            return (draw() % 40) * 120; // on beats
        case 2:
            return model.events.empty()
                       ? 0
                       : model.events[draw() % model.events.size()].time; // an existing time
        default:
            return draw() % 20000;
        }
    };

    constexpr int kSteps = 4000;
    for (int step = 0; step < kSteps; ++step) {
        // Grow for the first half, then shrink, so pages split and disappear.
        const bool growing = step < kSteps / 2;
        const unsigned op = draw() % 100;
        const std::uint32_t size = static_cast<std::uint32_t>(model.events.size());
        if (op < (growing ? 45u : 20u)) {
            const EventRecord e{pickTime(),
                                tag,
                                kNoteKind,
                                static_cast<std::uint8_t>(tag & 15),
                                static_cast<std::uint8_t>(tag & 0x7F),
                                static_cast<std::uint8_t>((tag >> 7) & 0x7F)};
            ++tag;
            ASSERT_TRUE(InsertEvent(song, kTrack, e)) << store.lastError();
            model.insert(e);
        } else if (op < (growing ? 55u : 25u)) {
            // The loaders' path: after the last event, or inserted when earlier.
            const std::uint32_t last = size == 0 ? 0 : model.events.back().time;
            const EventRecord e{draw() % 3 == 0 ? pickTime() : last + draw() % 50, tag, kNoteKind};
            ++tag;
            TrackAppender appender(song, kTrack);
            ASSERT_TRUE(appender.Append(e)) << store.lastError();
            model.insert(e);
        } else if (op < (growing ? 70u : 75u)) {
            if (size == 0) {
                continue;
            }
            const std::uint32_t n = draw() % size;
            ASSERT_TRUE(DeleteEvent(song, kTrack, n)) << store.lastError();
            model.events.erase(model.events.begin() + n);
        } else if (op < 85u) {
            const std::uint32_t t = pickTime() + draw() % 3;
            EventPosition at;
            ASSERT_TRUE(LocateTime(song, kTrack, t, at)) << store.lastError();
            const std::uint32_t expected = model.firstAtOrAfter(t);
            ASSERT_EQ(at.ordinal, expected) << "LocateTime " << t << " at step " << step;
            if (expected < size) {
                ASSERT_EQ(EventAt(song, at), model.events[expected]) << "step " << step;
            }
        } else {
            if (size == 0) {
                continue;
            }
            const std::uint32_t n = draw() % size;
            EventPosition at;
            ASSERT_TRUE(LocateIndex(song, kTrack, n, at)) << store.lastError();
            ASSERT_EQ(at.ordinal, n);
            ASSERT_LT(at.index, EntryCount(at.page));
            ASSERT_EQ(EventAt(song, at), model.events[n]) << "LocateIndex at step " << step;
        }
        store.ReleasePage();
        ASSERT_TRUE(checkInvariants(song, kTrack)) << "after step " << step;
        if (step % 50 == 0 || step == kSteps - 1) {
            ASSERT_EQ(Events(song, kTrack), model.events) << "after step " << step;
        }
    }
    // Deleting the rest leaves an empty track.
    while (!model.events.empty()) {
        ASSERT_TRUE(DeleteEvent(song, kTrack, 0));
        model.events.erase(model.events.begin());
    }
    EXPECT_TRUE(checkInvariants(song, kTrack));
}

INSTANTIATE_TEST_SUITE_P(Seeds, TrackModelTest, ::testing::Values(1u, 2u, 3u, 42u, 2024u));

} // namespace
} // namespace sequencer::test

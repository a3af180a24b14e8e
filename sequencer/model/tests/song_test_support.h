#pragma once
// Shared by the song model's tests: a song over a real song store in a
// temporary file, consistency checks of a track's page chain and cursors, and
// small builders and readers.

#include "sequencer/model/event_record.h"
#include "sequencer/model/key_map.h"
#include "sequencer/model/map_chain.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/song.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/track_ops.h"
#include "store/page_store.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <sstream>
#include <vector>

namespace sequencer::test {

// A new song (NewSong) over a freshly created song store.
class SongTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.Create()) << store.lastError();
        ASSERT_TRUE(NewSong(song)) << store.lastError();
    }
    void TearDown() override {
        store.ReleasePage();
        store.DeleteStore();
    }

    store::PageStore store{store::kSongStoreParams};
    Song song{store};
};

// The song's maps as rows a test compares whole: meters (first measure, beats,
// beat size, start time, length), tempos (time, tempo), keys (time, sharps).
inline std::vector<std::array<std::uint32_t, 5>> MeterRows(Song& song) {
    std::vector<std::array<std::uint32_t, 5>> out;
    MeterReader reader(song);
    MeterEntry m;
    while (reader.Next(m)) {
        out.push_back({m.firstMeasure, m.beatsPerMeasure, m.beatSize, m.startTime, m.length});
    }
    return out;
}
inline std::vector<std::array<std::uint32_t, 2>> TempoRows(Song& song) {
    std::vector<std::array<std::uint32_t, 2>> out;
    TempoReader reader(song);
    TempoEntry t;
    while (reader.Next(t)) {
        out.push_back({t.time, t.tempo});
    }
    return out;
}
inline std::vector<std::array<std::int64_t, 2>> KeyRows(Song& song) {
    std::vector<std::array<std::int64_t, 2>> out;
    KeyReader reader(song);
    KeyEntry k;
    while (reader.Next(k)) {
        out.push_back({k.time, k.key});
    }
    return out;
}

// Readable failure output for events.
inline void PrintTo(const EventRecord& e, std::ostream* os) {
    *os << "{t " << e.time << " d " << e.duration << " k " << int{e.kind} << " c " << int{e.channel}
        << " " << int{e.data1} << "/" << int{e.data2} << "}";
}

// A note whose data1 tags it, so order can be checked among equal times.
inline EventRecord Note(std::uint32_t time, std::uint8_t tag = 60) {
    return EventRecord{time, 30, kNoteKind, 0, tag, 100};
}

// Every event of a track in order, absolute times.
inline std::vector<EventRecord> Events(Song& song, int track) {
    std::vector<EventRecord> out;
    TrackReader reader(song, track);
    EventRecord e;
    while (reader.Next(e)) {
        out.push_back(e);
    }
    EXPECT_FALSE(reader.failed()) << song.store().lastError();
    song.store().ReleasePage();
    return out;
}

// Every entry of a map in order, read with its reader (MeterReader with
// MeterEntry, TempoReader with TempoEntry, KeyReader with KeyEntry).
template <class Reader, class Entry>
std::vector<Entry> MapEntries(Song& song) {
    std::vector<Entry> out;
    Reader reader(song);
    Entry e;
    while (reader.Next(e)) {
        out.push_back(e);
    }
    EXPECT_FALSE(reader.failed());
    song.store().ReleasePage();
    return out;
}

// One page of a chain as the tests look at it.
struct PageView {
    PageNumber number;
    std::uint32_t count;
    std::uint32_t baseTime;
};

// The pages of a chain from `first`, following nextPage.
inline std::vector<PageView> ChainPages(store::PageStore& store, PageNumber first) {
    std::vector<PageView> out;
    for (PageNumber n = first; n != 0 && out.size() < 10000;) {
        const std::uint8_t* page = store.GetPage(n);
        if (page == nullptr) {
            ADD_FAILURE() << "page " << n << " error " << store.lastError();
            break;
        }
        out.push_back({n, EntryCount(page), BaseTime(page)});
        n = NextPage(page);
    }
    store.ReleasePage();
    return out;
}

inline std::vector<std::uint32_t> Counts(const std::vector<PageView>& pages) {
    std::vector<std::uint32_t> out;
    for (const auto& p : pages) {
        out.push_back(p.count);
    }
    return out;
}

// The track's record agrees with its page chain: links both ways, lastPage,
// pageCount and eventCount; every page holds 1..84 events; the first page has
// baseTime 0 and every page's baseTime lies at or below its own events and at
// or above the events before it; absolute times never decrease; each cursor
// names a page of the chain with the number of events before that page.
inline ::testing::AssertionResult checkInvariants(Song& song, int track) {
    const TrackRecord& tr = song.tracks[track];
    store::PageStore& store = song.store();
    std::ostringstream why;
    auto fail = [&]() {
        store.ReleasePage();
        return ::testing::AssertionFailure() << "track " << track << ": " << why.str();
    };
    if (tr.firstPage() == 0) {
        if (tr.lastPage() != 0 || tr.pageCount() != 0 || tr.eventCount() != 0) {
            why << "no first page but lastPage " << tr.lastPage() << " pageCount " << tr.pageCount()
                << " eventCount " << tr.eventCount();
            return fail();
        }
        return ::testing::AssertionSuccess();
    }
    std::set<PageNumber> seen;
    std::uint32_t events = 0;
    std::uint32_t lastTime = 0;
    PageNumber prev = 0;
    bool indexCursorFound = false;
    bool timeCursorFound = false;
    for (PageNumber n = tr.firstPage(); n != 0;) {
        if (!seen.insert(n).second || seen.size() > tr.pageCount()) {
            why << "chain loops or exceeds pageCount " << tr.pageCount() << " at page " << n;
            return fail();
        }
        const std::uint8_t* page = store.GetPage(n);
        if (page == nullptr) {
            why << "page " << n << " error " << store.lastError();
            return fail();
        }
        const std::uint32_t count = EntryCount(page);
        const std::uint32_t base = BaseTime(page);
        if (PrevPage(page) != prev) {
            why << "page " << n << " prevPage " << PrevPage(page) << " expected " << prev;
            return fail();
        }
        if (count == 0 || count > kEventsPerPage) {
            why << "page " << n << " holds " << count;
            return fail();
        }
        if (prev == 0 && base != 0) {
            why << "first page " << n << " baseTime " << base;
            return fail();
        }
        if (events > 0 && base < lastTime) {
            why << "page " << n << " baseTime " << base << " below earlier event " << lastTime;
            return fail();
        }
        if (n == tr.indexCursorPage()) {
            indexCursorFound = true;
            if (tr.indexCursorBase() != events) {
                why << "index cursor base " << tr.indexCursorBase() << " expected " << events;
                return fail();
            }
        }
        if (n == tr.timeCursorPage()) {
            timeCursorFound = true;
            if (tr.timeCursorBase() != events) {
                why << "time cursor base " << tr.timeCursorBase() << " expected " << events;
                return fail();
            }
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t rel = PageEvent(page, i).time;
            if (std::uint64_t{base} + rel > kAllBits) {
                why << "page " << n << " event " << i << " lies before its baseTime";
                return fail();
            }
            const std::uint32_t t = base + rel;
            if (events + i > 0 && t < lastTime) {
                why << "page " << n << " event " << i << " time " << t << " after " << lastTime;
                return fail();
            }
            lastTime = t;
        }
        events += count;
        prev = n;
        n = NextPage(page);
    }
    store.ReleasePage();
    if (prev != tr.lastPage()) {
        why << "lastPage " << tr.lastPage() << " but chain ends at " << prev;
        return fail();
    }
    if (seen.size() != tr.pageCount()) {
        why << "pageCount " << tr.pageCount() << " but chain has " << seen.size();
        return fail();
    }
    if (events != tr.eventCount()) {
        why << "eventCount " << tr.eventCount() << " but pages hold " << events;
        return fail();
    }
    if (!indexCursorFound || !timeCursorFound) {
        why << "cursor page outside the chain: index " << tr.indexCursorPage() << " time "
            << tr.timeCursorPage();
        return fail();
    }
    return ::testing::AssertionSuccess();
}

} // namespace sequencer::test

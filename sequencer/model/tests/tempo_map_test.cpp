// The tempo map: ordered inserts with their page splits, deletes that free
// pages, and the current tempo with its cursor.

#include "sequencer/model/tempo_map.h"
#include "song_test_support.h"

namespace sequencer::test {
namespace {

using TempoMapTest = SongTest;

// Flattens the tempo map's pages, in chain order, into one vector through MapEntries with
// TempoReader, so a test can compare the whole map at once.
std::vector<TempoEntry> TempoEntries(Song& song) {
    return MapEntries<TempoReader, TempoEntry>(song);
}

// 168 entries at times 0, 10, ..., 1670: one full page.
void FillOnePage(Song& song) {
    // These are 167 appends at 10..1670. A new song already holds an entry at time 0, as the first
    // test's expected list shows, so the page ends up with 168. Tempos are 40 + t % 200, at most
    // 239, so the byte cast never wraps; t = 10 gives 50.
    for (std::uint32_t t = 10; t <= 1670; t += 10) {
        ASSERT_TRUE(AppendTempo(song, TempoEntry{static_cast<std::uint8_t>(40 + t % 200), t}));
    }
    // 168 entries must still fit on one page; the split test relies on this page being exactly
    // full.
    ASSERT_EQ(ChainPages(song.store(), song.tempoMap.firstPage).size(), 1u);
}

TEST_F(TempoMapTest, EqualTimesGoAfterAndTimeZeroIsNotInserted) {
    // Starts at 99 so that a call leaving the index unwritten would fail the check.
    std::uint32_t at = 99;
    // Reported index 1: the new entry goes after the time-0 entry.
    ASSERT_TRUE(InsertTempo(song, TempoEntry{120, 480}, &at));
    EXPECT_EQ(at, 1u);
    // With an equal time of 480 it goes after the existing 480 entry, at index 2.
    ASSERT_TRUE(InsertTempo(song, TempoEntry{130, 480}, &at));
    EXPECT_EQ(at, 2u);
    ASSERT_TRUE(InsertTempo(song, TempoEntry{90, 240}, &at));
    EXPECT_EQ(at, 1u);
    // Time 0 returns true but adds nothing: the expected list keeps {100, 0} and the count stays
    // 4.
    ASSERT_TRUE(InsertTempo(song, TempoEntry{200, 0}));
    const auto entries = TempoEntries(song);
    const std::vector<TempoEntry> expected = {{100, 0}, {90, 240}, {120, 480}, {130, 480}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(song.tempoMap.count, 4u);
}

// One insert into a full page: its time, the page sizes afterwards and the index the insert
// reports.
struct SplitCase {
    const char* name;
    std::uint32_t time;
    std::vector<std::uint32_t> counts;
    std::uint32_t index;
};

// The full page (0..1670) splits into a kept half of 84 (0..830) and a moved half of 84
// (840..1670). Time 830 follows its equal to index 84 as the kept half's last entry, giving 85/84.
// Time 835 gets the same index but becomes the moved half's first, giving 84/85. At 1670 or later
// the page stays whole and the new entry starts a page of its own.
TEST_F(TempoMapTest, InsertIntoAFullPageSplitsAtHalf) {
    const std::vector<SplitCase> cases = {
        {"early", 5, {85, 84}, 1},
        {"at the kept half's last", 830, {85, 84}, 84},
        {"inside the moved half", 835, {84, 85}, 84},
        {"at the last", 1670, {168, 1}, 168},
        {"past the last", 5000, {168, 1}, 168},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NewSong(song));
        FillOnePage(song);
        std::uint32_t at = 0;
        ASSERT_TRUE(InsertTempo(song, TempoEntry{77, c.time}, &at));
        EXPECT_EQ(at, c.index);
        const auto pages = ChainPages(store, song.tempoMap.firstPage);
        EXPECT_EQ(Counts(pages), c.counts);
        // Every outcome leaves the map's lastPage on the chain's final page.
        EXPECT_EQ(song.tempoMap.lastPage, pages.back().number);
        const auto entries = TempoEntries(song);
        ASSERT_EQ(entries.size(), 169u);
        // The reported index addresses the new entry in the flattened map, and the whole map must
        // stay sorted by time.
        EXPECT_EQ(entries[at], (TempoEntry{77, c.time}));
        EXPECT_TRUE(std::is_sorted(
            entries.begin(), entries.end(),
            [](const TempoEntry& a, const TempoEntry& b) { return a.time < b.time; }));
    }
}

TEST_F(TempoMapTest, DeletingTheOnlyEntryOfAPageFreesIt) {
    FillOnePage(song);
    ASSERT_TRUE(InsertTempo(song, TempoEntry{77, 9000})); // alone on a second page
    const auto pages = ChainPages(store, song.tempoMap.firstPage);
    ASSERT_EQ(Counts(pages), (std::vector<std::uint32_t>{168, 1}));
    // Index 0 is accepted but not removed; the count check below only sees the next delete.
    ASSERT_TRUE(DeleteTempo(song, 0)); // the first entry stays
    // Index 168 is the only entry of the second page, so that page is emptied.
    ASSERT_TRUE(DeleteTempo(song, 168));
    // The emptied page becomes the head of the store's free list, and lastPage falls back to the
    // first page.
    EXPECT_EQ(store.freeHead(), pages[1].number);
    EXPECT_EQ(song.tempoMap.lastPage, pages[0].number);
    EXPECT_EQ(song.tempoMap.count, 168u);
    EXPECT_EQ(Counts(ChainPages(store, song.tempoMap.firstPage)),
              (std::vector<std::uint32_t>{168}));
    // Removing index 5 (time 50) shifts the entry at 60 into its place.
    ASSERT_TRUE(DeleteTempo(song, 5));
    EXPECT_EQ(TempoEntries(song)[5].time, 60u);
}

struct FindCase {
    std::uint32_t time;
    TempoEntry current;
    std::uint32_t cursorIndex; // in the first page; kNone: no cursor
    std::uint32_t nextChange;
};
// All-ones value that stands for no cursor and no later change.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The map is {100,0}, {120,480}, {90,960}, {110,960}. The entry in effect is the last one at or
// before the time, so 960 gives {110,960}, the later of the tie. The cursor points at the
// following entry and nextChangeTime is that entry's time. At time 0 this gives {100,0}, cursor
// index 1 and next change 480. Past the last entry the cursor page is 0.
TEST_F(TempoMapTest, FindTempoSetsTheEntryInEffectAndTheCursor) {
    ASSERT_TRUE(InsertTempo(song, TempoEntry{120, 480}));
    ASSERT_TRUE(InsertTempo(song, TempoEntry{90, 960}));
    ASSERT_TRUE(InsertTempo(song, TempoEntry{110, 960}));
    const std::vector<FindCase> cases = {
        {0, {100, 0}, 1, 480},
        {479, {100, 0}, 1, 480},
        {480, {120, 480}, 2, 960},
        {960, {110, 960}, kNone, kNone},
        {50000, {110, 960}, kNone, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(FindTempo(song, c.time));
        const CurrentTempo& cur = song.currentTempo;
        EXPECT_EQ(cur.entry, c.current);
        EXPECT_EQ(cur.nextChangeTime, c.nextChange);
        if (c.cursorIndex == kNone) {
            EXPECT_EQ(cur.cursorPage, 0u);
        } else {
            EXPECT_EQ(cur.cursorPage, song.tempoMap.firstPage);
            EXPECT_EQ(cur.cursorIndex, c.cursorIndex);
        }
        // FindTempo leaves no page current in the store.
        EXPECT_EQ(store.currentPage(), 0u);
    }
}

TEST_F(TempoMapTest, FindTempoAcrossPages) {
    FillOnePage(song); // 0..1670
    // The first page is full, so this append starts a second page.
    ASSERT_TRUE(AppendTempo(song, TempoEntry{50, 2000}));
    ASSERT_TRUE(AppendTempo(song, TempoEntry{60, 2010}));
    const auto pages = ChainPages(store, song.tempoMap.firstPage);
    ASSERT_EQ(pages.size(), 2u);
    struct Case {
        std::uint32_t time;
        std::uint32_t currentTime;
        PageNumber cursorPage;
        std::uint32_t cursorIndex;
        std::uint32_t next;
    };
    // At time 15 the entry at 10 is index 1 of the first page; the cursor is index 2, and its time
    // 20 is the next change.
    const std::vector<Case> cases = {
        {1800, 1670, pages[1].number, 0, 2000}, // the page starts later: previous page's last
        {1670, 1670, pages[1].number, 0, 2000}, // none later in the page: the next page's first
        {2005, 2000, pages[1].number, 1, 2010}, {2010, 2010, 0, 0, kNone},
        {15, 10, pages[0].number, 2, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(FindTempo(song, c.time));
        EXPECT_EQ(song.currentTempo.entry.time, c.currentTime);
        EXPECT_EQ(song.currentTempo.cursorPage, c.cursorPage);
        EXPECT_EQ(song.currentTempo.cursorIndex, c.cursorIndex);
        EXPECT_EQ(song.currentTempo.nextChangeTime, c.next);
    }
}

} // namespace
} // namespace sequencer::test

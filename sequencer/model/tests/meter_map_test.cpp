// The time-signature map: inserts and deletes across page boundaries, the
// rebuild of start times and lengths, and the current-entry cache.

#include "sequencer/model/meter_map.h"
#include "song_test_support.h"

namespace sequencer::test {
namespace {

using MeterMapTest = SongTest;

std::vector<MeterEntry> MeterEntries(Song& song) {
    return MapEntries<MeterReader, MeterEntry>(song);
}

std::vector<std::uint32_t> Measures(const std::vector<MeterEntry>& entries) {
    std::vector<std::uint32_t> out;
    for (const auto& e : entries) {
        out.push_back(e.firstMeasure);
    }
    return out;
}

// Start times and lengths follow from the measures (every entry 4/4 here).
void ExpectRebuilt(const std::vector<MeterEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].startTime, entries[i].firstMeasure * 480u) << i;
        const std::uint32_t end = i + 1 < entries.size() ? entries[i + 1].startTime : 0xFFFFFFFFu;
        EXPECT_EQ(entries[i].length, end - entries[i].startTime) << i;
    }
}

// The map holds 84 entries at measures 0, 10, ..., 830: one full page.
void FillOnePage(Song& song) {
    for (std::uint16_t m = 10; m <= 830; m += 10) {
        ASSERT_TRUE(AppendMeter(song, MeterEntry{4, 4, m}));
    }
    ASSERT_TRUE(RebuildMeterMap(song, false));
    ASSERT_EQ(ChainPages(song.store(), song.meterMap.firstPage).size(), 1u);
}

struct InsertCase {
    const char* name;
    std::uint16_t measure;
    std::vector<std::uint32_t> counts;
    std::uint32_t index;
};

TEST_F(MeterMapTest, InsertIntoAFullPageKeepsHalfAndMovesHalf) {
    const std::vector<InsertCase> cases = {
        {"below the kept half", 5, {43, 42}, 1},
        {"at the kept half's last", 410, {43, 42}, 42},
        {"inside the moved half", 415, {42, 43}, 42},
        {"before the last", 825, {42, 43}, 83},
        {"at the last", 830, {84, 1}, 84}, // equal measures stay before it
        {"past the last", 900, {84, 1}, 84},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NewSong(song));
        FillOnePage(song);
        const PageNumber fresh = store.freeHead();
        std::uint32_t at = 0;
        ASSERT_TRUE(InsertMeter(song, MeterEntry{4, 4, c.measure}, &at));
        EXPECT_EQ(at, c.index);
        const auto pages = ChainPages(store, song.meterMap.firstPage);
        EXPECT_EQ(Counts(pages), c.counts);
        EXPECT_EQ(pages.back().number, fresh);
        EXPECT_EQ(song.meterMap.lastPage, fresh);
        EXPECT_EQ(song.meterMap.count, 85u);
        const auto entries = MeterEntries(song);
        ASSERT_EQ(entries.size(), 85u);
        EXPECT_EQ(entries[at].firstMeasure, c.measure);
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                                   [](const MeterEntry& a, const MeterEntry& b) {
                                       return a.firstMeasure < b.firstMeasure;
                                   }));
        ExpectRebuilt(entries);
    }
}

TEST_F(MeterMapTest, SplitOfAMiddlePageKeepsTheChainLinked) {
    FillOnePage(song);
    ASSERT_TRUE(InsertMeter(song, MeterEntry{4, 4, 900})); // pages: 84, 1
    ASSERT_TRUE(InsertMeter(song, MeterEntry{4, 4, 5}));   // splits the first page
    const auto pages = ChainPages(store, song.meterMap.firstPage);
    EXPECT_EQ(Counts(pages), (std::vector<std::uint32_t>{43, 42, 1}));
    // prevPage links, read back page by page.
    PageNumber prev = 0;
    for (const auto& p : pages) {
        const std::uint8_t* page = store.GetPage(p.number);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(PrevPage(page), prev);
        prev = p.number;
    }
    store.ReleasePage();
    EXPECT_EQ(song.meterMap.lastPage, pages[2].number);
    ExpectRebuilt(MeterEntries(song));
}

TEST_F(MeterMapTest, MeasureZeroReplacesTheFirstEntry) {
    ASSERT_TRUE(InsertMeter(song, MeterEntry{3, 8, 0}));
    const auto entries = MeterEntries(song);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (MeterEntry{3, 8, 0, 0, 0xFFFFFFFFu}));
}

TEST_F(MeterMapTest, DeleteClosesGapsAndFreesEmptiedPages) {
    FillOnePage(song);
    ASSERT_TRUE(InsertMeter(song, MeterEntry{4, 4, 900})); // alone on page B
    ASSERT_TRUE(InsertMeter(song, MeterEntry{4, 4, 5}));   // A splits: A 43, C 42, B 1
    auto pages = ChainPages(store, song.meterMap.firstPage);
    ASSERT_EQ(Counts(pages), (std::vector<std::uint32_t>{43, 42, 1}));

    // Index 0 cannot go; nor can an index past the end.
    ASSERT_TRUE(DeleteMeter(song, 0));
    ASSERT_TRUE(DeleteMeter(song, 86));
    EXPECT_EQ(song.meterMap.count, 86u);

    // Within a page: the gap closes.
    ASSERT_TRUE(DeleteMeter(song, 1)); // measure 5
    EXPECT_EQ(Measures(MeterEntries(song))[1], 10u);
    EXPECT_EQ(Counts(ChainPages(store, song.meterMap.firstPage)),
              (std::vector<std::uint32_t>{42, 42, 1}));

    // Emptying the middle page frees it and links its neighbours.
    for (int i = 0; i < 42; ++i) {
        ASSERT_TRUE(DeleteMeter(song, 42));
    }
    EXPECT_EQ(store.freeHead(), pages[1].number);
    EXPECT_EQ(Counts(ChainPages(store, song.meterMap.firstPage)),
              (std::vector<std::uint32_t>{42, 1}));
    const std::uint8_t* last = store.GetPage(pages[2].number);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(PrevPage(last), pages[0].number);
    store.ReleasePage();

    // The last page's only entry: the page is freed and the chain ends before it.
    ASSERT_TRUE(DeleteMeter(song, 42));
    EXPECT_EQ(store.freeHead(), pages[2].number);
    EXPECT_EQ(song.meterMap.lastPage, pages[0].number);
    const std::uint8_t* first = store.GetPage(pages[0].number);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(NextPage(first), 0u);
    store.ReleasePage();
    const auto entries = MeterEntries(song);
    EXPECT_EQ(entries.size(), 42u);
    EXPECT_EQ(song.meterMap.count, 42u);
    ExpectRebuilt(entries);
}

TEST_F(MeterMapTest, RebuildFromTimesFindsTheMeasures) {
    ASSERT_TRUE(ResetSong(song));
    // As an import leaves them: times, and measures still unknown.
    ASSERT_TRUE(AppendMeter(song, MeterEntry{4, 4, 0, 0, 0}));
    ASSERT_TRUE(AppendMeter(song, MeterEntry{3, 4, 0, 1000, 0})); // inside measure 3
    ASSERT_TRUE(AppendMeter(song, MeterEntry{6, 8, 0, 2040, 0}));
    ASSERT_TRUE(RebuildMeterMap(song, true));
    const auto entries = MeterEntries(song);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], (MeterEntry{3, 4, 2, 960, 1080}));
    EXPECT_EQ(entries[0].length, 960u);
    // (2040 - 960) / 360 = 3 measures after measure 2.
    EXPECT_EQ(entries[2], (MeterEntry{6, 8, 5, 2040, 0xFFFFFFFFu - 2040}));
}

TEST_F(MeterMapTest, FindMeterWalksBothWaysAcrossPages) {
    // 200 entries over three pages, one measure each, alternating 4/4 and 3/4.
    for (std::uint16_t m = 1; m < 200; ++m) {
        ASSERT_TRUE(AppendMeter(song, MeterEntry{static_cast<std::uint8_t>(m % 2 ? 3 : 4), 4, m}));
    }
    ASSERT_TRUE(RebuildMeterMap(song, false));
    ASSERT_EQ(ChainPages(store, song.meterMap.firstPage).size(), 3u);
    const auto entries = MeterEntries(song);
    for (std::uint32_t i : {150u, 3u, 199u, 84u, 83u, 0u, 168u, 167u}) {
        SCOPED_TRACE(i);
        const std::uint32_t t = entries[i].startTime + 1;
        ASSERT_TRUE(FindMeter(song, t));
        EXPECT_EQ(song.currentMeter.entry, entries[i]);
        EXPECT_EQ(song.currentMeter.index, i % 84);
        EXPECT_EQ(store.currentPage(), 0u); // released
    }
    // Marked out of date, the next lookup searches again from the first entry.
    MarkMeterOutOfDate(song);
    EXPECT_EQ(song.currentMeter.entry.startTime, 0xFFFFFFFFu);
    ASSERT_TRUE(FindMeter(song, entries[120].startTime));
    EXPECT_EQ(song.currentMeter.entry.firstMeasure, 119u); // boundary: the earlier section
}

} // namespace
} // namespace sequencer::test

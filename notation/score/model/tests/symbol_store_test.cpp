// A staff's symbol list: searches, inserts with splits and new pages, deletes
// that keep every later time, and the DrawLists that move with their entries.

#include "notation/score/model/grid_list.h"
#include "score_test_support.h"

#include <optional>

namespace notation::test {
namespace {

// A DrawList of `bytes` bytes whose glyph items carry the tag, so a test can
// tell whose DrawList sits where.
std::vector<std::uint8_t> TaggedDrawList(std::uint8_t tag, std::size_t bytes) {
    std::vector<std::uint8_t> out;
    while (out.size() + 8 <= bytes) {
        const auto g = GlyphItem(static_cast<int>(out.size()), 0, tag);
        out.insert(out.end(), g.begin(), g.end());
    }
    while (out.size() + 2 <= bytes) {
        PutWord(out, 5);
    }
    return out;
}

class SymbolStoreTest : public ScoreTest {
protected:
    void Insert(std::uint8_t tag, std::uint32_t t, std::size_t drawBytes = 8) {
        ASSERT_TRUE(InsertSymbol(score, 0, Note(tag), TaggedDrawList(tag, drawBytes), t))
            << score.lastError();
    }
    SymbolFind Find(std::int64_t t) {
        SymbolFind found;
        EXPECT_TRUE(FindSymbol(score, 0, t, found));
        return found;
    }
    std::uint8_t TagAt(ListPosition at) {
        SymbolEntry e;
        EXPECT_TRUE(ReadSymbol(score, at, e));
        return e.data1;
    }
    // Deletes entry `ordinal`; with `cursorTime` a search moves the cursor
    // elsewhere between finding the entry and deleting it.
    void Delete(std::uint32_t ordinal, std::optional<std::int64_t> cursorTime = std::nullopt) {
        const auto before = Symbols(score, 0);
        ListPosition at;
        ASSERT_TRUE(SeekSymbol(score, 0, before[ordinal].time, ordinal, at));
        if (cursorTime) {
            Find(*cursorTime);
        }
        ASSERT_TRUE(DeleteSymbol(score, 0, at, ordinal, before[ordinal].time, false))
            << score.lastError();
    }
    // Every entry's DrawList still holds its own tag.
    void ExpectDrawListsFollowTheirEntries() {
        SymbolWalker walker(score, 0);
        WalkedSymbol s;
        while (walker.Next(s)) {
            const auto expected = TaggedDrawList(s.entry.data1, s.entry.drawLength);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), s.drawList.begin()))
                << "tag " << int{s.entry.data1};
        }
        EXPECT_TRUE(CheckSymbolList(score, 0));
    }
};

TEST_F(SymbolStoreTest, EqualTimesKeepInsertionOrderAndSearchesFindTheirEdges) {
    Insert(1, 100);
    Insert(2, 300);
    Insert(3, 200);
    Insert(4, 200);
    Insert(5, 200);
    EXPECT_EQ(
        Symbols(score, 0),
        (std::vector<SymbolView>{{100, 1, 8}, {200, 3, 8}, {200, 4, 8}, {200, 5, 8}, {300, 2, 8}}));
    // T - 1 finds the first entry at T, T the entry after the last one at T.
    const SymbolFind before = Find(199);
    EXPECT_EQ(before.ordinal, 1u);
    EXPECT_EQ(before.timeBefore, 100u);
    EXPECT_EQ(TagAt(before.at), 3);
    const SymbolFind after = Find(200);
    EXPECT_EQ(after.ordinal, 4u);
    EXPECT_EQ(after.timeBefore, 200u);
    EXPECT_EQ(TagAt(after.at), 2);
    // -1 reaches the very start; past the end gives the place after the last entry.
    EXPECT_EQ(Find(-1).ordinal, 0u);
    EXPECT_EQ(Find(-1).timeBefore, 0u);
    const SymbolFind end = Find(5000);
    EXPECT_EQ(end.ordinal, 5u);
    EXPECT_EQ(end.timeBefore, 300u);
    EXPECT_EQ(end.at.index, 5u);
    // SeekSymbol steps to an ordinal among equal times.
    ListPosition at;
    ASSERT_TRUE(SeekSymbol(score, 0, 200, 3, at));
    EXPECT_EQ(TagAt(at), 5);
    ASSERT_TRUE(SeekSymbol(score, 0, 300, 0, at));
    EXPECT_EQ(TagAt(at), 1);
}

TEST_F(SymbolStoreTest, AppendingInTimeOrderFillsPagesWithoutSplitting) {
    // 36 + 100 bytes an entry: 14 fit into the 2022 free bytes of a page.
    for (std::uint8_t tag = 0; tag < 40; ++tag) {
        Insert(tag, tag * 10u, 100);
    }
    EXPECT_EQ(PageCounts(score, ScoreList::Symbol), (std::vector<std::uint32_t>{14, 14, 12}));
    EXPECT_EQ(score.staves[0].pageCount, 3u);
    ExpectDrawListsFollowTheirEntries();
}

TEST_F(SymbolStoreTest, InsertingIntoAFullPageSplitsItInHalves) {
    for (std::uint8_t tag = 0; tag < 14; ++tag) {
        Insert(tag, tag * 10u, 100);
    }
    ASSERT_EQ(PageCounts(score, ScoreList::Symbol), (std::vector<std::uint32_t>{14}));
    struct Case {
        std::uint32_t time;
        std::vector<std::uint32_t> pages;
    };
    // Before the kept half it stays in the old page; in the moved half (from
    // index 7 on) it goes into the new one.
    Insert(100, 35, 100);
    EXPECT_EQ(PageCounts(score, ScoreList::Symbol), (std::vector<std::uint32_t>{8, 7}));
    Insert(101, 125, 100);
    EXPECT_EQ(PageCounts(score, ScoreList::Symbol), (std::vector<std::uint32_t>{8, 8}));
    const auto symbols = Symbols(score, 0);
    ASSERT_EQ(symbols.size(), 16u);
    EXPECT_EQ(symbols[4], (SymbolView{35, 100, 100}));
    EXPECT_EQ(symbols[14], (SymbolView{125, 101, 100}));
    EXPECT_EQ(symbols[15], (SymbolView{130, 13, 100}));
    ExpectDrawListsFollowTheirEntries();
}

TEST_F(SymbolStoreTest, BigDrawListsSplitAgainUntilTheEntryFits) {
    // 7 entries of 36 + 250 bytes leave 20 free bytes; one more of 250 needs
    // the split, and the half left must take it.
    for (std::uint8_t tag = 0; tag < 7; ++tag) {
        Insert(tag, tag * 10u, 250);
    }
    Insert(50, 5, 250);
    Insert(51, 5, 0);
    EXPECT_EQ(Symbols(score, 0).size(), 9u);
    EXPECT_EQ(Symbols(score, 0)[1], (SymbolView{5, 50, 250}));
    EXPECT_EQ(Symbols(score, 0)[2], (SymbolView{5, 51, 0}));
    ExpectDrawListsFollowTheirEntries();
}

TEST_F(SymbolStoreTest, DeletingAPagesLastEntryMovesItsDeltaIntoTheNextPage) {
    // Page 1: times 0..130 (14 entries), the last one 50 after the one before.
    for (std::uint8_t tag = 0; tag < 13; ++tag) {
        Insert(tag, tag * 10u, 100);
    }
    Insert(13, 170, 100); // delta 50
    Insert(14, 200, 100); // first entry of page 2, delta 30
    Insert(15, 260, 100);
    ASSERT_EQ(PageCounts(score, ScoreList::Symbol), (std::vector<std::uint32_t>{14, 2}));
    auto expected = Symbols(score, 0);
    Delete(13);
    expected.erase(expected.begin() + 13);
    EXPECT_EQ(Symbols(score, 0), expected);
    SymbolWalker walker(score, 0);
    WalkedSymbol s;
    for (int i = 0; i < 14; ++i) {
        ASSERT_TRUE(walker.Next(s));
    }
    EXPECT_EQ(s.entry.data1, 14);
    EXPECT_EQ(s.entry.delta, 30u + 50u) << "the next page's first entry took the 50 ticks";
    const std::uint8_t* page = score.symbolStore.GetPage(s.at.page);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(SymbolSpan(page), 80u + 60u);
    ExpectDrawListsFollowTheirEntries();
}

TEST_F(SymbolStoreTest, AListThatLosesItsLastEntryIsEmptyAndStartsAfresh) {
    Insert(1, 10);
    Insert(2, 20);
    const PageNumber first = score.staves[0].firstPage;
    Delete(1);
    Delete(0);
    const StaffRecord& staff = score.staves[0];
    EXPECT_EQ(staff.firstPage, 0u);
    EXPECT_EQ(staff.lastPage, 0u);
    EXPECT_EQ(staff.pageCount, 0u);
    EXPECT_EQ(staff.symbolCount, 0u);
    EXPECT_EQ(staff.symbolCursor, ListCursor{});
    EXPECT_EQ(score.symbolStore.freeHead(), first) << "the page went to the free list";
    Insert(3, 30);
    EXPECT_EQ(staff.firstPage, first);
    EXPECT_EQ(Symbols(score, 0), (std::vector<SymbolView>{{30, 3, 8}}));
}

TEST_F(SymbolStoreTest, FreeingAPageCarriesItsSpanAndKeepsLaterTimes) {
    struct Case {
        std::uint32_t page;      // the page emptied: 0, 1 or 2
        std::int64_t cursorTime; // a search that leaves the cursor on some page first
    };
    const Case cases[] = {{0, 0},   {0, 500}, {1, 0},    {1, 2000},
                          {1, 150}, {2, 0},   {2, 2000}, {2, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " cursor " + std::to_string(c.cursorTime));
        ASSERT_TRUE(ResetScore(score));
        // Three full pages of 7 entries (36 + 250 bytes each), 10 ticks apart.
        for (std::uint8_t tag = 0; tag < 21; ++tag) {
            Insert(tag, 10u * tag + 10, 250);
        }
        ASSERT_EQ(PageCounts(score, ScoreList::Symbol), (std::vector<std::uint32_t>{7, 7, 7}));
        auto expected = Symbols(score, 0);
        // Empty the chosen page from its end, its first entry last.
        for (std::uint32_t k = 7; k-- > 0;) {
            Delete(7 * c.page + k, c.cursorTime);
            expected.erase(expected.begin() + 7 * c.page + k);
            ASSERT_EQ(Symbols(score, 0), expected) << "entry " << k;
            ASSERT_TRUE(CheckSymbolList(score, 0)) << "entry " << k;
        }
        EXPECT_EQ(PageCounts(score, ScoreList::Symbol), (std::vector<std::uint32_t>{7, 7}));
        EXPECT_EQ(score.staves[0].pageCount, 2u);
        // Searches from the cursor where the deletes left it still find their entries.
        for (const SymbolView& v : expected) {
            EXPECT_EQ(TagAt(Find(v.time - 1).at), v.tag);
        }
        ExpectDrawListsFollowTheirEntries();
    }
}

TEST_F(SymbolStoreTest, TheGridColumnAtTheTimeCountsItsSymbols) {
    ASSERT_TRUE(InsertColumn(score, 0, 40, false, 0, 1));
    ASSERT_TRUE(InsertColumn(score, 120, 40, false, 0, 1));
    Insert(1, 120);
    Insert(2, 120);
    Insert(3, 60); // no column there: nothing counted
    EXPECT_EQ(columnRefs(120), 2);
    EXPECT_EQ(columnRefs(0), 0);
    Delete(1);
    EXPECT_EQ(columnRefs(120), 1);
}

TEST_F(SymbolStoreTest, RefusesADrawListOver250Bytes) {
    const std::vector<std::uint8_t> tooLong(252, 0);
    EXPECT_FALSE(InsertSymbol(score, 0, Note(1), tooLong, 0));
    EXPECT_EQ(score.lastError(), 0);
    EXPECT_EQ(score.staves[0].symbolCount, 0u);
}

TEST_F(SymbolStoreTest, ShiftingMovesAnEntryAndEverythingAfterIt) {
    for (std::uint8_t tag = 0; tag < 20; ++tag) {
        Insert(tag, tag * 10u, 150);
    }
    const SymbolFind found = Find(99); // the entry at 100
    ASSERT_TRUE(ShiftSymbolTimes(score, 0, found.at, 1000));
    const auto symbols = Symbols(score, 0);
    EXPECT_EQ(symbols[9].time, 90u);
    EXPECT_EQ(symbols[10].time, 1100u);
    EXPECT_EQ(symbols[19].time, 1190u);
    EXPECT_EQ(Find(1099).ordinal, 10u);
    // Never before the entry in front of it.
    EXPECT_FALSE(ShiftSymbolTimes(score, 0, Find(1099).at, -1011));
    ASSERT_TRUE(ShiftSymbolTimes(score, 0, Find(1099).at, -1010));
    EXPECT_EQ(Symbols(score, 0)[10].time, 90u);
}

} // namespace
} // namespace notation::test

// The lists kept by absolute time: clef, key and span marks of a staff and the
// score's tempo marks.

#include "notation/score/model/grid_list.h"
#include "notation/score/model/mark_lists.h"
#include "score_test_support.h"

namespace notation::test {
namespace {

using MarkListsTest = ScoreTest;

// A clef page holds 290 marks. The marks sit at 0, 10, ..., 2890, so the page is full before the
// extra insert.
TEST_F(MarkListsTest, AFullClefPageSplitsInHalvesAroundTheNewMark) {
    for (std::uint32_t i = 0; i < 290; ++i) {
        ASSERT_TRUE(InsertClefMark(score, 0, ClefMark{51, i * 10, 0}));
    }
    ASSERT_EQ(PageCounts(score, ScoreList::Clef), (std::vector<std::uint32_t>{290}));
    // The first 145 marks (times 0 to 1440) stay on the page. 1005 follows 1000, which is index
    // 100, so the new mark lands at index 101 in the staying half.
    ASSERT_TRUE(InsertClefMark(score, 0, ClefMark{52, 1005, 0}));
    // 145 stay, 145 move, and the new one goes by its time into the first half.
    EXPECT_EQ(PageCounts(score, ScoreList::Clef), (std::vector<std::uint32_t>{146, 145}));
    const auto times = Times(score, ScoreList::Clef, 0);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(times[101], 1005u);
    EXPECT_EQ(score.staves[0].clefCount, 291u);
    // Into the moved half instead.
    ASSERT_TRUE(ResetScore(score));
    for (std::uint32_t i = 0; i < 290; ++i) {
        ASSERT_TRUE(InsertClefMark(score, 0, ClefMark{51, i * 10, 0}));
    }
    // 2005 follows 2000 at index 200, so the new mark goes to index 201, inside the half that
    // moved (from 1450 on).
    ASSERT_TRUE(InsertClefMark(score, 0, ClefMark{52, 2005, 0}));
    EXPECT_EQ(PageCounts(score, ScoreList::Clef), (std::vector<std::uint32_t>{145, 146}));
    EXPECT_EQ(Times(score, ScoreList::Clef, 0)[201], 2005u);
}

TEST_F(MarkListsTest, AppendingInOrderStartsANewPageInsteadOfSplitting) {
    struct Case {
        ScoreList list;
        std::uint32_t capacity;
    };
    // These are the per-page capacities of each mark list. Tempo marks are score-wide, while the
    // other lists here use staff 2.
    for (const Case& c : {Case{ScoreList::Clef, 290}, Case{ScoreList::Key, 406},
                          Case{ScoreList::Span, 92}, Case{ScoreList::Tempo, 184}}) {
        SCOPED_TRACE(static_cast<int>(c.list));
        ASSERT_TRUE(ResetScore(score));
        // Inserting capacity + 1 marks at rising times places each one past the last mark of a
        // full last page. The extra mark therefore opens a one-entry page instead of splitting.
        for (std::uint32_t i = 0; i <= c.capacity; ++i) {
            const std::uint32_t t = i * 10;
            switch (c.list) {
            case ScoreList::Clef:
                ASSERT_TRUE(InsertClefMark(score, 2, ClefMark{51, t, 0}));
                break;
            case ScoreList::Key:
                ASSERT_TRUE(InsertKeyMark(score, 2, KeyMark{t, 7}));
                break;
            case ScoreList::Span:
                ASSERT_TRUE(InsertSpanMark(score, 2, SpanMark{116, t, t + 5, 0, 0, 0}));
                break;
            default:
                ASSERT_TRUE(SetTempoMark(score, t, 4, 100, 0, 0));
                break;
            }
        }
        EXPECT_EQ(PageCounts(score, c.list, 2), (std::vector<std::uint32_t>{c.capacity, 1}));
        EXPECT_TRUE(CheckScore(score));
    }
}

TEST_F(MarkListsTest, ClefAndKeyInForce) {
    std::uint8_t glyph = 9;
    std::uint8_t key = 9;
    ASSERT_TRUE(ClefAt(score, 0, 100, glyph));
    ASSERT_TRUE(KeyAt(score, 0, 100, key));
    // With no marks, ClefAt gives glyph 0 and KeyAt gives kNoKey.
    EXPECT_EQ(glyph, 0) << "no clef mark";
    EXPECT_EQ(key, kNoKey);
    ASSERT_TRUE(InsertClefMark(score, 0, ClefMark{52, 480, 0}));
    ASSERT_TRUE(InsertClefMark(score, 0, ClefMark{53, 960, 0}));
    ASSERT_TRUE(InsertKeyMark(score, 0, KeyMark{480, 9}));
    ASSERT_TRUE(InsertKeyMark(score, 0, KeyMark{1440, 3}));
    struct Case {
        std::uint32_t t;
        std::uint8_t glyph, key;
    };
    // A mark holds from its own time up to the next mark's time. Before the first mark, the first
    // clef still applies but no key does: t = 479 gives clef 52 and kNoKey.
    for (const Case& c :
         {Case{0, 52, kNoKey}, Case{479, 52, kNoKey}, Case{480, 52, 9}, Case{959, 52, 9},
          Case{960, 53, 9}, Case{1440, 53, 3}, Case{99999, 53, 3}}) {
        ASSERT_TRUE(ClefAt(score, 0, c.t, glyph));
        ASSERT_TRUE(KeyAt(score, 0, c.t, key));
        EXPECT_EQ(glyph, c.glyph) << c.t << ": before the first mark, the first mark's clef";
        EXPECT_EQ(key, c.key) << c.t;
    }
    // Deleting at a time without a mark changes nothing; at a mark removes it.
    ASSERT_TRUE(DeleteKeyMark(score, 0, 500));
    EXPECT_EQ(score.staves[0].keyCount, 2u);
    ASSERT_TRUE(DeleteKeyMark(score, 0, 480));
    ASSERT_TRUE(KeyAt(score, 0, 1000, key));
    // Once the mark at 480 is gone, the only key mark is at 1440, so time 1000 has no key.
    EXPECT_EQ(key, kNoKey);
    ASSERT_TRUE(DeleteClefMark(score, 0, 480));
    ASSERT_TRUE(DeleteClefMark(score, 0, 960));
    // Removing both clefs empties the list. The list's page is freed, and page 0 then stands for
    // no page in both the head and the cursor.
    EXPECT_EQ(score.staves[0].clefFirstPage, 0u) << "the emptied page went";
    EXPECT_EQ(score.staves[0].clefCursorPage, 0u);
}

TEST_F(MarkListsTest, TempoMarksStoreTheQuarterTempoAndCountTheirColumn) {
    ASSERT_TRUE(InsertColumn(score, 0, 40, false, 0, 1));
    ASSERT_TRUE(InsertColumn(score, 480, 40, false, 0, 1));
    ASSERT_TRUE(SetTempoMark(score, 0, 4, 100, 0, 0));
    ASSERT_TRUE(SetTempoMark(score, 480, 8, 120, 3, -4));
    auto marks = Records(score, ScoreList::Tempo);
    ASSERT_EQ(marks.size(), 2u);
    // The stored quarter tempo is (480/8)*120/120 = 60.
    EXPECT_EQ(TempoMark::Load(marks[1].bytes.data()), (TempoMark{480, 3, -4, 60, 8, 120}));
    EXPECT_EQ(columnRefs(480), 1);
    // Again at 480: overwritten, no new reference, the count unchanged.
    ASSERT_TRUE(SetTempoMark(score, 480, 2, 50, 0, 0));
    marks = Records(score, ScoreList::Tempo);
    ASSERT_EQ(marks.size(), 2u);
    // The new quarter tempo is (480/2)*50/120 = 100.
    EXPECT_EQ(TempoMark::Load(marks[1].bytes.data()).quarterTempo, 100);
    EXPECT_EQ(score.tempoCount, 2u);
    EXPECT_EQ(columnRefs(480), 1);
    EXPECT_FALSE(SetTempoMark(score, 960, 0, 100, 0, 0)) << "a beat unit of 0";
    // The mark at 0 always stays; another goes with its reference.
    ASSERT_TRUE(DeleteTempoMark(score, 0));
    ASSERT_TRUE(DeleteTempoMark(score, 480));
    // The delete at 0 removes nothing, so only the mark at 480 goes, and its column reference goes
    // with it.
    EXPECT_EQ(score.tempoCount, 1u);
    EXPECT_EQ(columnRefs(480), 0);
    ListPosition at;
    ASSERT_TRUE(FindTempo(score, 1, at));
    // The only mark left is at 0, on page 1. The first mark later than time 1 is therefore one
    // past it, at index 1.
    EXPECT_EQ(at, (ListPosition{1, 1})) << "past the last mark";
}

TEST_F(MarkListsTest, SpanPagesKeepTheirLargestEndTime) {
    ASSERT_TRUE(InsertColumn(score, 100, 40, false, 0, 1));
    auto largest = [this]() {
        const std::uint8_t* page = score.spanStore.GetPage(score.staves[3].spanFirstPage);
        EXPECT_NE(page, nullptr);
        return page == nullptr ? 0u : LargestEndTime(page);
    };
    ASSERT_TRUE(InsertSpanMark(score, 3, SpanMark{116, 100, 900, 0, 0, 0}));
    ASSERT_TRUE(InsertSpanMark(score, 3, SpanMark{117, 50, 400, 0, 0, 0}));
    // Marks are ordered by start time, 117@50 then 116@100 and 147@100. The page records the
    // largest end among its marks, here 900.
    ASSERT_TRUE(InsertSpanMark(score, 3, SpanMark{147, 100, 300, 0, 0, 0}));
    EXPECT_EQ(largest(), 900u);
    EXPECT_EQ(score.staves[3].spanCursorTime, 50u) << "the page's first start time";
    // Equal start times keep their insertion order.
    const auto marks = Records(score, ScoreList::Span, 3);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(SpanMark::Load(marks[1].bytes.data()).glyph, 116);
    EXPECT_EQ(SpanMark::Load(marks[2].bytes.data()).glyph, 147);
    ColumnFind found;
    ASSERT_TRUE(FindColumn(score, 100, found));
    GridColumn column;
    ASSERT_TRUE(ReadRecord(score, found.at, column));
    // The two marks starting at 100 each add a reference to the column there.
    EXPECT_EQ(column.refCount, 2);
    // Deleting the mark with the largest end recomputes it from the rest.
    ASSERT_TRUE(DeleteSpanMark(score, 3, marks[1].at));
    // With the 900 mark gone, the largest end is recomputed from the remaining 400 and 300.
    EXPECT_EQ(largest(), 400u);
    ASSERT_TRUE(ReadRecord(score, found.at, column));
    EXPECT_EQ(column.refCount, 1);
    ListPosition at;
    // The first mark later than 51 is the one starting at 100. Rewriting it with end 5000 raises
    // the page's largest end.
    ASSERT_TRUE(FindSpan(score, 3, 51, at));
    ASSERT_TRUE(WriteSpanMark(score, 3, at, SpanMark{147, 100, 5000, 1, 1, 1}));
    EXPECT_EQ(largest(), 5000u);
}

} // namespace
} // namespace notation::test

// The measure list and the grid: measure inserts that open a gap in the grid,
// measure and column deletes, the page-1 rule, and the lookups by time.

#include "notation/score/model/grid_list.h"
#include "notation/score/model/measure_list.h"
#include "score_test_support.h"

namespace notation::test {
namespace {

// Fixture over the `score` that ScoreTest provides. Its helpers decode the grid and measure lists
// in list order, append measures at the score's end, and turn a column time into the list position
// that DeleteColumn takes.
class MeasureGridTest : public ScoreTest {
protected:
    // Each walked grid record is decoded with GridColumn::Load, so the vector follows the list
    // order, which is time order.
    std::vector<GridColumn> Columns() {
        std::vector<GridColumn> out;
        for (const WalkedRecord& r : Records(score, ScoreList::Grid)) {
            out.push_back(GridColumn::Load(r.bytes.data()));
        }
        return out;
    }
    std::vector<MeasureRecord> Measures() {
        std::vector<MeasureRecord> out;
        for (const WalkedRecord& r : Records(score, ScoreList::Measure)) {
            out.push_back(MeasureRecord::Load(r.bytes.data()));
        }
        return out;
    }
    // Appending at score.scoreLength always puts the measure after the last one; a refusal fails
    // the test and prints the score's lastError.
    void Append(std::uint8_t beats, std::uint8_t unit) {
        ASSERT_TRUE(InsertMeasure(score, score.scoreLength, beats, unit)) << score.lastError();
    }
    // Both expectations must hold for the returned position to name the column at t. A miss only
    // records a failure and still returns whatever `found.at` holds.
    ListPosition ColumnAt(std::uint32_t t) {
        ColumnFind found;
        EXPECT_TRUE(FindColumn(score, t, found));
        EXPECT_TRUE(found.exact) << t;
        return found.at;
    }
};

TEST_F(MeasureGridTest, InsertingAtAColumnMovesItAndEverythingAfter) {
    // Two 4/4 measures fill 0..960, which gives measure columns at 0 and 480.
    Append(4, 4);
    Append(4, 4);
    // This is an inner column in the second measure, 120 after its start.
    ASSERT_TRUE(InsertColumn(score, 600, 77, false, 0, 0x8));
    ASSERT_TRUE(InsertColumn(score, 480, 55, false, 0, 0x2)); // the measure column: new width
    ASSERT_EQ(Times(score, ScoreList::Grid), (std::vector<std::uint32_t>{0, 480, 600}));
    // A 3/4 measure at 480: the column there moves 360 later with the rest.
    ASSERT_TRUE(InsertMeasure(score, 480, 3, 4));
    // The 3/4 measure is 360 long. The column that was at 480 moves to 840 and the one at 600
    // moves to 960, while a fresh measure column fills 480.
    EXPECT_EQ(Times(score, ScoreList::Grid), (std::vector<std::uint32_t>{0, 480, 840, 960}));
    const auto columns = Columns();
    // Deltas are gaps to the previous column: 480-0, then 840-480=360, then 960-840=120.
    EXPECT_EQ(columns[1].delta, 480);
    EXPECT_EQ(columns[1].width, 55) << "the new column takes the old one's delta and width";
    EXPECT_EQ(columns[1].durationClasses, kWholeNoteClass);
    EXPECT_EQ(columns[2].delta, 360);
    // The moved column is reset to width 40; its old width 55 went to the new column at 480.
    EXPECT_EQ(columns[2].width, 40);
    EXPECT_EQ(columns[2].durationClasses, kWholeNoteClass | 0x2) << "the old column kept its bits";
    EXPECT_EQ(columns[3].delta, 120);
    EXPECT_EQ(columns[3].width, 77);
    // The score grows from 960 to 1320 (960+360), and the grid now has four columns.
    EXPECT_EQ(score.scoreLength, 1320u);
    EXPECT_EQ(score.columnCount, 4u);
}

TEST_F(MeasureGridTest, TheTimeSignatureShowsWhereItChanges) {
    struct Step {
        std::uint32_t at; // measure number the new one gets
        std::uint8_t beats, unit;
    };
    // Inserted in this order, each compared with the measure before its time.
    const Step steps[] = {{0, 4, 4}, {1, 4, 4}, {2, 3, 4}, {3, 3, 4}, {0, 4, 4}, {4, 6, 8}};
    // Each step is placed by measure number. A number at or past measureCount appends at the end;
    // any other number inserts at that measure's start, ahead of it.
    for (const Step& s : steps) {
        MeasureFind found;
        // The short-circuit calls FindMeasureNumber only for an existing measure number. The first
        // step, with an empty score, and steps 1 to 3 therefore append at scoreLength.
        const std::uint32_t t = s.at < score.measureCount && FindMeasureNumber(score, s.at, found)
                                    ? found.start
                                    : score.scoreLength;
        ASSERT_TRUE(InsertMeasure(score, t, s.beats, s.unit));
    }
    std::vector<bool> shown;
    for (const MeasureRecord& m : Measures()) {
        shown.push_back((m.measureFlags & kShowsTimeSignature) != 0);
        // Every inserted measure carries the whole-note class bit and width 40, whatever its
        // signature.
        EXPECT_EQ(m.measureFlags & kDurationClassBits, kWholeNoteClass);
        EXPECT_EQ(m.width, 40);
    }
    // 4/4* 4/4* 4/4 3/4* 6/8* 3/4 (the old first measure kept its bit: an
    // insert sets only its own).
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, true, true, false}));
}

// The measures span 0..480 (4/4), 480..840 (3/4) and 840..1320 (4/4). Inner columns sit at 600 and
// 720 in the 3/4 measure and at 900 in the last.
TEST_F(MeasureGridTest, DeletingAMeasureClosesItsSpanInTheGrid) {
    Append(4, 4);
    Append(3, 4);
    Append(4, 4);
    ASSERT_TRUE(InsertColumn(score, 600, 70, false, 0, 0x8));
    ASSERT_TRUE(InsertColumn(score, 720, 71, false, 0, 0x8));
    ASSERT_TRUE(InsertColumn(score, 900, 72, false, 0, 0x8));
    ASSERT_EQ(Times(score, ScoreList::Grid),
              (std::vector<std::uint32_t>{0, 480, 600, 720, 840, 900}));
    // The column at the deleted measure's start keeps this width. Its width is what survives at
    // 480 after the delete.
    const std::int16_t startWidth = Columns()[1].width;
    ASSERT_TRUE(DeleteMeasure(score, 1)); // the 3/4 at 480..840
    // Columns 480, 600 and 720 inside the 360-long span go. The one at 840 moves back to 480 and
    // the one at 900 to 540.
    EXPECT_EQ(Times(score, ScoreList::Grid), (std::vector<std::uint32_t>{0, 480, 540}));
    const auto columns = Columns();
    EXPECT_EQ(columns[1].width, startWidth)
        << "the next measure's column took the first one's place";
    EXPECT_EQ(columns[2].width, 72);
    // After the delete the score holds 4/4 + 4/4 = 960.
    EXPECT_EQ(score.scoreLength, 960u);
    EXPECT_EQ(score.measureCount, 2u);
    // 4/4 after 4/4: the second no longer shows its signature.
    EXPECT_EQ(Measures()[1].measureFlags & kShowsTimeSignature, 0u);
    // The first measure goes: the one that moves up shows its signature.
    ASSERT_TRUE(DeleteMeasure(score, 0));
    EXPECT_NE(Measures()[0].measureFlags & kShowsTimeSignature, 0u);
    // The deleted measure is 480 long, so the old 480 column moves to 0 and the old 540 column to
    // 60. The first column's delta is its own time, 0.
    EXPECT_EQ(Times(score, ScoreList::Grid), (std::vector<std::uint32_t>{0, 60}));
    EXPECT_EQ(Columns()[0].delta, 0);
}

TEST_F(MeasureGridTest, TheOnlyMeasureStaysWithOneColumn) {
    // The measure runs 0..480 with inner columns at 120 and 240.
    Append(4, 4);
    ASSERT_TRUE(InsertColumn(score, 120, 90, false, 0, 0x8));
    ASSERT_TRUE(InsertColumn(score, 240, 90, false, 0, 0x8));
    // Page 1, index 0 is where the first measure record is read and written.
    ListPosition m{1, 0};
    MeasureRecord record;
    ASSERT_TRUE(ReadRecord(score, m, record));
    // Extra flag bits are set here so the delete is seen to clear them.
    record.measureFlags |= 0x8 | kRepeatStart;
    ASSERT_TRUE(WriteMeasure(score, m, record));
    // Deleting the only measure keeps one 4/4 measure, and its flags go back to the whole-note
    // class plus the shown signature.
    ASSERT_TRUE(DeleteMeasure(score, 0));
    EXPECT_EQ(score.measureCount, 1u);
    EXPECT_EQ(score.scoreLength, 480u);
    EXPECT_EQ(Measures()[0].measureFlags, kWholeNoteClass | kShowsTimeSignature);
    // Only the column at 0 survives, reset to width 40; the inner columns at 120 and 240 are gone.
    EXPECT_EQ(Times(score, ScoreList::Grid), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(Columns()[0].width, 40);
    // A measure number past the end changes nothing.
    EXPECT_TRUE(DeleteMeasure(score, 5));
    EXPECT_EQ(score.measureCount, 1u);
}

TEST_F(MeasureGridTest, DeletingColumnsWithAndWithoutMerge) {
    // Columns go at 0, 100, 250 and 300, each with width t/10: 0, 10, 25 and 30.
    for (std::uint32_t t : {0u, 100u, 250u, 300u}) {
        ASSERT_TRUE(InsertColumn(score, t, static_cast<std::int16_t>(t / 10), false, 0, 1));
    }
    // Merge: the next column takes the delta and the width; times stay.
    ASSERT_TRUE(DeleteColumn(score, ColumnAt(100), true));
    EXPECT_EQ(Times(score, ScoreList::Grid), (std::vector<std::uint32_t>{0, 250, 300}));
    // The column at 250 absorbs width 10 and its delta grows from 150 to 250, because its time
    // stays put.
    EXPECT_EQ(Columns()[1].width, 10 + 25);
    // Without merge the delta leaves: later columns move earlier.
    ASSERT_TRUE(DeleteColumn(score, ColumnAt(250), false));
    // Deleting 250 without merge removes its delta of 250 (after the merge it counted from 0), so
    // 300 becomes 50.
    EXPECT_EQ(Times(score, ScoreList::Grid), (std::vector<std::uint32_t>{0, 50}));
    EXPECT_EQ(Columns()[1].width, 30);
    EXPECT_EQ(score.columnCount, 2u);
    // The grid cursor is expected at {1, 0} after the deletes.
    EXPECT_EQ(score.gridCursor, (TimeCursor{1, 0}));
}

TEST_F(MeasureGridTest, MergingAPagesLastColumnMovesItsDeltaIntoTheNextPage) {
    // 145 columns: page 1 holds 144, page 2 the last.
    for (std::uint32_t i = 0; i < 145; ++i) {
        // Columns land at 0, 10, ..., 1440. The first 144 fill page 1 and the column at 1440
        // starts page 2.
        ASSERT_TRUE(InsertColumn(score, i * 10, 40, false, 0, 1));
    }
    ASSERT_EQ(PageCounts(score, ScoreList::Grid), (std::vector<std::uint32_t>{144, 1}));
    ColumnFind onPageTwo; // leaves the cursor on page 2
    // The cursor is placed on page 2 before page 1's last column goes. The delete must then still
    // leave correct times behind.
    ASSERT_TRUE(FindColumn(score, 1440, onPageTwo));
    // The column at 1430 is the last on page 1. With merge, its delta of 10 and width of 40 pass
    // to the column at 1440 on page 2.
    ASSERT_TRUE(DeleteColumn(score, ColumnAt(1430), true));
    auto times = Times(score, ScoreList::Grid);
    ASSERT_EQ(times.size(), 144u);
    // The merge keeps times unchanged, so 1440 is still reachable. Its column now has delta 20
    // (1440-1420) and width 80 (40+40).
    EXPECT_EQ(times.back(), 1440u);
    EXPECT_EQ(Columns().back().delta, 20);
    EXPECT_EQ(Columns().back().width, 80);
    ColumnFind found;
    ASSERT_TRUE(FindColumn(score, 1440, found));
    EXPECT_TRUE(found.exact);
    EXPECT_EQ(found.time, 1440u);
}

TEST_F(MeasureGridTest, PageOneTakesOverTheSecondPageWhenItWouldEmpty) {
    for (std::uint32_t i = 0; i < 145; ++i) {
        // This builds the same 145-column grid as the test above: 144 columns on page 1 and 1 on
        // page 2.
        ASSERT_TRUE(InsertColumn(score, i * 10, 40, false, 0, 1));
    }
    // Split page 1 by inserting into it: 72 columns move on, the new one
    // joins the 72 that stay.
    ASSERT_TRUE(InsertColumn(score, 5, 40, false, 0, 1));
    // The 146 columns now lie on three pages: 73, 72 and 1.
    ASSERT_EQ(PageCounts(score, ScoreList::Grid), (std::vector<std::uint32_t>{73, 72, 1}));
    // Empty page 1 from the back, merging, so no time changes until the last.
    for (int i = 72; i > 0; --i) {
        // Indices 72 down to 1 on page 1 go. Each merge passes width and delta to the next column,
        // so times hold, and page 1 keeps only the column at 0.
        ASSERT_TRUE(DeleteColumn(score, ListPosition{1, static_cast<std::uint32_t>(i)}, true));
    }
    ASSERT_EQ(PageCounts(score, ScoreList::Grid), (std::vector<std::uint32_t>{1, 72, 1}));
    // The second page's number is read before the delete, so the test can check that this page
    // went to the free list.
    const std::uint8_t* page = score.gridStore.GetPage(1);
    ASSERT_NE(page, nullptr);
    const PageNumber second = NextPage(page);
    const auto before = Times(score, ScoreList::Grid);
    // This delete would empty page 1 while more pages follow. Page 1 instead takes the second
    // page's columns, and their first column drops to delta 0.
    ASSERT_TRUE(DeleteColumn(score, ListPosition{1, 0}, false));
    // Page 1 now holds the second page's columns, the first at delta 0.
    EXPECT_EQ(PageCounts(score, ScoreList::Grid), (std::vector<std::uint32_t>{72, 1}));
    // The emptied second page becomes the head of the store's free list.
    EXPECT_EQ(score.gridStore.freeHead(), second);
    const auto after = Times(score, ScoreList::Grid);
    ASSERT_EQ(after.size(), before.size() - 1);
    EXPECT_EQ(after[0], 0u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Every time shifts down by before[1], the time of the column that became first. For i=0
        // this gives before[1]-before[1]=0.
        EXPECT_EQ(after[i], before[i + 1] - before[1]) << i;
    }
    EXPECT_EQ(score.gridCursor, (TimeCursor{1, 0}));
}

TEST_F(MeasureGridTest, MeasurePageOneTakesOverTheSecondPage) {
    for (int i = 0; i < 203; ++i) {
        // Even i appends 4/4 (480) and odd i appends 3/4 (360), alternating through 203 measures.
        Append(i % 2 ? 3 : 4, 4);
    }
    // Page 1 of the measure list holds 202 records and the 203rd starts page 2.
    ASSERT_EQ(PageCounts(score, ScoreList::Measure), (std::vector<std::uint32_t>{202, 1}));
    ASSERT_TRUE(InsertMeasure(score, 0, 2, 4)); // splits page 1: 101 + 102
    ASSERT_EQ(PageCounts(score, ScoreList::Measure), (std::vector<std::uint32_t>{102, 101, 1}));
    for (int i = 0; i < 102; ++i) {
        // Measure 0 is deleted 102 times: the 2/4 and 101 of the original measures. The last of
        // these deletes would leave page 1 empty, so page 1 takes over the second page's records.
        ASSERT_TRUE(DeleteMeasure(score, 0)) << i;
    }
    EXPECT_EQ(PageCounts(score, ScoreList::Measure), (std::vector<std::uint32_t>{101, 1}));
    // 204 measures minus 102 deletes leaves 102 measures.
    EXPECT_EQ(score.measureCount, 102u);
    EXPECT_EQ(score.measureCursor, (ListCursor{1, 0, 0}));
    const auto measures = Measures();
    EXPECT_EQ(measures[0].beats, 3) << "the original second measure";
    EXPECT_NE(measures[0].measureFlags & kShowsTimeSignature, 0u);
    EXPECT_EQ(Times(score, ScoreList::Grid).front(), 0u);
    // The remaining originals are indices 101..202: 51 odd ones of 3/4 (360) and 51 even ones of
    // 4/4 (480).
    EXPECT_EQ(score.scoreLength, 51u * 360 + 51u * 480);
}

TEST_F(MeasureGridTest, LookupsByTime) {
    Append(4, 4); // 0..480
    Append(3, 4); // 480..840
    Append(6, 8); // 840..1200
    // The only inner column is at 600; the measure columns are at 0, 480 and 840.
    ASSERT_TRUE(InsertColumn(score, 600, 40, false, 0, 0x8));
    struct Case {
        std::uint32_t t;
        std::uint32_t number, start;
        std::int32_t toBarEnd;
        std::uint8_t beats, unit;
        std::uint32_t nextColumn;
    };
    // Each row gives t, measure number, measure start, ticks to the bar end, signature, and next
    // column time. For t=601 no column exists in 601..839, so the next column is 840. At 1100 and
    // later nothing follows, and the expected value is the last measure's end, 1200.
    const Case cases[] = {
        {0, 0, 0, 480, 4, 4, 0},       {479, 0, 0, 1, 4, 4, 480},
        {480, 1, 480, 360, 3, 4, 480}, {500, 1, 480, 340, 3, 4, 600},
        {601, 1, 480, 239, 3, 4, 840}, {1100, 2, 840, 100, 6, 8, 1200},
        {1200, 2, 840, 0, 6, 8, 1200}, {1300, 2, 840, -100, 6, 8, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        MeasureFind found;
        ASSERT_TRUE(FindMeasure(score, c.t, found));
        EXPECT_EQ(found.number, c.number);
        EXPECT_EQ(found.start, c.start);
        std::int32_t ticks = 0;
        std::uint32_t length = 0;
        ASSERT_TRUE(TicksToBarEnd(score, c.t, ticks, length));
        EXPECT_EQ(ticks, c.toBarEnd);
        // The length reported with the tick count is the found measure's record length.
        EXPECT_EQ(length, found.record.length);
        std::uint8_t beats = 0;
        std::uint8_t unit = 0;
        ASSERT_TRUE(TimeSignatureAt(score, c.t, beats, unit));
        EXPECT_EQ(beats, c.beats);
        EXPECT_EQ(unit, c.unit);
        std::uint32_t next = 0;
        ASSERT_TRUE(NextColumnTime(score, c.t, next));
        EXPECT_EQ(next, c.nextColumn);
        std::uint32_t start = 0;
        std::uint32_t number = 0;
        ASSERT_TRUE(MeasureStartAt(score, c.t, start, number));
        EXPECT_EQ(start, c.start);
    }
}

TEST_F(MeasureGridTest, RefusedInsertsAndAnEmptyList) {
    MeasureFind found;
    // An empty measure list makes FindMeasure return false without setting an error number.
    EXPECT_FALSE(FindMeasure(score, 0, found));
    EXPECT_EQ(score.lastError(), 0);
    std::uint8_t beats = 9;
    std::uint8_t unit = 9;
    // On an empty list TimeSignatureAt succeeds and sets both outputs to 0. The test uses 9 as the
    // starting value, so leaving the outputs untouched would be caught.
    ASSERT_TRUE(TimeSignatureAt(score, 0, beats, unit));
    EXPECT_EQ(beats + unit, 0);
    EXPECT_FALSE(InsertMeasure(score, 0, 4, 0));
    EXPECT_FALSE(InsertMeasure(score, 0, 0, 4));
    // Using MeasureLength(4, 4) = 480, 255 whole notes would be 255 * 480 = 122400, above 65535.
    EXPECT_FALSE(InsertMeasure(score, 0, 255, 1)) << "a length above 16 bits";
    Append(4, 4);
    // The score is 480 long, so 480 is the last time an insert accepts.
    EXPECT_FALSE(InsertMeasure(score, 481, 4, 4)) << "past the score's end";
    // Only measure 0 exists, so number 1 is not found.
    EXPECT_FALSE(FindMeasureNumber(score, 1, found));
    // Inside a measure: the new one follows it.
    ASSERT_TRUE(InsertMeasure(score, 100, 2, 4));
    EXPECT_EQ(Times(score, ScoreList::Measure), (std::vector<std::uint32_t>{0, 480}));
    // The grid gains the new measure's column at 480.
    EXPECT_EQ(Times(score, ScoreList::Grid), (std::vector<std::uint32_t>{0, 480}));
}

} // namespace
} // namespace notation::test

// Filling lists in order as the score file's reader does, and reading them
// back as its writer does.

#include "notation/score/model/grid_list.h"
#include "notation/score/model/list_loader.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "score_test_support.h"

namespace notation::test {
namespace {

using ListLoaderTest = ScoreTest;

// Serializes a record into a vector of exactly `size` bytes through its Store method, in the form
// an appender takes.
template <class Record>
std::vector<std::uint8_t> BytesOf(const Record& r, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    r.Store(out.data());
    return out;
}

// Appending never splits pages: each page fills to capacity before the next one starts.
TEST_F(ListLoaderTest, FixedRecordsFillPagesToCapacity) {
    RecordAppender grid(score, ScoreList::Grid);
    for (std::uint32_t i = 0; i < 145; ++i) {
        // The first column has delta 0 and each later one 30, so column i lies at time 30*i.
        const GridColumn c{static_cast<std::uint16_t>(i == 0 ? 0 : 30), 40, 1, 0, 0, 0, 0};
        ASSERT_TRUE(grid.Append(BytesOf(c, kColumnSize)));
    }
    // A grid page holds 144 columns, so the 145th column starts a second page.
    EXPECT_EQ(PageCounts(score, ScoreList::Grid), (std::vector<std::uint32_t>{144, 1}));
    EXPECT_EQ(score.columnCount, 145u);
    EXPECT_EQ(Times(score, ScoreList::Grid).back(), 144u * 30);
    const std::uint8_t* page = score.gridStore.GetPage(1);
    ASSERT_NE(page, nullptr);
    // Page 1 holds the first 144 columns, and their deltas sum to 0 + 143*30 = 4290.
    EXPECT_EQ(PageSum(page), 143u * 30);

    RecordAppender measures(score, ScoreList::Measure);
    for (int i = 0; i < 203; ++i) {
        ASSERT_TRUE(measures.Append(BytesOf(MeasureRecord{360, 40, 3, 4, 1}, kMeasureSize)));
    }
    // A measure page holds 202 records, and scoreLength grows by each appended measure's length.
    EXPECT_EQ(PageCounts(score, ScoreList::Measure), (std::vector<std::uint32_t>{202, 1}));
    EXPECT_EQ(score.scoreLength, 203u * 360);
    MeasureFind found;
    ASSERT_TRUE(FindMeasure(score, 202u * 360 + 1, found));
    // Measures are numbered from 0. Time 202*360 + 1 falls in the last measure, which starts at
    // 202*360.
    EXPECT_EQ(found.number, 202u);

    RecordAppender spans(score, ScoreList::Span, 4);
    for (std::uint32_t i = 0; i < 93; ++i) {
        ASSERT_TRUE(
            spans.Append(BytesOf(SpanMark{116, i, i < 92 ? 1000 - i : 5, 0, 0, 0}, kSpanMarkSize)));
    }
    EXPECT_EQ(PageCounts(score, ScoreList::Span, 4), (std::vector<std::uint32_t>{92, 1}));
    EXPECT_EQ(LargestEndTime(score.spanStore.GetPage(score.staves[4].spanFirstPage)), 1000u);
    EXPECT_EQ(score.staves[4].spanCount, 93u);
    // After loading, the span cursor rests on the staff's first page.
    EXPECT_EQ(score.staves[4].spanCursorPage, score.staves[4].spanFirstPage);
    EXPECT_TRUE(CheckScore(score));
}

TEST_F(ListLoaderTest, SymbolsStartANewPageWhenTheNextEntryDoesNotFit) {
    SymbolAppender symbols(score, 2);
    for (std::uint8_t tag = 0; tag < 15; ++tag) {
        SymbolEntry e = Note(tag);
        e.delta = 10;
        e.drawOffset = 0xBEEF; // not read: rebuilt from the page
        const auto list = DrawListOf(tag == 14 ? 250 : 100);
        e.drawLength = static_cast<std::uint16_t>(list.size());
        std::array<std::uint8_t, 36> bytes{};
        e.Store(bytes.data());
        ASSERT_TRUE(symbols.Append(bytes, list));
    }
    // 14 entries of 136 bytes leave 118 free: the 15th (286 bytes) starts page 2.
    EXPECT_EQ(PageCounts(score, ScoreList::Symbol, 2), (std::vector<std::uint32_t>{14, 1}));
    const StaffRecord& staff = score.staves[2];
    EXPECT_EQ(staff.symbolCount, 15u);
    EXPECT_EQ(staff.pageCount, 2u);
    EXPECT_NE(staff.lastPage, staff.firstPage);
    const auto views = Symbols(score, 2);
    // Ten ticks per entry put the 15th entry at time 150. It carries tag 14 and the 250-byte list.
    EXPECT_EQ(views.back(), (SymbolView{150, 14, 250}));
    EXPECT_TRUE(CheckSymbolList(score, 2));

    // A DrawList over 250 bytes, or one that is not the entry's length, is refused.
    SymbolEntry bad = Note(99);
    // 252 bytes is past the 250-byte limit.
    bad.drawLength = 252;
    std::array<std::uint8_t, 36> bytes{};
    bad.Store(bytes.data());
    EXPECT_FALSE(symbols.Append(bytes, std::vector<std::uint8_t>(252, 0)));
    // The entry's drawLength of 10 does not match the 8 bytes supplied.
    bad.drawLength = 10;
    bad.Store(bytes.data());
    EXPECT_FALSE(symbols.Append(bytes, std::vector<std::uint8_t>(8, 0)));
    // Both refusals leave lastError at 0 and the staff's count at 15.
    EXPECT_EQ(score.lastError(), 0);
    EXPECT_EQ(staff.symbolCount, 15u);
}

// What the file writer and reader do together: walk every list of an edited
// score, reset, append the same records back, and get the same score.
TEST_F(ListLoaderTest, WalkingAndAppendingGivesTheSameScore) {
    ASSERT_TRUE(NewScore(score));
    ASSERT_TRUE(AddStaff(score, true));
    for (int i = 0; i < 30; ++i) {
        // Measures at i = 0, 3, 6 and so on get 3 beats and the rest get 4.
        ASSERT_TRUE(InsertMeasure(score, score.scoreLength, i % 3 ? 4 : 3, 4));
    }
    for (std::uint32_t t = 0; t < 4000; t += 40) {
        ASSERT_TRUE(InsertColumn(score, t, 40, false, 0, 0x80));
        // Symbols at multiples of 80 go to staff 1 and the others to staff 0. Their DrawLists have
        // lengths t % 250, so different pages fill unevenly.
        ASSERT_TRUE(InsertSymbol(score, t % 80 ? 0 : 1, Note(static_cast<std::uint8_t>(t)),
                                 DrawListOf(t % 250), t));
    }
    ASSERT_TRUE(SetTempoMark(score, 480, 8, 120, 0, 0));
    ASSERT_TRUE(InsertClefMark(score, 1, ClefMark{52, 960, -20}));
    ASSERT_TRUE(InsertKeyMark(score, 0, KeyMark{480, 9}));
    ASSERT_TRUE(InsertSpanMark(score, 1, SpanMark{116, 120, 600, 1, 2, 3}));

    struct Saved {
        std::vector<std::vector<std::uint8_t>> grid, tempo, measures;
        std::vector<std::vector<std::uint8_t>> clefs[2], keys[2], spans[2];
        std::vector<WalkedSymbol> symbols[2];
    } saved;
    auto raw = [this](ScoreList list, int staff) {
        std::vector<std::vector<std::uint8_t>> out;
        for (const WalkedRecord& r : Records(score, list, staff)) {
            // Each walked record buffer may be larger than the record itself, so only its first
            // `size` bytes are kept.
            out.emplace_back(r.bytes.begin(), r.bytes.begin() + r.size);
        }
        return out;
    };
    saved.grid = raw(ScoreList::Grid, 0);
    saved.tempo = raw(ScoreList::Tempo, 0);
    saved.measures = raw(ScoreList::Measure, 0);
    for (int s = 0; s < 2; ++s) {
        saved.clefs[s] = raw(ScoreList::Clef, s);
        saved.keys[s] = raw(ScoreList::Key, s);
        saved.spans[s] = raw(ScoreList::Span, s);
        SymbolWalker walker(score, s);
        WalkedSymbol w;
        while (walker.Next(w)) {
            saved.symbols[s].push_back(w);
        }
    }
    const auto symbolsBefore0 = Symbols(score, 0);
    const auto symbolsBefore1 = Symbols(score, 1);
    const auto gridTimes = Times(score, ScoreList::Grid);
    const std::uint32_t length = score.scoreLength;

    ASSERT_TRUE(ResetScore(score));
    auto load = [this](ScoreList list, int staff, const auto& records) {
        RecordAppender appender(score, list, staff);
        for (const auto& r : records) {
            ASSERT_TRUE(appender.Append(r));
        }
    };
    // Each list is appended in the order the walk returned it, grid first, then tempo and
    // measures, then each staff's marks and symbols.
    load(ScoreList::Grid, 0, saved.grid);
    load(ScoreList::Tempo, 0, saved.tempo);
    load(ScoreList::Measure, 0, saved.measures);
    for (int s = 0; s < 2; ++s) {
        load(ScoreList::Key, s, saved.keys[s]);
        load(ScoreList::Span, s, saved.spans[s]);
        load(ScoreList::Clef, s, saved.clefs[s]);
        SymbolAppender symbols(score, s);
        for (const WalkedSymbol& w : saved.symbols[s]) {
            // The walked DrawList buffer is cut to the entry's drawLength, which the appender
            // requires to match.
            ASSERT_TRUE(symbols.Append(w.bytes, std::span(w.drawList.data(), w.entry.drawLength)));
        }
    }
    // The test sets the staff count itself before the comparisons below.
    score.staffCount = 2;
    EXPECT_EQ(Symbols(score, 0), symbolsBefore0);
    EXPECT_EQ(Symbols(score, 1), symbolsBefore1);
    EXPECT_EQ(Times(score, ScoreList::Grid), gridTimes);
    EXPECT_EQ(score.scoreLength, length);
    EXPECT_EQ(raw(ScoreList::Span, 1), saved.spans[1]);
    EXPECT_EQ(raw(ScoreList::Tempo, 0), saved.tempo);
    std::uint8_t glyph = 0;
    ASSERT_TRUE(ClefAt(score, 1, 1000, glyph));
    EXPECT_EQ(glyph, 52);
    ASSERT_TRUE(CheckScore(score));
    // Loaded pages are full; the lists work on as edited ones.
    ASSERT_TRUE(InsertSymbol(score, 0, Note(200), DrawListOf(200), 41));
    ASSERT_TRUE(DeleteMeasure(score, 3));
    EXPECT_TRUE(CheckScore(score));
}

} // namespace
} // namespace notation::test

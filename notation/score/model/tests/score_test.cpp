// The score's lifecycle: reset, the default new score, adding staves.

#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "score_test_support.h"

#include <algorithm>
#include <filesystem>

namespace notation::test {
namespace {

using NewScoreTest = ScoreTest;

TEST_F(NewScoreTest, MakesOneStaffOneMeasureClefKeyAndTempo) {
    // The clef's dx is derived from these widths. NewNewScore reads glyphs 53 and 69 for the
    // offset, and glyph 51 is the clef itself, whose width comes back as boxWidth 17.
    score.glyphWidths[53] = 9;
    score.glyphWidths[69] = 8;
    score.glyphWidths[51] = 17;
    // lastError() is streamed only so that a failed NewScore says why.
    ASSERT_TRUE(NewScore(score)) << score.lastError();
    EXPECT_EQ(score.staffCount, 1u);
    const StaffRecord& staff = score.staves[0];
    EXPECT_EQ(staff.title(), "Staff 1");
    EXPECT_EQ(staff.position(), 20);
    EXPECT_EQ(staff.staffFlags(), kStaffShown);
    EXPECT_EQ(score.measureCount, 1u);
    // The score length equals the single measure's length, the first field of its MeasureRecord.
    EXPECT_EQ(score.scoreLength, 480u);
    EXPECT_EQ(score.title, "Sonavel Plus Vezadoro 3.0 - unnamed.cmp");
    EXPECT_EQ(score.unchanged, 1);

    const auto measures = Records(score, ScoreList::Measure);
    ASSERT_EQ(measures.size(), 1u);
    // The raw store bytes are decoded and compared as a whole record, so every field is checked at
    // once.
    EXPECT_EQ(MeasureRecord::Load(measures[0].bytes.data()),
              (MeasureRecord{480, 40, 4, 4, kWholeNoteClass | kShowsTimeSignature}));
    // Page 1 of the measure and grid stores came first.
    EXPECT_EQ(score.measureFirstPage, 1u);
    EXPECT_EQ(score.gridFirstPage, 1u);
    EXPECT_EQ(score.tempoFirstPage, 1u);

    const auto columns = Records(score, ScoreList::Grid);
    ASSERT_EQ(columns.size(), 1u);
    const GridColumn column = GridColumn::Load(columns[0].bytes.data());
    EXPECT_EQ(column.delta, 0);
    EXPECT_EQ(column.width, 40);
    EXPECT_EQ(column.durationClasses, kWholeNoteClass);
    EXPECT_EQ(column.refCount, 1) << "the clef entry; the first tempo mark adds none";

    const auto clefs = Records(score, ScoreList::Clef);
    ASSERT_EQ(clefs.size(), 1u);
    // Worked value: -(9 + 2*8 + 4) - 5 = -34, using glyph 53's width once and glyph 69's width
    // twice.
    const std::int16_t dx = -(9 + 2 * 8 + 4) - 5;
    EXPECT_EQ(ClefMark::Load(clefs[0].bytes.data()), (ClefMark{51, 0, dx}));
    const auto keys = Records(score, ScoreList::Key);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(KeyMark::Load(keys[0].bytes.data()), (KeyMark{0, 7}));
    const auto tempos = Records(score, ScoreList::Tempo);
    ASSERT_EQ(tempos.size(), 1u);
    EXPECT_EQ(TempoMark::Load(tempos[0].bytes.data()), (TempoMark{0, 0, 0, 100, 4, 100}));
    EXPECT_EQ(score.tempoCount, 1u);

    // Walking staff 0 must yield exactly one symbol, the clef; the key and tempo marks do not
    // appear here.
    SymbolWalker walker(score, 0);
    WalkedSymbol clef;
    ASSERT_TRUE(walker.Next(clef));
    EXPECT_EQ(clef.entry.kind, kTrebleClefKind);
    EXPECT_EQ(clef.entry.dx, dx);
    EXPECT_EQ(clef.entry.boxWidth, 17);
    EXPECT_EQ(clef.entry.boxHeight, 28);
    EXPECT_EQ(clef.entry.itemCount, 1);
    // The expected draw item uses the same dx, a vertical value of 29 and glyph 51; only that
    // prefix of drawList is compared.
    const auto item = GlyphItem(dx, 29, 51);
    EXPECT_TRUE(std::equal(item.begin(), item.end(), clef.drawList.begin()));
    EXPECT_FALSE(walker.Next(clef));
}

TEST_F(NewScoreTest, ResetEmptiesEverythingButTheMarkers) {
    ASSERT_TRUE(NewScore(score));
    ASSERT_TRUE(AddStaff(score, true));
    // Markers and a page-layout byte are set beforehand so the reset's effect on each is visible:
    // markers survive, while the layout returns to its default first byte of 1.
    score.markers = {1, 2, 3, 4, 5};
    score.pageLayout[0] = 0;
    ASSERT_TRUE(ResetScore(score));
    EXPECT_EQ(score.staffCount, 0u);
    EXPECT_EQ(score.measureCount + score.columnCount + score.tempoCount + score.scoreLength, 0u);
    // Reset clears the staff records themselves, including ones AddStaff filled in, not just the
    // counts.
    EXPECT_EQ(score.staves[1].firstPage, 0u);
    EXPECT_EQ(score.staves[1].title(), "");
    EXPECT_EQ(score.markers[4], 5u);
    EXPECT_EQ(score.pageLayout[0], 1);
    EXPECT_EQ(score.symbolStore.pageCount(), 0u);
    // Both cursors return to page 1 at the start.
    EXPECT_EQ(score.measureCursor, (ListCursor{1, 0, 0}));
    EXPECT_EQ(score.gridCursor, (TimeCursor{1, 0}));
    // The new score after it allocates page 1 again.
    ASSERT_TRUE(NewScore(score));
    EXPECT_EQ(score.staves[0].firstPage, 1u);
}

TEST(PageLayoutDefaults, MatchTheFileLayout) {
    std::array<std::uint8_t, kPageLayoutBlockSize> block{};
    // Filling with 0xEE means each checked byte must have been written by SetDefaultPageLayout
    // rather than left over.
    block.fill(0xEE);
    SetDefaultPageLayout(block);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 0);
    // The three "##" strings sit 83 bytes apart.
    for (std::size_t at : {251u, 334u, 417u}) {
        EXPECT_EQ(block[at], '#');
        EXPECT_EQ(block[at + 1], '#');
        EXPECT_EQ(block[at + 2], 0);
    }
    for (std::size_t at : {276u, 278u, 280u, 282u, 359u, 365u, 442u, 448u}) {
        // Streaming at names the offset that fails.
        EXPECT_EQ(platform::LoadLE16(&block[at]), 4) << at;
    }
    EXPECT_EQ(platform::LoadLE16(&block[450]), 68);
    EXPECT_EQ(platform::LoadLE16(&block[452]), 88);
    EXPECT_EQ(platform::LoadLE16(&block[454]), 0);
    EXPECT_EQ(platform::LoadLE16(&block[456]), 100);
    EXPECT_EQ(platform::LoadLE16(&block[458]), 1);
    EXPECT_EQ(platform::LoadLE32(&block[460]), 0xFFFFFFFFu);
    EXPECT_EQ(platform::LoadLE32(&block[464]), 0xFFFFFFFFu);
}

TEST_F(NewScoreTest, AddStaffTakesTheKeyOfTheStaffAbove) {
    ASSERT_TRUE(NewScore(score));
    // Staff 0 in G major (one sharp) from time 0.
    ListPosition at;
    // FindKey locates staff 0's key entry at time 0, and WriteKeyMark overwrites the default
    // KeyMark{0, 7} with {0, 8}.
    ASSERT_TRUE(FindKey(score, 0, 0, at));
    ASSERT_TRUE(WriteKeyMark(score, 0, at, KeyMark{0, 8}));
    // The new staff copies the key and clef in force at time 0 on the staff above, which is why
    // staff 1 reads 8 and 51.
    ASSERT_TRUE(AddStaff(score, true));
    EXPECT_EQ(score.staffCount, 2u);
    const StaffRecord& added = score.staves[1];
    EXPECT_EQ(added.title(), "Staff 2");
    EXPECT_EQ(added.position(), 40);
    EXPECT_EQ(added.staffFlags(), kStaffShown);
    std::uint8_t key = 0;
    std::uint8_t clef = 0;
    ASSERT_TRUE(KeyAt(score, 1, 0, key));
    ASSERT_TRUE(ClefAt(score, 1, 0, clef));
    EXPECT_EQ(key, 8);
    EXPECT_EQ(clef, 51);
    EXPECT_EQ(added.symbolCount, 1u);
    // Without show the caller counts the staff itself.
    ASSERT_TRUE(AddStaff(score, false));
    EXPECT_EQ(score.staffCount, 2u);
    EXPECT_EQ(score.staves[2].position(), 60);
}

TEST_F(NewScoreTest, AddStaffStopsAt63Staves) {
    ASSERT_TRUE(NewScore(score));
    // The loop starts at 1 because NewScore already made staff 0, so the loop brings the total to
    // kMaxStaves staves.
    for (int i = 1; i < kMaxStaves; ++i) {
        ASSERT_TRUE(AddStaff(score, true)) << i;
    }
    EXPECT_EQ(score.staffCount, 63u);
    // At the limit AddStaff fails without setting an error, and it leaves both the count and slot
    // 63 untouched.
    EXPECT_FALSE(AddStaff(score, true));
    EXPECT_EQ(score.lastError(), 0) << "refused without a message";
    EXPECT_EQ(score.staffCount, 63u);
    EXPECT_EQ(score.staves[63].firstPage, 0u);
    EXPECT_EQ(score.staves[62].title(), "Staff 63");
}

TEST(ScoreFiles, EachStoreHasItsOwnTemporaryFileRemovedAtTheEnd) {
    store::test::PrivateTempDir dir;
    std::vector<std::string> paths;
    {
        Score score;
        ASSERT_TRUE(ResetScore(score));
        for (ScoreList list :
             {ScoreList::Symbol, ScoreList::Clef, ScoreList::Measure, ScoreList::Grid,
              ScoreList::Key, ScoreList::Tempo, ScoreList::Span}) {
            paths.push_back(score.storeOf(list).path());
        }
        // A second reset truncates and reuses the same files.
        ASSERT_TRUE(ResetScore(score));
        EXPECT_EQ(score.spanStore.path(), paths.back());
        // Sorting and then calling unique shows that the seven stores use seven distinct paths.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
        for (const auto& p : paths) {
            EXPECT_TRUE(std::filesystem::exists(p)) << p;
            // rfind with position 0 is a prefix test: every file name starts with "CPT".
            EXPECT_EQ(std::filesystem::path(p).filename().string().rfind("CPT", 0), 0u) << p;
        }
    }
    // Once the Score is destroyed, each temporary file is gone.
    for (const auto& p : paths) {
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
    }
}

} // namespace
} // namespace notation::test

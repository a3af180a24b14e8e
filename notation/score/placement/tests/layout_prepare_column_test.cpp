// Preparing the column an imported or pasted entry goes to.
#include "notation/score/placement/tests/layout_test_support.h"

namespace notation::test {
namespace {

using LayoutPrepareColumnTest = LayoutTest;

struct OffsetCase {
    std::uint32_t offset; // in the second measure
    std::uint32_t cls;    // the class recorded
    std::uint32_t placed; // T' as an offset
};

class LayoutOffsetTest : public LayoutTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(LayoutOffsetTest, TheOffsetPicksTheClass) {
    const OffsetCase c = GetParam();
    Measures44(2);
    const auto placed = PrepareColumn(score, 480 + c.offset, nullptr);
    ASSERT_TRUE(placed.has_value()) << score.lastError();
    EXPECT_EQ(*placed, 480 + c.placed);
    EXPECT_NE(MeasureAt(480).measureFlags & c.cls, 0u);
    EXPECT_NE(ColumnAt(480 + c.placed).durationClasses & c.cls, 0u);
    // The first measure is left alone.
    EXPECT_EQ(MeasureAt(0).measureFlags & kClassBits, kWholeNoteClass);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, LayoutOffsetTest,
    ::testing::Values(OffsetCase{0, 0x1, 0},      // the bar line
                      OffsetCase{240, 0x2, 240},  // straight values first
                      OffsetCase{90, 0x800, 90},  // 30 divides 90
                      OffsetCase{45, 0x8000, 45}, // 15 divides 45
                      OffsetCase{80, 0x10, 80},   // quarter triplet
                      OffsetCase{160, 0x4, 160},  // half triplet
                      OffsetCase{100, 0x1000, 100}, OffsetCase{96, 0x20, 96}, // quarter quintuplet
                      OffsetCase{72, 0x2000, 72},                             // 24 divides 72
                      OffsetCase{137, 0x40, 137}, // 137 mod 68 = 1: the septuplet column
                      OffsetCase{205, 0x40, 205}, OffsetCase{102, 0x400, 102}, // 102 mod 34 = 0
                      OffsetCase{411, 0x40000, 411}));

TEST_F(LayoutPrepareColumnTest, ASeptupletTimeBetweenColumnsGivesTheNextColumn) {
    // 138 is within 2 ticks of a multiple of 68 (136), but the septuplet
    // columns stand at 137 and 205: the entry goes to the one after 138.
    const auto placed = PrepareColumn(score, 138, nullptr);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(*placed, 205u);
}

TEST_F(LayoutPrepareColumnTest, PastTheEndMeasuresLikeTheLastAreAppended) {
    ASSERT_TRUE(ChangeTimeSignature(score, 0, 3, 4));
    const auto placed = PrepareColumn(score, 1000, nullptr);
    ASSERT_TRUE(placed.has_value()) << score.lastError();
    EXPECT_EQ(*placed, 1000u);
    EXPECT_EQ(score.scoreLength, 1080u); // three more 3/4 measures
    const std::vector<MeasureView> measures = MeasureList();
    ASSERT_EQ(measures.size(), 3u);
    for (const MeasureView& m : measures) {
        EXPECT_EQ(m.record.length, 360);
        EXPECT_EQ(m.record.beats, 3);
    }
    // Offset 280 in the last measure: 40 divides it (an eighth triplet).
    EXPECT_NE(measures[2].record.measureFlags & 0x100, 0u);
    EXPECT_EQ(ColumnAt(720).width, 40);
}

TEST_F(LayoutPrepareColumnTest, ATupletEntryGoesToTheNextColumnOfItsClass) {
    SymbolEntry triplet = Note(60);
    triplet.flags |= kTriplet;
    triplet.aux = 80;
    const auto placed = PrepareColumn(score, 85, &triplet);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(*placed, 160u);
    EXPECT_NE(MeasureAt(0).measureFlags & 0x10, 0u);
    // Past the class's last column the nearest one before is taken.
    const auto last = PrepareColumn(score, 470, &triplet);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, 400u);
}

TEST_F(LayoutPrepareColumnTest, ATupletOfNoKnownPieceFails) {
    SymbolEntry odd = Note(60);
    odd.flags |= kQuintuplet;
    odd.aux = 50;
    EXPECT_FALSE(PrepareColumn(score, 0, &odd).has_value());
    EXPECT_EQ(score.lastError(), 0);
}

} // namespace
} // namespace notation::test

// Recording note values in measures: measure widths, the columns of a class
// and their spacing; recomputing and clearing a measure's classes.
#include "notation/score/placement/tests/layout_test_support.h"

namespace notation::test {
namespace {

using LayoutMeasureTest = LayoutTest;

TEST_F(LayoutMeasureTest, AnEighthSpacesAnEmptyMeasureInEighths) {
    const auto result = UpdateMeasureLayout(score, kClassEighth, 0);
    ASSERT_TRUE(result.has_value()) << score.lastError();
    EXPECT_TRUE(result->changed);
    // u * m * beats / beatUnit = 30 * 8 * 4 / 4.
    const MeasureRecord m = MeasureAt(0);
    EXPECT_EQ(m.width, 30 * 8 * 4 / 4);
    EXPECT_EQ(m.measureFlags & kClassBits, 0x1u | 0x2 | 0x8 | 0x80);
    EXPECT_NE(m.measureFlags & kShowsTimeSignature, 0u);

    const std::vector<ColumnView> columns = Columns();
    ASSERT_EQ(columns.size(), 8u);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].time, 60 * i);
        // The score's first column keeps the width its measure gave it.
        EXPECT_EQ(columns[i].column.width, i == 0 ? 40 : 30) << "column " << i;
    }
    EXPECT_EQ(columns[0].column.durationClasses, 0x1u | 0x80);
    EXPECT_EQ(columns[1].column.durationClasses, 0x80u);       // 60: eighth position
    EXPECT_EQ(columns[2].column.durationClasses, 0x80u | 0x8); // 120: quarter position
    EXPECT_EQ(columns[4].column.durationClasses, 0x80u | 0x2); // 240: half position

    // A second eighth finds the class present: nothing changes.
    const auto again = UpdateMeasureLayout(score, kClassEighth, 300);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->changed);
    EXPECT_EQ(MeasureAt(0), m);
    EXPECT_EQ(Columns().size(), 8u);
}

struct WidthCase {
    std::uint8_t beats;
    std::uint8_t unit;
    std::uint32_t cls;
    std::int16_t width; // expected, from u * m * beats / unit
    std::uint32_t columns;
};

class LayoutWidthTest : public LayoutTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(LayoutWidthTest, MeasureWidthAndColumnsFollowTheClass) {
    const WidthCase c = GetParam();
    ASSERT_TRUE(ChangeTimeSignature(score, 0, c.beats, c.unit)) << score.lastError();
    ASSERT_TRUE(UpdateMeasureLayout(score, c.cls, 0).has_value());
    const MeasureRecord m = MeasureAt(0);
    EXPECT_EQ(m.width, std::max<std::int16_t>(c.width, 40));
    EXPECT_EQ(Columns().size(), c.columns);
    // The columns after the first share the width in proportion to their times.
    const std::vector<ColumnView> columns = Columns();
    int x = 0;
    for (std::size_t i = 1; i < columns.size(); ++i) {
        x += columns[i].column.width;
        EXPECT_EQ(x, m.width * static_cast<int>(columns[i].time) / m.length) << "column " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, LayoutWidthTest,
    ::testing::Values(WidthCase{3, 4, kClassQuarter, 40 * 4 * 3 / 4, 3},
                      WidthCase{4, 4, kClassQuarter, 160, 4},
                      WidthCase{6, 8, kClassEighth, 30 * 8 * 6 / 8, 6},
                      WidthCase{4, 4, 0x10, 30 * 6, 6}, // quarter triplets: 80 ticks apart
                      WidthCase{4, 4, 0x40, 30 * 7, 7}, // quarter septuplets
                      WidthCase{4, 4, kClass16th, (kNoteHeadW + 2) * 16, 16},
                      WidthCase{2, 4, kClass32nd, (kNoteHeadW + 2) * 32 * 2 / 4, 16},
                      WidthCase{2, 2, kClassHalf, 40 * 2, 2}));

TEST_F(LayoutMeasureTest, TheBarLineColumnTakesTheRestAndKeepsIt) {
    Measures44(2);
    ASSERT_TRUE(UpdateMeasureLayout(score, 0x10, 0).has_value()); // 180 px, 6 columns
    // The column at the bar line takes what is left of the first measure.
    EXPECT_EQ(ColumnAt(480).width, 180 - 180 * 400 / 480);
    // Spacing the second measure keeps that room.
    ASSERT_TRUE(UpdateMeasureLayout(score, kClassEighth, 480).has_value());
    int first = 0;
    for (const ColumnView& c : Columns()) {
        if (c.time > 0 && c.time <= 480) {
            first += c.column.width;
        }
    }
    EXPECT_EQ(first, 180);
}

TEST_F(LayoutMeasureTest, ForcedLayoutRespacesAWiderMeasure) {
    ASSERT_TRUE(UpdateMeasureLayout(score, kClassQuarter, 0).has_value());
    ASSERT_TRUE(UpdateMeasureLayout(score, kClassEighth, 0).has_value());
    EXPECT_EQ(MeasureAt(0).width, 240);
    // A forced quarter keeps the wider measure and its eighth columns.
    const auto forced = UpdateMeasureLayout(score, kClassQuarter, 0, true);
    ASSERT_TRUE(forced.has_value());
    EXPECT_TRUE(forced->changed);
    EXPECT_EQ(MeasureAt(0).width, 240);
    EXPECT_EQ(ColumnAt(60).width, 30);
    EXPECT_EQ(ColumnAt(120).width, 30);
}

TEST_F(LayoutMeasureTest, RecomputeClassesTakesTheReferencedColumnsFinestClasses) {
    ASSERT_TRUE(UpdateMeasureLayout(score, kClass16th, 0).has_value());
    ASSERT_TRUE(UpdateMeasureLayout(score, 0x100, 0).has_value()); // eighth triplets
    ASSERT_TRUE(ToggleMeasureMark(score, 48, 0));
    PutNote(0, 60, 4);  // an eighth: finest class of its column is the 16th
    PutNote(0, 160, 3); // on a triplet column (0x100 and 0x4)
    ASSERT_TRUE(RecomputeClasses(score, 0));
    const MeasureRecord m = MeasureAt(0);
    EXPECT_EQ(m.measureFlags & kClassBits, 0x1u | 0x800 | 0x80 | 0x8 | 0x2 | 0x100 | 0x10 | 0x4);
    // The bits above the classes stay: the signature and the repeat sign.
    EXPECT_NE(m.measureFlags & kShowsTimeSignature, 0u);
    EXPECT_NE(m.measureFlags & kRepeatStart, 0u);
}

TEST_F(LayoutMeasureTest, ClearClassMergesTheColumnsOnlyThatClassHeld) {
    ASSERT_TRUE(UpdateMeasureLayout(score, kClassEighth, 0).has_value());
    PutNote(0, 180, 4); // keeps its column
    ASSERT_TRUE(ClearClass(score, 0, kClassEighth));
    EXPECT_EQ(ColumnTimes(), (std::vector<std::uint32_t>{0, 120, 180, 240, 360}));
    EXPECT_EQ(ColumnAt(120).durationClasses, 0x8u);
    EXPECT_EQ(ColumnAt(180).durationClasses, 0u);
    EXPECT_EQ(ColumnAt(180).refCount, 1u);
    EXPECT_EQ(ColumnAt(240).durationClasses, 0x2u);
    // A merged column's width went to the one after it.
    EXPECT_EQ(ColumnAt(120).width, 60);
    EXPECT_EQ(ColumnAt(240).width, 30);
}

TEST_F(LayoutMeasureTest, UnknownClassIsRefused) {
    EXPECT_FALSE(UpdateMeasureLayout(score, 0, 0).has_value());
    EXPECT_EQ(score.lastError(), 0);
}

} // namespace
} // namespace notation::test

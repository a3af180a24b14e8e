// Changing the time signature: the signature's room, the clef changes that
// make way for it, and the re-cut of the later measures with the grid keeping
// its times.
#include "notation/score/placement/tests/layout_test_support.h"

namespace notation::test {
namespace {

constexpr int kBassClefKind = 11;
constexpr std::int16_t kSignatureRoom = 2 * kTimeDigitW;

class LayoutTimeSignatureTest : public LayoutTest {
protected:
    // Four 4/4 measures, a quarter at 600 and an eighth at 900, a bass clef
    // change at 480.
    void SetUp() override {
        LayoutTest::SetUp();
        Measures44(4);
        for (std::uint32_t t : {600u, 900u}) {
            const auto placed = PrepareColumn(score, t, nullptr);
            ASSERT_TRUE(placed.has_value());
            PutNote(0, *placed, t == 600 ? 3 : 4);
        }
        SymbolEntry bass;
        bass.kind = kBassClefKind;
        ASSERT_TRUE(ChangeClef(score, 0, 480, bass)) << score.lastError();
    }

    std::int16_t ClefMarkDx(std::uint32_t t) {
        for (const WalkedRecord& r : Records(score, ScoreList::Clef)) {
            if (r.time == t) {
                return ClefMark::Load(r.bytes.data()).dx;
            }
        }
        ADD_FAILURE() << "no clef mark at " << t;
        return 0;
    }
    // The clef change at 480: its mark, its entry and its glyph item agree.
    void ExpectClefAt480(std::int16_t dx) {
        EXPECT_EQ(ClefMarkDx(480), dx);
        const auto clefs = EntriesOfKind(kBassClefKind);
        ASSERT_EQ(clefs.size(), 1u);
        EXPECT_EQ(clefs[0].entry.dx, dx);
        EXPECT_EQ(DrawWord(clefs[0], 2), dx);
    }
    std::vector<std::uint32_t> NoteTimes() {
        std::vector<std::uint32_t> out;
        for (const auto& [time, velocity] : Velocities()) {
            out.push_back(time);
        }
        return out;
    }
};

TEST_F(LayoutTimeSignatureTest, ThreeFourAtMeasureTwoRecutsTheLaterMeasures) {
    const std::vector<std::uint32_t> before = ColumnTimes();
    const std::int16_t clefDx = -kAltoClefW - 5;
    ExpectClefAt480(clefDx);

    ASSERT_TRUE(ChangeTimeSignature(score, 480, 3, 4)) << score.lastError();

    const std::vector<MeasureView> measures = MeasureList();
    ASSERT_EQ(measures.size(), 4u);
    EXPECT_EQ(measures[0].record.length, 480);
    for (std::size_t i = 1; i < measures.size(); ++i) {
        EXPECT_EQ(measures[i].start, 480 + 360 * (i - 1));
        EXPECT_EQ(measures[i].record.length, 360);
        EXPECT_EQ(measures[i].record.beats, 3);
        EXPECT_EQ(measures[i].record.beatUnit, 4);
        EXPECT_EQ((measures[i].record.measureFlags & kShowsTimeSignature) != 0, i == 1);
    }
    EXPECT_EQ(score.scoreLength, 480u + 3 * 360);
    // The column at 600 also carries the eighth class of the old second
    // measure, so both re-cut measures are spaced in eighths; the measure
    // after them holds nothing.
    EXPECT_EQ(measures[1].record.width, 30 * 8 * 3 / 4);
    EXPECT_EQ(measures[2].record.width, 30 * 8 * 3 / 4);
    EXPECT_EQ(measures[3].record.width, 40);
    EXPECT_EQ(measures[3].record.measureFlags & kClassBits, kWholeNoteClass);

    // The grid keeps its times, and every new bar line has its column.
    for (std::uint32_t t : before) {
        EXPECT_NO_FATAL_FAILURE(ColumnAt(t));
    }
    EXPECT_NO_FATAL_FAILURE(ColumnAt(840));
    EXPECT_NO_FATAL_FAILURE(ColumnAt(1200));
    EXPECT_EQ(NoteTimes(), (std::vector<std::uint32_t>{600, 900}));

    // Room for the signature in front of 480, and the clef change moved left.
    const GridColumn bar = ColumnAt(480);
    EXPECT_NE(bar.durationClasses & kColumnTimeSignature, 0u);
    EXPECT_EQ(bar.extraWidth, kAltoClefW + kSignatureRoom);
    ExpectClefAt480(static_cast<std::int16_t>(clefDx - kSignatureRoom));

    // Back to the signature before: the room goes and the clef returns.
    ASSERT_TRUE(ChangeTimeSignature(score, 480, 4, 4));
    EXPECT_EQ(ColumnAt(480).extraWidth, kAltoClefW);
    EXPECT_EQ(ColumnAt(480).durationClasses & kColumnTimeSignature, 0u);
    EXPECT_EQ(MeasureAt(480).measureFlags & kShowsTimeSignature, 0u);
    ExpectClefAt480(clefDx);
    EXPECT_EQ(score.scoreLength, 4u * 480);
    EXPECT_EQ(NoteTimes(), (std::vector<std::uint32_t>{600, 900}));
}

TEST_F(LayoutTimeSignatureTest, AnotherSignatureOnAShownOneKeepsOneRoom) {
    ASSERT_TRUE(ChangeTimeSignature(score, 480, 3, 4));
    ASSERT_TRUE(ChangeTimeSignature(score, 480, 2, 4));
    EXPECT_EQ(ColumnAt(480).extraWidth, kAltoClefW + kSignatureRoom);
    ExpectClefAt480(static_cast<std::int16_t>(-kAltoClefW - 5 - kSignatureRoom));
    EXPECT_EQ(MeasureAt(480).length, 240);
}

TEST_F(LayoutTimeSignatureTest, TheSignatureInForceChangesNothing) {
    const std::vector<MeasureView> measures = MeasureList();
    const std::vector<std::uint32_t> columns = ColumnTimes();
    ASSERT_TRUE(ChangeTimeSignature(score, 960, 4, 4));
    EXPECT_EQ(MeasureList().size(), measures.size());
    for (std::size_t i = 0; i < measures.size(); ++i) {
        EXPECT_EQ(MeasureList()[i].record, measures[i].record);
    }
    EXPECT_EQ(ColumnTimes(), columns);
}

TEST_F(LayoutTimeSignatureTest, AMeasureMarkSurvivesTheRecut) {
    ASSERT_TRUE(ToggleMeasureMark(score, 48, 960));
    ASSERT_TRUE(ChangeTimeSignature(score, 480, 3, 4));
    // The third measure record, now from 840, keeps its repeat sign.
    EXPECT_NE(MeasureAt(840).measureFlags & kRepeatStart, 0u);
}

using LayoutRecutTest = LayoutTest;

TEST_F(LayoutRecutTest, ALongerSignatureRecutsEveryMeasureRecord) {
    Measures44(4);
    ASSERT_TRUE(ChangeTimeSignature(score, 0, 6, 4));
    ASSERT_EQ(MeasureList().size(), 4u);
    for (const MeasureView& m : MeasureList()) {
        EXPECT_EQ(m.record.length, 720);
    }
    EXPECT_EQ(score.scoreLength, 4u * 720);
    // The first measure always shows its signature; no room is added for it.
    EXPECT_EQ(ColumnAt(0).extraWidth, 0);
}

TEST_F(LayoutRecutTest, AShorterSignatureAppendsMeasuresUpToTheLastColumn) {
    Measures44(2);
    ASSERT_TRUE(ChangeTimeSignature(score, 0, 2, 4));
    const std::vector<MeasureView> measures = MeasureList();
    ASSERT_EQ(measures.size(), 3u);
    EXPECT_EQ(measures[2].start, 480u);
    EXPECT_EQ(measures[2].record.length, 240);
    EXPECT_EQ(measures[2].record.measureFlags, kWholeNoteClass);
    EXPECT_EQ(score.scoreLength, 720u);
    EXPECT_EQ(ColumnTimes(), (std::vector<std::uint32_t>{0, 240, 480}));
}

TEST_F(LayoutRecutTest, AZeroBeatUnitIsRefused) {
    EXPECT_FALSE(ChangeTimeSignature(score, 0, 4, 0));
    EXPECT_EQ(score.lastError(), 0);
    EXPECT_EQ(MeasureAt(0).length, 480);
}

} // namespace
} // namespace notation::test

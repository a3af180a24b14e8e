// Key and clef changes: where they land, the room they take in front of their
// column, and how clef changes make way for key signatures.
#include "notation/score/placement/tests/layout_test_support.h"

namespace notation::test {
namespace {

constexpr int kKeySignatureKind = 15;
constexpr int kBassClefKind = 11;
constexpr std::int16_t kKeyRoom = 8 * kSharpW;
constexpr std::uint8_t kDMajor = 9; // two sharps

class LayoutKeyClefTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        Measures44(3);
        ASSERT_TRUE(AddStaff(score, true));
    }
    std::vector<KeyMark> Keys(int staff) {
        std::vector<KeyMark> out;
        for (const WalkedRecord& r : Records(score, ScoreList::Key, staff)) {
            out.push_back(KeyMark::Load(r.bytes.data()));
        }
        return out;
    }
    std::vector<ClefMark> Clefs(int staff) {
        std::vector<ClefMark> out;
        for (const WalkedRecord& r : Records(score, ScoreList::Clef, staff)) {
            out.push_back(ClefMark::Load(r.bytes.data()));
        }
        return out;
    }
    SymbolEntry Clef(int kind) {
        SymbolEntry e;
        e.kind = static_cast<std::int16_t>(kind);
        return e;
    }
};

TEST_F(LayoutKeyClefTest, AKeyChangeMidMeasureLandsOnItsBarLine) {
    ASSERT_TRUE(ChangeKey(score, 0, 600, kDMajor, kTrebleClefGlyph)) << score.lastError();
    EXPECT_EQ(Keys(0), (std::vector<KeyMark>{{0, kCMajorKey}, {480, kDMajor}}));
    EXPECT_EQ(score.staves[0].keyCount, 2u);
    EXPECT_NE(MeasureAt(480).measureFlags & kKeyChangeInMeasure, 0u);
    EXPECT_EQ(ColumnAt(480).keyCount, 1);
    EXPECT_EQ(ColumnAt(480).extraWidth, kKeyRoom);

    const auto keys = EntriesOfKind(kKeySignatureKind);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].time, 480u);
    EXPECT_EQ(keys[0].entry.dx, -kKeyRoom);
    EXPECT_EQ(keys[0].entry.spelling, kDMajor);
    EXPECT_EQ(keys[0].entry.line, kTrebleClefGlyph);
    EXPECT_EQ(keys[0].entry.boxWidth, 2 * kSharpW);
    EXPECT_EQ(keys[0].entry.itemCount, 1);
    EXPECT_EQ(DrawWord(keys[0], 0), 7);
    EXPECT_EQ(DrawWord(keys[0], 2), -kKeyRoom);
    EXPECT_EQ(DrawWord(keys[0], 4), kDMajor + 256 * kTrebleClefGlyph);
    EXPECT_EQ(ColumnAt(480).refCount, 1);

    // The second staff changing key at the same bar line adds no room.
    ASSERT_TRUE(ChangeKey(score, 1, 480, 5, kTrebleClefGlyph));
    EXPECT_EQ(ColumnAt(480).keyCount, 2);
    EXPECT_EQ(ColumnAt(480).extraWidth, kKeyRoom);

    // A key change where one stands rewrites it and its entry.
    ASSERT_TRUE(ChangeKey(score, 0, 500, 4, kBassClefGlyph));
    EXPECT_EQ(Keys(0).back(), (KeyMark{480, 4}));
    EXPECT_EQ(ColumnAt(480).keyCount, 2);
    const auto changed = EntriesOfKind(kKeySignatureKind);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].entry.boxWidth, 3 * kFlatW);
    EXPECT_EQ(DrawWord(changed[0], 4), 4 + 256 * kBassClefGlyph);

    // Removing both undoes the bookkeeping.
    ASSERT_TRUE(RemoveKeyChange(score, 0, 480));
    EXPECT_EQ(ColumnAt(480).keyCount, 1);
    EXPECT_EQ(ColumnAt(480).extraWidth, kKeyRoom);
    EXPECT_NE(MeasureAt(480).measureFlags & kKeyChangeInMeasure, 0u);
    ASSERT_TRUE(RemoveKeyChange(score, 1, 480));
    EXPECT_EQ(ColumnAt(480).keyCount, 0);
    EXPECT_EQ(ColumnAt(480).extraWidth, 0);
    EXPECT_EQ(MeasureAt(480).measureFlags & kKeyChangeInMeasure, 0u);
    EXPECT_EQ(Keys(0), (std::vector<KeyMark>{{0, kCMajorKey}}));
    EXPECT_EQ(score.staves[0].keyCount, 1u);
}

TEST_F(LayoutKeyClefTest, AStaffWithoutKeyMarksGetsItsFirstAtZero) {
    ASSERT_TRUE(DeleteKeyMark(score, 1, 0));
    ASSERT_EQ(score.staves[1].keyCount, 0u);
    ASSERT_TRUE(ChangeKey(score, 1, 600, kDMajor, kTrebleClefGlyph));
    EXPECT_EQ(Keys(1), (std::vector<KeyMark>{{0, kDMajor}}));
    EXPECT_TRUE(EntriesOfKind(kKeySignatureKind, 1).empty());
    EXPECT_EQ(ColumnAt(480).extraWidth, 0);
}

TEST_F(LayoutKeyClefTest, KeySignatureWidthCountsFlatsAndSharps) {
    const std::vector<std::pair<std::uint8_t, std::int16_t>> cases{
        {0, 7 * kFlatW}, {6, kFlatW}, {7, 0}, {8, kSharpW}, {14, 7 * kSharpW}};
    for (const auto& [key, width] : cases) {
        EXPECT_EQ(KeySignatureWidth(score, key), width) << "key " << int{key};
    }
}

TEST_F(LayoutKeyClefTest, AClefChangeAtAKeyChangeIsDrawnFurtherLeft) {
    ASSERT_TRUE(ChangeClef(score, 0, 960, Clef(kBassClefKind))) << score.lastError();
    ASSERT_TRUE(ChangeKey(score, 1, 480, kDMajor, kTrebleClefGlyph));
    ASSERT_TRUE(ChangeClef(score, 0, 480, Clef(kBassClefKind)));
    const std::int16_t plain = -kAltoClefW - 5;
    EXPECT_EQ(Clefs(0).back().dx, plain);        // at 960
    EXPECT_EQ(Clefs(0)[1].dx, plain - kKeyRoom); // at 480
    EXPECT_EQ(ColumnAt(480).clefCount, 1);
    EXPECT_EQ(ColumnAt(480).extraWidth, kKeyRoom + kAltoClefW);

    const auto entries = EntriesOfKind(kBassClefKind);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].time, 480u);
    EXPECT_EQ(entries[0].entry.dx, plain - kKeyRoom);
    EXPECT_EQ(DrawWord(entries[0], 0), 1);
    EXPECT_EQ(DrawWord(entries[0], 2), plain - kKeyRoom);
    EXPECT_EQ(DrawWord(entries[0], 4), 29);
    EXPECT_EQ(DrawWord(entries[0], 6), kBassClefGlyph);
}

TEST_F(LayoutKeyClefTest, AKeyChangeMovesTheClefChangesAtItsColumn) {
    ASSERT_TRUE(ChangeClef(score, 1, 480, Clef(kBassClefKind)));
    ASSERT_TRUE(ChangeKey(score, 0, 480, kDMajor, kTrebleClefGlyph));
    const std::int16_t moved = -kAltoClefW - 5 - kKeyRoom;
    EXPECT_EQ(Clefs(1).back().dx, moved);
    const auto entries = EntriesOfKind(kBassClefKind, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entry.dx, moved);
    EXPECT_EQ(DrawWord(entries[0], 2), moved);
    // The key change goes again: the clef comes back.
    ASSERT_TRUE(RemoveKeyChange(score, 0, 480));
    EXPECT_EQ(Clefs(1).back().dx, -kAltoClefW - 5);
}

TEST_F(LayoutKeyClefTest, AClefWhereOneStandsIsReplacedAndRemovalGivesTheRoomBack) {
    ASSERT_TRUE(ChangeClef(score, 0, 480, Clef(kBassClefKind)));
    ASSERT_TRUE(ChangeClef(score, 0, 480, Clef(12))); // alto
    EXPECT_EQ(Clefs(0).size(), 2u);
    EXPECT_EQ(Clefs(0).back().glyph, kAltoClefGlyph);
    EXPECT_EQ(ColumnAt(480).clefCount, 1);
    const auto altos = EntriesOfKind(12);
    ASSERT_EQ(altos.size(), 1u);
    EXPECT_EQ(DrawWord(altos[0], 6), kAltoClefGlyph);
    EXPECT_TRUE(EntriesOfKind(kBassClefKind).empty());

    ASSERT_TRUE(RemoveClefChange(score, 0, 480));
    EXPECT_EQ(Clefs(0).size(), 1u);
    EXPECT_EQ(score.staves[0].clefCount, 1u);
    EXPECT_EQ(ColumnAt(480).clefCount, 0);
    EXPECT_EQ(ColumnAt(480).extraWidth, 0);
}

TEST_F(LayoutKeyClefTest, TheFirstClefOfAStaffWithSymbolsHasNoEntry) {
    ASSERT_TRUE(DeleteClefMark(score, 1, 0));
    const std::size_t before = Entries(1).size();
    ASSERT_GT(before, 0u);
    ASSERT_TRUE(ChangeClef(score, 1, 0, Clef(kBassClefKind)));
    EXPECT_EQ(Clefs(1).size(), 1u);
    EXPECT_EQ(Clefs(1)[0].dx, -(kAltoClefW + 2 * kTimeDigitW + 4) - 5);
    EXPECT_EQ(Entries(1).size(), before);
}

} // namespace
} // namespace notation::test

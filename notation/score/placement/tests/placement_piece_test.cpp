// Choosing the written pieces of a note: the writable lengths, the reduction
// rules of normal and subtract mode, and the bar line a piece never crosses.
#include "notation/score/placement/tests/placement_test_support.h"

namespace notation::test {
namespace {

class ChoosePieceTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        // A second measure of 8/4 (960 ticks from 480) holds the longest length.
        ASSERT_TRUE(InsertMeasure(score, 480, 8, 4));
    }
    static constexpr std::uint32_t kLong = 480;
};

struct WritableRow {
    std::uint16_t ticks;
    int kind;
    std::uint32_t modifier;
    std::uint32_t classBit;
};

// The note value of each writable length, written out independently of the
// placement's own table.
constexpr WritableRow kWritable[] = {
    {720, 1, kDotted, 0x2},
    {480, 1, 0, 0x1},
    {360, 2, kDotted, 0x8},
    {240, 2, 0, 0x2},
    {180, 3, kDotted, 0x80},
    {160, 2, kTriplet, 0x4},
    {120, 3, 0, 0x8},
    {96, 3, kQuintuplet, 0x20},
    {90, 4, kDotted, 0x800},
    {80, 3, kTriplet, 0x10},
    {68, 3, kSeptuplet, 0x40},
    {60, 4, 0, 0x80},
    {48, 4, kQuintuplet, 0x200},
    {45, 5, kDotted, 0x8000},
    {40, 4, kTriplet, 0x100},
    {34, 4, kSeptuplet, 0x400},
    {30, 5, 0, 0x800},
    {24, 5, kQuintuplet, 0x2000},
    {20, 5, kTriplet, 0x1000},
    {17, 5, kSeptuplet, 0x4000},
    {15, 6, 0, 0x8000},
    {12, 6, kQuintuplet, 0x20000},
    {10, 6, kTriplet, 0x10000},
    {8, 6, kSeptuplet, 0x40000},
};

TEST_F(ChoosePieceTest, EveryWritableLengthIsTakenWholeWithItsValueAndClass) {
    for (const WritableRow& row : kWritable) {
        SCOPED_TRACE(row.ticks);
        // A quarter note with stale modifiers: the piece replaces them.
        SymbolEntry e = NoteOf(60, 3, kDoubleDotted | kSeptuplet | kStaccato);
        const auto piece = ChoosePiece(score, e, kLong, row.ticks, false);
        ASSERT_TRUE(piece.has_value());
        EXPECT_EQ(piece->ticks, row.ticks);
        EXPECT_EQ(piece->durationClass, row.classBit);
        EXPECT_EQ(e.kind, row.kind);
        EXPECT_EQ(e.flags & (kDotted | kDoubleDotted | kTriplet | kQuintuplet | kSeptuplet),
                  row.modifier);
        EXPECT_TRUE(e.flags & kStaccato) << "other bits stay";
        // The written value sounds exactly the piece.
        EXPECT_EQ(SymbolDuration(e.kind, e.flags), row.ticks);

        // Rests and cross-head notes keep their family.
        SymbolEntry rest = NoteOf(71, 21);
        ASSERT_TRUE(ChoosePiece(score, rest, kLong, row.ticks, false).has_value());
        EXPECT_EQ(rest.kind, row.kind + 18);
        SymbolEntry cross = NoteOf(60, 27);
        ASSERT_TRUE(ChoosePiece(score, cross, kLong, row.ticks, false).has_value());
        EXPECT_EQ(cross.kind, row.kind + 24);
    }
}

struct ReductionRow {
    std::uint32_t remaining;
    bool subtract;
    int piece; // 0: no piece can be written
};

TEST_F(ChoosePieceTest, LengthsThatCannotBeWrittenAreReducedOrRefused) {
    const ReductionRow rows[] = {
        {50, false, 0},   // 50 mod 60 = 50: no change, no piece
        {50, true, 20},   // 50 -> 35 -> 20
        {100, false, 40}, // 100 mod 60, a triplet eighth; 60 follows
        {60, false, 60},  // what 100 leaves is written whole
        {300, false, 60}, // a multiple of 60 starts with an eighth
        {150, false, 30}, // a multiple of 30 only, with a 16th
        {200, true, 80},  // 200 -> 185 -> ... -> 80
        {7, false, 0},    // shorter than any piece
        {7, true, 0},
    };
    for (const ReductionRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.remaining << (row.subtract ? " subtract" : ""));
        SymbolEntry e = NoteOf(60);
        const auto piece = ChoosePiece(score, e, kLong, row.remaining, row.subtract);
        if (row.piece == 0) {
            EXPECT_FALSE(piece.has_value());
            EXPECT_EQ(score.lastError(), 0) << "a refusal, not a page failure";
        } else {
            ASSERT_TRUE(piece.has_value());
            EXPECT_EQ(piece->ticks, row.piece);
        }
    }
}

TEST_F(ChoosePieceTest, APieceNeverCrossesTheBarLine) {
    struct Row {
        std::uint32_t t;
        std::uint32_t remaining;
        int piece;
    } rows[] = {
        {240, 480, 240}, // a whole note at beat 3 of 4/4: the half that fits
        {360, 360, 120}, // a dotted half at the last quarter
        {400, 480, 80},  // 80 ticks before the bar: a quarter triplet
        {420, 120, 60},  // 60 before the bar
        {0, 720, 480},   // a dotted whole in 4/4 starts as a whole
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        SymbolEntry e = NoteOf(60, 1);
        const auto piece = ChoosePiece(score, e, row.t, row.remaining, false);
        ASSERT_TRUE(piece.has_value());
        EXPECT_EQ(piece->ticks, row.piece);
    }
    // At the score's end there is no bar to write into.
    SymbolEntry e = NoteOf(60);
    EXPECT_FALSE(ChoosePiece(score, e, score.scoreLength, 120, false).has_value());
}

} // namespace
} // namespace notation::test

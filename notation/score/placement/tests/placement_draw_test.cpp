// The DrawLists and hit boxes placement builds: glyph choice, separate stems
// with flags, ledger lines, the accidental column of a chord, dots, staccato
// dots, tie arcs, tuplet numbers and beam items.
#include "notation/score/placement/tests/placement_test_support.h"

namespace notation::test {
namespace {

using DrawTest = PlacementTest;
using Items = std::vector<DrawItemWords>;

constexpr int kStep = kStaffStep;
// Music characters hang this far above the line they are placed by.
constexpr int kGlyphBase = 37;
// The y of a note standing on `line`.
constexpr int Y(int line) {
    return LineToY(line);
}

TEST_F(DrawTest, ALoneQuarterIsOneFullCharacter) {
    Place(0, ChordOf({72})); // C5, line 3: stem down
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(ItemsOf(notes[0]), (Items{{1, 0, Y(3), 65}}));
    EXPECT_EQ(notes[0].entry.y, Y(3));
    EXPECT_EQ(notes[0].entry.flags & (kStemLine | kLedgerItems | kStemUp), 0u);
}

TEST_F(DrawTest, ALowEighthHasLedgerLinesAndASeparateStemWithItsFlag) {
    Place(0, ChordOf({57}, 4)); // A3, line 12: two ledger lines below, stem up
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    const int y = Y(12);
    // The stem reaches up to the middle line's neighbourhood: the smaller of
    // the note's y less three and a half steps, and two steps.
    const int e = std::min(y - 7 * kStep / 2, 2 * kStep);
    EXPECT_EQ(ItemsOf(notes[0]), (Items{{3, -5, 2},
                                        {4, 10, y + kGlyphBase, 10, e + kGlyphBase},
                                        {1, 10, e + 21, 55},
                                        {1, 0, y, 61}}));
    EXPECT_EQ(notes[0].entry.flags & (kStemLine | kLedgerItems | kStemUp),
              kStemLine | kLedgerItems | kStemUp);
}

TEST_F(DrawTest, AHighQuarterHasLedgerLinesAboveAndAStemDownToTheMiddleLine) {
    Place(0, ChordOf({84})); // C6, line -4
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    const int y = Y(-4);
    const int e = std::max(2 * kStep, y + 7 * kStep / 2);
    EXPECT_EQ(ItemsOf(notes[0]),
              (Items{{2, -5, 2}, {4, 0, y + kGlyphBase, 0, e + kGlyphBase}, {1, 0, y, 61}}));
}

TEST_F(DrawTest, AccidentalsOfAChordStandInAColumnMovingLeft) {
    // D sharp over C sharp (spelled in E major): a second, stem up, the upper
    // head on the other side; both accidentals close together.
    Place(0, ChordOf({63, 61}));
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    const int first = -kSharpW - 1;
    // C sharp below the staff puts one ledger line on the chord's first note.
    EXPECT_EQ(ItemsOf(notes[0]),
              (Items{{3, -5, 1}, {14, 10 + first, Y(9), 81}, {1, 10, Y(9), 61}}));
    EXPECT_EQ(ItemsOf(notes[1]), (Items{{14, first - kSharpW, Y(10), 81}, {1, 0, Y(10), 35}}));
    EXPECT_TRUE(notes[0].entry.flags & kHeadOtherSide);

    // F sharp over C sharp an octave and more apart: each accidental starts a
    // column of its own, and the wide chord draws its stem as a line.
    ASSERT_TRUE(InsertMeasure(score, 480, 4, 4));
    Place(480, ChordOf({78, 61}));
    notes = Notes();
    ASSERT_EQ(notes.size(), 4u);
    const int e = std::min(Y(0) - 7 * kStep / 2, 2 * kStep);
    EXPECT_EQ(ItemsOf(notes[2]), (Items{{3, -5, 1},
                                        {14, first, Y(0), 81},
                                        {4, 10, Y(10) + kGlyphBase, 10, e + kGlyphBase},
                                        {1, 0, Y(0), 61}}));
    EXPECT_EQ(ItemsOf(notes[3]), (Items{{14, first, Y(10), 81}, {1, 0, Y(10), 61}}));
}

TEST_F(DrawTest, DotsStaccatoDotsTupletNumbersAndRests) {
    struct Row {
        const char* name;
        std::uint8_t key;
        int kind;
        std::uint32_t modifiers;
        Items items;
    } rows[] = {
        {"dotted quarter, stem down", 72, 3, kDotted, {{1, 0, Y(3), 65}, {1, 15, Y(3), 135}}},
        {"staccato below an up stem",
         71,
         3,
         kStaccato,
         {{1, 0, Y(4), 35}, {1, kHeadW / 2, Y(4) + 3 * kStep / 2, 135}}},
        {"staccato above a down stem, odd line",
         72,
         3,
         kStaccato,
         {{1, 0, Y(3), 65}, {1, kHeadW / 2, Y(3) - kStep, 135}}},
        {"quarter triplet, stem up",
         71,
         3,
         kTriplet,
         {{1, 2, Y(4) - 4 * kStep, 121}, {1, 0, Y(4), 35}}},
        {"eighth quintuplet, stem down",
         72,
         4,
         kQuintuplet,
         {{1, 2, Y(3) - kStep, 123}, {1, 0, Y(3), 66}}},
        {"quarter rest", 71, 21, kStaccato, {{1, 0, Y(4), 41}}},
        {"half rest", 71, 20, 0, {{1, 0, Y(4), 40}}},
    };
    std::uint32_t t = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(InsertMeasure(score, score.scoreLength, 4, 4));
        t = score.scoreLength - 480;
        Place(t, ChordOf({row.key}, row.kind, row.modifiers));
        const auto notes = Notes();
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(ItemsOf(notes.back()), row.items);
    }
}

TEST_F(DrawTest, OnlyTheOuterNoteOfAChordGetsTheStaccatoDot) {
    Place(0, ChordOf({67, 64, 60}, 3, kStaccato)); // stem up: the dot goes below
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 3u);
    // The chord's ledger line goes with its first note; the stem holder (the
    // highest note, stem up) draws the full character, the others the chord
    // character, the same for a quarter.
    EXPECT_EQ(ItemsOf(notes[0]), (Items{{3, -5, 1}, {1, 0, Y(6), 35}}));
    EXPECT_EQ(ItemsOf(notes[1]), (Items{{1, 0, Y(8), 35}}));
    EXPECT_EQ(ItemsOf(notes[2]),
              (Items{{1, 0, Y(10), 35}, {1, kHeadW / 2, Y(10) + 3 * kStep / 2, 135}}));
    EXPECT_TRUE(notes[0].entry.flags & kLedgerItems);
}

TEST_F(DrawTest, ATiedPieceDrawsItsArcToTheNextPiece) {
    Place(240, ChordOf({71}, 1)); // half tied to half
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    // Middle line alone: stem up; the arc goes below (line 4 is not above it).
    EXPECT_EQ(ItemsOf(notes[0]), (Items{{1, 0, Y(4), 34}, {9, kHeadW - 1, Y(4), 240, 0}}));
    EXPECT_FALSE(notes[0].entry.flags & kTieArcAbove);
    EXPECT_EQ(ItemsOf(notes[1]), (Items{{1, 0, Y(4), 34}}));

    // In a chord the highest arc goes above, the lowest below.
    ASSERT_TRUE(InsertMeasure(score, score.scoreLength, 4, 4));
    const std::uint32_t t = score.scoreLength - 480 + 240;
    Place(t, ChordOf({79, 76}, 1));
    const auto all = Notes();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_TRUE(all[2].entry.flags & kTieArcAbove);
    EXPECT_FALSE(all[3].entry.flags & kTieArcAbove);
    EXPECT_EQ(ItemsOf(all[2]).back()[0], 8);
    EXPECT_EQ(ItemsOf(all[3]).back()[0], 9);
}

TEST_F(DrawTest, ABeamRecordReplacesStemAndFlagWithTheBeamItem) {
    BeamRecord beam;
    beam.kind = 10;
    beam.ahead = 60;
    beam.firstBeamY = -3;
    beam.lastBeamY = -6;
    beam.noteY = Y(4);
    beam.stemDx = 11;
    beam.stemUp = true;
    beam.level2 = 1;
    std::vector<SymbolEntry> chord = ChordOf({71}, 4, kTriplet);
    chord[0].delta = 0;
    WriteOptions options;
    options.beam = &beam;
    ASSERT_TRUE(WriteNote(score, 0, chord, options).has_value());
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    // No tuplet glyph of its own: the beam item carries it.
    EXPECT_EQ(ItemsOf(notes[0]), (Items{{10, 11, Y(4), -3, 60, -6, 121, 1, 0}, {1, 0, Y(4), 61}}));
    EXPECT_EQ(notes[0].entry.flags & (kBeamFirst | kStemUp | kStemLine), kBeamFirst | kStemUp);

    // A middle note with the stem down: its operands in the middle order.
    beam.kind = 11;
    beam.back = 40;
    beam.ahead = 40;
    beam.stemDx = 0;
    beam.stemUp = false;
    beam.level2 = 0xFFFF;
    chord = ChordOf({71}, 4, kTriplet);
    chord[0].delta = 40;
    ASSERT_TRUE(WriteNote(score, 0, chord, options).has_value());
    const auto both = Notes();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(ItemsOf(both[1]),
              (Items{{11, 0, 40, -3, 40, -6, Y(4), 121, -1, 0}, {1, 0, Y(4), 61}}));
    EXPECT_EQ(both[1].entry.flags & (kBeamMiddle | kStemUp), kBeamMiddle);
}

struct BoxRow {
    const char* name;
    int kind;
    int line; // notes and rests
    int y;    // marks: the position given
    std::uint8_t spelling;
    int top, height, width;
};

TEST_F(DrawTest, HitBoxesByKind) {
    const BoxRow rows[] = {
        {"quarter note", 3, 4, 0, 0, Y(4) - 4, 7, kHeadW},
        {"cross-head note", 27, 2, 0, 0, Y(2) - 4, 7, kHeadW},
        {"whole rest", 19, 4, 0, 0, Y(4) - 7, 4, kOtherGlyphW},
        {"quarter rest", 21, 4, 0, 0, Y(4) - 13, 23, kOtherGlyphW},
        {"32nd rest", 24, 4, 0, 0, Y(4) - 14, 27, kOtherGlyphW},
        {"bass clef", 11, 0, 0, 0, 0, 4 * kStep, kOtherGlyphW},
        {"three sharps", 15, 51, 0, 10, 0, 4 * kStep, 3 * kSharpW},
        {"three flats", 15, 51, 0, 4, 0, 4 * kStep, 3 * kFlatW},
        {"time signature 4/4", 16, 4, 0, 4, 0, 4 * kStep, kTimeDigitW},
        {"time signature 12/8", 16, 8, 0, 12, 0, 4 * kStep, 2 * kTimeDigitW},
        {"time signature 3/16", 16, 16, 0, 3, 0, 4 * kStep, 2 * kTimeDigitW},
        {"patch change", 18, 0, -14, 0, -14 - 9, 9, kPatchSignW + kSmallDigitW},
        {"pedal down", 35, 0, 70, 0, 70 - 13, 14, kOtherGlyphW},
        {"staccato mark", 65, 0, 20, 0, 20 - 1, 3, kOtherGlyphW},
        {"fermata below", 84, 0, 30, 0, 30, 8, kOtherGlyphW},
        {"text", 14, 0, 5, 0, 5, 5, kOtherGlyphW},
    };
    for (const BoxRow& row : rows) {
        SCOPED_TRACE(row.name);
        SymbolEntry e;
        e.kind = static_cast<std::int16_t>(row.kind);
        e.line = static_cast<std::int8_t>(row.line);
        e.y = static_cast<std::int16_t>(row.y);
        e.spelling = row.spelling;
        SetBoxes(score, e);
        EXPECT_EQ(e.boxTop, row.top);
        EXPECT_EQ(e.boxHeight, row.height);
        EXPECT_EQ(e.boxWidth, row.width);
    }
    // A tempo mark keeps the box it was given, but for its width.
    SymbolEntry tempo;
    tempo.kind = 17;
    tempo.boxTop = 99;
    tempo.boxHeight = 77;
    SetBoxes(score, tempo);
    EXPECT_EQ(tempo.boxTop, 99);
    EXPECT_EQ(tempo.boxHeight, 77);
    EXPECT_EQ(tempo.boxWidth, kOtherGlyphW);
}

} // namespace
} // namespace notation::test

// Spelling, lines, accidentals, stems and displaced heads of chords.
#include "notation/score/placement/tests/placement_test_support.h"

namespace notation::test {
namespace {

using SpellingTest = PlacementTest;

constexpr std::uint8_t C = 0, D = 1, E = 2, F = 3, G = 4, A = 5, B = 6;
constexpr std::uint8_t kSharp = 0, kFlat = 1, kDoubleSharp = 2, kNat = 4;

// A lone key spelled in the key in force on a treble staff.
struct LoneKeyRow {
    std::uint8_t keyCode;
    std::uint8_t key;
    std::uint8_t spelling;
    int line;
    bool accidentalShown;
};

TEST_F(SpellingTest, ALoneKeyIsSpelledInTheNearestKeyThatHoldsIt) {
    const LoneKeyRow rows[] = {
        // C major: C sharp (D major), B flat (F major), G sharp (A major before E flat).
        {7, 61, Spelling(kSharp, C), 10, true},
        {7, 70, Spelling(kFlat, B), 4, true},
        {7, 68, Spelling(kSharp, G), 6, true},
        {7, 60, Spelling(kNat, C), 10, false},
        // G major: F sharp is in the scale.
        {8, 66, Spelling(kSharp, F), 7, false},
        // D major: F natural (C major) differs from the scale's F sharp.
        {9, 65, Spelling(kNat, F), 7, true},
        // B flat major: E flat.
        {5, 63, Spelling(kFlat, E), 8, false},
        // C flat major: key 71 is C flat, a line above B's.
        {0, 71, Spelling(kFlat, C), 3, false},
        // C sharp major: key 60 is B sharp, a line below C's.
        {14, 60, Spelling(kSharp, B), 11, false},
        // E major: a lone G natural is spelled by D major and shows its natural.
        {11, 67, Spelling(kNat, G), 6, true},
    };
    for (const LoneKeyRow& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "key code " << int{row.keyCode} << " key " << int{row.key});
        SetKeyAtZero(row.keyCode);
        std::vector<SymbolEntry> chord = ChordOf({row.key});
        ASSERT_TRUE(SpellChord(score, 0, 0, chord, false, false, false));
        EXPECT_EQ(chord[0].spelling, row.spelling);
        EXPECT_EQ(chord[0].line, row.line);
        EXPECT_EQ((chord[0].flags & kAccidentalShown) != 0, row.accidentalShown);
    }
}

TEST_F(SpellingTest, AChordIsSpelledInOneKeyThatHoldsAllItsPitches) {
    // C# and D# together: E major is the first key holding both.
    std::vector<SymbolEntry> chord = ChordOf({63, 61});
    ASSERT_TRUE(SpellChord(score, 0, 0, chord, false, false, false));
    EXPECT_EQ(chord[0].spelling, Spelling(kSharp, D));
    EXPECT_EQ(chord[1].spelling, Spelling(kSharp, C));
    // A kept spelling stays, and its line follows it.
    chord = ChordOf({67});
    chord[0].spelling = Spelling(kDoubleSharp, F);
    ASSERT_TRUE(SpellChord(score, 0, 0, chord, false, false, true));
    EXPECT_EQ(chord[0].spelling, Spelling(kDoubleSharp, F));
    EXPECT_EQ(chord[0].line, 7);
    EXPECT_TRUE(chord[0].flags & kAccidentalShown);
}

struct LineRow {
    std::uint8_t clef;
    std::uint8_t key;
    int line;
};

TEST_F(SpellingTest, KeyToLineUnderTheFourClefs) {
    const LineRow rows[] = {
        {kTrebleClefGlyph, 77, 0},     {kTrebleClefGlyph, 71, 4},     {kTrebleClefGlyph, 64, 8},
        {kTrebleClefGlyph, 60, 10},    {kBassClefGlyph, 57, 0},       {kBassClefGlyph, 43, 8},
        {kBassClefGlyph, 50, 4},       {kAltoClefGlyph, 60, 4},       {kAltoClefGlyph, 67, 0},
        {kPercussionClefGlyph, 71, 4}, {kPercussionClefGlyph, 77, 0},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "clef " << int{row.clef} << " key " << int{row.key});
        SymbolEntry e = NoteOf(row.key);
        EXPECT_EQ(KeyToLine(row.clef, 0, e, false), row.line);
    }
    // The spelling is set unless kept: key 70 with three flats (signed -3) is B flat.
    SymbolEntry e = NoteOf(70);
    KeyToLine(kTrebleClefGlyph, -3, e, false);
    EXPECT_EQ(e.spelling, Spelling(kFlat, B));
    e.spelling = Spelling(kSharp, A);
    EXPECT_EQ(KeyToLine(kTrebleClefGlyph, -3, e, true), 5) << "A sharp stands on A's line";
}

TEST_F(SpellingTest, AccidentalsHoldUntilTheBarLine) {
    // F sharp, F sharp, F natural in one measure; F sharp again in the next.
    ASSERT_TRUE(InsertMeasure(score, 480, 4, 4));
    Place(0, ChordOf({66}));
    Place(120, ChordOf({66}));
    Place(240, ChordOf({65}));
    Place(480, ChordOf({66}));
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 4u);
    const bool shown[] = {true, false, true, true};
    const std::uint8_t spelled[] = {Spelling(kSharp, F), Spelling(kSharp, F), Spelling(kNat, F),
                                    Spelling(kSharp, F)};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].entry.spelling, spelled[i]);
        EXPECT_EQ((notes[i].entry.flags & kAccidentalShown) != 0, shown[i]);
        EXPECT_EQ(notes[i].entry.line, 7);
    }
    // The natural draws its accidental character.
    const auto items = ItemsOf(notes[2]);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0][0], 14);
    EXPECT_EQ(items[0][3], 85);
}

// Lines of a spelled chord with its stem and displaced-head bits.
struct StemRow {
    const char* name;
    std::vector<std::uint8_t> keys; // highest first
    bool force;
    bool forcedUp;
    std::vector<int> lines;
    bool stemUp;
    std::vector<bool> displaced;
};

TEST_F(SpellingTest, StemsAndDisplacedHeads) {
    const StemRow rows[] = {
        {"C major triad", {67, 64, 60}, false, false, {6, 8, 10}, true, {false, false, false}},
        {"second, stem up", {62, 60}, true, true, {9, 10}, true, {true, false}},
        {"second, stem down", {62, 60}, true, false, {9, 10}, false, {false, true}},
        {"second below the middle line", {62, 60}, false, false, {9, 10}, true, {true, false}},
        {"middle line alone", {71}, false, false, {4}, true, {false}},
        {"middle line alone, forced down", {71}, true, false, {4}, false, {false}},
        {"above the middle line", {72}, false, false, {3}, false, {false}},
        {"three consecutive lines",
         {64, 62, 60},
         false,
         false,
         {8, 9, 10},
         true,
         {false, true, false}},
        {"three consecutive lines, stem down",
         {64, 62, 60},
         true,
         false,
         {8, 9, 10},
         false,
         {false, true, false}},
        {"four consecutive lines",
         {65, 64, 62, 60},
         false,
         false,
         {7, 8, 9, 10},
         true,
         {true, false, true, false}},
        {"second under a third, stem down",
         {67, 62, 60},
         true,
         false,
         {6, 9, 10},
         false,
         {false, false, true}},
        {"second on top, stem down",
         {79, 77, 72},
         false,
         false,
         {-1, 0, 3},
         false,
         {false, true, false}},
    };
    for (const StemRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<SymbolEntry> chord;
        for (std::uint8_t k : row.keys) {
            chord.push_back(NoteOf(k));
        }
        ASSERT_TRUE(SpellChord(score, 0, 0, chord, row.force, row.forcedUp, false));
        for (std::size_t i = 0; i < chord.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(chord[i].line, row.lines[i]);
            EXPECT_EQ((chord[i].flags & kStemUp) != 0, row.stemUp);
            EXPECT_EQ((chord[i].flags & kHeadOtherSide) != 0, row.displaced[i]);
            EXPECT_FALSE(chord[i].flags & kAccidentalShown);
        }
    }
}

TEST_F(SpellingTest, NoClefOrKeyInForceRefusesTheSpelling) {
    ASSERT_TRUE(DeleteKeyMark(score, 0, 0));
    std::vector<SymbolEntry> chord = ChordOf({60});
    EXPECT_FALSE(SpellChord(score, 0, 0, chord, false, false, false));
    EXPECT_EQ(score.lastError(), 0);
    // Writing stops before anything is placed.
    EXPECT_FALSE(PlaceChord(score, 0, 0, chord, false, false).has_value());
    EXPECT_TRUE(Notes().empty());
    ASSERT_TRUE(InsertKeyMark(score, 0, KeyMark{0, kCMajorKey}));
}

} // namespace
} // namespace notation::test

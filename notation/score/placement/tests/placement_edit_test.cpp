// Editing placed notes (removal, stem reversal, ties) and chord entry from a
// MIDI keyboard.
#include "notation/score/placement/tests/placement_test_support.h"
#include "support/scripted_message_port.h"

namespace notation::test {
namespace {

using EditTest = PlacementTest;

// Gathers each walked note's key in walk order. The tests compare chords with it highest first,
// e.g. {67, 64, 60} for the C major triad.
std::vector<std::uint8_t> KeysOf(const std::vector<WalkedSymbol>& notes) {
    std::vector<std::uint8_t> out;
    for (const auto& n : notes) {
        out.push_back(n.entry.data1);
    }
    return out;
}

TEST_F(EditTest, RemovingANoteLaysTheRestOfItsChordOutAgain) {
    // A C major triad at time 0. Removing its middle note must re-link the two that are left: the
    // top note keeps only the follows bit and the bottom note only the precedes bit.
    Place(0, ChordOf({67, 64, 60}));
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 3u);
    // The last argument matches the time the note was placed at: 0 here, 240 in the tie test
    // below.
    ASSERT_TRUE(RemoveNote(score, 0, notes[1].at, notes[1].ordinal, 0));
    // The notes are walked afresh after each edit, and the next call takes its position and
    // ordinal from this new walk.
    notes = Notes();
    ASSERT_EQ(KeysOf(notes), (std::vector<std::uint8_t>{67, 60}));
    EXPECT_EQ(notes[0].entry.flags & (kChordNoteFollows | kChordNotePrecedes), kChordNoteFollows);
    EXPECT_EQ(notes[1].entry.flags & (kChordNoteFollows | kChordNotePrecedes), kChordNotePrecedes);
    EXPECT_EQ(columnRefs(0), 3) << "the clef and two notes";

    // The last note of a chord leaves no chord behind.
    ASSERT_TRUE(RemoveNote(score, 0, notes[1].at, notes[1].ordinal, 0));
    notes = Notes();
    ASSERT_EQ(KeysOf(notes), (std::vector<std::uint8_t>{67}));
    // With one note left, neither chord bit remains on it.
    EXPECT_EQ(notes[0].entry.flags & (kChordNoteFollows | kChordNotePrecedes), 0u);
}

TEST_F(EditTest, RemovingTheHeadOfATieLeavesItsContinuationSoundingAlone) {
    // A whole note (480 ticks) placed at 240 in 4/4 meets the bar at 480. It is written as two
    // 240-tick pieces, the second tied from the first.
    Place(240, ChordOf({71}, 1));
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    ASSERT_TRUE(RemoveNote(score, 0, notes[0].at, notes[0].ordinal, 240));
    notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    // The continuation keeps its own time and its 240 ticks, and loses its tied-from-previous bit,
    // so it sounds as a note of its own.
    EXPECT_EQ(notes[0].time, 480u);
    EXPECT_EQ(notes[0].entry.flags & kTiedFromPrevious, 0u);
    EXPECT_EQ(notes[0].entry.duration, 240);
}

TEST_F(EditTest, ReversingTheStemOfASingleNote) {
    Place(0, ChordOf({72}, 3, kStaccato)); // stem down
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_FALSE(notes[0].entry.flags & kStemUp);
    ASSERT_TRUE(ReverseStem(score, 0, notes[0].at, notes[0].ordinal, 0));
    notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].entry.flags & kStemUp);
    EXPECT_TRUE(notes[0].entry.flags & kStaccato) << "the high flag word stays";
    // Up-stem character, the staccato dot now below the head.
    EXPECT_EQ(ItemsOf(notes[0]),
              (std::vector<DrawItemWords>{{1, 0, LineToY(3), 35},
                                          {1, kHeadW / 2, LineToY(3) + kStaffStep, 135}}));
    // And back down.
    ASSERT_TRUE(ReverseStem(score, 0, notes[0].at, notes[0].ordinal, 0));
    notes = Notes();
    EXPECT_FALSE(notes[0].entry.flags & kStemUp);
    // Only the clef and the one note: reversing twice adds no column references.
    EXPECT_EQ(columnRefs(0), 2);
}

TEST_F(EditTest, ReversingTheStemOfAChordNoteTurnsTheWholeChord) {
    Place(0, ChordOf({67, 64, 60}));
    auto notes = Notes();
    ASSERT_TRUE(notes[0].entry.flags & kStemUp);
    // The reversal is asked of the lowest note, yet every note of the chord must turn.
    ASSERT_TRUE(ReverseStem(score, 0, notes[2].at, notes[2].ordinal, 0));
    notes = Notes();
    ASSERT_EQ(KeysOf(notes), (std::vector<std::uint8_t>{67, 64, 60}));
    for (const auto& n : notes) {
        EXPECT_FALSE(n.entry.flags & kStemUp);
        EXPECT_EQ(n.entry.spelling & 0xF0, 0x40) << "naturals kept";
    }
    // The down-stem characters: the lowest note holds the stem.
    EXPECT_EQ(ItemsOf(notes[2]).back(), (DrawItemWords{1, 0, LineToY(10), 65}));
    // The middle note draws the same down-stem character as the note that holds the stem.
    EXPECT_EQ(ItemsOf(notes[1]).back(), (DrawItemWords{1, 0, LineToY(8), 65}));
}

TEST_F(EditTest, TyingToTheNextNoteOnTheLineAndTurningTheArcOver) {
    // Two B4 quarters on the same line, one after the other.
    Place(0, ChordOf({71}));
    Place(120, ChordOf({71}));
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    ASSERT_TRUE(TieToNext(score, 0, notes[0].at, notes[0].ordinal, 0));
    notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].entry.flags & (kTiedToNext | kTieArcAbove), kTiedToNext);
    // The head's 240 is 120 + 120: it holds the whole tied length, and the continuation drops to
    // 0.
    EXPECT_EQ(notes[0].entry.duration, 240) << "the head carries the chain";
    EXPECT_TRUE(notes[1].entry.flags & kTiedFromPrevious);
    EXPECT_EQ(notes[1].entry.duration, 0);
    // Item 9 is the arc below the head. It spans 120 ticks, from one quarter to the next.
    EXPECT_EQ(ItemsOf(notes[0]).back(), (DrawItemWords{9, kHeadW - 1, LineToY(4), 120, 0}));

    // Tied already: the arc turns over.
    ASSERT_TRUE(TieToNext(score, 0, notes[0].at, notes[0].ordinal, 0));
    notes = Notes();
    EXPECT_TRUE(notes[0].entry.flags & kTieArcAbove);
    EXPECT_EQ(ItemsOf(notes[0]).back()[0], 8);
    EXPECT_EQ(ItemsOf(notes[0]).size(), 2u) << "not tied twice";
    EXPECT_EQ(columnRefs(0), 2);
}

TEST_F(EditTest, TyingAChordNoteKeepsTheChordInOrder) {
    // The middle note of the triad (64) is tied to a lone 64 at 120.
    Place(0, ChordOf({67, 64, 60}));
    Place(120, ChordOf({64}));
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 4u);
    ASSERT_TRUE(TieToNext(score, 0, notes[1].at, notes[1].ordinal, 0));
    notes = Notes();
    // The tie must not reorder the walk: the chord's three notes stay together, ahead of the note
    // they tie to.
    ASSERT_EQ(KeysOf(notes), (std::vector<std::uint8_t>{67, 64, 60, 64}));
    EXPECT_EQ(notes[1].entry.flags & (kChordNoteFollows | kChordNotePrecedes | kTiedToNext),
              kChordNoteFollows | kChordNotePrecedes | kTiedToNext);
    EXPECT_TRUE(notes[3].entry.flags & kTiedFromPrevious);
    EXPECT_EQ(ItemsOf(notes[1]).back()[0], 9) << "a middle note below the middle line";
}

TEST_F(EditTest, TyingWithoutAPartnerShowsMessage63AndChangesNothing) {
    // The scripted port records each message shown while it exists.
    support::ScriptedMessagePort port;
    Place(0, ChordOf({71}));
    Place(120, ChordOf({72})); // another line: no partner
    auto before = Notes();
    ASSERT_FALSE(TieToNext(score, 0, before[0].at, before[0].ordinal, 0));
    EXPECT_EQ(score.lastError(), 0) << "the message is shown already";
    ASSERT_EQ(port.shown.size(), 1u);
    EXPECT_EQ(port.shown[0].text,
              "There is no note at the correct location to tie to.  Use the Grid Button to Check.");
    const auto after = Notes();
    ASSERT_EQ(after.size(), 2u);
    // Whole entries are compared, so a refused tie leaves no bit or duration changed.
    EXPECT_EQ(after[0].entry, before[0].entry);
    EXPECT_EQ(after[1].entry, before[1].entry);
}

TEST_F(EditTest, BeamedNotesGoToTheBeamGroupEditor) {
    struct Recorder : BeamGroupEditor {
        bool splitGroupsAt(Score&, int, std::uint32_t t) override {
            splits.push_back(t);
            return true;
        }
        bool reverseGroup(Score&, int, ListPosition, std::uint32_t, std::uint32_t t) override {
            reversed.push_back(t);
            return true;
        }
        std::vector<std::uint32_t> splits, reversed;
    } editor;
    // A two-note eighth chord at time 0.
    Place(0, ChordOf({67, 64}, 4));
    // Mark the chord a beam group member, as the beaming command would.
    for (const auto& n : Notes()) {
        SymbolEntry e = n.entry;
        e.flags |= kBeamMember;
        ASSERT_TRUE(WriteSymbol(score, n.at, e));
    }
    score.beamGroupEditor = &editor;
    auto notes = Notes();
    // For a member note, the stem reversal goes to the editor's reverseGroup with the note's time,
    // 0.
    EXPECT_TRUE(ReverseStem(score, 0, notes[0].at, notes[0].ordinal, 0));
    EXPECT_EQ(editor.reversed, std::vector<std::uint32_t>{0});
    // Removing a member splits the groups at its time and finds it again.
    EXPECT_TRUE(RemoveNote(score, 0, notes[0].at, notes[0].ordinal, 0));
    EXPECT_EQ(editor.splits, (std::vector<std::uint32_t>{0}));
    // Only the chord's lower note, 64, is left.
    EXPECT_EQ(KeysOf(Notes()), (std::vector<std::uint8_t>{64}));
    score.beamGroupEditor = nullptr;
    // Without a beaming command a group's stems cannot be reversed.
    notes = Notes();
    SymbolEntry e = notes[0].entry;
    e.flags |= kBeamMember;
    ASSERT_TRUE(WriteSymbol(score, notes[0].at, e));
    // Once the editor is removed, reversing a member note fails.
    EXPECT_FALSE(ReverseStem(score, 0, notes[0].at, notes[0].ordinal, 0));
}

class StepEntryTest : public PlacementTest {
protected:
    // Collects held keys between NoteOn calls and writes them as one chord when AllOff is called.
    StepEntry entry;
};

TEST_F(StepEntryTest, HeldKeysBecomeOneChordAtTheCaret) {
    // The arguments are key, channel and velocity. A repeated key keeps its first velocity, so key
    // 60 keeps 80.
    entry.NoteOn(64, 2, 90);
    entry.NoteOn(60, 2, 80);
    entry.NoteOn(67, 2, 70);
    entry.NoteOn(60, 2, 100); // held already: ignored
    EXPECT_EQ(entry.heldCount(), 3u);
    StepEntry::Palette palette;
    palette.kind = 3;
    palette.modifiers = kStaccato;
    // AllOff places the held keys at time 120 and returns the palette value's length, 120 ticks
    // for a quarter.
    const auto advance = entry.AllOff(score, 0, 120, palette);
    ASSERT_TRUE(advance.has_value());
    EXPECT_EQ(*advance, 120u);
    EXPECT_EQ(entry.heldCount(), 0u);
    EXPECT_EQ(score.unchanged, 0);
    const auto notes = Notes();
    ASSERT_EQ(KeysOf(notes), (std::vector<std::uint8_t>{67, 64, 60}));
    // Velocities follow the written order, highest key first: 67 got 70, 64 got 90 and 60 got 80.
    const std::uint8_t velocities[] = {70, 90, 80};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].time, 120u);
        EXPECT_EQ(notes[i].entry.data2, velocities[i]);
        EXPECT_EQ(notes[i].entry.midiChannel, 2);
        EXPECT_TRUE(notes[i].entry.flags & kStaccato);
        EXPECT_EQ(notes[i].entry.duration, 120);
    }
    // The measure was drawn at once.
    EXPECT_EQ(view.drawn, std::vector<std::uint32_t>{120});
}

TEST_F(StepEntryTest, TheThirtiethKeyIsIgnored) {
    // Thirty keys, 40 to 69. Only the first 29 are held.
    for (std::uint8_t k = 40; k < 70; ++k) {
        entry.NoteOn(k, 0, 64);
    }
    EXPECT_EQ(entry.heldCount(), 29u);
    StepEntry::Palette palette;
    palette.kind = 1;
    palette.modifiers = kStaccato; // a whole note takes no staccato
    ASSERT_TRUE(entry.AllOff(score, 0, 0, palette).has_value());
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 29u);
    // The notes run highest first, so the top note is 68: key 69 was refused.
    EXPECT_EQ(notes.front().entry.data1, 68) << "key 69 came 30th";
    EXPECT_EQ(notes.back().entry.data1, 40);
    EXPECT_FALSE(notes.front().entry.flags & kStaccato);
}

TEST_F(StepEntryTest, ARestSelectedEntersOneRest) {
    // Two keys are held, but a rest palette writes a single rest.
    entry.NoteOn(60, 0, 64);
    entry.NoteOn(76, 0, 64);
    StepEntry::Palette palette;
    palette.kind = 20;
    palette.modifiers = kStaccato | kDotted;
    const auto advance = entry.AllOff(score, 0, 0, palette);
    ASSERT_TRUE(advance.has_value());
    // 360 ticks is a dotted half: a half rest with its dot.
    EXPECT_EQ(*advance, 360u);
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].entry.kind, 20);
    EXPECT_EQ(notes[0].entry.data1, 71) << "the treble staff's middle line";
    // The rest keeps the dot and drops the staccato.
    EXPECT_EQ(notes[0].entry.flags & (kDotted | kStaccato), kDotted);
    // Nothing held: nothing placed.
    EXPECT_FALSE(entry.AllOff(score, 0, 360, palette).has_value());
}

} // namespace
} // namespace notation::test

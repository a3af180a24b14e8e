// Patch changes (with the patch dialog), reordering the entries of one time,
// and the measure marks.
#include "notation/score/placement/placement.h"
#include "notation/score/placement/tests/layout_test_support.h"

namespace notation::test {
namespace {

constexpr int kPatchKind = 18;

// The patch dialog, answered by the test.
class ScriptedView : public PlacementView {
public:
    // Returned by askPatch; left empty, it acts as a cancelled dialog.
    std::optional<std::uint8_t> answer;
    int asked = 0;
    // Holds the program the dialog was last shown; it stays -1 until askPatch is called.
    int current = -1;
    std::optional<std::uint8_t> askPatch(std::uint8_t now) override {
        ++asked;
        current = now;
        return answer;
    }
};

class LayoutMarksTest : public LayoutTest {
protected:
    // Runs after the base set-up has created the score. The three quarter notes (kind 3) at 240
    // form a chord, so the staff starts with a clef and three notes, and the column at 240 starts
    // with a reference count of 3.
    void SetUp() override {
        LayoutTest::SetUp();
        score.placementView = &view;
        for (std::uint8_t key : {60, 64, 67}) {
            PutNote(0, 240, 3, key);
        }
    }
    // Detaches the view before the base tear-down releases the pages and checks the score.
    void TearDown() override {
        score.placementView = nullptr;
        LayoutTest::TearDown();
    }
    // Builds a patch entry carrying `program` in data1, with fixed offsets dx 3 and y -10. These
    // offsets reappear as DrawList words 2 and 4 in the answered test.
    SymbolEntry Patch(std::uint8_t program) {
        SymbolEntry e;
        e.kind = kPatchKind;
        e.data1 = program;
        e.dx = 3;
        e.y = -10;
        return e;
    }
    ScriptedView view;
};

// PlacePatch still reports success when the dialog is cancelled. The dialog was shown the entry's
// program 5, and neither the staff nor the column's count changed.
TEST_F(LayoutMarksTest, CancellingThePatchDialogPlacesNothing) {
    SymbolEntry e = Patch(5);
    ASSERT_TRUE(PlacePatch(score, 0, 240, e, false, true));
    EXPECT_EQ(view.asked, 1);
    EXPECT_EQ(view.current, 5);
    EXPECT_EQ(Entries().size(), 4u); // the clef and the three notes
    EXPECT_EQ(ColumnAt(240).refCount, 3);
}

// The answer 40 replaces the entry's program 0. The new entry lands at index 1, after the clef and
// ahead of the chord, and the column count rises from 3 to 4.
TEST_F(LayoutMarksTest, AnAnsweredPatchStandsFirstAtItsTime) {
    view.answer = 40;
    SymbolEntry e = Patch(0);
    ASSERT_TRUE(PlacePatch(score, 0, 240, e, false, true)) << score.lastError();
    const std::vector<WalkedSymbol> entries = Entries();
    ASSERT_EQ(entries.size(), 5u);
    const WalkedSymbol& patch = entries[1];
    EXPECT_EQ(patch.time, 240u);
    EXPECT_EQ(patch.entry.kind, kPatchKind);
    EXPECT_EQ(patch.entry.status, 0xC0);
    EXPECT_EQ(patch.entry.data1, 40);
    EXPECT_NE(patch.entry.flags & kSounding, 0u);
    EXPECT_EQ(patch.entry.itemCount, 1);
    // Ten bytes: three little-endian 16-bit words (16, dx, y), then four text bytes.
    EXPECT_EQ(patch.entry.drawLength, 10);
    EXPECT_EQ(DrawWord(patch, 0), 16);
    EXPECT_EQ(DrawWord(patch, 2), 3);
    EXPECT_EQ(DrawWord(patch, 4), -10);
    EXPECT_EQ(patch.drawList[6], 179);
    EXPECT_EQ(patch.drawList[7], 169 + 4); // program 41 as shown
    EXPECT_EQ(patch.drawList[8], 169 + 1);
    EXPECT_EQ(patch.drawList[9], ' ');
    // The chord keeps its order behind it.
    EXPECT_EQ(entries[2].entry.data1, 60);
    EXPECT_EQ(entries[3].entry.data1, 64);
    EXPECT_EQ(entries[4].entry.data1, 67);
    EXPECT_EQ(ColumnAt(240).refCount, 4);
}

// With the last argument false, the dialog is never consulted and the entry keeps program 12.
TEST_F(LayoutMarksTest, WithoutAskingTheEntrysProgramIsUsed) {
    SymbolEntry e = Patch(12);
    ASSERT_TRUE(PlacePatch(score, 0, 240, e, false, false));
    EXPECT_EQ(view.asked, 0);
    const auto patches = EntriesOfKind(kPatchKind);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].entry.data1, 12);
}

TEST(LayoutPatchTextTest, TheProgramIsShownFromOne) {
    using Text = std::array<std::uint8_t, 4>;
    // Pairs each program with its expected four text bytes, compared as a whole array.
    const std::vector<std::pair<std::uint8_t, Text>> cases{
        {0, {179, 170, ' ', ' '}},  {8, {179, 178, ' ', ' '}},  {9, {179, 170, 169, ' '}},
        {98, {179, 178, 178, ' '}}, {99, {179, 170, 169, 169}}, {127, {179, 170, 171, 177}}};
    for (const auto& [patch, text] : cases) {
        EXPECT_EQ(PatchMarkText(patch), text) << "patch " << int{patch};
    }
}

// The sf mark is inserted behind the chord at 240. MoveToFront brings it to index 1, while the
// notes keep their relative order and every entry stays at 240.
TEST_F(LayoutMarksTest, MoveToFrontKeepsTheOrderOfTheRest) {
    SymbolEntry mark;
    mark.kind = 45; // sf
    ASSERT_TRUE(InsertSymbol(score, 0, mark, GlyphItem(0, 0, 112), 240));
    ASSERT_TRUE(MoveToFront(score, 0, 240, 45));
    const std::vector<WalkedSymbol> entries = Entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].entry.kind, 45);
    EXPECT_EQ(entries[2].entry.data1, 60);
    EXPECT_EQ(entries[4].entry.data1, 67);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].time, 240u);
    }
    // Nothing of the kind at that time: every entry goes round once, in order.
    ASSERT_TRUE(MoveToFront(score, 0, 240, kPatchKind));
    const std::vector<WalkedSymbol> again = Entries();
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[1].entry.kind, 45);
    EXPECT_EQ(again[2].entry.data1, 60);
    EXPECT_EQ(again[4].entry.data1, 67);
    EXPECT_EQ(ColumnAt(240).refCount, 4);
}

// For each kind, toggling at 600 sets only that bit on the second 4/4 measure, which starts at
// 480, and leaves the first measure clear. Toggling again restores the whole record.
TEST_F(LayoutMarksTest, ToggleMeasureMarkTwiceLeavesTheMeasure) {
    Measures44(2);
    const std::vector<std::pair<int, std::uint32_t>> cases{
        {48, kRepeatStart}, {49, kRepeatEnd}, {67, kDoubleBar}, {68, kFinalBar}};
    for (const auto& [kind, bit] : cases) {
        const MeasureRecord before = MeasureAt(600);
        ASSERT_TRUE(ToggleMeasureMark(score, kind, 600));
        EXPECT_EQ(MeasureAt(600).measureFlags, before.measureFlags | bit) << "kind " << kind;
        EXPECT_EQ(MeasureAt(0).measureFlags & bit, 0u);
        ASSERT_TRUE(ToggleMeasureMark(score, kind, 600));
        EXPECT_EQ(MeasureAt(600), before);
    }
    // Kind 50 is refused here: the call fails and lastError reads 0.
    EXPECT_FALSE(ToggleMeasureMark(score, 50, 0));
    EXPECT_EQ(score.lastError(), 0);
}

} // namespace
} // namespace notation::test

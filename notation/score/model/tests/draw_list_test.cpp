// DrawLists: walking items by size, and the in-place edits that keep the page.

#include "notation/score/model/draw_list.h"
#include "score_test_support.h"

namespace notation::test {
namespace {

// An item's size is 2 command bytes plus 2 bytes per operand, and the operand count depends on the
// command: command 1 with three operands gives 8, command 10 gives 18 and command 11 gives 20.
// Size 0 marks an item that cannot be sized: an unknown command such as 0 or 17, operands cut
// short, or a text item (command 15) whose length runs past the bytes.
TEST(DrawItems, SizesByCommand) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t size;
    };
    const Case cases[] = {
        {Item(1, {1, 2, 3}), 8},
        {Item(14, {1, 2, 82}), 8},
        {Item(2, {1, 2}), 6},
        {Item(7, {1, 7 + 256 * 51}), 6},
        {Item(4, {1, 2, 3, 4}), 10},
        {Item(9, {1, 2, 3, 4}), 10},
        {Item(16, {1, 2, 3, 4}), 10},
        {Item(10, {1, 2, 3, 4, 5, 6, 7, 8}), 18},
        {Item(11, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 20},
        {Item(5, {}), 2},
        {Item(13, {}), 2},
        {Item(15, {1, 4, 0, 0, 0x6261, 0x6463}), 14},                        // 4 + 10
        {Concat({Item(15, {1, 5, 0, 0, 0x6261, 0x6463}), Item(0, {})}), 14}, // 15 rounds down
        {Item(15, {1, 40, 0, 0}), 0}, // text longer than the bytes
        {Item(1, {1, 2}), 0},         // cut short
        {Item(0, {}), 0},
        {Item(17, {1, 2, 3}), 0},
    };
    for (const Case& c : cases) {
        // The failure message names the item's command, read as the first little-endian 16-bit
        // word.
        EXPECT_EQ(DrawItemSize(c.bytes), c.size)
            << "command " << platform::LoadLE16(c.bytes.data());
    }
    // The offsets run 0 for the 8-byte item, 8 for the 6-byte one and 14 for the tie item.
    // TieItem(true) is command 8, so there is no command 9 in this list and FindDrawItem returns
    // -1 for it.
    const auto list = Concat({Item(1, {0, 0, 33}), Item(2, {1, 1}), TieItem(true)});
    EXPECT_EQ(FindDrawItem(list, 1), 0);
    EXPECT_EQ(FindDrawItem(list, 2), 8);
    EXPECT_EQ(FindDrawItem(list, 8), 14);
    EXPECT_EQ(FindDrawItem(list, 9), -1);
    // The walk gives up at an item it cannot size.
    EXPECT_EQ(FindDrawItem(Concat({Item(99, {}), TieItem(false)}), 9), -1);
}

class EditDrawItemTest : public ScoreTest {
protected:
    // The entries go in at times 0, 10 and 20 of staff 0 and fit on one page. Because DrawLists
    // are packed in entry order, any change to the middle list must move the last entry's offset.
    void SetUp() override {
        ScoreTest::SetUp();
        // Three entries; the middle one carries the list under edit.
        ASSERT_TRUE(InsertSymbol(score, 0, Note(1), GlyphItem(1, 1, 1), 0));
        SymbolEntry middle = Note(2);
        middle.itemCount = 4;
        middle.flags |= kTieArcAbove | kTiedToNext;
        ASSERT_TRUE(InsertSymbol(score, 0, middle, list, 10));
        ASSERT_TRUE(InsertSymbol(score, 0, Note(3), GlyphItem(3, 3, 3), 20));
        // Index 1 on the first page is the middle entry, and every Edit call targets it.
        at = ListPosition{score.staves[0].firstPage, 1};
    }
    // Edit works on the first item with the given command. `found` reports whether such an item
    // existed and the edit applied.
    DrawEditResult Edit(std::uint16_t command, DrawEdit edit, std::int16_t value = 0,
                        std::span<const std::uint8_t> head = {}) {
        DrawEditResult result;
        EXPECT_TRUE(EditDrawItem(score, at, command, edit, value, result, head));
        return result;
    }
    SymbolEntry Entry(std::uint32_t index, DrawListBuffer* buffer = nullptr) {
        SymbolEntry e;
        EXPECT_TRUE(ReadSymbol(score, ListPosition{at.page, index}, e, buffer));
        return e;
    }

    // The item sizes are 8 + 6 + 10 (tie) + 10, so the DrawList is 34 bytes.
    const std::vector<std::uint8_t> list =
        Concat({Item(1, {5, 6, 33}), Item(2, {7, 8}), TieItem(true), Item(4, {1, 2, 3, 4})});
    ListPosition at;
};

TEST_F(EditDrawItemTest, DeleteClosesTheGapAndKeepsThePage) {
    const std::uint8_t* page = score.symbolStore.GetPage(at.page);
    const std::uint32_t freeBefore = SymbolFreeBytes(page);
    // Deleting the 10-byte tie item leaves 34 - 10 = 24 bytes and 3 items, and those 10 bytes go
    // back to the page's free space.
    ASSERT_TRUE(Edit(8, DrawEdit::Delete).found);
    DrawListBuffer buffer{};
    const SymbolEntry e = Entry(1, &buffer);
    EXPECT_EQ(e.drawLength, 24);
    EXPECT_EQ(e.itemCount, 3);
    const auto expected = Concat({Item(1, {5, 6, 33}), Item(2, {7, 8}), Item(4, {1, 2, 3, 4})});
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    page = score.symbolStore.GetPage(at.page);
    EXPECT_EQ(SymbolFreeBytes(page), freeBefore + 10);
    // The entry after it still finds its own DrawList.
    const SymbolEntry last = Entry(2, &buffer);
    // The offset is the first entry's 8-byte GlyphItem list plus the middle entry's new 24 bytes.
    EXPECT_EQ(last.drawOffset, 8 + 24);
    const auto own = GlyphItem(3, 3, 3);
    EXPECT_TRUE(std::equal(own.begin(), own.end(), buffer.begin()));
    EXPECT_TRUE(CheckSymbolList(score, 0));
    EXPECT_FALSE(Edit(8, DrawEdit::Delete).found) << "no second tie arc";
}

TEST_F(EditDrawItemTest, OperandsAreSetAndReadOnlyWhereTheItemHasThem) {
    // Command 1 is an 8-byte item with three operands, so operand 3 exists and reads back as
    // written.
    EXPECT_TRUE(Edit(1, DrawEdit::SetOperand3, 99).found);
    EXPECT_EQ(Edit(1, DrawEdit::ReadOperand3).value, 99);
    EXPECT_TRUE(Edit(2, DrawEdit::SetOperand2, -7).found);
    EXPECT_TRUE(Edit(2, DrawEdit::SetOperand1, 12).found);
    EXPECT_EQ(Edit(2, DrawEdit::ReadOperand1).value, 12);
    EXPECT_FALSE(Edit(2, DrawEdit::SetOperand3, 1).found) << "a 6-byte item has two operands";
    EXPECT_FALSE(Edit(2, DrawEdit::ReadOperand3).found);
    DrawListBuffer buffer{};
    Entry(1, &buffer);
    const auto expected =
        Concat({Item(1, {5, 6, 99}), Item(2, {12, -7}), TieItem(true), Item(4, {1, 2, 3, 4})});
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
}

TEST_F(EditDrawItemTest, ReplaceHeadOnlyKeepsTheItemsSize) {
    const auto line = Item(4, {9, 9, 9, 9});
    // The 10-byte tie item can take a 10-byte line head. A replacement whose command sizes
    // differently from the item it replaces is refused.
    EXPECT_TRUE(Edit(8, DrawEdit::ReplaceHead, 0, line).found);
    const auto beam = Item(10, {1, 1, 1, 1});
    EXPECT_FALSE(Edit(4, DrawEdit::ReplaceHead, 0, beam).found) << "would make the item 18 bytes";
    EXPECT_FALSE(Edit(1, DrawEdit::ReplaceHead, 0, line).found) << "an 8-byte item";
    DrawListBuffer buffer{};
    Entry(1, &buffer);
    const auto expected =
        Concat({Item(1, {5, 6, 33}), Item(2, {7, 8}), line, Item(4, {1, 2, 3, 4})});
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
}

TEST_F(EditDrawItemTest, FlippingATieArcFollowsTheFlag) {
    // The flip clears kTieArcAbove and turns the item into command 9, so a second search for
    // command 8 finds nothing. Flipping command 9 sets the flag again and leaves kTiedToNext
    // untouched.
    EXPECT_TRUE(Edit(8, DrawEdit::FlipTieArc).found);
    EXPECT_EQ(Entry(1).flags & kTieArcAbove, 0u);
    EXPECT_FALSE(Edit(8, DrawEdit::FlipTieArc).found);
    EXPECT_TRUE(Edit(9, DrawEdit::FlipTieArc).found);
    EXPECT_NE(Entry(1).flags & kTieArcAbove, 0u);
    EXPECT_NE(Entry(1).flags & kTiedToNext, 0u);
}

} // namespace
} // namespace notation::test

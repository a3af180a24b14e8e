// Ties: the chain's sounding duration and breaking links.

#include "notation/score/model/tie_chain.h"
#include "score_test_support.h"

namespace notation::test {
namespace {

class TieChainTest : public ScoreTest {
protected:
    // A note on `line` with the tie bits asked for; a note tied to the next one
    // carries its tie arc (above).
    void Put(std::uint8_t tag, std::uint32_t t, int kind, std::uint32_t flags,
             std::uint16_t duration, std::int8_t line = 4) {
        // Note already sets flags 0x200; the requested tie bits are ORed onto it, and the duration
        // passed in replaces Note's 120, so continuations can carry 0.
        SymbolEntry e = Note(tag, line, kind);
        e.flags |= flags;
        e.duration = duration;
        // The glyph item is 8 bytes (command plus three operands). The tie item adds 10 more, so a
        // DrawList of exactly 8 bytes holds one item and anything longer holds two.
        std::vector<std::uint8_t> list = GlyphItem(0, 0, 35);
        if (flags & kTiedToNext) {
            e.flags |= kTieArcAbove;
            const auto arc = TieItem(true);
            list.insert(list.end(), arc.begin(), arc.end());
        }
        e.itemCount = static_cast<std::uint16_t>(list.size() == 8 ? 1 : 2);
        ASSERT_TRUE(InsertSymbol(score, 0, e, list, t));
    }
    // Each call walks the whole staff from its start. After a miss it reports a failure and
    // returns a default position, which later reads are expected to reject.
    ListPosition Of(std::uint8_t tag) {
        SymbolWalker walker(score, 0);
        WalkedSymbol s;
        while (walker.Next(s)) {
            if (s.entry.data1 == tag) {
                return s.at;
            }
        }
        ADD_FAILURE() << "no entry " << int{tag};
        return {};
    }
    SymbolEntry Get(std::uint8_t tag) {
        SymbolEntry e;
        EXPECT_TRUE(ReadSymbol(score, Of(tag), e));
        return e;
    }

    void SetUp() override {
        ScoreTest::SetUp();
        // A chain on line 4: dotted quarter (180) + eighth (60) + quarter (120),
        // with a note on another line and a time signature (its beat unit 4 in
        // `line`) standing between its notes.
        Put(1, 0, 3, kDotted | kTiedToNext, 360);
        Put(9, 0, 3, 0, 120, 2);
        // Kind 4 is the eighth (60) and stored with duration 0 as a continuation. The head holds
        // 360, the chain's full sum.
        Put(2, 180, 4, kTiedFromPrevious | kTiedToNext, 0);
        SymbolEntry signature;
        signature.kind = kTimeSignatureKind;
        signature.line = 4;
        signature.data1 = 8;
        ASSERT_TRUE(InsertSymbol(score, 0, signature, {}, 240));
        Put(3, 240, 3, kTiedFromPrevious, 0);
        Put(4, 480, 3, 0, 120);
    }
};

// Any member leads back to tag 1 with 180 + 60 + 120 = 360. The lone tag 4 is its own head with
// 120.
TEST_F(TieChainTest, TheChainIsSummedFromItsHead) {
    for (std::uint8_t tag : {1, 2, 3}) {
        ListPosition head;
        std::uint32_t sum = 0;
        ASSERT_TRUE(TieChainDuration(score, Of(tag), head, sum));
        EXPECT_EQ(head, Of(1)) << int{tag};
        EXPECT_EQ(sum, 360u) << int{tag};
    }
    ListPosition head;
    std::uint32_t sum = 0;
    ASSERT_TRUE(TieChainDuration(score, Of(4), head, sum));
    EXPECT_EQ(head, Of(4));
    EXPECT_EQ(sum, 120u);
}

// Breaking after tag 2 shortens the DrawList from 18 to 8 bytes. The head keeps 180 + 60 = 240,
// and tag 3 becomes a head of its own 120.
TEST_F(TieChainTest, UnlinkingTheNextTieSplitsTheChain) {
    ASSERT_TRUE(UnlinkTies(score, Of(2), TieLink::Next));
    const SymbolEntry middle = Get(2);
    EXPECT_EQ(middle.flags & (kTiedToNext | kTieArcAbove), 0u);
    EXPECT_NE(middle.flags & kTiedFromPrevious, 0u);
    EXPECT_EQ(middle.drawLength, 8) << "its tie arc went";
    EXPECT_EQ(middle.duration, 0) << "still a continuation";
    EXPECT_EQ(Get(1).duration, 240) << "the head now sounds only to the end of its chain";
    const SymbolEntry last = Get(3);
    EXPECT_EQ(last.flags & kTiedFromPrevious, 0u);
    EXPECT_EQ(last.duration, 120) << "the rest of the chain is its own";
    EXPECT_TRUE(CheckSymbolList(score, 0));
}

// Tag 1 keeps only its own dotted quarter (180). Tag 2 loses kTiedFromPrevious and now heads 60 +
// 120.
TEST_F(TieChainTest, UnlinkingThePreviousTieMakesANewHead) {
    ASSERT_TRUE(UnlinkTies(score, Of(2), TieLink::Previous));
    const SymbolEntry head = Get(1);
    EXPECT_EQ(head.flags & (kTiedToNext | kTieArcAbove), 0u);
    EXPECT_EQ(head.drawLength, 8);
    EXPECT_EQ(head.duration, 180);
    const SymbolEntry middle = Get(2);
    EXPECT_EQ(middle.flags & kTiedFromPrevious, 0u);
    EXPECT_EQ(middle.duration, 180) << "60 + 120: it heads the rest";
    EXPECT_EQ(Get(3).duration, 0);
}

// A search at 179 lands on the first entry at 180 (tag 2). With its last argument true, the delete
// leaves tags 1 and 3 as separate heads and 6 − 1 = 5 entries.
TEST_F(TieChainTest, DeletingWithBrokenTiesLeavesTwoHeads) {
    SymbolFind found;
    ASSERT_TRUE(FindSymbol(score, 0, 179, found));
    ASSERT_EQ(found.at, Of(2));
    ASSERT_TRUE(DeleteSymbol(score, 0, found.at, found.ordinal, 180, true));
    const SymbolEntry first = Get(1);
    EXPECT_EQ(first.flags & kTiedToNext, 0u);
    EXPECT_EQ(first.duration, 180);
    const SymbolEntry last = Get(3);
    EXPECT_EQ(last.flags & kTiedFromPrevious, 0u);
    EXPECT_EQ(last.duration, 120);
    EXPECT_EQ(score.staves[0].symbolCount, 5u);
    EXPECT_EQ(Get(9).duration, 120) << "the other line is untouched";
}

} // namespace
} // namespace notation::test

#pragma once
// Shared by the score model's tests: a score over real page stores in a private
// temporary folder, small builders of entries and DrawLists, and readers that
// turn lists into plain vectors.

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/model/list_invariants.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/list_walker.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_store.h"
#include "platform/le_bytes.h"
#include "store/tests/store_test_support.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace notation::test {

// A reset score (no staves, no measures) over fresh stores in a private TMPDIR.
class ScoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ResetScore(score)) << score.lastError(); }
    void TearDown() override {
        score.ReleasePages();
        EXPECT_TRUE(CheckScore(score));
    }

    // The refCount of the grid column at time t.
    std::uint16_t columnRefs(std::uint32_t t) {
        ColumnFind found;
        EXPECT_TRUE(FindColumn(score, t, found));
        GridColumn c;
        EXPECT_TRUE(ReadRecord(score, found.at, c));
        return c.refCount;
    }

    store::test::PrivateTempDir tempDir; // first: the stores' files go there
    Score score;
};

// ---- DrawItems --------------------------------------------------------------------
inline void PutWord(std::vector<std::uint8_t>& out, int v) {
    const std::size_t at = out.size();
    out.resize(at + 2);
    platform::StoreLE16(&out[at], static_cast<std::uint16_t>(v));
}
inline std::vector<std::uint8_t> Item(int command, std::initializer_list<int> operands) {
    std::vector<std::uint8_t> out;
    PutWord(out, command);
    for (int v : operands) {
        PutWord(out, v);
    }
    return out;
}
inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
inline std::vector<std::uint8_t> GlyphItem(int dx, int dy, int glyph) {
    return Item(1, {dx, dy, glyph});
}
inline std::vector<std::uint8_t> TieItem(bool above) {
    return Item(above ? 8 : 9, {1, 2, 3, 4});
}
// A DrawList of `bytes` bytes (even, at least 2): glyph items, then a padding item.
inline std::vector<std::uint8_t> DrawListOf(std::size_t bytes) {
    std::vector<std::uint8_t> out;
    while (out.size() + 8 <= bytes) {
        const auto g = GlyphItem(static_cast<int>(out.size()), 1, 33);
        out.insert(out.end(), g.begin(), g.end());
    }
    while (out.size() + 2 <= bytes) {
        PutWord(out, 5); // a 2-byte item that draws nothing
    }
    return out;
}

// ---- Entries ----------------------------------------------------------------------
// A quarter note whose data1 tags it, so order among equal times can be told.
inline SymbolEntry Note(std::uint8_t tag, std::int8_t line = 4, int kind = 3) {
    SymbolEntry e;
    e.kind = static_cast<std::int16_t>(kind);
    e.line = line;
    e.status = 0x90;
    e.data1 = tag;
    e.flags = 0x200;
    e.duration = 120;
    return e;
}

struct SymbolView {
    std::uint32_t time;
    std::uint8_t tag;
    std::uint16_t drawLength;
    friend bool operator==(const SymbolView&, const SymbolView&) = default;
};
inline void PrintTo(const SymbolView& v, std::ostream* os) {
    *os << "{t " << v.time << " tag " << int{v.tag} << " len " << v.drawLength << "}";
}

inline std::vector<SymbolView> Symbols(Score& score, int staff) {
    std::vector<SymbolView> out;
    SymbolWalker walker(score, staff);
    WalkedSymbol s;
    while (walker.Next(s)) {
        out.push_back(SymbolView{s.time, s.entry.data1, s.entry.drawLength});
    }
    EXPECT_FALSE(walker.failed());
    return out;
}

// Every record of a fixed list with its time.
inline std::vector<WalkedRecord> Records(Score& score, ScoreList list, int staff = 0) {
    std::vector<WalkedRecord> out;
    RecordWalker walker(score, list, staff);
    WalkedRecord r;
    while (walker.Next(r)) {
        out.push_back(r);
    }
    EXPECT_FALSE(walker.failed());
    return out;
}
inline std::vector<std::uint32_t> Times(Score& score, ScoreList list, int staff = 0) {
    std::vector<std::uint32_t> out;
    for (const WalkedRecord& r : Records(score, list, staff)) {
        out.push_back(r.time);
    }
    return out;
}

// Entries in each page of a list, in list order.
inline std::vector<std::uint32_t> PageCounts(Score& score, ScoreList list, int staff = 0) {
    std::vector<std::uint32_t> out;
    store::PageStore& store = score.storeOf(list);
    PageNumber p = list == ScoreList::Symbol
                       ? score.staves[static_cast<std::size_t>(staff)].firstPage
                       : *ListRefOf(score, list, staff).firstPage;
    while (p != 0) {
        const std::uint8_t* page = store.GetPage(p);
        if (page == nullptr) {
            ADD_FAILURE() << "page failure " << store.lastError();
            break;
        }
        out.push_back(EntryCount(page));
        p = NextPage(page);
    }
    return out;
}

// Every entry of a staff with its time and DrawList, in list order.
inline std::vector<WalkedSymbol> StaffEntries(Score& score, int staff = 0) {
    std::vector<WalkedSymbol> out;
    SymbolWalker walker(score, staff);
    WalkedSymbol s;
    while (walker.Next(s)) {
        out.push_back(s);
    }
    EXPECT_FALSE(walker.failed());
    return out;
}

// The record of the measure containing t.
inline MeasureRecord MeasureRecordAt(Score& score, std::uint32_t t) {
    MeasureFind found;
    EXPECT_TRUE(FindMeasure(score, t, found));
    return found.record;
}

} // namespace notation::test

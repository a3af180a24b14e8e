#pragma once
// Shared by the measure-layout and score-mark tests: a new score (one staff,
// one 4/4 measure) over real page stores in a private temporary folder, with a
// fixed, realistic table of music-font widths, and readers that turn the
// measure list, the grid and a staff into plain vectors.

#include "notation/score/placement/grid_steps.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/placement/measure_layout.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/placement/score_marks.h"
#include "notation/score/model/tests/score_test_support.h"

#include <gtest/gtest.h>
#include <vector>

namespace notation::test {

// Widths of the music characters the layout uses.
inline constexpr std::int16_t kNoteHeadW = 9;   // W[35]
inline constexpr std::int16_t kAltoClefW = 20;  // W[53]
inline constexpr std::int16_t kTimeDigitW = 9;  // W[69]
inline constexpr std::int16_t kSharpW = 7;      // W[81]
inline constexpr std::int16_t kFlatW = 6;       // W[82]
inline constexpr std::int16_t kPatchSignW = 12; // W[179]
inline constexpr std::int16_t kSmallDigitW = 5; // W[169]

inline void SetTestWidths(Score& score) {
    score.glyphWidths.fill(8);
    score.glyphWidths[35] = kNoteHeadW;
    score.glyphWidths[53] = kAltoClefW;
    score.glyphWidths[69] = kTimeDigitW;
    score.glyphWidths[81] = kSharpW;
    score.glyphWidths[82] = kFlatW;
    score.glyphWidths[179] = kPatchSignW;
    score.glyphWidths[169] = kSmallDigitW;
}

struct ColumnView {
    std::uint32_t time;
    GridColumn column;
};

struct MeasureView {
    std::uint32_t start;
    MeasureRecord record;
};

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTestWidths(score);
        ASSERT_TRUE(NewScore(score)) << score.lastError();
    }
    void TearDown() override {
        score.ReleasePages();
        EXPECT_TRUE(CheckScore(score));
    }

    // Appends 4/4 measures until the score holds `count`.
    void Measures44(std::uint32_t count) {
        while (score.measureCount < count) {
            ASSERT_TRUE(InsertMeasure(score, score.scoreLength, 4, 4));
        }
    }

    // A note of `kind` (3 quarter) at t on `staff`, its column made first, with
    // velocity 64 and data1 = key.
    void PutNote(int staff, std::uint32_t t, int kind = 3, std::uint8_t key = 60) {
        ASSERT_TRUE(EnsureColumn(score, t, 0));
        SymbolEntry e = Note(key, 4, kind);
        e.data2 = 64;
        e.itemCount = 1;
        ASSERT_TRUE(InsertSymbol(score, staff, e, GlyphItem(0, 0, 35), t));
    }

    std::vector<ColumnView> Columns() {
        std::vector<ColumnView> out;
        for (const WalkedRecord& r : Records(score, ScoreList::Grid)) {
            out.push_back(ColumnView{r.time, GridColumn::Load(r.bytes.data())});
        }
        return out;
    }
    std::vector<std::uint32_t> ColumnTimes() {
        std::vector<std::uint32_t> out;
        for (const ColumnView& c : Columns()) {
            out.push_back(c.time);
        }
        return out;
    }
    GridColumn ColumnAt(std::uint32_t t) {
        for (const ColumnView& c : Columns()) {
            if (c.time == t) {
                return c.column;
            }
        }
        ADD_FAILURE() << "no column at " << t;
        return GridColumn{};
    }
    std::vector<MeasureView> MeasureList() {
        std::vector<MeasureView> out;
        for (const WalkedRecord& r : Records(score, ScoreList::Measure)) {
            out.push_back(MeasureView{r.time, MeasureRecord::Load(r.bytes.data())});
        }
        return out;
    }
    MeasureRecord MeasureAt(std::uint32_t t) { return MeasureRecordAt(score, t); }

    // Every entry of a staff with its time and DrawList.
    std::vector<WalkedSymbol> Entries(int staff = 0) { return StaffEntries(score, staff); }
    // The entries of `kind` on a staff.
    std::vector<WalkedSymbol> EntriesOfKind(int kind, int staff = 0) {
        std::vector<WalkedSymbol> out;
        for (const WalkedSymbol& s : Entries(staff)) {
            if (s.entry.kind == kind) {
                out.push_back(s);
            }
        }
        return out;
    }
    // The velocity of each note of a staff, by time.
    std::vector<std::pair<std::uint32_t, int>> Velocities(int staff = 0) {
        std::vector<std::pair<std::uint32_t, int>> out;
        for (const WalkedSymbol& s : Entries(staff)) {
            if (IsNoteKind(s.entry.kind)) {
                out.emplace_back(s.time, s.entry.data2);
            }
        }
        return out;
    }

    store::test::PrivateTempDir tempDir; // first: the stores' files go there
    Score score;
};

// The 16-bit word at byte `at` of a DrawList.
inline int DrawWord(const WalkedSymbol& s, std::size_t at) {
    return static_cast<std::int16_t>(platform::LoadLE16(&s.drawList[at]));
}

} // namespace notation::test

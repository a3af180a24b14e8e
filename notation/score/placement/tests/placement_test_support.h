#pragma once
// Shared by the note-placement tests: a new score (one staff with a treble
// clef in C major, one 4/4 measure) over real page stores in a private
// temporary folder, a fixed table of music-font widths for a 7-pixel staff
// step, chord builders, and readers that turn a staff into entries with their
// DrawItems.

#include "notation/score/model/draw_list.h"
#include "notation/score/model/duration_table.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/placement/placement.h"
#include "notation/score/model/tests/score_test_support.h"
#include "notation/score/model/tie_chain.h"
#include "platform/le_bytes.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace notation::test {

// Widths of the music characters placement measures with.
inline constexpr std::int16_t kHeadW = 12;       // W[35], the quarter-note character
inline constexpr std::int16_t kSharpW = 7;       // W[81]
inline constexpr std::int16_t kFlatW = 6;        // W[82]
inline constexpr std::int16_t kNaturalW = 6;     // W[85]
inline constexpr std::int16_t kTimeDigitW = 9;   // W[69]
inline constexpr std::int16_t kPatchSignW = 13;  // W[179]
inline constexpr std::int16_t kSmallDigitW = 5;  // W[169]
inline constexpr std::int16_t kOtherGlyphW = 10; // every other character

inline void SetPlacementWidths(Score& score) {
    score.glyphWidths.fill(kOtherGlyphW);
    score.glyphWidths[35] = kHeadW;
    score.glyphWidths[81] = kSharpW;
    score.glyphWidths[82] = kFlatW;
    score.glyphWidths[85] = kNaturalW;
    score.glyphWidths[69] = kTimeDigitW;
    score.glyphWidths[179] = kPatchSignW;
    score.glyphWidths[169] = kSmallDigitW;
}

// One DrawItem: its command and operands (16-bit words, read signed).
using DrawItemWords = std::vector<int>;

inline std::vector<DrawItemWords> ItemsOf(const WalkedSymbol& s) {
    std::vector<DrawItemWords> out;
    std::span<const std::uint8_t> rest(s.drawList.data(), s.entry.drawLength);
    while (!rest.empty()) {
        const std::uint32_t size = DrawItemSize(rest);
        if (size == 0) {
            ADD_FAILURE() << "DrawList cannot be walked";
            break;
        }
        DrawItemWords words;
        const std::uint16_t command = platform::LoadLE16(rest.data());
        if (command == 16) {
            // dx, dy, then four characters
            words = {16,
                     static_cast<std::int16_t>(platform::LoadLE16(rest.data() + 2)),
                     static_cast<std::int16_t>(platform::LoadLE16(rest.data() + 4)),
                     rest[6],
                     rest[7],
                     rest[8],
                     rest[9]};
        } else {
            for (std::uint32_t k = 0; k + 1 < size; k += 2) {
                words.push_back(static_cast<std::int16_t>(platform::LoadLE16(rest.data() + k)));
            }
        }
        out.push_back(words);
        rest = rest.subspan(size);
    }
    EXPECT_EQ(out.size(), s.entry.itemCount);
    return out;
}

// Records what placement asks of the window.
class RecordingView : public PlacementView {
public:
    void repaintFrom(std::uint32_t time) override { repaints.push_back(time); }
    void relayout() override { ++relayouts; }
    void drawMeasureAt(std::uint32_t time) override { drawn.push_back(time); }
    void repaintAll() override { ++wholeRepaints; }
    std::vector<std::uint32_t> repaints;
    std::vector<std::uint32_t> drawn;
    int relayouts = 0;
    int wholeRepaints = 0;
};

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPlacementWidths(score);
        ASSERT_TRUE(NewScore(score)) << score.lastError();
        score.placementView = &view;
    }
    void TearDown() override {
        score.placementView = nullptr;
        score.ReleasePages();
        EXPECT_TRUE(CheckScore(score));
    }

    // A note (or rest, cross-head note) of `kind` with its duration set.
    static SymbolEntry NoteOf(std::uint8_t key, int kind = 3, std::uint32_t modifiers = 0) {
        SymbolEntry e;
        e.kind = static_cast<std::int16_t>(kind);
        e.data1 = key;
        e.data2 = 64;
        e.flags = modifiers;
        e.duration = static_cast<std::uint16_t>(SymbolDuration(kind, modifiers));
        return e;
    }
    // A chord buffer from keys given highest first.
    static std::vector<SymbolEntry> ChordOf(std::initializer_list<std::uint8_t> keys, int kind = 3,
                                            std::uint32_t modifiers = 0) {
        std::vector<SymbolEntry> out;
        for (std::uint8_t k : keys) {
            out.push_back(NoteOf(k, kind, modifiers));
        }
        return out;
    }

    // Places a chord at t (spelled anew) and returns the advance.
    std::uint32_t Place(std::uint32_t t, std::vector<SymbolEntry> chord) {
        const auto advance = PlaceChord(score, 0, t, chord, false, false);
        EXPECT_TRUE(advance.has_value()) << "lastError " << score.lastError();
        return advance.value_or(0);
    }

    // The staff's entries of timed kinds (notes, rests, cross-head notes), in
    // list order; the clef at 0 is left out.
    std::vector<WalkedSymbol> Notes(int staff = 0) {
        std::vector<WalkedSymbol> out;
        for (const WalkedSymbol& s : StaffEntries(score, staff)) {
            const int k = s.entry.kind;
            if ((k >= 1 && k <= 6) || (k >= 19 && k <= 30)) {
                out.push_back(s);
            }
        }
        return out;
    }
    std::vector<WalkedSymbol> All(int staff = 0) { return StaffEntries(score, staff); }

    // The refCount of the grid column at time t.
    std::uint16_t columnRefs(std::uint32_t t) {
        ColumnFind found;
        EXPECT_TRUE(FindColumn(score, t, found));
        EXPECT_TRUE(found.exact);
        GridColumn c;
        EXPECT_TRUE(ReadRecord(score, found.at, c));
        return c.refCount;
    }

    MeasureRecord MeasureAt(std::uint32_t t) { return MeasureRecordAt(score, t); }

    // Changes the key in force from time 0 (the staff's first key mark).
    void SetKeyAtZero(std::uint8_t key) {
        ListPosition at;
        ASSERT_TRUE(FindKey(score, 0, 0, at));
        ASSERT_TRUE(WriteKeyMark(score, 0, at, KeyMark{0, key}));
    }
    // Changes the clef in force from time 0 (the staff's first clef mark).
    void SetClefAtZero(std::uint8_t glyph) {
        ListPosition at;
        ASSERT_TRUE(FindClef(score, 0, 0, at));
        ClefMark mark;
        ASSERT_TRUE(ReadRecord(score, at, mark));
        mark.glyph = glyph;
        ASSERT_TRUE(WriteClefMark(score, 0, at, mark));
    }

    store::test::PrivateTempDir tempDir; // first: the stores' files go there
    Score score;
    RecordingView view;
};

} // namespace notation::test

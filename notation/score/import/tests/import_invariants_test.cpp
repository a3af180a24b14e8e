// The musical checks catch each broken rule in a score built by hand, and a
// sound score passes them.

#include "notation/score/model/grid_list.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/model/symbol_store.h"
#include "notation/score/import/tests/import_test_builders.h"

namespace notation::test {
namespace {

using ScoreRules = ImportTest;

struct Placed {
    std::uint32_t time;
    std::int16_t kind;
    std::uint32_t flags;
    std::uint16_t duration;
    std::uint8_t key = 60;
    std::int8_t line = 4;
    bool column = true; // a grid column is made at its time
};

TEST_F(ScoreRules, EachBrokenRuleIsReported) {
    const std::uint32_t note = kSounding;
    const struct {
        const char* what;
        std::vector<Placed> symbols;
        std::vector<ImportedNote> imported;
        std::uint32_t lengthError = 0; // added to scoreLength
        const char* report;            // a part of the first line; "" for none
    } rows[] = {
        {"a sound score",
         {{0, 3, note, 120},
          {120, 2, note | kTiedToNext, 480},
          {480, 2, note | kTiedFromPrevious, 0}},
         {{0, 0, 120, 60, 0}, {0, 120, 480, 60, 0}},
         0,
         ""},
        {"a symbol off the grid",
         {{30, 3, note, 120, 60, 4, false}},
         {{0, 30, 120, 60, 0}},
         0,
         "stands on no grid column"},
        {"a note across the bar line",
         {{360, 2, note, 240}},
         {{0, 360, 240, 60, 0}},
         0,
         "cross the bar line"},
        {"a note past the end", {{960, 3, note, 120}}, {{0, 960, 120, 60, 0}}, 0, "past the end"},
        {"a head without its chain's total",
         {{0, 2, note | kTiedToNext, 240}, {240, 2, note | kTiedFromPrevious, 0}},
         {{0, 0, 480, 60, 0}},
         0,
         "its tie chain is 480"},
        {"a tie that reaches no note",
         {{0, 2, note | kTiedToNext, 480}},
         {{0, 0, 480, 60, 0}},
         0,
         "reaches no note"},
        {"a continuation nothing ties to",
         {{0, 3, note | kTiedFromPrevious, 0}},
         {},
         0,
         "does not tie to it"},
        {"measures that do not add up", {}, {}, 30, "scoreLength"},
        {"an imported note missing",
         {{0, 3, note, 120}},
         {{0, 0, 120, 60, 0}, {0, 120, 120, 62, 0}},
         0,
         "key 62 at 120 stands 0 times"},
        {"a note nobody imported",
         {{0, 3, note, 120}, {120, 3, note, 120, 64}},
         {{0, 0, 120, 60, 0}},
         0,
         "no imported note is there"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(NewScore(score));
        ASSERT_TRUE(InsertMeasure(score, score.scoreLength, 4, 4));
        for (const Placed& p : r.symbols) {
            if (p.column) {
                ASSERT_TRUE(InsertColumn(score, p.time, kNewColumnWidth, false, 0, 0));
            }
            SymbolEntry e;
            e.kind = p.kind;
            e.flags = p.flags;
            e.duration = p.duration;
            e.status = kNoteStatus;
            e.data1 = p.key;
            e.line = p.line;
            ASSERT_TRUE(InsertSymbol(score, 0, e, {}, p.time));
        }
        score.scoreLength += r.lengthError;
        ScoreViolations found;
        ASSERT_TRUE(CheckScoreRules(score, found));
        ASSERT_TRUE(CheckImportedNotes(score, r.imported, found));
        score.scoreLength -= r.lengthError;
        if (std::string_view(r.report).empty()) {
            EXPECT_TRUE(found.empty()) << found.lines.at(0);
        } else {
            ASSERT_EQ(found.count, 1u) << found.lines.at(0);
            EXPECT_NE(found.lines[0].find(r.report), std::string::npos) << found.lines[0];
        }
    }
}

TEST_F(ScoreRules, AFloodOfViolationsKeepsOnlyTheFirstLines) {
    ASSERT_TRUE(NewScore(score));
    for (std::uint32_t i = 0; i < 150; ++i) {
        SymbolEntry e;
        e.kind = 3;
        e.flags = kSounding;
        e.duration = 120;
        ASSERT_TRUE(InsertSymbol(score, 0, e, {}, 15 + i * 30)); // no columns there
    }
    ScoreViolations found;
    ASSERT_TRUE(CheckScoreRules(score, found));
    EXPECT_GE(found.count, 150u);
    EXPECT_EQ(found.lines.size(), kMaxViolationLines);
}

} // namespace
} // namespace notation::test

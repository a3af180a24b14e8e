// Randomized tests of the score's lists against plain in-memory models. Each
// step makes one insert, delete or lookup on the score and on the model, then
// checks that every record's absolute time, order and fields match the model,
// that every count and page sum is right and the cursors consistent
// (CheckScore). Inserts come often at equal times and at the end; grow and
// shrink phases alternate so pages split, fill, empty and go back to the free
// list, and deletes near the front empty page 1 of the measure list and grid.
// A small memory budget makes the platform discard cached pages on the way.
//
// Length and seed come from the environment, so the same test runs for a few
// seconds here and as long as wanted elsewhere:
//   SONAVEL_SCORE_MODEL_STEPS  steps per run (default 3000)
//   SONAVEL_SCORE_MODEL_SEEDS  runs, seeds 1..N (default 2)
//   SONAVEL_SCORE_MODEL_SEED   run only this seed (to replay a failure)

#include "notation/score/model/grid_list.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "platform/globalmem.h"
#include "score_test_support.h"
#include "store/mem_notify.h"

#include <algorithm>
#include <optional>
#include <random>

namespace notation::test {
namespace {

using store::test::EnvNumber;

// A nonzero SONAVEL_SCORE_MODEL_SEED replays that one seed. Otherwise seeds 1..N run, where N
// comes from SONAVEL_SCORE_MODEL_SEEDS.
std::vector<long> Seeds() {
    const long only = EnvNumber("SONAVEL_SCORE_MODEL_SEED", 0);
    if (only != 0) {
        return {only};
    }
    std::vector<long> seeds;
    for (long s = 1; s <= EnvNumber("SONAVEL_SCORE_MODEL_SEEDS", 2); ++s) {
        seeds.push_back(s);
    }
    return seeds;
}

// ---- Models --------------------------------------------------------------------------

struct ColumnModel {
    // This is the column's absolute time; the score stores deltas, and the records walk turns them
    // into times.
    std::uint32_t time;
    std::int16_t width;
    std::uint32_t classes;
    // Refs counts the symbols, spans and new tempo marks placed at this column's exact time.
    std::uint16_t refs;
};

struct GridModel {
    std::vector<ColumnModel> columns;

    // This is a linear search for a column at exactly t.
    std::optional<std::size_t> at(std::uint32_t t) const {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].time == t) {
                return i;
            }
        }
        return std::nullopt;
    }
    // It returns the index of the first column at or after t, or columns.size() when every column
    // is earlier.
    std::size_t firstAtOrAfter(std::uint32_t t) const {
        std::size_t i = 0;
        while (i < columns.size() && columns[i].time < t) {
            ++i;
        }
        return i;
    }
    // Only a column at exactly t is touched. Times without a column are ignored, and the count
    // never drops below 0.
    void reference(std::uint32_t t, int change) {
        if (auto i = at(t)) {
            const int n = columns[*i].refs + change;
            columns[*i].refs = static_cast<std::uint16_t>(n < 0 ? 0 : n);
        }
    }
    // A second insert at the same time replaces the width and ORs in the class bits, keeping the
    // refs. Otherwise the column goes in at its sorted place with refs 0.
    void insert(std::uint32_t t, std::int16_t width, std::uint32_t classes) {
        if (auto i = at(t)) {
            columns[*i].width = width;
            columns[*i].classes |= classes;
            return;
        }
        columns.insert(columns.begin() + static_cast<long>(firstAtOrAfter(t)),
                       ColumnModel{t, width, classes, 0});
    }
    // A gap at an existing column shifts that column and all later ones by `gap`, and resets the
    // shifted column's width to 40. A new column at t gets its old width and the given classes.
    // Example: the column at 480 with width 55 and a 360 gap becomes a column at 840 with width
    // 40, plus a new one at 480 with width 55.
    void openGap(std::uint32_t t, std::uint32_t gap, std::int16_t width, std::uint32_t classes) {
        auto i = at(t);
        if (!i) {
            insert(t, width, classes);
            return;
        }
        for (std::size_t k = *i; k < columns.size(); ++k) {
            columns[k].time += gap;
        }
        const std::int16_t oldWidth = columns[*i].width;
        columns[*i].width = 40;
        columns.insert(columns.begin() + static_cast<long>(*i),
                       ColumnModel{t, oldWidth, classes, 0});
    }
    // The first column's delta is its own time; every other delta is its gap to the previous
    // column.
    std::uint32_t deltaOf(std::size_t i) const {
        return i == 0 ? columns[0].time : columns[i].time - columns[i - 1].time;
    }
    // `refill`: page 1 received the second page's columns and its first
    // column's delta became 0.
    void erase(std::size_t i, bool merge, bool refill) {
        // The delta is read before the erase, because the erase changes what column i is.
        const std::uint32_t delta = deltaOf(i);
        if (merge) {
            if (i + 1 < columns.size()) {
                // With merge, the next column keeps its time, so its delta grows by the removed
                // one. Only the width is added here: 25 + 10 = 35 for 250 after 100 goes.
                columns[i + 1].width =
                    static_cast<std::int16_t>(columns[i + 1].width + columns[i].width);
            }
        } else {
            // Without merge, the removed delta leaves the grid, and every later column moves
            // earlier by it.
            for (std::size_t k = i + 1; k < columns.size(); ++k) {
                columns[k].time -= delta;
            }
        }
        columns.erase(columns.begin() + static_cast<long>(i));
        // The refill case mirrors a delete at index 0 that empties page 1: the new first column
        // goes to 0 and all others shift by the same amount.
        if (refill && !columns.empty()) {
            const std::uint32_t shift = columns[0].time;
            for (ColumnModel& c : columns) {
                c.time -= shift;
            }
        }
    }
    // What a deleted measure does to the grid.
    void closeGap(std::uint32_t start, std::uint32_t end) {
        const std::size_t first = firstAtOrAfter(start);
        // If no column lies inside the span, the grid is left as it is.
        if (first == columns.size() || columns[first].time >= end) {
            return;
        }
        const bool exact = columns[first].time == start;
        // The width of a column exactly at the start survives onto the column that moves there;
        // otherwise 40 is used.
        const std::int16_t width = exact ? columns[first].width : 40;
        std::size_t last = first;
        while (last < columns.size() && columns[last].time < end) {
            ++last;
        }
        const bool atEnd = last < columns.size() && columns[last].time == end;
        // When the span covers the whole grid and nothing sits at its end, the first column stays
        // with width 40 and the rest go. This is the lone-measure case.
        if (!atEnd && last - first == columns.size()) {
            columns.erase(columns.begin() + static_cast<long>(first) + 1,
                          columns.begin() + static_cast<long>(last));
            columns[first].width = 40;
            return;
        }
        columns.erase(columns.begin() + static_cast<long>(first),
                      columns.begin() + static_cast<long>(last));
        // Only when a column sits exactly at the end does that column take over the start, with it
        // and every later column moving back by the span's length.
        if (atEnd) {
            columns[first].width = width;
            for (std::size_t k = first; k < columns.size(); ++k) {
                columns[k].time -= end - start;
            }
        }
    }
};

// Count, times, widths, class bits and reference counts must all match the model. ASSERT stops at
// the first mismatch, and `step` labels it.
void ExpectGrid(Score& score, const GridModel& model, const char* step) {
    const auto records = Records(score, ScoreList::Grid);
    ASSERT_EQ(records.size(), model.columns.size()) << step;
    ASSERT_EQ(score.columnCount, model.columns.size()) << step;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const GridColumn c = GridColumn::Load(records[i].bytes.data());
        const ColumnModel& m = model.columns[i];
        ASSERT_EQ(records[i].time, m.time) << step << " column " << i;
        ASSERT_EQ(c.width, m.width) << step << " column " << i;
        ASSERT_EQ(c.durationClasses, m.classes) << step << " column " << i;
        ASSERT_EQ(c.refCount, m.refs) << step << " column " << i;
    }
}

// Whether deleting column `index` would empty page 1 while a second page
// exists (so page 1 takes over the second page's columns).
bool RefillsPageOne(Score& score, std::size_t index) {
    // Page counts are read before the delete, since the delete itself changes them.
    const auto counts = PageCounts(score, ScoreList::Grid);
    return index == 0 && counts.size() > 1 && counts[0] == 1;
}

class ScoreModelTest : public ::testing::Test {
protected:
    // The notify procedure is registered together with the budget, so cached pages are discarded
    // during the run and written back.
    void SetUp() override {
        // Pages are discarded under a small budget and written back on the way.
        platform::GlobalNotify(store::C3MEMNOTIFYPROC);
        platform::SetGlobalMemoryBudget(24 * 2300); // far fewer pages than the lists hold
    }
    void TearDown() override { platform::ResetGlobalMemory(); }

    store::test::PrivateTempDir tempDir;
};

// ---- Symbols, the grid they stand on, and the marks of a staff ----------------------

struct ListsRun {
    // Staves 0 and 1 carry symbols. Clefs, keys and spans use staff 1 only, and tempos form one
    // list for the whole score.
    Score& score;
    std::mt19937 rng;
    std::vector<SymbolView> symbols[2];
    GridModel grid;
    std::vector<ClefMark> clefs;
    std::vector<KeyMark> keys;
    std::vector<SpanMark> spans;
    std::vector<TempoMark> tempos;
    // The tag is an 8-bit counter written into each note's data1, so entries can be told apart; it
    // wraps after 255.
    std::uint8_t tag = 0;
    bool grow = true;
    // This records which staff's list the per-step check has to compare.
    int lastStaff = 0; // the staff the last symbol step used

    // The result lies in [0, n), or 0 for n = 0, so an empty model never divides by zero.
    std::uint32_t draw(std::uint32_t n) {
        return n == 0 ? 0 : static_cast<std::uint32_t>(rng() % n);
    }
    bool chance(int percent) { return draw(100) < static_cast<std::uint32_t>(percent); }

    // Times cluster, so many inserts land on equal times and on columns.
    std::uint32_t pickTime(std::uint32_t end) {
        // A quarter of the picks each go to 0..7, to multiples of 60 up to just past the end, to
        // the end plus 0, 30 or 60, and to anywhere up to 99 past the end.
        switch (draw(4)) {
        case 0:
            return draw(8);
        case 1:
            return draw(end / 60 + 2) * 60;
        case 2:
            return end + draw(3) * 30; // at or just past the end
        default:
            return draw(end + 100);
        }
    }
    std::uint32_t symbolEnd(int s) const { return symbols[s].empty() ? 0 : symbols[s].back().time; }
    std::uint32_t gridEnd() const { return grid.columns.empty() ? 0 : grid.columns.back().time; }

    void insertSymbol() {
        const int s = lastStaff = static_cast<int>(draw(2));
        // 30% of inserts reuse an existing symbol's time, so equal times pile up.
        const std::uint32_t t =
            chance(30) && !symbols[s].empty()
                ? symbols[s][draw(static_cast<std::uint32_t>(symbols[s].size()))].time
                : pickTime(symbolEnd(s));
        // Draw-list lengths include 0 and sizes well above a small record, so entries of very
        // different sizes share pages.
        static constexpr std::size_t kLengths[] = {0, 8, 18, 40, 120, 200, 250};
        const std::size_t length = kLengths[draw(7)];
        const auto drawList = DrawListOf(length);
        ++tag;
        ASSERT_TRUE(InsertSymbol(score, s, Note(tag), drawList, t)) << score.lastError();
        auto& model = symbols[s];
        // upper_bound puts the new entry after every entry with an equal time, which is where the
        // score is expected to place it.
        const auto at =
            std::upper_bound(model.begin(), model.end(), t,
                             [](std::uint32_t v, const SymbolView& e) { return v < e.time; });
        model.insert(at, SymbolView{t, tag, static_cast<std::uint16_t>(drawList.size())});
        // The symbol adds one reference to a grid column at its exact time, if there is one.
        grid.reference(t, +1);
    }

    void deleteSymbol() {
        const int s = lastStaff = static_cast<int>(draw(2));
        auto& model = symbols[s];
        if (model.empty()) {
            return;
        }
        // The front often, so first pages empty too.
        const std::uint32_t k = chance(20) ? 0 : draw(static_cast<std::uint32_t>(model.size()));
        const std::uint32_t t = model[k].time;
        ListPosition at;
        // SeekSymbol receives both the time and the ordinal k, because equal times make the time
        // alone ambiguous. The data1 check then confirms that the right entry was found.
        ASSERT_TRUE(SeekSymbol(score, s, t, k, at)) << score.lastError();
        SymbolEntry entry;
        ASSERT_TRUE(ReadSymbol(score, at, entry));
        ASSERT_EQ(entry.data1, model[k].tag) << "SeekSymbol found another entry";
        if (chance(50)) {
            // The cursor stands elsewhere when the entry goes.
            SymbolFind elsewhere;
            // The time is widened to int64 before subtracting 1, so a pick of 0 searches from -1.
            ASSERT_TRUE(FindSymbol(score, s, static_cast<std::int64_t>(pickTime(symbolEnd(s))) - 1,
                                   elsewhere));
        }
        ASSERT_TRUE(DeleteSymbol(score, s, at, k, t, false)) << score.lastError();
        model.erase(model.begin() + k);
        grid.reference(t, -1);
    }

    void findSymbol() {
        const int s = lastStaff = static_cast<int>(draw(2));
        const auto& model = symbols[s];
        // The time may be -1, which puts every entry at or after it.
        const std::int64_t t = static_cast<std::int64_t>(pickTime(symbolEnd(s))) - 1;
        SymbolFind found;
        ASSERT_TRUE(FindSymbol(score, s, t, found));
        // The expected ordinal is the first entry strictly after t, and timeBefore is the time of
        // the entry just before it, or 0 if there is none.
        const auto after = std::find_if(model.begin(), model.end(),
                                        [t](const SymbolView& e) { return e.time > t; });
        const auto ordinal = static_cast<std::uint32_t>(after - model.begin());
        ASSERT_EQ(found.ordinal, ordinal) << "FindSymbol " << t;
        ASSERT_EQ(found.timeBefore, ordinal == 0 ? 0 : model[ordinal - 1].time) << t;
        if (ordinal < model.size()) {
            SymbolEntry entry;
            ASSERT_TRUE(ReadSymbol(score, found.at, entry));
            ASSERT_EQ(entry.data1, model[ordinal].tag);
        } else if (!model.empty()) {
            // When t is past every entry, the position must lie on the staff's last page.
            ASSERT_EQ(found.at.page, score.staves[static_cast<std::size_t>(s)].lastPage);
        }
    }

    void insertColumn() {
        // New columns stay at most 600 past the last column.
        const std::uint32_t t = std::min<std::uint32_t>(pickTime(gridEnd()), gridEnd() + 600);
        const auto width = static_cast<std::int16_t>(draw(300));
        // Exactly one of 19 class bits is set, so the OR in the model shows up as several bits on
        // a reused column.
        const std::uint32_t classes = 1u << draw(19);
        // A quarter of the inserts open a gap, which behaves like a measure insert at t.
        if (chance(25)) {
            const std::uint32_t gap = 1 + draw(400);
            ASSERT_TRUE(InsertColumn(score, t, width, true, gap, classes));
            grid.openGap(t, gap, width, classes);
        } else {
            ASSERT_TRUE(InsertColumn(score, t, width, false, 0, classes));
            grid.insert(t, width, classes);
        }
    }

    void deleteColumn() {
        if (grid.columns.empty()) {
            return;
        }
        const auto n = static_cast<std::uint32_t>(grid.columns.size());
        const std::uint32_t k = chance(25) ? 0 : draw(n);
        const bool merge = chance(50);
        ColumnFind found;
        // The model column is looked up by its time. `exact` must hold, so the position belongs to
        // that column.
        ASSERT_TRUE(FindColumn(score, grid.columns[k].time, found));
        ASSERT_TRUE(found.exact);
        // The refill decision is read before the delete, since afterwards page 1's count has
        // already changed.
        const bool refill = RefillsPageOne(score, k);
        ASSERT_TRUE(DeleteColumn(score, found.at, merge)) << score.lastError();
        grid.erase(k, merge, refill);
    }

    void findColumn() {
        // Subtracting 0 or 1 sometimes lands just before a column, and at t = -1 for pick 0.
        const std::int64_t t = static_cast<std::int64_t>(pickTime(gridEnd())) - draw(2);
        ColumnFind found;
        ASSERT_TRUE(FindColumn(score, t, found));
        const std::size_t i = t < 0 ? 0 : grid.firstAtOrAfter(static_cast<std::uint32_t>(t));
        // `found` means some column lies at or after t. `columnTime` is that column's time, and
        // `exact` means it is at t.
        ASSERT_EQ(found.found, i < grid.columns.size()) << t;
        if (found.found) {
            ASSERT_EQ(found.columnTime, grid.columns[i].time) << t;
            ASSERT_EQ(found.exact, grid.columns[i].time == t) << t;
        }
        if (!found.exact) {
            // On a miss, `time` is the previous column's time, or 0 when t precedes every column.
            ASSERT_EQ(found.time, i == 0 ? 0 : grid.columns[i - 1].time) << t;
        }
    }

    template <class Mark>
    static bool Before(const Mark& a, std::uint32_t t);

    void insertClef() {
        const std::uint32_t t = pickTime(clefs.empty() ? 0 : clefs.back().time);
        // Clef glyphs range over 51..54, with offsets from 0 to -29.
        const ClefMark mark{static_cast<std::uint8_t>(51 + draw(4)), t,
                            static_cast<std::int16_t>(-static_cast<int>(draw(30)))};
        ASSERT_TRUE(InsertClefMark(score, 1, mark));
        // Clefs at equal times stay in insertion order.
        clefs.insert(
            std::upper_bound(clefs.begin(), clefs.end(), t,
                             [](std::uint32_t v, const ClefMark& m) { return v < m.time; }),
            mark);
    }
    void deleteClef() {
        if (clefs.empty()) {
            return;
        }
        // Times may repeat. The model erases the first clef at t, so the following check requires
        // the score to remove that same one.
        const std::uint32_t t =
            clefs[chance(20) ? 0 : draw(static_cast<std::uint32_t>(clefs.size()))].time;
        ASSERT_TRUE(DeleteClefMark(score, 1, t));
        clefs.erase(std::find_if(clefs.begin(), clefs.end(),
                                 [t](const ClefMark& m) { return m.time == t; }));
    }
    void insertKey() {
        const std::uint32_t t = pickTime(keys.empty() ? 0 : keys.back().time);
        // Keys are 0..14, the range KeyName covers.
        const KeyMark mark{t, static_cast<std::uint8_t>(draw(15))};
        ASSERT_TRUE(InsertKeyMark(score, 1, mark));
        keys.insert(std::upper_bound(keys.begin(), keys.end(), t,
                                     [](std::uint32_t v, const KeyMark& m) { return v < m.time; }),
                    mark);
    }
    void deleteKey() {
        if (keys.empty()) {
            return;
        }
        const std::uint32_t t =
            keys[chance(20) ? 0 : draw(static_cast<std::uint32_t>(keys.size()))].time;
        ASSERT_TRUE(DeleteKeyMark(score, 1, t));
        keys.erase(
            std::find_if(keys.begin(), keys.end(), [t](const KeyMark& m) { return m.time == t; }));
    }
    void lookUpClefAndKey() {
        const std::uint32_t t = pickTime(keys.empty() ? 0 : keys.back().time);
        std::uint8_t glyph = 0;
        std::uint8_t key = 0;
        ASSERT_TRUE(ClefAt(score, 1, t, glyph));
        ASSERT_TRUE(KeyAt(score, 1, t, key));
        // Before the first clef, the first clef's glyph applies; with no clefs, 0. After that, the
        // last clef at or before t wins.
        std::uint8_t expectGlyph = clefs.empty() ? 0 : clefs.front().glyph;
        for (const ClefMark& m : clefs) {
            if (m.time <= t) {
                expectGlyph = m.glyph;
            }
        }
        // With no key at or before t, kNoKey is expected.
        std::uint8_t expectKey = kNoKey;
        for (const KeyMark& m : keys) {
            if (m.time <= t) {
                expectKey = m.key;
            }
        }
        ASSERT_EQ(glyph, expectGlyph) << t;
        ASSERT_EQ(key, expectKey) << t;
    }
    void insertSpan() {
        const std::uint32_t t = pickTime(spans.empty() ? 0 : spans.back().startTime);
        // The kind is 116 or 117, and the span ends 0 to 4999 after it starts.
        const SpanMark mark{static_cast<std::uint8_t>(116 + draw(2)), t, t + draw(5000), 1, 2, 3};
        ASSERT_TRUE(InsertSpanMark(score, 1, mark));
        spans.insert(
            std::upper_bound(spans.begin(), spans.end(), t,
                             [](std::uint32_t v, const SpanMark& m) { return v < m.startTime; }),
            mark);
        // Like a symbol, a span adds a reference at its start time.
        grid.reference(t, +1);
    }
    void deleteSpan() {
        if (spans.empty()) {
            return;
        }
        const std::uint32_t k = chance(20) ? 0 : draw(static_cast<std::uint32_t>(spans.size()));
        // Spans are deleted by record position. The kth record walked from the list matches
        // spans[k], because both follow the same order.
        const auto records = Records(score, ScoreList::Span, 1);
        ASSERT_TRUE(DeleteSpanMark(score, 1, records[k].at));
        grid.reference(spans[k].startTime, -1);
        spans.erase(spans.begin() + k);
    }
    void setTempo() {
        // The tempo list is never empty: time 0 is set before the loop and the model never removes
        // it. tempos.back() is therefore always valid.
        const std::uint32_t t = chance(10) ? 0 : pickTime(tempos.back().time);
        const auto unit = static_cast<std::uint8_t>(1u << draw(5));
        const auto count = static_cast<std::uint8_t>(30 + draw(200));
        ASSERT_TRUE(SetTempoMark(score, t, unit, count, 5, 6));
        const TempoMark mark{t, 5, 6, QuarterTempo(unit, count), unit, count};
        const auto at = std::find_if(tempos.begin(), tempos.end(),
                                     [t](const TempoMark& m) { return m.time == t; });
        // Setting a tempo at a time that already has one replaces it and adds no grid reference.
        if (at != tempos.end()) {
            *at = mark;
        } else {
            tempos.insert(
                std::upper_bound(tempos.begin(), tempos.end(), t,
                                 [](std::uint32_t v, const TempoMark& m) { return v < m.time; }),
                mark);
            grid.reference(t, +1);
        }
    }
    void deleteTempo() {
        const std::uint32_t t = tempos[draw(static_cast<std::uint32_t>(tempos.size()))].time;
        ASSERT_TRUE(DeleteTempoMark(score, t));
        // Deleting the tempo at 0 still returns true, but the model keeps it. The score must keep
        // its first tempo as well.
        if (t != 0) {
            tempos.erase(std::find_if(tempos.begin(), tempos.end(),
                                      [t](const TempoMark& m) { return m.time == t; }));
            grid.reference(t, -1);
        }
    }

    template <class Mark>
    void expectMarks(ScoreList list, int staff, const std::vector<Mark>& model, std::uint32_t count,
                     const char* step) {
        const auto records = Records(score, list, staff);
        ASSERT_EQ(records.size(), model.size()) << step;
        // The list's stored count field must agree with the model's size as well as with the
        // walked record count.
        ASSERT_EQ(count, model.size()) << step;
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(Mark::Load(records[i].bytes.data()), model[i]) << step << " record " << i;
        }
    }

    void expectAll(const char* step) {
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(Symbols(score, s), symbols[s]) << step << " staff " << s;
            ASSERT_EQ(score.staves[static_cast<std::size_t>(s)].symbolCount, symbols[s].size());
        }
        ExpectGrid(score, grid, step);
        const StaffRecord& staff = score.staves[1];
        expectMarks(ScoreList::Clef, 1, clefs, staff.clefCount, step);
        expectMarks(ScoreList::Key, 1, keys, staff.keyCount, step);
        expectMarks(ScoreList::Span, 1, spans, staff.spanCount, step);
        expectMarks(ScoreList::Tempo, 0, tempos, score.tempoCount, step);
        // Pages are released before the full consistency check.
        score.ReleasePages();
        ASSERT_TRUE(CheckScore(score)) << step;
    }
};

TEST_F(ScoreModelTest, SymbolsGridAndMarksMatchTheirModels) {
    const long steps = EnvNumber("SONAVEL_SCORE_MODEL_STEPS", 3000);
    for (long seed : Seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Score score;
        ASSERT_TRUE(ResetScore(score));
        // Every model starts empty. The rng is seeded from the seed number, so a given seed
        // replays the same run.
        ListsRun run{score, std::mt19937(static_cast<unsigned>(seed)), {}, {}, {}, {}, {}, {}};
        // A tempo at 0 exists from the start, so setTempo's back() and the model's rule of never
        // removing time 0 hold.
        ASSERT_TRUE(SetTempoMark(score, 0, 4, 100, 0, 0));
        run.tempos.push_back(TempoMark{0, 0, 0, 100, 4, 100});
        std::size_t maxSymbolPages = 0;
        std::size_t maxClefs = 0;
        std::size_t maxKeys = 0;
        for (long step = 0; step < steps; ++step) {
            // Grow for a while, then shrink back towards nothing, so the pages
            // fill and split first and then empty and go.
            run.grow = step < steps * 11 / 20;
            // Growing runs insert 80% of the time and shrinking runs 20%.
            const int insertShare = run.grow ? 80 : 20;
            const std::uint32_t family = run.draw(100);
            const bool insert = run.chance(insertShare);
            const char* name = "";
            if (family < 35) {
                name = "symbol";
                if (run.chance(15)) {
                    run.findSymbol();
                } else if (insert) {
                    run.insertSymbol();
                } else {
                    run.deleteSymbol();
                }
            } else if (family < 55) {
                name = "column";
                if (run.chance(15)) {
                    run.findColumn();
                } else if (insert) {
                    run.insertColumn();
                } else {
                    run.deleteColumn();
                }
            } else if (family < 70) {
                name = "clef";
                // Marks come in small batches, so their lists reach a split.
                for (std::uint32_t n = 1 + run.draw(5); n > 0 && !HasFatalFailure(); --n) {
                    insert ? run.insertClef() : run.deleteClef();
                }
            } else if (family < 85) {
                name = "key";
                if (run.chance(20)) {
                    run.lookUpClefAndKey();
                } else {
                    for (std::uint32_t n = 1 + run.draw(9); n > 0 && !HasFatalFailure(); --n) {
                        insert ? run.insertKey() : run.deleteKey();
                    }
                }
            } else if (family < 93) {
                name = "span";
                insert ? run.insertSpan() : run.deleteSpan();
            } else {
                name = "tempo";
                insert ? run.setTempo() : run.deleteTempo();
            }
            // An ASSERT inside a helper returns only from that helper. This check stops the run
            // and names the step and its family.
            if (HasFatalFailure()) {
                FAIL() << "step " << step << " " << name;
            }
            // The whole score against the model: every few steps, and at once
            // after the list just changed.
            const std::string label = "step " + std::to_string(step) + " " + name;
            // Every 100th step and the last one compare the whole score. Otherwise only the list
            // the step touched is compared and checked.
            if (step % 100 == 0 || step + 1 == steps) {
                run.expectAll(label.c_str());
            } else if (family < 35) {
                const int s = run.lastStaff;
                ASSERT_EQ(Symbols(score, s), run.symbols[s]) << label;
                ASSERT_TRUE(CheckSymbolList(score, s)) << label;
            } else if (family < 55) {
                ExpectGrid(score, run.grid, label.c_str());
                ASSERT_TRUE(CheckGridList(score)) << label;
            } else if (family < 70) {
                run.expectMarks(ScoreList::Clef, 1, run.clefs, score.staves[1].clefCount,
                                label.c_str());
                ASSERT_TRUE(CheckClefList(score, 1)) << label;
            } else if (family < 85) {
                run.expectMarks(ScoreList::Key, 1, run.keys, score.staves[1].keyCount,
                                label.c_str());
                ASSERT_TRUE(CheckKeyList(score, 1)) << label;
            } else if (family < 93) {
                run.expectMarks(ScoreList::Span, 1, run.spans, score.staves[1].spanCount,
                                label.c_str());
                ASSERT_TRUE(CheckSpanList(score, 1)) << label;
            } else {
                run.expectMarks(ScoreList::Tempo, 0, run.tempos, score.tempoCount, label.c_str());
                ASSERT_TRUE(CheckTempoList(score)) << label;
            }
            if (HasFatalFailure()) {
                return;
            }
            // Maxima are kept to prove later that the run grew lists past page splits.
            maxSymbolPages = std::max<std::size_t>(maxSymbolPages, score.staves[0].pageCount);
            maxClefs = std::max(maxClefs, run.clefs.size());
            maxKeys = std::max(maxKeys, run.keys.size());
        }
        // The run reached the page operations it is meant to test.
        if (steps >= 3000) {
            EXPECT_GT(maxSymbolPages, 6u);
            EXPECT_GT(maxClefs, 290u);
            EXPECT_GT(maxKeys, 406u);
        }
        score.ReleasePages();
    }
}

// ---- Measures and the grid they cut ---------------------------------------------------

struct MeasuresRun {
    Score& score;
    std::mt19937 rng;
    std::vector<MeasureRecord> measures;
    GridModel grid;
    int measurePageOneRefills = 0;
    int gridPageOneEmptied = 0;

    std::uint32_t draw(std::uint32_t n) {
        return n == 0 ? 0 : static_cast<std::uint32_t>(rng() % n);
    }
    bool chance(int percent) { return draw(100) < static_cast<std::uint32_t>(percent); }

    // Measure starts are recomputed by summing lengths, so they cannot drift from the list.
    std::uint32_t startOf(std::size_t k) const {
        std::uint32_t t = 0;
        for (std::size_t i = 0; i < k; ++i) {
            t += measures[i].length;
        }
        return t;
    }
    std::uint32_t length() const { return startOf(measures.size()); }
    // The measure containing t (the last one for t at or past the end).
    std::size_t containing(std::uint32_t t) const {
        std::uint32_t start = 0;
        for (std::size_t i = 0; i + 1 < measures.size(); ++i) {
            if (start + measures[i].length > t) {
                return i;
            }
            start += measures[i].length;
        }
        return measures.size() - 1;
    }
    void insertMeasure() {
        // 4/4 is listed twice, so neighbours often share a signature and the shown-signature bit
        // gets cleared.
        static constexpr std::uint8_t kSignatures[][2] = {{4, 4}, {4, 4},  {3, 4}, {6, 8},
                                                          {2, 2}, {5, 16}, {7, 8}};
        const auto& sig = kSignatures[draw(7)];
        const auto k = static_cast<std::size_t>(
            chance(50) ? measures.size() : draw(static_cast<std::uint32_t>(measures.size()) + 1));
        const std::uint32_t t = startOf(k);
        ASSERT_TRUE(InsertMeasure(score, t, sig[0], sig[1])) << score.lastError();
        const auto length = static_cast<std::uint16_t>(MeasureLength(sig[0], sig[1]));
        // The new measure shows its signature unless the measure before it has the same one. The
        // measure after it keeps its flags.
        const bool same =
            k > 0 && measures[k - 1].beats == sig[0] && measures[k - 1].beatUnit == sig[1];
        measures.insert(measures.begin() + static_cast<long>(k),
                        MeasureRecord{length, 40, sig[0], sig[1],
                                      kWholeNoteClass | (same ? 0 : kShowsTimeSignature)});
        // A measure insert acts on the grid like a gap of its own length at its start.
        grid.openGap(t, length, 40, kWholeNoteClass);
    }

    void deleteMeasure() {
        if (measures.empty()) {
            return;
        }
        const auto n = static_cast<std::uint32_t>(
            chance(40) ? 0 : draw(static_cast<std::uint32_t>(measures.size())));
        const std::uint32_t start = startOf(n);
        const std::uint32_t end = start + measures[n].length;
        const auto measurePages = PageCounts(score, ScoreList::Measure);
        // These counters are computed before the delete, from the page layout that the delete will
        // act on.
        measurePageOneRefills += n == 0 && measurePages.size() > 1 && measurePages[0] == 1 ? 1 : 0;
        const auto gridPages = PageCounts(score, ScoreList::Grid);
        std::uint32_t inRange = 0;
        for (const ColumnModel& c : grid.columns) {
            inRange += c.time >= start && c.time < end ? 1 : 0;
        }
        // This counts deletes at time 0 whose span covers at least as many columns as page 1
        // holds, while more pages exist.
        gridPageOneEmptied += start == 0 && gridPages.size() > 1 && gridPages[0] <= inRange ? 1 : 0;

        ASSERT_TRUE(DeleteMeasure(score, n)) << score.lastError();
        // The only measure is never removed; only its flags reset.
        if (measures.size() == 1) {
            measures[0].measureFlags = kWholeNoteClass | kShowsTimeSignature;
        } else {
            measures.erase(measures.begin() + n);
            if (n < measures.size()) {
                // The measure that moved into slot n compares its signature with its new
                // predecessor. At n == 0 it always shows.
                const bool same = n > 0 && measures[n - 1].beats == measures[n].beats &&
                                  measures[n - 1].beatUnit == measures[n].beatUnit;
                measures[n].measureFlags = same ? measures[n].measureFlags & ~kShowsTimeSignature
                                                : measures[n].measureFlags | kShowsTimeSignature;
            }
        }
        grid.closeGap(start, end);
    }

    void insertInnerColumn() {
        if (measures.empty()) {
            return;
        }
        const auto k = draw(static_cast<std::uint32_t>(measures.size()));
        // draw(length - 1) yields 0..length-2, so t falls strictly inside the measure, never on
        // its start.
        const std::uint32_t t = startOf(k) + 1 + draw(measures[k].length - 1u);
        const auto width = static_cast<std::int16_t>(draw(200));
        const std::uint32_t classes = 1u << draw(19);
        ASSERT_TRUE(InsertColumn(score, t, width, false, 0, classes));
        grid.insert(t, width, classes);
    }

    void mergeInnerColumn() {
        std::vector<std::size_t> inner;
        std::size_t m = 0;
        std::uint32_t start = 0;
        for (std::size_t i = 0; i < grid.columns.size(); ++i) {
            const std::uint32_t t = grid.columns[i].time;
            // Measure starts advance together with the column times. A column whose time differs
            // from the current start is inside a measure.
            while (m < measures.size() && start < t) {
                start += measures[m++].length;
            }
            if (start != t) {
                inner.push_back(i);
            }
        }
        if (inner.empty()) {
            return;
        }
        const std::size_t k = inner[draw(static_cast<std::uint32_t>(inner.size()))];
        ColumnFind found;
        ASSERT_TRUE(FindColumn(score, grid.columns[k].time, found));
        ASSERT_TRUE(found.exact);
        ASSERT_TRUE(DeleteColumn(score, found.at, true)) << score.lastError();
        // Only inner columns are merged, so the columns at measure starts survive for closeGap to
        // find.
        grid.erase(k, true, false);
    }

    void lookUp() {
        if (measures.empty()) {
            return;
        }
        // Up to 299 ticks past the end are included to exercise the last-measure and
        // negative-distance cases.
        const std::uint32_t t = draw(length() + 300);
        const std::size_t k = containing(t);
        MeasureFind found;
        ASSERT_TRUE(FindMeasure(score, t, found));
        ASSERT_EQ(found.number, k) << t;
        ASSERT_EQ(found.start, startOf(k)) << t;
        ASSERT_EQ(found.record, measures[k]) << t;
        std::int32_t ticks = 0;
        std::uint32_t length = 0;
        ASSERT_TRUE(TicksToBarEnd(score, t, ticks, length));
        ASSERT_EQ(ticks, static_cast<std::int32_t>(startOf(k) + measures[k].length) -
                             static_cast<std::int32_t>(t));
        ASSERT_EQ(length, measures[k].length);
        std::uint8_t beats = 0;
        std::uint8_t unit = 0;
        ASSERT_TRUE(TimeSignatureAt(score, t, beats, unit));
        ASSERT_EQ(beats, measures[k].beats);
        ASSERT_EQ(unit, measures[k].beatUnit);
        const auto n = draw(static_cast<std::uint32_t>(measures.size()));
        ASSERT_TRUE(FindMeasureNumber(score, n, found));
        ASSERT_EQ(found.start, startOf(n));
        ASSERT_EQ(found.record, measures[n]);
        std::uint32_t next = 0;
        ASSERT_TRUE(NextColumnTime(score, t, next));
        const std::size_t i = grid.firstAtOrAfter(t);
        // With no column at or after t, the expected next time is the containing measure's end.
        const std::uint32_t expected =
            i < grid.columns.size() ? grid.columns[i].time : startOf(k) + measures[k].length;
        ASSERT_EQ(next, expected) << t;
    }

    void expectAll(const std::string& step) {
        const auto records = Records(score, ScoreList::Measure);
        ASSERT_EQ(records.size(), measures.size()) << step;
        ASSERT_EQ(score.measureCount, measures.size()) << step;
        ASSERT_EQ(score.scoreLength, length()) << step;
        std::uint32_t start = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(MeasureRecord::Load(records[i].bytes.data()), measures[i])
                << step << " measure " << i;
            ASSERT_EQ(records[i].time, start) << step << " measure " << i;
            start += measures[i].length;
        }
        ExpectGrid(score, grid, step.c_str());
        score.ReleasePages();
        ASSERT_TRUE(CheckMeasureList(score)) << step;
        ASSERT_TRUE(CheckGridList(score)) << step;
    }
};

TEST_F(ScoreModelTest, MeasuresAndTheGridMatchTheirModels) {
    const long steps = EnvNumber("SONAVEL_SCORE_MODEL_STEPS", 3000);
    for (long seed : Seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Score score;
        ASSERT_TRUE(ResetScore(score));
        // The offset of 1000 keeps this rng stream apart from the symbol run's stream for the same
        // seed.
        MeasuresRun run{score, std::mt19937(static_cast<unsigned>(seed) + 1000), {}, {}};
        std::size_t maxMeasures = 0;
        std::size_t maxColumns = 0;
        for (long step = 0; step < steps; ++step) {
            const bool grow = step < steps * 11 / 20;
            const std::uint32_t family = run.draw(100);
            if (family < 45) {
                // Draws below 45 edit measures, 45..79 add inner columns, 80..89 merge inner
                // columns and the rest do lookups.
                run.chance(grow ? 80 : 20) ? run.insertMeasure() : run.deleteMeasure();
            } else if (family < 80) {
                run.insertInnerColumn();
            } else if (family < 90) {
                run.mergeInnerColumn();
            } else {
                run.lookUp();
            }
            if (HasFatalFailure()) {
                FAIL() << "step " << step;
            }
            // Measure and grid edits are checked every fourth step, since one measure edit can
            // move many columns.
            if (step % 4 == 0 || step + 1 == steps) {
                run.expectAll("step " + std::to_string(step));
            }
            if (HasFatalFailure()) {
                return;
            }
            maxMeasures = std::max(maxMeasures, run.measures.size());
            maxColumns = std::max(maxColumns, run.grid.columns.size());
        }
        if (steps >= 3000) {
            // Page 1 of the measure list holds 202 measures and the grid 144 columns per page.
            // Beyond these counts the lists have spanned extra pages, and the counters show that
            // page-1 refills happened.
            EXPECT_GT(maxMeasures, 202u);
            EXPECT_GT(maxColumns, 288u);
            EXPECT_GT(run.measurePageOneRefills, 0);
            EXPECT_GT(run.gridPageOneEmptied, 0);
        }
        score.ReleasePages();
    }
}

} // namespace
} // namespace notation::test

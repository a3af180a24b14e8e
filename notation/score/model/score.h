#pragma once
// The score the notation program holds: seven page stores with the score's
// lists, the StaffTable, and the score-wide values.
//
// Stores (each a PageStore of 2048-byte pages over its own "CPT" temporary file):
//   symbolStore  SymbolEntry + DrawList, one list per staff    128 slots
//   clefStore    ClefMark, one list per staff                   64 slots
//   measureStore MeasureRecord, one list from page 1            10 slots
//   gridStore    GridColumn, one list from page 1               10 slots
//   keyStore     KeyMark, one list per staff                    64 slots
//   tempoStore   TempoMark, one list from page 1                 5 slots
//   spanStore    SpanMark, one list per staff                   64 slots
//
// Every list is sorted by time; records of equal time keep their insertion
// order (a new record goes after the others of its time). Symbols and grid
// columns hold deltas from the record before; measures hold lengths; the other
// marks hold absolute times. The operations live in symbol_store.h,
// measure_list.h, grid_list.h and mark_lists.h; list_walker.h and
// list_loader.h read and fill whole lists for the score file.
//
// Errors, the same throughout the notation program's logic: an operation on the
// score returns its success (bool, or std::optional when it yields a value). A
// page failure leaves the store's code (15, 20-25, 38) in lastError(); a call
// refused because of its arguments (a 64th staff, a DrawList over 250 bytes, a
// zero beat unit) returns false and leaves lastError() 0. A search that may
// find nothing says so in its `found` out-parameter: finding nothing is no
// failure. Reading or writing a whole file, and a command, returns the message
// number itself, 0 for success. Records changed before a failure stay changed.
//
// Threads: the program thread only. A page address is valid only until the next
// request to the same store.

#include "formats/score_layout.h"
#include "notation/score/model/list_position.h"
#include "notation/score/model/score_records.h"
#include "notation/score/model/staff_table.h"
#include "platform/win_types.h"
#include "store/page_store.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace notation {

inline constexpr int kScoreMarkerCount = formats::score::kMarkerCount;
using formats::score::kPageLayoutBlockSize;

// Slot counts of the seven stores.
inline constexpr std::uint32_t kSymbolSlots = 128;
inline constexpr std::uint32_t kClefSlots = 64;
inline constexpr std::uint32_t kMeasureSlots = 10;
inline constexpr std::uint32_t kGridSlots = 10;
inline constexpr std::uint32_t kKeySlots = 64;
inline constexpr std::uint32_t kTempoSlots = 5;
inline constexpr std::uint32_t kSpanSlots = 64;

// Window title of a new score: string 5 followed by the default file name.
inline constexpr std::string_view kScoreTitlePrefix = "Sonavel Plus Vezadoro 3.0 - ";
inline constexpr std::string_view kUnnamedScore = "unnamed.cmp";

class PlacementView;
class BeamGroupEditor;

class Score {
public:
    // The stores get their files at the first ResetScore.
    Score();
    // Deletes the seven temporary files (the program's end).
    ~Score();
    Score(const Score&) = delete;
    Score& operator=(const Score&) = delete;

    store::PageStore symbolStore;
    store::PageStore clefStore;
    store::PageStore measureStore;
    store::PageStore gridStore;
    store::PageStore keyStore;
    store::PageStore tempoStore;
    store::PageStore spanStore;

    StaffTable staves{};
    std::uint32_t staffCount = 0;
    std::uint32_t measureCount = 0;
    std::uint32_t columnCount = 0;
    std::uint32_t tempoCount = 0;
    std::uint32_t scoreLength = 0; // sum of the measures' lengths
    std::array<std::uint32_t, kScoreMarkerCount> markers{};
    // The page-layout settings, kept in the score file's layout.
    std::array<std::uint8_t, kPageLayoutBlockSize> pageLayout{};

    // Heads of the three score-wide lists: 0 until the list's first page is
    // allocated, then always 1 (page 1 of these lists is never freed).
    PageNumber measureFirstPage = 0;
    PageNumber gridFirstPage = 0;
    PageNumber tempoFirstPage = 0;
    ListCursor measureCursor;
    TimeCursor gridCursor;
    TimeCursor tempoCursor;

    std::uint8_t unchanged = 1; // 1 while the score equals its file (or is untouched)
    std::string title;          // the main window's title

    // Widths W[n] of the music font's characters, measured at start-up; they
    // place the first clef of a staff (AddStaff). 0 until set.
    std::array<std::int16_t, 256> glyphWidths{};

    store::PageStore& storeOf(ScoreList list);

    platform::WORD lastError() const { return lastError_; }
    // Records why an operation failed: the store's lastError, or 38 when the
    // store left none. Returns false for `return Fail(...)`.
    bool Fail(const store::PageStore& failed);
    // A refusal: lastError 0. Returns false.
    bool Refuse();
    // Releases the current page of every store (before dialogs and long waits).
    void ReleasePages();

    // The window this score's placement reports to and the beam-group
    // operations it calls (placement.h); null for none: the absent user and no
    // groups. Each open score has its own, so two scores never share a window.
    PlacementView* placementView = nullptr;
    BeamGroupEditor* beamGroupEditor = nullptr;

private:
    platform::WORD lastError_ = 0;
};

// Empties the score for a new one or before a file is read: ResetStore on the
// seven stores (the first reset creates their files; if one cannot be made,
// all seven files are deleted and the reset fails with 15), all counts,
// scoreLength, staffCount and the StaffTable 0, the cursors of the three
// score-wide lists at page 1 with time 0, and the page layout at its defaults.
// The markers are kept.
bool ResetScore(Score& score);

// File New and program start: ResetScore, then one staff ("Staff 1", position
// 20, shown), one 4/4 measure with its column, a treble clef and a C major key
// mark at 0 on staff 0, and the tempo mark 100 at 0. unchanged becomes 1 and
// the title kScoreTitlePrefix + kUnnamedScore.
bool NewScore(Score& score);

// Appends a staff in slot staffCount: cleared, shown, position = the staff
// above's + 20 (20 for the first), titled "Staff %d", with a treble clef at 0
// (its ClefMark and its kind-10 symbol, drawn FirstClefDx() left of the
// column) and a key mark at 0 carrying the key the staff above has at 0 (C
// major when it has none). Refused (false, lastError 0) when 63 staves are in
// use. With `show` staffCount grows by one; without it (the importers) the
// caller counts the staff. The caller grows the window's scroll range by 20
// and repaints.
bool AddStaff(Score& score, bool show);

// Where the first clef of a staff is drawn relative to time 0's column:
// -(W[53] + 2 * W[69] + 4) - 5, room for a clef change and a time signature.
std::int16_t FirstClefDx(const Score& score);

// The page-layout block of a new score.
void SetDefaultPageLayout(std::array<std::uint8_t, kPageLayoutBlockSize>& block);

} // namespace notation

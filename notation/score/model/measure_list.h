#pragma once
// The measure list: MeasureRecords in MeasureStore pages from page 1, 202 per
// page, each page's header holding the sum of its measures' lengths. A
// measure's start is the sum of the lengths before it; scoreLength is the sum
// of all. The measure cursor (page, measures before it, its start) makes
// searches near the last one read one page.
//
// Page 1 is never freed: when it would become empty while a second page
// exists, the second page's content moves into it.

#include "notation/score/model/list_position.h"
#include "notation/score/model/score_records.h"

#include <cstdint>

namespace notation {

class Score;

struct MeasureFind {
    ListPosition at;
    std::uint32_t number = 0; // 0-based
    std::uint32_t start = 0;
    MeasureRecord record;
};

// The measure containing t; for t at or past scoreLength the last measure.
// false with lastError 0 when the score has no measure.
bool FindMeasure(Score& score, std::uint32_t t, MeasureFind& out);

// Measure n (0-based); false with lastError 0 when n >= measureCount.
bool FindMeasureNumber(Score& score, std::uint32_t n, MeasureFind& out);

// Start time and number of the measure containing t.
bool MeasureStartAt(Score& score, std::uint32_t t, std::uint32_t& start, std::uint32_t& number);

// Ticks from t to the end of the measure containing t (past the score's end:
// scoreLength - t, 0 or negative), and that measure's length.
bool TicksToBarEnd(Score& score, std::uint32_t t, std::int32_t& ticks, std::uint32_t& length);

// Beats and beat unit of the measure containing t (t at or past the end: the
// last measure); 0 and 0 when the score has no measure.
bool TimeSignatureAt(Score& score, std::uint32_t t, std::uint8_t& beats, std::uint8_t& beatUnit);

// Inserts a measure of beats/beatUnit starting at t (a measure start or
// scoreLength; a t inside a measure inserts after that measure): length =
// beats * (480 / beatUnit), width 40, flags kWholeNoteClass plus
// kShowsTimeSignature when the signature differs from the one in force just
// before t (always for a measure at 0). The grid opens a gap of its length at
// t (InsertColumn with openGap and the whole-note class). scoreLength grows;
// the caller moves the staves' marks and symbols. Refused for 0 beats, a beat
// unit of 0 or above 480, and a length above 65535.
bool InsertMeasure(Score& score, std::uint32_t t, std::uint8_t beats, std::uint8_t beatUnit);

// Removes measure n and its span of the grid: the next measure's
// time-signature bit is set anew against the measure before it; the column at
// the measure's end takes the first column's delta and width, and the columns
// from the measure's start to its end go (so later times move earlier). The
// only measure is kept, its flags becoming kWholeNoteClass |
// kShowsTimeSignature and its grid the single column at its start. An n at or
// past measureCount changes nothing. The caller removes the staves' content.
bool DeleteMeasure(Score& score, std::uint32_t n);

// Rewrites measure `at` (from FindMeasure); the page's length sum follows.
// When the length changes, scoreLength follows too and the cursor goes back
// to page 1, since every later start moves.
bool WriteMeasure(Score& score, ListPosition at, const MeasureRecord& record);

} // namespace notation

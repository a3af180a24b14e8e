#pragma once
// The lists of marks kept by absolute time: each staff's clef, key and span
// marks, and the score's tempo marks. Each is a chain of fixed-size records
// (290 clefs, 406 keys, 92 span marks, 184 tempo marks a page) sorted by time
// (span marks by start time); equal times keep their insertion order. Span
// pages keep the largest endTime of their marks in the header.
//
// A list's cursor is a page and the time of that page's first record; a
// search starts there, steps back or forward by the pages' first and last
// times, then scans the page. Lists of a staff start empty; the first record
// allocates their first page. The tempo list starts at page 1 and always has
// its mark at time 0.
//
// Counts (clefCount, keyCount, spanCount, tempoCount) are kept here.

#include "notation/score/model/list_position.h"
#include "notation/score/model/score_records.h"

#include <cstdint>

namespace notation {

class Score;

// The first record whose time (span marks: start time) is at or after t. A
// position with index == entryCount lies past the last record; an empty list
// gives page 0.
bool FindClef(Score& score, int staff, std::uint32_t t, ListPosition& at);
bool FindKey(Score& score, int staff, std::uint32_t t, ListPosition& at);
bool FindSpan(Score& score, int staff, std::uint32_t t, ListPosition& at);
bool FindTempo(Score& score, std::uint32_t t, ListPosition& at);

// The glyph of the clef in force at t: the last clef mark at or before t, or
// for t before the first mark that first mark's glyph; 0 when the staff has no
// clef mark.
bool ClefAt(Score& score, int staff, std::uint32_t t, std::uint8_t& glyph);
// The key code in force at t: the last key mark at or before t; kNoKey (100)
// when there is none.
bool KeyAt(Score& score, int staff, std::uint32_t t, std::uint8_t& key);

// Insert after the marks of equal time, splitting a full page in halves (or
// starting a new page after a full last page when the mark goes last). The
// staff's count grows by one. A span mark also adds a reference to the grid
// column at its start time and raises its page's largest end time.
bool InsertClefMark(Score& score, int staff, const ClefMark& mark);
bool InsertKeyMark(Score& score, int staff, const KeyMark& mark);
bool InsertSpanMark(Score& score, int staff, const SpanMark& mark);

// quarterTempo = (480 / beatUnit) * count / 120 (at most 255). A mark already
// at t is overwritten (tempoCount stays, or becomes 1 if it was 0); otherwise
// a mark is inserted and the grid column at t gets a reference. Refused for a
// beat unit of 0.
bool SetTempoMark(Score& score, std::uint32_t t, std::uint8_t beatUnit, std::uint8_t count,
                  std::int16_t dx, std::int16_t dy);
std::uint8_t QuarterTempo(std::uint32_t beatUnit, std::uint32_t count);

// Remove the mark at exactly t (nothing when none stands there); a page left
// empty is freed. DeleteTempoMark never removes the mark at 0, and takes the
// grid reference of the removed mark away. DeleteSpanMark removes the mark at
// `at` and its grid reference; its page's largest end time is recomputed.
bool DeleteClefMark(Score& score, int staff, std::uint32_t t);
bool DeleteKeyMark(Score& score, int staff, std::uint32_t t);
bool DeleteSpanMark(Score& score, int staff, ListPosition at);
bool DeleteTempoMark(Score& score, std::uint32_t t);

// Rewrite the mark at `at` in place (its time must keep the list's order);
// span pages recompute their largest end time.
bool WriteClefMark(Score& score, int staff, ListPosition at, const ClefMark& mark);
bool WriteKeyMark(Score& score, int staff, ListPosition at, const KeyMark& mark);
bool WriteSpanMark(Score& score, int staff, ListPosition at, const SpanMark& mark);
bool WriteTempoMark(Score& score, ListPosition at, const TempoMark& mark);

} // namespace notation

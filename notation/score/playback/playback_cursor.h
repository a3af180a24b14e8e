#pragma once
// Stepping through the score-wide fixed-record lists (measures, tempo marks)
// one record at a time, as playback's bar-line and tempo cursors do: each step
// reads at most one page.

#include "notation/score/model/list_position.h"
#include "notation/score/model/score_records.h"

namespace notation {

class Score;

// Makes `at` name a record: a place past a page's last record moves to the
// first record of the following page. `exists` is false when no record is
// left. false on a page failure (Score::lastError()).
bool SettleOnRecord(Score& score, ScoreList list, ListPosition& at, bool& exists);

// The record after `at` (next index, or the next page's first record);
// `exists` false when `at` was the last one.
bool StepToNextRecord(Score& score, ScoreList list, ListPosition& at, bool& exists);

// The record before `at` (previous index, or the previous page's last
// record); `exists` false when `at` was the first one.
bool StepToPreviousRecord(Score& score, ScoreList list, ListPosition& at, bool& exists);

} // namespace notation

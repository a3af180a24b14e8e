#pragma once
// Consistency checks of the score's lists, for tests and debugging: each walks
// its whole list and reports the first broken rule on stderr, returning false.
//
// Every list: pageNumber fields right, prevPage/nextPage links agree both ways,
// no page outside the list reached, entryCount within the page's capacity and
// above 0 (page 1 of the measure list and the grid may be empty), the list's
// count equals the records, each page's sum matches its records, times never
// decrease, the cursor stands on a page of the list with the right counts.
// Symbol lists also: used bytes = the DrawLists' lengths, free bytes = 2022 -
// used - 36 * entries, DrawLists packed in entry order, drawLength <= 250,
// span = the sum of deltas, lastPage and pageCount right. The grid: column
// times strictly increase. Measures: scoreLength = the sum of lengths.

namespace notation {

class Score;

bool CheckSymbolList(Score& score, int staff);
bool CheckClefList(Score& score, int staff);
bool CheckKeyList(Score& score, int staff);
bool CheckSpanList(Score& score, int staff);
bool CheckMeasureList(Score& score);
bool CheckGridList(Score& score);
bool CheckTempoList(Score& score);
// All of the above, for every staff slot.
bool CheckScore(Score& score);

} // namespace notation

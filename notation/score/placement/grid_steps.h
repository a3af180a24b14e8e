#pragma once
// Small steps over the grid for the layout code: moving from column to
// column across pages, reading and rewriting the column at a time, making
// sure a column stands at a time, and the time of the grid's last column.
// Failures: Score::lastError().

#include "notation/score/model/list_position.h"
#include "notation/score/model/score_records.h"

#include <cstdint>

namespace notation {

class Score;

// The column after (before) `at`, across pages; `moved` false at the grid's end
// (start), `at` then unchanged.
bool NextColumnPosition(Score& score, ListPosition& at, bool& moved);
bool PrevColumnPosition(Score& score, ListPosition& at, bool& moved);

// The column standing exactly at t: `found` false when none does.
bool ReadColumnAtTime(Score& score, std::uint32_t t, ListPosition& at, GridColumn& column,
                      bool& found);

// A column at t: one already there gets `classes` OR-ed in and keeps its width
// (it belongs to the spacing of what stands before it); otherwise a column of
// width 40 with `classes` is inserted, later times unchanged.
bool EnsureColumn(Score& score, std::uint32_t t, std::uint32_t classes);

// Time of the grid's last column; `any` false for an empty grid.
bool LastColumnTime(Score& score, std::uint32_t& t, bool& any);

} // namespace notation

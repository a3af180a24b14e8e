#pragma once
// The grid: every time at which anything of any staff stands, as GridColumns in
// GridStore pages from page 1, 144 per page, each holding its delta from the
// column before (the first column's delta is 0). A page's header holds the sum
// of its deltas; a page's start time is the time of the last column before it.
// The grid cursor (page, start time) makes searches near the last one read
// one page. Page 1 is never freed (see measure_list.h); when it receives the
// second page's columns, its first column's delta becomes 0 so the grid still
// starts at time 0.

#include "notation/score/model/list_position.h"
#include "notation/score/model/score_records.h"

#include <cstdint>

namespace notation {

class Score;

struct ColumnFind {
    ListPosition at;              // the column at t, or the first column after t
    bool exact = false;           // a column stands at t
    std::uint32_t time = 0;       // t when exact, else the time of the column before t (0: none)
    bool found = false;           // a column stands at or after t (at is not past the end)
    std::uint32_t columnTime = 0; // that column's time, when found
};

// Searches the grid for t (t may be -1: the first column). Moves the cursor.
// An empty grid gives page 0 (or page 1 with index 0 when page 1 is empty).
bool FindColumn(Score& score, std::int64_t t, ColumnFind& out);

// Without openGap: a column already at t gets `width` and `classes` OR-ed into
// its durationClasses; otherwise a column (width, classes) is inserted at t and
// the next column's delta shrinks so later times stay.
// With openGap: a column at t moves gapLength later with everything after it
// (its delta becomes gapLength and its width 40) and a new column (the old
// delta and width, `classes`) takes its place; without a column at t this is
// the plain insert. The grid cursor goes back to page 1 when it stood at or
// after t.
bool InsertColumn(Score& score, std::uint32_t t, std::int16_t width, bool openGap,
                  std::uint32_t gapLength, std::uint32_t classes);

// Removes the column at `at`. Without merge its delta and width leave with it,
// so every later column moves earlier; the grid cursor goes back to page 1.
// With merge they are added to the next column (across pages too), so later
// times stay. A page left empty is freed (page 1 kept).
bool DeleteColumn(Score& score, ListPosition at, bool merge);

// Closes the grid over [start, end) when the measure there goes: the columns
// in that range are removed, and a column standing at `end` takes the first
// one's delta and width, so it and every later column move start - end
// earlier. When that would leave no column at all, the first one stays, with
// width 40.
bool CloseGridGap(Score& score, std::uint32_t start, std::uint32_t end);

// t when a column stands at t, else the time of the first column after t;
// past the last column, the end of the measure containing t.
bool NextColumnTime(Score& score, std::uint32_t t, std::uint32_t& next);

// Adds `change` (+1 or -1) to the refCount of the column at t; nothing when no
// column stands there, and a count never goes below 0.
bool AddColumnReference(Score& score, std::uint32_t t, int change);

// Rewrites the column at `at`; the page's delta sum follows. When the delta
// changes every later column moves, and the grid cursor goes back to page 1.
bool WriteColumn(Score& score, ListPosition at, const GridColumn& column);

} // namespace notation

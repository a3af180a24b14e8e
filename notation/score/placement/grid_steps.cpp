/*
 * Steps through the grid's paged column list, where a position is a page number plus an index
 * within that page's EntryCount records. Pages link to their neighbours. The step functions move
 * within a page or hop across a link. ReadColumnAtTime turns FindColumn's result into an exact hit
 * or none, EnsureColumn builds on it to add a column or widen its classes, and LastColumnTime asks
 * FindColumn for the largest possible time. A page that cannot be fetched is reported through
 * score.Fail on the grid store.
 */
#include "notation/score/placement/grid_steps.h"

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/score.h"

namespace notation {

bool NextColumnPosition(Score& score, ListPosition& at, bool& moved) {
    moved = false;
    const std::uint8_t* page = score.gridStore.GetPage(at.page);
    if (page == nullptr) {
        return score.Fail(score.gridStore);
    }
    // Staying on the page needs no link; at the last column of the last page (next == 0), moved
    // stays false and at is unchanged.
    if (at.index + 1 < EntryCount(page)) {
        ++at.index;
        moved = true;
        return true;
    }
    const PageNumber next = NextPage(page);
    if (next == 0) {
        return true;
    }
    const bool pastEnd = at.index >= EntryCount(page);
    at = ListPosition{next, 0};
    moved = true;
    // From the place past a page's end, the first column of the next page is
    // the one after it.
    return !pastEnd || NextColumnPosition(score, at, moved);
}

bool PrevColumnPosition(Score& score, ListPosition& at, bool& moved) {
    moved = false;
    // Within a page no page read is needed.
    if (at.index > 0) {
        --at.index;
        moved = true;
        return true;
    }
    const std::uint8_t* page = score.gridStore.GetPage(at.page);
    if (page == nullptr) {
        return score.Fail(score.gridStore);
    }
    const PageNumber prev = PrevPage(page);
    if (prev == 0) {
        return true;
    }
    const std::uint8_t* before = score.gridStore.GetPage(prev);
    if (before == nullptr) {
        return score.Fail(score.gridStore);
    }
    // An empty previous page ends the walk with moved false; no earlier page is tried.
    if (EntryCount(before) == 0) {
        return true;
    }
    at = ListPosition{prev, EntryCount(before) - 1};
    moved = true;
    return true;
}

bool ReadColumnAtTime(Score& score, std::uint32_t t, ListPosition& at, GridColumn& column,
                      bool& found) {
    found = false;
    ColumnFind where;
    if (!FindColumn(score, t, where)) {
        return false;
    }
    // A non-exact find is a place between columns, not a column at t. found stays false and at and
    // column are left untouched.
    if (!where.exact) {
        return true;
    }
    if (!ReadRecord(score, where.at, column)) {
        return false;
    }
    at = where.at;
    found = true;
    return true;
}

bool EnsureColumn(Score& score, std::uint32_t t, std::uint32_t classes) {
    ListPosition at;
    GridColumn column;
    bool found = false;
    if (!ReadColumnAtTime(score, t, at, column, found)) {
        return false;
    }
    if (!found) {
        return InsertColumn(score, t, kNewColumnWidth, false, 0, classes);
    }
    // When classes adds no bit, nothing is written.
    if ((column.durationClasses | classes) == column.durationClasses) {
        return true;
    }
    column.durationClasses |= classes;
    return WriteColumn(score, at, column);
}

bool LastColumnTime(Score& score, std::uint32_t& t, bool& any) {
    ColumnFind where;
    // Past every column: the search ends on the last page, after its last
    // column, and reports that column's time as the one before.
    if (!FindColumn(score, std::int64_t{0xFFFFFFFF}, where)) {
        return false;
    }
    // Both a nonzero count and a real page are needed before the grid counts as non-empty.
    any = score.columnCount > 0 && where.at.page != 0;
    t = where.exact ? 0xFFFFFFFFu : where.time;
    return true;
}

} // namespace notation

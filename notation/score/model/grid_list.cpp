#include "notation/score/model/grid_list.h"

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/model/score.h"

namespace notation {
namespace {

constexpr std::uint32_t kMaxDelta = 0xFFFF;

bool ReadColumnAt(Score& score, ListPosition at, GridColumn& column) {
    return ReadRecord(score, at, column);
}

bool ReplaceColumn(Score& score, ListPosition at, const GridColumn& column) {
    std::uint8_t bytes[kColumnSize];
    column.Store(bytes);
    return ReplaceRecordAt(score, ScoreList::Grid, at, bytes);
}

} // namespace

bool FindColumn(Score& score, std::int64_t t, ColumnFind& out) {
    store::PageStore& store = score.gridStore;
    out = ColumnFind{};
    if (score.gridFirstPage == 0) {
        return true;
    }
    TimeCursor& c = score.gridCursor;
    if (t < 0 || c.page == 0) {
        c = TimeCursor{score.gridFirstPage, 0};
    }
    // The first column later than t - 1, as the symbol search finds the first
    // entry later than its time.
    const std::int64_t u = t - 1;
    const std::uint8_t* page = store.GetPage(c.page);
    if (page == nullptr) {
        return score.Fail(store);
    }
    if (u < static_cast<std::int64_t>(c.time)) {
        while (u < static_cast<std::int64_t>(c.time) && PrevPage(page) != 0) {
            const PageNumber prev = PrevPage(page);
            page = store.GetPage(prev);
            if (page == nullptr) {
                return score.Fail(store);
            }
            c.page = prev;
            c.time -= PageSum(page);
        }
    } else {
        while (u >= static_cast<std::int64_t>(c.time) + PageSum(page) && NextPage(page) != 0) {
            const PageNumber next = NextPage(page);
            // The cursor moves only once the next page is there.
            const std::uint32_t sum = PageSum(page);
            page = store.GetPage(next);
            if (page == nullptr) {
                return score.Fail(store);
            }
            c.time += sum;
            c.page = next;
        }
    }
    const std::uint32_t count = EntryCount(page);
    std::int64_t running = c.time;
    std::uint32_t i = 0;
    while (i < count && running + SumValue(kGridLayout, RecordAt(page, kGridLayout, i)) <= u) {
        running += SumValue(kGridLayout, RecordAt(page, kGridLayout, i));
        ++i;
    }
    out.at = ListPosition{c.page, i};
    if (i < count) {
        const std::int64_t columnTime =
            running + SumValue(kGridLayout, RecordAt(page, kGridLayout, i));
        out.found = true;
        out.columnTime = static_cast<std::uint32_t>(columnTime);
        out.exact = columnTime == t;
    }
    out.time = out.exact ? static_cast<std::uint32_t>(t) : static_cast<std::uint32_t>(running);
    return true;
}

bool InsertColumn(Score& score, std::uint32_t t, std::int16_t width, bool openGap,
                  std::uint32_t gapLength, std::uint32_t classes) {
    const FixedListRef ref = ListRefOf(score, ScoreList::Grid);
    if (score.gridFirstPage == 0) {
        PageNumber first = 0;
        if (!EnsureFirstPage(score, ref, first)) {
            return false;
        }
        score.gridCursor = TimeCursor{first, 0};
    }
    ColumnFind found;
    if (!FindColumn(score, t, found)) {
        return false;
    }
    GridColumn column;
    if (found.exact) {
        if (!ReadColumnAt(score, found.at, column)) {
            return false;
        }
        if (!openGap) {
            column.width = width;
            column.durationClasses |= classes;
            return ReplaceColumn(score, found.at, column);
        }
        if (gapLength > kMaxDelta) {
            return score.Refuse();
        }
        // The standing column moves gapLength later with everything after
        // it; the new one takes its place, its delta and its width.
        const GridColumn added{column.delta, column.width, classes, 0, 0, 0, 0};
        column.delta = static_cast<std::uint16_t>(gapLength);
        column.width = kNewColumnWidth;
        if (!ReplaceColumn(score, found.at, column)) {
            return false;
        }
        std::uint8_t bytes[kColumnSize];
        added.Store(bytes);
        ListPosition placed;
        PageNumber newPage = 0;
        if (!InsertRecordAt(score, ref, found.at, bytes, placed, newPage)) {
            return false;
        }
    } else {
        const std::uint32_t delta = t - found.time;
        if (delta > kMaxDelta) {
            return score.Refuse();
        }
        const GridColumn added{static_cast<std::uint16_t>(delta), width, classes, 0, 0, 0, 0};
        std::uint8_t bytes[kColumnSize];
        added.Store(bytes);
        ListPosition placed;
        PageNumber newPage = 0;
        if (!InsertRecordAt(score, ref, found.at, bytes, placed, newPage)) {
            return false;
        }
        // The column that followed keeps its time: it now counts from t. It
        // is always in the same page (only the last page is entered at its end).
        std::uint8_t* page = score.gridStore.GetPage(placed.page);
        if (page == nullptr) {
            return score.Fail(score.gridStore);
        }
        if (placed.index + 1 < EntryCount(page)) {
            const ListPosition nextAt{placed.page, placed.index + 1};
            GridColumn next;
            if (!ReadColumnAt(score, nextAt, next)) {
                return false;
            }
            next.delta = static_cast<std::uint16_t>(next.delta - delta);
            if (!ReplaceColumn(score, nextAt, next)) {
                return false;
            }
        }
    }
    if (openGap && score.gridCursor.time >= t) {
        score.gridCursor = TimeCursor{score.gridFirstPage, 0};
    }
    return true;
}

bool DeleteColumn(Score& score, ListPosition at, bool merge) {
    store::PageStore& store = score.gridStore;
    const FixedListRef ref = ListRefOf(score, ScoreList::Grid);
    GridColumn gone;
    if (!ReadColumnAt(score, at, gone)) {
        return false;
    }
    if (merge) {
        const std::uint8_t* page = store.GetPage(at.page);
        if (page == nullptr) {
            return score.Fail(store);
        }
        ListPosition nextAt{};
        if (at.index + 1 < EntryCount(page)) {
            nextAt = ListPosition{at.page, at.index + 1};
        } else if (NextPage(page) != 0) {
            nextAt = ListPosition{NextPage(page), 0};
        }
        if (nextAt.page != 0) {
            GridColumn next;
            if (!ReadColumnAt(score, nextAt, next)) {
                return false;
            }
            if (next.delta + gone.delta > kMaxDelta) {
                return score.Refuse();
            }
            next.delta = static_cast<std::uint16_t>(next.delta + gone.delta);
            next.width = static_cast<std::int16_t>(next.width + gone.width);
            if (!ReplaceColumn(score, nextAt, next)) {
                return false;
            }
            // The next page now starts earlier by what its first column took over.
            if (nextAt.page != at.page && score.gridCursor.page == nextAt.page) {
                score.gridCursor.time -= gone.delta;
            }
        }
    }
    RemovalResult done;
    if (!RemoveRecordAt(score, ref, at, done)) {
        return false;
    }
    if (!merge || done.pageOneRefilled ||
        (done.freedPage != 0 && score.gridCursor.page == done.freedPage)) {
        score.gridCursor = TimeCursor{score.gridFirstPage, 0};
    }
    if (done.pageOneRefilled) {
        // The grid keeps starting at time 0.
        const ListPosition first{score.gridFirstPage, 0};
        GridColumn column;
        if (!ReadColumnAt(score, first, column)) {
            return false;
        }
        column.delta = 0;
        if (!ReplaceColumn(score, first, column)) {
            return false;
        }
    }
    return true;
}

bool NextColumnTime(Score& score, std::uint32_t t, std::uint32_t& next) {
    ColumnFind found;
    if (!FindColumn(score, t, found)) {
        return false;
    }
    if (found.exact) {
        next = t;
        return true;
    }
    if (found.found) {
        next = found.columnTime;
        return true;
    }
    MeasureFind measure;
    if (!FindMeasure(score, t, measure)) {
        if (score.lastError() != 0) {
            return false;
        }
        next = t; // no measure either
        return true;
    }
    next = measure.start + measure.record.length;
    return true;
}

bool AddColumnReference(Score& score, std::uint32_t t, int change) {
    ColumnFind found;
    if (!FindColumn(score, t, found)) {
        return false;
    }
    if (!found.exact) {
        return true;
    }
    GridColumn column;
    if (!ReadColumnAt(score, found.at, column)) {
        return false;
    }
    const int count = static_cast<int>(column.refCount) + change;
    column.refCount = static_cast<std::uint16_t>(count < 0 ? 0 : (count > 0xFFFF ? 0xFFFF : count));
    return ReplaceColumn(score, found.at, column);
}

bool WriteColumn(Score& score, ListPosition at, const GridColumn& column) {
    GridColumn old;
    if (!ReadColumnAt(score, at, old)) {
        return false;
    }
    if (!ReplaceColumn(score, at, column)) {
        return false;
    }
    if (old.delta != column.delta) {
        score.gridCursor = TimeCursor{score.gridFirstPage, 0};
    }
    return true;
}

} // namespace notation

namespace notation {

bool CloseGridGap(Score& score, std::uint32_t start, std::uint32_t end) {
    store::PageStore& store = score.gridStore;
    ColumnFind found;
    if (!FindColumn(score, start, found)) {
        return false;
    }
    if (!found.found || found.columnTime >= end) {
        return true; // nothing stands in the range
    }
    // What the column at `end` will take over: the first column's place.
    GridColumn first;
    if (!ReadRecord(score, found.at, first)) {
        return false;
    }
    const std::uint32_t takenDelta = found.exact ? first.delta : start - found.time;
    const std::int16_t takenWidth = found.exact ? first.width : kNewColumnWidth;

    // Count the columns in [start, end) and see whether one stands at `end`.
    std::uint32_t inRange = 0;
    bool columnAtEnd = false;
    {
        ListPosition at = found.at;
        std::uint32_t time = found.columnTime;
        for (;;) {
            if (time >= end) {
                columnAtEnd = time == end;
                break;
            }
            ++inRange;
            const std::uint8_t* page = store.GetPage(at.page);
            if (page == nullptr) {
                return score.Fail(store);
            }
            if (at.index + 1 < EntryCount(page)) {
                ++at.index;
            } else if (NextPage(page) != 0) {
                at = ListPosition{NextPage(page), 0};
                page = store.GetPage(at.page);
                if (page == nullptr) {
                    return score.Fail(store);
                }
            } else {
                break;
            }
            time += SumValue(kGridLayout, RecordAt(page, kGridLayout, at.index));
        }
    }
    const bool keepFirst = !columnAtEnd && inRange == score.columnCount;

    // Remove forward from the first column (or the one after it when it stays),
    // following the place of the next column as pages go.
    ListPosition at = found.at;
    std::uint32_t toRemove = inRange;
    if (keepFirst) {
        --toRemove;
        const std::uint8_t* page = store.GetPage(at.page);
        if (page == nullptr) {
            return score.Fail(store);
        }
        at = at.index + 1 < EntryCount(page) ? ListPosition{at.page, at.index + 1}
                                             : ListPosition{NextPage(page), 0};
    }
    for (std::uint32_t k = 0; k < toRemove; ++k) {
        const std::uint8_t* page = store.GetPage(at.page);
        if (page == nullptr) {
            return score.Fail(store);
        }
        const std::uint32_t count = EntryCount(page);
        const PageNumber next = NextPage(page);
        const PageNumber before = score.gridFirstPage;
        const std::uint32_t columnsBefore = score.columnCount;
        if (!DeleteColumn(score, at, false)) {
            return false;
        }
        if (count == 1) {
            // The page went; page 1 instead took over the next page's columns.
            const bool refilled = at.page == before && next != 0 && columnsBefore > 1;
            at = refilled ? ListPosition{at.page, 0} : ListPosition{next, 0};
        } else if (at.index + 1 >= count) {
            at = ListPosition{next, 0};
        }
    }
    if (keepFirst) {
        first.width = kNewColumnWidth;
        return WriteColumn(score, found.at, first);
    }
    if (columnAtEnd && at.page != 0) {
        GridColumn last;
        if (!ReadRecord(score, at, last)) {
            return false;
        }
        last.delta = static_cast<std::uint16_t>(takenDelta);
        last.width = takenWidth;
        return WriteColumn(score, at, last);
    }
    return true;
}

} // namespace notation

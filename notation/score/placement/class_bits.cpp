// A measure's DurationClass bits recomputed from its columns, and a class
// taken out of a measure's columns.
#include "notation/score/placement/duration_classes.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/placement/grid_steps.h"
#include "notation/score/placement/measure_layout.h"
#include "notation/score/model/measure_list.h"

#include <vector>

namespace notation {
namespace {

// Times of the columns in [start, end).
bool ColumnTimes(Score& score, std::uint32_t start, std::uint32_t end,
                 std::vector<std::uint32_t>& times) {
    times.clear();
    ColumnFind where;
    if (!FindColumn(score, start, where)) {
        return false;
    }
    if (!where.found) {
        return true;
    }
    ListPosition at = where.at;
    std::uint32_t time = where.columnTime;
    while (time < end) {
        times.push_back(time);
        bool moved = false;
        if (!NextColumnPosition(score, at, moved)) {
            return false;
        }
        if (!moved) {
            break;
        }
        GridColumn column;
        if (!ReadRecord(score, at, column)) {
            return false;
        }
        time += column.delta;
    }
    return true;
}

} // namespace

bool RecomputeClasses(Score& score, std::uint32_t measureStart) {
    MeasureFind measure;
    if (!FindMeasure(score, measureStart, measure)) {
        return false;
    }
    // Everything but the class bits stays: the time-signature and key-change
    // bits and the measure marks (repeats, double and final bar).
    std::uint32_t flags = (measure.record.measureFlags & ~kClassBits) | kWholeNoteClass;
    const std::uint32_t end = measure.start + measure.record.length;
    ColumnFind where;
    if (!FindColumn(score, measure.start, where)) {
        return false;
    }
    if (where.found && where.columnTime < end) {
        ListPosition at = where.at;
        std::uint32_t time = where.columnTime;
        for (;;) {
            GridColumn column;
            if (!ReadRecord(score, at, column)) {
                return false;
            }
            if (at != where.at) {
                time += column.delta;
            }
            if (time >= end) {
                break;
            }
            if (column.refCount != 0) {
                const std::uint32_t finest = FinestClass(column.durationClasses);
                if (const DurationClassInfo* info = ClassInfo(finest); info != nullptr) {
                    flags |= finest | info->implies;
                }
            }
            bool moved = false;
            if (!NextColumnPosition(score, at, moved)) {
                return false;
            }
            if (!moved) {
                break;
            }
        }
    }
    if (flags == measure.record.measureFlags) {
        return true;
    }
    MeasureRecord record = measure.record;
    record.measureFlags = flags;
    MeasureFind again;
    return FindMeasure(score, measure.start, again) && WriteMeasure(score, again.at, record);
}

bool ClearClass(Score& score, std::uint32_t measureStart, std::uint32_t bit) {
    MeasureFind measure;
    if (!FindMeasure(score, measureStart, measure)) {
        return false;
    }
    std::vector<std::uint32_t> times;
    if (!ColumnTimes(score, measure.start, measure.start + measure.record.length, times)) {
        return false;
    }
    for (auto it = times.rbegin(); it != times.rend(); ++it) {
        ListPosition at;
        GridColumn column;
        bool found = false;
        if (!ReadColumnAtTime(score, *it, at, column, found)) {
            return false;
        }
        if (!found || (column.durationClasses & bit) == 0) {
            continue;
        }
        const bool onlyClass = (column.durationClasses & ~kColumnTimeSignature) == bit;
        // A column something still stands at stays, only losing the class.
        const bool inUse = column.refCount != 0 || column.clefCount != 0 || column.keyCount != 0;
        if (onlyClass && !inUse) {
            if (!DeleteColumn(score, at, true)) {
                return false;
            }
            continue;
        }
        column.durationClasses &= ~bit;
        if (!WriteColumn(score, at, column)) {
            return false;
        }
    }
    return true;
}

} // namespace notation

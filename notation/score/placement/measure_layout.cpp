// Recording a note value in a measure and spacing its columns.
#include "notation/score/placement/measure_layout.h"

#include "notation/score/placement/duration_classes.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/placement/grid_steps.h"
#include "notation/score/model/measure_list.h"

namespace notation {

bool RespaceMeasure(Score& score, std::uint32_t measureStart) {
    MeasureFind measure;
    if (!FindMeasure(score, measureStart, measure)) {
        return false;
    }
    if (measure.record.length == 0) {
        return true;
    }
    ColumnFind first;
    if (!FindColumn(score, measure.start, first)) {
        return false;
    }
    if (!first.found) {
        return true; // nothing stands at or after the measure's start
    }
    const std::uint64_t length = measure.record.length;
    const std::uint64_t width = static_cast<std::uint16_t>(measure.record.width);
    ListPosition at = first.at;
    std::uint64_t offset = first.columnTime - measure.start;
    std::int64_t previousX = 0;
    if (offset != 0) {
        // No column at the measure's start: the first one found is spaced too.
        at = first.at;
    } else {
        bool moved = false;
        if (!NextColumnPosition(score, at, moved)) {
            return false;
        }
        if (!moved) {
            return true;
        }
        GridColumn column;
        if (!ReadRecord(score, at, column)) {
            return false;
        }
        offset = column.delta;
    }
    for (;;) {
        GridColumn column;
        if (!ReadRecord(score, at, column)) {
            return false;
        }
        // A column past the measure's end (the next measure has no column at
        // its start) takes the rest of the width, as the bar line's column does.
        const std::uint64_t d = offset < length ? offset : length;
        const std::int64_t x = static_cast<std::int64_t>(width * d / length);
        const auto newWidth = static_cast<std::int16_t>(x - previousX);
        if (column.width != newWidth) {
            column.width = newWidth;
            if (!WriteColumn(score, at, column)) {
                return false;
            }
        }
        previousX = x;
        if (offset >= length) {
            return true;
        }
        bool moved = false;
        if (!NextColumnPosition(score, at, moved)) {
            return false;
        }
        if (!moved) {
            return true; // the grid ends inside the measure
        }
        GridColumn next;
        if (!ReadRecord(score, at, next)) {
            return false;
        }
        offset += next.delta;
    }
}

std::optional<LayoutChange> UpdateMeasureLayout(Score& score, std::uint32_t classBits,
                                                std::uint32_t t, bool force) {
    const std::uint32_t k = classBits & kClassBits;
    const DurationClassInfo* info = ClassInfo(FinestClass(k));
    if (info == nullptr) {
        score.Refuse();
        return std::nullopt;
    }
    MeasureFind measure;
    if (!FindMeasure(score, t, measure)) {
        return std::nullopt;
    }
    MeasureRecord record = measure.record;
    if (!force && (record.measureFlags & k) != 0) {
        return LayoutChange{false};
    }
    if (record.beatUnit == 0) {
        score.Refuse();
        return std::nullopt;
    }
    // u * m * beats / beatUnit, each step an unsigned 16-bit value.
    const auto um = static_cast<std::uint16_t>(ClassUnit(score, *info) * info->divisions);
    const auto umb = static_cast<std::uint16_t>(um * record.beats);
    const auto w = static_cast<std::uint16_t>(umb / record.beatUnit);
    record.measureFlags |= k;
    if (static_cast<std::int32_t>(w) > record.width) {
        record.width = static_cast<std::int16_t>(w);
    }
    // The class's columns, each with the class and its straight-value position.
    for (std::uint32_t step = 0;; ++step) {
        const std::uint32_t o = step * 480 / info->divisions;
        if (o >= record.length) {
            break;
        }
        const std::uint32_t flags = k | PositionBit(o);
        record.measureFlags |= flags;
        // The column at the measure's start keeps its width: it is the room
        // after the previous measure's last column.
        const bool ok =
            o == 0 ? EnsureColumn(score, measure.start, flags)
                   : InsertColumn(score, measure.start + o, kNewColumnWidth, false, 0, flags);
        if (!ok) {
            return std::nullopt;
        }
    }
    MeasureFind again;
    if (!FindMeasure(score, measure.start, again) || !WriteMeasure(score, again.at, record)) {
        return std::nullopt;
    }
    if (!RespaceMeasure(score, measure.start)) {
        return std::nullopt;
    }
    return LayoutChange{true};
}

} // namespace notation

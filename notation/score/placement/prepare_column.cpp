// Making sure a column of a fitting class stands where an imported or pasted
// entry is to go.
#include "notation/score/placement/duration_classes.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/placement/grid_steps.h"
#include "notation/score/placement/measure_layout.h"
#include "notation/score/model/measure_list.h"

#include <array>

namespace notation {
namespace {

constexpr std::uint32_t kTupletFlags = kTriplet | kQuintuplet | kSeptuplet;

// Appends measures of the last measure's signature until the score reaches
// past t.
bool ExtendScore(Score& score, std::uint32_t t) {
    if (t < score.scoreLength) {
        return true;
    }
    std::uint8_t beats = 0;
    std::uint8_t unit = 0;
    if (!TimeSignatureAt(score, t, beats, unit)) {
        return false;
    }
    if (beats == 0 || unit == 0) {
        return score.Refuse(); // a score without measures
    }
    while (score.scoreLength <= t) {
        if (!InsertMeasure(score, score.scoreLength, beats, unit)) {
            return false;
        }
    }
    return true;
}

bool HasClass(const GridColumn& column, std::uint32_t cls) {
    return (column.durationClasses & (cls | kWholeNoteClass)) != 0;
}

// The first column at or after t holding `cls` or the whole-note class; when
// the grid ends first, the nearest such column before t.
std::optional<std::uint32_t> ColumnOfClass(Score& score, std::uint32_t t, std::uint32_t cls) {
    ColumnFind where;
    if (!FindColumn(score, t, where)) {
        return std::nullopt;
    }
    if (where.found) {
        ListPosition at = where.at;
        std::uint32_t time = where.columnTime;
        for (;;) {
            GridColumn column;
            if (!ReadRecord(score, at, column)) {
                return std::nullopt;
            }
            if (at != where.at) {
                time += column.delta;
            }
            if (HasClass(column, cls)) {
                return time;
            }
            bool moved = false;
            if (!NextColumnPosition(score, at, moved)) {
                return std::nullopt;
            }
            if (!moved) {
                break;
            }
        }
    }
    // Backward from the column before t.
    if (!FindColumn(score, t, where)) {
        return std::nullopt;
    }
    ListPosition at = where.at;
    std::uint32_t time = where.found ? where.columnTime : where.time;
    bool moved = false;
    if (where.found) {
        // where.at stands at or after t: step to the one before it.
        GridColumn column;
        if (!ReadRecord(score, at, column)) {
            return std::nullopt;
        }
        if (!PrevColumnPosition(score, at, moved)) {
            return std::nullopt;
        }
        if (!moved) {
            score.Refuse();
            return std::nullopt;
        }
        time -= column.delta;
    } else {
        if (!PrevColumnPosition(score, at, moved)) {
            return std::nullopt;
        }
        if (!moved) {
            score.Refuse();
            return std::nullopt;
        }
    }
    for (;;) {
        GridColumn column;
        if (!ReadRecord(score, at, column)) {
            return std::nullopt;
        }
        if (HasClass(column, cls)) {
            return time;
        }
        if (!PrevColumnPosition(score, at, moved)) {
            return std::nullopt;
        }
        if (!moved) {
            score.Refuse();
            return std::nullopt;
        }
        time -= column.delta;
    }
}

template <std::size_t N>
std::uint32_t FirstDividing(std::uint32_t o,
                            const std::array<std::pair<std::uint32_t, std::uint32_t>, N>& table) {
    for (const auto& [value, cls] : table) {
        if (o % value == 0) {
            return cls;
        }
    }
    return 0;
}

bool Record(Score& score, std::uint32_t cls, std::uint32_t t) {
    return UpdateMeasureLayout(score, cls, t).has_value();
}

} // namespace

std::optional<std::uint32_t> PrepareColumn(Score& score, std::uint32_t t,
                                           const SymbolEntry* entry) {
    if (!ExtendScore(score, t)) {
        return std::nullopt;
    }
    MeasureFind measure;
    if (!FindMeasure(score, t, measure)) {
        return std::nullopt;
    }
    if (entry != nullptr && (entry->flags & kTupletFlags) != 0) {
        const std::uint32_t cls = TupletClass(entry->aux);
        if (cls == 0) {
            score.Refuse();
            return std::nullopt;
        }
        if ((measure.record.measureFlags & cls) == 0 && !Record(score, cls, t)) {
            return std::nullopt;
        }
        return ColumnOfClass(score, t, cls);
    }
    std::uint32_t o = t - measure.start;
    constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 6> kStraight{
        {{480, 0x1}, {240, 0x2}, {120, 0x8}, {60, 0x80}, {30, 0x800}, {15, 0x8000}}};
    constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> kTriplets{
        {{160, 0x4}, {80, 0x10}, {40, 0x100}, {20, 0x1000}, {10, 0x10000}}};
    constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 4> kQuintuplets{
        {{96, 0x20}, {48, 0x200}, {24, 0x2000}, {12, 0x20000}}};
    constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 3> kSeptuplets{
        {{68, 0x40}, {34, 0x400}, {17, 0x4000}}};
    if (const std::uint32_t cls = FirstDividing(o, kStraight); cls != 0) {
        return Record(score, cls, t) ? std::optional<std::uint32_t>(t) : std::nullopt;
    }
    o %= 480;
    for (std::uint32_t cls : {FirstDividing(o, kTriplets), FirstDividing(o, kQuintuplets)}) {
        if (cls != 0) {
            return Record(score, cls, t) ? std::optional<std::uint32_t>(t) : std::nullopt;
        }
    }
    // Septuplet columns stand at k * 480 / 7 with the fraction dropped, so
    // they are matched within 2 ticks.
    std::uint32_t cls = 0x40000;
    for (const auto& [value, bit] : kSeptuplets) {
        if (o % value <= 2) {
            cls = bit;
            break;
        }
    }
    if (!Record(score, cls, t)) {
        return std::nullopt;
    }
    std::uint32_t next = 0;
    if (!NextColumnTime(score, t, next)) {
        return std::nullopt;
    }
    return next;
}

} // namespace notation

// Filling a gap of a staff with rests: in each measure the gap touches, the
// longest plain rest values that divide what is left of it, each laid out in
// its measure and standing on a grid column.
#include "notation/score/model/mark_lists.h"
#include "notation/score/placement/measure_layout.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/placement_tables.h"

#include <algorithm>

namespace notation {

using namespace placement;

namespace {

struct RestValue {
    std::uint32_t ticks;
    std::int16_t kind;
    std::uint32_t durationClass;
};
constexpr RestValue kRestValues[] = {{480, 19, kClassWhole},   {240, 20, kClassHalf},
                                     {120, 21, kClassQuarter}, {60, 22, kClassEighth},
                                     {30, 23, kClass16th},     {15, 24, kClass32nd}};

} // namespace

bool FillRests(Score& score, int staff, std::uint32_t from, std::uint32_t to) {
    std::uint32_t a = from;
    while (a < to) {
        std::int32_t toBarEnd = 0;
        std::uint32_t measureLength = 0;
        if (!TicksToBarEnd(score, a, toBarEnd, measureLength)) {
            return false;
        }
        if (toBarEnd <= 0) {
            // Past the score's end there is no measure to hold a rest.
            return score.Refuse();
        }
        const std::uint32_t g =
            std::min<std::uint32_t>(to - a, static_cast<std::uint32_t>(toBarEnd));
        const RestValue* value = nullptr;
        for (const RestValue& v : kRestValues) {
            if (g % v.ticks == 0) {
                value = &v;
                break;
            }
        }
        if (value == nullptr) {
            // No plain rest divides this part of the gap (a tuplet remainder):
            // it stays empty, and the filling goes on after it.
            a += g;
            continue;
        }
        // The rest's value is laid out in its measure like a written piece's,
        // and a column stands at its time (a rest that starts off the beats
        // its measure holds so far needs one of its own).
        if (!UpdateMeasureLayout(score, value->durationClass, a) ||
            !PrepareColumn(score, a, nullptr)) {
            return false;
        }
        std::uint8_t clef = 0;
        if (!ClefAt(score, staff, a, clef)) {
            return false;
        }
        SymbolEntry rest;
        rest.kind = value->kind;
        rest.delta = a;
        rest.data1 = RestKeyForClef(clef);
        rest.status = kRestStatus;
        rest.line = 4;
        rest.duration = static_cast<std::uint16_t>(value->ticks);
        rest.aux = static_cast<std::uint16_t>(value->ticks);
        SetBoxes(score, rest);
        if (!BuildAndInsert(score, staff, a, std::span<SymbolEntry>(&rest, 1), BuildParams{})) {
            return false;
        }
        a += value->ticks;
    }
    return true;
}

} // namespace notation

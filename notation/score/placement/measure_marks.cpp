// Repeat signs and special bar lines: bits of the measure, no symbol entry.
#include "notation/score/model/measure_list.h"
#include "notation/score/model/score.h"
#include "notation/score/placement/score_marks.h"

namespace notation {

std::uint32_t MeasureMarkBit(int kind) {
    switch (kind) {
    case 48:
        return kRepeatStart;
    case 49:
        return kRepeatEnd;
    case 67:
        return kDoubleBar;
    case 68:
        return kFinalBar;
    default:
        return 0;
    }
}

bool ToggleMeasureMark(Score& score, int kind, std::uint32_t t) {
    const std::uint32_t bit = MeasureMarkBit(kind);
    if (bit == 0) {
        return score.Refuse();
    }
    MeasureFind measure;
    if (!FindMeasure(score, t, measure)) {
        return false;
    }
    MeasureRecord record = measure.record;
    record.measureFlags ^= bit;
    return WriteMeasure(score, measure.at, record);
}

} // namespace notation

// Changing the time signature at a bar line: the signature's room in front of
// its column, and the re-cut of every later measure. The grid keeps its
// times, so notes that now cross a bar line keep theirs.
#include "notation/score/placement/column_room.h"
#include "notation/score/placement/duration_classes.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/placement/grid_steps.h"
#include "notation/score/model/list_page.h"
#include "notation/score/placement/measure_layout.h"
#include "notation/score/model/measure_list.h"

namespace notation {
namespace {

// Sets or clears the time-signature bit of the column at t and changes its room.
bool SetColumnSignature(Score& score, std::uint32_t t, bool shown, std::int16_t room) {
    if (!EnsureColumn(score, t, 0)) {
        return false;
    }
    ListPosition at;
    GridColumn column;
    bool found = false;
    if (!ReadColumnAtTime(score, t, at, column, found)) {
        return false;
    }
    if (!found) {
        return score.Refuse();
    }
    column.durationClasses = shown ? column.durationClasses | kColumnTimeSignature
                                   : column.durationClasses & ~kColumnTimeSignature;
    column.extraWidth = static_cast<std::int16_t>(column.extraWidth + room);
    return WriteColumn(score, at, column);
}

// Appends an empty measure record after the last one, starting at
// scoreLength; the grid is not touched (its times stay).
bool AppendMeasureRecord(Score& score, const MeasureRecord& record) {
    MeasureFind last;
    if (!FindMeasureNumber(score, score.measureCount - 1, last)) {
        return false;
    }
    const FixedListRef ref = ListRefOf(score, ScoreList::Measure);
    std::uint8_t bytes[kMeasureSize];
    record.Store(bytes);
    ListPosition placed;
    PageNumber newPage = 0;
    // After the last record of the last page: a full page gets a new one.
    const ListPosition at{last.at.page, last.at.index + 1};
    if (!InsertRecordAt(score, ref, at, bytes, placed, newPage)) {
        return false;
    }
    score.scoreLength += record.length;
    score.measureCursor = ListCursor{score.measureFirstPage, 0, 0};
    return true;
}

// Lays the measure at m out again under its new length: its classes from the
// columns it now holds, each straight, triplet or quintuplet class spaced
// anew, the classes it no longer holds taken out of its columns.
bool RecutMeasure(Score& score, std::uint32_t m) {
    if (!EnsureColumn(score, m, kWholeNoteClass) || !RecomputeClasses(score, m)) {
        return false;
    }
    for (std::uint32_t bit = 0x40000; bit >= 0x2; bit >>= 1) {
        MeasureFind measure;
        if (!FindMeasure(score, m, measure)) {
            return false;
        }
        if ((measure.record.measureFlags & bit) != 0) {
            if (!IsSeptupletClass(bit) && !UpdateMeasureLayout(score, bit, m, true)) {
                return false;
            }
        } else if (!ClearClass(score, m, bit)) {
            return false;
        }
    }
    // Columns merged away by the last clears leave their width to the next
    // one: space the measure once more.
    return RespaceMeasure(score, m);
}

} // namespace

bool ChangeTimeSignature(Score& score, std::uint32_t t, std::uint8_t beats, std::uint8_t beatUnit) {
    const std::uint32_t newLength = MeasureLength(beats, beatUnit);
    if (beats == 0 || newLength == 0 || newLength > 0xFFFF) {
        return score.Refuse();
    }
    MeasureFind measure;
    if (!FindMeasure(score, t, measure)) {
        return false;
    }
    t = measure.start; // a signature changes only at a bar line
    std::uint8_t beforeBeats = 0;
    std::uint8_t beforeUnit = 0;
    if (t > 0 && !TimeSignatureAt(score, t - 1, beforeBeats, beforeUnit)) {
        return false;
    }
    std::uint32_t lastColumn = 0;
    bool anyColumn = false;
    if (!LastColumnTime(score, lastColumn, anyColumn)) {
        return false;
    }
    const bool shown = (measure.record.measureFlags & kShowsTimeSignature) != 0;
    const std::int16_t room = TimeSignatureRoom(score);
    MeasureRecord record = measure.record;
    if (beats == beforeBeats && beatUnit == beforeUnit) {
        if (!shown) {
            return true; // nothing changes
        }
        record.measureFlags &= ~kShowsTimeSignature;
        if (!WriteMeasure(score, measure.at, record) ||
            !SetColumnSignature(score, t, false, static_cast<std::int16_t>(-room)) ||
            !MoveClefChanges(score, t, room)) {
            return false;
        }
    } else if (!shown) {
        // The room of a signature is kept once; a measure already showing one
        // (always the first) has it.
        record.measureFlags |= kShowsTimeSignature;
        if (!WriteMeasure(score, measure.at, record) || !SetColumnSignature(score, t, true, room) ||
            !MoveClefChanges(score, t, static_cast<std::int16_t>(-room))) {
            return false;
        }
    }

    // Re-cut from t: every measure that holds or precedes a column, and every
    // measure record already in the list, gets the new signature.
    std::uint32_t n = measure.number;
    std::uint32_t m = t;
    for (;;) {
        MeasureFind current;
        if (!FindMeasureNumber(score, n, current)) {
            return false;
        }
        MeasureRecord r = current.record;
        r.length = static_cast<std::uint16_t>(newLength);
        r.beats = beats;
        r.beatUnit = beatUnit;
        r.width = kNewMeasureWidth;
        if (n != measure.number) {
            r.measureFlags &= ~(kShowsTimeSignature | kKeyChangeInMeasure);
        }
        if (!WriteMeasure(score, current.at, r) || !RecutMeasure(score, m)) {
            return false;
        }
        m += newLength;
        ++n;
        const bool moreRecords = n < score.measureCount;
        const bool moreColumns = anyColumn && m <= lastColumn;
        if (!moreRecords && !moreColumns) {
            break;
        }
        if (!moreRecords) {
            const MeasureRecord empty{static_cast<std::uint16_t>(newLength), kNewMeasureWidth,
                                      beats, beatUnit, kWholeNoteClass};
            if (!AppendMeasureRecord(score, empty)) {
                return false;
            }
        }
    }
    score.measureCursor = ListCursor{score.measureFirstPage, 0, 0};
    return true;
}

} // namespace notation

/*
 * Keeps the score's tempo marks in the Tempo mark list under staff slot 0, and stores with each
 * mark a quarter tempo derived from its beat unit and count. A mark added at a new time adds one
 * reference to the grid column at that time, and a removed mark takes that reference away.
 * Overwriting a mark at an existing time keeps the column's count as it is.
 */
#include "notation/score/model/grid_list.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/mark_search.h"
#include "notation/score/model/score.h"

#include <algorithm>

namespace notation {

// Divides before it multiplies, so the result is truncated early. For example, unit 8 and count
// 120 give 480/8 = 60, then 60*120/120 = 60, and unit 7 starts from 68. Results above 255 are
// clamped, and a zero unit gives 0 without dividing.
std::uint8_t QuarterTempo(std::uint32_t beatUnit, std::uint32_t count) {
    if (beatUnit == 0) {
        return 0;
    }
    // Integer steps from left to right, as the value has always been played.
    const std::uint32_t tempo = (480 / beatUnit) * count / 120;
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(tempo, 255));
}

bool SetTempoMark(Score& score, std::uint32_t t, std::uint8_t beatUnit, std::uint8_t count,
                  std::int16_t dx, std::int16_t dy) {
    if (beatUnit == 0) {
        return score.Refuse();
    }
    const TempoMark mark{t, dx, dy, QuarterTempo(beatUnit, count), beatUnit, count};
    std::uint8_t bytes[kTempoMarkSize];
    mark.Store(bytes);
    ListPosition at;
    bool found = false;
    if (!FindMarkAt(score, ScoreList::Tempo, 0, t, at, found)) {
        return false;
    }
    // A mark already at t is overwritten in place and takes no second column reference, so
    // SetTempoMark can be called again at the same time.
    if (found) {
        if (!ReplaceRecordAt(score, ScoreList::Tempo, at, bytes)) {
            return false;
        }
        if (score.tempoCount == 0) {
            score.tempoCount = 1;
        }
        return true;
    }
    // Only a newly inserted mark counts toward the grid column at t.
    if (!InsertMark(score, ScoreList::Tempo, 0, t, bytes)) {
        return false;
    }
    return AddColumnReference(score, t, +1);
}

bool DeleteTempoMark(Score& score, std::uint32_t t) {
    if (t == 0) {
        return true; // the score's first tempo always stays
    }
    ListPosition at;
    bool found = false;
    if (!FindMarkAt(score, ScoreList::Tempo, 0, t, at, found)) {
        return false;
    }
    if (!found) {
        return true;
    }
    if (!RemoveMark(score, ScoreList::Tempo, 0, at)) {
        return false;
    }
    return AddColumnReference(score, t, -1);
}

bool WriteTempoMark(Score& score, ListPosition at, const TempoMark& mark) {
    std::uint8_t bytes[kTempoMarkSize];
    mark.Store(bytes);
    if (!ReplaceRecordAt(score, ScoreList::Tempo, at, bytes)) {
        return false;
    }
    // The cursor is re-set from the page only when it sits on the rewritten page, because the new
    // record may carry a different time. Otherwise the cursor is left alone and the call succeeds.
    return score.tempoCursor.page != at.page || SetMarkCursor(score, ScoreList::Tempo, 0, at.page);
}

} // namespace notation

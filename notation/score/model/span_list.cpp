#include "notation/score/model/grid_list.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/mark_search.h"
#include "notation/score/model/score.h"

namespace notation {

bool InsertSpanMark(Score& score, int staff, const SpanMark& mark) {
    std::uint8_t bytes[kSpanMarkSize];
    mark.Store(bytes);
    if (!InsertMark(score, ScoreList::Span, staff, mark.startTime, bytes)) {
        return false;
    }
    return AddColumnReference(score, mark.startTime, +1);
}

bool DeleteSpanMark(Score& score, int staff, ListPosition at) {
    SpanMark mark;
    if (!ReadRecord(score, at, mark)) {
        return false;
    }
    if (!RemoveMark(score, ScoreList::Span, staff, at)) {
        return false;
    }
    return AddColumnReference(score, mark.startTime, -1);
}

bool WriteSpanMark(Score& score, int staff, ListPosition at, const SpanMark& mark) {
    std::uint8_t bytes[kSpanMarkSize];
    mark.Store(bytes);
    // The page's largest end time is recomputed with the record.
    if (!ReplaceRecordAt(score, ScoreList::Span, at, bytes)) {
        return false;
    }
    const MarkCursorRef cursor = MarkCursorOf(score, ScoreList::Span, staff);
    return *cursor.page != at.page || SetMarkCursor(score, ScoreList::Span, staff, at.page);
}

} // namespace notation

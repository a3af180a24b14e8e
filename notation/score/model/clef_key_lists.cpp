/*
 * Clef and key marks of one staff are added, removed and overwritten. Each mark is stored into a
 * byte buffer and handed to the shared mark-list calls. Deleting looks for a mark at exactly the
 * given time and treats a missing mark as success.
 */
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/mark_search.h"
#include "notation/score/model/score.h"

namespace notation {
namespace {

template <class Mark>
bool ReplaceMark(Score& score, int staff, ListPosition at, const Mark& mark) {
    std::uint8_t bytes[kLargestRecord];
    mark.Store(bytes);
    if (!ReplaceRecordAt(score, Mark::kList, at, bytes)) {
        return false;
    }
    const MarkCursorRef cursor = MarkCursorOf(score, Mark::kList, staff);
    // The list cursor is set again only when it stands on the page just rewritten. Otherwise the
    // replace alone decides the result.
    return *cursor.page != at.page || SetMarkCursor(score, Mark::kList, staff, at.page);
}

bool DeleteMarkAt(Score& score, ScoreList list, int staff, std::uint32_t t) {
    ListPosition at;
    bool found = false;
    // A failed search returns false, and only a successful search that found a mark goes on to
    // RemoveMark.
    if (!FindMarkAt(score, list, staff, t, at, found)) {
        return false;
    }
    return !found || RemoveMark(score, list, staff, at);
}

} // namespace

bool InsertClefMark(Score& score, int staff, const ClefMark& mark) {
    std::uint8_t bytes[kClefMarkSize];
    mark.Store(bytes);
    return InsertMark(score, ScoreList::Clef, staff, mark.time, bytes);
}

bool InsertKeyMark(Score& score, int staff, const KeyMark& mark) {
    std::uint8_t bytes[kKeyMarkSize];
    mark.Store(bytes);
    return InsertMark(score, ScoreList::Key, staff, mark.time, bytes);
}

bool DeleteClefMark(Score& score, int staff, std::uint32_t t) {
    return DeleteMarkAt(score, ScoreList::Clef, staff, t);
}

bool DeleteKeyMark(Score& score, int staff, std::uint32_t t) {
    return DeleteMarkAt(score, ScoreList::Key, staff, t);
}

bool WriteClefMark(Score& score, int staff, ListPosition at, const ClefMark& mark) {
    return ReplaceMark(score, staff, at, mark);
}

bool WriteKeyMark(Score& score, int staff, ListPosition at, const KeyMark& mark) {
    return ReplaceMark(score, staff, at, mark);
}

} // namespace notation

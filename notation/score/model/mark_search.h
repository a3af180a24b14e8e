#pragma once
// Shared by the lists kept by absolute time (clef, key, span and tempo marks):
// their cursor fields, the search, and putting the cursor on a page.

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/list_position.h"

#include <cstdint>

namespace notation {

class Score;

// A list's cursor: the page and the time of its first record.
struct MarkCursorRef {
    PageNumber* page;
    std::uint32_t* time;
};
MarkCursorRef MarkCursorOf(Score& score, ScoreList list, int staff);

// The first record whose time is at or after t (`after`: later than t). An
// empty list gives page 0. Leaves the cursor on the page found.
bool SearchMarks(Score& score, ScoreList list, int staff, std::uint32_t t, bool after,
                 ListPosition& at);

// Puts the cursor on `page` (0, or a page no longer in the list: the head)
// with the time of its first record.
bool SetMarkCursor(Score& score, ScoreList list, int staff, PageNumber page);

// Inserts a record after the records of equal time; the cursor goes to the
// page it went to.
bool InsertMark(Score& score, ScoreList list, int staff, std::uint32_t t,
                const std::uint8_t* record);

// The record at exactly t: `found` false when none stands there.
bool FindMarkAt(Score& score, ScoreList list, int staff, std::uint32_t t, ListPosition& at,
                bool& found);

// Removes the record at `at`; the cursor follows (to the head when its page
// went).
bool RemoveMark(Score& score, ScoreList list, int staff, ListPosition at);

} // namespace notation

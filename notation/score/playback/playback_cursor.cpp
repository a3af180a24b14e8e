/*
 * Moves a position through a score list's chain of pages one record at a time, reading pages from
 * the list's page store; a page that cannot be read ends the call with Score::Fail's result.
 * SettleOnRecord passes over exhausted or empty pages, StepToNextRecord builds on it, and
 * StepToPreviousRecord follows the back links instead. Page 0 ends the chain in both directions.
 */
#include "notation/score/playback/playback_cursor.h"

#include "notation/score/model/list_page.h"
#include "notation/score/model/score.h"

namespace notation {

bool SettleOnRecord(Score& score, ScoreList list, ListPosition& at, bool& exists) {
    store::PageStore& store = score.storeOf(list);
    exists = false;
    // A position already at page 0 leaves exists false and still returns true.
    while (at.page != 0) {
        const std::uint8_t* page = store.GetPage(at.page);
        if (page == nullptr) {
            return score.Fail(store);
        }
        if (at.index < EntryCount(page)) {
            exists = true;
            return true;
        }
        // For example, index 5 on a page of 5 entries becomes the next page's index 0; an empty
        // page is passed by the next turn of the loop.
        at = ListPosition{NextPage(page), 0};
    }
    return true;
}

bool StepToNextRecord(Score& score, ScoreList list, ListPosition& at, bool& exists) {
    // The step is tried on a copy, so at the end of the list `at` keeps naming the last record.
    ListPosition next{at.page, at.index + 1};
    if (!SettleOnRecord(score, list, next, exists)) {
        return false;
    }
    if (exists) {
        at = next;
    }
    return true;
}

bool StepToPreviousRecord(Score& score, ScoreList list, ListPosition& at, bool& exists) {
    store::PageStore& store = score.storeOf(list);
    exists = false;
    // Inside a page, no page is read.
    if (at.index > 0) {
        --at.index;
        exists = true;
        return true;
    }
    PageNumber p = at.page;
    while (p != 0) {
        const std::uint8_t* page = store.GetPage(p);
        if (page == nullptr) {
            return score.Fail(store);
        }
        p = PrevPage(page);
        if (p == 0) {
            return true;
        }
        const std::uint8_t* prev = store.GetPage(p);
        if (prev == nullptr) {
            return score.Fail(store);
        }
        // An empty previous page does not end the walk: the loop reads it again and follows its
        // own back link.
        if (EntryCount(prev) > 0) {
            at = ListPosition{p, EntryCount(prev) - 1};
            exists = true;
            return true;
        }
    }
    return true;
}

} // namespace notation

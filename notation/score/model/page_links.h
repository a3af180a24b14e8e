#pragma once
// Steps on the links between the pages of a score list that several lists take
// the same way: linking a new page in after another, getting two pages at once
// with the first pinned, and moving a list cursor one page back or on.

#include "notation/score/model/list_position.h"
#include "platform/win_types.h"
#include "store/page_store.h"

#include <cstdint>

namespace notation {

// Makes a new page's header: its links to the pages before and after it.
using InitPage = void (*)(std::uint8_t* page, PageNumber prev, PageNumber next);

// Takes the head of the free list, makes its header with `init` and links it in
// after page p. Returns the new page's number, 0 on a page failure. The new page
// is taken first, so a failure there leaves the links as they were. `oldNext`
// receives the page that followed p (0: p was the last). Each step touches one
// page, so nothing needs pinning.
PageNumber InsertPageAfter(store::PageStore& store, PageNumber p, InitPage init,
                           PageNumber& oldNext);

// Two pages in memory together: `held` stays pinned while `other` loads.
struct PinnedPair {
    std::uint8_t* held = nullptr;
    std::uint8_t* other = nullptr;
    platform::HGLOBAL pin = 0; // hand back with store.UnpinPage
};

// Gets page `held`, pins it and gets page `other`. False on a page failure, with
// nothing left pinned.
bool GetPinnedPair(store::PageStore& store, PageNumber held, PageNumber other, PinnedPair& out);

// A page's share of a cursor's start time (symbols: its span; measures: the
// sum of its lengths).
using PageSpanOf = std::uint32_t (*)(const std::uint8_t* page);

// Moves cursor `c`, on page `page`, to the page before it and returns that page;
// nullptr on a page failure, with the cursor as it was.
const std::uint8_t* CursorToPrevPage(store::PageStore& store, ListCursor& c,
                                     const std::uint8_t* page, PageSpanOf spanOf);
// Moves cursor `c`, on page `page`, to the page after it and returns that page;
// nullptr on a page failure, with the cursor's counts already past `page` and
// its page unchanged.
const std::uint8_t* CursorToNextPage(store::PageStore& store, ListCursor& c,
                                     const std::uint8_t* page, PageSpanOf spanOf);

} // namespace notation

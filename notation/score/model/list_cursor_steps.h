#pragma once
// Moving a list cursor (symbol lists, measure list) one page back or on along
// its list's chain, with the counts it keeps.

#include "notation/score/model/list_position.h"
#include "store/page_store.h"

#include <cstdint>

namespace notation {

// A page's share of a cursor's start time (symbols: its span; measures: the
// sum of its lengths).
using PageSpanOf = std::uint32_t (*)(const std::uint8_t* page);

// Moves cursor `c`, on page `page`, to the page before it and returns that page
// (the store's current page); nullptr on a page failure, with the cursor as it
// was.
const std::uint8_t* CursorToPrevPage(store::PageStore& store, ListCursor& c,
                                     const std::uint8_t* page, PageSpanOf spanOf);
// Moves cursor `c`, on page `page`, to the page after it and returns that page;
// nullptr on a page failure, with the cursor as it was.
const std::uint8_t* CursorToNextPage(store::PageStore& store, ListCursor& c,
                                     const std::uint8_t* page, PageSpanOf spanOf);

} // namespace notation
